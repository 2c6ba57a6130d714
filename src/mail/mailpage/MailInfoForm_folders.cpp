// Archive folders: the tree's menus, new, rename and delete, the folder
// jobs on the server (a job on a folder that is still being created waits
// for the create), and the folder list the server reports.
#include "mail/mailpage/MailInfoForm.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QFile>
#include <QMenu>
#include <QSharedPointer>
#include <QStackedWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtDebug>

#include "mail/message/MimeParse.h"
#include "mail/shared/accountKind.h"
#include "mail/mailpage/folderTreeRules.h"
#include "mail/mailList/MailListController.h"
#include "public/MsgBox.h"
#include "public/constants.h"
#include "public/dialogRunner.h"
#include "public/operateDB.h"
#include "public/windowFactory.h"
#include "thread/ThreadPublic.h"
#include "thread/jobs/ImapJobs.h"

namespace {

// Job results are plain text. One that begins with "error" in lower case counts as a failure, and
// an empty result counts as success.
bool isFailure(const QString& result)
{
    return result.startsWith(QLatin1String("error"));
}

// Recognises a folder by its place in the tree: account, then archive node, then folder. The
// archive node itself fails because its parent is the account, and a null item gives false, so
// callers can pass itemAt() or currentItem() results unchecked.
bool isArchiveFolder(const QTreeWidgetItem* item, const QString& archiveName)
{
    return item && item->parent() && item->parent()->whatsThis(0) == archiveName && item->parent()->parent();
}

} // namespace

// The whole list is one text field of the account's settings row. A missing value becomes an empty
// string, so callers get an empty list and not an error.
QString MailInfoForm::storedArchiveList(const QString& account)
{
    return operateDB().getVariantFromLocalDB(account, settingTableName, QStringLiteral("archivefolder")).toString();
}

// Replaces the whole field. Callers therefore read the stored list, change one entry through the
// folderTree helpers and write the result back.
void MailInfoForm::storeArchiveList(const QString& account, const QString& list)
{
    operateDB().updateLocalDBForSingleField(account, settingTableName, QStringLiteral("archivefolder"), list);
}

// The box is opened with show(), which returns at once, so the caller carries on while the warning
// is still on screen.
void MailInfoForm::showFolderWarning(const QString& text)
{
    folderWarning = text;
    messageBox = new MsgBox(tr("msg_title_tip", "msgTitleTip"), text, 2, true);
    messageBox->setAttribute(Qt::WA_DeleteOnClose);
    messageBox->show();
}

// Returns true when the name is refused, and by then the user has been told why. Callers only have
// to undo their change.
bool MailInfoForm::isInvalidFolderName(QString name)
{
    switch (folderTree::checkFolderName(name)) {
    case folderTree::NameProblem::None:
        return false;
    case folderTree::NameProblem::TooLong:
        showFolderWarning(tr("msg_content_inputIsTooLong", "msgContentInputIsTooLong"));
        return true;
    case folderTree::NameProblem::Empty:
    case folderTree::NameProblem::ForbiddenCharacter:
        showFolderWarning(tr("msg_content_invalidFolderName", "msgContentInvalidFolderName")
                          + folderTree::forbiddenFolderCharacters);
        return true;
    }
    // Reached only by a value outside the cases above, which is refused without a warning.
    return true;
}

// Looks at the account's direct children by their visible text, then at the archive folders by
// whatsThis. During a rename the edited item already shows the new text while whatsThis still
// holds the old name: renaming "A" to "B" compares "B" with "A", so the item does not collide with
// itself. Without a current account nothing is taken.
bool MailInfoForm::isRepeatedFolderName(QString name)
{
    if (!currentAccountItem)
        return false;
    bool taken = false;
    for (int i = 0; i < currentAccountItem->childCount() && !taken; ++i)
        taken = currentAccountItem->child(i)->text(0) == name;
    const int last = currentAccountItem->childCount() - 1;
    // The archive node is looked for only as the last child of the account, so the tree has to
    // keep it in that place.
    if (!taken && last >= 0 && currentAccountItem->child(last)->text(0) == folderNameArchive) {
        QTreeWidgetItem* node = currentAccountItem->child(last);
        for (int i = 0; i < node->childCount() && !taken; ++i)
            taken = node->child(i)->whatsThis(0) == name;
    }
    if (taken)
        showFolderWarning(tr("msg_content_repeatName", "msgContentRepeatName"));
    return taken;
}

