/*
 * Runs one mail, folder or account job per object on a worker thread and reports the outcome
 * through signals. The constructor fills in missing login data from the settings row, the setters
 * add the job's own input, and start() leads to run(), which packs the login data into a
 * JobContext, calls the matching function of the jobs namespace and emits what it returns. The
 * setters take no lock, so they belong before start(); only the three atomic flags for stop, abort
 * and cancel are meant to change during a job. Folder and mail jobs answer with a key built from
 * account, mode and arguments, which tells a receiver which job has ended.
 */
#include "thread/ThreadPublic.h"

#include "platform/crashHandler.h"
#include "public/constants.h"
#include "public/mailUid.h"
#include "public/getUserAccountInfo.h"
#include "public/operateDB.h"
#include "public/redact.h"
#include "thread/jobs/AccountServerJobs.h"
#include "thread/jobs/DraftJobs.h"
#include "thread/jobs/ImapJobs.h"
#include "thread/jobs/MailJobs.h"
#include "thread/jobs/PopDeleteJob.h"

#include <QDir>
#include <QtDebug>

// Runs in the creating thread, so the settings are read before start() and the job works on this
// object's copies. A password that is passed in keeps the passed server and port as well.
ThreadPublic::ThreadPublic(QString account, int mode, QString password, QString server, QString port,
                           QObject* parent)
    : QThread(parent)
    , m_mode(mode)
    , m_account(account)
    , m_password(password)
    , m_server(server)
    , m_port(port)
{
    operateDB store;
    if (m_password.isEmpty() && !m_account.isEmpty()) {
        const QString columns = mode == ModeSendMail ? QStringLiteral("password,sendserver,sendport")
                                                     : QStringLiteral("password,recserver,recport");
        const QList<QVariant> values = store.getMultiValueFromDB(m_account, settingTableName, columns);
        // With anything but three values, password, server and port stay as they were passed in.
        // The indexes below follow the order of the column list above, so the two must change
        // together.
        if (values.size() == 3) {
            bool opened = true;
            m_password = getUserAccountInfo::decryptSettingValue(values.at(0).toString(), &opened);
            if (!opened) {
                // The reason is kept in place of the password, and run() refuses by that reason,
                // not by the empty password. Server and port are still taken from the row.
                m_password.clear();
                m_passwordProblem = QStringLiteral(
                    "the stored password cannot be opened with this installation's settings key; sign in again");
            }
            m_server = values.at(1).toString();
            m_port = values.at(2).toString();
        }
    }
    // Read even when a password was passed in; a later setAllowUnencrypted() replaces the value.
    if (!m_account.isEmpty())
        m_allowUnencrypted = store.allowsUnencryptedConnection(m_account);
    // Registered before start() is possible, so the secret is known by the time this job writes
    // its first log line.
    registerSecret(m_password);
    // The handler is a shared instance, so this sets the dump path for the whole process, not just
    // for this worker.
    QBreakpadHandler::instance()->setDumpPath(dumpFolderOfToday(appDataPath));
}

// Blocks until run() has returned, because a QThread must not be destroyed while it runs and the
// job still holds pointers to this object's flags. The abort flag comes first to keep that wait
// short; quit() alone would not end a run() that has no event loop.
ThreadPublic::~ThreadPublic()
{
    m_abort = true;
    requestInterruption();
    quit();
    wait();
}

void ThreadPublic::setAddOrRemoveFlag(QString sign, QString flagWord)
{
    m_flagSign = sign;
    m_flagWord = flagWord;
}

void ThreadPublic::setBlackListPara(QString address, bool add)
{
    m_blackListAddress = address;
    m_blackListAdd = add;
}

void ThreadPublic::setBoxName(QString box)
{
    m_boxName = box;
}

void ThreadPublic::setFolderOperationWait(int code)
{
    m_folderWaitCode = code;
}

void ThreadPublic::setLoginTrySSL(bool trySsl)
{
    m_loginTrySsl = trySsl;
}

void ThreadPublic::setMailIDList(QStringList ids)
{
    m_mailIds = ids;
}

