// The wizard's logic: input checks, the login tests with the consent to a
// connection without TLS, the Gmail route, creation of the account and the
// upload of the Gmail refresh token.

#include "login/loginDlg.h"
#include "ui_loginDlg.h"

#include "login/loginNetEaseDlg.h"
#include "login/loginQQDlg.h"
#include "public/MsgBox.h"
#include "public/constants.h"
#include "public/dialogRunner.h"
#include "public/installSettings.h"
#include "public/windowFactory.h"
#include "thread/ThreadPublic.h"
#include "thread/curlSupport.h"
#include "thread/mailFailure.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMovie>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <QtDebug>

namespace {

const char* const googleAuthEndpoint = "https://accounts.google.com/o/oauth2/v2/auth";
const char* const gmailScope = "https://mail.google.com/";

// Uploads still running, so the program's end (and a test) can wait.
QMutex uploadsLock;
// Returns the list itself and not a copy, so callers have to hold uploadsLock while they touch it.
// The list is built on first use.
QList<QThread*>& uploads()
{
    static QList<QThread*> list;
    return list;
}

// Nothing answers there: the plain port is worth a try. A refused
// certificate or login is not such a case.
bool isNoListener(const QString& result)
{
    return mailFailureOfText(result) == MailFailure::Unreachable;
}

bool isNoTlsOffered(const QString& result)
{
    return mailFailureOfText(result) == MailFailure::NoTls;
}

// A host name as the manual page takes it, after a scheme typed in front.
bool isServerText(QString server)
{
    const int sep = server.indexOf(QLatin1String("://"));
    if (sep >= 0)
        server = server.mid(sep + 3);
    return isMailHostName(server);
}

// Runs a dialog that deletes itself on close. One answered without running
// (a test's answerer) did not close, so it goes here.
int runSelfDeleting(QDialog* dialog)
{
    // Turns null if the dialog is destroyed while it runs, so the check below does not touch freed
    // memory.
    QPointer<QDialog> guard(dialog);
    const int result = DialogRunner::exec(dialog);
    if (guard && !guard->isVisible())
        guard->deleteLater();
    return result;
}

} // namespace

// ---- create actions

void loginDlg::slotPushButtonPageHomeCreateClicked()
{
    // The checks come before anything on the page changes, so an early return leaves the button
    // usable and the typed text in place.
    const QString address = ui->lineEditPageHomeEmailAddress->text().trimmed();
    const QString password = ui->lineEditPageHomePassword->text().trimmed();
    if (address.isEmpty() || !m_util.checkMailAddressList(address)) {
        showPageTip(true, tr("loginDlg_wrongTip_inputError", "loginDlgWrongTipInputError"));
        return;
    }
    if (isAccountAlreadyAdded(address))
        return;
    // Gmail needs no password here, because the sign-in takes place in Google's own page.
    const bool gmail = m_settings.isGmail(address);
    if (!gmail && password.isEmpty()) {
        showPageTip(true, tr("loginDlg_wrongTip_emptyPassword", "loginDlgWrongTipEmptyPassword"));
        return;
    }
    // The page is busy from here on: the button is off so that no second test starts from it. Each
    // route has to come back to setPageIdle, or the page stays locked.
    ui->pushButtonPageHomeCreate->setEnabled(false);
    ui->labelPageHomeWaiting->show();
    ui->toolButtonPageHomeWrongTip->hide();
    if (gmail)
        startGmailAuthorization(address, true);
    else
        processAutoPageLogin(address, password);
}

void loginDlg::slotPushButtonPageManualCreateClicked()
{
    // The sending server and port are checked for form alone, since the login test connects to the
    // receiving server. A Gmail account has to pass these checks too, though its route then uses
    // neither server.
    const QString account = ui->lineEditPageManualAccount->text().trimmed();
    const QString password = ui->lineEditPageManualPassword->text().trimmed();
    const QString sendServer = ui->lineEditPageManualSendServer->text().trimmed();
    const QString sendPort = ui->lineEditPageManualSendPort->text().trimmed();
    const QString recServer = ui->lineEditPageManualRecServer->text().trimmed();
    const QString recPort = ui->lineEditPageManualRecPort->text().trimmed();
    // Servers and ports that no connection could use are input errors too.
    if (account.isEmpty() || !m_util.checkMailAddressList(account) || !isServerText(sendServer)
        || !isPortText(sendPort) || !isServerText(recServer) || !isPortText(recPort)) {
        showPageTip(false, tr("loginDlg_wrongTip_inputError", "loginDlgWrongTipInputError"));
        return;
    }
    if (isAccountAlreadyAdded(account))
        return;
    const bool gmail = m_settings.isGmail(account);
    if (!gmail && password.isEmpty()) {
        showPageTip(false, tr("loginDlg_wrongTip_emptyPassword", "loginDlgWrongTipEmptyPassword"));
        return;
    }
    ui->pushButtonPageManualCreate->setEnabled(false);
    ui->labelPageManualWaiting->show();
    ui->toolButtonPageManualWrongTip->hide();
    if (gmail)
        startGmailAuthorization(account, false);
    else
        processManualPageLogin(account, password, recServer, recPort);
}

