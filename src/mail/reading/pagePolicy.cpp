/*
 * Supplies the policy texts and puts one into a page as a meta element, working on the page as
 * plain text rather than parsing it.
 */
#include "mail/reading/pagePolicy.h"

#include <QRegularExpression>

namespace pagePolicy {

QString conversation()
{
    return QStringLiteral("default-src 'none'; script-src file:; style-src 'unsafe-inline'; "
                          "img-src file: data: cid: qrc:; font-src 'none'; connect-src 'none'; media-src 'none'; "
                          "object-src 'none'; frame-src http: https: mailto:; child-src 'none'; worker-src 'none'; "
                          "manifest-src 'none'; form-action 'none'; base-uri 'none'");
}

QString preview()
{
    return QStringLiteral("default-src 'none'; img-src file:; style-src 'unsafe-inline'; form-action 'none'; "
                          "base-uri 'none'");
}

QString withPolicy(const QString& page, const QString& policy)
{
    // This also makes a second call harmless: the page comes back unchanged.
    if (page.contains(QLatin1String("Content-Security-Policy"), Qt::CaseInsensitive))
        return page;
    const QString meta =
        QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"%1\">").arg(policy.toHtmlEscaped());
    // A space or ">" must follow "head", so "<header>" does not match.
    static const QRegularExpression head(QStringLiteral("<head(\\s[^>]*)?>"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = head.match(page);
    if (!m.hasMatch())
        return meta + page;
    QString out = page;
    // A policy in a meta element governs only what follows it, so it goes directly behind the
    // opening tag.
    out.insert(m.capturedEnd(), meta);
    return out;
}

} // namespace pagePolicy
