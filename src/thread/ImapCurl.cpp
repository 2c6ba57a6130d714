#include "thread/ImapCurl.h"

#include <cstring>

MailCurlSession::MailCurlSession(const QString& user, const QString& password, long timeoutSeconds,
                                 const std::atomic<bool>* abortFlag, bool allowUnencrypted)
    : m_user(curlText(user)), m_password(curlText(password))
{
    m_handle = curl_easy_init();
    if (!m_handle)
        return;
    CurlSetup setup;
    setup.timeoutSeconds = timeoutSeconds;
    setup.abortFlag = abortFlag;
    setup.allowUnencrypted = allowUnencrypted;
    setupEasyHandle(m_handle, setup);
    curl_easy_setopt(m_handle, CURLOPT_PROTOCOLS_STR, "imap,imaps,pop3,pop3s");
    // libcurl cuts a response line longer than half its buffer down to 40
    // bytes; a UID SEARCH line of a big folder is far longer than the
    // default 16 KB.
    curl_easy_setopt(m_handle, CURLOPT_BUFFERSIZE, long(responseBufferBytes));
    curl_easy_setopt(m_handle, CURLOPT_USERNAME, m_user.constData());
    curl_easy_setopt(m_handle, CURLOPT_PASSWORD, m_password.constData());
    curl_easy_setopt(m_handle, CURLOPT_WRITEFUNCTION, WriteMemoryCallback);
    curl_easy_setopt(m_handle, CURLOPT_WRITEDATA, &m_reply);
    curl_easy_setopt(m_handle, CURLOPT_HEADERFUNCTION, &MailCurlSession::headerCallback);
    curl_easy_setopt(m_handle, CURLOPT_HEADERDATA, this);
}

MailCurlSession::~MailCurlSession()
{
    if (m_handle)
        curl_easy_cleanup(m_handle);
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
    if (!m_handle) {
        m_code = CURLE_FAILED_INIT;
        m_error = QStringLiteral("no libcurl handle");
        return CURLE_FAILED_INIT;
    }
    const QByteArray u = url.toUtf8();
    curl_easy_setopt(m_handle, CURLOPT_URL, u.constData());
    curl_easy_setopt(m_handle, CURLOPT_CUSTOMREQUEST,
                     customRequest.isEmpty() ? nullptr : customRequest.constData());
    const CURLcode code = curl_easy_perform(m_handle);
    // libcurl keeps pointers to the option strings only during the transfer.
    curl_easy_setopt(m_handle, CURLOPT_CUSTOMREQUEST, nullptr);
    m_code = code;
    if (code != CURLE_OK)
        m_error = mailFailureReason(code);
    return code;
}

QString MailCurlSession::replyText() const
{
    if (!m_reply.memory)
        return QString();
    return QString::fromUtf8(m_reply.memory, int(std::strlen(m_reply.memory)));
}