bool loginDlg::isAccountAlreadyAdded(const QString& address)
{
    QStringList names;
    m_util.getUserNameList(names);
    // The caller passes a trimmed address, so the stored name is trimmed as well before the two
    // are compared.
    for (const QString& name : qAsConst(names)) {
        // Addresses are the same account whatever their case.
        if (name.trimmed().compare(address, Qt::CaseInsensitive) == 0) {
            auto* box = new MsgBox(tr("msg_title_tip", "msgTitleTip"),
                                   tr("msg_content_repeatAccount", "msgContentRepeatAccount"), MsgBoxInformation,
                                   true);
            m_lastMessageBox = box;
            // show() does not block: the caller gets true at once and leaves its page as it was,
            // while the message stays open.
            box->show();
            return true;
        }
    }
    return false;
}

void loginDlg::setPageIdle(bool automaticPage)
{
    if (automaticPage) {
        // Follows the rule of the text-changed slot: the button is on only while the address field
        // holds text. The manual page's button has no such condition, because its click handler
        // checks the fields.
        ui->pushButtonPageHomeCreate->setEnabled(!ui->lineEditPageHomeEmailAddress->text().isEmpty());
        ui->labelPageHomeWaiting->hide();
    } else {
        ui->pushButtonPageManualCreate->setEnabled(true);
        ui->labelPageManualWaiting->hide();
    }
}

// ---- login tests

void loginDlg::processAutoPageLogin(const QString& address, const QString& password)
{
    // Implicit TLS first: the password goes to a guessed host only
    // encrypted while TLS may work.
    Attempt attempt;
    attempt.fromAutomaticPage = true;
    // First step of the ladder. If nothing listens on this port, slotLoginAuthOver goes on to the
    // plain port with StartTls, and if no TLS is offered there and the user agrees, to Plain.
    // allowPlain keeps its default of false until then.
    attempt.step = Step::Tls;
    attempt.account = address;
    attempt.password = password;
    attempt.server = QStringLiteral("pop3s://") + m_settings.autoReceiveHost(address);
    attempt.port = m_settings.pop3sPort;
    startLoginTest(attempt);
}

void loginDlg::processManualPageLogin(QString account, QString password, QString server, QString port)
{
    const QString type = ui->comboBoxPageManualServerType->currentText();
    const bool ssl = ui->checkBoxPageManualReceive->isChecked();
    QString scheme;
    if (type == QLatin1String("IMAP"))
        scheme = ssl ? QStringLiteral("imaps://") : QStringLiteral("imap://");
    else if (type == QLatin1String("POP"))
        scheme = ssl ? QStringLiteral("pop3s://") : QStringLiteral("pop3://");
    // A server typed with a scheme of its own keeps the host only.
    const int sep = server.indexOf(QLatin1String("://"));
    if (sep >= 0)
        server = server.mid(sep + 3);
    Attempt attempt;
    attempt.fromAutomaticPage = false;
    // The manual page has no ladder: an unreachable server is reported and no other port is tried.
    // The one possible repeat is the same test after consent to a connection without TLS.
    attempt.step = Step::Manual;
    attempt.account = account;
    attempt.password = password;
    attempt.server = scheme + server;
    attempt.port = port;   // the port the user typed is the one tested
    startLoginTest(attempt);
    qDebug() << "exit loginManual Create---";
}

