#include "thread/ThreadPOP.h"

#include "mail/MimeParse.h"
#include "platform/crashHandler.h"
#include "public/constants.h"
#include "public/redact.h"
#include "thread/curlSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRunnable>
#include <QSqlDatabase>
#include <QThreadPool>
#include <QVector>
#include <QtDebug>

#include <cerrno>
#include <deque>
#include <exception>
#include <future>
#include <memory>

#include <sys/socket.h>
#include <sys/types.h>

namespace {

const char* const logTagBatchInsert = "pop transaction insert new mail failed.";
const char* const logTagSingleInsert = "pop insert new mail failed:";

// Downloaded mails waiting for their parse or their turn in the store are
// bounded, so that a mailbox of big mails does not pile up in memory.
constexpr int maxMailsInFlight = 16;
constexpr qint64 maxBytesInFlight = 256LL * 1024 * 1024;
// A server that fails this many mails in a row is taken as gone for this
// run; the mails stay unknown and the next run fetches them.
constexpr int maxConsecutiveSkips = 3;

bool isMessageNumber(const QString& text)
{
    if (text.isEmpty() || text.size() > 10)
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

QString curlError(CURLcode code)
{
    return QString::fromUtf8(curl_easy_strerror(code));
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

int parseThreadCount()
{
    return qBound(1, QThread::idealThreadCount() - 1, 4);
}

} // namespace

// One downloaded mail on its way to the store.
struct ThreadPOP::Pending
{
    QString uid;
    QString number;
    bool headerOnly = false;
    QString sizeText;
    int failures = 0;
    qint64 rawSize = 0;
    QByteArray raw;
    mail_message record;
    std::future<void> parsed;
};

// The store connection of the download phase and the mails of its open
// transaction, which are announced already and must survive a roll-back.
struct ThreadPOP::Batch
{
    QSqlDatabase db;
    bool open = false;
    QVector<mail_message> uncommitted;
};

ThreadPOP::ThreadPOP(QObject* parent)
    : QThread(parent)
{
    registerMailMessageMetaType();
    QBreakpadHandler::instance()->setDumpPath(dumpFolderOfToday());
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
    m_committedCount = 0;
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
    return m_stop.load() || isInterruptionRequested();
}

void ThreadPOP::sleepUnlessStopped(int ms)
{
    for (int waited = 0; waited < ms && !stopRequested(); waited += 50)
        QThread::msleep(50);
}

void ThreadPOP::run()
{
    m_lastError.clear();
    if (m_password.isEmpty()) {
        qDebug().noquote() << QStringLiteral("pop receive without password: ") + m_account;
        emit signalReceiveMailFailed(m_account, QStringLiteral("no password"));
        emit signalReceiveOverAllMails(0, m_storedCount, m_account, QString(), QString());
        return;
    }

    if (!isMailHostName(m_server)) {
        qDebug().noquote() << QStringLiteral("pop receive: not a server name: ") + redactSecrets(m_server);
        emit signalReceiveMailFailed(m_account, QStringLiteral("unsupported server address"));
        emit signalReceiveOverAllMails(0, m_storedCount, m_account, QString(), QString());
        return;
    }
    // A port that only speaks TLS is reached over TLS at once.
    m_useTls = m_store.getVariantFromLocalDB(m_account, settingTableName, QStringLiteral("recssl")).toBool()
               || isImplicitTlsPort(m_port);
    m_baseUrl = mailUrl(m_useTls ? schemePop3s : schemePop3, m_server, m_port);

    CurlEasyHandle handle(curl_easy_init());
    if (!handle) {
        qDebug() << "pop receive: no transfer handle";
        emit signalReceiveMailFailed(m_account, QStringLiteral("no transfer handle"));
        emit signalReceiveOverAllMails(0, m_storedCount, m_account, QString(), QString());
        return;
    }
    m_curl = handle.get();
    CurlSetup setup;
    setup.connectTimeoutSeconds = 20;
    setupEasyHandle(m_curl, setup);
    curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "pop3,pop3s");
    const QByteArray user = curlText(m_account);
    const QByteArray password = curlText(m_password);
    curl_easy_setopt(m_curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(m_curl, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &ThreadPOP::popProgressCallback);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);

    QStringList sizeList = getMailSizeListFromServer();
    if (sizeList.isEmpty()) {
        qDebug() << "mailist from server is null";
        if (!m_lastError.isEmpty())
            emit signalReceiveMailFailed(m_account, m_lastError);
        m_curl = nullptr;
        emit signalReceiveOverAllMails(0, m_storedCount, m_account, QString(), QString());
        return;
    }
    const QString uidl = getUIDFromServer();
    QStringList uidList;
    getNewMailList(uidl, uidList, sizeList);
    if (uidList.isEmpty()) {
        if (!m_lastError.isEmpty())
            emit signalReceiveMailFailed(m_account, m_lastError);
        m_curl = nullptr;
        emit signalReceiveOverAllMails(0, m_storedCount, m_account, QString(), QString());
        return;
    }
    emit signalUpdateProgressBarTotalNum(uidList.size(), QString());
    parseNewMailFromServer(uidList, sizeList);
    m_curl = nullptr;
}

bool ThreadPOP::listTransfer(const char* customRequest, QByteArray& reply)
{
    TransferBuffer buffer;
    curl_easy_setopt(m_curl, CURLOPT_URL, m_baseUrl.toUtf8().constData());
    curl_easy_setopt(m_curl, CURLOPT_CUSTOMREQUEST, customRequest);
    curl_easy_setopt(m_curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, WriteMemoryCallback);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &buffer);
    m_currentMailSize = 0;
    const CURLcode res = curl_easy_perform(m_curl);
    curl_easy_setopt(m_curl, CURLOPT_TIMEOUT, 0L);
    curl_easy_setopt(m_curl, CURLOPT_CUSTOMREQUEST, nullptr);
    reply = buffer.bytes();
    if (res != CURLE_OK) {
        m_lastError = curlError(res);
        return false;
    }
    return true;
}

