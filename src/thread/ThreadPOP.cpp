#include "thread/ThreadPOP.h"

#include "mail/message/MimeParse.h"
#include "public/constants.h"
#include "public/redact.h"
#include "public/storedCopy.h"
#include "thread/BatchCommitter.h"
#include "thread/curlSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRunnable>
#include <QThreadPool>
#include <QtDebug>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/types.h>

namespace {

const char* const logTagBatchInsert = "pop transaction insert new mail failed.";
const char* const logTagSingleInsert = "pop insert new mail failed:";

// Downloaded mails waiting for their parse or their turn in the store are
// bounded by their bytes, so that a mailbox of big mails does not pile up in
// memory; one mail larger than the bound still goes, alone. The bound leaves
// room for the small mails behind a big one while that one is parsed and
// stored (with less, the download waits about a quarter of the run).
constexpr size_t maxMailsInFlight = 64;
constexpr qint64 maxBytesInFlight = 12LL * 1024 * 1024;
// A server that fails this many mails in a row is taken as gone for this
// run; the mails stay unknown and the next run fetches them.
constexpr int maxConsecutiveSkips = 3;

// The start of every log line of a run.
QString logPrefix(const QString& account)
{
    return QStringLiteral("POP3 receive for ") + account + QStringLiteral(": ");
}

bool isMessageNumber(const QString& text)
{
    if (text.isEmpty() || text.size() > 10)
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// libcurl ends a POP3 body at the connection's end as well as at its
// terminating line, and reports both as success. A peer that has gone right
// after the transfer means the body was cut short.
bool peerClosed(CURL* handle)
{
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(handle, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK || socket == CURL_SOCKET_BAD)
        return true;
    char byte = 0;
    const ssize_t n = ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0)
        return false;
    if (n == 0)
        return true;
    return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
}

// Two parse threads keep up with one POP3 connection; more of them only
// compete with the download for the memory system.
int parseThreadCount()
{
    return qBound(1, QThread::idealThreadCount() - 1, 2);
}

// Reply buffers of a run, handed back by the parse threads and used again,
// so that every mail does not map and unmap fresh memory.
class ReplyBufferPool
{
public:
    std::unique_ptr<TransferBuffer> take()
    {
        QMutexLocker lock(&m_mutex);
        if (m_free.empty())
            return std::make_unique<TransferBuffer>();
        std::unique_ptr<TransferBuffer> b = std::move(m_free.back());
        m_free.pop_back();
        return b;
    }
    void give(std::unique_ptr<TransferBuffer> b)
    {
        if (!b || b->capacity > keepBelow)
            return;
        b->clear();
        QMutexLocker lock(&m_mutex);
        if (m_free.size() < keepAtMost)
            m_free.push_back(std::move(b));
    }

private:
    // Only buffers of ordinary mails are kept: a big one would stay resident
    // for the rest of the run while small mails use a corner of it.
    static constexpr size_t keepBelow = 256u * 1024;
    static constexpr size_t keepAtMost = 24;
    QMutex m_mutex;
    std::vector<std::unique_ptr<TransferBuffer>> m_free;
};

} // namespace

// One POP3 connection: its easy handle and where its requests go.
struct ThreadPOP::Session
{
    ThreadPOP* owner = nullptr;
    std::unique_ptr<CurlTransfer> transfer;
    QByteArray user;
    QByteArray password;
    QString baseUrl;
    bool useTls = false;
    QString lastError;
    bool stalled = false;          // the server went silent: nothing more is asked of it
    int lastPercent = -1;
    quint64 currentMailSize = 0;   // listed size of the mail in transfer; 0 = not known
};

// One downloaded mail on its way to the store.
struct ThreadPOP::Pending
{
    QString uid;
    QString number;
    bool headerOnly = false;
    QString sizeText;
    int failures = 0;
    QString copyError;   // why the raw copy could not be written; empty when it was
    qint64 rawSize = 0;
    std::unique_ptr<TransferBuffer> buffer;   // the received bytes, handed on without a copy
    ReplyBufferPool* pool = nullptr;          // where the buffer goes back
    QByteArray raw;                           // a view of them
    mail_message record;
    std::future<void> parsed;
};

