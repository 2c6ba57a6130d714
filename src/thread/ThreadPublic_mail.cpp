// Login test (mode 0) and SMTP send (mode 8) of the multi-purpose worker.

#include "thread/ThreadPublic.h"

#include "mail/mime/MimeWire.h"
#include "public/constants.h"
#include "public/redact.h"
#include "thread/curlSupport.h"

#include <QtDebug>

#include <cstring>

namespace {

// Limits what the handles may speak, so that a URL with another scheme, such as http or file, is
// refused by libcurl.
const char* const mailProtocols = "pop3,pop3s,imap,imaps,smtp,smtps";

// A local mail id that can name a file directly below "tmp/".
bool isPlainFileStem(const QString& id)
{
    // The last test already covers "." and ".."; it also refuses hidden file names. Separators and
    // control characters are refused in the loop, so the id cannot lead into another folder.
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String("..") || id.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : id)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            return false;
    return true;
}

// The message bytes handed to libcurl; rewound for the retry.
struct UploadSource
{
    // Borrowed, not owned: the byte array must stay alive and unchanged until the transfer has
    // ended.
    const QByteArray* data = nullptr;
    qint64 offset = 0;
};

// Hands out the next piece and moves the offset. With 10 bytes of data, offset 8 and room for 16,
// it copies 2 bytes; the next call returns 0, which libcurl takes as the end of the upload.
size_t readUpload(char* buffer, size_t size, size_t count, void* userp)
{
    auto* src = static_cast<UploadSource*>(userp);
    const qint64 room = qint64(size * count);
    const qint64 left = src->data->size() - src->offset;
    const qint64 n = qMin(room, left);
    if (n <= 0)
        return 0;
    std::memcpy(buffer, src->data->constData() + src->offset, size_t(n));
    src->offset += n;
    return size_t(n);
}

// Lets libcurl rewind when it has to send the data again. Positions are accepted from the start of
// the data only, up to and including its end; for others libcurl is told that seeking is not
// possible.
int seekUpload(void* userp, curl_off_t offset, int origin)
{
    auto* src = static_cast<UploadSource*>(userp);
    if (origin != SEEK_SET || offset < 0 || offset > src->data->size())
        return CURL_SEEKFUNC_CANTSEEK;
    src->offset = qint64(offset);
    return CURL_SEEKFUNC_OK;
}

QString curlError(CURLcode code)
{
    // A plain port without STARTTLS is refused on purpose; libcurl's own
    // text would not tell the user why.
    if (code == CURLE_USE_SSL_FAILED)
        return mailFailureReason(code);
    return QString::fromUtf8(curl_easy_strerror(code));
}

// A failure that says what is wrong with the server or the account, not
// only that nothing answered.
bool failureExplains(CURLcode code)
{
    return code != CURLE_COULDNT_CONNECT && code != CURLE_OPERATION_TIMEDOUT && code != CURLE_GOT_NOTHING
           && code != CURLE_COULDNT_RESOLVE_HOST;
}

} // namespace

