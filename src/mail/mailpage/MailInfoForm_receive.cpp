// Receive runs of the mail page: what starts them (the account's timer, the
// receive button, the start-up, a new account), the one receiver and the
// one progress window each account keeps, the end of a run, the notices a
// run gives the user.
#include "mail/mailpage/MailInfoForm.h"

#include "login/loginSettings.h"
#include "mail/shared/accountKind.h"
#include "mail/mailList/MailSortFilterProxyModel.h"
#include "mail/mailList/TreeItem.h"
#include "mail/mailList/TreeModel.h"
#include "mail/mailList/mailListColumns.h"
#include "public/MsgBox.h"
#include "public/constants.h"
#include "public/getUserAccountInfo.h"
#include "public/operateDB.h"
#include "public/progressDialog.h"
#include "public/windowFactory.h"
#include "thread/ThreadIMAP.h"
#include "thread/ThreadPOP.h"
#include "thread/ThreadPublic.h"
#include "thread/mailFailure.h"

#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QtDebug>

#include <memory>

void MailInfoForm::receiveMailForAccount(QString account, bool showProgress)
{
    if (account.isEmpty())
        return;
    // Asked for by the user (the start-up runs leave it out): told again,
    // every time, with where the file is.
    if (isStoreUnreadable(account)) {
        tellUnreadableStores({account});
        return;
    }

    progressDialog* progress = receiveProgressDialogs.value(account);
    if (!progress) {
        progress = new progressDialog(1, account, nullptr);
        progress->setObjectName(account);
        receiveProgressDialogs.insert(account, progress);
    }
    progress->setVisible(showProgress);
    if (showProgress)
        progressShownForRun.insert(account);
    else
        progressShownForRun.remove(account);

    const QStringList knownIds =
        operateDB().getStringListBySql(account, QStringLiteral("SELECT mailid FROM ") + mailTableName);

    if (accountKind::isGmail(account)) {
        receiveGmailMail(account, knownIds);
        return;
    }

    QStringList info;
    if (!getUserSettingInfo(account, info)) {
        // Nothing will end this run: the window goes, the user is told once.
        progress->resetProgressBar();
        progress->hide();
        showReceiveNotice(account, tr("msg_content_receiveLoginData", "msgContentReceiveLoginData"));
        return;
    }
    if (accountKind::kindOf(account, info.at(1)) == accountKind::Kind::Pop3)
        receivePopMail(account, info.at(0), info.at(2), info.at(3), knownIds);
    else
        receiveImapMail(account, info.at(0), info.at(2), info.at(3));
}

bool MailInfoForm::getUserSettingInfo(const QString& account, QStringList& info)
{
    info.clear();
    const QList<QVariant> values = operateDB().getMultiValueFromDB(
        account, settingTableName, QStringLiteral("password,mailtype,recserver,recport"));
    if (values.size() != 4) {
        qDebug().noquote() << QStringLiteral("user's db is abnormal---") + account;
        return false;
    }
    bool decrypted = false;
    const QString password = getUserAccountInfo::decryptSettingValue(values.at(0).toString(), &decrypted);
    if (password.isEmpty()) {
        qDebug().noquote() << QStringLiteral("password is empty---") + account;
        return false;
    }
    const QString type = values.at(1).toString();
    if (type.isEmpty()) {
        qDebug().noquote() << QStringLiteral("mailtype is empty---") + account;
        return false;
    }
    info << password << type << values.at(2).toString() << values.at(3).toString();
    return true;
}

bool MailInfoForm::isReceiverBusy(const QString& account) const
{
    for (QThread* receiver : {static_cast<QThread*>(popReceivers.value(account)),
                              static_cast<QThread*>(imapReceivers.value(account)), gmailReceivers.value(account)}) {
        if (receiver && busyReceivers.contains(receiver))
            return true;
    }
    return false;
}

void MailInfoForm::receivePopMail(QString account, QString password, QString server, QString port,
                                  QStringList knownIds)
{
    ThreadPOP* receiver = popReceivers.value(account);
    if (receiver && busyReceivers.contains(receiver))
        return;
    const bool created = !receiver;
    if (created) {
        receiver = WindowFactory::instance().createThreadPOP(this);
        if (!receiver)
            return;
        receiver->setObjectName(account);
    }
    receiver->initLoginInfo(account, password, server, port, knownIds);
    // A mail that only comes over TLS is fetched again on this port; the
    // account is switched to the same port when that works.
    const QString tlsPort = LoginSettings::current().pop3sPort;
    receiver->setTlsRetryPort(tlsPort);
    tlsRetryPorts.insert(account, tlsPort);
    if (created) {
        connectReceiver(receiver, account, true, false);
        popReceivers.insert(account, receiver);
    }
    startReceiver(receiver);
}