void MailInfoForm::slotTreeWidgetMailBoxCustomContextMenuRequested(QPoint pos)
{
    QTreeWidgetItem* item = treeWidgetMailFormBoxInfo->itemAt(pos);
    if (!item || item->text(0).isEmpty())
        return;
    // The menu's actions carry no item. Their slots ask the tree for its current item when
    // triggered, so the clicked item must become current before the menu opens.
    treeWidgetMailFormBoxInfo->setCurrentItem(item);
    refreshFolderIcons();
    if (isArchiveFolder(item, folderNameArchive)) {
        showArchiveFolderMenu();
        return;
    }
    // A standard box gives no menu, and then nothing is opened.
    if (QMenu* menu = buildFolderTreeMenu(item))
        runMenu(menu);
}

// Picks the menu by the item's level: archive folder, account, or archive node. The menu is
// created without a parent, so it belongs to whoever receives it.
QMenu* MailInfoForm::buildFolderTreeMenu(QTreeWidgetItem* item)
{
    if (!item || item->text(0).isEmpty())
        return nullptr;
    if (isArchiveFolder(item, folderNameArchive))
        return buildArchiveFolderMenu();
    // Accounts are the top-level items, so having no parent is what marks one.
    const bool accountItem = !item->parent();
    const bool archiveNode = !accountItem && item->text(0) == folderNameArchive;
    if (!accountItem && !archiveNode)
        return nullptr;   // the standard boxes have no menu
    auto* menu = new QMenu;
    menu->setStyleSheet(menuStyleSheet);
    if (accountItem) {
        menu->setFixedSize(160, 66);
        connect(menu->addAction(tr("mail_action_receiveMail", "mailActionReceiveMail")), &QAction::triggered, this,
                &MailInfoForm::slotToolButtonMailInfoWindowMenuReceive);
        menu->addSeparator();
        connect(menu->addAction(tr("mail_action_accountSet", "mailActionAccountSet")), &QAction::triggered, this,
                &MailInfoForm::slotMenuExternActionAccount);
    } else {
        menu->setFixedSize(160, 65);
        connect(menu->addAction(tr("mail_action_changeReadState", "mailActionChangeReadState")), &QAction::triggered,
                this, &MailInfoForm::slotActionChangeArchiveFolderReadState);
        connect(menu->addAction(tr("mail_action_addNewFolder", "mail_actionAddNewFolder")), &QAction::triggered, this,
                &MailInfoForm::slotActionAddNewFolderOnly);
    }
    return menu;
}

QMenu* MailInfoForm::buildArchiveFolderMenu()
{
    auto* menu = new QMenu;
    menu->setStyleSheet(menuStyleSheet);
    menu->setFixedSize(160, 127);
    connect(menu->addAction(tr("mail_action_changeReadState", "mailActionChangeReadState")), &QAction::triggered, this,
            &MailInfoForm::slotActionSubArchiveFolderChangeReadState);
    menu->addSeparator();
    connect(menu->addAction(tr("mail_action_rename", "mail_actionRename")), &QAction::triggered, this,
            &MailInfoForm::slotActionSubArchiveFolderRename);
    connect(menu->addAction(tr("mail_action_delete", "mail_actionDelete")), &QAction::triggered, this,
            &MailInfoForm::slotActionSubArchiveFolderDelete);
    connect(menu->addAction(tr("mail_action_addNewFolder", "mail_actionAddNewFolder")), &QAction::triggered, this,
            &MailInfoForm::slotActionAddNewFolderOnly);
    return menu;
}

void MailInfoForm::showArchiveFolderMenu()
{
    runMenu(buildArchiveFolderMenu());
}

void MailInfoForm::attachRenameHandling()
{
    // Qt can compare only member function slots for a unique connection, not lambdas, so this flag
    // is what keeps the closeEditor lambda below from being connected twice.
    if (renameHandlingAttached)
        return;
    renameHandlingAttached = true;
    connect(treeWidgetMailFormBoxInfo, &QTreeWidget::itemChanged, this,
            &MailInfoForm::slotTreeWidgetMailFormBoxItemChanged, Qt::UniqueConnection);
    // Every edit ends the handling, also one that changed nothing, so the
    // form's own text changes are never taken for renames.
    connect(treeWidgetMailFormBoxInfo->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this] {
                // A changed name arrives as itemChanged before closeEditor, and that slot drops
                // this connection, so the lambda serves edits that changed nothing. It is queued
                // so that the connection is not removed in the middle of its own signal.
                QMetaObject::invokeMethod(this, [this] {
                    detachRenameHandling();
                    // An edit that ended without a change (Esc, the name
                    // kept) names the new folder too.
                    runNewFolderMove();
                }, Qt::QueuedConnection);
            },
            Qt::UniqueConnection);
}