// Tries the login once and, for a plain scheme with m_loginTrySsl set, once more over TLS. The
// outcome goes out through signalLoginAuthOver on every path, including those where no connection
// was tried.
void ThreadPublic::loginAuth()
{
    const int sep = m_server.indexOf(QLatin1String("://"));
    const QString scheme = sep >= 0 ? m_server.left(sep) : QString();
    const QString host = sep >= 0 ? m_server.mid(sep + 3) : m_server;
    // Tells the receiver of the signal whether TLS was used from the start; the retry below sets
    // it too.
    bool tlsUsed = scheme.endsWith(QLatin1Char('s'));
    QString result = resultSuccess;

    // Narrower than mailProtocols: the login test is for receiving servers, so an SMTP scheme is
    // refused.
    static const QStringList schemes = {QStringLiteral("pop3"), QStringLiteral("pop3s"), QStringLiteral("imap"),
                                        QStringLiteral("imaps")};
    CurlEasyHandle handle(curl_easy_init());
    if (!schemes.contains(scheme) || !isMailHostName(host)) {
        result = QStringLiteral("unsupported server address");
        qDebug().noquote() << QStringLiteral("login auth failed: ") + result + QStringLiteral(" ")
                                  + redactSecrets(m_server);
    } else if (!handle) {
        result = QStringLiteral("no transfer handle");
        qDebug().noquote() << QStringLiteral("login auth failed: ") + result;
    } else {
        CurlSetup setup;
        setup.connectTimeoutSeconds = 20;
        setup.timeoutSeconds = 20;
        setup.abortFlag = &m_abort;
        setup.allowUnencrypted = m_allowUnencrypted;
        setupEasyHandle(handle.get(), setup);
        TransferBuffer buffer;
        const QByteArray user = curlText(m_account);
        const QByteArray password = curlText(m_password);
        curl_easy_setopt(handle.get(), CURLOPT_PROTOCOLS_STR, mailProtocols);
        curl_easy_setopt(handle.get(), CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(handle.get(), CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, WriteMemoryCallback);
        curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &buffer);
        // The URL is a temporary, which is fine because libcurl copies string options.
        curl_easy_setopt(handle.get(), CURLOPT_URL,
                         mailUrl(scheme + QStringLiteral("://"), host, m_port).toUtf8().constData());
        CURLcode res = curl_easy_perform(handle.get());
        if (res != CURLE_OK) {
            result = curlError(res);
            qDebug().noquote() << QStringLiteral("login auth failed: ") + result;
            // A scheme that already uses TLS is not retried, and neither is a test that was
            // stopped.
            if (!tlsUsed && m_loginTrySsl && !m_abort) {
                // The earlier error must go, or a successful retry would still be reported as a
                // failure. Clearing the buffer keeps the first reply from being joined to the
                // second.
                result = resultSuccess;
                tlsUsed = true;
                buffer.clear();
                // Over TLS on the TLS port, never on the plain one.
                curl_easy_setopt(handle.get(), CURLOPT_URL,
                                 mailUrl(scheme + QStringLiteral("s://"), host, m_tlsRetryPort).toUtf8().constData());
                // Kept because res is overwritten by the retry, and both codes are needed to
                // choose the message for the user.
                const CURLcode first = res;
                res = curl_easy_perform(handle.get());
                if (res != CURLE_OK) {
                    result = curlError(res);
                    qDebug().noquote() << QStringLiteral("ssl login auth failed: ") + result;
                    // The first attempt's refusal (a certificate, a login)
                    // says more than the retry's "could not connect".
                    if (failureExplains(first) && !failureExplains(res))
                        result = curlError(first);
                }
            }
        }
    }
    emit signalLoginAuthOver(m_account, result, m_loginTrySsl, tlsUsed);
}

