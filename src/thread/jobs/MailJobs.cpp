// Login test (mode 0) and SMTP send (mode 8).

#include "thread/jobs/MailJobs.h"

#include "mail/message/mime/MimeWire.h"
#include "public/constants.h"
#include "public/getUserAccountInfo.h"
#include "public/operateDB.h"
#include "public/redact.h"
#include "thread/curlSupport.h"
#include "thread/jobs/UploadSource.h"

#include <QtDebug>

namespace jobs {

namespace {

const char* const mailProtocols = "pop3,pop3s,imap,imaps,smtp,smtps";

// The failure in the words of its kind (mailFailureOfText reads the kind
// back) with libcurl's own text after them; a silent server is told with
// how long it said nothing.
QString curlError(const CurlTransfer& transfer, CURLcode code)
{
    return transfer.failureReason(code);
}

// A failure that says what is wrong with the server or the account, not
// only that nothing answered.
bool failureExplains(CURLcode code)
{
    return code != CURLE_COULDNT_CONNECT && code != CURLE_OPERATION_TIMEDOUT && code != CURLE_GOT_NOTHING
           && code != CURLE_COULDNT_RESOLVE_HOST && code != CURLE_ABORTED_BY_CALLBACK;
}

} // namespace

LoginTestResult runLoginTest(const JobContext& context, const LoginTestInput& input)
{
    const int sep = context.server.indexOf(QLatin1String("://"));
    const QString scheme = sep >= 0 ? context.server.left(sep) : QString();
    const QString host = sep >= 0 ? context.server.mid(sep + 3) : context.server;
    bool tlsUsed = scheme.endsWith(QLatin1Char('s'));
    QString result = resultSuccess;

    static const QStringList schemes = {QStringLiteral("pop3"), QStringLiteral("pop3s"), QStringLiteral("imap"),
                                        QStringLiteral("imaps")};
    CurlSetup setup;
    setup.timeoutSeconds = 20;
    setup.abortFlag = context.abort;
    setup.cancelFlag = context.cancel;
    setup.allowUnencrypted = context.allowUnencrypted;
    CurlTransfer transfer(setup);
    CURL* const handle = transfer.handle();
    if (!schemes.contains(scheme) || !isMailHostName(host)) {
        result = QStringLiteral("unsupported server address");
        qDebug().noquote() << context.logLine(QStringLiteral("the login failed: ") + result + QStringLiteral(" ")
                                              + redactSecrets(context.server));
    } else if (!handle) {
        result = QStringLiteral("no transfer handle");
        qDebug().noquote() << context.logLine(QStringLiteral("the login failed: ") + result);
    } else {
        TransferBuffer buffer;
        const QByteArray user = curlText(context.account);
        const QByteArray password = curlText(context.password);
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, mailProtocols);
        curl_easy_setopt(handle, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteMemoryCallback);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &buffer);
        curl_easy_setopt(handle, CURLOPT_URL,
                         mailUrl(scheme + QStringLiteral("://"), host, context.port).toUtf8().constData());
        CURLcode res = transfer.perform();
        if (res != CURLE_OK) {
            result = curlError(transfer, res);
            qDebug().noquote() << context.logLine(QStringLiteral("the login failed: ") + result);
            if (!tlsUsed && input.trySsl && !context.aborted() && !transfer.aborted()) {
                const QString firstText = result;
                result = resultSuccess;
                tlsUsed = true;
                buffer.clear();
                // Over TLS on the TLS port, never on the plain one.
                curl_easy_setopt(handle, CURLOPT_URL,
                                 mailUrl(scheme + QStringLiteral("s://"), host, context.tlsRetryPort).toUtf8().constData());
                const CURLcode first = res;
                res = transfer.perform();
                if (res != CURLE_OK) {
                    result = curlError(transfer, res);
                    qDebug().noquote() << context.logLine(QStringLiteral("the retry over TLS failed: ") + result);
                    // The first attempt's refusal (a certificate, a login)
                    // says more than the retry's "could not connect".
                    if (failureExplains(first) && !failureExplains(res))
                        result = firstText;
                }
            }
        }
    }
    return LoginTestResult{result == resultSuccess ? JobResult::done(result) : JobResult::failedWithText(result), tlsUsed};
}