void MailInfoForm::detachRenameHandling()
{
    // Cleared together with the connections. If it stayed set, the next attach would return early
    // and the next rename would go unnoticed.
    renameHandlingAttached = false;
    disconnect(treeWidgetMailFormBoxInfo, &QTreeWidget::itemChanged, this,
               &MailInfoForm::slotTreeWidgetMailFormBoxItemChanged);
    // A lambda cannot be named in a disconnect, so the null slot removes all closeEditor
    // connections from the delegate to this form.
    disconnect(treeWidgetMailFormBoxInfo->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, nullptr);
}

// Creates the folder under the default name in the tree, in the stored list and on the server,
// before the user has typed anything. A name typed later is therefore a rename. Returns null,
// after a warning, when the default name is taken; *server is filled in either way. The caller
// must have checked currentAccountItem.
QTreeWidgetItem* MailInfoForm::addNewArchiveFolder(QString* server)
{
    const QString name = tr("mail_action_addNewFolder", "mailActionAddNewFolder");
    *server = folderTree::serverNameOf(name);
    if (isRepeatedFolderName(name))
        return nullptr;
    addArchiveFolderItems(currentAccountItem, name + QLatin1Char('|') + *server, false);
    // The new folder is found by position: the archive node as the account's last child, and the
    // folder as the last child of that node.
    QTreeWidgetItem* node = currentAccountItem->child(currentAccountItem->childCount() - 1);
    // Stored without waiting for the server. If the create fails, slotFolderJobOver warns but
    // leaves this entry in place.
    storeArchiveList(currentAccount, folderTree::appendArchiveEntry(storedArchiveList(currentAccount), {name, *server}));
    startFolderJob(currentAccount, ThreadPublic::ModeCreateFolder, *server, -1);
    return node->child(node->childCount() - 1);
}

void MailInfoForm::slotActionAddNewFolderOnly()
{
    if (!currentAccountItem)
        return;
    QString server;
    QTreeWidgetItem* item = addNewArchiveFolder(&server);
    if (!item)
        return;
    openNewFolderEditor(item);
}

void MailInfoForm::openNewFolderEditor(QTreeWidgetItem* item)
{
    // The new folder is shown, with its name ready to be typed over.
    item->parent()->setExpanded(true);
    treeWidgetMailFormBoxInfo->setCurrentItem(item);
    stackedWidgetDetailedMailInfoForm->setCurrentIndex(0);
    // Attached after the selection has moved and directly before the edit, because the first
    // itemChanged of the tree ends the handling.
    attachRenameHandling();
    treeWidgetMailFormBoxInfo->editItem(item, 0);
}

void MailInfoForm::slotTreeWidgetMailFormBoxInfoItemDoubleClicked(QTreeWidgetItem* item, int)
{
    // Accounts, standard boxes and the archive node stay as they are on a double click; only
    // archive folders open an editor.
    if (!isArchiveFolder(item, folderNameArchive))
        return;
    attachRenameHandling();
    treeWidgetMailFormBoxInfo->editItem(item, 0);
}

void MailInfoForm::slotActionSubArchiveFolderRename()
{
    QTreeWidgetItem* item = treeWidgetMailFormBoxInfo->currentItem();
    if (!isArchiveFolder(item, folderNameArchive))
        return;
    attachRenameHandling();
    treeWidgetMailFormBoxInfo->editItem(item, 0);
}

void MailInfoForm::slotTreeWidgetMailFormBoxItemChanged(QTreeWidgetItem* item, int column)
{
    // Done first so that one edit leads to one rename at most: whatever changes an item after this
    // point no longer reaches this slot.
    detachRenameHandling();
    if (!item || !isArchiveFolder(item, folderNameArchive))
        return;
    renameArchiveFolder(item, column);
    // The name of a folder made for a move is final now, taken or refused.
    if (item == newFolderMoveItem)
        runNewFolderMove();
}

