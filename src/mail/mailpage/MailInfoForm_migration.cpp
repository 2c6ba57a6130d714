// The stores of an older installation: once after the installer asked for
// it (Common/needSync), every account's store is brought to the current
// form by the store's own upgrade.
#include "mail/mailpage/MailInfoForm.h"

#include "public/constants.h"
#include "public/getUserAccountInfo.h"
#include "public/operateDB.h"

#include <QFileInfo>
#include <QSettings>
#include <QtDebug>

void MailInfoForm::migrateAccountStores()
{
    QSettings config(appDataPath + QStringLiteral("/config.ini"), QSettings::IniFormat);
    if (!config.value(QStringLiteral("Common/needSync"), false).toBool())
        return;

    QStringList accounts;
    getUserAccountInfo().getUserNameList(accounts);
    operateDB store;
    for (const QString& account : qAsConst(accounts)) {
        // Opening a missing file would create an empty store in its place.
        if (!QFileInfo(operateDB::storeFilePath(account)).isFile()) {
            qDebug() << "store migration: no store for" << account << ", skipped";
            continue;
        }
        if (isStoreUnreadable(account)) {
            qDebug() << "store migration: the store of" << account << "cannot be read, skipped";
            continue;
        }
        store.upgradeLocalStore(account);
    }

    // Whatever happened above: otherwise the installer's copy runs at every
    // start.
    config.setValue(QStringLiteral("Common/needSync"), false);
    config.sync();
}
