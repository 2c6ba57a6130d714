/*
 * Runs mail transfers over libcurl and ends those that hang. CurlTransfer owns one easy handle:
 * its constructor sets certificates, TLS, limits and callbacks, perform starts the transfer, and
 * the callbacks note each sign of life and stop it on a stall or a request. The recorded sockets
 * let the destructor cut dead connections before libcurl's cleanup would wait on them. Replies
 * collect in a TransferBuffer through WriteMemoryCallback. The CA data and the DNS share are set
 * up once and then used by the whole process, while small helpers build URLs, check host names and
 * put failures into words.
 */
#include "thread/curlSupport.h"

#include "public/constants.h"
#include "public/getUserAccountInfo.h"
#include "public/installSettings.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QtDebug>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

// Starts with one byte, so that an empty reply is already a terminated string. From then on
// capacity counts the terminator and size does not.
TransferBuffer::TransferBuffer()
{
    memory = static_cast<char*>(std::malloc(1));
    if (memory) {
        memory[0] = '\0';
        capacity = 1;
    }
}

TransferBuffer::~TransferBuffer()
{
    std::free(memory);
}

// Keeps the allocated memory, so the next reply can use it without growing the buffer again.
void TransferBuffer::clear()
{
    size = 0;
    if (memory)
        memory[0] = '\0';
}

// Makes a copy that stays valid after the buffer is cleared, grown or destroyed.
QByteArray TransferBuffer::bytes() const
{
    return memory ? QByteArray(memory, int(size)) : QByteArray();
}

// Shares the buffer's memory without copying, so the result must not be used after the buffer has
// changed or is gone.
QByteArray TransferBuffer::view() const
{
    return memory ? QByteArray::fromRawData(memory, int(size)) : QByteArray();
}

// Makes room for the given number of bytes plus the terminator. On failure the old memory and its
// content stay in place, because realloc leaves them untouched.
bool TransferBuffer::reserve(size_t bytes)
{
    if (bytes + 1 <= capacity)
        return true;
    if (bytes + 1 > UINT32_MAX)
        return false;
    char* grown = static_cast<char*>(std::realloc(memory, bytes + 1));
    if (!grown)
        return false;
    memory = grown;
    capacity = bytes + 1;
    return true;
}

// Appends one piece of the reply and keeps it terminated. Returning 0 for a piece that holds data
// makes libcurl end the transfer with a write error; the partial reply is cleared first, so it
// cannot be taken for a whole one.
size_t WriteMemoryCallback(void* data, size_t size, size_t count, void* buffer)
{
    auto* buf = static_cast<TransferBuffer*>(buffer);
    const size_t bytes = size * count;
    const size_t needed = size_t(buf->size) + bytes + 1;
    if (needed > UINT32_MAX) {
        qDebug() << "Transfer dropped: the reply is larger than a reply buffer holds";
        buf->clear();
        return 0;
    }
    if (needed > buf->capacity) {
        // Doubling keeps reallocations rare when a reply comes in many pieces. For a first piece
        // of 100 bytes, 101 are needed and the capacity goes from 1 to 128.
        size_t newCapacity = buf->capacity ? buf->capacity : 1;
        while (newCapacity < needed)
            newCapacity *= 2;
        char* grown = static_cast<char*>(std::realloc(buf->memory, newCapacity));
        if (!grown) {
            qDebug() << "Transfer dropped: no memory to grow the reply buffer";
            buf->clear();
            return 0;
        }
        buf->memory = grown;
        buf->capacity = newCapacity;
    }
    std::memcpy(buf->memory + buf->size, data, bytes);
    buf->size += uint32_t(bytes);
    buf->memory[buf->size] = '\0';
    return bytes;
}

