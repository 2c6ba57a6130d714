#include "thread/ThreadIMAP.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QtDebug>

#include <algorithm>
#include <exception>

#include "mail/MimeParse.h"
#include "public/constants.h"
#include "public/mailUid.h"
#include "public/redact.h"
#include "public/storedCopy.h"
#include "thread/BatchCommitter.h"
#include "thread/ImapCurl.h"
#include "thread/ImapSocketFetch.h"
#include "thread/ImapWire.h"
#include "thread/curlSupport.h"

namespace {

// Headers asked for in one UID FETCH; a reply of this many headers is a
// few hundred kilobytes, and the stop flag is still seen between mails.
constexpr int headerBatch = 100;
// A batch is committed once it holds ten stored headers and has been open
// 200 ms: a trickle of headers is committed every ten, a fast bulk download
// about five times a second instead of after every ten (each commit waits
// for the disk), and a GUI write never waits long.
constexpr BatchCommitter::Rule headerBatchRule{10, 200, 0};

const char headerItems[] = " (UID RFC822.SIZE FLAGS BODY.PEEK[HEADER])";

} // namespace

ThreadIMAP::ThreadIMAP(QObject* parent)
    : MailReceiver(parent)
{
}

ThreadIMAP::~ThreadIMAP()
{
    requestInterruption();
    quit();
    wait();
}

void ThreadIMAP::initLoginInfo(const QString& account, const QString& password,
                               const QString& server, const QString& port)
{
    m_account = account;
    m_password = password;
    m_server = server;
    m_port = port;
    registerSecret(password);
    // The raw copies' folder, under the name the parser uses for it.
    const QString folder = QFileInfo(MimeParse::storedCopyPath(account, QStringLiteral("x"))).absolutePath();
    if (!appDataPath.isEmpty() && !account.isEmpty() && !QDir(folder).exists())
        QDir().mkpath(folder);
}

void ThreadIMAP::resetReceiveState()
{
    m_stop.storeRelaxed(0);
    m_storedCount = 0;
    m_seqToUid.clear();
}

void ThreadIMAP::slotManualStopReceiveMail()
{
    m_stop.storeRelaxed(1);
}

void ThreadIMAP::resetMailMessage(mail_message& mail)
{
    resetMailMessageHeaderOnly(mail);
}

QString ThreadIMAP::progressTextOf(const QString& displayName) const
{
    QString text = tr("mail_thdImap_boxReceiving", "mailThdImapBoxReceiving");
    return text.replace(QStringLiteral("%1"), displayName);
}

QString ThreadIMAP::baseUrl(bool useTls) const
{
    return mailUrl(useTls ? schemeImaps : schemeImap, m_server, m_port);
}

QString ThreadIMAP::folderUrl(bool useTls, const QString& serverName) const
{
    return baseUrl(useTls) + QLatin1Char('/')
           + QString::fromLatin1(imapwire::urlPathOfMailbox(serverName));
}

bool ThreadIMAP::useTlsFromStore()
{
    // Read once per run, before connecting (an unreadable row ends the run
    // instead of reading as "no TLS").
    return m_useTls;
}

QString ThreadIMAP::logPrefix() const
{
    return QStringLiteral("IMAP receive for ") + m_account + QStringLiteral(": ");
}

void ThreadIMAP::failRun(const QString& reason)
{
    if (m_failure.isEmpty()) {
        m_failure = reason;
        qDebug().noquote() << logPrefix() + QStringLiteral("the run ends: ") + reason;
    }
}

bool ThreadIMAP::runEnding() const
{
    return m_stop.loadRelaxed() || !m_failure.isEmpty();
}

void ThreadIMAP::noteCurlFailure(const MailCurlSession& curl)
{
    // Refusals of one command (a folder that cannot be selected) leave the
    // run going; a connection that failed, a login that was refused or a
    // server that stopped answering ends it at once.
    if (isConnectionFailure(curl.lastCode()))
        failRun(curl.errorText());
}

// ------------------------------------------------------------------ run