// The download phase: the downloader thread hands mails, in mailbox order
// newest first, to the run thread, which stores and announces them.
struct ThreadPOP::Phase
{
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::unique_ptr<Pending>> ready;   // downloaded, parsing or parsed
    size_t inFlight = 0;
    qint64 bytesInFlight = 0;
    bool downloaderDone = false;

    ReplyBufferPool buffers;
    QThreadPool parsers;   // after the buffers: waits for its tasks first
    // Written by the downloader, read after it has ended.
    QString lastTakenId;
    int skipped = 0;
    bool stopped = false;
};

ThreadPOP::ThreadPOP(QObject* parent)
    : MailReceiver(parent)
{
}

ThreadPOP::~ThreadPOP()
{
    m_stop = true;
    requestInterruption();
    quit();
    wait();
}

void ThreadPOP::initLoginInfo(QString account, QString password, QString server, QString port,
                              QStringList knownIds)
{
    m_account = account;
    m_password = password;
    m_server = server;
    m_port = port;
    // A set: a big mailbox has tens of thousands of known ids.
    m_knownMailIds = QSet<QString>(knownIds.cbegin(), knownIds.cend());
    registerSecret(password);
    if (!appDataPath.isEmpty() && !account.isEmpty()) {
        const QString folder = QFileInfo(MimeParse::storedCopyPath(account, QStringLiteral("x"))).absolutePath();
        if (!QDir(folder).exists())
            QDir().mkpath(folder);
    }
}

void ThreadPOP::resetReceiveState()
{
    m_stop = false;
    m_storedCount = 0;
}

void ThreadPOP::setTlsRetryPort(const QString& port)
{
    m_tlsRetryPort = port;
}

void ThreadPOP::slotManualStopReceiveMail()
{
    m_stop = true;
}

bool ThreadPOP::stopRequested() const
{
    return m_stop.load() || m_endRun.load() || isInterruptionRequested();
}

void ThreadPOP::endRun(const QString& reason)
{
    if (!m_endRun.exchange(true)) {
        m_endReason = reason;
        qDebug().noquote() << logPrefix(m_account) + QStringLiteral("the run ends: ") + reason;
    }
}

void ThreadPOP::reportFailure(const QString& reason, int silentMs)
{
    // A stop is no failure, nor what follows from it.
    if (m_stop)
        return;
    m_runFailed = true;
    if (silentMs > 0)
        emit signalReceiveServerSilent(m_account, silentMs);
    emit signalReceiveMailFailed(m_account, reason);
}

void ThreadPOP::reportFailure(const Session& session)
{
    reportFailure(session.lastError, session.stalled ? transferStallLimitMs() : 0);
}

void ThreadPOP::noteFailure(Session& session, CURLcode code)
{
    session.lastError = session.transfer->failureReason(code);
    if (session.transfer->stalled())
        session.stalled = true;
}

void ThreadPOP::finishRun(const QString& lastMailId, const QString& lastBox)
{
    // The connection goes before the end signal: the thread ends right
    // after it, so the account's next run can start at once. A failed or
    // stopped run says no goodbye to a server that may be gone.
    if (m_session && m_session->transfer) {
        if (m_runFailed || stopRequested())
            m_session->transfer->closeWithoutGoodbye();
        m_session->transfer.reset();
    }
    emit signalReceiveOverAllMails(0, m_storedCount, m_account, lastMailId, lastBox);
}

void ThreadPOP::sleepUnlessStopped(int ms)
{
    for (int waited = 0; waited < ms && !stopRequested(); waited += 50)
        QThread::msleep(50);
}

