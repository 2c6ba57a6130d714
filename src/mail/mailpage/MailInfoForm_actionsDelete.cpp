// Delete (to the Deleted box, or for good from it) and its callers, and the
// results the compose window and the quick reply report: the Sending box
// item, the failed-send pop-up, contacts, and the draft upload that
// replaces the earlier copy of a draft.
#include "mail/mailpage/MailInfoForm.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QItemSelectionModel>
#include <QSettings>
#include <QSqlRecord>
#include <QStackedWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QtDebug>

#include "mail/message/MimeParse.h"
#include "mail/shared/accountKind.h"
#include "mail/mailpage/folderTreeRules.h"
#include "mail/mailList/MailListController.h"
#include "mail/mailList/MailSortFilterProxyModel.h"
#include "mail/mailList/TreeModel.h"
#include "mail/mailList/mailListColumns.h"
#include "mail/shared/systemPopUpDialog.h"
#include "public/MsgBox.h"
#include "public/constants.h"
#include "public/dialogRunner.h"
#include "public/mailUid.h"
#include "public/operateDB.h"
#include "public/windowFactory.h"
#include "thread/ThreadPublic.h"

using namespace mailList;

QTreeWidgetItem* MailInfoForm::sendingItemOf(QTreeWidgetItem* accountItem) const
{
    if (!accountItem)
        return nullptr;
    // The box is recognised by the status tip, which holds its fixed name, and not by the text
    // shown to the user.
    for (int i = 0; i < accountItem->childCount(); ++i)
        if (accountItem->child(i)->statusTip(0) == folderTree::boxSending)
            return accountItem->child(i);
    return nullptr;
}

void MailInfoForm::removeSendingItem(QTreeWidgetItem* accountItem)
{
    QTreeWidgetItem* sending = sendingItemOf(accountItem);
    if (!sending)
        return;
    // The current item moves to the account's first folder before the deletion, so the tree does
    // not pick a new one itself while the item goes.
    treeWidgetMailFormBoxInfo->setCurrentItem(accountItem->child(0));
    // Deleting a QTreeWidgetItem also takes it out of its parent.
    delete sending;
    fitFolderTree();
}

// Changes the store and starts the server's part, but leaves the list rows to the caller. False
// means that the user declined and nothing was changed; true says nothing about the server, whose
// job may still fail.
bool MailInfoForm::deleteMails(QString account, QString box, QStringList mailIds)
{
    const accountKind::Kind kind = accountKind::kindOf(account);
    operateDB store;
    if (box == folderTree::boxDeleted) {
        auto* confirm = new MsgBox(tr("msg_title_confirm", "msgTitleConfirm"),
                                   tr("msg_content_deletePermanent", "msgContentDeletePermanent"), 1, false);
        if (kind == accountKind::Kind::Pop3)
            confirm->setCheckBoxVisible();
        if (!DialogRunner::exec(confirm))
            return false;
        store.deleteLocalMailByMailID(account, mailIds);
        // The raw text goes with the row. In the other branch the mail only changes its box, so
        // its file is kept.
        for (const QString& id : qAsConst(mailIds))
            QFile::remove(MimeParse::storedCopyPath(account, id));
    } else {
        store.updateLocalDBForIdList(account, mailTableName, QStringLiteral("boxtype=?"), {folderTree::boxDeleted},
                                     QStringLiteral("mailid"), mailIds,
                                     QStringLiteral("mailInfoForm update boxtype failed:"));
    }

    // The Sending item goes only with the box's last mail.
    if (box == folderTree::boxSending && !hasSendingMails(account)) {
        const int index = findAccountItemIndex(account);
        if (index >= 0)
            removeSendingItem(treeWidgetMailFormBoxInfo->topLevelItem(index));
    }
    updateUnreadCounters(account);

    switch (kind) {
    case accountKind::Kind::Gmail:
        deleteMailFromGmailServer(account, box, mailIds);
        break;
    case accountKind::Kind::Imap:
        // Within the Deleted box the mails get the Deleted flag on the server; from any other box
        // they are moved to the Deleted folder there.
        if (box == folderTree::boxDeleted)
            startThreadForImapStoreFlags(account, mailIds, QStringLiteral("Deleted"), false,
                                         ThreadPublic::ModeDeletedFlag);
        else
            startThreadForImapMoveCopyAction(account, mailIds, folderTree::boxDeleted, true);
        break;
    default: {
        const QSettings config(appDataPath + QStringLiteral("/config.ini"), QSettings::IniFormat);
        // The server's copy is deleted only when the mail goes for good and the setting is on. A
        // missing setting counts as off, and a move to the Deleted box stays local for these
        // accounts.
        if (box == folderTree::boxDeleted && config.value(QStringLiteral("MsgBox/Checked"), false).toBool())
            startThreadForPopDelete(account, mailIds);
        break;
    }
    }
    return true;
}