void ThreadIMAP::run()
{
    m_failure.clear();
    m_storeFailed = false;
    m_folderCounts.clear();
    auto finish = [this]() {
        if (!m_folderCounts.isEmpty())
            qInfo().noquote() << logPrefix() + QStringLiteral("stored ") + m_folderCounts.join(QStringLiteral(", "));
        m_stop.storeRelaxed(1);
        if (!m_failure.isEmpty())
            emit signalReceiveMailFailed(m_account, m_failure);
        emit signalUpdateProgressBarStepByStep(QString());
        emit signalReceiveOverAllMails(0, m_storedCount, m_account, m_lastMailId, m_lastBox);
    };
    if (m_password.isEmpty()) {
        failRun(QStringLiteral("no password"));
        finish();
        return;
    }
    // A host that cannot stand in a URL as it is would change its meaning.
    if (!isMailHostName(m_server)) {
        qDebug().noquote() << logPrefix() + QStringLiteral("the server name is not usable: ") + redactSecrets(m_server);
        failRun(QStringLiteral("unsupported server address"));
        finish();
        return;
    }
    operateDB::TransportSettings settings;
    QString storeProblem;
    if (!m_db.readTransportSettings(m_account, settings, &storeProblem)) {
        failRun(storeProblem);
        finish();
        return;
    }
    m_useTls = settings.receiveTls || isImplicitTlsPort(m_port);
    m_allowUnencrypted = settings.allowUnencrypted;

    MailCurlSession curl(m_account, m_password, m_requestTimeoutSeconds, nullptr, m_allowUnencrypted);
    m_curl = &curl;

    const QStringList folders = getReceiveBoxList();
    if (!m_listOk)
        failRun(curl.errorText().isEmpty() ? QStringLiteral("the folder list cannot be read") : curl.errorText());
    for (const QString& entry : folders) {
        if (runEnding())
            break;
        m_seqToUid.clear();
        const int bar = entry.indexOf(QLatin1Char('|'));
        const QString displayName = entry.left(bar);
        const QString serverName = entry.mid(bar + 1);
        qDebug().noquote() << logPrefix() + QStringLiteral("folder ") + serverName;
        if (!imapwire::isSendableMailboxName(serverName)) {
            qDebug().noquote() << logPrefix() + QStringLiteral("a folder name that cannot be sent, skipped: ")
                                      + serverName;
            continue;
        }
        // A standard folder the server did not list would only fail its
        // SELECT (and libcurl drops the connection after a failed one).
        if (m_listOk && (!m_listedNames.contains(serverName.toLower())
                         || m_unselectable.contains(serverName.toLower()))) {
            qDebug().noquote() << logPrefix() + QStringLiteral("a folder the server does not list, skipped: ")
                                      + serverName;
            continue;
        }
        const bool useTls = useTlsFromStore();
        const QString url = folderUrl(useTls, serverName);

        if (!fetchUIDFromServer(url, serverName)) {
            noteCurlFailure(curl);
            continue;
        }
        const bool searchOk = getMailPropertyFromServer(url, serverName);
        if (!searchOk)
            noteCurlFailure(curl);
        if (runEnding())
            break;
        const int before = m_storedCount;
        parseNewMailFromServer(displayName, serverName);
        if (m_storedCount > before)
            m_folderCounts << QStringLiteral("%1: %2").arg(serverName).arg(m_storedCount - before);
        if (searchOk && m_failure.isEmpty())
            updateLocalMailFlags(serverName);
    }

    closeHeaderSession();
    m_curl = nullptr;
    finish();
}

// --------------------------------------------------------- folder list

QStringList ThreadIMAP::getReceiveBoxList()
{
    QStringList out;
    out << tr("treeWidget_folder_inbox", "treeWidgetFolderInbox") + QLatin1Char('|') + mailboxInbox
        << tr("treeWidget_folder_draftbox", "treeWidgetFolderDraftbox") + QLatin1Char('|') + mailboxDrafts
        << tr("treeWidget_folder_sentbox", "treeWidgetFolderSentbox") + QLatin1Char('|') + mailboxSent
        << tr("treeWidget_folder_deletebox", "treeWidgetFolderDeletebox") + QLatin1Char('|')
               + mailboxDeleted
        << tr("treeWidget_folder_junkbox", "treeWidgetFolderJunkbox") + QLatin1Char('|') + mailboxJunk;
    out << getArchiveFolderFromServer(&m_listOk);
    return out;
}