void MailInfoForm::receiveImapMail(QString account, QString password, QString server, QString port)
{
    ThreadIMAP* receiver = imapReceivers.value(account);
    if (receiver && busyReceivers.contains(receiver))
        return;
    const bool created = !receiver;
    if (created) {
        receiver = WindowFactory::instance().createThreadIMAP(nullptr);
        if (!receiver)
            return;
        receiver->setObjectName(account);
    }
    receiver->initLoginInfo(account, password, server, port);
    if (created) {
        connectReceiver(receiver, account, false, false);
        imapReceivers.insert(account, receiver);
    }
    startReceiver(receiver);
}

void MailInfoForm::receiveGmailMail(QString account, QStringList knownIds)
{
    QThread* receiver = gmailReceivers.value(account);
    if (receiver && busyReceivers.contains(receiver))
        return;
    const QList<QVariant> tokens =
        operateDB().getMultiValueFromDB(account, settingTableName, QStringLiteral("accesstoken,refreshtoken"));
    const QString accessToken =
        getUserAccountInfo::decryptSettingValue(tokens.value(0).toString());
    const QString refreshToken =
        getUserAccountInfo::decryptSettingValue(tokens.value(1).toString());
    const bool created = !receiver;
    if (created) {
        receiver = WindowFactory::instance().createThreadGmail(nullptr);
        if (!receiver)
            return;
        receiver->setObjectName(account);
    }
    // The Gmail receiver is reached by its slot names (it may come from a
    // later build of the factory than this page).
    if (!QMetaObject::invokeMethod(receiver, "initLoginInfo", Qt::DirectConnection, Q_ARG(QString, account),
                                   Q_ARG(QString, accessToken), Q_ARG(QString, refreshToken),
                                   Q_ARG(QStringList, knownIds))) {
        qWarning().noquote() << QStringLiteral("the Gmail receiver takes no login data: ") + account;
        if (created)
            receiver->deleteLater();
        return;
    }
    if (created) {
        connectReceiver(receiver, account, false, true);
        gmailReceivers.insert(account, receiver);
    }
    startReceiver(receiver);
}

void MailInfoForm::connectReceiver(QThread* receiver, const QString& account, bool pop, bool gmail)
{
    progressDialog* progress = receiveProgressDialogs.value(account);
    // String connections: the three receivers share the signatures, not a
    // class.
    connect(receiver, SIGNAL(signalUpdateProgressBarStepByStep(QString)), progress,
            SLOT(slotUpdateByOneStep(QString)));
    connect(receiver, SIGNAL(signalReceiveOverAllMails(int,int,QString,QString,QString)), this,
            SLOT(slotReceiveOverAllMails(int,int,QString,QString,QString)));
    connect(receiver, SIGNAL(signalUpdateProgressBarTotalNum(int,QString)), progress,
            SLOT(slotUpdateTotalNum(int,QString)));
    if (!gmail)
        connect(receiver, SIGNAL(signalDownloadSingleMailProgress(int)), progress,
                SLOT(slotUpdateSingleMailProgressBar(int)));
    if (pop)
        connect(receiver, SIGNAL(signalNotifyChangeToSSL(QString)), this, SLOT(slotNotifyChangeToSSL(QString)));
    connect(receiver, SIGNAL(signalUpdateMailList(QString,QString,MailMessage)), this,
            SLOT(slotUpdateMailList(QString,QString,MailMessage)));
    // Cancel stops a run under way; the window left up after a failed run
    // closes without setting a stop that the next run would find.
    connect(progress, &progressDialog::signalCancelProgressBarManual, this, [this, receiver]() {
        if (busyReceivers.contains(receiver))
            QMetaObject::invokeMethod(receiver, "slotManualStopReceiveMail", Qt::DirectConnection);
    });
    if (receiver->metaObject()->indexOfSignal("signalReceiveServerSilent(QString,int)") >= 0)
        connect(receiver, SIGNAL(signalReceiveServerSilent(QString,int)), this,
                SLOT(slotReceiveServerSilent(QString,int)));
    if (receiver->metaObject()->indexOfSignal("signalReceiveMailFailed(QString,QString)") >= 0)
        connect(receiver, SIGNAL(signalReceiveMailFailed(QString,QString)), this,
                SLOT(slotReceiveMailFailed(QString,QString)));
    if (gmail && receiver->metaObject()->indexOfSignal("signalSyncLocalDatabaseWithServer(QString,QStringList)") >= 0
        && metaObject()->indexOfSlot("slotThreadUpdateLocalMailLabelID(QString,QStringList)") >= 0)
        connect(receiver, SIGNAL(signalSyncLocalDatabaseWithServer(QString,QStringList)), this,
                SLOT(slotThreadUpdateLocalMailLabelID(QString,QStringList)));
    // A receiver that goes away (account removed) is no longer busy.
    connect(receiver, &QObject::destroyed, this, [this, receiver]() { busyReceivers.remove(receiver); });
}

