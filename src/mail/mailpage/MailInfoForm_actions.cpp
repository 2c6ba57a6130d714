// Mail actions on the list: read and star flags, move and copy, and the
// server jobs they start. The store changes first; one job per folder of
// the mails' own ids follows and is never waited for. A failed job does not
// roll the store back: the next receive brings the server's state.
#include "mail/mailpage/MailInfoForm.h"

#include <QFile>
#include <QItemSelectionModel>
#include <QTreeView>
#include <QTreeWidget>
#include <QUuid>
#include <QtDebug>

#include "mail/message/MimeParse.h"
#include "mail/shared/accountKind.h"
#include "mail/mailpage/folderTreeRules.h"
#include "mail/mailList/MailItemDelegate.h"
#include "mail/mailList/MailListController.h"
#include "mail/mailList/MailSortFilterProxyModel.h"
#include "mail/mailList/TreeModel.h"
#include "mail/mailList/mailListColumns.h"
#include "public/constants.h"
#include "public/getUserAccountInfo.h"
#include "public/mailUid.h"
#include "public/operateDB.h"
#include "public/windowFactory.h"
#include "thread/ThreadPublic.h"

using namespace mailList;

namespace {

// Builds the key by which a job is found again: account, number and ids run together, so account
// A, number 5 and the ids x and y give "A5x,y". The ids keep their order, so the same mails listed
// in another order make another name, and a lookup must pass the same list that started the job.
QString jobName(const QString& account, int number, const QStringList& ids)
{
    return account + QString::number(number) + ids.join(QLatin1Char(','));
}

// The server folder of each IMAP id, in first-seen order; the lock box
// lists Inbox mails, so its ids name the Inbox anyway.
QList<QPair<QString, QStringList>> idsByFolder(const QStringList& mailIds)
{
    // With ids a and c in the Inbox and b in Sent, the list a, b, c becomes (Inbox: a, c) and
    // (Sent: b). Nothing is sorted or made unique, so equal input gives equal groups and therefore
    // equal job names.
    QList<QPair<QString, QStringList>> groups;
    for (const QString& id : mailIds) {
        const QString folder = mailuid::folderOf(id);
        if (folder.isEmpty() || mailuid::uidNumberOf(id) == 0)
            continue;   // a local draft or another mail no server folder holds
        // The groups are searched one by one because a keyed container would lose the first-seen
        // order of the folders.
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const QPair<QString, QStringList>& g) { return g.first == folder; });
        if (it == groups.end())
            groups.append({folder, {id}});
        else
            it->second << id;
    }
    return groups;
}

// The Gmail job is handled as a plain QThread, so its setters are reached by name. The direct
// connection runs them at once in the calling thread, so the values are in place before the job is
// started. A wrong name or argument type does not stop the build; it shows up only as this log
// line.
void invokeOn(QObject* job, const char* method, QGenericArgument a = QGenericArgument(),
              QGenericArgument b = QGenericArgument())
{
    if (!QMetaObject::invokeMethod(job, method, Qt::DirectConnection, a, b))
        qDebug().noquote() << "The Gmail job has no" << method;
}

} // namespace

// The delegate reports a click with the state before it, so "previous" is the old value and the
// new one is its opposite. Connections to lambdas cannot be made unique: a second call for the
// same delegate would handle each click twice.
void MailInfoForm::connectMailActionSignals()
{
    MailItemDelegate* delegate = mailList ? mailList->itemDelegate() : nullptr;
    if (!delegate)
        return;
    connect(delegate, &MailItemDelegate::signalChangeReadState, this, [this](QString mailId, bool previous) {
        slotChangeMailReadStateFromCompact(currentAccount, {mailId}, previous);
    });
    connect(delegate, &MailItemDelegate::signalChangeStarState, this, [this](QString mailId, bool previous) {
        slotChangeMailStarStateFromCompact(currentAccount, {mailId}, previous);
    });
    connect(delegate, &MailItemDelegate::signalChangeLockState, this, [this](QString mailId, bool previous) {
        // The row changes only after the gate passed: the slot below finds
        // it again by id.
        const QString account = currentAccount;
        // Only taking a lock off outside the lock box asks the gate; setting a lock, or unlocking
        // within the lock box, goes straight on. The account was copied first, so the change still
        // goes to the account of the click if currentAccount changes while the gate is open.
        if (previous && currentBox != folderTree::boxEncrypt && !passUnlockGate(account))
            return;
        slotChangeMailLockStateFromView(account, {mailId}, previous);
    });
}

