/*
 * Turns the bytes of IMAP replies into structured data and builds the text pieces that commands
 * need. frameResponse() cuts one response out of a buffer and keeps its literals apart from its
 * text; ValueParser then reads that text into nested values, from which the LIST and FETCH readers
 * pick their fields. Simpler replies such as EXISTS, SEARCH and CAPABILITY are read word by word
 * without the parser. The functions share no changing state, and "not found" comes back as a
 * special value or an empty result.
 */
#include "thread/ImapWire.h"

#include <QUrl>
#include <QtDebug>

#include "public/getUserAccountInfo.h"

#include <algorithm>

namespace imapwire {

// "A0001 OK done" gives "A0001", and a line without a space is taken whole. Untagged lines,
// continuation lines and empty lines give an empty tag.
QByteArray Response::tag() const
{
    if (text.isEmpty() || text.startsWith('*') || text.startsWith('+'))
        return QByteArray();
    const int space = text.indexOf(' ');
    return space < 0 ? text : text.left(space);
}

namespace {

// "{123}" or "{123+}" at the end of a line: the literal's length, else -1.
qint64 literalLengthAtEnd(const char* line, int length)
{
    // The shortest marker is "{0}", three characters long.
    if (length < 3 || line[length - 1] != '}')
        return -1;
    int end = length - 1;
    if (line[end - 1] == '+')
        --end;
    int start = end;
    while (start > 0 && line[start - 1] >= '0' && line[start - 1] <= '9')
        --start;
    // The digits were scanned backwards from the brace. "{}" has none and "12}" has no opening
    // brace, so both are ordinary text.
    if (start == end || start == 0 || line[start - 1] != '{')
        return -1;
    // Longer numbers could overflow the sum below. One byte over the limit is enough to make
    // frameResponse() call the response invalid.
    if (end - start > 12)
        return maxLiteralBytes + 1;
    qint64 n = 0;
    for (int i = start; i < end; ++i)
        n = n * 10 + (line[i] - '0');
    return n;
}

} // namespace

// A line ending in {5} is followed by five raw bytes and then by the rest of the same response.
// The text keeps the marker and joins the lines, while the bytes go to `literals` in order. `next`
// is set only on Complete; after NeedMore the caller tries again from the same `pos` with more
// bytes, and what `out` holds until then is only a part.
FrameResult frameResponse(const QByteArray& buffer, int pos, Response& out, int& next)
{
    out.text.clear();
    out.literals.clear();
    const char* data = buffer.constData();
    const int size = buffer.size();
    int p = pos;
    while (true) {
        const int lf = buffer.indexOf('\n', p);
        if (lf < 0)
            return FrameResult::NeedMore;
        int lineEnd = lf;
        // A bare LF is accepted as a line end too.
        if (lineEnd > p && data[lineEnd - 1] == '\r')
            --lineEnd;
        const qint64 literal = literalLengthAtEnd(data + p, lineEnd - p);
        out.text.append(data + p, lineEnd - p);
        p = lf + 1;
        if (literal < 0) {
            next = p;
            return FrameResult::Complete;
        }
        // Tested before waiting for the bytes, so an oversized announcement fails at once, and the
        // length fits an int below.
        if (literal > maxLiteralBytes)
            return FrameResult::Invalid;
        // Even when the literal ends exactly at the end of the buffer the response is not
        // complete: the next round still needs the line end behind it.
        if (qint64(size) - p < literal)
            return FrameResult::NeedMore;
        out.literals.append(buffer.mid(p, int(literal)));
        p += int(literal);
    }
}

// For a reply that has been collected whole. Splitting stops at the first response that cannot be
// framed, and those before it are kept.
QList<Response> splitResponses(const QByteArray& buffer)
{
    QList<Response> out;
    int pos = 0;
    while (pos < buffer.size()) {
        Response r;
        int next = pos;
        if (frameResponse(buffer, pos, r, next) != FrameResult::Complete) {
            // A last line without its line end still counts.
            if (buffer.indexOf('\n', pos) < 0) {
                r.text = buffer.mid(pos);
                r.literals.clear();
                if (!r.text.trimmed().isEmpty())
                    out.append(r);
            }
            // A response whose literal was cut short does contain a line end, so it is dropped
            // here and not returned in part.
            break;
        }
        if (!r.text.isEmpty())
            out.append(r);
        pos = next;
    }
    return out;
}

namespace {

// A recursive reader over one response. It only refers to the text and the literals, so the
// Response must outlive it, and it is meant for a single pass: m_pos moves through the text while
// m_literal counts the markers met so far.
class ValueParser
{
public:
    explicit ValueParser(const Response& r)
        : m_text(r.text), m_literals(r.literals)
    {
    }

