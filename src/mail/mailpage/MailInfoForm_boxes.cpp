// Box selection: the shown account and box follow the tree's current item,
// the lock box passes its gate first, and the list is loaded with the box's
// rule, every value bound. The search fields above the list.
#include "mail/mailpage/MailInfoForm.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QtDebug>

#include "mail/mailpage/folderTreeRules.h"
#include "mail/mailList/MailListController.h"
#include "mail/mailList/MailSortFilterProxyModel.h"
#include "mail/mailList/TreeModel.h"
#include "mail/mailList/mailListColumns.h"
#include "public/constants.h"
#include "public/dialogRunner.h"
#include "public/getUserAccountInfo.h"
#include "public/operateDB.h"

namespace {

MailInfoForm::LockBoxGate& lockBoxGate()
{
    static MailInfoForm::LockBoxGate gate;
    return gate;
}

} // namespace

void MailInfoForm::setLockBoxGate(LockBoxGate gate)
{
    lockBoxGate() = std::move(gate);
}

bool MailInfoForm::passLockBoxGate(const QString& account)
{
    if (lockBoxGate())
        return lockBoxGate()(account);
    // The same gate as every other opening of a locked mail.
    return passUnlockGate(account);
}

QStringList MailInfoForm::blacklistOf(QString account)
{
    const QVariant stored = operateDB().getVariantFromLocalDB(account, settingTableName, QStringLiteral("blacklist"));
    return folderTree::blacklistEntries(stored.toString());
}

QString MailInfoForm::mailListWhereClause(QVariantList* values)
{
    const bool hides = currentBox == folderTree::boxInbox || currentBox == folderTree::boxEncrypt;
    const folderTree::SqlRule rule = folderTree::boxRule(currentBox, hides ? blacklistOf(currentAccount) : QStringList());
    if (values)
        *values = rule.values;
    return rule.where;
}

void MailInfoForm::loadShownBox()
{
    dropArrivedMails();
    // Nothing of another box stays opened for Reply or Forward.
    lastOpenedMailId.clear();
    currentMailRecord = QSqlRecord();
    const QString header = mailList::boxShowsRecipients(currentBox)
                               ? tr("mailInfo_header_receiver", "mailInfoHeaderReceiver")
                               : tr("mailInfo_header_sender", "mailInfoHeaderSender");
    if (mailListModel)
        mailListModel->setSenderHeader(header, currentBox);
    folderTree::SqlRule rule;
    rule.where = mailListWhereClause(&rule.values);
    // Mails that arrive later are held to the same rule.
    arrivalHiddenSenders = currentBox == folderTree::boxInbox ? blacklistOf(currentAccount) : QStringList();
    // One reset with the rows read, then the groups opened and spanned.
    if (mailList)
        mailList->loadMails(currentAccount, operateDB::currentThreadSuffix(), folderTree::listQuery(rule),
                            rule.values);
}

void MailInfoForm::treeWidgetMailBoxItemClicked(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    if (!current) {
        qDebug() << "invalid mail box clicked.";
        return;
    }
    const QString formerAccount = currentAccount;
    const QString formerBox = currentBox;
    QTreeWidgetItem* const formerAccountItem = currentAccountItem;

    lineEditSearchMail->clear();
    if (treeWidgetMailFormBoxInfo->currentItem() != current) {
        const QSignalBlocker block(treeWidgetMailFormBoxInfo);
        treeWidgetMailFormBoxInfo->setCurrentItem(current);
    }

    const bool replyable = [&] {
        if (!current->parent()) {
            currentAccountItem = current;
            currentAccount = current->whatsThis(0);
            currentBox = folderTree::boxInbox;
            return true;
        }
        QTreeWidgetItem* account = current->parent();
        if (account->whatsThis(0) == folderNameArchive && account->parent())
            account = account->parent();
        currentAccountItem = account;
        currentAccount = account->whatsThis(0);
        currentBox = current->statusTip(0);
        return currentBox != folderTree::boxDrafts;
    }();
    labelMailInfoFormMailAccount->setText(currentAccount);
    refreshFolderIcons();
    for (QToolButton* b : {toolButtonMailInfoWindowMenuReply, toolButtonMailInfoWindowMenuReplyAll,
                           toolButtonMailInfoWindowMenuForward})
        b->setEnabled(replyable);
    stackedWidgetDetailedMailInfoForm->setCurrentIndex(0);

    if (current->parent() && currentBox == folderTree::boxEncrypt && !passLockBoxGate(currentAccount)) {
        // Back to the box still listed, so later actions never act on an
        // account or box that is not shown.
        currentAccount = formerAccount;
        currentBox = formerBox;
        currentAccountItem = formerAccountItem;
        const QSignalBlocker block(treeWidgetMailFormBoxInfo);
        treeWidgetMailFormBoxInfo->setCurrentItem(previous);
        labelMailInfoFormMailAccount->setText(currentAccount);
        refreshFolderIcons();
        return;
    }

    if (!current->parent()) {
        // The account item lists the whole Inbox, blacklisted senders too.
        const QString header = tr("mailInfo_header_sender", "mailInfoHeaderSender");
        dropArrivedMails();
        arrivalHiddenSenders.clear();
        if (mailList) {
            mailListModel->setSenderHeader(header, currentBox);
            folderTree::SqlRule rule = folderTree::boxRule(folderTree::boxInbox, QStringList());
            mailList->loadMails(currentAccount, operateDB::currentThreadSuffix(), folderTree::listQuery(rule),
                                rule.values);
        }
        return;
    }
    loadShownBox();
}

void MailInfoForm::selectAccountBoxWithSearch(QString account, QString text)
{
    if (account != currentAccount) {
        const int index = findAccountItemIndex(account);
        if (index >= 0 && treeWidgetMailFormBoxInfo->topLevelItem(index)->childCount() > 0)
            treeWidgetMailFormBoxInfo->setCurrentItem(treeWidgetMailFormBoxInfo->topLevelItem(index)->child(0));
    }
    lineEditSearchMail->setText(text);
    // Asked for from outside, not typed: no keys to wait for.
    if (mailList)
        mailList->applyPendingSearch();
}

void MailInfoForm::slotLineEditSearchMailTextChanged(QString text)
{
    stackedWidgetDetailedMailInfoForm->setCurrentIndex(0);
    // The pass (groups opened and spanned with it) runs when the event loop
    // is back: keys typed meanwhile cost one pass for the latest text.
    if (mailList)
        mailList->requestSearch(text, text, text);
}

void MailInfoForm::slotLineEditExternSearchTextChanged(QString)
{
    if (mailList)
        mailList->requestSearch(lineEditSender->text().trimmed(), lineEditReceiver->text().trimmed(),
                                lineEditSubject->text().trimmed());
}

void MailInfoForm::slotPushButtonSearchExtensionClicked()
{
    const bool open = widgetExtension->isHidden();
    widgetExtension->setVisible(open);
    pushButtonSearchExtension->setStyleSheet(open ? QStringLiteral("border-image:url(:/Skin/brelmond_pull02.png);")
                                                  : QStringLiteral("border-image:url(:/Skin/brelmond_pull01.png);"));
}

void MailInfoForm::slotLineEditCustomContextMenuRequested(QPoint)
{
    QLineEdit* edit = lineEditSearchMail;
    for (QLineEdit* field : {lineEditSender, lineEditReceiver, lineEditSubject})
        if (sender() == field)
            edit = field;
    getUserAccountInfo().showLineEditContextMenu(edit);
}
