// The header download of the IMAP receiver: one socket session per run,
// the new headers of a folder asked for in batches of UID FETCH. Each header
// is written and parsed on a parse thread as soon as its response is in,
// while the next ones arrive; the next batch is asked for before this
// thread stores the one before, newest first. At most two batches are in
// memory, so a run's memory stays flat however big the folder.

#include "thread/ThreadIMAP.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QThreadPool>
#include <QtDebug>

#include <chrono>
#include <future>
#include <memory>

#include "mail/message/MimeParse.h"
#include "public/mailUid.h"
#include "public/redact.h"
#include "public/storedCopy.h"
#include "thread/BatchCommitter.h"
#include "thread/ImapSocketFetch.h"
#include "thread/ImapWire.h"

namespace {

// Headers asked for in one UID FETCH: a reply of a few hundred kilobytes.
// A refused batch is asked again one mail at a time, so it stays small.
constexpr int headerBatch = 100;
// A batch is committed once it holds ten stored headers and has been open
// 100 ms: a trickle of headers is committed every ten, a fast bulk download
// about ten times a second instead of after every ten (each commit waits
// for the disk), and a GUI write never waits long. A batch keeps its rows
// until it is committed; at a bulk download's rate 100 ms hold a few
// hundred of them (200 ms cost 2 MiB more for no measurable gain on disk).
constexpr BatchCommitter::Rule headerBatchRule{10, 100, 0};

// The structure tells whether the mail holds attachments before its body
// is fetched.
const char headerItems[] = " (UID RFC822.SIZE FLAGS BODYSTRUCTURE BODY.PEEK[HEADER])";

int parseThreadCount()
{
    // The parse is the costly part; one or two threads beside this one,
    // which reads the socket and stores.
    return qBound(1, QThread::idealThreadCount() - 1, 2);
}

// One received header on its way to the store.
struct HeaderJob
{
    quint32 uid = 0;
    QByteArray header;   // released once parsed
    qint64 bytes = 0;
    mail_message record;
    bool hasField = false;
    bool copyWritten = false;
    int structureAttachments = -1;   // from BODYSTRUCTURE: 0 or 1; -1 when absent
    QString copyError;
    std::future<void> parsed;
};

bool hasHeaderWord(const QByteArray& header)
{
    static const QByteArray words[] = {"received", "from", "to", "subject"};
    const QByteArray lower = header.toLower();
    for (const QByteArray& w : words)
        if (lower.contains(w))
            return true;
    return false;
}

// Header data of the mails asked for, by UID. A response for any other
// message (an unsolicited FETCH, a flag update) is not taken.
bool takeHeader(const imapwire::Response& r, const QSet<quint32>& wanted, imapwire::FetchData& data)
{
    if (!imapwire::parseFetchResponse(r, data))
        return false;
    const quint32 uid = data.uid();
    return uid != 0 && wanted.contains(uid) && data.has("BODY[HEADER]");
}

// On a parse thread: the raw copy, then the parse. Without its raw copy
// the mail is not stored; the next run finds it new again.
void parseHeaderJob(const QString& account, const QString& box, const QString& errorLog, HeaderJob* job)
{
    job->hasField = hasHeaderWord(job->header);
    if (!job->hasField)
        return;
    const QString mailId = job->record.qstrMailID;
    if (!writeStoredCopy(MimeParse::storedCopyPath(account, mailId), job->header, &job->copyError))
        return;
    job->copyWritten = true;
    try {
        MimeParse parser;
        parser.dismemberMime(account, job->header, job->record);
    } catch (...) {
        qDebug().noquote() << errorLog;
    }
    // The parse may not change what the server said.
    job->record.qstrMailID = mailId;
    job->record.qstrMailBoxType = box;
    job->record.bMailAttachmentDownload = false;
    // The structure knows the parts; the header only what its type promises.
    if (job->structureAttachments >= 0)
        job->record.bMailAttachMark = job->structureAttachments == 1;
    job->header = QByteArray();
}

} // namespace

QVector<quint32> ThreadIMAP::newestFirstUids(const QStringList& newMailEntries) const
{
    QVector<quint32> uids;
    uids.reserve(newMailEntries.size());
    for (int i = newMailEntries.size() - 1; i >= 0; --i) {
        const QString& entry = newMailEntries.at(i);
        if (entry.isEmpty())
            continue;
        // "<number> <mail id>"; the id holds the folder name, which may hold spaces.
        const quint32 uid = mailuid::uidNumberOf(entry.section(QLatin1Char(' '), 1));
        if (uid == 0) {
            qDebug().noquote() << logPrefix() + QStringLiteral("a new mail without a UID, passed over: ") + entry;
            continue;
        }
        uids << uid;
    }
    return uids;
}