void loginDlg::startLoginTest(const Attempt& attempt)
{
    // The dialog is the parent, so a worker whose result does not arrive is still freed with the
    // wizard.
    auto* worker = new ThreadPublic(attempt.account, ThreadPublic::ModeLoginTest, attempt.password, attempt.server,
                                    attempt.port, this);
    // slotLoginAuthOver compares this name with the account in the signal and drops results that
    // do not match.
    worker->setObjectName(attempt.account);
    // The wizard walks the TLS ladder itself; the worker never retries.
    worker->setLoginTrySSL(false);
    worker->setAllowUnencrypted(attempt.allowPlain);
    // The entry and the connection must both be in place before start(), or a quick result would
    // find no attempt or no receiver. A signal sent from the worker's thread is queued, so the
    // slot runs in the dialog's thread.
    m_attempts.insert(worker, attempt);
    connect(worker, SIGNAL(signalLoginAuthOver(QString,QString,bool,bool)), this,
            SLOT(slotLoginAuthOver(QString,QString,bool,bool)));
    worker->start(QThread::InheritPriority);
}

bool loginDlg::askForPlainConsent(const QString& account)
{
    // The question runs its own event loop, in which the wizard itself may be closed; the caller
    // therefore looks at m_closed again after a yes.
    QPointer<MsgBox> box = new MsgBox(tr("msg_title_confirm", "msgTitleConfirm"),
                                      account + QLatin1Char('\n')
                                          + tr("loginDlg_plainConsent", "loginDlgPlainConsent"),
                                      MsgBoxQuestion, false);
    m_lastMessageBox = box.data();
    // Closing the box counts as a refusal, since only Accepted lets the password travel in clear.
    return runSelfDeleting(box) == QDialog::Accepted;
}

void loginDlg::slotLoginAuthOver(QString account, QString result, bool, bool tlsUsed)
{
    // Drops a direct call, a result for another account and a second signal from one worker, whose
    // entry take() has already removed.
    auto* worker = qobject_cast<ThreadPublic*>(sender());
    if (!worker || worker->objectName() != account || !m_attempts.contains(worker))
        return;
    const Attempt attempt = m_attempts.take(worker);
    // The worker is still the sender of the signal being handled, so it is not deleted on the
    // spot.
    worker->deleteLater();
    // A closed wizard creates nothing, whatever arrives late.
    if (m_closed)
        return;
    const bool autoPage = attempt.fromAutomaticPage;

    // The page is released before the account is created, so a failed creation leaves the wizard
    // open and ready for another try. accept() follows only when the account is whole.
    if (result == resultSuccess) {
        setPageIdle(autoPage);
        userAccountSetting record;
        if (autoPage)
            fillAccountSettingFromHomePage(record, attempt, tlsUsed);
        else
            fillAccountSettingFromManualPage(record, attempt);
        if (createAccount(record.mailaddress, false, &record, nullptr))
            accept();
        return;
    }

    // Only an unreachable port leads on to the next step. A refused certificate or login ends the
    // ladder, so such a failure does not move the password to a weaker connection.
    if (autoPage && attempt.step == Step::Tls && isNoListener(result)) {
        // No TLS port: the plain port, with STARTTLS required.
        Attempt next = attempt;
        // The copy keeps account and password, and allowPlain is still false, so the worker may
        // not go on unencrypted. The page stays busy, as the attempt is not over.
        next.step = Step::StartTls;
        next.server = QStringLiteral("pop3://") + m_settings.autoReceiveHost(attempt.account);
        next.port = m_settings.pop3Port;
        startLoginTest(next);
        return;
    }

    // The test of allowPlain keeps the question from coming twice: after consent, another failure
    // of this kind goes to handleLoginFailure.
    if ((attempt.step == Step::StartTls || attempt.step == Step::Manual) && !attempt.allowPlain
        && isNoTlsOffered(result)) {
        // The server offers no TLS at all: only the user may decide that
        // the password and the mail travel in clear.
        if (askForPlainConsent(attempt.account) && !m_closed) {
            // Server and port stay as they were; on the automatic page that is the plain port
            // already tried with STARTTLS.
            Attempt next = attempt;
            next.step = autoPage ? Step::Plain : Step::Manual;
            next.allowPlain = true;
            startLoginTest(next);
            return;
        }
        // A refusal ends the attempt: nothing is created and the tip says why.
        setPageIdle(autoPage);
        showPageTip(autoPage, tr("loginDlg_wrongTip_plainRefused", "loginDlgWrongTipPlainRefused"));
        return;
    }

    setPageIdle(autoPage);
    handleLoginFailure(attempt, result);
}

