#pragma once
// One libcurl easy handle for a series of IMAP (or POP3) requests of one
// worker. Reusing the handle keeps libcurl's connection, so the series costs
// one login; libcurl selects the URL's mailbox itself before a custom
// command.

#include <QByteArray>
#include <QString>

#include <curl/curl.h>

#include <atomic>

#include "thread/curlSupport.h"

class MailCurlSession
{
public:
    // libcurl hands on a response line whole only when it fits its buffer;
    // a UID SEARCH line of one window (10,000 UIDs) is at most 110 KB.
    static constexpr int responseBufferBytes = 256 * 1024;

    // timeoutSeconds bounds each request; 0 leaves only the stall bound of
    // the shared set-up. abortFlag: when given and set, a transfer ends soon
    // (a stop, or the worker is being destroyed). allowUnencrypted: the
    // account's consent to a plain connection when the server offers no
    // STARTTLS. cancelFlag: the user's cancel (CurlSetup::cancelFlag).
    MailCurlSession(const QString& user, const QString& password, long timeoutSeconds,
                    const std::atomic<bool>* abortFlag = nullptr, bool allowUnencrypted = false,
                    const std::atomic<bool>* cancelFlag = nullptr);
    MailCurlSession(const MailCurlSession&) = delete;
    MailCurlSession& operator=(const MailCurlSession&) = delete;

    bool isValid() const { return m_transfer.isValid(); }
    CURL* handle() const { return m_transfer.handle(); }

    // Runs one request on the handle. `customRequest` empty: libcurl's own
    // request for the URL (LIST for a server URL). The reply's untagged lines
    // are in reply(); every response line the server sent (tagged ones too)
    // in responseLines(). Returns the libcurl code; errorText() describes it.
    CURLcode perform(const QString& url, const QByteArray& customRequest);

    QByteArray reply() const { return m_reply.bytes(); }
    // Up to the first NUL, as UTF-8.
    QString replyText() const;
    QByteArray responseLines() const { return m_lines; }
    QString errorText() const { return m_error; }
    CURLcode lastCode() const { return m_code; }
    // The last request ended because the server sent nothing for the stall
    // limit.
    bool stalled() const { return m_transfer.stalled(); }
    // The connection goes without a LOGOUT when the session ends (a failed
    // or stopped run).
    void closeWithoutGoodbye() { m_transfer.closeWithoutGoodbye(); }

private:
    static size_t headerCallback(char* data, size_t size, size_t count, void* self);
    static CurlSetup setupFor(long timeoutSeconds, const std::atomic<bool>* abortFlag, bool allowUnencrypted,
                              const std::atomic<bool>* cancelFlag, MailCurlSession* self);

    QByteArray m_user;
    QByteArray m_password;
    TransferBuffer m_reply;
    QByteArray m_lines;
    QString m_error;
    CURLcode m_code = CURLE_OK;
    CurlTransfer m_transfer;   // last: goes first, while the buffers above still live
};