// Finds mails by id in the two-level source model, groups on top and mails below, and returns
// indexes in the ColRead column; callers reach other columns through sibling(). These are source
// indexes, not proxy ones, and not persistent: use them before the model changes its rows. Ids
// that are not in the list are left out.
QList<QModelIndex> MailInfoForm::sourceRowsOfMails(const QStringList& mailIds) const
{
    QList<QModelIndex> rows;
    if (!mailListModel || mailIds.isEmpty())
        return rows;
    const QSet<QString> wanted(mailIds.begin(), mailIds.end());
    for (int g = 0; g < mailListModel->rowCount(); ++g) {
        const QModelIndex group = mailListModel->index(g, 0);
        for (int r = 0; r < mailListModel->rowCount(group); ++r) {
            const MailRowInfo* info = mailListModel->rowInfo(r, group);
            if (info && wanted.contains(info->mailId))
                rows << mailListModel->index(r, ColRead, group);
        }
    }
    return rows;
}

void MailInfoForm::setFlagOfMailRows(const QStringList& mailIds, int column, bool value)
{
    // Without a model the row list is empty, so the loop body does not run and the pointer is not
    // touched.
    for (const QModelIndex& row : sourceRowsOfMails(mailIds))
        mailListModel->setData(row.sibling(row.row(), column), value, Qt::DisplayRole);
}

void MailInfoForm::removeMailRowsFromList(const QStringList& mailIds)
{
    if (!mailListModel)
        return;
    const QList<QModelIndex> rows = sourceRowsOfMails(mailIds);
    if (rows.isEmpty())
        return;
    // The selection and the current index are cleared while the rows still exist. Otherwise the
    // selection model would move the current index to a neighbouring row during the removal, as if
    // the user had gone to another mail.
    if (treeViewMailList->selectionModel())
        treeViewMailList->selectionModel()->clear();
    mailListModel->removeMailRows(rows);
    // Runs after the mails are gone, since only then is it known which groups have lost their last
    // row.
    mailListModel->removeEmptyGroups();
}

// ---------------------------------------------------------------- flags
// Read and star flags take the same steps; they differ in the list column,
// the store's column, the server's flag or label and the signals.

void MailInfoForm::updateFlagInStore(MailFlag flag, QString account, QStringList mailIds, bool previous)
{
    // "previous" is the old state, so its opposite is written: marking an unread mail as read
    // comes with previous false and stores readflag=1.
    const bool read = flag == MailFlag::Read;
    const QString column = read ? QStringLiteral("readflag") : QStringLiteral("starflag");
    operateDB().updateLocalDBForIdList(account, mailTableName, column + (previous ? QStringLiteral("=0") : QStringLiteral("=1")),
                                       {}, QStringLiteral("mailid"), mailIds,
                                       read ? QStringLiteral("mail update read state failed:")
                                            : QStringLiteral("mail update star state failed:"));
}