void loginDlg::handleLoginFailure(const Attempt& attempt, const QString& result)
{
    ui->labelPageHomeWaiting->hide();
    ui->labelPageManualWaiting->hide();
    // The walkthroughs explain the providers' sign-in rules; a server that
    // cannot be found or reached, or whose certificate is refused, is told
    // as such instead.
    const MailFailure kind = mailFailureOfText(result);
    // Only a refused login or an unclassified failure can come from the providers' sign-in rules.
    // The remaining kinds get the page's tip even for these providers' accounts.
    const bool providerRule = kind == MailFailure::LoginRefused || kind == MailFailure::Other;
    QDialog* walkthrough = nullptr;
    if (providerRule && m_settings.isQQ(attempt.account))
        walkthrough = new loginQQDlg(nullptr);
    else if (providerRule && m_settings.isNetEase(attempt.account))
        walkthrough = new loginNetEaseDlg(nullptr);
    if (walkthrough) {
        // It deletes itself when it closes.
        if (runSelfDeleting(walkthrough) == QDialog::Accepted)
            ui->lineEditPageHomePassword->clear();
        return;
    }
    showPageTip(attempt.fromAutomaticPage, loginFailureTip(attempt, result));
}

// ---- the records

void loginDlg::fillAccountSettingFromHomePage(userAccountSetting& record, const Attempt& attempt, bool overTls)
{
    // The automatic page tests POP3 in each of its steps, so the type is fixed.
    record.mailtype = QStringLiteral("POP");
    record.mailaddress = attempt.account;
    record.password = getUserAccountInfo::encryptSettingValue(attempt.password);
    record.recserver = m_settings.autoReceiveHost(attempt.account);
    // Taken from the worker's report of the connection and not from the step. The sending side has
    // not been tested and follows the receiving side: with TLS it gets smtpsPort, without it
    // smtpPort.
    record.recssl = overTls;
    // The port of the step that succeeded: pop3sPort after the first step, pop3Port after the
    // later ones.
    record.recport = attempt.port;
    record.sendserver = m_settings.autoSendHost(attempt.account);
    record.sendssl = overTls;
    record.sendport = overTls ? m_settings.smtpsPort : m_settings.smtpPort;
    record.signstring = tr("mail_signString", "mailSignString");
    record.allowplain = attempt.allowPlain;
}

void loginDlg::fillAccountSettingFromManualPage(userAccountSetting& record, const Attempt& attempt)
{
    record.mailtype = ui->comboBoxPageManualServerType->currentText();
    record.mailaddress = attempt.account;
    record.password = getUserAccountInfo::encryptSettingValue(attempt.password);
    record.recserver = ui->lineEditPageManualRecServer->text().trimmed();
    // Here the boxes decide about TLS, and the worker's report is not used as it is on the
    // automatic page.
    record.recssl = ui->checkBoxPageManualReceive->isChecked();
    record.recport = ui->lineEditPageManualRecPort->text().trimmed();
    record.sendserver = ui->lineEditPageManualSendServer->text().trimmed();
    record.sendssl = ui->checkBoxPageManualSend->isChecked();
    record.sendport = ui->lineEditPageManualSendPort->text().trimmed();
    record.signstring = tr("mail_signString", "mailSignString");
    // Stored with the account, so the consent given in the wizard stays on record with the
    // settings.
    record.allowplain = attempt.allowPlain;
}

void loginDlg::fillGmailAccountSetting(gmailAccountSetting& record, const QString& address)
{
    record.mailaddress = address;
    // slotGetRefreshToken has to have run by now, since it fills both tokens while the
    // authorization dialog is open. Fields not set here keep the defaults of the struct, such as
    // an interval of 15.
    record.accesstoken = getUserAccountInfo::encryptSettingValue(m_accessToken);
    record.refreshtoken = getUserAccountInfo::encryptSettingValue(m_refreshToken);
    record.signstring = tr("mail_signString", "mailSignString");
}

// ---- manual page controls

