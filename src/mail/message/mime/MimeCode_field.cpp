// The header-field codecs: encoded words and the text, address and
// parameter fields built on them.

#include "mail/message/mime/MimeCode_p.h"

#include <QList>

#include <climits>
#include <cstring>

using namespace mimecode_internal;

// ---------------------------------------------------------------- encoded words

QByteArray CMimeEncodedWord::encodeAll() const
{
    // Returns the whole text as encoded words joined by single spaces; encode(), encodedLength()
    // and the field codecs build on it. Without a charset the bytes come back unchanged, since a
    // word has to name one.
    const unsigned char* p = in();
    const qint64 n = m_length;
    if (n == 0)
        return QByteArray();
    if (m_charset.isEmpty())
        return QByteArray(m_input, int(n));

    const int c = m_charset.size();
    const CharsetKind kind = charsetKind(m_charset);
    QByteArray out;
    out.reserve(int(n * 3 + 32));
    const bool b = m_letter == 'B' || m_letter == 'b';
    if (b) {
        // RFC 2047 allows a word 75 characters, of which the marks and the charset name take c +
        // 7. For UTF-8 c is 5, so 63 / 4 * 3 gives 45 bytes, 60 characters of base64 and a word of
        // 72.
        const qint64 chunk = qMax(3, (68 - c) / 4 * 3);
        qint64 i = 0;
        while (i < n) {
            qint64 len = qMin(chunk, n - i);
            if (kind != SingleByte && i + len < n) {
                // End the word on a character boundary.
                qint64 j = i;
                while (j < i + len) {
                    const int cl = charLength(kind, p + j, n - j);
                    if (j + cl > i + len)
                        break;
                    j += cl;
                }
                // If the first character alone is longer than the chunk, it is cut after all; a
                // len of 0 would keep the loop from advancing.
                if (j > i)
                    len = j - i;
            }
            if (i > 0)
                out += ' ';
            out += "=?";
            out += m_charset;
            out += "?B?";
            out += QByteArray(reinterpret_cast<const char*>(p + i), int(len)).toBase64();
            out += "?=";
            i += len;
        }
        return out;
    }

    // The same limit of 75, counted here in written characters: 63 for UTF-8.
    const qint64 limit = qMax(3, 68 - c);
    const QByteArray open = "=?" + m_charset + "?Q?";
    out += open;
    qint64 used = 0;
    qint64 i = 0;
    char unit[16 * 3];
    while (i < n) {
        // A character is escaped as one unit, so that no word ends inside it. The cap of 16 bytes
        // matches the unit buffer, where a byte takes up to three places: C3 A9 becomes =C3=A9,
        // six wide.
        const int cl = qMin(16, charLength(kind, p + i, n - i));
        int width = 0;
        for (int k = 0; k < cl; ++k) {
            const unsigned char ch = p[i + k];
            // A blank is escaped as =20 as well, so Q text brings no spaces of its own and a space
            // in the result marks the end of a word.
            if (ch >= 33 && ch <= 126 && ch != '=' && ch != '?' && ch != '_') {
                unit[width++] = char(ch);
            } else {
                unit[width++] = '=';
                unit[width++] = hexDigits[ch >> 4];
                unit[width++] = hexDigits[ch & 15];
            }
        }
        // A unit wider than the limit still goes into an empty word, so that no word is closed
        // without text.
        if (used > 0 && used + width > limit) {
            out += "?= ";
            out += open;
            used = 0;
        }
        out.append(unit, width);
        used += width;
        i += cl;
    }
    out += "?=";
    return out;
}

qint64 CMimeEncodedWord::encodedLength() const
{
    const qint64 n = m_length;
    if (n == 0)
        return 0;
    const qint64 c = m_charset.size();
    if (c == 0)
        return n;
    const bool b = m_letter == 'B' || m_letter == 'b';
    const qint64 q = b ? (n + 2) / 3 * 4 : qpLengthBound(in(), n);
    // Charges c + 11 for each word and counts a word for every 64 - c characters. For 100 bytes in
    // B and a charset name of five letters, q is 136, 136 / 59 + 1 makes 3 words, and 3 * 16 + 136
    // gives 184.
    const qint64 bound = (q / qMax<qint64>(1, 64 - c) + 1) * (c + 11) + q;
    // Words shortened to character boundaries can need a little more.
    if (charsetKind(m_charset) != SingleByte)
        return qMax<qint64>(bound, encodeAll().size());
    return bound;
}

