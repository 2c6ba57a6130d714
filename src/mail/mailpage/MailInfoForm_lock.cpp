// Locking: the security-code gate that every opening of a locked mail and
// every unlock passes, lock and unlock with their account-server requests,
// the lock list the server returns after a receive, and the viewer opened
// from the new-mail pop-up. The server knows a locked mail by its
// encrypted attachment name, never by its mail id.
#include "mail/mailpage/MailInfoForm.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QtDebug>

#include "mail/mailpage/folderTreeRules.h"
#include "mail/mailList/MailListController.h"
#include "mail/mailList/MailSortFilterProxyModel.h"
#include "mail/mailList/TreeModel.h"
#include "mail/mailList/mailListColumns.h"
#include "public/MsgBox.h"
#include "public/ServerUrls.h"
#include "public/constants.h"
#include "public/dialogRunner.h"
#include "public/getUserAccountInfo.h"
#include "public/operateDB.h"
#include "public/redact.h"
#include "public/timerSource.h"
#include "public/windowFactory.h"
#include "securityCode/SecurityCodeForget.h"
#include "securityCode/SecurityCodeInput.h"
#include "securityCode/SecurityCodeSetting.h"
#include "thread/ThreadPublic.h"

using namespace mailList;

namespace {

// The kind picks the URL in sendLockRequest and the log line for a failure. UnlockInLockBoxRequest
// goes to the same URL as UnlockRequest, but its failure writes no log line.
enum RequestKind { LockRequest, UnlockRequest, UnlockInLockBoxRequest };

// Accepts "1" and "true" in any letter case, so flags stored as a number or as a boolean text read
// alike. Everything else is false: "0", "2" and the empty text of a missing value.
bool storedBool(const QVariant& v)
{
    const QString text = v.toString();
    return text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

} // namespace

// ------------------------------------------------------------- the gate

bool MailInfoForm::checkHaveSetSecurityCode(QString account)
{
    return storedBool(operateDB().getVariantFromLocalDB(account, settingTableName, QStringLiteral("havesetseccode")));
}

// Asked before locking. An account that has a code is not made to enter it here; one without must
// finish the set-up dialog, and closing that in another way returns false.
bool MailInfoForm::ensureSecurityCodeSet(QString account)
{
    if (checkHaveSetSecurityCode(account))
        return true;
    return DialogRunner::exec(new SecurityCodeSetting(account, nullptr)) == QDialog::Accepted;
}

// Asked before opening or unlocking. An account without a code sets one now, and finishing that
// set-up counts as passing, with no second prompt to enter the new code.
bool MailInfoForm::passUnlockGate(QString account)
{
    if (!checkHaveSetSecurityCode(account))
        return DialogRunner::exec(new SecurityCodeSetting(account, nullptr)) == QDialog::Accepted;
    return !securityCodeCheckFailed(account);
}

// Mind the sense: true means refused. The attempts counter is only read here; at 0 the input
// dialog is not offered at all.
bool MailInfoForm::securityCodeCheckFailed(QString account)
{
    // Text that is empty or no number converts to 0 too, so such a setting takes the refusal
    // branch below.
    const int attempts =
        operateDB().getVariantFromLocalDB(account, settingTableName, QStringLiteral("securitytimes")).toString().toInt();
    if (attempts == 0) {
        messageBox = new MsgBox(tr("msg_title_tip", "msgTitleTip"),
                                tr("msg_content_retrievePassword", "msgContentRetrievePassword"), 0, true, true);
        // The box is shown without waiting, so nobody is left to delete it; it frees itself when
        // closed.
        messageBox->setAttribute(Qt::WA_DeleteOnClose);
        connect(messageBox, &MsgBox::signalOpenSecuritySettings, this,
                [this, account] { slotEnterSystemSettingSecurityForget(account); });
        // The counter comes back for the account that was refused, whatever
        // is shown by then.
        TimerSource::instance().singleShot(60000, this, [this, account] { slotChangeSecurityTimes(account); });
        // show() returns at once: the caller has its refusal while the box is still on the screen.
        messageBox->show();
        return true;
    }
    auto* input = new SecurityCodeInput(account, nullptr);
    connect(input, &SecurityCodeInput::signalEnterSystemSettingSecurityForget, this,
            [this, account] { slotEnterSystemSettingSecurityForget(account); });
    connect(input->pushButtonSecurityCodeForget(), &QPushButton::clicked, this,
            [this, account] { slotShowSecurityCodeForgetForm(account); });
    // Closing or cancelling the dialog counts as a failed check, the same as a wrong code.
    return DialogRunner::exec(input) != QDialog::Accepted;
}

// An unlocked mail opens without a prompt; a locked one has to pass passUnlockGate, except in the
// lock box of the account shown.
bool MailInfoForm::mayOpenMail(QString account, QString mailId)
{
    // The lock is read from the account's database and not from the list, so the answer also holds
    // for a mail of an account that is not shown. An id without a row gives an empty value, which
    // reads as unlocked.
    const QVariant locked = operateDB().getStringListBySql(
                                           account,
                                           QStringLiteral("SELECT islock FROM %1 WHERE mailid=?").arg(mailTableName),
                                           {mailId})
                                .value(0);
    if (!storedBool(locked))
        return true;
    // The lock box asked for the code when it was selected.
    if (account == currentAccount && currentBox == folderTree::boxEncrypt)
        return true;
    return passUnlockGate(account);
}

// Started by the timer of a refusal. It writes 5 whatever the counter holds by then, so the next
// securityCodeCheckFailed finds a value other than 0 and offers the input dialog again.
void MailInfoForm::slotChangeSecurityTimes(QString account)
{
    operateDB().updateLocalDBForSingleField(account, settingTableName, QStringLiteral("securitytimes"),
                                            QStringLiteral("5"));
}

// The item index is looked up from the account given, because the refused account need not be the
// one shown.
void MailInfoForm::slotEnterSystemSettingSecurityForget(QString account)
{
    emit signalShowSystemSettingForm(1, findAccountItemIndex(account), 2);
}

void MailInfoForm::slotShowSecurityCodeForgetForm(QString account)
{
    (new SecurityCodeForget(account, nullptr))->show();
}

// ---------------------------------------------------- names and requests

QString MailInfoForm::getLockAttachNames(QString account, QStringList mailIds, bool locked)
{
    // Without ids the IN list of the query would be empty, so the method stops before building it.
    if (mailIds.isEmpty())
        return QString();
    // The values are bound by position and must follow the order of the SQL: the ids first, then
    // the lock state. Two ids with locked true give id, id, 1.
    QVariantList values;
    for (const QString& id : mailIds)
        values << id;
    values << (locked ? 1 : 0);
    // The query narrows the ids to encrypted mails that are in the given lock state now. A plain
    // mail, or one already in the wanted state, adds no name, so there may be fewer names than
    // ids.
    const QStringList names = operateDB().getStringListBySql(
        account,
        QStringLiteral("SELECT encryptedattachname FROM %1 WHERE mailid IN (%2) AND islock=? AND isencrypt=1")
            .arg(mailTableName, operateDB::placeholders(mailIds.size())),
        values);
    // Empty names are left out so that the joined text has no stray commas. If nothing remains the
    // result is empty, which callers take as nothing to do.
    QStringList out;
    for (const QString& n : names)
        if (!n.isEmpty())
            out << n;
    return out.join(QLatin1Char(','));
}

// Made on first use and kept for later requests; as a child of the form it goes with it.
QNetworkAccessManager* MailInfoForm::lockRequestManager()
{
    if (!lockRequests)
        lockRequests = new QNetworkAccessManager(this);
    return lockRequests;
}

// Returns as soon as the request is under way. The callers go on to change the local state without
// waiting; the server's verdict comes later through signalLockRequestDone.
void MailInfoForm::sendLockRequest(const QString& account, const QString& names, int kind)
{
    const QString url = ServerUrls::fill(kind == LockRequest ? ServerUrls::lockMailUrl() : ServerUrls::unlockMailUrl(),
                                         {account, names});
    QNetworkReply* reply = lockRequestManager()->get(ServerUrls::request(url));
    // The form is the context object, so the handler is dropped if the form is destroyed before
    // the answer arrives.
    connect(reply, &QNetworkReply::finished, this, [this, reply, kind] {
        // Without an HTTP answer the attribute is invalid and converts to 0, which counts as a
        // failure below.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        // A reply must not be deleted outright inside its own finished signal. Deferred deletion
        // also keeps it valid for the error() call that follows.
        reply->deleteLater();
        // The judgement: true means the server did not take it.
        const bool failed = status != 200 || reply->error() != QNetworkReply::NoError
                            || getUserAccountInfo().getJsonParseResultFromHttpServer(body);
        if (failed && kind == LockRequest)
            qDebug() << "lockfailinbox";
        else if (failed && kind == UnlockRequest)
            qDebug() << "unlockfailinbox";
        // Both unlock kinds report as "unlock"; the receiver cannot tell them apart.
        emit signalLockRequestDone(kind == LockRequest ? QStringLiteral("lock") : QStringLiteral("unlock"), !failed);
    });
}

// True means the request was sent, not that the server accepted it. On false the callers leave the
// store and the list as they are.
bool MailInfoForm::sendHttpForLockMail(QString account, QString names)
{
    // The names are tested first, so that nobody is asked to set a code when there is nothing to
    // lock.
    if (names.isEmpty() || !ensureSecurityCodeSet(account))
        return false;
    sendLockRequest(account, names, LockRequest);
    return true;
}

// Does not ask for the security code itself; unlockMails runs passUnlockGate before it comes here.
void MailInfoForm::sendHttpForUnLockMail(QString account, QString names)
{
    if (!names.isEmpty())
        sendLockRequest(account, names, UnlockRequest);
}

void MailInfoForm::sendHttpForUnLockMailInEncryptbox(QString account, QString names)
{
    if (!names.isEmpty())
        sendLockRequest(account, names, UnlockInLockBoxRequest);
}

// ------------------------------------------------------ lock and unlock

void MailInfoForm::updateLockStateInStore(QString account, QStringList mailIds, bool previous)
{
    // "previous" is the lock state before the change, here and in the signals, so true writes
    // islock=0 and false writes islock=1.
    operateDB().updateLocalDBForIdList(account, mailTableName,
                                       previous ? QStringLiteral("islock=0") : QStringLiteral("islock=1"), {},
                                       QStringLiteral("mailid"), mailIds,
                                       QStringLiteral("mail update lock state failed:"));
}

// The list holds rows of the current account alone; a change for another account ends in its
// store.
void MailInfoForm::updateLockStateInList(QString account, QStringList mailIds, bool previous)
{
    if (account != currentAccount || !mailListModel)
        return;
    // Every box shows the lock icon of its mails.
    setFlagOfMailRows(mailIds, ColEncrypt, !previous);
    treeViewMailList->viewport()->update();
}

// The order matters: names are read while the store still has the old state, then the request goes
// out, and the store, the list, the counters and the listeners follow once it was sent.
void MailInfoForm::lockMails(QStringList mailIds)
{
    if (mailIds.isEmpty())
        return;
    // Kept in a local because the set-up dialog may wait for the user and the shown account may
    // change meanwhile; every later step must concern the same account.
    const QString account = currentAccount;
    const QString names = getLockAttachNames(account, mailIds, false);
    if (names.isEmpty())
        return;
    // Declining to set a code leaves the mails unlocked: a lock the server
    // does not know would come undone with the next lock list anyway.
    if (!sendHttpForLockMail(account, names))
        return;
    // The false passed from here on is the previous state: the mails were unlocked and are locked
    // now.
    updateLockStateInStore(account, mailIds, false);
    updateLockStateInList(account, mailIds, false);
    updateUnreadCounters(account);
    emit signalChangeMailLockStateToChat(mailIds.join(QLatin1Char(';')), false);
    emit signalChangeMailLockStateToView(mailIds.join(QLatin1Char(';')), false);
}

// The counterpart of lockMails, with the gate in front of the request. A refusal returns before
// anything was sent or stored.
void MailInfoForm::unlockMails(QStringList mailIds)
{
    if (mailIds.isEmpty())
        return;
    // Account and box are fixed before the gate opens a dialog, so a switch of folder during the
    // wait cannot redirect the unlock.
    const QString account = currentAccount;
    const QString box = currentBox;
    // Looked up before the gate, so that a selection with nothing to unlock does not ask for the
    // code.
    const QString names = getLockAttachNames(account, mailIds, true);
    if (names.isEmpty())
        return;
    // In the lock box the code was asked for when the box was selected, so it is not asked again
    // for each unlock.
    if (box != folderTree::boxEncrypt && !passUnlockGate(account))
        return;
    if (box == folderTree::boxEncrypt)
        sendHttpForUnLockMailInEncryptbox(account, names);
    else
        sendHttpForUnLockMail(account, names);
    updateLockStateInStore(account, mailIds, true);
    updateLockStateInList(account, mailIds, true);
    updateUnreadCounters(account);
    emit signalChangeMailLockStateToChat(mailIds.join(QLatin1Char(';')), true);
    emit signalChangeMailLockStateToView(mailIds.join(QLatin1Char(';')), true);
}

// "previous" is the state the menu entry was made for. In a mixed selection just the rows in that
// state are taken; the others stay as they are.
void MailInfoForm::slotActionChangeLockState(bool previous)
{
    QStringList ids;
    // The selection has one index for each cell. Keeping the ColRead cells gives each mail once,
    // and the test for a parent drops the group rows.
    for (const QModelIndex& index : treeViewMailList->selectionModel()->selectedIndexes()) {
        if (!index.parent().isValid() || index.column() != ColRead)
            continue;
        const QModelIndex source = mailListProxy->mapToSource(index);
        const MailRowInfo* info = mailListModel->rowInfo(source);
        // encryptState holds the name the server's lock list uses; a mail without one cannot be
        // locked.
        if (info && !info->encryptState.isEmpty() && info->lockFlag == previous)
            ids << info->mailId;
    }
    if (!previous) {
        lockMails(ids);
        return;
    }
    // Noted before the unlock, so that rows are taken out only if the command was given in the
    // lock box and the same account is still shown.
    const QString account = currentAccount;
    const bool lockBox = currentBox == folderTree::boxEncrypt;
    unlockMails(ids);
    if (lockBox && account == currentAccount)
        removeUnlockedRowsFromLockBox(ids);
}

// Rows that were unlocked leave the lock box, when it is still shown.
void MailInfoForm::removeUnlockedRowsFromLockBox(const QStringList& mailIds)
{
    if (currentBox != folderTree::boxEncrypt)
        return;
    // The flag is read again from the model after the unlock. Mails whose unlock did not go
    // through still have it set and keep their rows.
    QStringList unlocked;
    for (const QModelIndex& row : sourceRowsOfMails(mailIds))
        if (const MailRowInfo* info = mailListModel->rowInfo(row))
            if (!info->lockFlag)
                unlocked << info->mailId;
    removeMailRowsFromList(unlocked);
}

// With locked true this gives the mails that can be unlocked, with false those that can be locked.
// Group children are looked up from the cell in column 0, whichever column was clicked.
QStringList MailInfoForm::lockableMailsOfGroup(const QModelIndex& groupRow, bool locked)
{
    QStringList ids;
    for (const QModelIndex& row : getGroupChildIndexes(groupRow.sibling(groupRow.row(), 0))) {
        const MailRowInfo* info = mailListModel->rowInfo(mailListProxy->mapToSource(row));
        if (info && !info->encryptState.isEmpty() && info->lockFlag == locked)
            ids << info->mailId;
    }
    return ids;
}

void MailInfoForm::slotActionEncryptAll(QModelIndex groupRow)
{
    lockMails(lockableMailsOfGroup(groupRow, false));
}

void MailInfoForm::slotActionDecryptAll(QModelIndex groupRow)
{
    // The ids must be collected before unlockMails: afterwards the flags are cleared and the same
    // question would find none of them.
    const QStringList ids = lockableMailsOfGroup(groupRow, true);
    const bool lockBox = currentBox == folderTree::boxEncrypt;
    unlockMails(ids);
    if (lockBox)
        removeUnlockedRowsFromLockBox(ids);
}

// The viewer's account need not be the one shown. Names are taken with the previous state, so this
// has to run before the store is updated.
void MailInfoForm::slotChangeMailLockStateFromView(QString account, QStringList mailIds, bool previous)
{
    const QString names = getLockAttachNames(account, mailIds, previous);
    if (names.isEmpty())
        return;
    // The request goes out whatever box is shown: the lock lives on the
    // server, and a lock it does not know comes undone with its next list.
    if (previous) {
        if (currentBox == folderTree::boxEncrypt && account == currentAccount)
            sendHttpForUnLockMailInEncryptbox(account, names);
        else
            sendHttpForUnLockMail(account, names);
    } else if (!sendHttpForLockMail(account, names)) {
        return;
    }
    updateLockStateInStore(account, mailIds, previous);
    // The list and the listening windows are told for the shown account; the store and the unread
    // counters are brought up to date for either.
    if (account == currentAccount) {
        updateLockStateInList(account, mailIds, previous);
        emit signalChangeMailLockStateToChat(mailIds.join(QLatin1Char(';')), previous);
        emit signalChangeMailLockStateToView(mailIds.join(QLatin1Char(';')), previous);
    }
    updateUnreadCounters(account);
}

// ------------------------------------------------- the server's lock list

void MailInfoForm::getSecurityListFromServer(QString account)
{
    // Locking requires a security code, so an account without one is not asked about.
    if (!checkHaveSetSecurityCode(account))
        return;
    ThreadPublic* job = WindowFactory::instance().createThreadPublic(account, ThreadPublic::ModeLockList, QString(),
                                                                     QString(), QString(), nullptr);
    if (!job)
        return;
    job->setObjectName(account + QString::number(ThreadPublic::ModeLockList));
    // Connected before the worker starts, so that its result cannot be missed.
    connect(job, &ThreadPublic::signalGetSecurityListOver, this, &MailInfoForm::slotGetSecurityListOver);
    startDetachedWorker(job);
}

// The answer comes after a wait in which the user may have moved on. It is applied to the Inbox
// rows of the account still shown and dropped otherwise.
void MailInfoForm::slotGetSecurityListOver(QString account, QStringList lockedNames)
{
    if (account != currentAccount || currentBox != folderTree::boxInbox || !mailListModel)
        return;
    const QSet<QString> locked(lockedNames.begin(), lockedNames.end());
    for (int g = 0; g < mailListModel->rowCount(); ++g) {
        const QModelIndex group = mailListModel->index(g, 0);
        for (int r = 0; r < mailListModel->rowCount(group); ++r) {
            const MailRowInfo* info = mailListModel->rowInfo(r, group);
            if (!info || info->encryptState.isEmpty())
                continue;
            // The server's list decides both ways. If it names a and b, an unlocked row a becomes
            // locked, a locked row c becomes unlocked, and a row b that is locked already is not
            // written.
            const bool named = locked.contains(info->encryptState);
            if (named != info->lockFlag)
                mailListModel->setData(mailListModel->index(r, ColEncrypt, group), named, Qt::DisplayRole);
        }
    }
}

// --------------------------------------------- the viewer of the pop-up

void MailInfoForm::slotShowViewMailForm(QString account, QString mailId, QString box)
{
    // The pop-up opens a mail without going through the list, so the gate has to be asked here.
    if (!mayOpenMail(account, mailId))
        return;
    openViewMailWindow(account, {mailId}, box);
}