void loginDlg::slotComboBoxPageManualServerTypeCurrentTextChanged(QString text)
{
    // Swaps the protocol inside the host name: "imap.host" becomes "pop.host" and the other way
    // round. A name that contains neither stays as it is.
    QString server = ui->lineEditPageManualRecServer->text().trimmed();
    if (text == QLatin1String("POP")) {
        ui->labelPageManualReceiveServer->setText(tr("loginDlg_labelPopServer", "loginDlgLabelPopServer"));
        ui->lineEditPageManualRecServer->setText(server.replace(QLatin1String("imap"), QLatin1String("pop")));
        ui->lineEditPageManualRecPort->setText(m_settings.pop3Port);
    } else if (text == QLatin1String("IMAP")) {
        ui->labelPageManualReceiveServer->setText(tr("loginDlg_labelImapServer", "loginDlgLabelImapServer"));
        ui->lineEditPageManualRecServer->setText(server.replace(QLatin1String("pop"), QLatin1String("imap")));
        ui->lineEditPageManualRecPort->setText(m_settings.imapPort);
        // These accounts have a fixed IMAP host, which replaces the name derived just above.
        if (m_settings.isFirm(ui->lineEditPageManualAccount->text().trimmed()))
            ui->lineEditPageManualRecServer->setText(m_settings.firmImapHost);
    }
    fitManualLabels();
    // The ports set above are the plain ones, so the boxes must be off to match. If one was on,
    // its toggled slot runs and fills in the plain port again.
    ui->checkBoxPageManualReceive->setChecked(false);
    ui->checkBoxPageManualSend->setChecked(false);
}

void loginDlg::slotCheckBoxPageManualReceiveClicked(bool checked)
{
    // Replaces the port on each toggle, also one typed by hand. The user therefore sets the box
    // first and a port of their own afterwards.
    const QString type = ui->comboBoxPageManualServerType->currentText();
    if (type == QLatin1String("POP"))
        ui->lineEditPageManualRecPort->setText(checked ? m_settings.pop3sPort : m_settings.pop3Port);
    else if (type == QLatin1String("IMAP"))
        ui->lineEditPageManualRecPort->setText(checked ? m_settings.imapsPort : m_settings.imapPort);
}

void loginDlg::slotCheckBoxPageManualSendClicked(bool checked)
{
    ui->lineEditPageManualSendPort->setText(checked ? m_settings.smtpsPort : m_settings.smtpPort);
}

// ---- Gmail

void loginDlg::startGmailAuthorization(const QString& address, bool fromAutomaticPage)
{
    const InstallSettings& install = InstallSettings::current();
    QUrlQuery query;
    // Encodes each value so that characters such as the colon, slash or ampersand cannot break the
    // query. The result is pure ASCII, so the Latin-1 conversion loses nothing.
    auto encoded = [](const QString& v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); };
    // All values go into one arg() call, which fills the markers in a single pass. With chained
    // calls, the "%3A%2F%2F" in the encoded scope would be taken for the markers %3 and %2. The
    // offline access type is what makes Google hand out a refresh token.
    const QString url = QStringLiteral("%1?scope=%2&redirect_uri=%3&response_type=code&client_id=%4&login_hint=%5"
                                       "&access_type=offline")
                            .arg(QLatin1String(googleAuthEndpoint), encoded(QLatin1String(gmailScope)),
                                 encoded(install.gmailRedirectUri), encoded(install.gmailClientId),
                                 encoded(address));
    // The factory may return no dialog; the page is then released and a tip shown, as after a
    // failed login.
    QPointer<QDialog> auth = WindowFactory::instance().createGmailAuth(nullptr);
    if (!auth) {
        setPageIdle(fromAutomaticPage);
        showPageTip(fromAutomaticPage, tr("msg_content_logginFailed", "msgContentLogginFailed"));
        return;
    }
    // Connected before the dialog runs, because the tokens arrive while it is open.
    connect(auth, SIGNAL(signalSendRefreshToken(QString,QString)), this, SLOT(slotGetRefreshToken(QString,QString)));
    // Called by name, so this code needs no knowledge of the dialog's class. The method has to be
    // invokable and take one QString; the result of the call is not checked.
    QMetaObject::invokeMethod(auth, "openAuthorizationPage", Q_ARG(QString, url));
    // The dialog runs its own event loop, during which the wizard may be destroyed. Members are
    // not touched after it until self has been tested.
    QPointer<loginDlg> self(this);
    const int result = DialogRunner::exec(auth);
    // Works as well when the dialog has already gone: the pointer is then null, and deleting null
    // does nothing.
    delete auth.data();
    if (!self)
        return;
    // Whatever happened, the page can be used again.
    setPageIdle(fromAutomaticPage);
    // Both are needed: the dialog may succeed although the wizard was closed while it was open.
    if (result != QDialog::Accepted || m_closed)
        return;
    gmailAccountSetting record;
    fillGmailAccountSetting(record, address);
    // createAccount reports its own failure to the user, so leaving is enough and the wizard stays
    // open.
    if (!createAccount(address, true, nullptr, &record))
        return;
    // Only a created account's token goes to the account server.
    if (!m_refreshToken.isEmpty())
        startTokenUpload(address, m_refreshToken);
    accept();
}