namespace {

// One lock for each kind of shared data, with curl_lock_data as the index, so that different kinds
// do not wait for each other.
QMutex g_shareLocks[CURL_LOCK_DATA_LAST];

void shareLock(CURL*, curl_lock_data data, curl_lock_access, void*)
{
    if (data >= 0 && data < CURL_LOCK_DATA_LAST)
        g_shareLocks[data].lock();
}

void shareUnlock(CURL*, curl_lock_data data, void*)
{
    if (data >= 0 && data < CURL_LOCK_DATA_LAST)
        g_shareLocks[data].unlock();
}

// Where the trusted CAs come from, settled once per process. The system's
// hashed certificate folder is looked up only for the certificates a
// handshake needs, while a bundle handed over as a whole is parsed again for
// every connection; so the system store is used as that folder where it
// exists, and only the installation's extra bundle travels as a blob.
struct TrustedCas
{
    QByteArray blob;     // extra bundle (and the system bundle without a folder)
    QByteArray caPath;   // system folder, or empty
};

// The data is filled in once and not changed afterwards. Threads can therefore read it without a
// lock, and libcurl may keep pointers into the blob.
const TrustedCas& trustedCas()
{
    static TrustedCas cas;
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char* dir : {"/etc/ssl/certs", "/etc/pki/tls/certs"}) {
            // Hashed folders hold names that end in ".0". A folder without such names does not
            // count, because a lookup by hash would find nothing in it.
            if (QDir(QString::fromLatin1(dir)).exists()
                && !QDir(QString::fromLatin1(dir)).entryList({QStringLiteral("*.0")}, QDir::Files | QDir::System).isEmpty()) {
                cas.caPath = dir;
                break;
            }
        }
        if (cas.caPath.isEmpty()) {
            for (const char* path : {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt"}) {
                QFile f(QString::fromLatin1(path));
                if (f.open(QIODevice::ReadOnly)) {
                    cas.blob = f.readAll();
                    break;
                }
            }
        }
        const QString extra = InstallSettings::current().extraCaBundle;
        if (!extra.isEmpty()) {
            QFile f(extra);
            // The line break keeps the first certificate line of the extra bundle apart from a
            // system bundle that does not end with one.
            if (f.open(QIODevice::ReadOnly))
                cas.blob += "\n" + f.readAll();
            else
                qWarning() << "The extra CA bundle cannot be read, only the system's certificates are trusted:" << extra;
        }
    });
    return cas;
}

} // namespace

// Lets handles in several threads reuse resolved names; connections are not shared. The lock
// functions are set before the data is shared. The result is null if libcurl could not create the
// share.
CURLSH* sharedDnsHandle()
{
    static CURLSH* share = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        share = curl_share_init();
        if (!share)
            return;
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, shareLock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, shareUnlock);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    });
    return share;
}

// A setting of zero or less falls back to 30 seconds, so the watch cannot be switched off this
// way.
int transferStallLimitMs()
{
    const int ms = InstallSettings::current().transferStallTimeoutMs;
    return ms > 0 ? ms : 30000;
}

namespace {

// libcurl's own limits count in whole seconds; they stand one second behind
// the watch, so that the watch, which closes without a goodbye, comes first.
long backstopSeconds(int stallMs)
{
    // Rounds up to whole seconds and adds one: 30000 ms gives 31 and 1500 ms gives 3.
    return long((stallMs + 999) / 1000) + 1;
}

} // namespace

// If no handle can be created, the object still exists and perform reports CURLE_FAILED_INIT. The
// callbacks receive this object's address, so it must stay where it is for as long as the handle
// lives.
CurlTransfer::CurlTransfer(const CurlSetup& setup)
    : m_setup(setup), m_stallMs(setup.stallLimitMs > 0 ? setup.stallLimitMs : transferStallLimitMs())
{
    m_handle = curl_easy_init();
    if (!m_handle)
        return;
    CURL* handle = m_handle;
    // Keeps libcurl from using signals for its timeouts, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // The first option checks the certificate chain; the second, with value 2, requires the
    // certificate to match the host name.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    const TrustedCas& cas = trustedCas();
    if (!cas.caPath.isEmpty()) {
        curl_easy_setopt(handle, CURLOPT_CAPATH, cas.caPath.constData());
        // The folder replaces the built-in bundle file.
        curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
    }
    if (!cas.blob.isEmpty()) {
        // libcurl copies this small struct, so it may be local; because of the flag, the bundle
        // bytes themselves are only referenced.
        curl_blob blob;
        blob.data = const_cast<char*>(cas.blob.constData());
        blob.len = size_t(cas.blob.size());
        blob.flags = CURL_BLOB_NOCOPY;   // the bundle lives until the process ends
        curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
    }
    // With CURLUSESSL_ALL a plain port without STARTTLS ends in CURLE_USE_SSL_FAILED before the
    // login. CURLUSESSL_TRY goes on without encryption in that case.
    curl_easy_setopt(handle, CURLOPT_USE_SSL, long(setup.allowUnencrypted ? CURLUSESSL_TRY : CURLUSESSL_ALL));

    const long backstop = backstopSeconds(m_stallMs);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, long(m_stallMs) + 1000L);
    curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, backstop);
    // Together the two options end a transfer that stays below 1 byte per second for the backstop
    // time.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, backstop);
    if (setup.timeoutSeconds > 0)
        curl_easy_setopt(handle, CURLOPT_TIMEOUT, setup.timeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::progressCallback);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    // The progress callback, and with it the whole stall and abort watch, runs only when this is
    // 0.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &CurlTransfer::headerCallback);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, &CurlTransfer::openSocket);
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETFUNCTION, &CurlTransfer::closeSocket);
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETDATA, this);

    if (setup.useProxy) {
        QString host;
        quint16 port = 0;
        if (getUserAccountInfo::parseProxyAddress(proxyAddressCopy(), host, port)) {
            // With socks5h the proxy resolves the server name, so no local lookup of it is made.
            const QByteArray proxy = QStringLiteral("socks5h://%1:%2").arg(host).arg(port).toUtf8();
            curl_easy_setopt(handle, CURLOPT_PROXY, proxy.constData());
        }
    } else {
        // Mail servers are reached directly, whatever the environment says.
        curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    }
}