QStringList ThreadIMAP::getArchiveFolderFromServer(bool* ok)
{
    *ok = false;
    std::unique_ptr<MailCurlSession> own;
    MailCurlSession* curl = m_curl;
    if (!m_curl) {
        // Called on its own, outside a run: the settings row as it is now.
        operateDB::TransportSettings settings;
        m_db.readTransportSettings(m_account, settings, nullptr, false);
        m_useTls = settings.receiveTls || isImplicitTlsPort(m_port);
        m_allowUnencrypted = settings.allowUnencrypted;
        own.reset(new MailCurlSession(m_account, m_password, m_requestTimeoutSeconds, nullptr, m_allowUnencrypted));
        curl = own.get();
    }
    const CURLcode code = curl->perform(baseUrl(useTlsFromStore()), QByteArray());
    if (code != CURLE_OK) {
        qDebug().noquote() << logPrefix() + QStringLiteral("the folder list cannot be read: ") + curl->errorText();
        return {};
    }
    *ok = true;
    m_listedNames.clear();
    m_unselectable.clear();
    for (const imapwire::Response& r : imapwire::splitResponses(curl->reply())) {
        imapwire::ListEntry e;
        if (!imapwire::parseListResponse(r, e))
            continue;
        const QString name = QString::fromUtf8(e.name).toLower();
        m_listedNames.insert(name);
        if (e.attributes.contains(QStringLiteral("\\Noselect"), Qt::CaseInsensitive)
            || e.attributes.contains(QStringLiteral("\\NonExistent"), Qt::CaseInsensitive))
            m_unselectable.insert(name);
    }
    return parseArchiveFolderList(QString::fromUtf8(curl->reply()));
}

QStringList ThreadIMAP::parseArchiveFolderList(const QString& listReply)
{
    return imapwire::archiveFolderEntries(listReply.toUtf8());
}

// ------------------------------------------------- SEARCH, SELECT, UIDs

namespace {

// Messages per UID SEARCH: libcurl refuses a reply whose response lines
// pass 300 KB in all, and takes a line whole only up to half its buffer
// (MailCurlSession::responseBufferBytes); a line of this many UIDs (at most
// 11 bytes each) stays well below both.
constexpr int searchWindow = 10000;

QByteArray windowKey(int from, int to)
{
    return QByteArray::number(from) + ':' + QByteArray::number(to);
}

} // namespace

bool ThreadIMAP::searchUids(const QString& folderUrl, const QString& serverName, const QByteArray& key,
                            QStringList& uids)
{
    uids.clear();
    // UID SEARCH: the answers name the mails themselves, not positions that
    // another client's expunge could shift.
    for (int from = 1; from <= m_exists; from += searchWindow) {
        const QByteArray range = windowKey(from, qMin(m_exists, from + searchWindow - 1));
        if (m_curl->perform(folderUrl, "UID SEARCH " + range + ' ' + key) != CURLE_OK) {
            qDebug().noquote() << logPrefix() + QStringLiteral("the search for ") + QString::fromLatin1(key)
                                      + QStringLiteral(" mails of ") + serverName + QStringLiteral(" failed: ")
                                      + m_curl->errorText();
            return false;
        }
        uids << imapwire::searchNumbers(m_curl->reply());
    }
    return true;
}

bool ThreadIMAP::getMailPropertyFromServer(const QString& folderUrl, const QString& serverName)
{
    m_flagged.clear();
    return searchUids(folderUrl, serverName, QByteArrayLiteral("UNSEEN"), m_unseen)
           && searchUids(folderUrl, serverName, QByteArrayLiteral("FLAGGED"), m_flagged);
}