void loginDlg::slotGetRefreshToken(QString accessToken, QString refreshToken)
{
    // A signal that lacks one of the tokens keeps the value received earlier instead of wiping it.
    if (!accessToken.isEmpty())
        m_accessToken = accessToken;
    if (!refreshToken.isEmpty())
        m_refreshToken = refreshToken;
}

void loginDlg::startTokenUpload(const QString& address, const QString& refreshToken)
{
    // Off the GUI thread: the request and its retries may take a while and
    // the wizard must not freeze. The retries are bounded by the counter.
    QThread* upload = QThread::create([address, refreshToken]() {
        // Built inside the thread, and the lambda holds copies of both strings, so the upload does
        // not depend on the wizard, which closes right after the start.
        getUserAccountInfo util;
        // With three attempts the counter starts at 10 - 2 = 8, which leaves two steps up to 10
        // for the retries.
        util.setTokenRetryCount = 10 - (tokenUploadAttempts - 1);
        util.setRefreshTokenToServer(address, refreshToken);
    });
    {
        // Entered before start(), so waitForTokenUploads cannot miss an upload that is already
        // running.
        QMutexLocker lock(&uploadsLock);
        uploads().append(upload);
    }
    // The thread object is the context, and it lives in the thread that created it. The handler is
    // therefore queued there and needs that thread to process events.
    QObject::connect(upload, &QThread::finished, upload, [upload]() {
        {
            // Taken off the list before the deletion is scheduled, so the list does not hold a
            // destroyed thread. The inner block releases the lock first.
            QMutexLocker lock(&uploadsLock);
            uploads().removeAll(upload);
        }
        upload->deleteLater();
    });
    upload->start();
}

bool loginDlg::waitForTokenUploads(int timeoutMs)
{
    // One deadline covers all uploads and rounds together, so the wait does not grow with their
    // number.
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        QList<QThread*> running;
        {
            // Waits on a copy, without the lock. The finished handler needs that lock and runs in
            // processEvents below, so holding it that long would block this thread on itself.
            QMutexLocker lock(&uploadsLock);
            running = uploads();
        }
        bool all = true;
        // After the deadline the remaining waits return at once, and a thread that has ended
        // counts as done even then.
        for (QThread* t : qAsConst(running))
            if (!t->wait(deadline))
                all = false;
        if (!all)
            return false;
        // The threads have ended, but their queued handlers still have to take them off the list.
        // This has to run in the thread that started the uploads, or the list would not empty.
        QCoreApplication::processEvents();
        QMutexLocker lock(&uploadsLock);
        if (uploads().isEmpty())
            return true;
        // Ends the loop when the list still has entries at the deadline, for instance uploads
        // added in the meantime.
        if (deadline.hasExpired())
            return false;
    }
}

// ---- closing

void loginDlg::slotPushButtonHomeCloseClicked()
{
    // With no address on the home page the wizard closes without a question. The manual page's
    // cancel button comes through here as well.
    if (!ui->lineEditPageHomeEmailAddress->text().trimmed().isEmpty()) {
        QPointer<MsgBox> box = new MsgBox(tr("msg_title_confirm", "msgTitleConfirm"),
                                          tr("msg_content_quitConfirm", "msgContentQuitConfirm"), MsgBoxQuestion,
                                          false);
        m_lastMessageBox = box.data();
        if (runSelfDeleting(box) != QDialog::Accepted)
            return;
    }
    reject();
}

void loginDlg::slotPushButtonPageManualCancelClicked()
{
    slotPushButtonHomeCloseClicked();
}

void loginDlg::done(int result)
{
    // accept() and reject() both end here. The flag is set before the base class hides the window
    // and emits its signals, so a login result handled after that already finds the wizard closed.
    m_closed = true;
    QDialog::done(result);
}

// ---- creation, all or nothing