// An item holds three names: text is what the user typed, whatsThis the last accepted name, and
// statusTip the name on the server. An accepted rename updates the item, the mail rows and the
// stored list at once, then starts the server job. A refused one puts the old text back.
void MailInfoForm::renameArchiveFolder(QTreeWidgetItem* item, int column)
{
    const QString oldName = item->whatsThis(column);
    const QString newName = item->text(column);
    if (oldName == newName)
        return;
    // setText, setWhatsThis and setStatusTip each make the tree emit itemChanged. With signals
    // blocked, these changes do not reach the form as new edits.
    const QSignalBlocker block(treeWidgetMailFormBoxInfo);
    // The validity check comes first and ends the test when it fails, so a bad name brings up one
    // warning and not two.
    if (isInvalidFolderName(newName) || isRepeatedFolderName(newName)) {
        item->setText(0, oldName);
        return;
    }
    const QString oldServer = item->statusTip(0);
    const QString newServer = folderTree::serverNameOf(newName);
    item->setWhatsThis(0, newName);
    item->setStatusTip(0, newServer);
    // If this folder is the box on display, currentBox must follow to the new server name, since
    // the mail rows are about to move to it.
    if (item == treeWidgetMailFormBoxInfo->currentItem() && currentBox == oldServer)
        currentBox = newServer;
    // The mails move with the folder, ids and stored copies included, so the
    // next receive knows them.
    jobs::moveFolderRows(currentAccount, oldServer, newServer);
    // Both names of the old entry are needed here, so they were read before the item was
    // overwritten.
    storeArchiveList(currentAccount, folderTree::renameArchiveEntry(storedArchiveList(currentAccount),
                                                                    {oldName, oldServer}, {newName, newServer}));
    startRenameFolderJob(currentAccount, oldServer, newServer);
}

void MailInfoForm::slotActionSubArchiveFolderDelete()
{
    if (!isArchiveFolder(treeWidgetMailFormBoxInfo->currentItem(), folderNameArchive))
        return;
    auto* box = new MsgBox(tr("msg_title_remind", "msgTitleRemind"), tr("msg_content_deleteFolder", "msgContentDeleteFolder"),
                           2, false);
    box->setDeleteMailMode();
    connect(box, &MsgBox::signalDeleteFolder, this, &MailInfoForm::slotDeleteFolderProcess);
    DialogRunner::exec(box);
}

// Choice 1 keeps the mails and deletes the folder, choice 0 deletes both, and other values do
// nothing. The current item is checked again because the answer arrives through a signal.
void MailInfoForm::slotDeleteFolderProcess(int choice)
{
    QTreeWidgetItem* item = treeWidgetMailFormBoxInfo->currentItem();
    if (!isArchiveFolder(item, folderNameArchive))
        return;
    if (choice == 1) {
        keepMailsAndDeleteFolder(item->statusTip(0));
        return;
    }
    if (choice != 0)
        return;
    // Account and folder are copied now: the item is deleted below, the selection moves on, and
    // the server delete may run much later.
    const QString account = currentAccount;
    const QString folder = item->statusTip(0);
    // Must come before the item is removed, because it reads the folder's name from the current
    // item.
    const QStringList flagJobs = deleteArchiveFolderMails();
    removeCurrentArchiveFolder();
    // The item was removed with the tree's signals blocked, so this selection is the one that the
    // rest of the form gets to see.
    if (currentAccountItem && currentAccountItem->childCount() > 0)
        treeWidgetMailFormBoxInfo->setCurrentItem(currentAccountItem->child(0));
    // The folder goes on the server once its mails carry the deletion flag.
    const auto deleteFolder = [this, account, folder] {
        startFolderJob(account, ThreadPublic::ModeDeleteFolder, folder, -1);
    };
    if (flagJobs.isEmpty()) {
        deleteFolder();
        return;
    }
    // The callbacks share one counter. With two flag jobs it goes from 2 to 1 to 0, and the folder
    // delete starts at 0. The result of a flag job is ignored; it only counts down.
    auto left = QSharedPointer<int>::create(int(flagJobs.size()));
    for (const QString& name : flagJobs)
        afterMailJob(name, [left, deleteFolder](bool) {
            if (--*left == 0)
                deleteFolder();
        });
}

