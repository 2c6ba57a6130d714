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

#include "public/constants.h"
#include "public/operateDB.h"

namespace composeTest {

struct Account {
    QString address;
    QString signature;
    bool enableSign = true;
};

inline bool execOnFile(const QString& file, const QString& sql, const QVariantList& values = {})
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(sql);
            for (const QVariant& v : values)
                q.addBindValue(v);
            ok = q.exec();
            if (!ok)
                qWarning() << sql << q.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    return ok;
}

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

inline void giveKeys(const QString& account)
{
    setAccountKeyData(account, {QStringLiteral("private"), QStringLiteral("public")}, {});
}

} // namespace composeTest
