// Archive folders: the tree's menus, new, rename and delete, the folder
// jobs on the server (a job on a folder that is still being created waits
// for the create), and the folder list the server reports.
#include "mail/mailpage/MailInfoForm.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QSharedPointer>
#include <QStackedWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtDebug>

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

bool isFailure(const QString& result)
{
    return result.startsWith(QLatin1String("error"));
}

bool isArchiveFolder(const QTreeWidgetItem* item, const QString& archiveName)
{
    return item && item->parent() && item->parent()->whatsThis(0) == archiveName && item->parent()->parent();
}

} // namespace

QString MailInfoForm::storedArchiveList(const QString& account)
{
    return operateDB().getVariantFromLocalDB(account, settingTableName, QStringLiteral("archivefolder")).toString();
}

void MailInfoForm::storeArchiveList(const QString& account, const QString& list)
{
    operateDB().updateLocalDBForSingleField(account, settingTableName, QStringLiteral("archivefolder"), list);
}

void MailInfoForm::showFolderWarning(const QString& text)
{
    folderWarning = text;
    messageBox = new MsgBox(tr("msg_title_tip", "msgTitleTip"), text, 2, true);
    messageBox->setAttribute(Qt::WA_DeleteOnClose);
    messageBox->show();
}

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
    return true;
}

bool MailInfoForm::isRepeatedFolderName(QString name)
{
    if (!currentAccountItem)
        return false;
    bool taken = false;
    for (int i = 0; i < currentAccountItem->childCount() && !taken; ++i)
        taken = currentAccountItem->child(i)->text(0) == name;
    const int last = currentAccountItem->childCount() - 1;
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
    treeWidgetMailFormBoxInfo->setCurrentItem(item);
    refreshFolderIcons();
    QMenu menu;
    menu.setStyleSheet(menuStyleSheet);
    if (!item->parent()) {
        menu.setFixedSize(160, 66);
        connect(menu.addAction(tr("mail_action_receiveMail", "mailActionReceiveMail")), &QAction::triggered, this,
                &MailInfoForm::slotToolButtonMailInfoWindowMenuReceive);
        menu.addSeparator();
        connect(menu.addAction(tr("mail_action_accountSet", "mailActionAccountSet")), &QAction::triggered, this,
                &MailInfoForm::slotMenuExternActionAccount);
    } else if (item->text(0) == folderNameArchive) {
        menu.setFixedSize(160, 65);
        connect(menu.addAction(tr("mail_action_changeReadState", "mailActionChangeReadState")), &QAction::triggered,
                this, &MailInfoForm::slotActionChangeArchiveFolderReadState);
        connect(menu.addAction(tr("mail_action_addNewFolder", "mail_actionAddNewFolder")), &QAction::triggered, this,
                &MailInfoForm::slotActionAddNewFolderOnly);
    } else if (isArchiveFolder(item, folderNameArchive)) {
        showArchiveFolderMenu();
        return;
    } else {
        return;
    }
    menu.exec(QCursor::pos());
}

void MailInfoForm::showArchiveFolderMenu()
{
    QMenu menu;
    menu.setStyleSheet(menuStyleSheet);
    menu.setFixedSize(160, 127);
    connect(menu.addAction(tr("mail_action_changeReadState", "mailActionChangeReadState")), &QAction::triggered, this,
            &MailInfoForm::slotActionSubArchiveFolderChangeReadState);
    menu.addSeparator();
    connect(menu.addAction(tr("mail_action_rename", "mail_actionRename")), &QAction::triggered, this,
            &MailInfoForm::slotActionSubArchiveFolderRename);
    connect(menu.addAction(tr("mail_action_delete", "mail_actionDelete")), &QAction::triggered, this,
            &MailInfoForm::slotActionSubArchiveFolderDelete);
    connect(menu.addAction(tr("mail_action_addNewFolder", "mail_actionAddNewFolder")), &QAction::triggered, this,
            &MailInfoForm::slotActionAddNewFolderOnly);
    menu.exec(QCursor::pos());
}

void MailInfoForm::attachRenameHandling()
{
    if (renameHandlingAttached)
        return;
    renameHandlingAttached = true;
    connect(treeWidgetMailFormBoxInfo, &QTreeWidget::itemChanged, this,
            &MailInfoForm::slotTreeWidgetMailFormBoxItemChanged, Qt::UniqueConnection);
    // Every edit ends the handling, also one that changed nothing, so the
    // form's own text changes are never taken for renames.
    connect(treeWidgetMailFormBoxInfo->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this] { QMetaObject::invokeMethod(this, [this] { detachRenameHandling(); }, Qt::QueuedConnection); },
            Qt::UniqueConnection);
}