void ThreadIMAP::getMailHeaderFromServerSslSocket(const QString& serverName, const QString& progressText,
                                                  const QStringList& newMailEntries, mail_message& record)
{
    downloadHeaders(true, serverName, progressText, newestFirstUids(newMailEntries), record);
}

void ThreadIMAP::getMailHeaderFromServerTcpSocket(const QString& serverName, const QString& progressText,
                                                  const QStringList& newMailEntries, mail_message& record)
{
    downloadHeaders(false, serverName, progressText, newestFirstUids(newMailEntries), record);
}

void ThreadIMAP::closeHeaderSession(bool politely)
{
    if (m_headerSession) {
        if (politely)
            m_headerSession->logout();
        else
            m_headerSession->close();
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
        session->setAbortCheck([this]() { return m_stop.load(); });
        const ImapEndpoint endpoint =
            ImapEndpoint::forAccount(m_server, m_port, tls, m_account, m_password, m_allowUnencrypted);
        if (!session->open(endpoint)) {
            if (session->stopped())
                return false;   // a stop is no failure
            const QString error = redactSecrets(session->errorText());
            failRun(session->stalled() ? error
                    : session->failedStage() == ImapSocketSession::StageLogin
                        ? QStringLiteral("the server refused the login (user name or password): ") + error
                        : session->failedStage() == ImapSocketSession::StageConnect
                              ? QStringLiteral("the server cannot be reached: ") + error
                              : error,
                    session->stalled() ? session->waitMs() : 0);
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

void ThreadIMAP::downloadHeaders(bool tls, const QString& serverName, const QString& progressText,
                                 const QVector<quint32>& work, mail_message& record)
{
    const QString errorLog =
        logPrefix() + QStringLiteral("the header download of ") + serverName + QStringLiteral(" hit an exception");

    AccountStoreBatches batchStore(m_db, m_account, QStringLiteral("imap transaction insert new mail failed."),
                                   QStringLiteral("imap insert new mail failed:"));
    // Declared before the batch, whose end may still hand over rows.
    QString lastDurableId;
    BatchCommitter batch(batchStore, headerBatchRule, logPrefix());
    // Counted, compared and shown only once the store holds the row for good.
    batch.setDurable([this, &lastDurableId, serverName](const mail_message& row) {
        ++m_storedCount;
        m_insertedFlags.append({mailuid::uidNumberOf(row.qstrMailID), flagBits(row.bMailReadFlag, row.bMailStarFlag)});
        lastDurableId = row.qstrMailID;
        emit signalUpdateMailList(m_account, serverName, row);
    });
    m_folderChanged = false;

    QThreadPool parsers;
    parsers.setMaxThreadCount(parseThreadCount());
    QList<std::shared_ptr<HeaderJob>> retryLater;   // refused once by the store

    QString lastId;
    int copyFailuresInRow = 0;
    const QString account = m_account;
    auto discarding = [this]() { return m_stop || m_storeFailed || m_folderChanged; };

    auto newJob = [&](quint32 uid, const imapwire::FetchData& data) {
        auto job = std::make_unique<HeaderJob>();
        job->uid = uid;
        job->header = data.section("BODY[HEADER]");
        job->bytes = job->header.size();
        resetMailMessage(job->record);
        job->record.qstrMailID = mailuid::make(serverName, uid);
        job->record.qstrMailBoxType = serverName;
        const qint64 size = data.size();
        job->record.qstrMailSize = m_utils.getSizeWithUnit(QString::number(size > 0 ? size : job->bytes));
        job->record.bMailReadFlag = data.hasFlag(QStringLiteral("\\Seen"));
        job->record.bMailStarFlag = data.hasFlag(QStringLiteral("\\Flagged"));
        if (data.has("BODYSTRUCTURE"))
            job->structureAttachments = imapwire::bodyStructureHasAttachment(data.items.value("BODYSTRUCTURE")) ? 1 : 0;
        return job;
    };

    // A stored (or passed over) header: counted, announced, progress.
    // False when the store refused it.
    auto storeJob = [&](HeaderJob& job) {
        lastId = job.record.qstrMailID;
        if (!job.hasField) {
            qDebug().noquote() << logPrefix() + QStringLiteral("a header without any known field, passed over: ")
                                      + job.record.qstrMailID;
            return true;
        }
        if (!job.copyWritten) {
            if (++copyFailuresInRow >= 2) {
                failRun(job.copyError);
                m_storeFailed = true;
            }
            return true;
        }
        copyFailuresInRow = 0;
        bool stored = false;
        try {
            stored = batch.store(job.record);
        } catch (...) {
            qDebug().noquote() << errorLog;
        }
        return stored;
    };

    // The same mail refused by the store: once more after a second, with
    // its header fetched anew; then it is skipped. Only while no command
    // is under way on the session.
    auto retryRefused = [&]() {
        while (!retryLater.isEmpty()) {
            std::shared_ptr<HeaderJob> job = retryLater.takeFirst();
            const quint32 uid = job->uid;
            const QString mailId = job->record.qstrMailID;
            bool stored = false;
            if (!discarding() && m_failure.isEmpty()) {
                QThread::sleep(1);
                if (ensureHeaderSession(tls, serverName)) {
                    const ImapReply again =
                        m_headerSession->command("UID FETCH " + QByteArray::number(uid) + headerItems);
                    imapwire::FetchData data;
                    bool got = false;
                    for (const imapwire::Response& r : again.untagged)
                        got = got || takeHeader(r, {uid}, data);
                    if (again.status == ImapReply::Failed)
                        closeHeaderSession();
                    if (got) {
                        std::unique_ptr<HeaderJob> fresh = newJob(uid, data);
                        parseHeaderJob(account, serverName, errorLog, fresh.get());
                        stored = storeJob(*fresh);
                        if (!stored) {
                            // When the store itself has become unusable, it
                            // will refuse the others too.
                            operateDB::TransportSettings settings;
                            QString storeProblem;
                            if (!m_db.readTransportSettings(m_account, settings, &storeProblem)) {
                                failRun(storeProblem);
                                m_storeFailed = true;
                            }
                        }
                    } else {
                        qDebug().noquote() << logPrefix() + QStringLiteral("a header not received, passed over: ")
                                                  + mailId;
                    }
                }
            }
            lastId = mailId;
            emit signalUpdateProgressBarStepByStep(progressText);   // skipped: the next run finds it new again
        }
    };

    // One batch of UID FETCH: its responses are read one by one, each
    // header handed to a parse thread at once.
    struct Batch
    {
        QVector<quint32> work;
        QByteArray tag;                                   // of the command on the wire
        QVector<std::shared_ptr<HeaderJob>> jobs;         // by position in work
        QHash<quint32, int> position;
        int got = 0;
        bool done = false;                                // its tagged line was read
        ImapReply::Status status = ImapReply::Failed;
        QString errorText;
    };
    auto sendBatch = [&](Batch& b) {
        QList<quint32> uids;
        for (int i = 0; i < b.work.size(); ++i) {
            uids << b.work.at(i);
            b.position.insert(b.work.at(i), i);
        }
        b.jobs.fill(nullptr, b.work.size());
        b.tag = m_headerSession->send("UID FETCH " + imapwire::uidSet(uids) + headerItems);
        return !b.tag.isEmpty();
    };
    auto take = [&](Batch& b, const imapwire::Response& r) {
        imapwire::FetchData data;
        if (!imapwire::parseFetchResponse(r, data))
            return;
        const auto at = b.position.constFind(data.uid());
        if (data.uid() == 0 || at == b.position.constEnd() || b.jobs.at(at.value()) || !data.has("BODY[HEADER]"))
            return;
        std::shared_ptr<HeaderJob> job(newJob(b.work.at(at.value()), data).release());
        auto task = std::make_shared<std::packaged_task<void()>>(
            [account, serverName, errorLog, raw = job.get()]() { parseHeaderJob(account, serverName, errorLog, raw); });
        job->parsed = task->get_future();
        b.jobs[at.value()] = job;
        ++b.got;
        parsers.start(QRunnable::create([task]() { (*task)(); }));
    };

    // One response of the batch's command; true once its tagged line came.
    auto handle = [&](Batch& b, const imapwire::Response& r) {
        if (r.isUntagged()) {
            take(b, r);
            return false;
        }
        if (r.tag().compare(b.tag, Qt::CaseInsensitive) != 0)
            return false;   // a continuation or a stale line: nothing of ours
        b.status = ImapSocketSession::statusOf(r.text, b.tag);
        if (b.status != ImapReply::Ok)
            b.errorText = QString::fromUtf8(r.text);
        b.done = true;
        return true;
    };
    // What of the next batch has arrived meanwhile goes to the parse
    // threads, so that they work while this thread stores.
    auto pollBatch = [&](Batch* b) {
        if (!b || b->done || b->tag.isEmpty() || !m_headerSession)
            return;
        imapwire::Response r;
        while (!b->done && m_headerSession->poll(r))
            handle(*b, r);
    };

    // The batches are read in turn; the next one is on its way while the
    // headers of the one before are parsed and stored. Within a batch the
    // newest mail is stored first, as the list shows them.
    int openFailures = 0;
    std::unique_ptr<Batch> current;
    int start = 0;
    while (!runEnding() && (current || start < work.size())) {
        if (!current) {
            if (!ensureHeaderSession(tls, serverName)) {
                if (m_folderChanged)
                    break;
                // One more try with the next batch; then the folder waits
                // for the next run (its mails are still new then).
                start += headerBatch;
                if (++openFailures >= 2)
                    break;
                continue;
            }
            openFailures = 0;
            current.reset(new Batch);
            current->work = work.mid(start, headerBatch);
            start += headerBatch;
            if (!sendBatch(*current))
                current->tag.clear();
        }
        Batch& b = *current;

        if (b.tag.isEmpty() && m_headerSession)
            b.errorText = m_headerSession->errorText();
        bool stoppedInside = false;
        try {
            while (!b.done && !b.tag.isEmpty()) {
                imapwire::Response r;
                if (m_stop || !m_headerSession->next(r)) {
                    if (m_stop || m_headerSession->stopped()) {
                        // The rest of the reply is not read: the session goes.
                        stoppedInside = true;
                        closeHeaderSession();
                        break;
                    }
                    b.errorText = m_headerSession->errorText();
                    break;
                }
                handle(b, r);
            }
            const ImapReply::Status status = b.status;
            const QString& errorText = b.errorText;
            if (status != ImapReply::Ok && !stoppedInside) {
                qDebug().noquote() << logPrefix() + QStringLiteral("the header fetch in ") + serverName
                                          + QStringLiteral(" failed: ") + errorText;
                if (status == ImapReply::Failed) {
                    const int silentMs =
                        m_headerSession && m_headerSession->stalled() ? m_headerSession->waitMs() : 0;
                    closeHeaderSession();
                    failRun(silentMs > 0 ? errorText
                                         : QStringLiteral("the server stopped answering or closed the connection: ")
                                               + errorText,
                            silentMs);
                }
            }
            // A refused batch (one broken message, or one expunged meanwhile)
            // does not hold back the others: each missing one is asked alone.
            if (status != ImapReply::Ok && status != ImapReply::Failed && b.work.size() > 1) {
                for (const quint32 uid : qAsConst(b.work)) {
                    if (b.jobs.at(b.position.value(uid)) || m_stop || !m_headerSession)
                        continue;
                    const ImapReply one =
                        m_headerSession->command("UID FETCH " + QByteArray::number(uid) + headerItems);
                    for (const imapwire::Response& r : one.untagged)
                        take(b, r);
                    if (one.status == ImapReply::Failed)
                        closeHeaderSession();
                }
            }
        } catch (...) {
            qDebug().noquote() << errorLog;
        }
        if (b.got < b.work.size())
            qDebug().noquote() << logPrefix()
                                      + QStringLiteral("%1 of %2 headers received in %3")
                                            .arg(b.got)
                                            .arg(b.work.size())
                                            .arg(serverName);

        // The session is idle: the place for a second try of refused mails.
        retryRefused();

        // The next batch goes out before this one is stored.
        std::unique_ptr<Batch> following;
        if (!stoppedInside && start < work.size() && !runEnding() && m_headerSession && m_headerSession->isOpen()
            && m_headerSession->selectedMailbox() == serverName) {
            following.reset(new Batch);
            following->work = work.mid(start, headerBatch);
            start += headerBatch;
            if (!sendBatch(*following))
                following->tag.clear();
        }

        // What arrived whole is stored even when the connection failed
        // after it; only a stop, the store or the disk ends this at once.
        for (int i = 0; i < b.work.size(); ++i) {
            if (discarding())
                break;
            const std::shared_ptr<HeaderJob>& job = b.jobs.at(i);
            if (!job) {
                const QString mailId = mailuid::make(serverName, b.work.at(i));
                qDebug().noquote() << logPrefix() + QStringLiteral("a header not received, passed over: ") + mailId;
                lastId = mailId;
                emit signalUpdateProgressBarStepByStep(progressText);
                continue;
            }
            pollBatch(following.get());
            job->parsed.wait();
            if (storeJob(*job))
                emit signalUpdateProgressBarStepByStep(progressText);
            else
                retryLater.append(job);
        }
        for (const std::shared_ptr<HeaderJob>& job : qAsConst(b.jobs))
            if (job)
                job->parsed.wait();   // a stop leaves some unstored; their parse still ends first
        current = std::move(following);
        if (stoppedInside)
            break;
    }
    if (current) {
        // A batch sent but not read (the run ends): the session goes with it.
        if (m_headerSession)
            m_headerSession->close();
        m_headerSession.reset();
        for (const std::shared_ptr<HeaderJob>& job : qAsConst(current->jobs))
            if (job)
                job->parsed.wait();
    }
    retryRefused();
    parsers.waitForDone();

    batch.finish();
    // The run's last mail is one the store holds, when there is one.
    if (!lastDurableId.isEmpty())
        record.qstrMailID = lastDurableId;
    else if (!lastId.isEmpty())
        record.qstrMailID = lastId;
    record.qstrMailBoxType = serverName;
    m_lastMailId = record.qstrMailID;
    m_lastBox = record.qstrMailBoxType;
}