QStringList MailInfoForm::deleteArchiveFolderMails()
{
    // Every mail of the folder, also rows a search filter hides: gone here,
    // flagged deleted on the server. The names of the flag jobs started.
    const QString folder = treeWidgetMailFormBoxInfo->currentItem()->statusTip(0);
    operateDB store;
    const QStringList ids = store.getStringListBySql(
        currentAccount, QStringLiteral("SELECT mailid FROM %1 WHERE boxtype=?").arg(mailTableName), {folder});
    // An empty folder needs no flag jobs, and the empty result lets the caller delete the folder
    // at once.
    if (ids.isEmpty())
        return {};
    store.deleteLocalMailByMailID(currentAccount, ids);
    for (const QString& id : ids)
        QFile::remove(MimeParse::storedCopyPath(currentAccount, id));
    // Flags are set on the server for IMAP accounts only. For other kinds the local delete above
    // is all there is.
    if (accountKind::kindOf(currentAccount) != accountKind::Kind::Imap)
        return {};
    startThreadForImapStoreFlags(currentAccount, ids, QStringLiteral("Deleted"), false, ThreadPublic::ModeDeletedFlag);
    QStringList started;
    // Only jobs that are really running are returned. The caller counts the names down to zero, so
    // a name without a job behind it would hold the folder delete back.
    for (const QString& name : imapJobNames(currentAccount, ThreadPublic::ModeDeletedFlag, ids))
        if (isPublicWorkerRunning(name))
            started << name;
    return started;
}

void MailInfoForm::removeCurrentArchiveFolder()
{
    QTreeWidgetItem* item = treeWidgetMailFormBoxInfo->currentItem();
    if (!isArchiveFolder(item, folderNameArchive))
        return;
    dropArchiveFolderItem(item, currentAccount, true);
}

// The item must be an archive folder, with an archive node and an account above it. It is deleted
// here, and so is the archive node when this was its last folder, so callers must not use either
// pointer afterwards.
void MailInfoForm::dropArchiveFolderItem(QTreeWidgetItem* item, const QString& account, bool selectAccount)
{
    // Copied before the item is deleted, since the stored list is updated last and needs both
    // names.
    const folderTree::ArchiveEntry entry{item->whatsThis(0), item->statusTip(0)};
    QTreeWidgetItem* node = item->parent();
    QTreeWidgetItem* accountItem = node->parent();
    {
        // The selection leaves the item before it goes, without a box change.
        const QSignalBlocker block(treeWidgetMailFormBoxInfo);
        if (selectAccount)
            treeWidgetMailFormBoxInfo->setCurrentItem(accountItem);
        delete item;
        if (node->childCount() == 0)
            delete node;
    }
    fitFolderTree();
    storeArchiveList(account, folderTree::removeArchiveEntry(storedArchiveList(account), entry));
}

void MailInfoForm::slotActionChangeArchiveFolderReadState()
{
    QTreeWidgetItem* node = treeWidgetMailFormBoxInfo->currentItem();
    if (!node || node->text(0) != folderNameArchive)
        return;
    // Every unread mail of every archive folder becomes read; the server
    // jobs go to each mail's own folder.
    operateDB store;
    for (int i = 0; i < node->childCount(); ++i) {
        const QStringList ids = store.getStringListBySql(
            currentAccount, QStringLiteral("SELECT mailid FROM %1 WHERE boxtype=? AND readflag=0").arg(mailTableName),
            {node->child(i)->statusTip(0)});
        // A folder without unread mails is skipped, so no store update or server job is started
        // for an empty list.
        if (ids.isEmpty())
            continue;
        updateFlagInStore(MailFlag::Read, currentAccount, ids, false);
        updateFlagOnServer(MailFlag::Read, currentAccount, ids, false);
    }
    // The counters are brought up to date once, after all folders are done.
    updateUnreadCounters(currentAccount);
}

void MailInfoForm::slotActionSubArchiveFolderChangeReadState()
{
    // A tree view's selectAll passes over rows inside collapsed groups, so the groups are opened
    // first. Otherwise their mails would keep their read state.
    if (mailList)
        mailList->expandAllGroups();
    treeViewMailList->selectAll();
    slotActionChangeReadState(false);
    treeViewMailList->clearSelection();
}