    bool parseAll(QList<Value>& out)
    {
        while (true) {
            skipSpaces();
            if (m_pos >= m_text.size())
                return true;
            // A closing parenthesis at the top level has no partner, so the response is malformed.
            if (m_text.at(m_pos) == ')')
                return false;
            Value v;
            if (!parseOne(v, 0))
                return false;
            out.append(v);
        }
    }

private:
    void skipSpaces()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos) == ' ')
            ++m_pos;
    }

    // Expects m_pos on a character that is no space; both callers skip spaces and test for the end
    // first.
    bool parseOne(Value& v, int depth)
    {
        // Bounds the recursion, so deeply nested parentheses in a reply cannot use up the stack.
        if (depth > 64)
            return false;
        const char c = m_text.at(m_pos);
        if (c == '(') {
            ++m_pos;
            v.kind = Value::List;
            while (true) {
                // Spaces between items are optional, so the adjoining bodies of a multipart
                // structure, "(...)(...)", are read as separate items.
                skipSpaces();
                if (m_pos >= m_text.size())
                    return false;
                if (m_text.at(m_pos) == ')') {
                    ++m_pos;
                    return true;
                }
                Value item;
                if (!parseOne(item, depth + 1))
                    return false;
                v.items.append(item);
            }
        }
        if (c == '"') {
            ++m_pos;
            v.kind = Value::String;
            while (m_pos < m_text.size()) {
                const char d = m_text.at(m_pos++);
                // The character after a backslash is taken as it is, so "a\"b" gives a"b and an
                // escaped quote does not end the string.
                if (d == '\\' && m_pos < m_text.size()) {
                    v.text.append(m_text.at(m_pos++));
                } else if (d == '"') {
                    return true;
                } else {
                    v.text.append(d);
                }
            }
            return false;
        }
        if (c == '{') {
            const int close = m_text.indexOf('}', m_pos);
            // The length in the marker was already used by the framing, so the next unused literal
            // is taken by order. A marker without a received literal makes the parse fail.
            if (close < 0 || m_literal >= m_literals.size())
                return false;
            m_pos = close + 1;
            v.kind = Value::String;
            v.text = m_literals.at(m_literal++);
            return true;
        }
        if (c == ')')
            return false;
        // Atom, with "[...]" sections (which may hold spaces and parentheses)
        // and a "<...>" partial range kept whole.
        const int start = m_pos;
        int brackets = 0;
        // BODY[HEADER.FIELDS (DATE FROM)]<0> becomes one atom because spaces and parentheses end
        // it only outside brackets.
        while (m_pos < m_text.size()) {
            const char d = m_text.at(m_pos);
            if (d == '[') {
                ++brackets;
            } else if (d == ']') {
                if (brackets == 0)
                    break;
                --brackets;
            } else if (brackets == 0 && (d == ' ' || d == '(' || d == ')' || d == '"' || d == '{')) {
                break;
            }
            ++m_pos;
        }
        if (brackets != 0)
            return false;
        v.text = m_text.mid(start, m_pos - start);
        // Only the bare word becomes Nil; a quoted "NIL" was read as a string above and keeps its
        // text.
        v.kind = v.text.compare("NIL", Qt::CaseInsensitive) == 0 ? Value::Nil : Value::Atom;
        if (v.kind == Value::Nil)
            v.text.clear();
        // An atom of no length, as at a stray "]", must fail; otherwise the caller's loop would
        // not move on.
        return m_pos > start;
    }

    const QByteArray& m_text;
    const QList<QByteArray>& m_literals;
    int m_pos = 0;
    int m_literal = 0;
};

} // namespace

