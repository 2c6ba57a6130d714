// POP3 delete (mode 13).

#include "thread/jobs/PopDeleteJob.h"

#include <QtDebug>

#include "public/constants.h"
#include "public/mailUid.h"
#include "thread/ImapCurl.h"
#include "thread/curlSupport.h"

namespace jobs {

namespace {

// The "number uid" lines of a UIDL listing; ok only when it was read.
QStringList listUids(const JobContext& context, MailCurlSession& curl, bool* ok)
{
    *ok = false;
    if (curl.perform(popBaseUrl(context), QByteArrayLiteral("UIDL")) != CURLE_OK) {
        qDebug().noquote() << context.logLine(QStringLiteral("the UIDL listing failed: ") + curl.errorText());
        return {};
    }
    *ok = true;
    QStringList lines;
    for (const QString& line : QString::fromUtf8(curl.reply()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        lines << line.trimmed();
    return lines;
}

} // namespace

QStringList sequenceNumbersOfMails(const QStringList& mailIds, const QStringList& pairs)
{
    QStringList out;
    for (const QString& id : mailIds) {
        const QString uid = mailuid::uidOf(id);
        for (const QString& pair : pairs) {
            const int space = pair.indexOf(QLatin1Char(' '));
            if (space > 0 && pair.mid(space + 1) == uid) {
                out << pair.left(space);
                break;
            }
        }
    }
    return out;
}

JobResult runPopDelete(const JobContext& context, const QStringList& mailIds)
{
    if (mailIds.isEmpty())
        return JobResult::done(resultSuccess);
    if (!isMailHostName(context.server))
        return JobResult::failed(QStringLiteral("the server name cannot be used"));

    // One handle: the listing and the deletions share one connection, so the
    // message numbers are those of the same session, and the server applies
    // the deletions when libcurl ends it with QUIT.
    MailCurlSession curl(context.account, context.password, 60, context.abort, context.allowUnencrypted, context.cancel);
    if (!curl.isValid())
        return JobResult::failed(QStringLiteral("no libcurl handle"));
    bool listed = false;
    const QStringList lines = listUids(context, curl, &listed);
    if (!listed)
        return JobResult::failed(curl.errorText());

    const QStringList numbers = sequenceNumbersOfMails(mailIds, lines);
    curl_easy_setopt(curl.handle(), CURLOPT_NOBODY, 1L);
    QString lastError;
    for (const QString& number : numbers) {
        if (context.aborted())
            return JobResult::failed(QStringLiteral("stopped"));
        if (curl.perform(popBaseUrl(context) + QLatin1Char('/') + number, QByteArrayLiteral("DELE")) != CURLE_OK) {
            lastError = curl.errorText();
            qDebug().noquote() << context.logLine(QStringLiteral("deleting message %1 failed: %2").arg(number, lastError));
        }
    }
    return lastError.isEmpty() ? JobResult::done(resultSuccess) : JobResult::failed(lastError);
}

} // namespace jobs