// Passes a flag change on to the server, in the form the account's kind needs. Kinds other than
// Gmail and IMAP keep the flag in the store alone.
void MailInfoForm::updateFlagOnServer(MailFlag flag, QString account, QStringList mailIds, bool previous)
{
    if (mailIds.isEmpty())
        return;
    const bool read = flag == MailFlag::Read;
    switch (accountKind::kindOf(account)) {
    case accountKind::Kind::Gmail:
        // Unread is a label: added when the mail becomes unread.
        if (read)
            startThreadForGmailAction(account, mailIds, QStringLiteral("UNREAD"), !previous, 2);
        else
            startThreadForGmailAction(account, mailIds, QStringLiteral("STARRED"), previous, 3);
        break;
    case accountKind::Kind::Imap: {
        // Kept in the store until the server has it: this job takes it, or
        // else the next receive of the account carries it over.
        const QString word = read ? QStringLiteral("Seen") : QStringLiteral("Flagged");
        const int mode = read ? ThreadPublic::ModeSeenFlag : ThreadPublic::ModeStarFlag;
        const bool set = !previous;
        operateDB store;
        // Recorded before any job starts, so the change is already noted if a job cannot be
        // created or fails.
        for (const auto& group : idsByFolder(mailIds))
            store.recordPendingFlags(account, group.second, word, set);
        startThreadForImapStoreFlags(account, mailIds, word, previous, mode);
        for (const auto& group : idsByFolder(mailIds)) {
            const QString name = jobName(account, mode, group.second);
            // A group whose job did not start has nobody to report its end. No callback is left
            // for it, and its pending record stays.
            if (!isPublicWorkerRunning(name))
                continue;
            const QStringList ids = group.second;
            // The lambda may run long after this method has returned, so it holds copies and opens
            // its own store object. Only a success clears the record; after an error it stays.
            afterMailJob(name, [account, ids, word, set](bool ok) {
                if (ok)
                    operateDB().clearPendingFlags(account, ids, word, set);
            });
        }
        break;
    }
    default:
        break;
    }
}

// The ids arrive as one string, either a single id or several joined with ';'. The state sent is
// the old one, so a receiver has to invert it.
void MailInfoForm::announceFlagChange(MailFlag flag, const QString& mailIds, bool previous)
{
    if (flag == MailFlag::Read) {
        emit signalChangeMailReadStateToChat(mailIds, previous);
        emit signalChangeMailReadStateToView(mailIds, previous);
    } else {
        emit signalChangeMailStarStateToChat(mailIds, previous);
        emit signalChangeMailStarStateToView(mailIds, previous);
    }
}

// Takes the mails from the selection, whose indexes belong to the proxy. The rows change and are
// announced one by one, while the store and the server get all the ids in one go.
void MailInfoForm::changeSelectedMailsFlag(MailFlag flag, bool previous)
{
    const int column = flag == MailFlag::Read ? ColRead : ColStar;
    QStringList ids;
    for (const QModelIndex& index : treeViewMailList->selectionModel()->selectedIndexes()) {
        // A selected row gives an index for each of its columns; keeping one column counts each
        // mail once. Indexes without a parent are group headers and carry no mail.
        if (!index.parent().isValid() || index.column() != column)
            continue;
        const QString id = index.sibling(index.row(), ColMailId).data().toString();
        ids << id;
        // The selection speaks in proxy indexes, but the data is set on the source model, so the
        // index is mapped first.
        mailListModel->setData(mailListProxy->mapToSource(index), !previous, Qt::DisplayRole);
        announceFlagChange(flag, id, previous);
    }
    if (ids.isEmpty())
        return;
    updateFlagInStore(flag, currentAccount, ids, previous);
    updateFlagOnServer(flag, currentAccount, ids, previous);
    // The counters are refreshed after the store write because the new read state must be there
    // first. Stars do not change what is unread.
    if (flag == MailFlag::Read)
        updateUnreadCounters(currentAccount);
}

// The common path for changes that name their mails by id, not by selection. updateRows is false
// when the caller's row already shows the new state, and true when the change came from elsewhere
// and the list must follow.
void MailInfoForm::changeMailsFlag(MailFlag flag, const QString& account, const QStringList& mailIds, bool previous,
                                   bool updateRows)
{
    updateFlagInStore(flag, account, mailIds, previous);
    updateFlagOnServer(flag, account, mailIds, previous);
    if (updateRows) {
        // The list shows currentAccount alone, so for another account there are no rows to change.
        // The store and the server have been dealt with by then; the signals and the counters
        // below are not reached.
        if (account != currentAccount)
            return;
        // The pane's own mails, wherever they stand in the list now.
        setFlagOfMailRows(mailIds, flag == MailFlag::Read ? ColRead : ColStar, !previous);
        treeViewMailList->viewport()->update();
    }
    announceFlagChange(flag, mailIds.join(QLatin1Char(';')), previous);
    if (flag == MailFlag::Read)
        updateUnreadCounters(account);
}