// The connections are dropped before the cleanup, which would otherwise write to them. The cleanup
// still calls closeSocket and so needs the members of this object, which exist until the
// destructor body ends.
CurlTransfer::~CurlTransfer()
{
    if (!m_handle)
        return;
    // libcurl says goodbye on every connection it still holds; on a dead
    // peer that would wait for an answer that never comes.
    if (m_closeWithoutGoodbye || m_stalled || m_aborted)
        dropConnections();
    curl_easy_cleanup(m_handle);
}

CURLcode CurlTransfer::perform()
{
    if (!m_handle)
        return m_lastCode = CURLE_FAILED_INIT;
    // The flags, counters and clock start afresh, so the object can run several transfers in turn.
    // With the old clock, the pause between two transfers would count as a stall.
    m_stalled = false;
    m_aborted = false;
    m_dlSeen = 0;
    m_ulSeen = 0;
    m_lastActivity = std::chrono::steady_clock::now();
    m_lastCode = curl_easy_perform(m_handle);
    return m_lastCode;
}

// The object's own flags come first, because libcurl reports both cases only as a callback that
// ended the transfer. A limit of 1500 ms is shown as "1.5 s".
QString CurlTransfer::failureReason(CURLcode code) const
{
    if (m_stalled)
        return QStringLiteral("the server stopped answering: nothing came for %1 s")
            .arg(QString::number(m_stallMs / 1000.0, 'g', 3));
    if (m_aborted)
        return QStringLiteral("the transfer was stopped");
    return mailFailureReason(code);
}

// libcurl calls this regularly, also while nothing moves, which is how a silent peer gets noticed.
// Any value other than 0 ends the transfer.
int CurlTransfer::progressCallback(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                                   curl_off_t ulNow)
{
    auto* t = static_cast<CurlTransfer*>(self);
    // Once ended, it stays ended: libcurl's goodbye on the way out of this
    // transfer does not wait either.
    if (t->m_stalled || t->m_aborted)
        return 1;
    const auto now = std::chrono::steady_clock::now();
    // Any change in either direction restarts the stall clock; the amount does not matter.
    if (dlNow != t->m_dlSeen || ulNow != t->m_ulSeen) {
        t->m_dlSeen = dlNow;
        t->m_ulSeen = ulNow;
        t->m_lastActivity = now;
    }
    const CurlSetup& setup = t->m_setup;
    // Once an upload is complete, the server may already have accepted the message, so cancelFlag
    // no longer counts and abortFlag alone still ends the transfer. Without an upload ulTotal is
    // 0, and cancelFlag works throughout.
    const bool uploadedWhole = ulTotal > 0 && ulNow >= ulTotal;
    if ((setup.abortFlag && setup.abortFlag->load()) || (setup.cancelFlag && setup.cancelFlag->load() && !uploadedWhole)) {
        t->m_aborted = true;
        return 1;
    }
    if (now - t->m_lastActivity >= std::chrono::milliseconds(t->m_stallMs)) {
        t->m_stalled = true;
        return 1;
    }
    // The caller's own callback is asked last, and a stop it requests is recorded like an abort.
    if (setup.progress && setup.progress(setup.progressData, dlTotal, dlNow, ulTotal, ulNow) != 0) {
        t->m_aborted = true;
        return 1;
    }
    return 0;
}

size_t CurlTransfer::headerCallback(char* data, size_t size, size_t count, void* self)
{
    auto* t = static_cast<CurlTransfer*>(self);
    // A response line is a sign of life, also in the phases without a body.
    t->m_lastActivity = std::chrono::steady_clock::now();
    // The return value has to equal the number of bytes received, or libcurl ends the transfer; a
    // caller's header function must keep to that too.
    if (t->m_setup.headerFunction)
        return t->m_setup.headerFunction(data, size, count, t->m_setup.headerData);
    return size * count;
}

