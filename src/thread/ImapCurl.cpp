#include "thread/ImapCurl.h"

#include <cstring>

CurlSetup MailCurlSession::setupFor(long timeoutSeconds, const std::atomic<bool>* abortFlag, bool allowUnencrypted,
                                   const std::atomic<bool>* cancelFlag, MailCurlSession* self)
{
    CurlSetup setup;
    setup.timeoutSeconds = timeoutSeconds;
    setup.abortFlag = abortFlag;
    setup.cancelFlag = cancelFlag;
    setup.allowUnencrypted = allowUnencrypted;
    setup.headerFunction = &MailCurlSession::headerCallback;
    setup.headerData = self;
    return setup;
}

MailCurlSession::MailCurlSession(const QString& user, const QString& password, long timeoutSeconds,
                                 const std::atomic<bool>* abortFlag, bool allowUnencrypted,
                                 const std::atomic<bool>* cancelFlag)
    : m_user(curlText(user))
    , m_password(curlText(password))
    , m_transfer(setupFor(timeoutSeconds, abortFlag, allowUnencrypted, cancelFlag, this))
{
    CURL* h = m_transfer.handle();
    if (!h)
        return;
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "imap,imaps,pop3,pop3s");
    // libcurl cuts a response line longer than half its buffer down to 40
    // bytes; a UID SEARCH line of a big folder is far longer than the
    // default 16 KB.
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, long(responseBufferBytes));
    curl_easy_setopt(h, CURLOPT_USERNAME, m_user.constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, m_password.constData());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteMemoryCallback);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &m_reply);
}

size_t MailCurlSession::headerCallback(char* data, size_t size, size_t count, void* self)
{
    auto* session = static_cast<MailCurlSession*>(self);
    const size_t bytes = size * count;
    // The lines only serve response codes and capabilities; a runaway reply
    // is not kept whole.
    if (session->m_lines.size() < 16 * 1024 * 1024)
        session->m_lines.append(data, int(bytes));
    return bytes;
}

CURLcode MailCurlSession::perform(const QString& url, const QByteArray& customRequest)
{
    m_reply.clear();
    m_lines.clear();
    m_error.clear();
    m_code = CURLE_OK;
    CURL* h = m_transfer.handle();
    if (!h) {
        m_code = CURLE_FAILED_INIT;
        m_error = QStringLiteral("no libcurl handle");
        return CURLE_FAILED_INIT;
    }
    const QByteArray u = url.toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, u.constData());
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, customRequest.isEmpty() ? nullptr : customRequest.constData());
    const CURLcode code = m_transfer.perform();
    // libcurl keeps pointers to the option strings only during the transfer.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
    m_code = code;
    if (code != CURLE_OK)
        m_error = m_transfer.failureReason(code);
    return code;
}

QString MailCurlSession::replyText() const
{
    if (!m_reply.memory)
        return QString();
    return QString::fromUtf8(m_reply.memory, int(std::strlen(m_reply.memory)));
}