bool ThreadPOP::openSession(Session& session)
{
    session.owner = this;
    CurlSetup setup;
    setup.allowUnencrypted = m_allowUnencrypted;
    // Progress figures, and the stop ending a transfer under way.
    setup.progress = &ThreadPOP::popProgressCallback;
    setup.progressData = &session;
    session.transfer.reset(new CurlTransfer(setup));
    if (!session.transfer->isValid())
        return false;
    CURL* h = session.transfer->handle();
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "pop3,pop3s");
    session.user = curlText(m_account);
    session.password = curlText(m_password);
    curl_easy_setopt(h, CURLOPT_USERNAME, session.user.constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, session.password.constData());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteMemoryCallback);
    session.useTls = m_useTls;
    session.baseUrl = mailUrl(m_useTls ? schemePop3s : schemePop3, m_server, m_port);
    return true;
}

void ThreadPOP::run()
{
    if (m_password.isEmpty()) {
        qDebug().noquote() << logPrefix(m_account) + QStringLiteral("no password");
        emit signalReceiveMailFailed(m_account, QStringLiteral("no password"));
        emit signalReceiveOverAllMails(0, m_storedCount, m_account, QString(), QString());
        return;
    }
    if (!isMailHostName(m_server)) {
        qDebug().noquote() << logPrefix(m_account) + QStringLiteral("the server name is not usable: ")
                                  + redactSecrets(m_server);
        emit signalReceiveMailFailed(m_account, QStringLiteral("unsupported server address"));
        emit signalReceiveOverAllMails(0, m_storedCount, m_account, QString(), QString());
        return;
    }
    m_endRun = false;
    m_endReason.clear();
    m_runFailed = false;
    // The store must take mails before the server is asked for any; its
    // settings row decides TLS, so nothing is guessed when it is unreadable.
    operateDB::TransportSettings settings;
    QString storeProblem;
    if (!m_store.readTransportSettings(m_account, settings, &storeProblem)) {
        emit signalReceiveMailFailed(m_account, storeProblem);
        emit signalReceiveOverAllMails(0, m_storedCount, m_account, QString(), QString());
        return;
    }
    // A port that only speaks TLS is reached over TLS at once.
    m_useTls = settings.receiveTls || isImplicitTlsPort(m_port);
    m_allowUnencrypted = settings.allowUnencrypted;

    Session session;
    if (!openSession(session)) {
        qDebug().noquote() << logPrefix(m_account) + QStringLiteral("no transfer handle");
        emit signalReceiveMailFailed(m_account, QStringLiteral("no transfer handle"));
        emit signalReceiveOverAllMails(0, m_storedCount, m_account, QString(), QString());
        return;
    }
    m_session = &session;

    // LIST, UIDL and the downloads share this one connection, so the
    // message numbers of the listing are those of the downloads.
    QStringList sizeList = getMailSizeListFromServer(session);
    if (sizeList.isEmpty()) {
        qDebug().noquote() << logPrefix(m_account) + QStringLiteral("the server listed no mail");
        if (!session.lastError.isEmpty())
            reportFailure(session);
        finishRun(QString(), QString());
        m_session = nullptr;
        return;
    }
    const QString uidl = getUIDFromServer(session);
    QStringList uidList;
    getNewMailList(uidl, uidList, sizeList);
    if (uidList.isEmpty()) {
        if (!session.lastError.isEmpty())
            reportFailure(session);
        finishRun(QString(), QString());
        m_session = nullptr;
        return;
    }
    emit signalUpdateProgressBarTotalNum(uidList.size(), QString());
    parseNewMailFromServer(uidList, sizeList);
    m_session = nullptr;
}

bool ThreadPOP::listTransfer(Session& session, const char* customRequest, QByteArray& reply)
{
    CURL* h = session.transfer->handle();
    TransferBuffer buffer;
    curl_easy_setopt(h, CURLOPT_URL, session.baseUrl.toUtf8().constData());
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, customRequest);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &buffer);
    session.currentMailSize = 0;
    session.lastPercent = 0;   // no progress figures for the listing
    const CURLcode res = session.transfer->perform();
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 0L);
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
    reply = buffer.bytes();
    if (res != CURLE_OK) {
        noteFailure(session, res);
        return false;
    }
    return true;
}