// Creates the socket itself so that its number can be recorded for dropConnections. SOCK_CLOEXEC
// keeps programs started by this process from inheriting the connection.
curl_socket_t CurlTransfer::openSocket(void* self, curlsocktype, struct curl_sockaddr* address)
{
    auto* t = static_cast<CurlTransfer*>(self);
    const curl_socket_t s = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (s != CURL_SOCKET_BAD)
        t->m_sockets.push_back(s);
    return s;
}

int CurlTransfer::closeSocket(void* self, curl_socket_t socket)
{
    auto* t = static_cast<CurlTransfer*>(self);
    // Forgotten before it is closed: the system may give the number to another file at once, and a
    // stale entry would let dropConnections replace that file.
    t->m_sockets.erase(std::remove(t->m_sockets.begin(), t->m_sockets.end(), socket), t->m_sockets.end());
    return ::close(socket);
}

void CurlTransfer::dropConnections()
{
    if (m_sockets.empty())
        return;
    // Each socket is replaced by /dev/null under the same number: the peer
    // sees the connection end at once, the goodbye libcurl still writes goes
    // nowhere (no SIGPIPE), and the read of its answer fails at once.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    // The list is not emptied, since libcurl still owns these numbers and closes them through
    // closeSocket. If /dev/null cannot be opened, shutdown at least ends the traffic in both
    // directions.
    for (const curl_socket_t s : m_sockets) {
        if (null >= 0)
            ::dup2(null, s);
        else
            ::shutdown(s, SHUT_RDWR);
    }
    if (null >= 0)
        ::close(null);
}

QByteArray curlText(const QString& text)
{
    return text.toUtf8();
}

QString mailUrl(const QString& scheme, const QString& host, const QString& port)
{
    bool ok = false;
    const uint p = port.trimmed().toUInt(&ok, 10);
    QString url = scheme + host;
    if (ok && p >= 1 && p <= 65535)
        url += QLatin1Char(':') + QString::number(p);
    return url;
}

// Decides whether a text may stand as the host in a URL. Characters such as "/", "@" and "?" are
// refused, so the text cannot add a path, a user or a query of its own; a colon is allowed only
// inside brackets.
bool isMailHostName(const QString& host)
{
    if (host.isEmpty() || host.size() > 253)
        return false;
    // An IPv6 address in brackets, such as "[::1]". Empty brackets are refused by the size check
    // at the end.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        for (int i = 1; i < host.size() - 1; ++i) {
            const QChar c = host.at(i);
            if (!(c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))
                  || c == QLatin1Char(':') || c == QLatin1Char('.')))
                return false;
        }
        return host.size() > 2;
    }
    if (host.startsWith(QLatin1Char('.')) || host.startsWith(QLatin1Char('-')))
        return false;
    for (const QChar c : host) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-'
                        || u == '.' || u == '_';
        if (!ok)
            return false;
    }
    return true;
}

// On these ports TLS starts with the first byte, without STARTTLS; smtpSend uses this to pick the
// scheme of its first attempt.
bool isImplicitTlsPort(const QString& port)
{
    const QString p = port.trimmed();
    return p == QLatin1String("465") || p == QLatin1String("993") || p == QLatin1String("995");
}

// Puts a plain explanation in front of libcurl's own text, so that both appear in the message.
// Codes without a case get a general wording.
QString mailFailureReason(CURLcode code)
{
    QString what;
    switch (code) {
    case CURLE_LOGIN_DENIED:
        what = QStringLiteral("the server refused the login (user name or password)");
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        what = QStringLiteral("the server name cannot be resolved");
        break;
    case CURLE_COULDNT_CONNECT:
        what = QStringLiteral("the server cannot be reached");
        break;
    case CURLE_OPERATION_TIMEDOUT:
        what = QStringLiteral("the server stopped answering");
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        what = QStringLiteral("the server's certificate is not trusted");
        break;
    case CURLE_SSL_CONNECT_ERROR:
        what = QStringLiteral("the secure connection failed");
        break;
    case CURLE_USE_SSL_FAILED:
        what = QStringLiteral("the server did not offer TLS (STARTTLS); the password was not sent");
        break;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_WEIRD_SERVER_REPLY:
        what = QStringLiteral("the server closed the connection");
        break;
    default:
        what = QStringLiteral("the transfer failed");
        break;
    }
    return what + QStringLiteral(": ") + QString::fromUtf8(curl_easy_strerror(code));
}

// The codes listed mean that the server answered and refused one request, or that a size limit was
// exceeded, so the connection itself is not to blame. Unlisted codes, a refused login among them,
// count as connection failures.
bool isConnectionFailure(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
    case CURLE_QUOTE_ERROR:             // a command the server refused
    case CURLE_REMOTE_ACCESS_DENIED:    // a mailbox it would not select
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FILESIZE_EXCEEDED:
        return false;
    default:
        return true;
    }
}
