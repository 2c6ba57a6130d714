#pragma once
// What every libcurl transfer of the workers shares: the reply buffer and
// its write callback, the process-wide DNS share, and the one owner of an
// easy handle (certificate checks, trusted CAs, the stall bound, proxy, the
// goodbye-free close).

#include <QByteArray>
#include <QString>

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Reply bytes of one transfer. The bytes are always followed by one NUL
// that the length does not count; the owner frees the memory.
struct TransferBuffer
{
    char* memory = nullptr;
    uint32_t size = 0;
    size_t capacity = 0;   // allocated bytes; grows geometrically

    TransferBuffer();
    ~TransferBuffer();
    TransferBuffer(const TransferBuffer&) = delete;
    TransferBuffer& operator=(const TransferBuffer&) = delete;

    void clear();                    // back to length 0, memory kept
    QByteArray bytes() const;        // a copy of the held bytes
    // The held bytes without a copy; valid while the buffer lives unchanged.
    QByteArray view() const;
    // Room for `bytes` bytes (and the NUL) before the next growth; false
    // when the memory cannot be had (the buffer stays as it was).
    bool reserve(size_t bytes);
};

// libcurl write function: appends size * count bytes to the TransferBuffer.
size_t WriteMemoryCallback(void* data, size_t size, size_t count, void* buffer);

// The DNS cache shared by all receivers, created once with lock callbacks.
CURLSH* sharedDnsHandle();

// How long a peer may send nothing, in any phase of a transfer, before the
// transfer ends with a failure: the installation's
// Network/TransferStallTimeoutMs (30 s unless it says otherwise).
int transferStallLimitMs();

struct CurlSetup
{
    long timeoutSeconds = 0;            // an overall limit of one transfer; 0: none
    bool useProxy = false;              // the program's proxy (Gmail, cloud)
    // Plain schemes always ask for STARTTLS; without TLS the transfer fails
    // (CURLE_USE_SSL_FAILED) before a password goes out, unless the account
    // records the user's consent to an unencrypted connection.
    bool allowUnencrypted = false;
    // When given, a transfer ends (CURLE_ABORTED_BY_CALLBACK) soon after the
    // flag becomes true, also while it waits for a stalled peer.
    const std::atomic<bool>* abortFlag = nullptr;
    // The same, except for an upload that has handed over all its bytes: a
    // message that went out whole waits for the server's answer (within the
    // stall limit), so a mail the server took is never cut off unanswered.
    const std::atomic<bool>* cancelFlag = nullptr;
    // The owner's own progress callback (its figures, its own stop rule);
    // a non-zero answer ends the transfer like the abort flag.
    curl_xferinfo_callback progress = nullptr;
    void* progressData = nullptr;
    // Where the response lines of the mail protocols go (none: dropped).
    curl_write_callback headerFunction = nullptr;
    void* headerData = nullptr;
    // 0: transferStallLimitMs().
    int stallLimitMs = 0;
};

// One libcurl easy handle with what every transfer needs: peer and host
// verification, the system CAs plus the installation's extra bundle,
// STARTTLS required on plain schemes, no signals, the proxy when asked for,
// and one bound on silence for every phase. The bound is watched from the
// progress callback, which libcurl calls at least once a second in every
// phase: a transfer in which no byte arrives (no response line, no body
// byte) and none leaves for the stall limit ends at the next call.
// libcurl's own limits stand behind it, one second later: the connect
// time-out (connect, TLS, greeting and login), the server response time-out
// (each command's reply, and a goodbye) and the low-speed limit (a body).
//
// A connection that failed, stalled or was stopped is closed without the
// protocol's goodbye (QUIT, LOGOUT), so nothing waits on a dead peer.
class CurlTransfer
{
public:
    explicit CurlTransfer(const CurlSetup& setup = CurlSetup());
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    bool isValid() const { return m_handle != nullptr; }
    CURL* handle() const { return m_handle; }

    // curl_easy_perform with the watch started afresh.
    CURLcode perform();
    // The last perform ended because the peer sent nothing for the stall
    // limit (or a libcurl time-out ran out).
    bool stalled() const { return m_stalled || m_lastCode == CURLE_OPERATION_TIMEDOUT; }
    // The last perform ended on the abort or cancel flag or the owner's
    // progress callback.
    bool aborted() const { return m_aborted; }
    int stallLimitMs() const { return m_stallMs; }
    // Why a perform failed, in words a user can act on; a stall says how
    // long the server was silent.
    QString failureReason(CURLcode code) const;

    // The handle's connections are closed when the handle goes, without a
    // goodbye: for an owner whose run failed or was stopped.
    void closeWithoutGoodbye() { m_closeWithoutGoodbye = true; }

private:
    static int progressCallback(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                                curl_off_t ulNow);
    static size_t headerCallback(char* data, size_t size, size_t count, void* self);
    static curl_socket_t openSocket(void* self, curlsocktype purpose, struct curl_sockaddr* address);
    static int closeSocket(void* self, curl_socket_t socket);
    void dropConnections();

    CURL* m_handle = nullptr;
    CurlSetup m_setup;
    int m_stallMs = 0;
    std::chrono::steady_clock::time_point m_lastActivity;
    curl_off_t m_dlSeen = 0;
    curl_off_t m_ulSeen = 0;
    bool m_stalled = false;
    bool m_aborted = false;
    bool m_closeWithoutGoodbye = false;
    CURLcode m_lastCode = CURLE_OK;
    std::vector<curl_socket_t> m_sockets;   // open sockets of the handle's connections
};

// Owner of a string list.
struct CurlSlistFree
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlStringList = std::unique_ptr<curl_slist, CurlSlistFree>;

// The user name, password and similar values handed to libcurl.
QByteArray curlText(const QString& text);

// "pop3://host:port" style base URL: scheme + host, and the port when it is a
// number from 1 to 65535 (the port the user configured is the port used).
QString mailUrl(const QString& scheme, const QString& host, const QString& port);

// A host name or address that can stand in a mail URL as it is: letters,
// digits, '-', '_' and '.', or an IPv6 address in brackets. Anything else
// (a '/', '@', ':' or blank from a typing slip or a hostile settings row)
// would change the URL's meaning.
bool isMailHostName(const QString& host);

// 465, 993 and 995: ports that speak TLS from the first byte.
bool isImplicitTlsPort(const QString& port);

// A failed mail transfer in words a user can act on (login refused, server
// unreachable or silent, certificate not trusted, TLS not offered), with
// libcurl's own text after it.
QString mailFailureReason(CURLcode code);
// A failure of the connection or of the login rather than of one command:
// no point in sending the run's next request.
bool isConnectionFailure(CURLcode code);