// "* 2 FETCH (UID 7)" gives four values: the atoms *, 2 and FETCH, and a list of two atoms. After
// false, `out` may hold the values read before the error.
bool parseValues(const Response& response, QList<Value>& out)
{
    out.clear();
    ValueParser parser(response);
    return parser.parseAll(out);
}

// An empty result means that the value cannot be quoted: with needsLiteral set it has to go as a
// literal, otherwise it holds a NUL. The flag pointer may be null. An empty value is no such case
// and gives two quote characters.
QByteArray quoted(const QByteArray& value, bool* needsLiteral)
{
    if (needsLiteral)
        *needsLiteral = false;
    if (value.contains('\0'))
        return QByteArray();
    if (value.contains('\r') || value.contains('\n')) {
        if (needsLiteral)
            *needsLiteral = true;
        return QByteArray();
    }
    QByteArray out;
    out.reserve(value.size() + 2);
    out.append('"');
    for (const char c : value) {
        if (c == '\\' || c == '"')
            out.append('\\');
        out.append(c);
    }
    out.append('"');
    return out;
}

QByteArray quoted(const QString& value, bool* needsLiteral)
{
    return quoted(value.toUtf8(), needsLiteral);
}

bool isSendableMailboxName(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        const ushort u = c.unicode();
        // Allows printable ASCII including the space. Names with other characters must already be
        // in IMAP's encoded form; line ends are ruled out, so a name that passes can go as a
        // quoted string.
        if (u < 0x20 || u >= 0x7f)
            return false;
    }
    return true;
}

QByteArray urlPathOfMailbox(const QString& name)
{
    // The listed characters stay as they are, the slash among them, so "Old mail/2024" becomes
    // "Old%20mail/2024". A semicolon is encoded, because in an IMAP URL it begins a parameter.
    return QUrl::toPercentEncoding(name, QByteArrayLiteral("/&,+=:@!$'()*"));
}

// The UIDs 7, 3, 4, 5, 3 become "3:5,7": sorted, without the duplicate, and with neighbours joined
// to a range. An empty list gives an empty text, which is no valid set for a command.
QByteArray uidSet(const QList<quint32>& uids)
{
    QList<quint32> sorted = uids;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QByteArray out;
    int i = 0;
    while (i < sorted.size()) {
        int j = i;
        // Extends the run while the next UID is exactly one higher; a run of one is written
        // without a colon.
        while (j + 1 < sorted.size() && sorted.at(j + 1) == sorted.at(j) + 1)
            ++j;
        if (!out.isEmpty())
            out.append(',');
        out.append(QByteArray::number(sorted.at(i)));
        if (j > i)
            out.append(':').append(QByteArray::number(sorted.at(j)));
        i = j + 1;
    }
    return out;
}