void MailInfoForm::slotActionChangeReadState(bool previous)
{
    changeSelectedMailsFlag(MailFlag::Read, previous);
}

void MailInfoForm::slotActionChangeStarState(bool previous)
{
    changeSelectedMailsFlag(MailFlag::Star, previous);
}

// The compact row has changed its own row already.
void MailInfoForm::slotChangeMailReadStateFromCompact(QString account, QStringList mailIds, bool previous)
{
    changeMailsFlag(MailFlag::Read, account, mailIds, previous, false);
}

void MailInfoForm::slotChangeMailStarStateFromCompact(QString account, QStringList mailIds, bool previous)
{
    changeMailsFlag(MailFlag::Star, account, mailIds, previous, false);
}

void MailInfoForm::slotChangeMailReadStateFromView(QString account, QStringList mailIds, bool previous)
{
    changeMailsFlag(MailFlag::Read, account, mailIds, previous, true);
}

void MailInfoForm::slotChangeMailStarStateFromView(QString account, QStringList mailIds, bool previous)
{
    changeMailsFlag(MailFlag::Star, account, mailIds, previous, true);
}

// ---------------------------------------------------------- move and copy

void MailInfoForm::slotActionCopyToInBox() { moveCopySelectedMails(folderTree::boxInbox, false); }
void MailInfoForm::slotActionCopyToDraftBox() { moveCopySelectedMails(folderTree::boxDrafts, false); }
void MailInfoForm::slotActionCopyToSentBox() { moveCopySelectedMails(folderTree::boxSent, false); }
void MailInfoForm::slotActionCopyToDeletedBox() { moveCopySelectedMails(folderTree::boxDeleted, false); }
void MailInfoForm::slotActionMoveToInBox() { moveCopySelectedMails(folderTree::boxInbox, true); }
void MailInfoForm::slotActionMoveToDraftBox() { moveCopySelectedMails(folderTree::boxDrafts, true); }
void MailInfoForm::slotActionMoveToSentBox() { moveCopySelectedMails(folderTree::boxSent, true); }
void MailInfoForm::slotActionMoveToDeletedBox() { moveCopySelectedMails(folderTree::boxDeleted, true); }
void MailInfoForm::slotActionMoveToJunkBox() { moveCopySelectedMails(folderTree::boxJunk, true); }

// The box shown now is taken as the source of the move or copy, since the selected mails are
// listed in it.
void MailInfoForm::moveCopySelectedMails(QString toBox, bool move)
{
    const QStringList ids = getSelectedMailIds();
    if (ids.isEmpty())
        return;
    changeMailListToSpecialBox(currentAccount, ids, currentBox, toBox, move);
}

void MailInfoForm::slotMoveCopyFromChatForm(QString account, QString mailId, QString toBox, bool move)
{
    // currentBox describes the shown account only; for a mail of another account it would name the
    // wrong source box.
    if (account != currentAccount)
        return;
    changeMailListToSpecialBox(account, {mailId}, currentBox, toBox, move);
}

// Translates a box name into the label Gmail uses for it. The lock box has no label of its own and
// stands for the Inbox, so a move out of it takes the Inbox label off. A name not handled here is
// returned unchanged and serves as the label itself.
QString MailInfoForm::gmailLabelOfBox(const QString& box)
{
    if (box == folderTree::boxDrafts)
        return QStringLiteral("DRAFT");
    if (box == folderTree::boxSent)
        return QStringLiteral("SENT");
    if (box == folderTree::boxDeleted)
        return QStringLiteral("TRASH");
    if (box == folderTree::boxEncrypt)
        return folderTree::boxInbox;
    return box;
}