bool ThreadIMAP::fetchUIDFromServer(const QString& folderUrl, const QString& serverName)
{
    m_exists = 0;
    // libcurl selects the URL's folder before the first command on it; its
    // SELECT's untagged lines (EXISTS among them, in any order) arrive with
    // the response lines, so a NOOP is enough to learn the count. When
    // libcurl had the folder selected already, the folder is selected again.
    // The same SELECT lines carry the folder's UIDVALIDITY.
    m_uidValidity = 0;
    int count = -1;
    if (m_curl->perform(folderUrl, QByteArrayLiteral("NOOP")) == CURLE_OK) {
        count = imapwire::existsCount(m_curl->responseLines());
        m_uidValidity = imapwire::uidValidity(m_curl->responseLines());
    }
    if (count < 0 || m_uidValidity == 0) {
        const QByteArray select = "SELECT " + imapwire::quoted(serverName);
        if (m_curl->perform(folderUrl, select) != CURLE_OK) {
            qDebug().noquote() << logPrefix() + QStringLiteral("the folder ") + serverName
                                      + QStringLiteral(" cannot be selected: ") + m_curl->errorText();
            return false;
        }
        count = imapwire::existsCount(m_curl->reply() + m_curl->responseLines());
        m_uidValidity = imapwire::uidValidity(m_curl->reply() + m_curl->responseLines());
    }
    if (count < 0) {
        qDebug().noquote() << logPrefix() + QStringLiteral("the select reply of ") + serverName
                                  + QStringLiteral(" has no message count, folder skipped");
        return false;
    }
    // An empty folder lists nothing: every stored mail of it is gone.
    m_exists = count;
    for (int from = 1; from <= count; from += searchWindow) {
        const QByteArray range = windowKey(from, qMin(count, from + searchWindow - 1));
        if (m_curl->perform(folderUrl, "UID SEARCH " + range) != CURLE_OK) {
            qDebug().noquote() << logPrefix() + QStringLiteral("the UID search of ") + serverName
                                      + QStringLiteral(" failed: ") + m_curl->errorText();
            m_seqToUid.clear();
            return false;
        }
        const int before = m_seqToUid.size();
        parseUIDList(from, QString::fromUtf8(m_curl->reply()));
        const int expected = qMin(count, from + searchWindow - 1) - from + 1;
        if (m_seqToUid.size() - before != expected)
            qDebug().noquote() << logPrefix()
                                      + QStringLiteral("the UID list of %1 has %2 of %3 messages")
                                            .arg(serverName)
                                            .arg(m_seqToUid.size() - before)
                                            .arg(expected);
    }
    return true;
}

void ThreadIMAP::parseUIDList(int firstSequence, const QString& searchReply)
{
    // The UIDs of a message range come in ascending order, as the messages do.
    QList<quint32> uids;
    for (const QString& n : imapwire::searchNumbers(searchReply.toUtf8()))
        uids << n.toUInt();
    std::sort(uids.begin(), uids.end());
    int seq = firstSequence;
    for (const quint32 uid : uids)
        m_seqToUid.insert(seq++, QString::number(uid));
}

void ThreadIMAP::getNewMailList(QStringList& newList, QStringList& localIds, const QString& serverName)
{
    // Stored ids are compared without regard to case, and the first stored
    // entry of an id is the one taken away. Exact matches are looked up
    // first; only what is left is compared case-insensitively.
    QHash<QString, int> exact;
    exact.reserve(localIds.size());
    for (int i = localIds.size() - 1; i >= 0; --i)
        exact.insert(localIds.at(i), i);
    QVector<bool> known(localIds.size(), false);
    struct Candidate
    {
        int seq;
        QString mailId;
    };
    QVector<Candidate> candidates;
    for (auto it = m_seqToUid.constBegin(); it != m_seqToUid.constEnd(); ++it) {
        const QString mailId = mailuid::make(serverName, it.value()).trimmed();
        const auto hit = exact.constFind(mailId);
        if (hit != exact.constEnd() && !known.at(hit.value()))
            known[hit.value()] = true;
        else
            candidates.append({it.key(), mailId});
    }
    int unmatched = int(known.count(false));
    QMultiHash<QString, int> folded;
    bool foldedBuilt = false;
    for (const Candidate& c : qAsConst(candidates)) {
        bool found = false;
        if (unmatched > 0) {
            if (!foldedBuilt) {
                for (int i = localIds.size() - 1; i >= 0; --i)
                    if (!known.at(i))
                        folded.insert(localIds.at(i).toLower(), i);
                foldedBuilt = true;
            }
            const QString key = c.mailId.toLower();
            for (auto f = folded.find(key); f != folded.end() && f.key() == key; ++f) {
                if (!known.at(f.value())) {
                    known[f.value()] = true;
                    --unmatched;
                    found = true;
                    break;
                }
            }
        }
        if (!found)
            newList << QString::number(c.seq) + QLatin1Char(' ') + c.mailId;
    }
    QStringList left;
    for (int i = 0; i < localIds.size(); ++i)
        if (!known.at(i))
            left << localIds.at(i);
    localIds = left;
}