// The job's name is account, mode number and folder joined together: account "acc", a mode of 7
// and folder "Work" would give "acc7Work". The same text is the key for running workers, for
// afterCreate and for failedFolderJobs, so it must be built alike everywhere. The strings are
// taken by value because the start may happen after this call has returned.
void MailInfoForm::startFolderJob(QString account, int job, QString folderArgument, int wait)
{
    const QString name = account + QString::number(job) + folderArgument;
    const auto start = [this, account, job, folderArgument, wait, name] {
        ThreadPublic* worker =
            WindowFactory::instance().createThreadPublic(account, job, QString(), QString(), QString(), this);
        if (!worker)
            return;
        worker->setOperateFolderName(folderArgument);
        worker->setFolderOperationWait(wait);
        // Connected before the job starts, so that its result cannot be missed.
        connect(worker, &ThreadPublic::signalThreadPublicProcessOver, this, &MailInfoForm::slotFolderJobOver);
        startPublicJob(worker, name);
    };
    // A delete of a folder still being created waits for the create.
    const QString create = account + QString::number(ThreadPublic::ModeCreateFolder) + folderArgument;
    // A create does not wait, as it would be waiting for itself. Other jobs are queued under the
    // name of the create and started by slotFolderJobOver when it succeeds.
    if (job != ThreadPublic::ModeCreateFolder && isPublicWorkerRunning(create))
        afterCreate[create].append(start);
    else
        start();
}

void MailInfoForm::startRenameFolderJob(QString account, QString oldServer, QString newServer)
{
    // slotActionAddNewFolderWithMove builds this same text, old name, space, new name, to find the
    // rename. A change here has to be made there too.
    const QString name =
        account + QString::number(ThreadPublic::ModeRenameFolder) + oldServer + QLatin1Char(' ') + newServer;
    const auto start = [this, account, oldServer, newServer, name] {
        ThreadPublic* worker = WindowFactory::instance().createThreadPublic(account, ThreadPublic::ModeRenameFolder,
                                                                            QString(), QString(), QString(), this);
        if (!worker)
            return;
        worker->setRenameFolderNames(oldServer, newServer);
        worker->setFolderOperationWait(-1);
        connect(worker, &ThreadPublic::signalThreadPublicProcessOver, this, &MailInfoForm::slotFolderJobOver);
        startPublicJob(worker, name);
    };
    // A rename right after a create waits for it: the folder must exist.
    const QString create = account + QString::number(ThreadPublic::ModeCreateFolder) + oldServer;
    // It also waits when other work is still queued behind the create, so it does not overtake
    // jobs that were asked for earlier.
    if (isPublicWorkerRunning(create) || afterCreate.contains(create))
        afterCreate[create].append(start);
    else
        start();
}

// Runs at the end of a create, rename or delete job, with the job's name as the key. On success it
// starts what waited for that job; on failure it warns and drops it.
void MailInfoForm::slotFolderJobOver(QString name, QString result)
{
    // take() also removes the entry, so waiting work is gone after a failure and cannot be started
    // by a later job of the same name.
    const QList<std::function<void()>> waiting = afterCreate.take(name);
    // The failure is remembered for work that asks after the job has ended, such as the move into
    // a new folder. A later success under the same name clears it.
    if (isFailure(result))
        failedFolderJobs.insert(name);
    else
        failedFolderJobs.remove(name);
    if (isFailure(result)) {
        // The tree and the store keep the change; the next folder list
        // brings them in line with the server.
        showFolderWarning(tr("msg_content_folderJobFailed", "msgContentFolderJobFailed"));
        if (!waiting.isEmpty())
            qDebug().noquote() << "A folder job waited for a create that failed and is not started:" << name;
        return;
    }
    // Started in the order they were queued. For a new folder named by the user this puts the
    // rename ahead of the mail move.
    for (const auto& start : waiting)
        start();
}

void MailInfoForm::startThreadGetFolderListFromServer(QString account)
{
    const QString name = account + QString::number(ThreadPublic::ModeFolderList);
    // One list job per account at a time: a second request while one runs is dropped, not queued.
    if (isPublicWorkerRunning(name)) {
        qDebug() << "syncing list.";
        return;
    }
    ThreadPublic* worker = WindowFactory::instance().createThreadPublic(account, ThreadPublic::ModeFolderList,
                                                                        QString(), QString(), QString(), this);
    if (!worker)
        return;
    connect(worker, &ThreadPublic::signalGetUIDListOver, this, &MailInfoForm::slotThreadPublicGetUIDListOver);
    startPublicJob(worker, name);
}