qint64 CMimeEncodedWord::encode(char* out, qint64 size)
{
    const QByteArray all = encodeAll();
    size = qMax<qint64>(0, size);
    if (all.size() <= size) {
        memcpy(out, all.constData(), size_t(all.size()));
        m_complete = true;
        return all.size();
    }
    m_complete = false;
    qint64 n = size;
    // The search starts at the first byte that does not fit; if that is a space, the words before
    // it fill the buffer exactly. With a first word of 72 characters, a second of the same length
    // and a size of 100, n goes back to 72. If the first word does not fit, n reaches 0 and
    // nothing is written.
    if (!m_charset.isEmpty()) {
        // Cut after the last whole word that fits.
        while (n > 0 && all.at(int(n)) != ' ')
            --n;
    }
    memcpy(out, all.constData(), size_t(n));
    return n;
}

namespace {

// Decodes one "=?charset?X?text?=" at p[0..n); returns its length, 0 when it is none.
qint64 decodeWordAt(const unsigned char* p, qint64 n, QByteArray& charset, char& letter, QByteArray& bytes)
{
    if (n < 8 || p[0] != '=' || p[1] != '?')
        return 0;
    qint64 i = 2;
    while (i < n && p[i] != '?' && !isWhite(p[i]))
        ++i;
    if (i == 2 || i + 2 >= n || p[i] != '?' || p[i + 2] != '?')
        return 0;
    const unsigned char l = p[i + 1];
    if (l != 'B' && l != 'b' && l != 'Q' && l != 'q')
        return 0;
    // The search for the closing mark starts behind the third question mark. Otherwise the ?=
    // where the text of =?utf-8?Q?=C3=A9?= begins would be taken for the end.
    const qint64 textStart = i + 3;
    qint64 j = textStart;
    while (j + 1 < n && !(p[j] == '?' && p[j + 1] == '=')) {
        if (isWhite(p[j]))
            return 0;
        ++j;
    }
    if (j + 1 >= n)
        return 0;
    charset = QByteArray(reinterpret_cast<const char*>(p + 2), int(i - 2));
    const int star = charset.indexOf('*');  // RFC 2231 language suffix
    if (star >= 0)
        charset.truncate(star);
    letter = char(l >= 'a' ? l - 32 : l);
    const QByteArray text(reinterpret_cast<const char*>(p + textStart), int(j - textStart));
    if (letter == 'B') {
        bytes = QByteArray::fromBase64(text);
    } else {
        bytes.clear();
        for (int k = 0; k < text.size(); ++k) {
            const unsigned char ch = uchar(text.at(k));
            // A = without two hex digits behind it is kept as it stands.
            if (ch == '_') {
                bytes += ' ';
            } else if (ch == '=' && k + 2 < text.size() && isHex(uchar(text.at(k + 1)))
                       && isHex(uchar(text.at(k + 2)))) {
                bytes += char((hexValue(uchar(text.at(k + 1))) << 4) | hexValue(uchar(text.at(k + 2))));
                k += 2;
            } else {
                bytes += char(ch);
            }
        }
    }
    return j + 2;
}

} // namespace

