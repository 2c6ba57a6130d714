// POP3 delete job of the multi-purpose worker (mode 13).

#include "thread/ThreadPublic.h"

#include <QtDebug>

#include "public/constants.h"
#include "thread/ImapCurl.h"
#include "thread/curlSupport.h"

// Follows the same recssl setting as the IMAP URLs, since both are ways of receiving.
QString ThreadPublic::popBaseUrl()
{
    const bool tls = m_store.getVariantFromLocalDB(m_account, settingTableName, QStringLiteral("recssl")).toBool();
    return mailUrl(tls ? schemePop3s : schemePop3, m_server, m_port);
}

// Returns lines such as "3 abc", a message number and its unique id, the form
// getSequenceNumbersOfMails searches. An empty list with ok set means an empty mailbox, not a
// failure.
QStringList ThreadPublic::getUIDFromPopServer(MailCurlSession& curl, bool* ok)
{
    *ok = false;
    if (curl.perform(popBaseUrl(), QByteArrayLiteral("UIDL")) != CURLE_OK) {
        qDebug().noquote() << QStringLiteral("getUIDFromServer failed:") + curl.errorText();
        return {};
    }
    *ok = true;
    QStringList lines;
    for (const QString& line : QString::fromUtf8(curl.reply()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        lines << line.trimmed();
    return lines;
}

QString ThreadPublic::deleteMailFromPopServer()
{
    const auto failed = [](const QString& why) { return QString::fromLatin1(resultError) + QStringLiteral(": ") + why; };
    // With nothing to delete, the job succeeds without connecting.
    if (m_mailIds.isEmpty())
        return resultSuccess;
    if (!isMailHostName(m_server))
        return failed(QStringLiteral("the server name cannot be used"));

    // One handle: the listing and the deletions share one connection, so the
    // message numbers are those of the same session, and the server applies
    // the deletions when libcurl ends it with QUIT.
    MailCurlSession curl(m_account, m_password, 60, &m_abort, m_allowUnencrypted);
    if (!curl.isValid())
        return failed(QStringLiteral("no libcurl handle"));
    bool listed = false;
    const QStringList lines = getUIDFromPopServer(curl, &listed);
    if (!listed)
        return failed(curl.errorText());

    // Mails the server no longer lists get no number and are passed over, so they do not make the
    // job fail.
    const QStringList numbers = getSequenceNumbersOfMails(lines);
    // DELE is answered with a single status line, so libcurl must not wait for a body. It is set
    // after the listing, which does need its body.
    curl_easy_setopt(curl.handle(), CURLOPT_NOBODY, 1L);
    QString lastError;
    // A refused deletion does not stop the others; the last error is reported at the end. POP3
    // keeps message numbers fixed within a session, so earlier deletions do not shift later ones.
    for (const QString& number : numbers) {
        if (m_abort)
            return failed(QStringLiteral("stopped"));
        if (curl.perform(popBaseUrl() + QLatin1Char('/') + number, QByteArrayLiteral("DELE")) != CURLE_OK) {
            lastError = curl.errorText();
            qDebug().noquote() << QStringLiteral("deleteSelectedMailList failed---") + lastError;
        }
    }
    return lastError.isEmpty() ? resultSuccess : failed(lastError);
}
