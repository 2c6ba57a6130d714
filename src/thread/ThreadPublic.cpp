#include "thread/ThreadPublic.h"

#include "platform/crashHandler.h"
#include "public/constants.h"
#include "public/redact.h"

#include <QDir>
#include <QtDebug>

ThreadPublic::ThreadPublic(QString account, int mode, QString password, QString server, QString port,
                           QObject* parent)
    : QThread(parent)
    , m_mode(mode)
    , m_account(account)
    , m_password(password)
    , m_server(server)
    , m_port(port)
{
    if (m_password.isEmpty() && !m_account.isEmpty()) {
        const QString columns = mode == ModeSendMail ? QStringLiteral("password,sendserver,sendport")
                                                     : QStringLiteral("password,recserver,recport");
        const QList<QVariant> values = m_store.getMultiValueFromDB(m_account, settingTableName, columns);
        if (values.size() == 3) {
            bool opened = true;
            m_password = getUserAccountInfo::decryptSettingValue(values.at(0).toString(), &opened);
            if (!opened) {
                m_password.clear();
                m_passwordProblem = QStringLiteral(
                    "the stored password cannot be opened with this installation's settings key; sign in again");
            }
            m_server = values.at(1).toString();
            m_port = values.at(2).toString();
        }
    }
    if (!m_account.isEmpty())
        m_allowUnencrypted = m_store.allowsUnencryptedConnection(m_account);
    registerSecret(m_password);
    QBreakpadHandler::instance()->setDumpPath(dumpFolderOfToday());
}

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

void ThreadPublic::setReceivers(QString receivers)
{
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

void ThreadPublic::slotStopThreadByManual()
{
    m_stop = true;
}

QString ThreadPublic::jobTag() const
{
    return m_account + QString::number(m_mode);
}

QString ThreadPublic::messageFilePath(const QString& sendingMailId)
{
    return appDataPath + QStringLiteral("/") + tmpFolderName + sendingMailId + emlSuffix;
}

void ThreadPublic::run()
{
    QString result = resultSuccess;
    const QString tag = jobTag();
    qDebug().noquote() << QStringLiteral("thdpubnum--") + tag;

    if (!m_passwordProblem.isEmpty() && usesMailServer(m_mode)) {
        qDebug().noquote() << QStringLiteral("job refused before connecting: ") + tag + QStringLiteral(", ")
                                  + m_passwordProblem;
        refuseWithoutPassword(m_passwordProblem);
        m_stop = true;
        return;
    }

    switch (m_mode) {
    case ModeLoginTest:
        loginAuth();
        break;
    case ModeNothing:
        break;
    case ModeSendMail: {
        const bool sent = smtpSend();
        emit signalSendMailSuccessStatus(m_account, m_sendingMailId, sent, m_receivers);
        break;
    }
    case ModeKeyPair:
        result = getRSAKeysFromServer();
        emit signalThreadPublicProcessOver(m_account, result);
        break;
    case ModeVersionCheck:
        emit signalCheckNewVersionOver(checkNewVersionFromServer());
        break;
    case ModeSecurityCodeFlag:
        getSafeCodeStateFromServer();
        break;
    case ModeLockList:
        getLockMailListFromServer();
        break;
    case ModeBlacklist:
        getBlackListFromServer();
        break;
    case ModeBlacklistUpdate:
        updateBlackListOnServer();
        break;
    case ModeNetworkSettings:
        getProxyAddressFromServer();
        break;
    case ModeAccountToken: {
        // No window waits for this token; the job only refreshes it.
        QString token;
        getTokenForUser(token);
        break;
    }
    case ModeFolderList: {
        bool listOk = false;
        result = getMailRootFolder(&listOk);
        if (listOk)
            modLocalDatabaseAll(result);
        emit signalGetUIDListOver(tag, result);
        break;
    }
    case ModeSeenFlag:
    case ModeStarFlag:
    case ModeDeletedFlag:
        result = updateMailPropertyState(QStringLiteral("STORE "),
                                         QStringLiteral(" ") + m_flagSign + QStringLiteral("Flags \\") + m_flagWord);
        emit signalThreadPublicProcessOver(tag + m_mailIds.join(QLatin1Char(',')), result);
        break;
    case ModeCopy:
    case ModeMove:
        result = updateMailPropertyState(QStringLiteral("COPY "), QStringLiteral(" ") + m_targetFolder);
        emit signalThreadPublicProcessOver(tag + m_mailIds.join(QLatin1Char(',')), result);
        break;
    case ModeDraftUpload: {
        const bool stored = sendDraftToServer();
        if (stored)
            updateDraftMailID();
        emit signalSendDraftSuccessStatus(m_sendingMailId, stored);
        break;
    }
    case ModeCreateFolder:
        result = operateOnFolder(QStringLiteral("CREATE "));
        emit signalThreadPublicProcessOver(tag + m_folderArgument, result);
        break;
    case ModeDeleteFolder:
        result = operateOnFolder(QStringLiteral("DELETE "));
        emit signalThreadPublicProcessOver(tag + m_folderArgument, result);
        break;
    case ModeRenameFolder: {
        result = operateOnFolder(QStringLiteral("RENAME "));
        bool listOk = false;
        if (!result.startsWith(QLatin1String(resultError))) {
            result = getMailRootFolder(&listOk);
            if (listOk)
                modLocalDatabaseRename(result);
        }
        emit signalThreadPublicProcessOver(tag + m_folderArgument, result);
        break;
    }
    case ModePopDelete:
        result = deleteMailFromPopServer();
        emit signalThreadPublicProcessOver(tag + m_mailIds.join(QLatin1Char(',')), result);
        break;
    case ModeFetchMessage:
        result = getMailBodyFromServer();
        emit signalGetMailForImapOver(m_account, objectName(), result);
        break;
    default:
        break;
    }

    m_stop = true;
    qDebug().noquote() << QStringLiteral("exitThreadPublic---") + tag;
}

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
        emit signalThreadPublicProcessOver(tag + m_folderArgument, error);
        break;
    default:
        emit signalThreadPublicProcessOver(tag + m_mailIds.join(QLatin1Char(',')), error);
        break;
    }
}