void MailInfoForm::startThreadForPopDelete(QString account, QStringList mailIds)
{
    ThreadPublic* job = WindowFactory::instance().createThreadPublic(account, ThreadPublic::ModePopDelete, QString(),
                                                                     QString(), QString(), this);
    if (!job)
        return;
    job->setMailIDList(mailIds);
    // The name has the same form as that of the other mail jobs: account, mode and the ids joined
    // with commas.
    startMailJob(job, account + QString::number(ThreadPublic::ModePopDelete) + mailIds.join(QLatin1Char(',')));
}

void MailInfoForm::slotToolButtonMailInfoWindowMenuDelete()
{
    const QStringList ids = getSelectedMailIds();
    if (ids.isEmpty()) {
        messageBox = new MsgBox(tr("msg_title_tip", "msgTitleTip"), tr("msg_content_selectRecord", "msgContentSelectRecord"),
                                2, true);
        // The tip is shown without waiting for it, so it has to delete itself when it is closed.
        messageBox->setAttribute(Qt::WA_DeleteOnClose);
        messageBox->show();
        return;
    }
    if (!deleteMails(currentAccount, currentBox, ids))
        return;
    // The confirmation may have run a receive that rebuilt the list: the
    // rows are found again by id.
    removeMailRowsFromList(ids);
    // The detail pane goes back to its first page, so that it does not go on showing a deleted
    // mail.
    stackedWidgetDetailedMailInfoForm->setCurrentIndex(0);
}

void MailInfoForm::slotDeleteFromChatForm(QString account, QSqlRecord record, int)
{
    if (account != currentAccount)
        return;
    const QString id = record.value(QStringLiteral("mailid")).toString();
    // An empty id stops here, before any question is asked. The box passed on is the shown one,
    // which is why mails of other accounts were turned away above.
    if (id.isEmpty() || !deleteMails(account, currentBox, {id}))
        return;
    removeMailRowsFromList({id});
    stackedWidgetDetailedMailInfoForm->setCurrentIndex(0);
}

void MailInfoForm::slotActionDeleteAllMailInGroup(QModelIndex groupRow)
{
    if (!mailListModel || !mailListProxy)
        return;
    // Ids now, before any dialog: the group's index may not survive it.
    QStringList ids;
    // The children of a group hang on its column 0, so the index is first brought to that column
    // whichever cell was clicked.
    for (const QModelIndex& row : getGroupChildIndexes(groupRow.sibling(groupRow.row(), 0)))
        ids << row.sibling(row.row(), ColMailId).data().toString();
    if (!ids.isEmpty()) {
        if (!deleteMails(currentAccount, currentBox, ids))
            return;
        const QList<QModelIndex> rows = sourceRowsOfMails(ids);
        if (mailListModel->removeMailRows(rows) != rows.size())
            qDebug().noquote() << "delete row error, mail date: " + groupRow.sibling(groupRow.row(), ColSubject).data().toString()
                                      + ", mail subject: " + groupRow.sibling(groupRow.row(), ColDate).data().toString();
    }
    // Also reached when the group had no mails, so that an empty group header can be removed as
    // well.
    mailListModel->removeEmptyGroups();
}

// ------------------------------------------------------ send and drafts

void MailInfoForm::slotSendMailOverProcess(QString account, bool ok, QStringList receivers)
{
    const int index = findAccountItemIndex(account);
    // An account removed meanwhile has no tree to keep in step.
    if (index >= 0) {
        QTreeWidgetItem* accountItem = treeWidgetMailFormBoxInfo->topLevelItem(index);
        QTreeWidgetItem* sending = sendingItemOf(accountItem);
        if (ok) {
            if (sending && !hasSendingMails(account))
                removeSendingItem(accountItem);
        } else {
            if (!sending) {
                auto* item = new QTreeWidgetItem;
                item->setText(0, folderNameSending);
                item->setIcon(0, QIcon(QStringLiteral(":/Skin/brelmond_fajian01.png")));
                item->setWhatsThis(0, folderNameSending);
                item->setStatusTip(0, folderTree::boxSending);
                // insertChild ignores a position beyond the end, so the place is limited to the
                // number of children: with five folders the item goes in at 2, with one folder at
                // 1, which is the end.
                accountItem->insertChild(qMin(2, accountItem->childCount()), item);
                fitFolderTree();
            }
            QString text = tr("mailInfoForm_sentMailFailed", "mailInfoFormSentMailFailed");
            // The translated text marks its line breaks with "!@#".
            text.replace(QLatin1String("!@#"), QLatin1String("\n"));
            auto* popup = new systemPopUpDialog(text);
            popup->show();
        }
    }
    // Runs after a failed send too, and for an account no longer in the tree; the worker is told
    // the outcome.
    addContactsAfterSend(account, receivers, ok);
}

void MailInfoForm::slotQuickSendMailOver(QString account, QStringList receivers, bool ok)
{
    addContactsAfterSend(account, receivers, ok);
}