int existsCount(const QByteArray& reply)
{
    int count = -1;
    for (const Response& r : splitResponses(reply)) {
        if (!r.isUntagged())
            continue;
        const QList<QByteArray> words = r.text.simplified().split(' ');
        // Exactly three words, as in "* 172 EXISTS", so free text that merely mentions the word
        // does not match. Without such a line the result stays -1, which differs from an empty
        // mailbox with 0.
        if (words.size() == 3 && words.at(2).compare("EXISTS", Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const int n = words.at(1).toInt(&ok);
            if (ok && n >= 0)
                count = n;   // a later one is newer
        }
    }
    return count;
}

quint32 uidValidity(const QList<Response>& responses)
{
    quint32 value = 0;
    for (const Response& r : responses) {
        if (!r.isUntagged())
            continue;
        // "* OK [UIDVALIDITY 3857529045] UIDs valid"
        const QByteArray upper = r.text.toUpper();
        const int at = upper.indexOf("[UIDVALIDITY ");
        // The code must follow an OK, so the same text inside other data, such as a quoted
        // subject, is not taken. Raising the case keeps the length, so positions in `upper` fit
        // r.text as well.
        if (at < 0 || !upper.mid(2, at - 2).trimmed().startsWith("OK"))
            continue;
        const int from = at + 13;
        const int close = r.text.indexOf(']', from);
        if (close < 0)
            continue;
        bool ok = false;
        const quint32 n = r.text.mid(from, close - from).trimmed().toUInt(&ok);
        // Zero is no valid value in IMAP and serves as "not found"; when several are given, the
        // last one counts.
        if (ok && n > 0)
            value = n;
    }
    return value;
}

quint32 uidValidity(const QByteArray& reply)
{
    return uidValidity(splitResponses(reply));
}

QStringList searchNumbers(const QByteArray& reply)
{
    QStringList out;
    for (const Response& r : splitResponses(reply)) {
        if (!r.isUntagged())
            continue;
        const QList<QByteArray> words = r.text.simplified().split(' ');
        if (words.size() < 2 || words.at(1).compare("SEARCH", Qt::CaseInsensitive) != 0)
            continue;
        // Words that are no number are passed over: "* SEARCH 2 5 (MODSEQ 917)" gives 2 and 5.
        // Several SEARCH lines are joined in the order of arrival, and an empty result does not
        // tell a search without hits from a missing line.
        for (int i = 2; i < words.size(); ++i) {
            bool ok = false;
            words.at(i).toUInt(&ok);
            if (ok)
                out << QString::fromLatin1(words.at(i));
        }
    }
    return out;
}

QStringList capabilities(const QList<Response>& responses)
{
    QStringList out;
    for (const Response& r : responses) {
        QByteArray words;
        const QByteArray upper = r.text.toUpper();
        // Reads both forms: the untagged CAPABILITY line and the code inside a status line, as in
        // "* OK [CAPABILITY IMAP4rev1 IDLE] ready". The words come back in upper case, so callers
        // compare with upper-case names.
        if (upper.startsWith("* CAPABILITY ")) {
            words = r.text.mid(13);
        } else {
            const int at = upper.indexOf("[CAPABILITY ");
            if (at < 0)
                continue;
            const int close = r.text.indexOf(']', at);
            if (close < 0)
                continue;
            words = r.text.mid(at + 12, close - at - 12);
        }
        for (const QByteArray& w : words.simplified().split(' '))
            if (!w.isEmpty())
                out << QString::fromLatin1(w).toUpper();
    }
    return out;
}

bool parseListResponse(const Response& response, ListEntry& out)
{
    QList<Value> v;
    // A line such as * LIST (\HasNoChildren) "/" "Sent" has exactly five values; a reply with more
    // or fewer is refused. `out` is to be used only after true, as it may be partly filled before
    // the name is tested.
    if (!parseValues(response, v) || v.size() != 5)
        return false;
    if (v.at(0).text != "*" || v.at(1).text.toUpper() != "LIST" || !v.at(2).isList())
        return false;
    out.attributes.clear();
    for (const Value& a : v.at(2).items)
        out.attributes << QString::fromLatin1(a.text);
    out.delimiter = v.at(3).bytes();
    if (v.at(4).kind == Value::Nil || v.at(4).isList())
        return false;
    out.name = v.at(4).text;
    return !out.name.isEmpty();
}

namespace {

// The provider's parent folder of user-made folders ("other folders").
const QString otherFoldersParent = QStringLiteral("&UXZO1mWHTvZZOQ-");

} // namespace

bool isStandardFolder(const ListEntry& entry)
{
    // Whole names only: "Sent items 2024" or "Presentations" are the user's.
    static const QStringList names = {
        QStringLiteral("Drafts"),        QStringLiteral("Draft"),          QStringLiteral("Sent"),
        QStringLiteral("Sent Messages"), QStringLiteral("Sent Items"),     QStringLiteral("Trash"),
        QStringLiteral("Deleted"),       QStringLiteral("Deleted Messages"), QStringLiteral("Deleted Items"),
        QStringLiteral("Junk"),          QStringLiteral("Spam"),           QStringLiteral("&dcVr0pCuTvY-"),
        QStringLiteral("&dcVr0mWHTvZZOQ-"), QStringLiteral("&XfJT0ZAB-"),  QStringLiteral("&XfJSIJZk-"),
        QStringLiteral("&V4NXPpCuTvY-"), QStringLiteral("&g0l6P3ux-"),     QStringLiteral("&XfJT0ZABkK5O9g-")};
    static const QStringList specialUse = {QStringLiteral("\\All"),   QStringLiteral("\\Drafts"),
                                           QStringLiteral("\\Flagged"), QStringLiteral("\\Junk"),
                                           QStringLiteral("\\Sent"),  QStringLiteral("\\Trash")};
    // The name is compared as the server sent it, so the entries beginning with "&" are in the
    // encoded form too.
    const QString name = QString::fromUtf8(entry.name);
    if (name.compare(QLatin1String("INBOX"), Qt::CaseInsensitive) == 0)
        return true;
    if (names.contains(name, Qt::CaseInsensitive))
        return true;
    // Catches folders with a name of the server's own choice: one called "Papierkorb" is standard
    // when it carries \Trash.
    for (const QString& attribute : entry.attributes)
        if (specialUse.contains(attribute, Qt::CaseInsensitive))
            return true;
    return false;
}

// Gives one "shown name|raw name" entry for each usable folder that is not a standard one. The raw
// half is the name for commands to the server, the other half is for display.
QStringList archiveFolderEntries(const QByteArray& listReply)
{
    QStringList out;
    getUserAccountInfo utils;
    for (const Response& r : splitResponses(listReply)) {
        ListEntry e;
        if (!parseListResponse(r, e))
            continue;
        if (isStandardFolder(e))
            continue;
        const QString raw = QString::fromUtf8(e.name);
        if (raw == otherFoldersParent)
            continue;
        // The stored list uses '|' and ';' as separators, and commands carry
        // the name as a quoted string: names that break either are left out.
        if (!isSendableMailboxName(raw) || raw.contains(QLatin1Char('|')) || raw.contains(QLatin1Char(';'))) {
            qDebug().noquote() << "An IMAP folder name that cannot be used is left out:" << raw.toHtmlEscaped();
            continue;
        }
        QString shown = raw;
        // The parent is cut from the shown name only; the server needs the full path.
        shown.remove(otherFoldersParent + QLatin1Char('/'));
        out << utils.decodeImapFolderName(shown) + QLatin1Char('|') + raw;
    }
    return out;
}

// Zero stands for a missing or unreadable UID, since IMAP numbers them from 1. The key is upper
// case, as parseFetchResponse() stores the names.
quint32 FetchData::uid() const
{
    const auto it = items.constFind("UID");
    if (it == items.constEnd())
        return 0;
    bool ok = false;
    const uint n = it->text.toUInt(&ok);
    return ok ? n : 0;
}

// A missing or unreadable size is -1, so that it differs from a size of zero.
qint64 FetchData::size() const
{
    const auto it = items.constFind("RFC822.SIZE");
    if (it == items.constEnd())
        return -1;
    bool ok = false;
    const qint64 n = it->text.toLongLong(&ok);
    return ok ? n : -1;
}

QStringList FetchData::flags() const
{
    QStringList out;
    const auto it = items.constFind("FLAGS");
    // A response without FLAGS and one with an empty list look the same to the caller.
    if (it == items.constEnd())
        return out;
    for (const Value& f : it->items)
        out << QString::fromLatin1(f.text);
    return out;
}

bool FetchData::hasFlag(const QString& flag) const
{
    return flags().contains(flag, Qt::CaseInsensitive);
}

QByteArray FetchData::section(const QByteArray& name) const
{
    // `name` is given without a partial range: "BODY[HEADER]" also finds the answer to a request
    // for "BODY[HEADER]<0>". An absent item and an empty one both give empty bytes.
    const auto it = items.constFind(name.toUpper());
    return it == items.constEnd() ? QByteArray() : it->bytes();
}

// "* 12 FETCH (UID 845 FLAGS (\Seen))" gives the sequence number 12 and two items, UID with 845
// and FLAGS with a list.
bool parseFetchResponse(const Response& response, FetchData& out)
{
    if (!response.isUntagged())
        return false;
    // Cheap test first: most responses of a big reply are FETCH ones.
    const int space = response.text.indexOf(' ', 2);
    if (space < 0 || response.text.mid(space + 1, 5).toUpper() != "FETCH")
        return false;
    QList<Value> v;
    if (!parseValues(response, v) || v.size() != 4 || !v.at(3).isList())
        return false;
    bool ok = false;
    out.sequence = v.at(1).text.toInt(&ok);
    if (!ok)
        return false;
    out.items.clear();
    const QList<Value>& items = v.at(3).items;
    // The list alternates between names and values; a last name without a value is left out.
    for (int i = 0; i + 1 < items.size(); i += 2) {
        QByteArray name = items.at(i).text.toUpper();
        // "BODY[HEADER]<0>" answers a partial request: the range is not part
        // of the item's name.
        const int lt = name.lastIndexOf('<');
        if (lt > 0 && name.endsWith('>'))
            name.truncate(lt);
        out.items.insert(name, items.at(i + 1));
    }
    return true;
}

namespace {

// A parameter list ("NAME" "x" ...) with a name among the given ones (upper case).
bool hasParam(const Value& params, const QList<QByteArray>& names)
{
    if (!params.isList())
        return false;
    // Steps over name and value pairs, so in ("CHARSET" "utf-8" "NAME" "a.pdf") the second pair
    // matches. A name with an empty value does not count.
    for (int i = 0; i + 1 < params.items.size(); i += 2)
        if (names.contains(params.items.at(i).bytes().toUpper()) && !params.items.at(i + 1).bytes().isEmpty())
            return true;
    return false;
}

// A disposition ("attachment" ("FILENAME" "x")) or NIL.
bool dispositionNamesAttachment(const Value& dsp)
{
    if (!dsp.isList() || dsp.items.isEmpty())
        return false;
    // "attachment" is enough by itself, while another disposition such as "inline" counts only
    // with a file name.
    return dsp.items.at(0).bytes().toUpper() == "ATTACHMENT"
           || (dsp.items.size() > 1 && hasParam(dsp.items.at(1), {"FILENAME", "FILENAME*"}));
}

// Goes through the structure depth first and stops at the first hit. A part whose first item is a
// list is a multipart; any other is a single body.
bool partHasAttachment(const Value& part, int depth)
{
    if (!part.isList() || part.items.isEmpty() || depth > 50)
        return false;
    const QList<Value>& v = part.items;
    if (v.at(0).isList()) {
        // Multipart: the bodies, the subtype, then its parameters and disposition.
        int i = 0;
        for (; i < v.size() && v.at(i).isList(); ++i)
            if (partHasAttachment(v.at(i), depth + 1))
                return true;
        // After the loop i stands on the subtype. With two bodies that is index 2, the parameters
        // are at 3 and the disposition at 4; a short structure that ends earlier has none.
        return v.size() > i + 2 && dispositionNamesAttachment(v.at(i + 2));
    }
    // The seven basic fields of a single part run from its type to its size; fewer mean a
    // malformed entry.
    if (v.size() < 7)
        return false;
    const QByteArray type = v.at(0).bytes().toUpper();
    const QByteArray subtype = v.at(1).bytes().toUpper();
    // An enclosed mail counts as an attachment even without a file name.
    if (type == "MESSAGE" && subtype == "RFC822")
        return true;
    if (hasParam(v.at(2), {"NAME", "NAME*"}))
        return true;
    // The disposition follows the fields of the part's kind and the MD5.
    const int dsp = type == "TEXT" ? 9 : 8;
    // The basic fields take 0 to 6, so the MD5 is at 7 and the disposition at 8. A text part has
    // its line count at 7, which moves the disposition to 9.
    return v.size() > dsp && dispositionNamesAttachment(v.at(dsp));
}

} // namespace

bool bodyStructureHasAttachment(const Value& structure)
{
    // A structure that is NIL or no list gives false, the same answer as for a mail without
    // attachments.
    return partHasAttachment(structure, 0);
}

// "A0005 OK [APPENDUID 38505 3955] done" gives the three words between the brackets, and a line
// without brackets gives an empty list. The case is kept as sent, so a caller has to compare
// without regard to it.
QList<QByteArray> responseCode(const QByteArray& taggedLine)
{
    const int open = taggedLine.indexOf('[');
    const int close = taggedLine.indexOf(']', open + 1);
    if (open < 0 || close < 0)
        return {};
    QList<QByteArray> out;
    for (const QByteArray& w : taggedLine.mid(open + 1, close - open - 1).simplified().split(' '))
        if (!w.isEmpty())
            out << w;
    return out;
}

} // namespace imapwire