bool loginDlg::appendLineToDataFile(const QString& fileName, const QString& line)
{
    QFile file(appDataPath + QLatin1Char('/') + fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    // The leading line feed protects against a last line without one, to which the address would
    // otherwise be glued. A file "a\n" becomes "a\n\nb\n", so readers of the list have to accept
    // blank lines.
    stream << '\n' << line << '\n';
    // Moves the text from the stream to the file; the file is flushed next. A write error, such as
    // a full disk, then shows in the result, and createAccount undoes its work.
    stream.flush();
    return file.flush() && stream.status() == QTextStream::Ok;
}

bool loginDlg::addSqliteConnection(const QString& address)
{
    // A failed creation still counts as success if a connection to the store is open.
    // createAccount then finds out by its transaction whether the store can be written.
    const bool ok = m_store.createAccountStore(address, false) || m_store.getDatabase(address).isOpen();
    if (ok)
        qDebug() << "create AccountDB success";
    else
        qDebug().noquote() << QStringLiteral("create AccountDB failed:")
                                  + m_store.getDatabase(address).lastError().text();
    return ok;
}

bool loginDlg::saveSystemSettingsAccountSet(const userAccountSetting& r)
{
    const QString address = r.mailaddress;
    // One list gives both the column names and the placeholders: columns a and b become "(a,b)
    // VALUES (:a,:b)". A column added here needs a bindValue of the same name below.
    const QStringList columns = {
        "mailaddress", "password",  "displayname", "sendername",  "settime",        "interval",   "bindingaccount",
        "havesetseccode", "securitytimes", "sendcodetime", "mailtype", "recserver", "recssl",   "recport",
        "sendserver",  "sendssl",   "sendport",    "enablesign",  "signstring",     "archivefolder", "blacklist",
        "cloudid",     "cloudtype", "accesstoken", "refreshtoken", "cloudusername", "allowplain"};
    // createAccount asks for its database by the same name and suffix, so this insert belongs to
    // the transaction it has opened.
    QSqlQuery q(m_store.getDatabaseByConnectionName(address, operateDB::currentThreadSuffix()));
    q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (:%3)")
                  .arg(settingTableName, columns.join(QLatin1Char(',')), columns.join(QStringLiteral(",:"))));
    const QString empty = QStringLiteral("");
    q.bindValue(":mailaddress", address);
    q.bindValue(":password", r.password);
    q.bindValue(":displayname", m_util.getAccountDisplayName(address));
    // The part before the at sign: "bob@host" gives "bob".
    q.bindValue(":sendername", address.section(QLatin1Char('@'), 0, 0));
    q.bindValue(":settime", r.settime);
    q.bindValue(":interval", r.interval);
    q.bindValue(":bindingaccount", empty);
    q.bindValue(":havesetseccode", false);
    q.bindValue(":securitytimes", QStringLiteral("5"));
    q.bindValue(":sendcodetime", empty);
    q.bindValue(":mailtype", r.mailtype);
    q.bindValue(":recserver", r.recserver);
    q.bindValue(":recssl", r.recssl);
    q.bindValue(":recport", r.recport);
    q.bindValue(":sendserver", r.sendserver);
    q.bindValue(":sendssl", r.sendssl);
    q.bindValue(":sendport", r.sendport);
    q.bindValue(":enablesign", r.enablesign);
    q.bindValue(":signstring", r.signstring);
    for (const char* c : {":archivefolder", ":blacklist", ":cloudid", ":cloudtype", ":accesstoken", ":refreshtoken",
                          ":cloudusername"})
        q.bindValue(QLatin1String(c), empty);
    q.bindValue(":allowplain", r.allowplain);
    // Only reports the failure; the rollback is left to createAccount, which owns the transaction.
    if (!q.exec()) {
        qDebug().noquote() << QStringLiteral("logininsertdbfailed---") + q.lastError().text();
        return false;
    }
    return true;
}