void ThreadPublic::setMoveCopyPara(QString targetFolder, bool move)
{
    m_targetFolder = targetFolder;
    m_moveFlag = move;
}

void ThreadPublic::setOperateFolderName(QString folderArgument)
{
    m_folderArgument = folderArgument;
}

// For account "me", mode 12, old name "Work" and new name "Old work" the key is "me12Work Old
// work". The receiver has to build the same text to recognise the job.
QString ThreadPublic::folderJobKey() const
{
    if (m_mode == ModeRenameFolder && !m_renameTo.isEmpty())
        return jobTag() + m_folderArgument + QLatin1Char(' ') + m_renameTo;
    return jobTag() + m_folderArgument;
}

void ThreadPublic::setRenameFolderNames(QString oldServerName, QString newServerName)
{
    m_folderArgument = oldServerName;
    m_renameTo = newServerName;
}

void ThreadPublic::setReceivers(QString receivers)
{
    // The caller's text stays untouched, since the parameter is a copy. "a,b" CR LF "c" becomes
    // "a;b;c". Trimming comes last, so a CR LF at the end has already turned into ";" and remains.
    receivers.replace(QLatin1Char(','), QLatin1Char(';'));
    receivers.replace(QLatin1String("\r\n"), QLatin1String(";"));
    m_receivers = receivers.trimmed();
}

void ThreadPublic::setSendSSL(bool sendSsl)
{
    m_sendSsl = sendSsl;
}

void ThreadPublic::setSendingMailID(QString mailId)
{
    m_sendingMailId = mailId;
}

void ThreadPublic::setTlsRetryPort(QString port)
{
    m_tlsRetryPort = port;
}

void ThreadPublic::setAllowUnencrypted(bool allow)
{
    m_allowUnencrypted = allow;
}

// Called from another thread while run() works, hence the atomic flag. Nothing resets it, so a
// stop set before start() is already visible to the job.
void ThreadPublic::slotStopThreadByManual()
{
    m_stop = true;
}

void ThreadPublic::abortTransferByManual()
{
    m_stop = true;
    m_abort = true;
}

void ThreadPublic::cancelTransferByManual()
{
    m_stop = true;
    m_cancel = true;
}

QString ThreadPublic::jobTag() const
{
    return m_account + QString::number(m_mode);
}

QString ThreadPublic::messageFilePath(const QString& sendingMailId)
{
    return jobs::messageFilePath(sendingMailId);
}

QString ThreadPublic::uidOfMailId(const QString& mailId)
{
    return mailuid::uidOf(mailId);
}

void ThreadPublic::diffArchiveLists(const QString& stored, const QString& fresh, QString& vanished, QString& added)
{
    jobs::diffArchiveLists(stored, fresh, vanished, added);
}

QStringList ThreadPublic::sequenceNumbersOfMails(const QStringList& mailIds, const QStringList& pairs)
{
    return jobs::sequenceNumbersOfMails(mailIds, pairs);
}

// Runs the job in the caller's thread without start(), using the same context as run(). On failure
// the caller's token keeps its old value.
bool ThreadPublic::getTokenForUser(QString& token)
{
    const jobs::JobResult result = jobs::runAccountToken(jobContext());
    if (result.ok)
        token = result.text;
    return result.ok;
}

QString ThreadPublic::jobName(int mode)
{
    static const char* const names[] = {
        "Login test", "Folder list", "Read-flag change", "Star-flag change", "Delete-flag change", "Copy",
        "Move", "No job", "Send", "Draft upload", "Folder create", "Folder delete", "Folder rename",
        "POP3 delete", "Message fetch", "Key pair", "Version check", "Security-code flag", "Lock list",
        "Blacklist", "Blacklist update", "Network settings", "Account token"};
    // The bound comes from the table itself, so a new mode needs an entry at its own index. With
    // 23 entries, mode 23 or a negative one gives "Unknown job" and the number instead of reading
    // outside the table.
    if (mode < 0 || mode >= int(sizeof names / sizeof names[0]))
        return QStringLiteral("Unknown job %1").arg(mode);
    return QString::fromLatin1(names[mode]);
}