bool ThreadIMAP::loadLocalRows(const QString& serverName)
{
    m_localFlags.clear();
    m_localRowsLoaded = false;
    QVector<operateDB::MailFlags> rows;
    QString error;
    if (!m_db.readMailFlagsOfFolder(m_account, serverName, rows, &error)) {
        failRun(QStringLiteral("the local store %1 cannot be read: %2")
                    .arg(operateDB::storeFilePath(m_account), error));
        return false;
    }
    // Only rows that stand for a server mail of this folder can have
    // vanished from it; drafts that never reached the server and other
    // local-only rows stay as they are.
    for (const operateDB::MailFlags& row : qAsConst(rows)) {
        if (mailuid::belongsToFolder(row.mailId, serverName))
            m_localFlags.insert(row.mailId, quint8((row.read ? 1 : 0) | (row.star ? 2 : 0)));
    }
    m_localRowsLoaded = true;
    return true;
}

void ThreadIMAP::removeStoredCopies(const QStringList& mailIds)
{
    for (const QString& id : mailIds)
        QFile::remove(MimeParse::storedCopyPath(m_account, id));
}

bool ThreadIMAP::checkUidValidity(const QString& serverName)
{
    // A server that names no UIDVALIDITY leaves the stored one as it is.
    if (m_uidValidity == 0)
        return true;
    quint32 stored = 0;
    bool known = false;
    QString error;
    if (!m_db.readFolderUidValidity(m_account, serverName, &stored, &known, &error)) {
        failRun(QStringLiteral("the local store %1 cannot be read: %2")
                    .arg(operateDB::storeFilePath(m_account), error));
        return false;
    }
    if (known && stored == m_uidValidity)
        return true;
    if (!known) {
        // A store from before this value was kept: its ids are taken as
        // belonging to the folder as it is now.
        if (!m_db.recordFolderUidValidity(m_account, serverName, m_uidValidity, &error)) {
            failRun(QStringLiteral("the local store %1 cannot be written: %2")
                        .arg(operateDB::storeFilePath(m_account), error));
            return false;
        }
        return true;
    }
    // The folder was made anew on the server: its UIDs now name other
    // messages. The raw copies go first, so that a failure in between
    // leaves rows without copies (dropped again next run), never copies
    // that a new mail of the same id would be read from.
    const QStringList ids = m_localFlags.keys();
    qInfo().noquote() << logPrefix()
                             + QStringLiteral("the folder %1 has a new UIDVALIDITY (%2, was %3): its %4 stored "
                                              "mails are dropped and it is received anew")
                                   .arg(serverName)
                                   .arg(m_uidValidity)
                                   .arg(stored)
                                   .arg(ids.size());
    removeStoredCopies(ids);
    if (!m_db.replaceFolderForUidValidity(m_account, serverName, ids, m_uidValidity, &error)) {
        failRun(QStringLiteral("the local store %1 cannot be written: %2")
                    .arg(operateDB::storeFilePath(m_account), error));
        return false;
    }
    m_localFlags.clear();
    return true;
}

void ThreadIMAP::parseNewMailFromServer(const QString& displayName, const QString& serverName)
{
    m_localRowsLoaded = false;
    if (m_stop.loadRelaxed())
        return;
    try {
        if (!loadLocalRows(serverName))
            return;
        if (!checkUidValidity(serverName))
            return;
        QStringList localIds = m_localFlags.keys();
        QStringList newList;
        getNewMailList(newList, localIds, serverName);
        if (!localIds.isEmpty()) {
            m_db.deleteLocalMailByMailID(m_account, localIds);
            removeStoredCopies(localIds);
            for (const QString& id : qAsConst(localIds))
                m_localFlags.remove(id);
        }

        const QString progress = progressTextOf(displayName);
        emit signalUpdateProgressBarTotalNum(newList.size(), progress);
        if (!newList.isEmpty()) {
            mail_message record;
            resetMailMessage(record);
            record.qstrMailBoxType = serverName;
            if (useTlsFromStore())
                getMailHeaderFromServerSslSocket(serverName, progress, newList, record);
            else
                getMailHeaderFromServerTcpSocket(serverName, progress, newList, record);
        }
    } catch (...) {
        qDebug().noquote() << logPrefix() + QStringLiteral("the new mails of ") + serverName
                                  + QStringLiteral(" stopped on an exception");
    }
}

