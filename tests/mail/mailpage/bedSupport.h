#pragma once
// The mail page against the bed's Dovecot with the real workers: the
// process set-up these tests share, an account row that signs in to the
// bed, and the generous wait for the servers.

#include "thread/imap/imapTestSupport.h"
#include "mail/mailList/mailListFixture.h"
#include "mailPageSupport.h"

#include "public/dialogRunner.h"
#include "public/fontSubstitutes.h"
#include "public/getUserAccountInfo.h"
#include "public/installPaths.h"
#include "public/mail_message.h"

#include <QDialog>
#include <QDir>
#include <QResource>
#include <QtTest>

#include <functional>

namespace pageBed {

// Temporary data folder, the test CA, English texts and the skin; every
// dialog is accepted. The caller skips first when the bed is missing.
inline void setUp()
{
    imapTest::useTemporaryAppData();
    QVERIFY(imapTest::trustTestCa());
    registerMailMessageMetaType();
    installDialogFontSubstitutes();
    QVERIFY(QResource::registerResource(installPath(QStringLiteral("image.dll"))));
    QVERIFY(mailListTest::installEnglish());
    DialogRunner::setAnswerer([](QDialog* d) {
        d->deleteLater();
        return int(QDialog::Accepted);
    });
    for (const char* sub : {"Accounts", "eml", "tmp", "log"})
        QDir().mkpath(appDataPath + QLatin1Char('/') + QLatin1String(sub));
}

// The settings row of a store createAccount made: the sealed password, the
// account type, and no timed receive that would race the test.
inline bool signInRow(const QString& address, const QString& type, const QString& password)
{
    operateDB db;
    bool sealed = false;
    const QString stored = getUserAccountInfo::encryptSettingValue(password, &sealed);
    return sealed && db.updateLocalDBForSingleField(address, settingTableName, QStringLiteral("password"), stored)
           && db.updateLocalDBForSingleField(address, settingTableName, QStringLiteral("mailtype"), type)
           && db.updateLocalDBForSingleField(address, settingTableName, QStringLiteral("settime"), 0);
}

inline bool waitFor(const std::function<bool()>& done)
{
    return QTest::qWaitFor(done, 60000);
}

} // namespace pageBed