QStringList ThreadPOP::getMailSizeListFromServer(Session& session)
{
    QByteArray reply;
    if (!listTransfer(session, nullptr, reply))
        qDebug().noquote() << logPrefix(m_account) + QStringLiteral("the mail list (LIST) failed: ")
                                  + session.lastError;
    const QString text = QString::fromUtf8(reply);
    if (!text.contains(QLatin1String("\r\n")))
        return QStringList();
    return text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

QString ThreadPOP::getUIDFromServer(Session& session)
{
    QByteArray reply;
    if (!listTransfer(session, "UIDL", reply))
        qDebug().noquote() << logPrefix(m_account) + QStringLiteral("the mail ids (UIDL) failed: ") + session.lastError;
    return QString::fromUtf8(reply);
}

void ThreadPOP::getNewMailList(const QString& uidlText, QStringList& uidList, QStringList& sizeList)
{
    if (uidlText.isEmpty() || !uidlText.contains(QLatin1String("\r\n")))
        return;
    uidList = uidlText.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (int i = uidList.size() - 1; i >= 0; --i) {
        const QString& line = uidList.at(i);
        const QStringList tokens = line.split(QLatin1Char(' '));
        const QString uid = tokens.size() > 1 ? tokens.at(1) : line;
        if (m_knownMailIds.contains(uid)) {
            uidList.removeAt(i);
            if (i < sizeList.size())
                sizeList.removeAt(i);
        }
    }
}

bool ThreadPOP::downloadMail(Session& session, const QString& number, bool headerOnly, TransferBuffer& buffer)
{
    CURL* h = session.transfer->handle();
    buffer.clear();
    session.lastPercent = -1;
    QByteArray command;
    if (headerOnly) {
        // libcurl would append the URL's message number to a custom command
        // ("TOP n 0 n"), so TOP goes to the mailbox itself.
        command = "TOP " + number.toLatin1() + " 0";
        curl_easy_setopt(h, CURLOPT_URL, session.baseUrl.toUtf8().constData());
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, command.constData());
    } else {
        curl_easy_setopt(h, CURLOPT_URL, (session.baseUrl + QLatin1Char('/') + number).toUtf8().constData());
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
    }
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &buffer);
    const CURLcode res = session.transfer->perform();
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
    if (res != CURLE_OK) {
        noteFailure(session, res);
        return false;
    }
    if (peerClosed(h)) {
        session.lastError = QStringLiteral("the connection ended before the end of the mail");
        return false;
    }
    return true;
}

bool ThreadPOP::fetchMail(Session& session, const QString& number, bool headerOnly, TransferBuffer& buffer)
{
    if (downloadMail(session, number, headerOnly, buffer))
        return true;
    qDebug().noquote() << logPrefix(m_account) + QStringLiteral("a mail download failed: ") + session.lastError;
    // A silent server is no plain server that refuses: TLS would not help.
    if (session.useTls || stopRequested() || session.stalled)
        return false;
    // One retry over TLS, on the TLS port (never the plain one).
    const QString plainUrl = session.baseUrl;
    session.useTls = true;
    session.baseUrl = mailUrl(schemePop3s, m_server, m_tlsRetryPort);
    if (downloadMail(session, number, headerOnly, buffer)) {
        emit signalNotifyChangeToSSL(m_account);
        return true;
    }
    qDebug().noquote() << logPrefix(m_account) + QStringLiteral("the retry over TLS failed: ") + session.lastError;
    // TLS did not help either: the run stays on what the account says.
    session.useTls = false;
    session.baseUrl = plainUrl;
    return false;
}

