#pragma once
// Shared set-up of the sign-in wizard tests: a private data folder, an
// installation file whose [Login] group routes the test domain where the
// test wants it, the wizard's widgets by their object names, and a raw look
// at a created store. Header-only.

#include "login/loginDlg.h"
#include "login/loginSettings.h"
#include "public/constants.h"
#include "public/dialogRunner.h"
#include "public/installSettings.h"
#include "public/operateDB.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTextStream>
#include <QToolButton>
#include <QtTest>

namespace loginTest {

inline QString env(const char* name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

// A loopback port with nobody listening.
inline QString closedPort()
{
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0))
        return QStringLiteral("1");
    const quint16 port = s.serverPort();
    s.close();
    return QString::number(port);
}

// Writes and loads installation settings: the account server, the test CA
// when there is one, and the [Login] lines given.
inline bool useSettings(const QString& dir, const QString& loginLines,
                        const QString& accountServer = QStringLiteral("https://127.0.0.1:1/MailServer/"),
                        int accountTimeoutMs = 4000)
{
    const QString ini = dir + QStringLiteral("/installation.ini");
    QFile f(ini);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&f);
    out.setCodec("UTF-8");
    out << "[Hosts]\nAccountServer=" << accountServer << "\n[Keys]\nSettingKey=k3y!Tvx8\n";
    const QString ca = env("TAVIX_TESTCA_DIR");
    if (!ca.isEmpty())
        out << "[Tls]\nExtraCaBundle=" << ca << "/ca.pem\n";
    out << "[Network]\nAccountServerTimeoutMs=" << accountTimeoutMs << "\n";
    out << "[Login]\n" << loginLines << "\n";
    out.flush();
    f.close();
    const bool ok = InstallSettings::loadFromFile(ini);
    LoginSettings::reload();
    return ok;
}

template <class T> T* child(QObject* dlg, const char* name)
{
    T* w = dlg->findChild<T*>(QLatin1String(name));
    if (!w)
        qWarning() << "no widget" << name;
    return w;
}
inline QLineEdit* edit(QObject* d, const char* n) { return child<QLineEdit>(d, n); }
inline QPushButton* button(QObject* d, const char* n) { return child<QPushButton>(d, n); }

inline QString listFile() { return appDataPath + QStringLiteral("/loginAccount.txt"); }

inline QStringList listedAccounts()
{
    QFile f(listFile());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    for (const QString& l : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
        if (!l.trimmed().isEmpty())
            out << l.trimmed();
    return out;
}

// A connection of the test's own on a store file.
struct RawStore
{
    explicit RawStore(const QString& address)
    {
        name = QStringLiteral("loginTestRaw-") + address;
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(operateDB::storeFilePath(address));
        db.open();
    }
    ~RawStore() { QSqlDatabase::removeDatabase(name); }
    QSqlDatabase db() const { return QSqlDatabase::database(name, false); }
    QStringList tables() const { return db().tables(); }
    // The settings rows as records.
    QList<QSqlRecord> settingRows() const
    {
        QList<QSqlRecord> rows;
        QSqlQuery q(db());
        q.exec(QStringLiteral("SELECT * FROM settingInfoTable"));
        while (q.next())
            rows << q.record();
        return rows;
    }
    QString name;
};

// Waits for the wizard to end (accept or reject) or the time to run out.
inline bool waitForFinish(QDialog& dlg, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (!dlg.isVisible())
            return true;
        QTest::qWait(20);
    }
    return false;
}

} // namespace loginTest