void ThreadIMAP::updateLocalMailFlags(const QString& serverName)
{
    // The read and star flags of the folder's server mails become the
    // server's; only rows that differ are written, so an unchanged folder
    // costs one read and no write.
    const QSet<QString> unseen(m_unseen.begin(), m_unseen.end());
    const QSet<QString> flagged(m_flagged.begin(), m_flagged.end());
    QStringList markRead, markUnread, markStar, markUnstar;
    // The rows as the comparison read them, with this run's deletions and
    // inserts; read afresh when the comparison did not run.
    if (!m_localRowsLoaded && !loadLocalRows(serverName))
        return;
    for (auto it = m_localFlags.constBegin(); it != m_localFlags.constEnd(); ++it) {
        const QString& id = it.key();
        const QString uid = mailuid::uidOf(id);
        const bool read = !unseen.contains(uid);
        const bool star = flagged.contains(uid);
        if (bool(it.value() & 1) != read)
            (read ? markRead : markUnread) << id;
        if (bool(it.value() & 2) != star)
            (star ? markStar : markUnstar) << id;
    }
    m_localRowsLoaded = false;
    m_db.setReadAndStarFlags(m_account, markRead, markUnread, markStar, markUnstar);
}

// ------------------------------------------------------ header download

void ThreadIMAP::getMailHeaderFromServerSslSocket(const QString& serverName, const QString& progressText,
                                                  const QStringList& newMailEntries, mail_message& record)
{
    downloadHeaders(true, serverName, progressText, newMailEntries, record);
}

void ThreadIMAP::getMailHeaderFromServerTcpSocket(const QString& serverName, const QString& progressText,
                                                  const QStringList& newMailEntries, mail_message& record)
{
    downloadHeaders(false, serverName, progressText, newMailEntries, record);
}

void ThreadIMAP::closeHeaderSession()
{
    if (m_headerSession) {
        m_headerSession->logout();
        m_headerSession.reset();
    }
}

bool ThreadIMAP::ensureHeaderSession(bool tls, const QString& serverName)
{
    if (m_folderChanged)
        return false;
    if (m_headerSession && (!m_headerSession->isOpen() || m_headerSessionTls != tls))
        closeHeaderSession();
    if (!m_headerSession) {
        std::unique_ptr<ImapSocketSession> session(new ImapSocketSession(m_socketWaitMs));
        const ImapEndpoint endpoint =
            ImapEndpoint::forAccount(m_server, m_port, tls, m_account, m_password, m_allowUnencrypted);
        if (!session->open(endpoint)) {
            const QString error = redactSecrets(session->errorText());
            failRun(session->failedStage() == ImapSocketSession::StageLogin
                        ? QStringLiteral("the server refused the login (user name or password): ") + error
                        : session->failedStage() == ImapSocketSession::StageConnect
                              ? QStringLiteral("the server cannot be reached: ") + error
                              : error);
            const QString over = tls ? QStringLiteral(" over TLS") : QStringLiteral(" without TLS");
            switch (session->failedStage()) {
            case ImapSocketSession::StageConnect:
                qDebug().noquote() << logPrefix() + QStringLiteral("the header connection") + over
                                          + QStringLiteral(" cannot be made: ") + error;
                break;
            case ImapSocketSession::StageGreeting:
            case ImapSocketSession::StageStartTls:
                qDebug().noquote() << logPrefix() + QStringLiteral("the header connection") + over
                                          + QStringLiteral(" failed before the login: ") + error;
                break;
            default:
                qDebug().noquote() << logPrefix() + QStringLiteral("the login of the header connection failed: ")
                                          + error;
                break;
            }
            return false;
        }
        m_socketLogins += session->loginCount();
        m_headerSession = std::move(session);
        m_headerSessionTls = tls;
    }
    if (m_headerSession->selectedMailbox() != serverName) {
        const ImapReply r = m_headerSession->select(serverName);
        if (!r.ok()) {
            qDebug().noquote() << logPrefix() + QStringLiteral("the folder ") + serverName
                                      + QStringLiteral(" cannot be selected for its headers: ") + r.errorText;
            if (r.status == ImapReply::Failed)
                closeHeaderSession();
            return false;
        }
        // Made anew since the UID list was read: the UIDs asked for may name
        // other messages now. The next run sees the new value.
        const quint32 validity = imapwire::uidValidity(r.untagged);
        if (validity != 0 && m_uidValidity != 0 && validity != m_uidValidity) {
            qInfo().noquote() << logPrefix()
                                     + QStringLiteral("the folder %1 changed its UIDVALIDITY during the run (%2, "
                                                      "was %3): its headers wait for the next run")
                                           .arg(serverName)
                                           .arg(validity)
                                           .arg(m_uidValidity);
            m_folderChanged = true;
            return false;
        }
    }
    return true;
}