QStringList ThreadPOP::getMailSizeListFromServer()
{
    QByteArray reply;
    if (!listTransfer(nullptr, reply))
        qDebug().noquote() << QStringLiteral("pop get Size failed: ") + m_lastError;
    const QString text = QString::fromUtf8(reply);
    if (!text.contains(QLatin1String("\r\n")))
        return QStringList();
    return text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

QString ThreadPOP::getUIDFromServer()
{
    qDebug().noquote() << QStringLiteral("enterpopthddwl") + m_account;
    QByteArray reply;
    if (!listTransfer("UIDL", reply))
        qDebug().noquote() << QStringLiteral("get uidl none ssl failed: ") + m_lastError;
    qDebug() << "exitpopthddwl";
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

bool ThreadPOP::downloadMail(const QString& number, bool headerOnly, TransferBuffer& buffer)
{
    buffer.clear();
    m_lastPercent = -1;
    QByteArray command;
    if (headerOnly) {
        // libcurl would append the URL's message number to a custom command
        // ("TOP n 0 n"), so TOP goes to the mailbox itself.
        command = "TOP " + number.toLatin1() + " 0";
        curl_easy_setopt(m_curl, CURLOPT_URL, m_baseUrl.toUtf8().constData());
        curl_easy_setopt(m_curl, CURLOPT_CUSTOMREQUEST, command.constData());
    } else {
        curl_easy_setopt(m_curl, CURLOPT_URL, (m_baseUrl + QLatin1Char('/') + number).toUtf8().constData());
        curl_easy_setopt(m_curl, CURLOPT_CUSTOMREQUEST, nullptr);
    }
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, WriteMemoryCallback);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &buffer);
    const CURLcode res = curl_easy_perform(m_curl);
    curl_easy_setopt(m_curl, CURLOPT_CUSTOMREQUEST, nullptr);
    if (res != CURLE_OK) {
        m_lastError = curlError(res);
        return false;
    }
    if (peerClosed(m_curl)) {
        m_lastError = QStringLiteral("the connection ended before the end of the mail");
        return false;
    }
    return true;
}

bool ThreadPOP::fetchMail(const QString& number, bool headerOnly, TransferBuffer& buffer)
{
    if (downloadMail(number, headerOnly, buffer))
        return true;
    qDebug().noquote() << QStringLiteral("pop get mail failed first: ") + m_lastError;
    if (m_useTls || stopRequested())
        return false;
    // One retry over TLS, on the TLS port (never the plain one).
    const QString plainUrl = m_baseUrl;
    m_useTls = true;
    m_baseUrl = mailUrl(schemePop3s, m_server, m_tlsRetryPort);
    if (downloadMail(number, headerOnly, buffer)) {
        emit signalNotifyChangeToSSL(m_account);
        return true;
    }
    qDebug().noquote() << QStringLiteral("pop ssl get mail failed: ") + m_lastError;
    // TLS did not help either: the run stays on what the account says.
    m_useTls = false;
    m_baseUrl = plainUrl;
    return false;
}