void ThreadPOP::parseFetchedMail(const QString& account, Pending* pending)
{
    mail_message& record = pending->record;
    resetMailMessageForReceive(record, pending->uid);
    record.qstrMailSize = pending->sizeText;
    pending->copyError.clear();
    // Without its raw copy the mail is not stored; the next run fetches it
    // again.
    if (!appDataPath.isEmpty()
        && !writeStoredCopy(MimeParse::storedCopyPath(account, pending->uid), pending->raw, &pending->copyError))
        return;
    // The reply buffer goes back as soon as the parser has its own copy, so
    // a big mail is not held twice while its parts are decoded; at the end
    // at the latest (a failed parse).
    auto release = [pending]() {
        pending->raw = QByteArray();
        if (pending->pool)
            pending->pool->give(std::move(pending->buffer));
        pending->buffer.reset();
    };
    try {
        // The bytes as received: the parser reads every part in its own
        // charset, 8-bit parts included.
        MimeParse parser;
        parser.dismemberMime(account, pending->raw, record, release);
    } catch (const std::exception& e) {
        qDebug().noquote() << logPrefix(account) + QStringLiteral("the parse of mail ") + pending->uid
                                  + QStringLiteral(" failed: ") + QString::fromLocal8Bit(e.what());
        resetMailMessageForReceive(record, pending->uid);
        record.qstrMailSize = pending->sizeText;
    } catch (...) {
        qDebug().noquote() << logPrefix(account) + QStringLiteral("the parse of mail ") + pending->uid
                                  + QStringLiteral(" failed with an unknown exception");
        resetMailMessageForReceive(record, pending->uid);
        record.qstrMailSize = pending->sizeText;
    }
    release();
}

// The downloader thread: every new mail, newest first, over the run's
// connection, with the retry over TLS and the failed-mail path of a
// download; each mail goes to a parse thread and into the run thread's queue.
void ThreadPOP::downloadAll(Phase& phase, const QStringList& uidList, const QStringList& sizeList)
{
    Session& session = *m_session;
    int consecutiveSkips = 0;
    for (int i = uidList.size() - 1; i >= 0; --i) {
        if (stopRequested()) {
            phase.stopped = true;
            break;
        }
        const QString& line = uidList.at(i);
        if (line.isEmpty())
            continue;
        QString uid;
        QString number = line;
        if (line.contains(QLatin1Char(' '))) {
            const QStringList tokens = line.split(QLatin1Char(' '));
            number = tokens.at(0);
            uid = tokens.at(1);
        }
        phase.lastTakenId = uid;
        if (!isMessageNumber(number)) {
            qDebug().noquote() << logPrefix(m_account)
                                      + QStringLiteral("a mail without a message number, passed over: ")
                                      + redactSecrets(line);
            continue;
        }

        quint64 size = 0;
        bool headerOnly = false;
        if (!sizeList.isEmpty() && i < sizeList.size()) {
            const QString& sizeLine = sizeList.at(i);
            if (!sizeLine.contains(QLatin1Char(' ')))
                continue;
            bool ok = false;
            const qint32 listed = sizeLine.section(QLatin1Char(' '), 1, 1).toInt(&ok, 10);
            size = ok && listed > 0 ? quint64(listed) : 0;
            if (qint64(size) > headerOnlyLimit) {
                headerOnly = true;
                qDebug().noquote() << logPrefix(m_account)
                                          + QStringLiteral("a mail above the size limit, header only: ") + sizeLine;
            }
        }

        // Room in the queue first.
        {
            std::unique_lock<std::mutex> lock(phase.mutex);
            const qint64 expected = headerOnly ? 0 : qint64(size);
            while (!stopRequested() && phase.inFlight > 0
                   && (phase.inFlight >= maxMailsInFlight || phase.bytesInFlight + expected > maxBytesInFlight))
                phase.changed.wait_for(lock, std::chrono::milliseconds(100));
        }
        if (stopRequested()) {
            phase.stopped = true;
            break;
        }

        auto p = std::make_unique<Pending>();
        p->uid = uid;
        p->number = number;
        p->headerOnly = headerOnly;
        p->pool = &phase.buffers;
        p->buffer = phase.buffers.take();
        // The listed size, so that the reply is not copied while it grows.
        if (size > 0 && !headerOnly)
            p->buffer->reserve(size_t(size) + size_t(size) / 32 + 4096);
        bool fetched = false;
        for (;;) {
            session.currentMailSize = size;
            const bool ok = fetchMail(session, number, headerOnly, *p->buffer);
            if (stopRequested()) {
                phase.stopped = true;
                break;
            }
            if (ok) {
                fetched = true;
                break;
            }
            if (session.stalled || ++p->failures >= 2)
                break;
            sleepUnlessStopped(1000);
        }
        if (phase.stopped)
            break;   // the mail whose transfer was under way is not stored
        if (!fetched) {
            ++phase.skipped;
            // A server that went silent is asked nothing more in this run;
            // the mails downloaded before are still stored.
            if (session.stalled)
                break;
            if (++consecutiveSkips >= maxConsecutiveSkips) {
                qDebug().noquote() << logPrefix(m_account)
                                          + QStringLiteral("gives up after failed mails in a row: ")
                                          + session.lastError;
                break;
            }
            continue;
        }
        consecutiveSkips = 0;
        const quint64 received = quint64(p->buffer->size);
        p->sizeText = m_util.getSizeWithUnit(QString::number(size ? size : received));
        p->raw = p->buffer->view();
        p->rawSize = p->raw.size();

        auto task = std::make_shared<std::packaged_task<void()>>(
            [account = m_account, raw = p.get()]() { parseFetchedMail(account, raw); });
        p->parsed = task->get_future();
        {
            std::lock_guard<std::mutex> lock(phase.mutex);
            ++phase.inFlight;
            phase.bytesInFlight += p->rawSize;
            phase.ready.push_back(std::move(p));
        }
        phase.changed.notify_all();
        phase.parsers.start(QRunnable::create([task]() { (*task)(); }));
    }
    {
        std::lock_guard<std::mutex> lock(phase.mutex);
        phase.downloaderDone = true;
    }
    phase.changed.notify_all();
}