// Works in a fixed order: the rows leave the list, the store changes, the counters are read again,
// and the server job starts last. A copy leaves the rows where they are.
void MailInfoForm::changeMailListToSpecialBox(QString account, QStringList mailIds, QString fromBox, QString toBox,
                                              bool move)
{
    if (mailIds.isEmpty())
        return;
    const accountKind::Kind kind = accountKind::kindOf(account);
    // Rows are removed only for the shown account; the list holds no rows of another one.
    if (move && account == currentAccount)
        removeMailRowsFromList(mailIds);

    operateDB store;
    if (move) {
        // Only the box column changes and the mail id stays. An IMAP id therefore still names the
        // folder the mail came from, which the server job below relies on.
        store.updateLocalDBForIdList(account, mailTableName, QStringLiteral("boxtype=?"), {toBox},
                                     QStringLiteral("mailid"), mailIds, QStringLiteral("mail update boxtype failed:"));
    } else if (kind == accountKind::Kind::Pop3 || kind == accountKind::Kind::Unknown) {
        // A POP3 copy exists only here: a row of its own with the raw text.
        for (const QString& id : mailIds) {
            // Id128 writes the UUID as 32 hex digits without braces or dashes. A new id for each
            // copy keeps the row and its raw text file apart from the source's, and QFile::copy,
            // which does not overwrite, finds its target free.
            const QString copyId = QStringLiteral("copy-") + QUuid::createUuid().toString(QUuid::Id128);
            // If the row could not be copied, its raw text is left alone too, so no file appears
            // without a row.
            if (!store.copyMailRow(account, id, copyId, toBox))
                continue;
            const QString raw = MimeParse::storedCopyPath(account, id);
            // A mail without stored raw text is no error: its copy has just the row. A failed file
            // copy is logged and the new row stays.
            if (QFile::exists(raw) && !QFile::copy(raw, MimeParse::storedCopyPath(account, copyId)))
                qDebug().noquote() << "The raw text of a copied mail cannot be copied for" << account;
        }
    }
    // An IMAP copy keeps the source row; the copy arrives with the next
    // receive of the target folder. A Gmail copy only adds the label.
    // Unread mails may have left or entered the counted boxes.
    updateUnreadCounters(account);

    switch (kind) {
    case accountKind::Kind::Gmail: {
        const QString name = jobName(account, 5, mailIds);
        QThread* job = newGmailJob(account, 5, name, "syncing move");
        // Null means that no job was created or that one of this name is still running. The store
        // change above stands in both cases.
        if (!job)
            return;
        invokeOn(job, "setModifyMailIDList", Q_ARG(QStringList, mailIds));
        invokeOn(job, "setDestLabelID", Q_ARG(QString, gmailLabelOfBox(toBox)));
        // A move leaves the source box: its label goes as the target's comes.
        if (move)
            invokeOn(job, "setModifyLabels", Q_ARG(QString, gmailLabelOfBox(toBox)),
                     Q_ARG(QString, gmailLabelOfBox(fromBox)));
        startGmailJob(job, name);
        break;
    }
    case accountKind::Kind::Imap:
        // The mails are grouped by the folder in their ids, not by the box in the store, so it
        // does no harm that the store already names the target.
        startThreadForImapMoveCopyAction(account, mailIds, toBox, move);
        break;
    default:
        break;
    }
}

// -------------------------------------------------------------- the jobs

void MailInfoForm::startImapMailJob(QString account, int mode, QString folder, QStringList ids,
                                    std::function<void(ThreadPublic*)> configure, bool suppressDuplicate)
{
    const QString name = jobName(account, mode, ids);
    // Moves and copies ask for this check, so a repeated click does not run the same work twice.
    // Flag changes do not: their name does not tell setting from clearing, and the second job may
    // be the one that undoes the first.
    if (suppressDuplicate && isPublicWorkerRunning(name)) {
        qDebug() << "syncing movecopy.";
        return;
    }
    ThreadPublic* job = WindowFactory::instance().createThreadPublic(account, mode, QString(), QString(), QString(), this);
    if (!job)
        return;
    job->setBoxName(folder);
    job->setMailIDList(ids);
    configure(job);
    startMailJob(job, name);
}