// The login data goes in by value, but the three flags go in as pointers, so a job under way sees
// a stop, abort or cancel made later. The context must therefore not outlive this object.
jobs::JobContext ThreadPublic::jobContext() const
{
    jobs::JobContext context;
    context.job = jobName(m_mode);
    context.account = m_account;
    context.password = m_password;
    context.server = m_server;
    context.port = m_port;
    context.tlsRetryPort = m_tlsRetryPort;
    context.allowUnencrypted = m_allowUnencrypted;
    context.abort = &m_abort;
    context.stop = &m_stop;
    context.cancel = &m_cancel;
    return context;
}

// The ids keep the order given to setMailIDList(), so the same mails in another order give a
// different key. Without ids the key is just jobTag().
QString ThreadPublic::mailsTag() const
{
    return jobTag() + m_mailIds.join(QLatin1Char(','));
}

void ThreadPublic::run()
{
    const QString tag = jobTag();
    const jobs::JobContext context = jobContext();
    qDebug().noquote() << context.logLine(QStringLiteral("started (mode %1)").arg(m_mode));

    // Only modes that log in to a mail server are refused; the other modes go on even when the
    // stored password could not be opened. The refusal still emits an end signal, so a waiting
    // window is not left hanging.
    if (!m_passwordProblem.isEmpty() && usesMailServer(m_mode)) {
        qDebug().noquote() << context.logLine(QStringLiteral("refused before connecting, ") + m_passwordProblem);
        refuseWithoutPassword(m_passwordProblem);
        m_stop = true;
        return;
    }

    // The signals are emitted from the worker thread; with the default connection type, receivers
    // living in another thread get them queued.
    switch (m_mode) {
    case ModeLoginTest: {
        const jobs::LoginTestResult r = jobs::runLoginTest(context, {m_loginTrySsl});
        emit signalLoginAuthOver(m_account, r.result.text, m_loginTrySsl, r.tlsUsed);
        break;
    }
    case ModeSendMail: {
        const jobs::SendMailResult r = jobs::runSendMail(context, {m_sendingMailId, m_receivers, m_sendSsl});
        // Sent before the status signal, so receivers in one thread learn of the switch to TLS
        // before they learn how the send ended.
        if (r.switchedToTls)
            emit signalNotifyChangeToSSL(m_account);
        emit signalSendMailSuccessStatus(m_account, m_sendingMailId, r.result.ok, m_receivers);
        break;
    }
    case ModeKeyPair:
        // The window waits only for the end: the signal carries no text.
        jobs::runKeyPair(context);
        emit signalThreadPublicProcessOver(m_account, QString());
        break;
    case ModeVersionCheck:
        emit signalCheckNewVersionOver(jobs::runVersionCheck().ok);
        break;
    case ModeSecurityCodeFlag:
        // This mode emits no signal of its own, nor do the two blacklist modes, the network
        // settings and the account token; their end shows only in QThread's finished().
        jobs::runSecurityCodeFlag(context);
        break;
    case ModeLockList: {
        const jobs::LockListResult r = jobs::runLockList(context);
        // An empty list emits nothing, so no receiver may count on this signal to learn that the
        // job is over.
        if (!r.names.isEmpty())
            emit signalGetSecurityListOver(m_account, r.names);
        break;
    }
    case ModeBlacklist:
        jobs::runBlacklist(context);
        break;
    case ModeBlacklistUpdate:
        jobs::runBlacklistUpdate(context, {m_blackListAddress, m_blackListAdd});
        break;
    case ModeNetworkSettings:
        jobs::runNetworkSettings();
        break;
    case ModeAccountToken:
        // No window waits for this token; the job only refreshes it.
        jobs::runAccountToken(context);
        break;
    case ModeFolderList:
        emit signalGetUIDListOver(tag, jobs::runFolderList(context).text);
        break;
    case ModeSeenFlag:
    case ModeStarFlag:
    case ModeDeletedFlag:
        emit signalThreadPublicProcessOver(
            mailsTag(), jobs::runMailChange(context, {m_boxName, m_mailIds, jobs::FlagChange{m_flagSign, m_flagWord}}).text);
        break;
    case ModeCopy:
    case ModeMove:
        emit signalThreadPublicProcessOver(
            mailsTag(),
            jobs::runMailChange(context, {m_boxName, m_mailIds, jobs::CopyChange{m_targetFolder, m_moveFlag}}).text);
        break;
    case ModeDraftUpload: {
        const jobs::JobResult r = jobs::runDraftUpload(context, m_sendingMailId);
        // A successful upload returns either the plain success text or the draft's new id; only an
        // id is announced, and before the status signal, so the id is known when the draft counts
        // as stored.
        if (r.ok && r.text != resultSuccess)
            emit signalDraftStoredAs(m_sendingMailId, r.text);
        emit signalSendDraftSuccessStatus(m_sendingMailId, r.ok);
        break;
    }
    case ModeCreateFolder:
    case ModeDeleteFolder:
    case ModeRenameFolder: {
        // The case labels admit just these three modes, so the last branch can only be the rename.
        const jobs::FolderCommand command = m_mode == ModeCreateFolder   ? jobs::FolderCommand::Create
                                            : m_mode == ModeDeleteFolder ? jobs::FolderCommand::Delete
                                                                         : jobs::FolderCommand::Rename;
        emit signalThreadPublicProcessOver(
            folderJobKey(), jobs::runFolderCommand(context, {command, m_folderArgument, m_renameTo, m_folderWaitCode}).text);
        break;
    }
    case ModePopDelete:
        emit signalThreadPublicProcessOver(mailsTag(), jobs::runPopDelete(context, m_mailIds).text);
        break;
    case ModeFetchMessage:
        // The mail id travels as the thread's object name, which has to be set before start().
        emit signalGetMailForImapOver(m_account, objectName(), jobs::runMessageFetch(context, objectName()).text);
        break;
    case ModeNothing:
    default:
        break;
    }

    // Set after the signal on the refused path as well. An object started a second time would
    // begin with its stop flag already set.
    m_stop = true;
    qDebug().noquote() << context.logLine(QStringLiteral("ended (mode %1)").arg(m_mode));
}

