/*
 * Supplies what the jobs share: failure texts, log lines, server URLs and the path of a message
 * file. Both base URLs ask the store for the account's "recssl" setting each time they are built,
 * and the folder URL adds the encoded box name to the IMAP one. messageFilePath takes its id
 * unchecked, so an id from elsewhere has to pass isPlainFileStem before the file is opened.
 */
#include "thread/jobs/JobContext.h"

#include "public/constants.h"
#include "public/operateDB.h"
#include "thread/ImapWire.h"
#include "thread/curlSupport.h"

namespace jobs {

JobResult JobResult::failed(const QString& why)
{
    return JobResult{false, QString::fromLatin1(resultError) + QStringLiteral(": ") + why};
}

QString JobContext::logLine(const QString& what) const
{
    return job + QStringLiteral(" for ") + account + QStringLiteral(": ") + what;
}

namespace {

bool receivesOverTls(const JobContext& context)
{
    operateDB store;
    return store.getVariantFromLocalDB(context.account, settingTableName, QStringLiteral("recssl")).toBool();
}

} // namespace

QString imapBaseUrl(const JobContext& context)
{
    return mailUrl(receivesOverTls(context) ? schemeImaps : schemeImap, context.server, context.port);
}

QString imapFolderUrl(const JobContext& context, const QString& box)
{
    return imapBaseUrl(context) + QLatin1Char('/') + QString::fromLatin1(imapwire::urlPathOfMailbox(box));
}

QString popBaseUrl(const JobContext& context)
{
    return mailUrl(receivesOverTls(context) ? schemePop3s : schemePop3, context.server, context.port);
}

QString messageFilePath(const QString& mailId)
{
    return appDataPath + QStringLiteral("/") + tmpFolderName + mailId + emlSuffix;
}

bool isPlainFileStem(const QString& mailId)
{
    // A leading dot is refused, which also rules out "..", and the loop refuses separators and
    // control characters.
    if (mailId.isEmpty() || mailId.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : mailId)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            return false;
    return true;
}

} // namespace jobs