void MailInfoForm::slotThreadPublicGetUIDListOver(QString name, QString archiveList)
{
    removePublicWorker(name);
    for (int i = 0; i < treeWidgetMailFormBoxInfo->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = treeWidgetMailFormBoxInfo->topLevelItem(i);
        // The account is recognised by building the job name again from each top-level item's
        // whatsThis. If the account has left the tree meanwhile, the list is ignored.
        if (item->whatsThis(0) + QString::number(ThreadPublic::ModeFolderList) == name) {
            addArchiveFolderItems(item, archiveList, true);
            return;
        }
    }
}

// Finds the folder by account and server name, not by the selection, because it can run after
// server jobs have ended, when the user may be looking at something else.
void MailInfoForm::removeArchiveFolder(QString account, QString folder)
{
    const int index = findAccountItemIndex(account);
    if (index < 0)
        return;
    QTreeWidgetItem* accountItem = treeWidgetMailFormBoxInfo->topLevelItem(index);
    for (int i = 0; i < accountItem->childCount(); ++i) {
        QTreeWidgetItem* node = accountItem->child(i);
        if (node->whatsThis(0) != folderNameArchive)
            continue;
        for (int j = 0; j < node->childCount(); ++j) {
            QTreeWidgetItem* item = node->child(j);
            if (item->statusTip(0) != folder)
                continue;
            // Asked before the drop, since the item no longer exists afterwards. The selection is
            // moved only if it stood on this folder.
            const bool shown = treeWidgetMailFormBoxInfo->currentItem() == item;
            dropArchiveFolderItem(item, account, shown);
            if (shown && accountItem->childCount() > 0)
                treeWidgetMailFormBoxInfo->setCurrentItem(accountItem->child(0));
            // The loops must end here: the item is deleted and its archive node may be too, so
            // neither can be touched again.
            return;
        }
    }
}

// Moves the mails to the inbox first and deletes the folder only when that worked. The folder
// stays in the tree, with a warning, if a move could not be started or failed.
void MailInfoForm::keepMailsAndDeleteFolder(QString folder)
{
    const QString account = currentAccount;
    const QStringList ids = operateDB().getStringListBySql(
        account, QStringLiteral("SELECT mailid FROM %1 WHERE boxtype=? ORDER BY mailid").arg(mailTableName), {folder});
    const auto deleteFolder = [this, account, folder] {
        startFolderJob(account, ThreadPublic::ModeDeleteFolder, folder, -1);
        removeArchiveFolder(account, folder);
    };
    // The job names are worked out before the move begins, while the mail rows still belong to the
    // old folder.
    const QStringList moves = imapMoveJobNames(account, ids, folderTree::boxInbox, true);
    changeMailListToSpecialBox(account, ids, folder, folderTree::boxInbox, true);
    QStringList started;
    for (const QString& name : moves)
        if (isPublicWorkerRunning(name))
            started << name;
    // No server moves are needed, so there is nothing to wait for.
    if (moves.isEmpty()) {
        deleteFolder();
        return;
    }
    // Each expected move must have a running job. With three names and two running, the third has
    // no end to wait for, so the delete is not risked.
    if (started.size() != moves.size()) {
        // A move of the same mails is still on its way: the folder stays.
        showFolderWarning(tr("msg_content_keepMailsFailed", "msgContentKeepMailsFailed"));
        return;
    }
    // The server's DELETE would take the mails with it: it waits until
    // every move ended well.
    struct Progress { int left; bool ok; };
    // Shared by all callbacks. With three moves of which the second fails, left goes 2, 1, 0 and
    // ok goes true, false, false, so the last callback keeps the folder.
    auto progress = QSharedPointer<Progress>::create(Progress{int(started.size()), true});
    for (const QString& name : qAsConst(started)) {
        afterMailJob(name, [this, progress, deleteFolder, account, folder, ids](bool ok) {
            progress->ok = progress->ok && ok;
            if (--progress->left > 0)
                return;
            // Reached once, by the last move to end. On failure the update below takes back the
            // rows still in the inbox under their old ids; rows the server gave new ids do not
            // match and stay there.
            if (progress->ok) {
                deleteFolder();
                return;
            }
            // The folder stays, so its mails stay with it where the move
            // did not re-key them.
            operateDB().updateLocalDB(account, mailTableName, {{QStringLiteral("boxtype"), folder}},
                                      QStringLiteral("boxtype=? AND mailid IN (%1)").arg(operateDB::placeholders(ids.size())),
                                      QVariantList{folderTree::boxInbox} + QVariantList(ids.begin(), ids.end()),
                                      QStringLiteral("mail update boxtype failed:"));
            showFolderWarning(tr("msg_content_keepMailsFailed", "msgContentKeepMailsFailed"));
        });
    }
}