// Copies plain text and puts the decoded bytes in place of each encoded word. Nothing is converted
// between charsets: the charset and letter of the first word are kept for the caller, and later
// words are appended whatever theirs are.
qint64 CMimeEncodedWord::decode(char* out, qint64 size)
{
    const unsigned char* p = in();
    const qint64 n = m_length;
    m_decodedCharset.clear();
    m_decodedLetter = 0;
    qint64 pos = 0;
    qint64 blankMark = -1;  // output position of the blanks after a word
    bool afterWord = false;
    m_complete = false;
    qint64 i = 0;
    while (i < n) {
        QByteArray cs;
        char letter = 0;
        QByteArray bytes;
        const qint64 w = p[i] == '=' ? decodeWordAt(p + i, n - i, cs, letter, bytes) : 0;
        if (w > 0) {
            // Blanks between two neighbouring words are not part of the text, but this is known
            // only when the second word turns up. They are written by then, so the output goes
            // back to where they began: words for a and b with a space between them give ab.
            if (afterWord && blankMark >= 0)
                pos = blankMark;
            if (m_decodedCharset.isEmpty()) {
                m_decodedCharset = cs;
                m_decodedLetter = letter;
            }
            // A decoded word is written whole or not at all; m_complete is still false here.
            if (pos + bytes.size() > size)
                return pos;
            memcpy(out + pos, bytes.constData(), size_t(bytes.size()));
            pos += bytes.size();
            afterWord = true;
            blankMark = -1;
            i += w;
            continue;
        }
        const unsigned char c = p[i++];
        if (afterWord && isWhite(c)) {
            if (blankMark < 0)
                blankMark = pos;
        } else {
            afterWord = false;
            blankMark = -1;
        }
        if (pos >= size)
            return pos;
        out[pos++] = char(c);
    }
    m_complete = true;
    return pos;
}

// ---------------------------------------------------------------- field codecs

bool CFieldCodeBase::isDelimiter(unsigned char) const { return false; }
// plan() starts with this as the closing character it waits for; 0 means that the field starts
// outside quotes, comments and angle brackets.
int CFieldCodeBase::initialQuote() const { return 0; }

namespace {

// Where the display name of the mailbox that starts at pos ends (its '<'),
// or -1 when the mailbox has no angle address.
qint64 phraseEnd(const unsigned char* v, qint64 pos, qint64 n, CharsetKind kind)
{
    bool quoted = false;
    int depth = 0;
    for (qint64 i = pos; i < n; ++i) {
        const unsigned char c = v[i];
        if (c >= 0x80) {
            // Steps over the whole character, because in some multi-byte charsets a later byte can
            // have the value of a backslash.
            i += charLength(kind, v + i, n - i) - 1;
            continue;
        }
        if (quoted) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                quoted = false;
        } else if (depth > 0) {
            if (c == '\\')
                ++i;
            else if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '(') {
            depth = 1;
        } else if (c == '<') {
            return i;
        } else if (c == ',' || c == ';' || c == ':') {
            // The mailbox or group name ended before any angle bracket.
            return -1;
        }
    }
    return -1;
}

// The text of a phrase: quotation marks and quoted-pair backslashes removed.
QByteArray unquote(const unsigned char* v, qint64 n, CharsetKind kind, bool startQuoted)
{
    QByteArray out;
    bool quoted = startQuoted;
    for (qint64 i = 0; i < n; ++i) {
        const unsigned char c = v[i];
        if (c >= 0x80) {
            const int cl = charLength(kind, v + i, n - i);
            out.append(reinterpret_cast<const char*>(v + i), cl);
            i += cl - 1;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == '\\' && quoted && i + 1 < n) {
            // A backslash is dropped only inside quotation marks, and the byte behind it is taken
            // literally, even a quotation mark.
            out += char(v[++i]);
        } else {
            out += char(c);
        }
    }
    return out;
}

bool hasNonAscii(const QByteArray& s)
{
    for (char ch : s)
        if (uchar(ch) >= 0x80)
            return true;
    return false;
}

// Applies the header fold rule to every byte it writes.
struct FoldWriter
{
    char* out;
    qint64 size;
    bool folding;
    qint64 pos = 0;
    // Characters on the current output line.
    qint64 col = 0;
    // Output position of the last blank that a fold can go in front of, or -1.
    qint64 bp = -1;

    bool put(unsigned char c)
    {
        if (pos >= size)
            return false;
        if (folding) {
            if (c == '\r' || c == '\n') {
                // The increment at the end of put() makes this 0 for the new line.
                col = -1;
                bp = -1;
            } else if (isWhite(c) && col >= 1) {
                // A blank at the start of a line does not count: folding there would leave an
                // empty line, which ends a header.
                bp = pos;
            }
            // The fourth byte is for c itself. Without the room or a fold point the line runs on.
            if (col > 75 && bp >= 0 && pos + 4 <= size) {
                // The break goes in front of the blank, which moves along behind the tab. With bp
                // at 70 and pos at 76, six bytes move and col becomes 7, counting the tab.
                memmove(out + bp + 3, out + bp, size_t(pos - bp));
                out[bp] = '\r';
                out[bp + 1] = '\n';
                out[bp + 2] = '\t';
                col = pos - bp + 1;
                pos += 3;
                bp = -1;
            }
        }
        out[pos++] = char(c);
        ++col;
        return true;
    }
};

} // namespace