// Decides which modes an unusable stored password blocks. A new mode that logs in to a mail server
// must be listed here, or it would go on with an empty password.
bool ThreadPublic::usesMailServer(int mode)
{
    switch (mode) {
    case ModeLoginTest:
    case ModeFolderList:
    case ModeSeenFlag:
    case ModeStarFlag:
    case ModeDeletedFlag:
    case ModeCopy:
    case ModeMove:
    case ModeSendMail:
    case ModeDraftUpload:
    case ModeCreateFolder:
    case ModeDeleteFolder:
    case ModeRenameFolder:
    case ModePopDelete:
    case ModeFetchMessage:
        return true;
    default:
        return false;
    }
}

// Mirrors the signals of run(), so a receiver handles a refusal like any failed job. A mail-server
// mode with a signal of its own needs a case here too.
void ThreadPublic::refuseWithoutPassword(const QString& why)
{
    // Each mode's own end signal, with an error result where it has one.
    const QString error = QString::fromLatin1(resultError) + QStringLiteral(": ") + why;
    const QString tag = jobTag();
    switch (m_mode) {
    case ModeLoginTest:
        emit signalLoginAuthOver(m_account, why, m_loginTrySsl, false);
        break;
    case ModeSendMail:
        emit signalSendMailSuccessStatus(m_account, m_sendingMailId, false, m_receivers);
        break;
    case ModeFolderList:
        emit signalGetUIDListOver(tag, error);
        break;
    case ModeDraftUpload:
        emit signalSendDraftSuccessStatus(m_sendingMailId, false);
        break;
    case ModeFetchMessage:
        emit signalGetMailForImapOver(m_account, objectName(), error);
        break;
    case ModeCreateFolder:
    case ModeDeleteFolder:
    case ModeRenameFolder:
        emit signalThreadPublicProcessOver(folderJobKey(), error);
        break;
    // Flag changes, copy, move and the POP3 delete end up here; their key is made of the tag and
    // the mail ids, as in run().
    default:
        emit signalThreadPublicProcessOver(mailsTag(), error);
        break;
    }
}

#include "moc_ThreadPublic.cpp"
