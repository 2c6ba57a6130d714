/*
 * Hands a URL to the installed handler or else to the desktop, after cutting a mailto: address
 * down to its recipients and four query fields. Both receivers get the same reduced URL, so a
 * handler sees what the desktop would get.
 */
#include "platform/urlOpener.h"

#include <QDesktopServices>
#include <QStringList>
#include <QtDebug>

namespace platform {

namespace {
UrlOpener::Handler& handler()
{
    static UrlOpener::Handler h;
    return h;
}
} // namespace

QUrl UrlOpener::forDesktop(const QUrl& url)
{
    if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) != 0)
        return url;
    // The addresses: a "?" hidden in them as %3F would start a query for a
    // mail program that decodes first.
    QString to = url.path(QUrl::FullyDecoded);
    const int question = to.indexOf(QLatin1Char('?'));
    if (question >= 0)
        to.truncate(question);
    QStringList kept;
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString& field : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const int eq = field.indexOf(QLatin1Char('='));
        // The name is decoded before it is compared, so %62cc is recognised as bcc and dropped,
        // while %63c is kept as cc.
        const QString name = QUrl::fromPercentEncoding(field.left(eq < 0 ? field.size() : eq).toLatin1()).trimmed().toLower();
        if (name == QLatin1String("to") || name == QLatin1String("cc") || name == QLatin1String("subject")
            || name == QLatin1String("body"))
            kept << name + (eq < 0 ? QString() : field.mid(eq));
    }
    QUrl out;
    out.setScheme(QStringLiteral("mailto"));
    // The text was decoded above, so a percent sign in it is plain data and must be encoded again.
    out.setPath(to, QUrl::DecodedMode);
    if (!kept.isEmpty())
        out.setQuery(kept.join(QLatin1Char('&')), QUrl::StrictMode);
    return out;
}

bool UrlOpener::open(const QUrl& given)
{
    const QUrl url = forDesktop(given);
    if (handler())
        return handler()(url);
    const bool ok = QDesktopServices::openUrl(url);
    // The log line leaves out the query, which holds a mail's subject and body.
    if (!ok)
        qDebug() << "the desktop could not open" << url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    return ok;
}

void UrlOpener::setHandler(Handler h)
{
    handler() = std::move(h);
}

} // namespace platform