void ThreadPOP::parseFetchedMail(const QString& account, Pending* pending)
{
    mail_message& record = pending->record;
    resetMailMessageForReceive(record, pending->uid);
    record.qstrMailSize = pending->sizeText;
    if (!appDataPath.isEmpty()) {
        QByteArray copy = pending->raw;
        copy.replace("\r\n", "\n");
        copy += '\n';
        QFile file(MimeParse::storedCopyPath(account, pending->uid));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(copy) != copy.size())
            qDebug() << "write file failed:" << file.errorString() << file.fileName();
    }
    try {
        // The bytes as received: the parser reads every part in its own
        // charset, 8-bit parts included.
        MimeParse parser;
        parser.dismemberMime(account, pending->raw, record);
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("thdpop crash info---") + QString::fromLocal8Bit(e.what());
        resetMailMessageForReceive(record, pending->uid);
        record.qstrMailSize = pending->sizeText;
    } catch (...) {
        qDebug().noquote() << QStringLiteral("thdpop crash info---unknown exception");
        resetMailMessageForReceive(record, pending->uid);
        record.qstrMailSize = pending->sizeText;
    }
    pending->raw = QByteArray();
}

bool ThreadPOP::storeRecord(Batch& batch, const mail_message& record)
{
    if (batch.open) {
        if (m_store.insertTransactionIntoLocalDB(batch.db, record, QLatin1String(logTagBatchInsert))) {
            batch.uncommitted.append(record);
            return true;
        }
        batch.db.rollback();
        batch.open = false;
        // The rolled-back mails of this batch were announced already: they
        // go back in one by one.
        for (const mail_message& earlier : qAsConst(batch.uncommitted)) {
            if (!m_store.insertMailIntoLocalDB(earlier, m_account, QLatin1String(logTagSingleInsert)))
                qDebug().noquote() << QStringLiteral("pop re-insert after roll-back failed: ") + earlier.qstrMailID;
        }
        batch.uncommitted.clear();
    }
    const bool stored = m_store.insertMailIntoLocalDB(record, m_account, QLatin1String(logTagSingleInsert));
    if (!batch.open) {
        batch.open = batch.db.transaction();
        m_committedCount = m_storedCount + (stored ? 1 : 0);
    }
    return stored;
}