// Cuts the field into runs of text, each with the byte that ended it, and marks the runs to
// encode. encodedLength() and encode() both work from this list. Every round uses up at least one
// byte, as an empty run still consumes its end byte.
std::vector<CFieldCodeBase::Piece> CFieldCodeBase::plan() const
{
    std::vector<Piece> pieces;
    const unsigned char* v = in();
    const qint64 n = m_length;
    const CharsetKind kind = charsetKind(m_charset);
    // The closing character being waited for: a quotation mark, ) or >, and 0 outside of them.
    int quote = initialQuote();
    bool mailboxStart = true;
    qint64 pos = 0;
    while (pos < n) {
        if (encodesPhrases() && mailboxStart && quote == 0 && !m_charset.isEmpty()) {
            // A display name with non-ASCII text goes into encoded words as a
            // whole: an encoded word is not decoded inside a quoted string,
            // and blanks between two words would be lost.
            const qint64 lt = phraseEnd(v, pos, n, kind);
            if (lt > pos) {
                const QByteArray phrase = unquote(v + pos, lt - pos, kind, false).trimmed();
                if (hasNonAscii(phrase)) {
                    Piece p;
                    p.text = phrase;
                    p.encoded = true;
                    p.letter = 'B';
                    // Trimming took the blank in front of the < away, and an encoded word has to
                    // be set apart from what follows.
                    p.endByte = ' ';
                    pieces.push_back(p);
                    // The < stays unread, so the next round ends an empty piece with it and starts
                    // waiting for the >.
                    pos = lt;
                    mailboxStart = false;
                    continue;
                }
            }
        }
        mailboxStart = false;

        // Noted before the scan, which resets quote at the closing mark.
        const bool quotedText = quote == '"';
        qint64 i = pos;
        // Stays -1 when the input ends before the piece is closed.
        int end = -1;
        qint64 nonAscii = 0;
        while (i < n) {
            const unsigned char c = v[i];
            if (c >= 0x80) {
                const int cl = charLength(kind, v + i, n - i);
                nonAscii += cl;
                i += cl;
                continue;
            }
            if (quote != 0) {
                if (c == quote) {
                    end = c;
                    quote = 0;
                    break;
                }
                if (quote == '"' && c == '\\' && i + 1 < n) {
                    i += 2;
                    continue;
                }
                ++i;
                continue;
            }
            // Outside quotes each blank or special character ends a piece, so only the words with
            // non-ASCII text are encoded and the syntax between them stays plain.
            if (isWhite(c) || isSpecial(c)) {
                end = c;
                if (c == '"')
                    quote = '"';
                else if (c == '(')
                    quote = ')';
                else if (c == '<')
                    quote = '>';
                break;
            }
            ++i;
        }

        Piece p;
        const qint64 m = i - pos;
        p.endByte = end;
        p.encoded = nonAscii > 0 && !m_charset.isEmpty();
        if (p.encoded) {
            p.text = quotedText ? unquote(v + pos, m, kind, true)
                                : QByteArray(reinterpret_cast<const char*>(v + pos), int(m));
            // Takes B when it is shorter than Q and more than a fifth of the bytes are non-ASCII.
            // In UTF-8, Grüße has 7 bytes, 4 of them non-ASCII: 12 against 15 characters, so B.
            // Müller has 7 and 2: 12 against 11, so Q.
            p.letter = ((m + 2) / 3 * 4 < m + 2 * nonAscii && m < 5 * nonAscii) ? 'B' : 'Q';
        } else {
            p.text = QByteArray(reinterpret_cast<const char*>(v + pos), int(m));
        }
        pos = end >= 0 ? i + 1 : n;
        if (end >= 0) {
            if (end == ',' || end == ':' || end == ';')
                mailboxStart = true;
            if (isDelimiter(uchar(end))) {
                // The blanks behind a delimiter are dropped because encode() writes a line end and
                // a tab in their place.
                qint64 j = pos;
                while (j < n && isWhite(v[j]))
                    ++j;
                // No continuation line that would hold only white space.
                if (j < n) {
                    p.continuation = true;
                    pos = j;
                }
            }
        }
        pieces.push_back(p);
    }
    return pieces;
}