bool loginDlg::saveGmailSystemSettingsAccountSet(const gmailAccountSetting& r)
{
    const QString address = r.mailaddress;
    // Names no password, mail type or server columns; they take the defaults of the table. As
    // above, each name listed needs its bindValue.
    const QStringList columns = {"mailaddress", "accesstoken",   "refreshtoken",   "displayname",   "sendername",
                                 "settime",     "interval",      "bindingaccount", "havesetseccode", "securitytimes",
                                 "sendcodetime", "enablesign",   "signstring",     "archivefolder", "blacklist"};
    QSqlQuery q(m_store.getDatabaseByConnectionName(address, operateDB::currentThreadSuffix()));
    q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (:%3)")
                  .arg(settingTableName, columns.join(QLatin1Char(',')), columns.join(QStringLiteral(",:"))));
    const QString empty = QStringLiteral("");
    q.bindValue(":mailaddress", address);
    q.bindValue(":accesstoken", r.accesstoken);
    q.bindValue(":refreshtoken", r.refreshtoken);
    q.bindValue(":displayname", m_util.getAccountDisplayName(address));
    q.bindValue(":sendername", address.section(QLatin1Char('@'), 0, 0));
    q.bindValue(":settime", r.settime);
    q.bindValue(":interval", r.interval);
    q.bindValue(":bindingaccount", r.bindingaccount);
    q.bindValue(":havesetseccode", r.havesetseccode);
    q.bindValue(":securitytimes", r.securitytimes);
    q.bindValue(":sendcodetime", empty);
    q.bindValue(":enablesign", r.enablesign);
    q.bindValue(":signstring", r.signstring);
    q.bindValue(":archivefolder", empty);
    q.bindValue(":blacklist", empty);
    if (!q.exec()) {
        qDebug().noquote() << QStringLiteral("loginGmailInsertdbfailed---") + q.lastError().text();
        return false;
    }
    return true;
}

// The flag decides which record is read: gmailRecord must not be null when gmail is true, nor mail
// when it is false. The other pointer is not used.
bool loginDlg::createAccount(const QString& address, bool gmail, const userAccountSetting* mail,
                             const gmailAccountSetting* gmailRecord)
{
    const QString storeFile = operateDB::storeFilePath(address);
    const QString folder = QFileInfo(storeFile).absolutePath();
    // Both facts have to be noted before the store is created, since undo removes only what was
    // not there now.
    const bool folderExisted = QFileInfo::exists(folder);
    const bool storeExisted = QFileInfo::exists(storeFile);

    auto undo = [&]() {
        // The connection goes first, because an open database file cannot be deleted on Windows.
        operateDB::releaseThreadConnection(address);
        // Only what this attempt made goes; a store that was there stays.
        if (!storeExisted)
            operateDB::removeStoreFiles(storeFile);
        // If the folder was new, all of it goes. If it was there but the store was not, only the
        // store's files are removed.
        if (!folderExisted)
            QDir(folder).removeRecursively();
    };

    // A connection left from a removed account (or from the login test's
    // look for a settings row) may point at a file that is gone.
    operateDB::releaseThreadConnection(address);
    bool ok = gmail ? m_store.createAccountStore(address, true) : addSqliteConnection(address);
    if (ok) {
        // The handle and the queries live inside this block, so none of them still holds the
        // connection when undo releases it.
        QSqlDatabase db = m_store.getDatabaseByConnectionName(address, operateDB::currentThreadSuffix());
        // Delete and insert share one transaction, so a failed insert brings the old settings row
        // back.
        ok = db.isOpen() && db.transaction();
        if (ok) {
            // A store left behind by a removed account is reused; its old
            // settings row gives way to the new one.
            QSqlQuery clear(db);
            ok = clear.exec(QStringLiteral("DELETE FROM %1").arg(settingTableName));
            if (!ok)
                qDebug().noquote() << QStringLiteral("clearing the settings table failed: ") + clear.lastError().text();
            // A failed delete skips the insert, and the flag picks the matching record.
            ok = ok && (gmail ? saveGmailSystemSettingsAccountSet(*gmailRecord) : saveSystemSettingsAccountSet(*mail));
            // The comma expression rolls back and then yields false, whatever the rollback
            // returns. A failed commit makes the result false too.
            ok = ok ? db.commit() : (db.rollback(), false);
        } else {
            qDebug().noquote() << QStringLiteral("the new store cannot be written: ") + db.lastError().text();
        }
    }
    // The list line last: an account is listed only when its store is whole.
    ok = ok && appendLineToDataFile(QStringLiteral("loginAccount.txt"), address);
    if (!ok) {
        qDebug() << "creating the account failed; what this attempt made is removed";
        // Cleans up before the user is told, so a new try starts from the earlier state of the
        // disk.
        undo();
        tellCreationFailed();
    }
    return ok;
}

void loginDlg::tellCreationFailed()
{
    auto* box = new MsgBox(tr("msg_title_tip", "msgTitleTip"),
                           tr("loginDlg_createFailed", "loginDlgCreateFailed"), MsgBoxWarning, true);
    m_lastMessageBox = box;
    // Does not block, so the caller returns to the page while the message is open.
    box->show();
}

#include "moc_loginQQDlg.cpp"

#include "moc_loginNetEaseDlg.cpp"
