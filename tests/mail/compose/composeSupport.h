#pragma once
// The compose window over a fixture data folder: accounts in
// loginAccount.txt, their stores with a settings row (signature and its
// switch), and key pairs set so that no key-pair job starts unless a test
// wants one.

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "common/storeFile.h"
#include "public/constants.h"
#include "public/operateDB.h"
#include "thread/ThreadPublic.h"

namespace composeTest {

struct Account {
    QString address;
    QString signature;
    bool enableSign = true;
};

// Writes loginAccount.txt (with a blank line, as the wizard's appends
// leave it) and one store per account.
inline void writeAccounts(const QList<Account>& accounts)
{
    QFile list(appDataPath + QStringLiteral("/loginAccount.txt"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    for (const Account& a : accounts) {
        list.write("\n" + a.address.toUtf8() + "\r\n");
        operateDB::releaseThreadConnection(a.address);
        QFile::remove(operateDB::storeFilePath(a.address));
        QVERIFY(operateDB().createAccountStore(a.address, false));
        QVERIFY(execOnFile(operateDB::storeFilePath(a.address),
                           QStringLiteral("INSERT INTO settingInfoTable (mailaddress, signstring, enablesign) "
                                          "VALUES (?, ?, ?)"),
                           {a.address, a.signature, a.enableSign}));
    }
}

// A send job that ends at once without a word; the test speaks for it
// (report(), as a real job ends, or the status signal alone).
class SilentSend : public ThreadPublic
{
public:
    SilentSend(const QString& account, int mode, QObject* parent)
        : ThreadPublic(account, mode, QString(), QString(), QString(), parent) {}
    void report(bool sent, jobs::SendFailure failure = jobs::SendFailure::None) { reportSend(sent, failure); }

protected:
    void run() override {}
};

inline void giveKeys(const QString& account)
{
    setAccountKeyData(account, {QStringLiteral("private"), QStringLiteral("public")}, {});
}

// English texts and a fresh data folder with one account that has keys.
inline void useOneAccount(const QTemporaryDir& data, const QString& account)
{
    currentLanguage = QStringLiteral("lang_EN");
    QVERIFY(data.isValid());
    appDataPath = data.path();
    QDir(appDataPath).mkpath(QStringLiteral("Accounts"));
    writeAccounts({{account, QString()}});
    giveKeys(account);
}

} // namespace composeTest
