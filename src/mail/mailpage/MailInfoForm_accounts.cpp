// The mail page's accounts: start-up, one account's set-up, accounts added
// and removed while running, the receive timers, the version check, and the
// lists of running workers with their stop requests.
#include "mail/mailpage/MailInfoForm.h"

#include "mail/shared/accountKind.h"
#include "mail/mailList/TreeModel.h"
#include "mail/mailList/mailListColumns.h"
#include "public/constants.h"
#include "public/getUserAccountInfo.h"
#include "public/operateDB.h"
#include "public/progressDialog.h"
#include "public/windowFactory.h"
#include "thread/ThreadIMAP.h"
#include "thread/ThreadPOP.h"
#include "thread/ThreadPublic.h"
#include "ui_MailInfoForm.h"

#include <QDialog>
#include <QSettings>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QtDebug>

namespace {

QString configPath()
{
    return appDataPath + QStringLiteral("/config.ini");
}

// A stop request by slot name: receivers and jobs of kinds built later
// (Gmail) carry the same slots.
void requestStop(QObject* worker, const char* slot)
{
    if (worker && !QMetaObject::invokeMethod(worker, slot, Qt::DirectConnection))
        qWarning() << "worker" << worker->objectName() << "has no stop slot" << slot;
}

// Detached workers are jobs or released receivers: whichever slot it has.
void requestAnyStop(QObject* worker)
{
    const QMetaObject* meta = worker->metaObject();
    if (meta->indexOfSlot("slotStopThreadByManual()") >= 0)
        requestStop(worker, "slotStopThreadByManual");
    else if (meta->indexOfSlot("slotManualStopReceiveMail()") >= 0)
        requestStop(worker, "slotManualStopReceiveMail");
}

} // namespace

void MailInfoForm::initAccounts()
{
    initFolderNames();

    QStringList accounts;
    getUserAccountInfo().getUserNameList(accounts);
    if (!accounts.isEmpty()) {
        currentBox = mailboxInbox;
        currentAccount = accounts.first();
        // The first account whose mail can be shown.
        for (const QString& account : qAsConst(accounts)) {
            if (!isStoreUnreadable(account)) {
                currentAccount = account;
                break;
            }
        }
        for (const QString& account : qAsConst(accounts)) {
            addAccountToMailForm(account);
            updateUnreadCounters(account);
        }
    }

    initNewMessageSoundPath();
    // At the first turn of the event loop, once the window that holds the
    // page is built: the list is then painted once, with its rows, and no
    // fixed wait stands between start-up and the mails.
    QTimer::singleShot(0, this, &MailInfoForm::slotShowUserMail);
    checkNewVersion();
    slotStartReceiveThread();
}

void MailInfoForm::addAccountToMailForm(const QString& account)
{
    addAccountFolderTree(account);
    // Listed, and nothing else: no timer, no job reads or writes its store.
    if (isStoreUnreadable(account))
        return;

    // Every account has its timer; only accounts with automatic receiving
    // on run it (the settings dialog switches it later).
    auto* timer = new QTimer;
    timer->setObjectName(account);
    connect(timer, &QTimer::timeout, this, &MailInfoForm::slotAutoReceiveTimeout);
    timer->setInterval(accountKind::receiveIntervalMs(account));
    if (operateDB().getVariantFromLocalDB(account, settingTableName, QStringLiteral("settime")).toBool())
        timer->start();
    if (QTimer* earlier = autoReceiveTimers.value(account)) {
        earlier->stop();
        earlier->deleteLater();
    }
    autoReceiveTimers.insert(account, timer);

    checkSecurityCodeSetOnServer(account);
    if (!account.isEmpty()) {
        WindowFactory& factory = WindowFactory::instance();
        if (ThreadPublic* blacklist =
                factory.createThreadPublic(account, ThreadPublic::ModeBlacklist, QString(), QString(), QString(), nullptr)) {
            blacklist->setObjectName(account + QString::number(ThreadPublic::ModeBlacklist));
            startDetachedWorker(blacklist);
        }
        if (ThreadPublic* keys =
                factory.createThreadPublic(account, ThreadPublic::ModeKeyPair, QString(), QString(), QString(), nullptr)) {
            keys->setObjectName(account + QString::number(ThreadPublic::ModeKeyPair));
            startDetachedWorker(keys);
        }
    }

    // The token request waits for the account server; in its own thread the
    // window shows at once.
    if (accountKind::isGmail(account)) {
        if (QThread* fetch = WindowFactory::instance().createGmailTokenFetch(account, nullptr))
            startDetachedWorker(fetch);
    }

    printUserServerInfo(account);
}

void MailInfoForm::checkSecurityCodeSetOnServer(const QString& account)
{
    if (operateDB().getVariantFromLocalDB(account, settingTableName, QStringLiteral("havesetseccode")).toBool())
        return;
    if (ThreadPublic* job = WindowFactory::instance().createThreadPublic(
            account, ThreadPublic::ModeSecurityCodeFlag, QString(), QString(), QString(), nullptr)) {
        job->setObjectName(account + QString::number(ThreadPublic::ModeSecurityCodeFlag));
        startDetachedWorker(job);
    }
}