SendMailResult runSendMail(const JobContext& context, const SendMailInput& input)
{
    const auto failed = [&context](const QString& why) {
        qDebug().noquote() << context.logLine(why);
        return SendMailResult{JobResult::failed(why), false};
    };
    const QString path = messageFilePath(input.mailId);
    if (!isPlainFileStem(input.mailId))
        return failed(QStringLiteral("the message file cannot be read"));
    // The bytes as they go on the wire: CR LF line ends, no Bcc field.
    const MimeWireMessage wire = mimeWireFormOfFile(path);
    if (!wire.isValid())
        return failed(QStringLiteral("the message file cannot be read"));

    operateDB store;
    getUserAccountInfo utils;
    const bool storedTls =
        store.getVariantFromLocalDB(context.account, settingTableName, QStringLiteral("sendssl")).toBool();
    // A port that only speaks TLS is reached over TLS at once instead of
    // after a plain attempt that has to time out first.
    const bool tls = input.sendSsl || storedTls || isImplicitTlsPort(context.port);

    if (!isMailHostName(context.server))
        return failed(QStringLiteral("the server name cannot be used: ") + redactSecrets(context.server));

    QStringList recipients = utils.getMailAddressList(input.receivers);
    if (recipients.isEmpty())
        recipients = wire.recipients;
    CurlStringList rcpt;
    for (const QString& address : qAsConst(recipients)) {
        curl_slist* grown = curl_slist_append(rcpt.get(), curlText(address).constData());
        if (!grown)
            return failed(QStringLiteral("no memory for the recipient list"));
        rcpt.release();
        rcpt.reset(grown);
    }

    CurlSetup setup;
    setup.abortFlag = context.abort;
    // A cancel cuts the message off before its end, never after it.
    setup.cancelFlag = context.cancel;
    setup.allowUnencrypted = context.allowUnencrypted;
    CurlTransfer transfer(setup);
    CURL* const handle = transfer.handle();
    if (!handle)
        return failed(QStringLiteral("no transfer handle"));
    UploadSource source;
    source.data = &wire.bytes;
    source.attachTo(handle);
    const QByteArray user = curlText(context.account);
    const QByteArray password = curlText(context.password);
    const QByteArray from = curlText(QLatin1Char('<') + context.account + QLatin1Char('>'));
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, mailProtocols);
    curl_easy_setopt(handle, CURLOPT_URL,
                     mailUrl(tls ? schemeSmtps : schemeSmtp, context.server, context.port).toUtf8().constData());
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(handle, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, password.constData());

    if (context.stopRequested() || context.aborted() || context.cancelled())
        return failed(QStringLiteral("stopped before sending"));

    CURLcode res = transfer.perform();
    if (res == CURLE_OK)
        return SendMailResult{JobResult::done(resultSuccess), false};
    const SendMailResult first =
        failed(QStringLiteral("the send %1 failed: ").arg(tls ? QStringLiteral("over TLS") : QStringLiteral("without TLS"))
               + curlError(transfer, res));
    // A server that went silent (perhaps after it took the message) or a
    // stopped send is not tried again: that could deliver the mail twice.
    if (storedTls || context.aborted() || context.cancelled() || transfer.stalled() || transfer.aborted())
        return first;
    // Once more over TLS, from the first byte, on the TLS port.
    source.offset = 0;
    curl_easy_setopt(handle, CURLOPT_URL, mailUrl(schemeSmtps, context.server, context.tlsRetryPort).toUtf8().constData());
    res = transfer.perform();
    if (res == CURLE_OK) {
        qDebug().noquote() << context.logLine(QStringLiteral("sent on the retry over TLS; the account now sends over TLS"));
        return SendMailResult{JobResult::done(resultSuccess), true};
    }
    return failed(QStringLiteral("the retry over TLS failed: ") + curlError(transfer, res));
}

} // namespace jobs
