/*
 * Builds JavaScript source from plain text. scriptCall sends each argument through
 * scriptStringLiteral and joins the results with commas, but copies the function name as it
 * stands, so that name has to be valid script already.
 */
#include "public/scriptLiteral.h"

#include <QStringList>

QString scriptStringLiteral(const QString& text)
{
    QString out;
    // Room for the two quotes and about one extra character in eight: 80 characters reserve 92.
    // Text with more escapes just makes the string grow.
    out.reserve(text.size() + text.size() / 8 + 2);
    out += QLatin1Char('"');
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\'':
            out += QLatin1String("\\'");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        // Older JavaScript engines treat U+2028 and U+2029 as line ends, which may not stand
        // inside a string literal.
        case 0x2028:
            out += QLatin1String("\\u2028");
            break;
        case 0x2029:
            out += QLatin1String("\\u2029");
            break;
        case '/':
            // "</" would end a script element that embeds the text.
            if (i > 0 && text.at(i - 1) == QLatin1Char('<'))
                out += QLatin1String("\\/");
            else
                out += c;
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString scriptCall(const QString& function, const QStringList& arguments)
{
    QStringList literals;
    literals.reserve(arguments.size());
    for (const QString& a : arguments)
        literals << scriptStringLiteral(a);
    return function + QLatin1Char('(') + literals.join(QLatin1Char(',')) + QStringLiteral(");");
}