void ThreadPOP::parseNewMailFromServer(QStringList uidList, QStringList sizeList)
{
    qDebug().noquote() << logPrefix(m_account) + QStringLiteral("%1 new mails").arg(uidList.size());
    Session& session = *m_session;

    if (uidList.size() > 1 && sharedDnsHandle()) {
        curl_easy_setopt(session.transfer->handle(), CURLOPT_SHARE, sharedDnsHandle());
        curl_easy_setopt(session.transfer->handle(), CURLOPT_DNS_CACHE_TIMEOUT, 300L);
    }

    AccountStoreBatches batchStore(m_store, m_account, QLatin1String(logTagBatchInsert),
                                   QLatin1String(logTagSingleInsert));
    if (!batchStore.isUsable()) {
        qDebug().noquote() << logPrefix(m_account) + QStringLiteral("the local store cannot be opened");
        reportFailure(QStringLiteral("the local store cannot be opened"));
        emit signalUpdateProgressBarStepByStep(QString());
        finishRun(QString(), QString());
        return;
    }
    // Declared before the batch, whose end may still hand over rows.
    QString lastDurableId;
    BatchCommitter batch(batchStore, batchRule, logPrefix(m_account));
    // Counted and shown only once the store holds the mail for good.
    batch.setDurable([this, &lastDurableId](const mail_message& row) {
        ++m_storedCount;
        lastDurableId = row.qstrMailID;
        emit signalUpdateMailList(m_account, mailboxInbox, row);
    });

    Phase phase;
    phase.parsers.setMaxThreadCount(parseThreadCount());
    // The store of this thread runs while the next mails download.
    std::thread downloader([&]() { downloadAll(phase, uidList, sizeList); });

    // A second connection, only for the rare mail that the store refused
    // once and that is fetched again.
    Session retrySession;
    bool retryOpen = false;
    QString retryError;

    auto announce = [&](const mail_message&) { emit signalUpdateProgressBarStepByStep(QString()); };

    int storeSkipped = 0;
    int copyFailuresInRow = 0;
    for (;;) {
        std::unique_ptr<Pending> p;
        {
            std::unique_lock<std::mutex> lock(phase.mutex);
            while (phase.ready.empty() && !phase.downloaderDone) {
                // A batch left open while a slow download runs would keep a
                // write of the GUI waiting; commit what is stored by then.
                if (phase.changed.wait_for(lock, std::chrono::milliseconds(500)) == std::cv_status::timeout) {
                    lock.unlock();
                    batch.idle();
                    lock.lock();
                }
            }
            if (phase.ready.empty())
                break;
            p = std::move(phase.ready.front());
            phase.ready.pop_front();
        }
        p->parsed.wait();
        {
            std::lock_guard<std::mutex> lock(phase.mutex);
            --phase.inFlight;
            phase.bytesInFlight -= p->rawSize;
        }
        phase.changed.notify_all();

        if (m_endRun) {
            ++storeSkipped;   // the run is over: the next one fetches it
            continue;
        }
        if (!p->copyError.isEmpty()) {
            ++storeSkipped;
            retryError = p->copyError;
            if (++copyFailuresInRow >= 2)
                endRun(p->copyError);
            continue;
        }
        copyFailuresInRow = 0;

        // Everything downloaded before a stop is stored; the failed-mail
        // path's second download is server work and is left out then.
        for (;;) {
            if (batch.store(p->record)) {
                announce(p->record);
                break;
            }
            if (++p->failures >= 2 || stopRequested()) {
                ++storeSkipped;
                // The same mail refused twice: when the store itself has
                // become unusable, it will refuse the others as well.
                operateDB::TransportSettings settings;
                QString storeProblem;
                if (!stopRequested() && !m_store.readTransportSettings(m_account, settings, &storeProblem))
                    endRun(storeProblem);
                break;
            }
            sleepUnlessStopped(1000);
            if (stopRequested()) {
                ++storeSkipped;
                break;
            }
            if (!retryOpen) {
                retryOpen = openSession(retrySession);
                retrySession.useTls = session.useTls;
                retrySession.baseUrl = session.baseUrl;
            }
            p->buffer = std::make_unique<TransferBuffer>();
            p->pool = nullptr;
            retrySession.currentMailSize = 0;
            if (!retryOpen || !fetchMail(retrySession, p->number, p->headerOnly, *p->buffer)) {
                retryError = retrySession.lastError;
                ++storeSkipped;
                break;
            }
            p->raw = p->buffer->view();
            parseFetchedMail(m_account, p.get());
            if (!p->copyError.isEmpty()) {
                retryError = p->copyError;
                ++storeSkipped;
                break;
            }
        }
    }
    downloader.join();
    phase.parsers.waitForDone();
    if (phase.stopped)
        emit signalUpdateProgressBarStepByStep(QString());

    batch.finish();
    qInfo().noquote() << logPrefix(m_account)
                             + QStringLiteral("stored %1 of %2 new mails in %3")
                                   .arg(m_storedCount)
                                   .arg(uidList.size())
                                   .arg(mailboxInbox);
    if (m_endRun)
        reportFailure(m_endReason);
    else if (session.stalled)
        reportFailure(session);
    else if (retrySession.stalled)
        reportFailure(retrySession);
    else if (phase.skipped + storeSkipped > 0)
        reportFailure(session.lastError.isEmpty() ? retryError : session.lastError);
    if (retryOpen) {
        if (m_runFailed || stopRequested())
            retrySession.transfer->closeWithoutGoodbye();
        retrySession.transfer.reset();
    }
    emit signalUpdateProgressBarStepByStep(QString());
    const QString lastId = lastDurableId.isEmpty() ? phase.lastTakenId : lastDurableId;
    finishRun(lastId, lastId.isEmpty() ? QString() : mailboxInbox);
}

int ThreadPOP::popProgressCallback(void* session, curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t,
                                   curl_off_t)
{
    auto* s = static_cast<Session*>(session);
    ThreadPOP* self = s->owner;
    int percent = 0;
    if (downloadNow > 0) {
        const quint64 total = s->currentMailSize ? s->currentMailSize
                                                 : quint64(downloadTotal > 0 ? downloadTotal : 0);
        if (total > 0)
            percent = int(qMin<quint64>(100, quint64(downloadNow) * 100 / total));
    }
    // The form needs a step only when the figure changes.
    if (percent != s->lastPercent) {
        s->lastPercent = percent;
        emit self->signalDownloadSingleMailProgress(percent);
    }
    return self->stopRequested() ? 1 : 0;
}

#include "moc_ThreadPOP.cpp"