void MailInfoForm::addContactsAfterSend(QString account, QStringList receivers, bool sendOk)
{
    // The recipients and the outcome are handed over by name in the calling thread, before the
    // worker starts.
    QThread* job = WindowFactory::instance().createThreadContact(account, 1, this);
    if (!job)
        return;
    if (!QMetaObject::invokeMethod(job, "setAddContactList", Qt::DirectConnection, Q_ARG(QStringList, receivers))
        || !QMetaObject::invokeMethod(job, "setSendMailSuccessFlag", Qt::DirectConnection, Q_ARG(bool, sendOk)))
        qDebug().noquote() << "The contact worker cannot be given the recipients.";
    startDetachedWorker(job);
}

void MailInfoForm::slotSendDraftProcess(QString account, QString draftMailId, QString earlierMailId)
{
    // The earlier copy goes only once the new one is on the server.
    if (!earlierMailId.isEmpty() && earlierMailId != draftMailId)
        draftReplaces.insert(draftMailId, earlierMailId);
    startThreadForDraftAppend(account, draftMailId);
    reloadIfShown(account, folderTree::boxDrafts);
}

void MailInfoForm::reloadIfShown(const QString& account, const QString& box)
{
    // The shown list follows a change the page did not make row by row.
    if (account == currentAccount && currentBox == box && treeWidgetMailFormBoxInfo->currentItem()
        && treeWidgetMailFormBoxInfo->currentItem()->parent())
        loadShownBox();
}

void MailInfoForm::startThreadForDraftAppend(QString account, QString mailId)
{
    ThreadPublic* job = WindowFactory::instance().createThreadPublic(account, ThreadPublic::ModeDraftUpload,
                                                                     QString(), QString(), QString(), this);
    if (!job)
        return;
    // The end signal carries only the mail id, so the account is remembered here for
    // slotThreadSendDraftProcessOver.
    draftAccounts.insert(mailId, account);
    job->setSendingMailID(mailId);
    connect(job, &ThreadPublic::signalDraftStoredAs, this, [this, account](QString localId, QString serverId) {
        // The server's id is kept under the local one, because a later save may still name the
        // draft by its local id when it replaces it.
        draftServerIds.insert(localId, serverId);
        emit signalDraftMailIdChanged(account, localId, serverId);
    });
    connect(job, &ThreadPublic::signalSendDraftSuccessStatus, this, &MailInfoForm::slotThreadSendDraftProcessOver);
    // The upload job is named by the draft's id alone.
    startMailJob(job, mailId);
}

// Ends an upload and settles both roles its draft can have: an earlier copy that a newer save
// waits to remove, and a newer copy that replaces an earlier one. The temporary files go whether
// or not the upload succeeded.
void MailInfoForm::slotThreadSendDraftProcessOver(QString mailId, bool ok)
{
    removePublicWorker(mailId);
    QFile::remove(appDataPath + QStringLiteral("/tmp/") + mailId + QStringLiteral(".brelmond"));
    QFile::remove(appDataPath + QStringLiteral("/tmp/") + mailId + QStringLiteral(".eml"));
    const QString account = draftAccounts.take(mailId);

    // This upload was an earlier copy that a newer save is waiting to remove.
    const QString waitingAccount = draftRemovalsWaiting.take(mailId);
    // Say d2 replaced d1 and ended while d1 was still uploading: d1 then waits in
    // draftRemovalsWaiting, and its own end removes it here. It goes by its server id if it got
    // one, otherwise by its local id, so a failed upload is cleared away too.
    if (!waitingAccount.isEmpty())
        removeEarlierDraft(waitingAccount, draftServerIds.value(mailId, mailId));

    // The uploaded draft goes by the server's id now.
    if (ok && draftServerIds.contains(mailId))
        reloadIfShown(account, folderTree::boxDrafts);
    // Taken out even after a failure: the replacement is then forgotten and the earlier copy
    // stays, as the new one did not reach the server.
    const QString earlier = draftReplaces.take(mailId);
    if (!ok || earlier.isEmpty())
        return;
    if (isPublicWorkerRunning(earlier)) {
        // Its own upload still runs: it may yet give it a server id.
        draftRemovalsWaiting.insert(earlier, account);
        return;
    }
    removeEarlierDraft(account, draftServerIds.value(earlier, earlier));
}

void MailInfoForm::removeEarlierDraft(QString account, QString earlierMailId)
{
    if (account.isEmpty() || earlierMailId.isEmpty())
        return;
    // For good, without a copy in the Deleted box.
    operateDB().deleteLocalMailByMailID(account, {earlierMailId});
    QFile::remove(MimeParse::storedCopyPath(account, earlierMailId));
    if (account == currentAccount)
        removeMailRowsFromList({earlierMailId});
    // An id outside the server's Drafts folder, such as one that is purely local, has nothing on
    // the server to mark.
    if (accountKind::kindOf(account) == accountKind::Kind::Imap && mailuid::belongsToFolder(earlierMailId, folderTree::boxDrafts))
        startThreadForImapStoreFlags(account, {earlierMailId}, QStringLiteral("Deleted"), false,
                                     ThreadPublic::ModeDeletedFlag);
}