void MailInfoForm::detachRenameHandling()
{
    renameHandlingAttached = false;
    disconnect(treeWidgetMailFormBoxInfo, &QTreeWidget::itemChanged, this,
               &MailInfoForm::slotTreeWidgetMailFormBoxItemChanged);
    disconnect(treeWidgetMailFormBoxInfo->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, nullptr);
}

QTreeWidgetItem* MailInfoForm::addNewArchiveFolder(QString* server)
{
    const QString name = tr("mail_action_addNewFolder", "mailActionAddNewFolder");
    *server = folderTree::serverNameOf(name);
    if (isRepeatedFolderName(name))
        return nullptr;
    addArchiveFolderItems(currentAccountItem, name + QLatin1Char('|') + *server, false);
    QTreeWidgetItem* node = currentAccountItem->child(currentAccountItem->childCount() - 1);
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
    item->parent()->setExpanded(true);
    treeWidgetMailFormBoxInfo->setCurrentItem(item);
    stackedWidgetDetailedMailInfoForm->setCurrentIndex(0);
    attachRenameHandling();
    treeWidgetMailFormBoxInfo->editItem(item, 0);
}

void MailInfoForm::slotTreeWidgetMailFormBoxInfoItemDoubleClicked(QTreeWidgetItem* item, int)
{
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
    detachRenameHandling();
    if (!item || !isArchiveFolder(item, folderNameArchive))
        return;
    const QString oldName = item->whatsThis(column);
    const QString newName = item->text(column);
    if (oldName == newName)
        return;
    const QSignalBlocker block(treeWidgetMailFormBoxInfo);
    if (isInvalidFolderName(newName) || isRepeatedFolderName(newName)) {
        item->setText(0, oldName);
        return;
    }
    const QString oldServer = item->statusTip(0);
    const QString newServer = folderTree::serverNameOf(newName);
    item->setWhatsThis(0, newName);
    item->setStatusTip(0, newServer);
    if (item == treeWidgetMailFormBoxInfo->currentItem() && currentBox == oldServer)
        currentBox = newServer;
    // The mails move with the folder, ids and stored copies included, so the
    // next receive knows them.
    jobs::moveFolderRows(currentAccount, oldServer, newServer);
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
    deleteArchiveFolderMails();
    startFolderJob(currentAccount, ThreadPublic::ModeDeleteFolder, item->statusTip(0), -1);
    removeCurrentArchiveFolder();
    if (currentAccountItem && currentAccountItem->childCount() > 0)
        treeWidgetMailFormBoxInfo->setCurrentItem(currentAccountItem->child(0));
}

void MailInfoForm::deleteArchiveFolderMails()
{
    // Every mail of the folder, also rows a search filter hides; the
    // server's DELETE takes the folder's mails with it.
    const QString folder = treeWidgetMailFormBoxInfo->currentItem()->statusTip(0);
    operateDB store;
    const QStringList ids = store.getStringListBySql(
        currentAccount, QStringLiteral("SELECT mailid FROM %1 WHERE boxtype=?").arg(mailTableName), {folder});
    if (!ids.isEmpty())
        store.deleteLocalMailByMailID(currentAccount, ids);
}

void MailInfoForm::removeCurrentArchiveFolder()
{
    QTreeWidgetItem* item = treeWidgetMailFormBoxInfo->currentItem();
    if (!isArchiveFolder(item, folderNameArchive))
        return;
    dropArchiveFolderItem(item, currentAccount, true);
}

void MailInfoForm::dropArchiveFolderItem(QTreeWidgetItem* item, const QString& account, bool selectAccount)
{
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
        if (ids.isEmpty())
            continue;
        updateFlagInStore(MailFlag::Read, currentAccount, ids, false);
        updateFlagOnServer(MailFlag::Read, currentAccount, ids, false);
    }
    updateUnreadCounters(currentAccount);
}