namespace {

struct HeaderWork
{
    quint32 uid = 0;
    QString mailId;
};

// Header data of the mails asked for, by UID. A response for any other
// message (an unsolicited FETCH, a flag update) is not taken.
QHash<quint32, imapwire::FetchData> headersByUid(const ImapReply& reply, const QSet<quint32>& wanted)
{
    QHash<quint32, imapwire::FetchData> out;
    for (const imapwire::Response& r : reply.untagged) {
        imapwire::FetchData data;
        if (!imapwire::parseFetchResponse(r, data))
            continue;
        const quint32 uid = data.uid();
        if (uid == 0 || !wanted.contains(uid) || !data.has("BODY[HEADER]"))
            continue;
        out.insert(uid, data);
    }
    return out;
}

bool hasHeaderWord(const QByteArray& header)
{
    static const QByteArray words[] = {"received", "from", "to", "subject"};
    const QByteArray lower = header.toLower();
    for (const QByteArray& w : words)
        if (lower.contains(w))
            return true;
    return false;
}

} // namespace

void ThreadIMAP::downloadHeaders(bool tls, const QString& serverName, const QString& progressText,
                                 const QStringList& newMailEntries, mail_message& record)
{
    const QString errorLog =
        logPrefix() + QStringLiteral("the header download of ") + serverName + QStringLiteral(" hit an exception");

    AccountStoreBatches batchStore(m_db, m_account, QStringLiteral("imap transaction insert new mail failed."),
                                   QStringLiteral("imap insert new mail failed:"));
    BatchCommitter batch(batchStore, headerBatchRule, logPrefix());
    m_folderChanged = false;

    // Newest first.
    QList<HeaderWork> work;
    for (int i = newMailEntries.size() - 1; i >= 0; --i) {
        const QString& entry = newMailEntries.at(i);
        if (entry.isEmpty())
            continue;
        // "<number> <mail id>"; the id holds the folder name, which may hold spaces.
        const QString mailId = entry.section(QLatin1Char(' '), 1);
        const quint32 uid = mailuid::uidNumberOf(mailId);
        if (uid == 0) {
            qDebug().noquote() << logPrefix() + QStringLiteral("a new mail without a UID, passed over: ") + entry;
            continue;
        }
        work.append({uid, mailuid::make(serverName, uid)});
    }

    int openFailures = 0;
    int copyFailuresInRow = 0;
    for (int start = 0; start < work.size() && !runEnding(); start += headerBatch) {
        const QList<HeaderWork> chunk = work.mid(start, headerBatch);
        if (!ensureHeaderSession(tls, serverName)) {
            if (m_folderChanged)
                break;
            // One more try with the next batch; then the folder waits for
            // the next run (its mails are still new then).
            if (++openFailures >= 2)
                break;
            continue;
        }
        openFailures = 0;

        QList<quint32> uids;
        QSet<quint32> wanted;
        for (const HeaderWork& w : chunk) {
            uids << w.uid;
            wanted.insert(w.uid);
        }
        QHash<quint32, imapwire::FetchData> got;
        try {
            const ImapReply reply = m_headerSession->command("UID FETCH " + imapwire::uidSet(uids) + headerItems);
            if (!reply.ok()) {
                qDebug().noquote() << logPrefix() + QStringLiteral("the header fetch in ") + serverName
                                          + QStringLiteral(" failed: ") + reply.errorText;
                if (reply.status == ImapReply::Failed) {
                    closeHeaderSession();
                    failRun(QStringLiteral("the server stopped answering or closed the connection: ")
                            + reply.errorText);
                }
            }
            got = headersByUid(reply, wanted);
            // A refused batch (one broken message, or one expunged meanwhile)
            // does not hold back the others: each missing one is asked alone.
            if (!reply.ok() && reply.status != ImapReply::Failed && chunk.size() > 1) {
                for (const HeaderWork& w : chunk) {
                    if (got.contains(w.uid) || m_stop.loadRelaxed() || !m_headerSession)
                        continue;
                    const ImapReply one = m_headerSession->command(
                        "UID FETCH " + QByteArray::number(w.uid) + headerItems);
                    const QHash<quint32, imapwire::FetchData> single = headersByUid(one, {w.uid});
                    for (auto it = single.constBegin(); it != single.constEnd(); ++it)
                        got.insert(it.key(), it.value());
                    if (one.status == ImapReply::Failed)
                        closeHeaderSession();
                }
            }
        } catch (...) {
            qDebug().noquote() << errorLog;
        }
        if (got.size() < chunk.size())
            qDebug().noquote() << logPrefix()
                                      + QStringLiteral("%1 of %2 headers received in %3")
                                            .arg(got.size())
                                            .arg(chunk.size())
                                            .arg(serverName);

        // What arrived whole is stored even when the connection failed
        // after it; only a stop, the store or the disk ends this at once.
        for (const HeaderWork& w : chunk) {
            if (m_stop.loadRelaxed() || m_storeFailed || m_folderChanged)
                break;
            bool haveData = got.contains(w.uid);
            imapwire::FetchData data = got.value(w.uid);
            for (int attempt = 1; attempt <= 2; ++attempt) {
                resetMailMessage(record);
                record.qstrMailID = w.mailId;
                if (!haveData) {
                    qDebug().noquote() << logPrefix() + QStringLiteral("a header not received, passed over: ")
                                              + w.mailId;
                    break;
                }
                const QByteArray header = data.section("BODY[HEADER]");
                if (!hasHeaderWord(header)) {
                    qDebug().noquote() << logPrefix()
                                              + QStringLiteral("a header without any known field, passed over: ")
                                              + w.mailId;
                    break;
                }
                try {
                    const qint64 size = data.size();
                    record.qstrMailSize = m_utils.getSizeWithUnit(
                        QString::number(size > 0 ? size : qint64(header.size())));
                    record.bMailReadFlag = data.hasFlag(QStringLiteral("\\Seen"));
                    record.bMailStarFlag = data.hasFlag(QStringLiteral("\\Flagged"));

                    // Without its raw copy the mail is not stored; the
                    // next run finds it new again.
                    QString why;
                    if (!writeStoredCopy(MimeParse::storedCopyPath(m_account, w.mailId), header, &why)) {
                        if (++copyFailuresInRow >= 2) {
                            failRun(why);
                            m_storeFailed = true;
                        }
                        break;
                    }
                    copyFailuresInRow = 0;

                    MimeParse parser;
                    parser.dismemberMime(m_account, header, record);
                    // The parse may not change what the server said.
                    record.qstrMailID = w.mailId;
                    record.qstrMailBoxType = serverName;
                    record.bMailAttachmentDownload = false;
                } catch (...) {
                    qDebug().noquote() << errorLog;
                }

                bool stored = false;
                try {
                    stored = batch.store(record);
                } catch (...) {
                    qDebug().noquote() << errorLog;
                }
                if (stored) {
                    ++m_storedCount;
                    m_localFlags.insert(record.qstrMailID, quint8((record.bMailReadFlag ? 1 : 0)
                                                                 | (record.bMailStarFlag ? 2 : 0)));
                    emit signalUpdateMailList(m_account, serverName, record);
                    break;
                }
                if (attempt == 2) {
                    // The same mail refused twice: when the store itself
                    // has become unusable, it will refuse the others too.
                    operateDB::TransportSettings settings;
                    QString storeProblem;
                    if (!m_db.readTransportSettings(m_account, settings, &storeProblem)) {
                        failRun(storeProblem);
                        m_storeFailed = true;
                    }
                    break;   // skipped: the next run finds it new again
                }
                if (!m_failure.isEmpty())
                    break;
                QThread::sleep(1);
                // Take the header anew.
                haveData = false;
                if (ensureHeaderSession(tls, serverName)) {
                    const ImapReply again = m_headerSession->command(
                        "UID FETCH " + QByteArray::number(w.uid) + headerItems);
                    const QHash<quint32, imapwire::FetchData> one = headersByUid(again, {w.uid});
                    haveData = one.contains(w.uid);
                    data = one.value(w.uid);
                    if (again.status == ImapReply::Failed)
                        closeHeaderSession();
                }
            }
            emit signalUpdateProgressBarStepByStep(progressText);
        }
    }

    m_lastMailId = record.qstrMailID;
    m_lastBox = record.qstrMailBoxType;
    batch.finish();
}