void MailInfoForm::printUserServerInfo(const QString& account)
{
    const QList<QVariant> values =
        operateDB().getMultiValueFromDB(account, settingTableName, QStringLiteral("mailtype,recssl,sendssl"));
    if (values.size() != 3) {
        qDebug() << "print user server info failed.";
        return;
    }
    qDebug().noquote() << account + QStringLiteral(",recType:") + values.at(0).toString()
                              + QStringLiteral(",recSsl:") + values.at(1).toString()
                              + QStringLiteral(",sendSsl:") + values.at(2).toString();
}

void MailInfoForm::initNewMessageSoundPath()
{
    // The setting is kept as the user chose it: absolute, relative to the
    // program's folder, or absent (the sound shipped with the program). The
    // announcement resolves it, so nothing is written back here.
    const QSettings config(configPath(), QSettings::IniFormat);
    const QString path = config.value(QStringLiteral("GenaralSettings/NewMessageSoundPath")).toString();
    if (!path.isEmpty())
        qDebug().noquote() << QStringLiteral("new-mail sound: ") + path;
}

void MailInfoForm::slotUpdateTreeWidgetMailFormBoxNoSignal(QString account, bool added)
{
    if (account.isEmpty())
        return;
    QTreeWidget* tree = treeWidgetMailFormBoxInfo;
    if (added) {
        addAccountToMailForm(account);
        // The first run of a new account shows its progress.
        receiveMailForAccount(account, true);
        if (QTreeWidgetItem* last = tree->topLevelItem(tree->topLevelItemCount() - 1)) {
            if (last->childCount() > 0)
                tree->setCurrentItem(last->child(0));
        }
        return;
    }

    setLastFailure(account, QString());
    stopAccountWorkers(account);
    const int index = findAccountItemIndex(account);
    if (index >= 0) {
        QTreeWidgetItem* gone = tree->topLevelItem(index);
        // The selection leaves the item before it is deleted, so that no
        // selection change ever names a deleted item.
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < tree->topLevelItemCount() && !next; ++i) {
            QTreeWidgetItem* top = tree->topLevelItem(i);
            if (top != gone && top->childCount() > 0)
                next = top->child(0);
        }
        if (next) {
            tree->setCurrentItem(next);
        } else {
            const QSignalBlocker quiet(tree);
            tree->setCurrentItem(nullptr);
        }
        delete tree->takeTopLevelItem(tree->indexOfTopLevelItem(gone));
    }
    fitFolderTree();
    if (tree->topLevelItemCount() == 0) {
        currentAccount.clear();
        stackedWidgetDetailedMailInfoForm->setCurrentWidget(ui->pageBlank);
        return;
    }
    QTreeWidgetItem* first = tree->topLevelItem(0);
    if (first->childCount() > 0 && tree->currentItem() != first->child(0))
        tree->setCurrentItem(first->child(0));
}

void MailInfoForm::slotUpdateThreadAutoStatus(QString account, bool on)
{
    QTimer* timer = autoReceiveTimers.value(account);
    if (account.isEmpty() || !timer)
        return;
    if (on && !timer->isActive())
        timer->start(accountKind::receiveIntervalMs(account));
    else if (!on && timer->isActive())
        timer->stop();
}

void MailInfoForm::slotShowUserMail()
{
    // The first account with boxes (an unreadable store has none).
    for (int i = 0; i < treeWidgetMailFormBoxInfo->topLevelItemCount(); ++i) {
        QTreeWidgetItem* account = treeWidgetMailFormBoxInfo->topLevelItem(i);
        if (account->childCount() > 0) {
            treeWidgetMailFormBoxInfo->setCurrentItem(account->child(0));
            return;
        }
    }
}

void MailInfoForm::checkNewVersion()
{
    const QSettings config(configPath(), QSettings::IniFormat);
    if (config.value(QStringLiteral("CheckVersion/NoRemind"), false).toBool())
        return;
    ThreadPublic* job = WindowFactory::instance().createThreadPublic(QString(), ThreadPublic::ModeVersionCheck,
                                                                     QString(), QString(), QString(), nullptr);
    if (!job)
        return;
    job->setObjectName(QString::number(ThreadPublic::ModeVersionCheck));
    connect(job, &ThreadPublic::signalCheckNewVersionOver, this, &MailInfoForm::slotCheckNewVersionOver);
    startDetachedWorker(job);
}

void MailInfoForm::slotCheckNewVersionOver(bool newer)
{
    if (!newer)
        return;
    if (QDialog* dialog = WindowFactory::instance().createCheckVersionDialog(this))
        dialog->show();
}

// ---- running workers

bool MailInfoForm::isPublicWorkerRunning(QString name) const
{
    for (const ThreadPublic* worker : runningPublicWorkers) {
        if (worker && worker->objectName() == name)
            return true;
    }
    return false;
}