void MailInfoForm::slotActionSubArchiveFolderChangeReadState()
{
    if (mailList)
        mailList->expandAllGroups();
    treeViewMailList->selectAll();
    slotActionChangeReadState(false);
    treeViewMailList->clearSelection();
}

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
        connect(worker, &ThreadPublic::signalThreadPublicProcessOver, this, &MailInfoForm::slotFolderJobOver);
        startPublicJob(worker, name);
    };
    // A delete of a folder still being created waits for the create.
    const QString create = account + QString::number(ThreadPublic::ModeCreateFolder) + folderArgument;
    if (job != ThreadPublic::ModeCreateFolder && isPublicWorkerRunning(create))
        afterCreate[create].append(start);
    else
        start();
}

void MailInfoForm::startRenameFolderJob(QString account, QString oldServer, QString newServer)
{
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
    if (isPublicWorkerRunning(create) || afterCreate.contains(create))
        afterCreate[create].append(start);
    else
        start();
}

void MailInfoForm::slotFolderJobOver(QString name, QString result)
{
    const QList<std::function<void()>> waiting = afterCreate.take(name);
    if (isFailure(result)) {
        // The tree and the store keep the change; the next folder list
        // brings them in line with the server.
        showFolderWarning(tr("msg_content_folderJobFailed", "msgContentFolderJobFailed"));
        if (!waiting.isEmpty())
            qDebug().noquote() << "A folder job waited for a create that failed and is not started:" << name;
        return;
    }
    for (const auto& start : waiting)
        start();
}

void MailInfoForm::startThreadGetFolderListFromServer(QString account)
{
    const QString name = account + QString::number(ThreadPublic::ModeFolderList);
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
        if (item->whatsThis(0) + QString::number(ThreadPublic::ModeFolderList) == name) {
            addArchiveFolderItems(item, archiveList, true);
            return;
        }
    }
}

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
            const bool shown = treeWidgetMailFormBoxInfo->currentItem() == item;
            dropArchiveFolderItem(item, account, shown);
            if (shown && accountItem->childCount() > 0)
                treeWidgetMailFormBoxInfo->setCurrentItem(accountItem->child(0));
            return;
        }
    }
}

void MailInfoForm::keepMailsAndDeleteFolder(QString folder)
{
    const QString account = currentAccount;
    const QStringList ids = operateDB().getStringListBySql(
        account, QStringLiteral("SELECT mailid FROM %1 WHERE boxtype=? ORDER BY mailid").arg(mailTableName), {folder});
    const auto deleteFolder = [this, account, folder] {
        startFolderJob(account, ThreadPublic::ModeDeleteFolder, folder, -1);
        removeArchiveFolder(account, folder);
    };
    const QStringList moves = imapMoveJobNames(account, ids, folderTree::boxInbox, true);
    changeMailListToSpecialBox(account, ids, folder, folderTree::boxInbox, true);
    QStringList started;
    for (const QString& name : moves)
        if (isPublicWorkerRunning(name))
            started << name;
    if (moves.isEmpty()) {
        deleteFolder();
        return;
    }
    if (started.size() != moves.size()) {
        // A move of the same mails is still on its way: the folder stays.
        showFolderWarning(tr("msg_content_keepMailsFailed", "msgContentKeepMailsFailed"));
        return;
    }
    // The server's DELETE would take the mails with it: it waits until
    // every move ended well.
    struct Progress { int left; bool ok; };
    auto progress = QSharedPointer<Progress>::create(Progress{int(started.size()), true});
    for (const QString& name : qAsConst(started)) {
        afterMailJob(name, [this, progress, deleteFolder, account, folder, ids](bool ok) {
            progress->ok = progress->ok && ok;
            if (--progress->left > 0)
                return;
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
    const auto move = [this, account, ids, fromBox, server, folderItem] {
        // The user may have renamed the new folder meanwhile: the mails go
        // to its name of now, once the rename reached the server.
        QMetaObject::invokeMethod(this, [=] {
            QString target = server;
            for (QTreeWidgetItemIterator it(treeWidgetMailFormBoxInfo); *it; ++it)
                if (*it == folderItem)
                    target = folderItem->statusTip(0);
            const QString rename =
                account + QString::number(ThreadPublic::ModeRenameFolder) + server + QLatin1Char(' ') + target;
            const auto go = [this, account, ids, fromBox, target] {
                changeMailListToSpecialBox(account, ids, fromBox, target, true);
            };
            if (target != server && isPublicWorkerRunning(rename))
                afterCreate[rename].append(go);
            else
                go();
        }, Qt::QueuedConnection);
    };
    // The server can only take the mails once the folder exists.
    if (isPublicWorkerRunning(create))
        afterCreate[create].append(move);
}
