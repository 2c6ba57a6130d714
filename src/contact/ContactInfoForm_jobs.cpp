// The contact jobs and the actions behind them: the fetch of an account's
// list, a change of one contact and the delete of several, each a worker
// named by its job key; the edit page; the two delete actions; adding a
// contact through the new-contact dialog.
//
// Job keys: fetch = account + "0", change = account + the new address,
// delete = account + the data ids joined by ",". A fetch or delete whose
// key runs is dropped. A change waits while a change of the same contact
// (or with its key) runs and is sent when that one has ended, with the
// latest values given for the contact, so no edit is lost to a running one.
#include "contact/ContactInfoForm.h"
#include "ui_ContactInfoForm.h"

#include "contact/ContactSortFilterProxyModel.h"
#include "contact/NewContact.h"
#include "public/MsgBox.h"
#include "public/PinyinConverter.h"
#include "public/constants.h"
#include "public/dialogRunner.h"
#include "public/getUserAccountInfo.h"
#include "public/operateDB.h"
#include "public/windowFactory.h"

#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QThread>
#include <QTreeWidget>
#include <QtDebug>

#include <algorithm>

namespace {

// A name of only blanks is not kept empty: the server is sent the user
// part of the address, and the store and the list keep the same, so the
// next fetch does not change the row.
QString nicknameFor(const QString& typedName, const QString& mail)
{
    const QString name = typedName.trimmed();
    return name.isEmpty() ? mail.section(QLatin1Char('@'), 0, 0) : name;
}

} // namespace

// --------------------------------------------------------------- jobs

bool ContactInfoForm::startJob(const QString& key, const QString& account, ThreadContactAction action,
                               const std::function<void(QThread*)>& configure, const QString& dataId)
{
    if (runningJobs.contains(key))
        return false;
    QThread* worker = WindowFactory::instance().createThreadContact(account, action, this);
    if (!worker)
        return false;
    worker->setObjectName(key);
    if (configure)
        configure(worker);
    connect(worker, SIGNAL(signalThreadContactProcessOver(QString,QString)), this,
            SLOT(slotContactJobOver(QString,QString)));
    ContactJob job;
    job.worker = worker;
    job.account = account;
    job.action = action;
    job.dataId = dataId;
    runningJobs.insert(key, job);
    worker->start(QThread::InheritPriority);
    return true;
}

void ContactInfoForm::getContactsFromServer(QString account, ThreadContactAction action)
{
    if (account.isEmpty() || int(action) < 0)
        return;
    const QString key = account + QString::number(int(action));
    if (runningJobs.contains(key)) {
        qDebug().noquote() << QStringLiteral("contacts is getting:") + account;
        return;
    }
    startJob(key, account, action, {});
}

void ContactInfoForm::updateContactOnServer(QString dataId, QString name, QString mail)
{
    if (dataId.isEmpty() || mail.isEmpty())
        return;
    WaitingChange change{currentAccount, dataId, nicknameFor(name, mail), mail};
    const bool busy = std::any_of(runningJobs.cbegin(), runningJobs.cend(), [&](const ContactJob& job) {
        return job.action == ContactActionChange && job.dataId == dataId;
    }) || runningJobs.contains(change.account + change.mail);
    if (!busy) {
        startChange(change);
        return;
    }
    qDebug().noquote() << QStringLiteral("contacts is updating: ") + change.account
                              + QStringLiteral(" (sent when the running change has ended)");
    for (WaitingChange& waiting : waitingChanges) {
        if (waiting.dataId == dataId && waiting.account == change.account) {
            waiting = change;
            return;
        }
    }
    waitingChanges.append(change);
}

void ContactInfoForm::startChange(const WaitingChange& change)
{
    startJob(
        change.account + change.mail, change.account, ContactActionChange,
        [&change](QThread* worker) {
            QMetaObject::invokeMethod(worker, "setModifyContactInfo", Qt::DirectConnection, Q_ARG(QString, change.dataId),
                                      Q_ARG(QString, change.name), Q_ARG(QString, change.mail));
        },
        change.dataId);
}

void ContactInfoForm::sendWaitingChanges()
{
    for (int i = 0; i < waitingChanges.size();) {
        const WaitingChange change = waitingChanges.at(i);
        const bool busy = std::any_of(runningJobs.cbegin(), runningJobs.cend(), [&](const ContactJob& job) {
            return job.action == ContactActionChange && job.dataId == change.dataId;
        }) || runningJobs.contains(change.account + change.mail);
        if (busy) {
            ++i;
            continue;
        }
        waitingChanges.removeAt(i);
        startChange(change);
    }
}