// Expects a fully configured job. Connecting and listing come before start(), so that even a job
// that ends at once is found in runningPublicWorkers by slotMailJobOver.
void MailInfoForm::startMailJob(ThreadPublic* job, const QString& name)
{
    job->setObjectName(name);
    connect(job, &ThreadPublic::signalThreadPublicProcessOver, this, &MailInfoForm::slotMailJobOver);
    // isFinished() turns true before "finished" is emitted: whichever of the
    // two ends comes last releases the job, and only once.
    QPointer<ThreadPublic> guard(job);
    connect(job, &QThread::finished, this, [this, guard] {
        if (guard && !runningPublicWorkers.contains(guard.data()))
            guard->deleteLater();
    });
    runningPublicWorkers.append(job);
    job->start();
}

void MailInfoForm::startThreadForImapMoveCopyAction(QString account, QStringList mailIds, QString toBox, bool move)
{
    const int mode = move ? ThreadPublic::ModeMove : ThreadPublic::ModeCopy;
    for (const auto& group : idsByFolder(mailIds)) {
        // A mail already in the target folder needs no job. Moving one Inbox mail and one Sent
        // mail to Sent starts a job for the Inbox mail alone.
        if (group.first == toBox)
            continue;
        startImapMailJob(account, mode, group.first, group.second,
                         [toBox, move](ThreadPublic* job) { job->setMoveCopyPara(toBox, move); }, true);
    }
}

// Gives the names of the jobs that startThreadForImapMoveCopyAction starts for the same arguments,
// for a caller that has to look them up. The grouping, the skipped target folder and the mode must
// stay the same in both, or the names will not match.
QStringList MailInfoForm::imapMoveJobNames(QString account, QStringList mailIds, QString toBox, bool move) const
{
    QStringList names;
    for (const auto& group : idsByFolder(mailIds))
        if (group.first != toBox)
            names << jobName(account, move ? ThreadPublic::ModeMove : ThreadPublic::ModeCopy, group.second);
    return names;
}

// The counterpart for jobs without a target folder, such as flag changes: no group is skipped
// here.
QStringList MailInfoForm::imapJobNames(QString account, int mode, QStringList mailIds) const
{
    QStringList names;
    for (const auto& group : idsByFolder(mailIds))
        names << jobName(account, mode, group.second);
    return names;
}

void MailInfoForm::startThreadForImapStoreFlags(QString account, QStringList mailIds, QString flag, bool remove, int mode)
{
    // IMAP adds flags with "+" and removes them with "-". Callers with a flag change pass the old
    // state as "remove": a mail that was read gets "-" with Seen, an unread one "+".
    const QString sign = remove ? QStringLiteral("-") : QStringLiteral("+");
    for (const auto& group : idsByFolder(mailIds))
        startImapMailJob(account, mode, group.first, group.second,
                         [sign, flag](ThreadPublic* job) { job->setAddOrRemoveFlag(sign, flag); }, false);
}

// A Gmail job of the account, unless one of the same name still runs; its
// end comes to slotThreadGmailPublicProcessOver.
QThread* MailInfoForm::newGmailJob(const QString& account, int operation, const QString& name, const char* busyLog)
{
    // The name is compared before the token is read and a thread is created, so a repeated request
    // costs nothing. The caller sets the job up and hands it to startGmailJob.
    for (const QThread* job : qAsConst(runningGmailWorkers)) {
        if (job && job->objectName() == name) {
            qDebug() << busyLog;
            return nullptr;
        }
    }
    const QString token = operateDB().accessToken(account);
    QThread* job = WindowFactory::instance().createThreadGmailPublic(operation, account, token, nullptr);
    // The job is known here only as a QThread, so its signal is connected by text. A changed
    // signature on either side is noticed only at run time, as a failed connect.
    if (job)
        connect(job, SIGNAL(signalThreadGmailPublicProcessOver(QString,QByteArray)), this,
                SLOT(slotThreadGmailPublicProcessOver(QString,QByteArray)));
    return job;
}