void ThreadPOP::parseNewMailFromServer(QStringList uidList, QStringList sizeList)
{
    qDebug().noquote() << QStringLiteral("enter pop parse---") + m_account;

    if (uidList.size() > 1 && sharedDnsHandle()) {
        curl_easy_setopt(m_curl, CURLOPT_SHARE, sharedDnsHandle());
        curl_easy_setopt(m_curl, CURLOPT_DNS_CACHE_TIMEOUT, 300L);
    }

    Batch batch;
    batch.db = m_store.getDatabase(m_account);
    if (!batch.db.isValid() || !batch.db.isOpen()) {
        qDebug().noquote() << QStringLiteral("pop receive: the account store cannot be opened: ") + m_account;
        emit signalReceiveMailFailed(m_account, QStringLiteral("the local store cannot be opened"));
        emit signalUpdateProgressBarStepByStep(QString());
        emit signalReceiveOverAllMails(0, m_storedCount, m_account, QString(), QString());
        return;
    }
    batch.open = batch.db.transaction();

    QThreadPool parsers;
    parsers.setMaxThreadCount(parseThreadCount());
    std::deque<std::unique_ptr<Pending>> inFlight;
    qint64 bytesInFlight = 0;
    TransferBuffer buffer;
    QString lastTakenId;
    bool stopped = false;
    int skipped = 0;
    int consecutiveSkips = 0;

    auto submit = [&](std::unique_ptr<Pending> p) {
        auto task = std::make_shared<std::packaged_task<void()>>(
            [account = m_account, raw = p.get()]() { parseFetchedMail(account, raw); });
        p->parsed = task->get_future();
        p->rawSize = p->raw.size();
        bytesInFlight += p->rawSize;
        inFlight.push_back(std::move(p));
        parsers.start(QRunnable::create([task]() { (*task)(); }));
    };

    auto announce = [&](const mail_message& record) {
        ++m_storedCount;
        if (batch.open && m_storedCount - m_committedCount >= batchSize) {
            m_committedCount = m_storedCount;
            if (!batch.db.commit()) {
                qDebug() << "pop batch commit failed, storing the batch one by one";
                batch.db.rollback();
                for (const mail_message& m : qAsConst(batch.uncommitted))
                    m_store.insertMailIntoLocalDB(m, m_account, QLatin1String(logTagSingleInsert));
            }
            batch.uncommitted.clear();
            batch.open = batch.db.transaction();
        }
        emit signalUpdateMailList(m_account, mailboxInbox, record);
        emit signalUpdateProgressBarStepByStep(QString());
    };

    // Stores the oldest mail in flight; a store failure fetches it once more
    // after a second, like a failed download.
    auto storeOldest = [&]() {
        std::unique_ptr<Pending> p = std::move(inFlight.front());
        inFlight.pop_front();
        p->parsed.wait();
        bytesInFlight -= p->rawSize;
        if (stopRequested())
            return;
        for (;;) {
            if (storeRecord(batch, p->record)) {
                announce(p->record);
                return;
            }
            if (++p->failures >= 2) {
                ++skipped;
                return;
            }
            sleepUnlessStopped(1000);
            if (stopRequested())
                return;
            m_currentMailSize = 0;
            if (!fetchMail(p->number, p->headerOnly, buffer)) {
                if (!stopRequested())
                    ++skipped;
                return;
            }
            if (stopRequested())
                return;
            p->raw = buffer.bytes();
            parseFetchedMail(m_account, p.get());
        }
    };

    for (int i = uidList.size() - 1; i >= 0; --i) {
        if (stopRequested()) {
            stopped = true;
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
        lastTakenId = uid;
        if (!isMessageNumber(number)) {
            qDebug().noquote() << QStringLiteral("pop mail without a message number passed over: ")
                                      + redactSecrets(line);
            continue;
        }

        quint64 size = 0;
        bool headerOnly = false;
        if (!sizeList.isEmpty()) {
            if (i < sizeList.size()) {
                const QString sizeLine = sizeList.at(i);
                if (!sizeLine.contains(QLatin1Char(' ')))
                    continue;
                bool ok = false;
                const qint32 listed = sizeLine.section(QLatin1Char(' '), 1, 1).toInt(&ok, 10);
                size = ok && listed > 0 ? quint64(listed) : 0;
                if (qint64(size) > headerOnlyLimit) {
                    headerOnly = true;
                    qDebug().noquote() << QStringLiteral("big mail size---") + sizeLine;
                }
            }
        }

        auto p = std::make_unique<Pending>();
        p->uid = uid;
        p->number = number;
        p->headerOnly = headerOnly;
        bool fetched = false;
        for (;;) {
            m_currentMailSize = size;
            const bool ok = fetchMail(number, headerOnly, buffer);
            if (stopRequested()) {
                stopped = true;
                break;
            }
            if (ok) {
                fetched = true;
                break;
            }
            if (++p->failures >= 2)
                break;
            sleepUnlessStopped(1000);
        }
        if (stopped)
            break;
        if (!fetched) {
            ++skipped;
            if (++consecutiveSkips >= maxConsecutiveSkips) {
                qDebug().noquote() << QStringLiteral("pop receive gives up after failed mails in a row: ")
                                          + m_lastError;
                break;
            }
            continue;
        }
        consecutiveSkips = 0;
        const quint64 received = quint64(buffer.size);
        p->sizeText = m_util.getSizeWithUnit(QString::number(size ? size : received));
        p->raw = buffer.bytes();
        submit(std::move(p));

        while (!inFlight.empty()
               && (inFlight.size() >= size_t(maxMailsInFlight) || bytesInFlight > maxBytesInFlight
                   || inFlight.front()->parsed.wait_for(std::chrono::seconds(0)) == std::future_status::ready)) {
            storeOldest();
            if (stopRequested())
                break;
        }
    }
    while (!inFlight.empty()) {
        if (stopRequested()) {
            stopped = true;
            inFlight.front()->parsed.wait();
            inFlight.pop_front();
            continue;
        }
        storeOldest();
    }
    parsers.waitForDone();
    if (stopped)
        emit signalUpdateProgressBarStepByStep(QString());

    if (batch.open && !batch.db.commit()) {
        qDebug() << "pop batch commit failed, storing the batch one by one";
        batch.db.rollback();
        for (const mail_message& m : qAsConst(batch.uncommitted))
            m_store.insertMailIntoLocalDB(m, m_account, QLatin1String(logTagSingleInsert));
    }
    batch.uncommitted.clear();
    if (skipped > 0)
        emit signalReceiveMailFailed(m_account, m_lastError);
    emit signalUpdateProgressBarStepByStep(QString());
    emit signalReceiveOverAllMails(0, m_storedCount, m_account, lastTakenId,
                                   lastTakenId.isEmpty() ? QString() : mailboxInbox);
}

int ThreadPOP::popProgressCallback(void* receiver, curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t,
                                   curl_off_t)
{
    auto* self = static_cast<ThreadPOP*>(receiver);
    int percent = 0;
    if (downloadNow > 0) {
        const quint64 size = self->m_currentMailSize.load();
        const quint64 total = size ? size : quint64(downloadTotal > 0 ? downloadTotal : 0);
        if (total > 0)
            percent = int(qMin<quint64>(100, quint64(downloadNow) * 100 / total));
    }
    // The form needs a step only when the figure changes.
    if (percent != self->m_lastPercent) {
        self->m_lastPercent = percent;
        emit self->signalDownloadSingleMailProgress(percent);
    }
    return self->stopRequested() ? 1 : 0;
}