void MailInfoForm::startReceiver(QThread* receiver)
{
    runFailed.remove(receiver->objectName());
    silentRuns.remove(receiver->objectName());
    busyReceivers.insert(receiver);
    // The end signal of the last run can be handled while its thread is
    // still on its last lines; start() would then do nothing and the run
    // would never come. It starts as soon as that thread has ended.
    if (receiver->isRunning()) {
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(receiver, &QThread::finished, this, [receiver, once]() {
            QObject::disconnect(*once);
            receiver->start();
        });
        if (receiver->isRunning())
            return;
        QObject::disconnect(*once);
    }
    receiver->start();
}

void MailInfoForm::slotAutoReceiveTimeout()
{
    const QString account = sender() ? sender()->objectName() : QString();
    receiveMailForAccount(account, false);
}

void MailInfoForm::slotToolButtonMailInfoWindowMenuReceive()
{
    if (currentAccount.isEmpty())
        return;
    // The next automatic run comes a full interval after this one; a timer
    // the user switched off stays off.
    QTimer* timer = autoReceiveTimers.value(currentAccount);
    if (timer && timer->isActive())
        timer->start(accountKind::receiveIntervalMs(currentAccount));
    receiveMailForAccount(currentAccount, true);
}

void MailInfoForm::slotStartReceiveThread()
{
    // The network settings (the program's proxy) before the first run.
    if (ThreadPublic* network = WindowFactory::instance().createThreadPublic(
            QString(), ThreadPublic::ModeNetworkSettings, QString(), QString(), QString(), nullptr)) {
        network->setObjectName(QString::number(ThreadPublic::ModeNetworkSettings));
        startDetachedWorker(network);
    }
    // An unreadable store was told about at start already.
    for (int i = 0; i < treeWidgetMailFormBoxInfo->topLevelItemCount(); ++i) {
        const QString account = treeWidgetMailFormBoxInfo->topLevelItem(i)->whatsThis(0);
        if (!isStoreUnreadable(account))
            receiveMailForAccount(account, cameFromLogin);
    }
}

void MailInfoForm::slotReceiveOverAllMails(int, int newCount, QString account, QString mailId, QString box)
{
    QStringList accounts;
    getUserAccountInfo().getUserNameList(accounts);
    const bool listed = accounts.contains(account);

    // A run the user asked for (its window shown) that failed leaves the
    // window up with the failure in it, also when the window closed itself
    // at the run's last step: the one notice per account has been shown
    // already, so this is how later failures are seen.
    const bool failed = runFailed.contains(account);
    const bool asked = progressShownForRun.remove(account);
    if (progressDialog* progress = receiveProgressDialogs.value(account)) {
        progress->resetProgressBar();
        if (failed && asked)
            progress->show();
        else
            progress->hide();
    }

    // The end of the sender's run; another receiver's end for the same
    // account (a kind change) leaves the current one alone.
    auto* ended = qobject_cast<QThread*>(sender());
    if (ThreadPOP* pop = popReceivers.value(account)) {
        if (!ended || ended == pop) {
            pop->resetReceiveState();
            busyReceivers.remove(pop);
        }
    } else if (ThreadIMAP* imap = imapReceivers.value(account)) {
        if (!ended || ended == imap) {
            imap->resetReceiveState();
            busyReceivers.remove(imap);
            if (listed)
                startThreadGetFolderListFromServer(account);
        }
    } else if (QThread* gmail = gmailReceivers.value(account)) {
        if (!ended || ended == gmail)
            busyReceivers.remove(gmail);
    }
    if (ended)
        busyReceivers.remove(ended);

    // A run that went through lets the next failure be told again.
    if (!runFailed.remove(account)) {
        receiveFailureTold.remove(account);
        setLastFailure(account, QString());
    }

    // Told once the run's mails still on their way are in the list.
    if (newCount > 0 && listed)
        announceNewMail(newCount, account, mailId, box);

    updateUnreadCounters(account);

    if (listed && operateDB().getVariantFromLocalDB(account, settingTableName, QStringLiteral("havesetseccode")).toBool())
        getSecurityListFromServer(account);
}

