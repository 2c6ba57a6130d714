#include "thread/ThreadIMAP.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QtDebug>

#include <algorithm>
#include <exception>

#include "mail/message/MimeParse.h"
#include "public/constants.h"
#include "public/mailUid.h"
#include "public/redact.h"
#include "public/storedCopy.h"
#include "thread/BatchCommitter.h"
#include "thread/ImapCurl.h"
#include "thread/ImapSocketFetch.h"
#include "thread/ImapWire.h"
#include "thread/curlSupport.h"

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
    m_stop = false;
    m_storedCount = 0;
    m_seqToUid.clear();
}

void ThreadIMAP::slotManualStopReceiveMail()
{
    m_stop = true;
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

void ThreadIMAP::failRun(const QString& reason, int silentMs)
{
    if (m_failure.isEmpty()) {
        m_failure = reason;
        m_failureSilentMs = silentMs;
        qDebug().noquote() << logPrefix() + QStringLiteral("the run ends: ") + reason;
    }
}

bool ThreadIMAP::runEnding() const
{
    return m_stop || !m_failure.isEmpty();
}

void ThreadIMAP::noteCurlFailure(const MailCurlSession& curl)
{
    // Refusals of one command (a folder that cannot be selected) leave the
    // run going; a connection that failed, a login that was refused or a
    // server that stopped answering ends it at once. A stop is no failure.
    if (!m_stop && isConnectionFailure(curl.lastCode()))
        failRun(curl.errorText(), curl.stalled() ? transferStallLimitMs() : 0);
}

// ------------------------------------------------------------------ run

void ThreadIMAP::run()
{
    m_skippedFolders = 0;
    m_modSeqStatus = false;
    m_failure.clear();
    m_failureSilentMs = 0;
    m_storeFailed = false;
    m_folderCounts.clear();
    auto finish = [this]() {
        if (!m_folderCounts.isEmpty())
            qInfo().noquote() << logPrefix() + QStringLiteral("stored ") + m_folderCounts.join(QStringLiteral(", "));
        m_stop = true;
        if (m_failureSilentMs > 0)
            emit signalReceiveServerSilent(m_account, m_failureSilentMs);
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

    auto curl = std::make_unique<MailCurlSession>(m_account, m_password, m_requestTimeoutSeconds, &m_stop,
                                                  m_allowUnencrypted);
    m_curl = curl.get();
    if (!m_db.readPendingFlags(m_account, m_pendingFlags))
        m_pendingFlags.clear();

    const QStringList folders = getReceiveBoxList();
    if (!m_listOk && !m_stop)
        failRun(curl->errorText().isEmpty() ? QStringLiteral("the folder list cannot be read") : curl->errorText(),
                curl->stalled() ? transferStallLimitMs() : 0);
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

        // Taken before the pass, so that a change during it shows next time.
        const QString status = folderStatusText(serverName);
        if (!status.isEmpty() && !hasPendingFlags(serverName) && folderUnchanged(serverName, status)) {
            ++m_skippedFolders;
            continue;
        }
        const bool storeFailedBefore = m_storeFailed;
        if (!status.isEmpty())
            m_db.forgetFolderSync(m_account, serverName);

        if (!fetchUIDFromServer(url, serverName)) {
            noteCurlFailure(*curl);
            continue;
        }
        pushPendingFlags(url, serverName);
        const bool searchOk = getMailPropertyFromServer(url, serverName);
        if (!searchOk)
            noteCurlFailure(*curl);
        if (runEnding())
            break;
        const int before = m_storedCount;
        parseNewMailFromServer(displayName, serverName);
        if (m_storedCount > before)
            m_folderCounts << QStringLiteral("%1: %2").arg(serverName).arg(m_storedCount - before);
        if (searchOk && m_failure.isEmpty()) {
            const bool matches = updateLocalMailFlags(serverName);
            // Only a complete pass lets the next run pass over the folder.
            QString rows;
            if (matches && !status.isEmpty() && !runEnding() && !storeFailedBefore && !m_storeFailed
                && !m_folderChanged && m_db.folderRowsFingerprint(m_account, serverName, &rows))
                m_db.recordFolderSync(m_account, serverName, status, rows);
        }
    }

    // A failed or stopped run closes its connections without a LOGOUT, and
    // they go before the end signal: the thread ends right after it, so the
    // account's next run can start at once.
    closeHeaderSession(!runEnding());
    if (runEnding())
        curl->closeWithoutGoodbye();
    m_curl = nullptr;
    curl.reset();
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
    // The login's lines came with this first request of the connection.
    m_modSeqStatus = curl->responseLines().contains("CONDSTORE");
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
// pass 300 KB in all, and takes a line whole only while it fits its buffer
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
    } else if (m_stop || isConnectionFailure(m_curl->lastCode())) {
        // A server that went silent or away is not asked again on a new
        // connection: the run ends.
        return false;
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
    // A candidate keeps its map entry, not its id: a first receive has one
    // per mail of the folder, and the id is made again when it is needed.
    auto idOf = [&serverName](QMap<int, QString>::const_iterator it) {
        return mailuid::make(serverName, it.value()).trimmed();
    };
    QVector<QMap<int, QString>::const_iterator> candidates;
    for (auto it = m_seqToUid.constBegin(); it != m_seqToUid.constEnd(); ++it) {
        const auto hit = exact.constFind(idOf(it));
        if (hit != exact.constEnd() && !known.at(hit.value()))
            known[hit.value()] = true;
        else
            candidates.append(it);
    }
    int unmatched = int(known.count(false));
    newList.reserve(newList.size() + candidates.size());
    QMultiHash<QString, int> folded;
    bool foldedBuilt = false;
    for (const auto& c : qAsConst(candidates)) {
        const QString mailId = idOf(c);
        bool found = false;
        if (unmatched > 0) {
            if (!foldedBuilt) {
                for (int i = localIds.size() - 1; i >= 0; --i)
                    if (!known.at(i))
                        folded.insert(localIds.at(i).toLower(), i);
                foldedBuilt = true;
            }
            const QString key = mailId.toLower();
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
            newList << QString::number(c.key()) % QLatin1Char(' ') % mailId;   // exact size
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
    m_insertedFlags.clear();   // a fresh read holds them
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
            m_localFlags.insert(row.mailId, flagBits(row.read, row.star));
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
    m_insertedFlags.clear();
    if (m_stop)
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
            // The entries and the sequence numbers have served the
            // comparison; a big folder's lists are not kept through the
            // download.
            const QVector<quint32> uids = newestFirstUids(newList);
            newList = QStringList();
            m_seqToUid.clear();
            downloadHeaders(useTlsFromStore(), serverName, progress, uids, record);
        }
    } catch (...) {
        qDebug().noquote() << logPrefix() + QStringLiteral("the new mails of ") + serverName
                                  + QStringLiteral(" stopped on an exception");
    }
}

QString ThreadIMAP::folderStatusText(const QString& serverName)
{
    if (!m_modSeqStatus)
        return QString();
    const QByteArray command = "STATUS " + imapwire::quoted(serverName)
                               + " (MESSAGES UIDNEXT UIDVALIDITY HIGHESTMODSEQ)";
    if (m_curl->perform(baseUrl(useTlsFromStore()), command) != CURLE_OK) {
        m_modSeqStatus = false;   // not again in this run
        return QString();
    }
    // "* STATUS name (KEY n KEY n ...)": the figures in a fixed order.
    const QByteArray lines = m_curl->reply() + '\n' + m_curl->responseLines();
    for (const QByteArray& line : lines.split('\n')) {
        if (!line.startsWith("* STATUS "))
            continue;
        const int open = line.lastIndexOf('(');
        const int close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> words = line.mid(open + 1, close - open - 1).simplified().split(' ');
        QMap<QByteArray, QByteArray> values;
        for (int i = 0; i + 1 < words.size(); i += 2)
            values.insert(words.at(i).toUpper(), words.at(i + 1));
        static const char* const keys[] = {"MESSAGES", "UIDNEXT", "UIDVALIDITY", "HIGHESTMODSEQ"};
        QStringList parts;
        for (const char* key : keys) {
            bool ok = false;
            const qulonglong n = values.value(key).toULongLong(&ok);
            if (!ok)
                return QString();
            parts << QString::number(n);
        }
        // A server without modification sequences (0) cannot tell flag changes.
        if (parts.last() == QLatin1String("0"))
            return QString();
        return parts.join(QLatin1Char(' '));
    }
    return QString();
}

bool ThreadIMAP::folderUnchanged(const QString& serverName, const QString& status)
{
    QString server, local, rows;
    return m_db.readFolderSync(m_account, serverName, &server, &local) && server == status && !local.isEmpty()
           && m_db.folderRowsFingerprint(m_account, serverName, &rows) && rows == local;
}

bool ThreadIMAP::hasPendingFlags(const QString& serverName) const
{
    for (const operateDB::PendingFlag& p : m_pendingFlags)
        if (mailuid::belongsToFolder(p.mailId, serverName))
            return true;
    return false;
}

void ThreadIMAP::pushPendingFlags(const QString& folderUrl, const QString& serverName)
{
    m_heldRead.clear();
    m_heldStar.clear();
    QMap<QPair<QString, bool>, QStringList> changes;   // (flag, set) -> ids
    for (int i = m_pendingFlags.size() - 1; i >= 0; --i) {
        const operateDB::PendingFlag& p = m_pendingFlags.at(i);
        if (!mailuid::belongsToFolder(p.mailId, serverName))
            continue;
        if (p.flag == QLatin1String("Seen") || p.flag == QLatin1String("Flagged"))
            changes[{p.flag, p.set}] << p.mailId;
        m_pendingFlags.removeAt(i);
    }
    if (changes.isEmpty())
        return;
    // UIDs of a folder made anew name other messages: nothing is sent, the
    // folder's rows go with the UIDVALIDITY check.
    quint32 stored = 0;
    bool known = false;
    const bool sameFolder = m_uidValidity == 0
                            || (m_db.readFolderUidValidity(m_account, serverName, &stored, &known, nullptr)
                                && (!known || stored == m_uidValidity));
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        QList<quint32> uids;
        for (const QString& id : it.value())
            uids << mailuid::uidNumberOf(id);
        const QByteArray request = "UID STORE " + imapwire::uidSet(uids) + (it.key().second ? " +" : " -")
                                   + "FLAGS (\\" + it.key().first.toLatin1() + ')';
        if (sameFolder && m_curl->perform(folderUrl, request) == CURLE_OK) {
            m_db.clearPendingFlags(m_account, it.value(), it.key().first, it.key().second);
            continue;
        }
        qDebug().noquote() << logPrefix() + QStringLiteral("%1 flag changes of %2 wait for the next run")
                                                .arg(it.value().size())
                                                .arg(serverName);
        for (const QString& id : it.value())
            (it.key().first == QLatin1String("Seen") ? m_heldRead : m_heldStar).insert(id);
    }
}