qint64 CFieldCodeBase::encodedLength() const
{
    const bool folding = headerFolding();
    if (m_charset.isEmpty() && !folding)
        return m_length;
    qint64 total = 0;
    for (const Piece& p : plan()) {
        if (p.encoded) {
            CMimeEncodedWord w;
            w.setEncoding(p.letter, m_charset);
            w.setInput(p.text, true);
            total += w.encodedLength();
        } else {
            total += p.text.size();
        }
        // One byte for the end byte, and below three more for the line end and tab behind a
        // delimiter.
        total += 1;
        if (p.endByte >= 0 && isDelimiter(uchar(p.endByte)))
            total += 3;
    }
    // Allows six bytes for each full 76: a total of 200 grows by 12.
    if (folding)
        total += total / 76 * 6;
    return total;
}

qint64 CFieldCodeBase::encode(char* out, qint64 size)
{
    const bool folding = headerFolding();
    if (m_charset.isEmpty() && !folding)
        return CMimeCodeBase::encode(out, size);

    FoldWriter w{out, qMax<qint64>(0, size), folding};
    m_complete = false;
    for (const Piece& p : plan()) {
        if (p.encoded) {
            CMimeEncodedWord ew;
            ew.setEncoding(p.letter, m_charset);
            ew.setInput(p.text, true);
            const QByteArray all = ew.encodeAll();
            // Only whole words are written.
            const QList<QByteArray> words = all.split(' ');
            for (int k = 0; k < words.size(); ++k) {
                const QByteArray& word = words.at(k);
                // Counts the separating space and one fold as well. The word has no blank in it,
                // so it can set off one fold at most, and the results of put() below need no
                // check.
                if (w.pos + word.size() + (k > 0 ? 1 : 0) + (folding ? 3 : 0) > w.size)
                    return w.pos;
                if (k > 0)
                    w.put(' ');
                for (char ch : word)
                    w.put(uchar(ch));
            }
        } else {
            for (char ch : p.text)
                if (!w.put(uchar(ch)))
                    return w.pos;
        }
        if (p.endByte >= 0 && !w.put(uchar(p.endByte)))
            return w.pos;
        if (p.continuation) {
            // These bytes bypass put(), so the room for all three is checked first. The break is
            // written with folding on or off.
            if (w.pos + 3 > w.size)
                return w.pos;
            out[w.pos++] = '\r';
            out[w.pos++] = '\n';
            out[w.pos++] = '\t';
            // The tab already stands on the new line, and the old fold point belongs to the line
            // before.
            w.col = 1;
            w.bp = -1;
        }
    }
    m_complete = true;
    return w.pos;
}

// Decodes the encoded words first and unfolds the result afterwards, so with folding on, a line
// end that came out of an encoded word becomes a space too.
qint64 CFieldCodeBase::decode(char* out, qint64 size)
{
    CMimeEncodedWord ew;
    ew.setInput(m_input, m_length, false);
    // Decoding does not lengthen the text, so a buffer of the input's size is enough.
    QByteArray words(int(qMin<qint64>(m_length, INT_MAX - 64)), Qt::Uninitialized);
    words.resize(int(ew.decode(words.data(), words.size())));
    if (!ew.decodedCharset().isEmpty())
        m_charset = ew.decodedCharset();

    qint64 pos = 0;
    m_complete = false;
    const bool folding = headerFolding();
    for (int i = 0; i < words.size(); ++i) {
        char c = words.at(i);
        if (folding && (c == '\r' || c == '\n')) {
            if (c == '\r' && i + 1 < words.size() && words.at(i + 1) == '\n')
                ++i;
            // Eats the blanks that begin the continuation line, so a fold gives one space however
            // it was indented. A further line end stops it and makes a space of its own.
            while (i + 1 < words.size() && isWhite(uchar(words.at(i + 1)))
                   && words.at(i + 1) != '\r' && words.at(i + 1) != '\n')
                ++i;
            c = ' ';
        }
        if (pos >= size)
            return pos;
        out[pos++] = c;
    }
    m_complete = true;
    return pos;
}