void ContactInfoForm::deleteContactOnServer(QString account, QStringList dataIds)
{
    if (account.isEmpty() || dataIds.isEmpty())
        return;
    const QString key = account + dataIds.join(QLatin1Char(','));
    if (runningJobs.contains(key)) {
        qDebug().noquote() << QStringLiteral("contacts is deleting:") + account;
        return;
    }
    // A change still waiting for a contact that is gone has nothing to change.
    for (int i = waitingChanges.size() - 1; i >= 0; --i)
        if (waitingChanges.at(i).account == account && dataIds.contains(waitingChanges.at(i).dataId))
            waitingChanges.removeAt(i);
    startJob(key, account, ContactActionDelete, [&dataIds](QThread* worker) {
        QMetaObject::invokeMethod(worker, "setDeleteContactList", Qt::DirectConnection, Q_ARG(QStringList, dataIds));
    });
}

void ContactInfoForm::slotContactJobOver(QString name, QString result)
{
    const auto it = runningJobs.constFind(name);
    if (it == runningJobs.constEnd())
        return;
    slotThreadContactProcessOver(name, result, it->action == ContactActionFetch);
}

void ContactInfoForm::slotThreadContactProcessOver(QString jobKey, QString result, bool refresh)
{
    const auto it = runningJobs.find(jobKey);
    if (it == runningJobs.end())
        return;
    const ContactJob job = it.value();
    runningJobs.erase(it);
    // The worker has nothing left to say; it ends right after its signal.
    if (job.worker)
        job.worker->deleteLater();

    const bool ok = result == resultSuccess;
    if (!refresh && !ok && (job.action == ContactActionChange || job.action == ContactActionDelete))
        showJobFailure(job.action);
    if (refresh && ok && job.account == currentAccount)
        restoreAfterFetch();
    if (job.action == ContactActionChange)
        sendWaitingChanges();
}

void ContactInfoForm::restoreAfterFetch()
{
    QTreeWidgetItem* item = ui->treeWidgetContactFormMailAccount->currentItem();
    if (!item)
        return;
    const QString keepId = currentDataId();
    // The edit page stays with what is typed; the list under it is new.
    if (ui->stackedWidgetContactFormContactInfo->currentWidget() == ui->pageEdit) {
        reloadList();
        const QModelIndex index = viewIndexOfDataId(editingDataId);
        if (index.isValid())
            ui->listViewContactFormContactList->setCurrentIndex(index);
        else
            ui->stackedWidgetContactFormContactInfo->setCurrentWidget(ui->pageBlank);
        return;
    }
    emit ui->treeWidgetContactFormMailAccount->itemClicked(item, 0);
    const QModelIndex index = viewIndexOfDataId(keepId);
    if (!index.isValid())
        return;
    ui->listViewContactFormContactList->setCurrentIndex(index);
    emit ui->listViewContactFormContactList->clicked(index);
}

void ContactInfoForm::showJobFailure(ThreadContactAction action)
{
    // One notice at a time: the next fetch shows the server's state anyway.
    if (jobFailureBox)
        return;
    const QString text = action == ContactActionDelete
                             ? tr("msg_content_deleteContactFailed", "msgContentDeleteContactFailed")
                             : tr("msg_content_updateContactFailed", "msgContentUpdateContactFailed");
    jobFailureBox = new MsgBox(tr("msg_title_error", "msgTitleError"), text, MsgBoxWarning, true);
    jobFailureBox->setAttribute(Qt::WA_DeleteOnClose);
    jobFailureBox->show();
}

void ContactInfoForm::showTip(const QString& title, const QString& text)
{
    messageBox = new MsgBox(title, text, MsgBoxWarning, true);
    messageBox->setAttribute(Qt::WA_DeleteOnClose);
    messageBox->show();
}

// -------------------------------------------------------- fetch triggers

void ContactInfoForm::slotTreeWidgetItemClicked()
{
    QTreeWidget* tree = ui->treeWidgetContactFormMailAccount;
    if (QTreeWidgetItem* first = tree->topLevelItem(0))
        emit tree->itemClicked(first, 0);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QString account = tree->topLevelItem(i)->text(0);
        if (!account.isEmpty())
            getContactsFromServer(account, ContactActionFetch);
    }
}

void ContactInfoForm::slotGetContactsFromServerd(QString account)
{
    getContactsFromServer(account, ContactActionFetch);
}

// ------------------------------------------------------------ edit page

void ContactInfoForm::slotPushButtonPageDetailedInfoEditClicked()
{
    editingDataId = currentDataId();
    if (editingDataId.isEmpty())
        return;
    ui->stackedWidgetContactFormContactInfo->setCurrentWidget(ui->pageEdit);
    QPushButton* detail = ui->pushButtonPageDetailedPortrait;
    QPushButton* edit = ui->pushButtonPageEditPortrait;
    edit->setStyleSheet(detail->styleSheet());
    edit->setText(detail->text());
    edit->setIcon(detail->icon());
    QString name;
    QString address;
    splitRowText(ui->listViewContactFormContactList->currentIndex().data().toString(), &name, &address);
    ui->lineEditPageEditUserName->setText(name);
    ui->lineEditPageEditMailAddress->setText(address);
}