bool ThreadIMAP::updateLocalMailFlags(const QString& serverName)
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
        return false;
    auto compare = [&](const QString& uid, quint8 flags, auto idOf) {
        const bool read = !unseen.contains(uid);
        const bool star = flagged.contains(uid);
        if (bool(flags & 1) != read)
            (read ? markRead : markUnread) << idOf();
        if (bool(flags & 2) != star)
            (star ? markStar : markUnstar) << idOf();
    };
    for (auto it = m_localFlags.constBegin(); it != m_localFlags.constEnd(); ++it) {
        const QString& id = it.key();
        // A change the server has not taken yet stays as it was made here.
        const bool heldRead = m_heldRead.contains(id);
        const bool heldStar = m_heldStar.contains(id);
        if (!heldRead && !heldStar) {
            compare(mailuid::uidOf(id), it.value(), [&id] { return id; });
            continue;
        }
        const QString uid = mailuid::uidOf(id);
        const bool read = heldRead ? bool(it.value() & 1) : !unseen.contains(uid);
        const bool star = heldStar ? bool(it.value() & 2) : flagged.contains(uid);
        if (bool(it.value() & 1) != read)
            (read ? markRead : markUnread) << id;
        if (bool(it.value() & 2) != star)
            (star ? markStar : markUnstar) << id;
    }
    for (const auto& row : qAsConst(m_insertedFlags))
        compare(QString::number(row.first), row.second, [&] { return mailuid::make(serverName, row.first); });
    m_localRowsLoaded = false;
    const bool whole = m_localFlags.size() + m_insertedFlags.size() == m_exists;
    m_insertedFlags.clear();
    return m_db.setReadAndStarFlags(m_account, markRead, markUnread, markStar, markUnstar) && whole;
}


#include "moc_ThreadIMAP.cpp"