void MailInfoForm::removePublicWorker(QString name)
{
    for (int i = 0; i < runningPublicWorkers.size(); ++i) {
        if (runningPublicWorkers.at(i) && runningPublicWorkers.at(i)->objectName() == name) {
            runningPublicWorkers.removeAt(i);
            return;
        }
    }
}

void MailInfoForm::startPublicJob(ThreadPublic* job, const QString& name)
{
    if (!job)
        return;
    job->setObjectName(name);
    connect(job, &ThreadPublic::signalThreadPublicProcessOver, this, &MailInfoForm::slotThreadPublicProcessOver);
    // Released once its run has ended and the list no longer holds it.
    // The end slot may have released it before this queued call runs.
    connect(job, &QThread::finished, this, [this, guard = QPointer<ThreadPublic>(job)]() {
        if (guard && !runningPublicWorkers.contains(guard.data()))
            guard->deleteLater();
    });
    runningPublicWorkers.append(job);
    job->start();
}

void MailInfoForm::startGmailJob(QThread* job, const QString& name)
{
    if (!job)
        return;
    job->setObjectName(name);
    connect(job, &QThread::finished, this, [this, guard = QPointer<QThread>(job)]() {
        if (guard && !runningGmailWorkers.contains(guard.data()))
            guard->deleteLater();
    });
    runningGmailWorkers.append(job);
    job->start();
}

void MailInfoForm::slotThreadPublicProcessOver(QString name, QString)
{
    // The end signal names the job by its key (account, mode, ids); the
    // worker that sent it is the one to drop, whatever its object name.
    auto* worker = qobject_cast<ThreadPublic*>(sender());
    if (worker && runningPublicWorkers.contains(worker)) {
        runningPublicWorkers.removeOne(worker);
        if (worker->isFinished())
            worker->deleteLater();
        return;
    }
    removePublicWorker(name);
}

void MailInfoForm::startDetachedWorker(QThread* worker)
{
    if (!worker)
        return;
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // Entries of released workers turn null; drop them as they go.
    detachedWorkers.removeAll(QPointer<QThread>());
    detachedWorkers.append(worker);
    worker->start();
}

void MailInfoForm::stopAccountWorkers(const QString& account)
{
    if (account.isEmpty())
        return;
    if (QTimer* timer = autoReceiveTimers.take(account)) {
        timer->stop();
        timer->deleteLater();
    }

    auto release = [this](QThread* worker, const char* stopSlot) {
        requestStop(worker, stopSlot);
        // Now held by nobody: freed when it ends, waited for at teardown.
        worker->setParent(nullptr);
        detachedWorkers.append(worker);
        if (worker->isFinished() || !worker->isRunning())
            worker->deleteLater();
        else
            connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    };

    if (accountKind::isGmail(account)) {
        if (QThread* receiver = gmailReceivers.take(account))
            release(receiver, "slotManualStopReceiveMail");
        // Gmail jobs are named account, operation, ids: every job of the
        // account starts with the address followed by a digit.
        for (int i = runningGmailWorkers.size() - 1; i >= 0; --i) {
            QThread* job = runningGmailWorkers.at(i);
            const QString name = job ? job->objectName() : QString();
            if (name.size() > account.size() && name.startsWith(account) && name.at(account.size()).isDigit()) {
                runningGmailWorkers.removeAt(i);
                release(job, "slotStopThreadByManual");
            }
        }
    } else if (ThreadPOP* pop = popReceivers.take(account)) {
        release(pop, "slotManualStopReceiveMail");
    } else if (ThreadIMAP* imap = imapReceivers.take(account)) {
        release(imap, "slotManualStopReceiveMail");
    }

    if (progressDialog* progress = receiveProgressDialogs.take(account))
        progress->deleteLater();
}

void MailInfoForm::stopAllWorkers()
{
    for (ThreadPOP* worker : qAsConst(popReceivers))
        if (worker && worker->isRunning())
            requestStop(worker, "slotManualStopReceiveMail");
    for (ThreadIMAP* worker : qAsConst(imapReceivers))
        if (worker && worker->isRunning())
            requestStop(worker, "slotManualStopReceiveMail");
    for (QThread* worker : qAsConst(gmailReceivers))
        if (worker && worker->isRunning())
            requestStop(worker, "slotManualStopReceiveMail");
    // A job under way ends its transfer too, but a send whose message has
    // gone out whole still hears the server's answer.
    for (ThreadPublic* worker : qAsConst(runningPublicWorkers))
        if (worker && worker->isRunning())
            worker->cancelTransferByManual();
    for (QThread* worker : qAsConst(runningGmailWorkers))
        if (worker && worker->isRunning())
            requestStop(worker, "slotStopThreadByManual");
    for (const QPointer<QThread>& worker : qAsConst(detachedWorkers))
        if (worker && worker->isRunning())
            requestAnyStop(worker);
}