void MailInfoForm::startThreadForGmailAction(QString account, QStringList mailIds, QString label, bool remove,
                                             int operation)
{
    const QString name = jobName(account, operation, mailIds);
    QThread* job = newGmailJob(account, operation, name, "syncing readstar--");
    if (!job)
        return;
    invokeOn(job, "setModifyMailIDList", Q_ARG(QStringList, mailIds));
    // The first argument is the label to add, the second the one to remove, and the unused one is
    // empty: adding a star passes STARRED and then nothing.
    invokeOn(job, "setModifyLabels", Q_ARG(QString, remove ? QString() : label), Q_ARG(QString, remove ? label : QString()));
    startGmailJob(job, name);
}

void MailInfoForm::slotThreadUpdateLocalMailLabelID(QString account, QStringList mailIds)
{
    const QString name = jobName(account, 7, mailIds);
    QThread* job = newGmailJob(account, 7, name, "syncing labelid");
    if (!job)
        return;
    invokeOn(job, "setSyncMailIDList", Q_ARG(QStringList, mailIds));
    startGmailJob(job, name);
}

// The box is the one the mails were deleted from. deleteMails has changed the store by now, so the
// job has to be told.
void MailInfoForm::deleteMailFromGmailServer(QString account, QString box, QStringList mailIds)
{
    const QString name = jobName(account, 4, mailIds);
    QThread* job = newGmailJob(account, 4, name, "syncing labelid");
    if (!job)
        return;
    invokeOn(job, "setSyncMailIDList", Q_ARG(QStringList, mailIds));
    invokeOn(job, "setBoxName", Q_ARG(QString, box));
    startGmailJob(job, name);
}

void MailInfoForm::slotThreadGmailPublicProcessOver(QString name, QByteArray result)
{
    for (int i = 0; i < runningGmailWorkers.size(); ++i) {
        QThread* job = runningGmailWorkers.at(i);
        // newGmailJob refuses a name that is still listed, so the first match is the job that
        // ended.
        if (job && job->objectName() == name) {
            // Its "finished", queued after this end signal, releases it.
            runningGmailWorkers.removeAt(i);
            break;
        }
    }
    // Any other result brings up the network tip, whatever the cause was.
    if (result != "success")
        showTip(tr("msg_content_networkAbnormal", "msgContentNetworkAbnormal"));
    qDebug().noquote() << "exit mailinfo threadGmailPublic" << name;
}

// Keeps a callback for the end of the job with this name; several run in the order they were
// added, and each runs once. Register only for a job that is running: otherwise the entry waits
// until some later job of the same name ends.
void MailInfoForm::afterMailJob(const QString& jobName, std::function<void(bool)> then)
{
    afterMailJobs[jobName].append(std::move(then));
}

void MailInfoForm::slotMailJobOver(QString name, QString result)
{
    auto* worker = qobject_cast<ThreadPublic*>(sender());
    // Taking the job off the list leaves its release to whoever comes last. If the thread has
    // finished, it is released here; if not, the "finished" handler of startMailJob no longer
    // finds it listed and does it.
    if (worker && runningPublicWorkers.removeOne(worker) && worker->isFinished() && !worker->isRunning())
        worker->deleteLater();
    // The callbacks are taken out before they run, so one of them may register again under the
    // same name without disturbing this loop.
    const auto waiting = afterMailJobs.take(name);
    // Only a result that starts with "error" counts as a failure; an empty one counts as success.
    const bool ok = !result.startsWith(QLatin1String("error"));
    for (const auto& then : waiting)
        then(ok);
}