void MailInfoForm::slotActionAddNewFolderWithMove()
{
    // Selection, account and box are read before the folder is added, because opening the new
    // folder's editor changes the current item.
    const QStringList ids = getSelectedMailIds();
    if (!currentAccountItem || ids.isEmpty())
        return;
    const QString account = currentAccount;
    const QString fromBox = currentBox;
    QString server;
    QTreeWidgetItem* folderItem = addNewArchiveFolder(&server);
    if (!folderItem)
        return;
    const QString create = account + QString::number(ThreadPublic::ModeCreateFolder) + server;
    // The mails go once the user has named the folder and the server holds
    // it under that name: after the create, and after the rename to the
    // typed name when there is one. A failed create or rename moves nothing.
    newFolderMoveItem = folderItem;
    // Kept until the editor closes, then run by runNewFolderMove. It reads the folder's final name
    // at that time, picks the job to wait for, the create or the rename, and moves the mails after
    // it.
    newFolderMove = [this, account, ids, fromBox, server, folderItem, create] {
        // The folder may have left the tree by now, so the walk compares pointers and reads the
        // item only when it is found. Otherwise the name used for the create stands.
        QString target = server;
        for (QTreeWidgetItemIterator it(treeWidgetMailFormBoxInfo); *it; ++it)
            if (*it == folderItem)
                target = folderItem->statusTip(0);
        const QString rename =
            account + QString::number(ThreadPublic::ModeRenameFolder) + server + QLatin1Char(' ') + target;
        const auto go = [this, account, ids, fromBox, target, create, rename] {
            // A job that failed before the move was queued has no waiting list left to drop, so
            // the recorded failures are checked here as well.
            if (failedFolderJobs.contains(create) || failedFolderJobs.contains(rename))
                return;
            moveIntoNewFolder(account, ids, fromBox, target);
        };
        const auto afterRename = [this, go, target, server, rename] {
            // Queued so that the check runs after slotFolderJobOver has started the waiting
            // rename. Checked at once, the rename might not be seen yet and the mails would go to
            // a name the server does not have.
            QMetaObject::invokeMethod(this, [this, go, target, server, rename] {
                // Despite its name, afterCreate also holds work that waits for a rename, under the
                // rename's job name.
                if (target != server && (isPublicWorkerRunning(rename) || afterCreate.contains(rename)))
                    afterCreate[rename].append(go);
                else
                    go();
            }, Qt::QueuedConnection);
        };
        if (isPublicWorkerRunning(create))
            afterCreate[create].append(afterRename);
        else
            afterRename();
    };
    // Comes last: the end of this edit is what triggers the stored move, so the move has to be in
    // place already.
    openNewFolderEditor(folderItem);
}

// The move is taken out and both members are cleared before it is called, so it runs once even if
// the end of an edit is reported twice. After an ordinary rename there is nothing stored and
// nothing happens.
void MailInfoForm::runNewFolderMove()
{
    const std::function<void()> move = std::move(newFolderMove);
    newFolderMove = nullptr;
    newFolderMoveItem = nullptr;
    if (move)
        move();
}

void MailInfoForm::moveIntoNewFolder(const QString& account, const QStringList& ids, const QString& fromBox,
                                     const QString& folder)
{
    // As in keepMailsAndDeleteFolder, the names are taken before the move changes the rows.
    const QStringList moves = imapMoveJobNames(account, ids, folder, true);
    changeMailListToSpecialBox(account, ids, fromBox, folder, true);
    // The new folder is shown: it lists the mails, and again under the ids
    // the server gave them.
    reloadIfShown(account, folder);
    // The list is loaded again after each move job, whatever its result, because the callback
    // ignores the flag it is given.
    for (const QString& name : moves)
        if (isPublicWorkerRunning(name))
            afterMailJob(name, [this, account, folder](bool) { reloadIfShown(account, folder); });
}
