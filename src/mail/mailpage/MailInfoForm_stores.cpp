// Damaged account stores: each listed account's store is looked at before
// anything opens it. One that cannot be read is never opened (the store
// refuses it), so nothing is written into a file the user may still want
// to rescue; the account stays listed, marked unreadable, and the user is
// told at start and whenever he asks for its mail where the file is.
#include "mail/mailpage/MailInfoForm.h"

#include "public/MsgBox.h"
#include "public/getUserAccountInfo.h"
#include "public/operateDB.h"

#include <QDir>
#include <QIcon>
#include <QTreeWidgetItem>
#include <QtDebug>

namespace {

// A path breaks at its separators when the box wraps it.
QString breakablePath(const QString& path)
{
    QString out = QDir::toNativeSeparators(path);
    out.replace(QLatin1Char('/'), QStringLiteral("/\u200b"));
    return out;
}

} // namespace

void MailInfoForm::checkAccountStores()
{
    QStringList accounts;
    getUserAccountInfo().getUserNameList(accounts);
    unreadableAtStart.clear();
    for (const QString& account : qAsConst(accounts))
        if (!operateDB::checkStoreReadable(account))
            unreadableAtStart << account;
}

bool MailInfoForm::isStoreUnreadable(const QString& account) const
{
    return !operateDB::storeProblem(account).isEmpty();
}

QString MailInfoForm::unreadableStoreText(const QString& account) const
{
    return tr("msg_content_storeUnreadable", "msgContentStoreUnreadable")
        .arg(account, breakablePath(operateDB::storeFilePath(account)));
}

void MailInfoForm::addUnreadableAccountItem(QTreeWidgetItem* item, const QString& account)
{
    item->setText(0, tr("folder_tree_storeUnreadable", "folderTreeStoreUnreadable")
                         .arg(getUserAccountInfo().getAccountDisplayName(account)));
    item->setWhatsThis(0, account);
    item->setToolTip(0, QDir::toNativeSeparators(operateDB::storeFilePath(account)));
    item->setIcon(0, QIcon(QStringLiteral(":/Skin/cuowu.png")));
}

void MailInfoForm::tellUnreadableStores(const QStringList& accounts)
{
    if (accounts.isEmpty())
        return;
    QStringList texts;
    for (const QString& account : accounts)
        texts << unreadableStoreText(account);
    auto* box = new MsgBox(tr("msg_title_tip", "msgTitleTip"), texts.join(QStringLiteral("\n\n")), 2, true);
    box->setObjectName(QStringLiteral("msgBoxStoreUnreadable"));
    box->show();
}
