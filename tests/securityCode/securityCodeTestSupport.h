#pragma once
// Shared set-up of the security-code tests: a private data folder with one
// account whose settings row holds the state of a new account, the
// installation file pointing at the account-server fake, and a raw look at
// the row through a connection of the test's own.

#include "public/store/storeTestSupport.h"
#include "servers/fakeControl.h"

#include "public/constants.h"
#include "public/installSettings.h"
#include "public/operateDB.h"

#include <QTcpServer>

namespace securityCodeTest {

const QString kAccount = QStringLiteral("carla.moss@tavix.test");

// A loopback port with nobody listening.
inline quint16 closedPort()
{
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0))
        return 1;
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

// Points the account server at the fake (or, dead, at a closed port).
inline bool useServer(const QString& dir, bool dead = false, int timeoutMs = 4000)
{
    const QString ini = dir + QStringLiteral("/installation.ini");
    const QString base = dead ? QStringLiteral("https://127.0.0.1:%1/MailServer/").arg(closedPort())
                              : fakes::accountBase();
    return fakes::writeInstallationIni(ini, base, QStringLiteral("[Network]\nAccountServerTimeoutMs=%1\n").arg(timeoutMs))
        && InstallSettings::loadFromFile(ini);
}

// A fresh store for the account with the settings row of a new account.
inline bool freshAccount(const QString& account = kAccount)
{
    operateDB::releaseThreadConnection(account);
    operateDB::removeStoreFiles(operateDB::storeFilePath(account));
    if (!operateDB().createAccountStore(account, false))
        return false;
    storeTest::RawStore raw(account);
    return raw.exec(QStringLiteral("INSERT INTO settingInfoTable (mailaddress, bindingaccount, havesetseccode, "
                                   "securitytimes, sendcodetime) VALUES (?, '', 0, '5', '')"),
                    {account});
}

inline QString column(const QString& name, const QString& account = kAccount)
{
    storeTest::RawStore raw(account);
    return raw.value(QStringLiteral("SELECT %1 FROM settingInfoTable").arg(name)).toString();
}

inline bool setColumn(const QString& name, const QString& value, const QString& account = kAccount)
{
    storeTest::RawStore raw(account);
    return raw.exec(QStringLiteral("UPDATE settingInfoTable SET %1=?").arg(name), {value});
}

} // namespace securityCodeTest