void MailInfoForm::slotNotifyChangeToSSL(QString account)
{
    const QString port = tlsRetryPorts.value(account);
    if (account.isEmpty() || port.isEmpty())
        return;
    // The server took this account only over TLS: later runs start there,
    // on the port that worked.
    operateDB store;
    const bool stored = store.updateLocalDB(account, settingTableName, {{QStringLiteral("recssl"), 1},
                                                                       {QStringLiteral("recport"), port}},
                                            QString(), {}, QStringLiteral("switch to TLS"));
    qDebug().noquote() << QStringLiteral("receiving switched to TLS on port ") + port
                              + (stored ? QString() : QStringLiteral(" (not stored)")) + QStringLiteral(": ")
                              + account;
    if (tlsSwitchTold.contains(account))
        return;
    tlsSwitchTold.insert(account);
    auto* box = new MsgBox(tr("msg_title_remind", "msgTitleRemind"),
                           account + QStringLiteral("\n") + tr("msg_content_changeToSSL", "msgContentChangeToSSL").arg(port),
                           0,
                           true);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

void MailInfoForm::slotReceiveMailFailed(QString account, QString reason)
{
    if (account.isEmpty())
        return;
    runFailed.insert(account);
    qDebug().noquote() << QStringLiteral("receiving failed for ") + account + QStringLiteral(": ") + reason;
    // A refused password (changed elsewhere) is said as such, in the
    // user's language; other failures in the receiver's words.
    const bool refused = mailFailureOfText(reason) == MailFailure::LoginRefused;
    const QString failure =
        refused ? tr("msg_content_receivePasswordRefused", "msgContentReceivePasswordRefused").arg(account) : reason;
    // A silent server's failure was told in its own words already.
    if (!silentRuns.contains(account))
        setLastFailure(account, failure);
    const QString retry = tr("msg_content_receiveFailed", "msgContentReceiveFailed");
    showReceiveNotice(account, refused ? failure + QStringLiteral("\n") + retry : retry + QStringLiteral("\n") + reason);
}

void MailInfoForm::setLastFailure(const QString& account, const QString& failure)
{
    if (lastFailures.value(account) == failure)
        return;
    if (failure.isEmpty())
        lastFailures.remove(account);
    else
        lastFailures.insert(account, failure);
    if (progressDialog* progress = receiveProgressDialogs.value(account))
        progress->setLastFailure(failure);
    emit signalReceiveFailureChanged(account, failure);
}

void MailInfoForm::slotReceiveServerSilent(QString account, int silentMs)
{
    if (account.isEmpty())
        return;
    runFailed.insert(account);
    // The failure that follows is the same event: this notice stands for it.
    const int seconds = qMax(1, (silentMs + 999) / 1000);
    const QString silent = tr("msg_content_receiveServerSilent", "msgContentReceiveServerSilent").arg(seconds);
    silentRuns.insert(account);
    setLastFailure(account, silent);
    showReceiveNotice(account, silent);
}

void MailInfoForm::showReceiveNotice(const QString& account, const QString& text)
{
    // One notice per account until a run of it succeeds: automatic runs of
    // a window in the tray must not pile boxes up.
    if (receiveFailureTold.contains(account))
        return;
    receiveFailureTold.insert(account);
    messageBox = new MsgBox(tr("msg_title_tip", "msgTitleTip"), account + QStringLiteral("\n") + text, 2, true);
    messageBox->setAttribute(Qt::WA_DeleteOnClose);
    messageBox->show();
}
