#pragma once
// What every libcurl transfer of the mail workers shares: the reply buffer
// and its write callback, the process-wide DNS share, and the one set-up of
// an easy handle (certificate checks, trusted CAs, time-outs, proxy).

#include <QByteArray>
#include <QString>

#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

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

struct CurlSetup
{
    long connectTimeoutSeconds = 20;
    long timeoutSeconds = 0;            // 0: no overall limit
    long lowSpeedLimitBytes = 1;        // abort below this rate ...
    long lowSpeedTimeSeconds = 120;     // ... for this long
    bool useProxy = false;              // the program's proxy (Gmail, cloud)
    // Plain schemes always ask for STARTTLS; without TLS the transfer fails
    // (CURLE_USE_SSL_FAILED) before a password goes out, unless the account
    // records the user's consent to an unencrypted connection.
    bool allowUnencrypted = false;
    // When given, a transfer ends (CURLE_ABORTED_BY_CALLBACK) soon after the
    // flag becomes true, also while it waits for a stalled peer.
    const std::atomic<bool>* abortFlag = nullptr;
};

// Applies the settings every transfer needs: peer and host verification,
// the system CAs plus the installation's extra bundle, time-outs, STARTTLS
// required on plain schemes, no signals, and the proxy when asked for.
void setupEasyHandle(CURL* handle, const CurlSetup& setup = CurlSetup());

// Owners of an easy handle and of a string list.
struct CurlEasyCleanup
{
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasyHandle = std::unique_ptr<CURL, CurlEasyCleanup>;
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
