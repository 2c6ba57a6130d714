// Address lists: parsing, the display form and the older clients' reading.
#include "mail/message/MimeParse.h"
#include "mail/message/MimeParse_p.h"
#include "public/encodedWords.h"

#include <QStringList>

using namespace MimeParsePrivate;

namespace {

// Inner quotes are dropped, not escaped, so readers need no backslash handling: Doe, "Jo" comes
// out as "Doe, Jo". Without the outer quotes the comma would split the name into two entries when
// the list is parsed again.
QString quoteDisplayName(QString name)
{
    name.remove(QLatin1Char('"'));
    for (const QChar c : qAsConst(name))
        if (c == QLatin1Char(',') || c == QLatin1Char(';') || c == QLatin1Char('<') || c == QLatin1Char('>'))
            return QLatin1Char('"') + name + QLatin1Char('"');
    return name;
}

} // namespace

// A single pass in which quotes, comments and brackets each consume their whole span, so a
// separator only counts outside them. An unclosed span simply runs to the end of the text and what
// it collected is kept.
QVector<MailAddress> MimeParse::parseAddressList(const QString& value)
{
    QVector<MailAddress> result;
    struct Entry
    {
        QString phrase;    // display text in order, quotes removed
        QString unquoted;  // text outside quotes, comments and brackets
        // Text between the brackets; a second bracket pair in the same entry replaces the first.
        QString angle;
        // Kept apart from the text because "<>" has an empty address, yet still makes the phrase a
        // name.
        bool hasAngle = false;
        QString comment;
        void clear() { *this = Entry(); }
    } cur;

    auto flush = [&]() {
        MailAddress a;
        if (cur.hasAngle) {
            a.address = cur.angle.simplified().remove(QLatin1Char(' '));
            // Decoding waits until the entry is split off, so a comma hidden in an encoded word
            // cannot act as a separator.
            a.name = EncodedWords::decode(cur.phrase.simplified()).trimmed();
        } else {
            // Without brackets the whole phrase is the address, even when it has no '@': "Bob"
            // gives the address "Bob" and an empty name.
            a.address = EncodedWords::decode(cur.phrase.simplified()).trimmed();
            if (a.address.contains(QLatin1Char('@')))
                a.address.remove(QLatin1Char(' '));
        }
        if (a.name.isEmpty())
            a.name = EncodedWords::decode(cur.comment.simplified()).trimmed();
        if (!a.address.isEmpty() || !a.name.isEmpty())
            result.append(a);
        cur.clear();
    };

    const int n = value.size();
    bool inGroup = false;
    int i = 0;
    while (i < n) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('"')) {
            ++i;
            QString q;
            while (i < n && value.at(i) != QLatin1Char('"')) {
                if (value.at(i) == QLatin1Char('\\') && i + 1 < n)
                    ++i;
                q += value.at(i);
                ++i;
            }
            // Steps over the closing quote. After an unclosed one this puts i past n, which the
            // loop condition still handles.
            ++i;
            cur.phrase += q;
        } else if (c == QLatin1Char('(')) {
            // Comments nest, and the inner parentheses stay in the text: "(a (b) c)" yields "a (b)
            // c".
            int depth = 1;
            ++i;
            QString text;
            while (i < n && depth > 0) {
                const QChar k = value.at(i);
                if (k == QLatin1Char('\\') && i + 1 < n) {
                    text += value.at(i + 1);
                    i += 2;
                    continue;
                }
                if (k == QLatin1Char('('))
                    ++depth;
                else if (k == QLatin1Char(')') && --depth == 0) {
                    ++i;
                    break;
                }
                text += k;
                ++i;
            }
            if (!cur.comment.isEmpty())
                cur.comment += QLatin1Char(' ');
            cur.comment += text;
            // The blank keeps the neighbouring words apart: "Ann(x)Lee" becomes "Ann Lee".
            cur.phrase += QLatin1Char(' ');
        } else if (c == QLatin1Char('<')) {
            ++i;
            QString addr;
            while (i < n && value.at(i) != QLatin1Char('>'))
                addr += value.at(i++);
            ++i;
            cur.angle = addr;
            cur.hasAngle = true;
        } else if (c == QLatin1Char(',') || c == QLatin1Char(';')) {
            // A comma separates members inside a group, while only a semicolon ends the group.
            if (c == QLatin1Char(';'))
                inGroup = false;
            flush();
            ++i;
        } else if (c == QLatin1Char(':') && !cur.hasAngle && !inGroup && !cur.unquoted.contains(QLatin1Char('@'))) {
            // "Group name: member, member;": the group name is not an address.
            cur.clear();
            // Until the group ends, further colons are ordinary text and no longer discard what
            // was collected.
            inGroup = true;
            ++i;
        } else {
            // A run of ordinary characters at once.
            int end = i + 1;
            // The search starts one past i, so a colon that opened no group is taken as text and
            // the scan still advances.
            while (end < n) {
                const QChar k = value.at(end);
                if (k == QLatin1Char('"') || k == QLatin1Char('(') || k == QLatin1Char('<') || k == QLatin1Char(',')
                    || k == QLatin1Char(';') || k == QLatin1Char(':'))
                    break;
                ++end;
            }
            const QStringRef run = value.midRef(i, end - i);
            cur.phrase += run;
            cur.unquoted += run;
            i = end;
        }
    }
    // The last entry has no separator behind it.
    flush();
    return result;
}

QString MimeParse::decodeAddressList(const QString& value)
{
    return formatAddressList(parseAddressList(value));
}

QString MimeParse::formatAddressList(const QVector<MailAddress>& list)
{
    QString out;
    for (const MailAddress& a : list) {
        if (!out.isEmpty())
            out += QLatin1String("; ");
        // With no '@' in the address, section() returns all of it, so a lone "Bob" is shown as
        // Bob<Bob>.
        out += quoteDisplayName(a.name.isEmpty() ? a.address.section(QLatin1Char('@'), 0, 0) : a.name);
        out += QLatin1Char('<') + a.address + QLatin1Char('>');
    }
    return out;
}

QString MimeParse::decodeAddressListLegacy(const QString& value)
{
    if (value.isEmpty())
        return QString();
    QString t = value;
    t.replace(QLatin1Char(','), QLatin1Char(';'));
    t.replace(QLatin1Char('\n'), QLatin1Char(';'));
    t.remove(QLatin1Char('"'));
    QStringList entries;
    // Empty pieces are kept, so a trailing separator adds a final "<>" entry.
    for (QString piece : t.split(QLatin1Char(';'))) {
        piece = piece.trimmed();
        QString name, address;
        const int lt = piece.lastIndexOf(QLatin1Char('<'));
        if (lt >= 0) {
            // Taken from the last '<' to the end of the piece, brackets included, which is why
            // none are added in this branch.
            address = piece.mid(lt);
            name = piece.left(lt).trimmed();
            if (name.isEmpty())
                name = piece.section(QLatin1Char('@'), 0, 0).remove(QLatin1Char('<')).trimmed();
            else
                name = EncodedWords::decode(name);
        } else {
            const QString decoded = EncodedWords::decode(piece);
            name = decoded.section(QLatin1Char('@'), 0, 0).trimmed();
            address = QLatin1Char('<') + decoded + QLatin1Char('>');
        }
        entries << name + address;
    }
    return entries.join(QStringLiteral("; "));
}
