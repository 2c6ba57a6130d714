/*
 * Reduces a server's paper style to one background-image declaration that is rebuilt from the
 * checked address, so nothing else of the style text gets through.
 */
#include "mail/compose/stationeryStyle.h"

#include <QRegularExpression>

QString stationeryStyleFromPaper(const QString& paperStyle, const QUrl& server, bool* refused)
{
    if (refused)
        *refused = false;
    if (paperStyle.trimmed().isEmpty())
        return QString();
    auto refuse = [refused]() {
        if (refused)
            *refused = true;
        return QString();
    };
    // The back reference demands the same quote, or none, on both sides of the address; url('x")
    // does not match.
    static const QRegularExpression urlPart(QStringLiteral(R"(url\(\s*(['"]?)([^'"()\s]+)\1\s*\))"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = urlPart.match(paperStyle);
    if (!m.hasMatch())
        return refuse();
    const QUrl url(m.captured(2), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()
        || !url.userInfo().isEmpty() || server.host().isEmpty()
        || url.host().compare(server.host(), Qt::CaseInsensitive) != 0 || url.port(443) != server.port(443))
        return refuse();
    // The fragment is dropped and the rest percent-encoded before the last check.
    QString address = url.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
    // Characters the encoded form may still hold but the page's form has not.
    address.replace(QLatin1Char('\''), QStringLiteral("%27"))
        .replace(QLatin1Char('('), QStringLiteral("%28"))
        .replace(QLatin1Char(')'), QStringLiteral("%29"));
    // The finished address is tested again as text. One without a slash after the host, or with an
    // IPv6 host in square brackets, is refused here although it passed the server test.
    static const QRegularExpression pageForm(
        QStringLiteral(R"(^https://[A-Za-z0-9.-]+(?::[0-9]{1,5})?/[A-Za-z0-9\-._~%!$&*+,;=:@/?]*$)"));
    if (!pageForm.match(address).hasMatch())
        return refuse();
    return QStringLiteral("background-image:url(\"%1\")").arg(address);
}