void ContactInfoForm::slotPushButtonPageEditCancelClicked()
{
    ui->stackedWidgetContactFormContactInfo->setCurrentWidget(ui->pageDetailed);
}

void ContactInfoForm::slotPushButtonPageEditSaveClicked()
{
    const QString typedName = ui->lineEditPageEditUserName->text();
    const QString typedMail = ui->lineEditPageEditMailAddress->text();
    if (typedName.isEmpty() || typedMail.isEmpty()) {
        showTip(tr("msg_title_error", "msgTitleError"), tr("msg_content_accountOrMailError", "msgContentAccountOrMailError"));
        return;
    }
    const QModelIndex row = sourceIndexOfDataId(editingDataId);
    if (!row.isValid()) {
        // A fetch took the contact away while its edit page was open.
        ui->stackedWidgetContactFormContactInfo->setCurrentWidget(ui->pageBlank);
        return;
    }
    ui->stackedWidgetContactFormContactInfo->setCurrentWidget(ui->pageDetailed);
    const QString mail = typedMail.trimmed();
    const QString name = nicknameFor(typedName, mail);
    updateContactInLocalDB();
    updateContactOnServer(editingDataId, name, mail);
    const QString text = name + QLatin1Char('\n') + mail;
    contactModel->setData(row, text, Qt::EditRole);
    contactProxy->refilterGroups();
    const QModelIndex shown = contactProxy->mapFromSource(row);
    if (shown.isValid())
        ui->listViewContactFormContactList->setCurrentIndex(shown);
    // From the row's new text: the search may hide the row now.
    fillDetailPage(text);
}

void ContactInfoForm::updateContactInLocalDB()
{
    const QString mail = ui->lineEditPageEditMailAddress->text().trimmed();
    const QString name = nicknameFor(ui->lineEditPageEditUserName->text(), mail);
    const QString pinyin = PinyinConverter().getPinyin(name.toLower());
    // The known-sender picture by the worker's own rule, so the row keeps
    // the one the next fetch would write.
    const QString portrait = getUserAccountInfo().getOfficialAccountIcon(mail);
    operateDB().updateContactRow(currentAccount, editingDataId, name, mail, portrait, pinyin);
}

// -------------------------------------------------------------- delete

bool ContactInfoForm::confirmDelete()
{
    auto* box = new MsgBox(tr("msg_title_confirm", "msgTitleConfirm"),
                           tr("msg_content_confrimDelete", "msgContentConfirmDelete"), MsgBoxQuestion, false);
    return DialogRunner::exec(box) == QDialog::Accepted;
}

void ContactInfoForm::finishDelete(const QString& account, const QStringList& dataIds)
{
    if (dataIds.isEmpty())
        return;
    // The rows go only from the list that still shows the account.
    if (account == currentAccount)
        removeContactRows(dataIds);
    operateDB().deleteContactsByDataIds(account, dataIds);
    deleteContactOnServer(account, dataIds);
    ui->stackedWidgetContactFormContactInfo->setCurrentWidget(ui->pageBlank);
}

void ContactInfoForm::slotPushButtonPageEditDeleteClicked()
{
    // The contact and its account are taken before the box: a fetch may
    // reload the list while it is open.
    const QString id = editingDataId;
    const QString account = currentAccount;
    if (!confirmDelete())
        return;
    finishDelete(account, QStringList{id});
}

void ContactInfoForm::slotToolButtonContactFormMenuDeleteClicked()
{
    QModelIndexList selected = ui->listViewContactFormContactList->selectionModel()->selectedIndexes();
    if (selected.isEmpty()
        || (selected.size() == 1 && !selected.first().data().toString().contains(QLatin1Char('@')))) {
        showTip(tr("msg_title_tip", "msgTitleTip"), tr("msg_content_selectRecord", "msgContentSelectRecord"));
        return;
    }
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() > b.row(); });
    QStringList ids;
    for (const QModelIndex& index : qAsConst(selected)) {
        const QString id = index.data(dataIdRole).toString();
        if (!id.isEmpty() && index.data().toString().contains(QLatin1Char('@')))
            ids << id;
    }
    const QString account = currentAccount;
    if (!confirmDelete())
        return;
    finishDelete(account, ids);
}

void ContactInfoForm::deleteContactsFromLocalDB(QStringList dataIds)
{
    operateDB().deleteContactsByDataIds(currentAccount, dataIds);
}

// ----------------------------------------------------------------- add

void ContactInfoForm::slotToolButtonContactFormMenuAddNewContactClicked()
{
    // The dialog deletes itself when it closes; only its result is read.
    auto* dialog = new NewContact(currentAccount, nullptr);
    if (DialogRunner::exec(dialog) == QDialog::Accepted)
        getContactsFromServer(currentAccount, ContactActionFetch);
}