// Returns true once the server has accepted the message on either attempt. The message and server
// checks come first, so a bad id, an unreadable file or a bad host name ends the job before a
// connection is made.
bool ThreadPublic::smtpSend()
{
    const QString path = messageFilePath(m_sendingMailId);
    if (!isPlainFileStem(m_sendingMailId)) {
        qDebug() << "send message can't open eml file";
        return false;
    }
    // The bytes as they go on the wire: CR LF line ends, no Bcc field.
    const MimeWireMessage wire = mimeWireFormOfFile(path);
    if (!wire.isValid()) {
        qDebug() << "send message can't open eml file";
        return false;
    }

    const bool storedTls =
        m_store.getVariantFromLocalDB(m_account, settingTableName, QStringLiteral("sendssl")).toBool();
    // A port that only speaks TLS is reached over TLS at once instead of
    // after a plain attempt that has to time out first.
    const bool tls = m_sendSsl || storedTls || isImplicitTlsPort(m_port);

    if (!isMailHostName(m_server)) {
        qDebug().noquote() << QStringLiteral("send message error---bad server name: ") + redactSecrets(m_server);
        return false;
    }

    // Receivers given with the job take precedence; the addresses found in the message serve as
    // the fallback.
    QStringList recipients = m_util.getMailAddressList(m_receivers);
    if (recipients.isEmpty())
        recipients = wire.recipients;
    // libcurl keeps a pointer to this list and does not copy it, so the list has to outlive both
    // attempts. Being declared before the handle, it is also freed after it.
    CurlStringList rcpt;
    for (const QString& address : qAsConst(recipients)) {
        // If the append fails, the old list still belongs to rcpt and is freed on return.
        curl_slist* grown = curl_slist_append(rcpt.get(), curlText(address).constData());
        if (!grown)
            return false;
        // Appending to an existing list returns the same head, so reset alone would free the list
        // that was just extended. Ownership is given up first and then taken again.
        rcpt.release();
        rcpt.reset(grown);
    }

    CurlEasyHandle handle(curl_easy_init());
    if (!handle) {
        qDebug().noquote() << QStringLiteral("send message error---ssl:") + (storedTls ? "true" : "false")
                                  + QStringLiteral(",reason:no transfer handle");
        return false;
    }
    CurlSetup setup;
    // loginAuth also sets timeoutSeconds; this setup does not, as the time a send takes depends on
    // the size of the message.
    setup.connectTimeoutSeconds = 20;
    setup.abortFlag = &m_abort;
    setup.allowUnencrypted = m_allowUnencrypted;
    setupEasyHandle(handle.get(), setup);
    UploadSource source;
    // Points into wire, which therefore must live until the last attempt is over.
    source.data = &wire.bytes;
    const QByteArray user = curlText(m_account);
    const QByteArray password = curlText(m_password);
    // The envelope sender is the account itself in angle brackets, as in "<user@host>", whatever
    // the From field of the message says.
    const QByteArray from = curlText(QLatin1Char('<') + m_account + QLatin1Char('>'));
    curl_easy_setopt(handle.get(), CURLOPT_PROTOCOLS_STR, mailProtocols);
    curl_easy_setopt(handle.get(), CURLOPT_URL,
                     mailUrl(tls ? schemeSmtps : schemeSmtp, m_server, m_port).toUtf8().constData());
    curl_easy_setopt(handle.get(), CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(handle.get(), CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(handle.get(), CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(handle.get(), CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(handle.get(), CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(handle.get(), CURLOPT_READDATA, &source);
    curl_easy_setopt(handle.get(), CURLOPT_SEEKFUNCTION, seekUpload);
    curl_easy_setopt(handle.get(), CURLOPT_SEEKDATA, &source);
    // With the size known in advance, libcurl can announce it to a server that supports the SIZE
    // extension.
    curl_easy_setopt(handle.get(), CURLOPT_INFILESIZE_LARGE, curl_off_t(wire.bytes.size()));
    curl_easy_setopt(handle.get(), CURLOPT_UPLOAD, 1L);

    // The last check before anything is sent; from here on a stop request reaches the transfer
    // through the abort flag.
    if (stopRequested() || m_abort)
        return false;

    CURLcode res = curl_easy_perform(handle.get());
    if (res == CURLE_OK)
        return true;
    qDebug().noquote() << QStringLiteral("send message error---ssl:") + (storedTls ? "true" : "false")
                              + QStringLiteral(",reason:") + curlError(res);
    // The stored setting decides about the second attempt, not the tls value used above.
    if (storedTls || m_abort)
        return false;
    // Once more over TLS, from the first byte, on the TLS port.
    source.offset = 0;
    // Only the address changes; login, recipients and upload callbacks stay set on the handle.
    // That is why the offset had to go back to 0, as the first attempt may have consumed part of
    // the data.
    curl_easy_setopt(handle.get(), CURLOPT_URL, mailUrl(schemeSmtps, m_server, m_tlsRetryPort).toUtf8().constData());
    res = curl_easy_perform(handle.get());
    if (res == CURLE_OK) {
        qDebug().noquote() << QStringLiteral("smtp use ssl success: ") + m_account;
        // Sent only when the retry succeeded, so the receiver can tell that this account needs TLS
        // for sending.
        emit signalNotifyChangeToSSL(m_account);
        return true;
    }
    qDebug().noquote() << QStringLiteral("sendmessage ssl error---reason:") + curlError(res);
    return false;
}
