// Structured header values: token, parameters, quoting and RFC 2231.
#include "mail/message/MimeParse.h"
#include "mail/message/MimeParse_p.h"

#include <QTextCodec>

using namespace MimeParsePrivate;

// Compares exactly, so the caller must pass the name in lower case, the form parse() stores. An
// absent parameter and one sent with an empty value both give an empty string; hasParam() tells
// them apart.
QString MimeHeaderValue::param(const QString& lowerName) const
{
    for (const auto& p : params)
        if (p.first == lowerName)
            return p.second;
    return QString();
}

bool MimeHeaderValue::hasParam(const QString& lowerName) const
{
    for (const auto& p : params)
        if (p.first == lowerName)
            return true;
    return false;
}

// Works in three stages: the token up to the first ';' outside a comment, then one Piece per
// parameter as written, then the pieces joined by base name. For example attachment;
// filename*0="a"; filename*1="b.txt" gives the token "attachment" and two pieces, whose bytes join
// to "ab.txt" under the one name "filename".
MimeHeaderValue MimeHeaderValue::parse(const QByteArray& raw)
{
    MimeHeaderValue result;
    const QString v = MimeParse::headerBytesToText(raw);
    const int n = v.size();
    int i = 0;

    // Leading token, comments dropped.
    QString token;
    int depth = 0;
    for (; i < n; ++i) {
        const QChar c = v.at(i);
        if (depth > 0) {
            // Steps over the escaped character, so "\)" does not close the comment. After a final
            // backslash i ends beyond n, which the i < n test of the parameter loop tolerates.
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char('('))
                ++depth;
            else if (c == QLatin1Char(')'))
                --depth;
            continue;
        }
        // Depth counts nested comments. A ';' inside one never reaches the break below, and an
        // unclosed '(' swallows the rest of the value, parameters included.
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(';'))
            break;
        else
            token += c;
    }
    // Blanks inside the token go too, so "text / plain" becomes "text/plain"; the case stays as
    // sent.
    result.token = token.simplified().remove(QLatin1Char(' '));

    struct Piece
    {
        QString base;
        // Also -2 for name*= without a number. Numbered sections count from 0, so the two markers
        // cannot collide with one.
        int index;      // -1 without a section number
        bool extended;  // value is charset'lang'%XX (first piece) or %XX
        QString value;
    };
    QVector<Piece> pieces;

    // Each pass begins with i on a ';'. Every path through the body must leave i on the next ';'
    // or at n, or the skip below would eat a character of the following name.
    while (i < n) {
        ++i;  // past ';'
        while (i < n && v.at(i).isSpace())
            ++i;
        int nameStart = i;
        while (i < n && v.at(i) != QLatin1Char('=') && v.at(i) != QLatin1Char(';'))
            ++i;
        const QString name = v.mid(nameStart, i - nameStart).trimmed().toLower();
        if (i >= n || v.at(i) == QLatin1Char(';'))
            continue;  // a name without value
        ++i;  // past '='
        while (i < n && v.at(i).isSpace())
            ++i;
        QString value;
        // Inside quotes a ';' belongs to the value; without a closing quote the value runs to the
        // end of the text.
        if (i < n && v.at(i) == QLatin1Char('"')) {
            ++i;
            while (i < n && v.at(i) != QLatin1Char('"')) {
                if (v.at(i) == QLatin1Char('\\') && i + 1 < n) {
                    // A backslash before anything but a quote or a backslash is
                    // kept: Windows paths are often sent that way.
                    const QChar next = v.at(i + 1);
                    // So "C:\dir\\a" yields C:\dir\a: the first backslash stands before 'd' and is
                    // kept, the pair becomes one.
                    if (next == QLatin1Char('"') || next == QLatin1Char('\\')) {
                        value += next;
                        i += 2;
                        continue;
                    }
                }
                value += v.at(i);
                ++i;
            }
            // Whatever follows the closing quote up to ';' is not the value.
            while (i < n && v.at(i) != QLatin1Char(';'))
                ++i;
        } else {
            const int valueStart = i;
            while (i < n && v.at(i) != QLatin1Char(';'))
                ++i;
            value = v.mid(valueStart, i - valueStart).trimmed();
        }
        // Tested only now because the value had to be consumed first to reach the next ';'.
        if (name.isEmpty())
            continue;

        Piece piece;
        piece.base = name;
        piece.index = -1;
        piece.extended = false;
        piece.value = value;
        const int star = name.indexOf(QLatin1Char('*'));
        // A name that begins with '*' has no base and is kept whole as a plain name.
        if (star > 0) {
            piece.base = name.left(star);
            QString rest = name.mid(star + 1);
            // For "filename*1*" rest is "1*": the final star marks percent-encoding and leaves
            // section 1. For "filename*" rest is just "*" and becomes empty, the unnumbered form
            // below.
            if (rest.endsWith(QLatin1Char('*'))) {
                piece.extended = true;
                rest.chop(1);
            }
            if (rest.isEmpty()) {
                piece.extended = true;  // name*=charset''value
                piece.index = -2;
            } else {
                bool ok = false;
                piece.index = rest.toInt(&ok);
                if (!ok || piece.index < 0)
                    continue;
            }
        }
        pieces.append(piece);
    }

    // Assemble: a plain "name" stands unless an RFC 2231 form of the same
    // name exists, which wins.
    QStringList order;
    for (const auto& p : pieces)
        if (!order.contains(p.base))
            order.append(p.base);
    for (const QString& base : order) {
        QString plain;
        bool hasPlain = false;
        // The map iterates by ascending index, so sections sent as 1, 0 are still joined as 0, 1.
        // Of a repeated section, as of a repeated plain value, the first one stands.
        QMap<int, Piece> sections;
        for (const auto& p : pieces) {
            if (p.base != base)
                continue;
            if (p.index == -1) {
                if (!hasPlain) {
                    plain = p.value;
                    hasPlain = true;
                }
            } else if (!sections.contains(p.index)) {
                sections.insert(p.index, p);
            }
        }
        if (sections.isEmpty()) {
            result.params.append({base, plain});
            continue;
        }
        QString charset;
        // Bytes of all sections are gathered before any decoding, because a multi-byte character
        // may be split between two sections.
        QByteArray bytes;
        bool first = true;
        for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
            QString text = it->value;
            if (it->extended) {
                if (first) {
                    // With utf-8'en'%E2%82%AC, q1 is 5 and q2 is 8: the charset is "utf-8" and the
                    // text starts at 9. Without two quotes the whole text is value and the charset
                    // stays empty. Later sections carry no such prefix, so their apostrophes are
                    // plain text.
                    const int q1 = text.indexOf(QLatin1Char('\''));
                    const int q2 = q1 >= 0 ? text.indexOf(QLatin1Char('\''), q1 + 1) : -1;
                    if (q2 >= 0) {
                        charset = text.left(q1);
                        text = text.mid(q2 + 1);
                    }
                }
                bytes += QByteArray::fromPercentEncoding(text.toLatin1());
            } else {
                bytes += text.toUtf8();
            }
            first = false;
        }
        result.params.append({base, MimeParse::decodeCharset(bytes, charset)});
    }
    return result;
}
