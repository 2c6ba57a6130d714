/*
 * Converts bytes between their raw form and the MIME transfer forms, and encodes or decodes header
 * fields. A codec is given its input through setInput, reports an upper bound for the output size,
 * and then encodes or decodes into the caller's buffer, with m_complete telling whether everything
 * fitted. Header fields are first cut into pieces by plan; pieces with non-ASCII text become
 * encoded words, and FoldWriter breaks long lines as the bytes go out. Codecs are created by name
 * from one process-wide registry guarded by a read-write lock. The folding switch is per thread
 * and affects both the choice of codec and its output.
 */
#include "mail/mime/MimeCode.h"

#include "mail/mime/Mime.h"

#include <QReadWriteLock>
#include <QVector>

#include <openssl/evp.h>

#include <climits>
#include <cstring>

namespace mimechar {

// These are the RFC 822 specials plus '='. Outside quotes, plan ends a piece at each of them, so
// they are written literally between encoded words and the structure of the field survives.
bool isSpecial(unsigned char c)
{
    switch (c) {
    case '(': case ')': case ',': case '.': case ':': case ';': case '<':
    case '=': case '>': case '@': case '[': case '\\': case ']': case '"':
        return true;
    default:
        return false;
    }
}

// The kind decides where charLength may cut text. The name is matched without regard to case or
// outer blanks; a name that is not listed, and an empty one, counts as single byte, so its text
// may be cut between any two bytes.
CharsetKind charsetKind(const QByteArray& charset)
{
    const QByteArray l = charset.trimmed().toLower();
    if (l == "utf-8" || l == "utf8")
        return Utf8;
    if (l == "gb18030" || l == "gbk" || l == "gb2312" || l == "cp936" || l == "ms936"
        || l == "windows-936" || l == "x-gbk" || l == "euc-cn" || l == "x-euc-cn"
        || l == "csgb2312")
        return Gb18030;
    if (l.startsWith("big5") || l == "euc-kr" || l == "cp949" || l == "ks_c_5601-1987")
        return DoubleByte;
    return SingleByte;
}

// For a positive available the result is at least 1 and never more than available, so callers can
// step by it without stalling or running past the end. Malformed or cut-off sequences give a
// shorter length instead of an error.
int charLength(CharsetKind kind, const unsigned char* p, qint64 available)
{
    if (available <= 0)
        return 0;
    const unsigned char b = p[0];
    if (b < 0x80)
        return 1;
    switch (kind) {
    case Utf8: {
        // The lead byte gives the wanted length, and the loop stops early at the first byte that
        // is not a continuation byte. E4 B8 41 therefore yields 2, and the 41 is read as a
        // character of its own. A stray continuation byte counts as 1.
        const int want = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        int len = 1;
        while (len < want && len < available && (p[len] & 0xC0) == 0x80)
            ++len;
        return len;
    }
    case Gb18030:
        if (b == 0x80 || b == 0xFF)
            return 1;
        // A digit as second byte marks the four-byte form, as in 81 30 81 30, so it has to be
        // tested before the two-byte case, which would split such a character in half.
        if (available >= 4 && p[1] >= 0x30 && p[1] <= 0x39 && p[2] >= 0x81 && p[2] <= 0xFE
            && p[3] >= 0x30 && p[3] <= 0x39)
            return 4;
        return available >= 2 ? 2 : 1;
    case DoubleByte:
        return (b >= 0x81 && b <= 0xFE && available >= 2) ? 2 : 1;
    case SingleByte:
        break;
    }
    return 1;
}

} // namespace mimechar

using namespace mimechar;

namespace {

const char hexDigits[] = "0123456789ABCDEF";

inline bool isHex(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Returns 0 for a byte that is not a hex digit, which looks the same as '0', so callers test with
// isHex first.
inline int hexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

inline bool isBase64Char(unsigned char c)
{
    return isAlnum(c) || c == '+' || c == '/';
}

// Upper bound for quoted-printable output: every byte that is not alphanumeric is counted as a
// three-byte escape, even if it will be written as it is.
qint64 qpLengthBound(const unsigned char* p, qint64 n)
{
    qint64 t = n;
    for (qint64 i = 0; i < n; ++i)
        if (!isAlnum(p[i]))
            t += 2;
    // Adds room for two soft breaks of three bytes per 74 bytes, since breaking at a blank can
    // leave short lines. 300 letters give 300 + 4 * 6 = 324.
    return t + (t / 74) * 6;
}

// The sizes must be compared first, because qstrnicmp looks at no more than the given number of
// bytes and would accept a mere prefix.
bool iequals(const QByteArray& a, const QByteArray& b)
{
    return a.size() == b.size() && qstrnicmp(a.constData(), b.constData(), uint(a.size())) == 0;
}

// ---- registries

template <typename Factory>
struct Entry
{
    QByteArray name;
    Factory factory;
};

// Keeps names unique regardless of case: old entries go before the new one is added. A null
// factory therefore just unregisters the name. The caller must hold the write lock.
template <typename Factory>
void replaceEntry(QVector<Entry<Factory>>& list, const QByteArray& name, Factory factory)
{
    // Runs backwards so that a removal does not shift entries still to be visited.
    for (int i = list.size() - 1; i >= 0; --i)
        if (iequals(list.at(i).name, name))
            list.remove(i);
    if (factory)
        list.append({name, factory});
}

template <typename Factory>
Factory findEntry(const QVector<Entry<Factory>>& list, const QByteArray& name)
{
    for (const auto& e : list)
        if (iequals(e.name, name))
            return e.factory;
    return nullptr;
}

template <typename T, typename Base>
std::unique_ptr<Base> make() { return std::make_unique<T>(); }

// Needs its own function because make passes no constructor arguments.
std::unique_ptr<CMimeCodeBase> makeBase64() { return std::make_unique<CMimeCodeBase64>(true); }

struct Registry
{
    // Guards the three lists below. Lookups take it for reading, registrations for writing.
    QReadWriteLock lock;
    QVector<Entry<MimeTransferCodecFactory>> transfer;
    QVector<Entry<MimeFieldCodecFactory>> field;
    QVector<Entry<MimeBodyPartFactory>> part;

    // Enters the built-in codecs. The body part list starts empty, so createBodyPart falls back to
    // CMimeBody until something is registered.
    Registry()
    {
        transfer.append({"quoted-printable", &make<CMimeCodeQP, CMimeCodeBase>});
        transfer.append({"base64", &makeBase64});
        for (const char* n : {"Subject", "Comments", "Content-Description"})
            field.append({n, &make<CFieldCodeText, CFieldCodeBase>});
        for (const char* n : {"From", "To", "Resent-To", "Cc", "Resent-Cc", "Bcc", "Resent-Bcc",
                              "Reply-To", "Resent-Reply-To"})
            field.append({n, &make<CFieldCodeAddress, CFieldCodeBase>});
        for (const char* n : {"Content-Type", "Content-Disposition"})
            field.append({n, &make<CFieldCodeParameter, CFieldCodeBase>});
    }
};

Registry& registry()
{
    // A function-local static is built on first use, and C++ makes that initialisation
    // thread-safe, so codecs can also be registered from static initialisers elsewhere.
    static Registry r;
    return r;
}

// Per thread, so that one builder switching it cannot change another's output.
thread_local bool t_headerFolding = false;

} // namespace

// ---------------------------------------------------------------- base (copy)

void CMimeCodeBase::setInput(const char* data, qint64 length, bool encoding)
{
    // Only the pointer is kept, so the caller's buffer must stay alive and unchanged until
    // encoding or decoding is done. Null data or a negative length is treated as empty input.
    m_input = data;
    m_length = data ? qMax<qint64>(0, length) : 0;
    m_encoding = encoding;
    m_complete = true;
}

qint64 CMimeCodeBase::encodedLength() const { return m_length; }
qint64 CMimeCodeBase::decodedLength() const { return m_length; }

// Copies as much as fits. A short buffer yields a prefix of the input and leaves m_complete false.
qint64 CMimeCodeBase::encode(char* out, qint64 size)
{
    const qint64 n = qMin(qMax<qint64>(0, size), m_length);
    if (n > 0)
        memcpy(out, m_input, size_t(n));
    m_complete = n == m_length;
    return n;
}

qint64 CMimeCodeBase::decode(char* out, qint64 size)
{
    // The qualified call keeps decoding a plain copy even for a derived class that has its own
    // encode.
    return CMimeCodeBase::encode(out, size);
}

// Allocates by the upper bound, then shrinks to the bytes really written. A caller that gets an
// empty array has to look at m_complete to tell empty input from output that is too large.
QByteArray CMimeCodeBase::output()
{
    const qint64 len = outputLength();
    // QByteArray sizes are cast to int below, so a larger bound is refused before the cast could
    // overflow.
    if (len > INT_MAX - 64) {
        m_complete = false;
        return QByteArray();
    }
    QByteArray buf(int(len), Qt::Uninitialized);
    const qint64 n = output(buf.data(), len);
    buf.resize(int(n));
    return buf;
}

// ---------------------------------------------------------------- 7bit

qint64 CMimeCode7bit::encodedLength() const
{
    // Allows two line breaks of two bytes for each started run of 76 input bytes. A fold at an
    // early blank can be followed by another one almost at once.
    return m_length + (m_length / 76 + 1) * 4;
}

// Copies the text and, with folding on, inserts CR LF before the last blank of a line that has
// reached 76 columns. The blank stays and opens the continuation line. A line without a usable
// blank is left long.
qint64 CMimeCode7bit::encode(char* out, qint64 size)
{
    if (!headerFolding())
        return CMimeCodeBase::encode(out, size);
    const unsigned char* p = in();
    qint64 pos = 0;
    qint64 col = 0;
    // Output position of the latest blank where the current line may be folded, or -1. A blank in
    // column 0 is not recorded, since folding there would leave an empty line.
    qint64 bp = -1;
    m_complete = true;
    for (qint64 i = 0; i < m_length; ++i) {
        const unsigned char c = p[i];
        // Three bytes of room are needed: two for the line break and one for the byte about to be
        // written.
        if (col >= 76 && bp >= 0 && pos + 3 <= size) {
            memmove(out + bp + 2, out + bp, size_t(pos - bp));
            out[bp] = '\r';
            out[bp + 1] = '\n';
            // The tail from the blank onwards is now the start of the new line. With bp at 70 and
            // pos at 76, six bytes move and col becomes 6.
            col = pos - bp;
            pos += 2;
            bp = -1;
        }
        if (pos >= size) {
            m_complete = false;
            break;
        }
        out[pos] = char(c);
        if (c == '\r' || c == '\n') {
            col = 0;
            bp = -1;
        } else {
            if (isWhite(c) && col >= 1)
                bp = pos;
            ++col;
        }
        ++pos;
    }
    return pos;
}

// ---------------------------------------------------------------- quoted-printable

qint64 CMimeCodeQP::encodedLength() const
{
    return qpLengthBound(in(), m_length);
}

// Line ends are copied as they are and other bytes are escaped where needed. An output line holds
// at most 75 bytes plus the '=' of a soft break, which makes 76.
qint64 CMimeCodeQP::encode(char* out, qint64 size)
{
    const unsigned char* p = in();
    const qint64 n = m_length;
    qint64 pos = 0;
    qint64 col = 0;
    qint64 bp = -1;
    // Set only at the end, so each early return for lack of room reports an incomplete result.
    // Those returns happen before an escape is begun, so the output is not cut inside one.
    m_complete = false;

    // A line end is CR LF or a bare LF (the wire form turns LF into CR LF,
    // so white space before it would otherwise be trailing white space).
    auto lineEndsAt = [&](qint64 j) {
        return j >= n || p[j] == '\n' || (p[j] == '\r' && (j + 1 >= n || p[j + 1] == '\n'));
    };

    for (qint64 i = 0; i < n; ++i) {
        const unsigned char c = p[i];
        if (c == '\r' || c == '\n') {
            if (pos >= size)
                return pos;
            out[pos++] = char(c);
            col = 0;
            bp = -1;
            continue;
        }
        bool escape;
        const bool blank = c == ' ' || c == '\t';
        // A blank is escaped only at the end of a line or of the input, where mail transport might
        // strip it. The dot test below covers a dot alone on its input line, because SMTP takes
        // such a line as the end of the message.
        if (blank)
            escape = i + 1 >= n || p[i + 1] == '\r' || p[i + 1] == '\n';
        else if (c == '.')
            escape = (i == 0 || p[i - 1] == '\n') && lineEndsAt(i + 1);
        else
            escape = !(c >= 33 && c <= 126 && c != '=');
        const qint64 width = escape ? 3 : 1;

        // May run twice: the first pass breaks after the last blank, and if the tail moved down is
        // still too long, the second breaks right at the current position because bp is then -1.
        while (col + width >= 76) {
            if (bp >= 0) {
                if (pos + 3 + width > size)
                    return pos;
                // The break goes after the blank, which stays at the end of the old line,
                // protected by the '=' that follows it.
                const qint64 at = bp + 1;
                memmove(out + at + 3, out + at, size_t(pos - at));
                out[at] = '=';
                out[at + 1] = '\r';
                out[at + 2] = '\n';
                col = pos - at;
                pos += 3;
            } else {
                if (pos + 3 + width > size)
                    return pos;
                out[pos++] = '=';
                out[pos++] = '\r';
                out[pos++] = '\n';
                col = 0;
            }
            bp = -1;
        }
        if (pos + width > size)
            return pos;
        // An escaped blank is recorded too, but a line end or the end of input follows it, so bp +
        // 1 does not come to split its three bytes.
        if (blank && col >= 1)
            bp = pos;
        if (escape) {
            out[pos++] = '=';
            out[pos++] = hexDigits[c >> 4];
            out[pos++] = hexDigits[c & 15];
        } else {
            out[pos++] = char(c);
        }
        col += width;
    }
    m_complete = true;
    return pos;
}

// Soft line breaks, with CR LF or a bare LF, vanish from the output. Other line ends are copied.
qint64 CMimeCodeQP::decode(char* out, qint64 size)
{
    const unsigned char* p = in();
    const qint64 n = m_length;
    qint64 pos = 0;
    qint64 i = 0;
    m_complete = false;
    while (i < n) {
        unsigned char c = p[i];
        if (c == '=') {
            if (i + 2 < n && p[i + 1] == '\r' && p[i + 2] == '\n') {
                i += 3;
                continue;
            }
            if (i + 1 < n && p[i + 1] == '\n') {
                i += 2;
                continue;
            }
            if (i + 2 < n && isHex(p[i + 1]) && isHex(p[i + 2])) {
                c = (unsigned char)((hexValue(p[i + 1]) << 4) | hexValue(p[i + 2]));
                i += 3;
            } else if (i + 1 < n) {
                // When '=' starts neither a soft break nor a hex pair, it is dropped and the next
                // byte is taken literally. A lone '=' at the very end is dropped as well.
                c = p[i + 1];
                i += 2;
            } else {
                ++i;
                continue;
            }
        } else {
            ++i;
        }
        if (pos >= size)
            return pos;
        out[pos++] = char(c);
    }
    m_complete = true;
    return pos;
}

// ---------------------------------------------------------------- base64

qint64 CMimeCodeBase64::encodedLength() const
{
    const qint64 b = (m_length + 2) / 3 * 4;
    // For 100 bytes, b is 136 and the bound 136 + 2 * 2 = 140, which is exactly two lines of 76
    // and 60 characters with their line ends.
    return m_lineBreaks ? b + (b / 76 + 1) * 2 : b;
}

qint64 CMimeCodeBase64::decodedLength() const
{
    return m_length * 3 / 4 + 2;
}

qint64 CMimeCodeBase64::encode(char* out, qint64 size)
{
    // 57 input bytes make one line of 76 characters.
    const qint64 chunk = m_lineBreaks ? 57 : 3 * 4096;
    const qint64 eol = m_lineBreaks ? 2 : 0;
    const unsigned char* p = in();
    // Holds the largest encoded chunk, 16384 characters, and the terminating zero. It is used when
    // that zero would not fit in the caller's buffer.
    unsigned char spare[3 * 4096 / 3 * 4 + 4];
    qint64 pos = 0;
    m_complete = false;
    for (qint64 i = 0; i < m_length; i += chunk) {
        const int len = int(qMin(chunk, m_length - i));
        const qint64 enc = (len + 2) / 3 * 4;
        if (pos + enc + eol <= size && pos + enc + 1 <= size) {
            // EVP_EncodeBlock adds a terminating zero; the line end overwrites it.
            EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out + pos), p + i, len);
            pos += enc;
        } else if (pos + enc + eol <= size) {
            EVP_EncodeBlock(spare, p + i, len);
            memcpy(out + pos, spare, size_t(enc));
            pos += enc;
        } else {
            EVP_EncodeBlock(spare, p + i, len);
            // The chunk does not fit together with its line end, so only the characters that do
            // fit are copied, and m_complete stays false.
            const qint64 fit = qMax<qint64>(0, qMin(enc, size - pos));
            memcpy(out + pos, spare, size_t(fit));
            return pos + fit;
        }
        if (eol) {
            out[pos++] = '\r';
            out[pos++] = '\n';
        }
    }
    m_complete = true;
    return pos;
}

qint64 CMimeCodeBase64::decode(char* out, qint64 size)
{
    // Line ends and stray blanks are skipped; padding or any other byte ends the data.
    QByteArray clean;
    clean.reserve(int(qMin<qint64>(m_length, INT_MAX - 64)));
    const unsigned char* p = in();
    for (qint64 i = 0; i < m_length; ++i) {
        const unsigned char c = p[i];
        if (isBase64Char(c))
            clean.append(char(c));
        else if (c != '\r' && c != '\n' && c != ' ' && c != '\t')
            break;
    }
    // The filtered copy is decoded as a whole, and only then cut to the caller's size.
    const QByteArray bytes = QByteArray::fromBase64(clean);
    const qint64 n = qMin<qint64>(bytes.size(), size);
    memcpy(out, bytes.constData(), size_t(n));
    m_complete = n == bytes.size();
    return n;
}

// ---------------------------------------------------------------- encoded words

QByteArray CMimeEncodedWord::encodeAll() const
{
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
        // Keeps a word within the 75 characters that RFC 2047 allows: charset plus 7 bytes of
        // framing plus text. For utf-8, c is 5, so (68 - 5) / 4 * 3 = 45 input bytes give 60
        // characters and a word of 72.
        const qint64 chunk = qMax(3, (68 - c) / 4 * 3);
        qint64 i = 0;
        while (i < n) {
            qint64 len = qMin(chunk, n - i);
            // The last word needs no shortening, as it ends where the input ends. Elsewhere, one
            // ASCII byte followed by three-byte characters stops at 1 + 14 * 3 = 43 bytes, because
            // the next character would end at 46, beyond the 45 allowed.
            if (kind != SingleByte && i + len < n) {
                // End the word on a character boundary.
                qint64 j = i;
                while (j < i + len) {
                    const int cl = charLength(kind, p + j, n - j);
                    if (j + cl > i + len)
                        break;
                    j += cl;
                }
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

    // Room for the text of one Q word. With utf-8 it is 63, enough for seven three-byte characters
    // of nine output bytes each.
    const qint64 limit = qMax(3, 68 - c);
    const QByteArray open = "=?" + m_charset + "?Q?";
    out += open;
    qint64 used = 0;
    qint64 i = 0;
    char unit[16 * 3];
    while (i < n) {
        // One whole character is encoded into unit before the length check, so a word boundary
        // cannot fall between the bytes of a character.
        const int cl = qMin(16, charLength(kind, p + i, n - i));
        int width = 0;
        for (int k = 0; k < cl; ++k) {
            const unsigned char ch = p[i + k];
            // The underscore has to be escaped because decoders read a bare one as a space. Blanks
            // fall below 33 and become =20.
            if (ch >= 33 && ch <= 126 && ch != '=' && ch != '?' && ch != '_') {
                unit[width++] = char(ch);
            } else {
                unit[width++] = '=';
                unit[width++] = hexDigits[ch >> 4];
                unit[width++] = hexDigits[ch & 15];
            }
        }
        // The test for used > 0 prevents an empty word when a single character is wider than the
        // limit.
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
    // Each word costs the charset, 7 framing bytes and a separating space; c + 11 leaves some
    // slack. Dividing by 64 - c instead of 68 - c allows for words that are not quite full.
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
    const qint64 textStart = i + 3;
    qint64 j = textStart;
    while (j + 1 < n && !(p[j] == '?' && p[j + 1] == '=')) {
        // White space before the closing ?= means this is no encoded word. The caller then copies
        // the bytes as ordinary text.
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
    // Turns b and q into upper case, so callers only meet B or Q.
    letter = char(l >= 'a' ? l - 32 : l);
    const QByteArray text(reinterpret_cast<const char*>(p + textStart), int(j - textStart));
    if (letter == 'B') {
        bytes = QByteArray::fromBase64(text);
    } else {
        bytes.clear();
        for (int k = 0; k < text.size(); ++k) {
            const unsigned char ch = uchar(text.at(k));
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
    // The length covers the closing ?=, so the caller continues right behind the word.
    return j + 2;
}

} // namespace

// Replaces encoded words by their bytes and copies everything else. No charset conversion takes
// place: only the charset and letter of the first word are remembered, and bytes of later words
// are appended as they are.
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
            // White space between two words is not part of the text, but that is known only when
            // the second word appears. The blanks are therefore written first and then
            // overwritten: "=?x?Q?a?= =?x?Q?b?=" gives "ab".
            if (afterWord && blankMark >= 0)
                pos = blankMark;
            if (m_decodedCharset.isEmpty()) {
                m_decodedCharset = cs;
                m_decodedLetter = letter;
            }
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
            // Ordinary text after a word means the blanks written so far are real and must stay.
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
            // Skips the whole character, because in GBK or Big5 its second byte can have the value
            // of a backslash or another ASCII special and would upset the quote tracking.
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
            // Outside quotes and comments these end the mailbox or group name, so a '<' further on
            // belongs to another mailbox.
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
            // Quotation marks only toggle the state and are not copied. A backslash is removed
            // only inside quotes; elsewhere it is kept as text.
            quoted = !quoted;
        } else if (c == '\\' && quoted && i + 1 < n) {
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
    // Capacity of out. A false return from put means the buffer is full and the byte was not
    // written.
    qint64 size;
    bool folding;
    qint64 pos = 0;
    qint64 col = 0;
    qint64 bp = -1;

    bool put(unsigned char c)
    {
        if (pos >= size)
            return false;
        if (folding) {
            if (c == '\r' || c == '\n') {
                // The increment after the write brings this to 0, the first column of the next
                // line.
                col = -1;
                bp = -1;
            } else if (isWhite(c) && col >= 1) {
                bp = pos;
            }
            // The fourth byte of room is for the byte being written, after CR LF TAB. With bp at
            // 70 and pos at 76, six bytes move, col becomes 7 including the tab, and pos becomes
            // 79.
            if (col > 75 && bp >= 0 && pos + 4 <= size) {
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

// Splits the field into text runs, each with the separator that ended it, so that encode can turn
// single runs into encoded words and still write the separators literally. encodedLength uses the
// same split, which keeps the size bound in line with the output.
std::vector<CFieldCodeBase::Piece> CFieldCodeBase::plan() const
{
    std::vector<Piece> pieces;
    const unsigned char* v = in();
    const qint64 n = m_length;
    const CharsetKind kind = charsetKind(m_charset);
    // The byte that closes the current quoted section, or 0 outside one. It starts from
    // initialQuote, so a derived class can have the field begin as if already inside a section.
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
                    // Separates the encoded word from the '<' that follows. The next round starts
                    // at that '<' and yields a piece with empty text.
                    p.endByte = ' ';
                    pieces.push_back(p);
                    pos = lt;
                    mailboxStart = false;
                    continue;
                }
            }
        }
        mailboxStart = false;

        const bool quotedText = quote == '"';
        qint64 i = pos;
        int end = -1;
        qint64 nonAscii = 0;
        while (i < n) {
            const unsigned char c = v[i];
            if (c >= 0x80) {
                // Counts bytes rather than characters, as the choice between B and Q below
                // compares byte lengths.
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
            // Inside quotes only the closing byte ends a piece, so commas and blanks there do not
            // split it. Outside, an opening byte also sets the closer to look for in the next
            // round.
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
            // B is chosen if it is shorter and more than a fifth of the bytes are non-ASCII.
            // Twenty bytes with 3 non-ASCII give 28 against 26, hence Q; six bytes, all non-ASCII,
            // give 8 against 18, hence B. Mostly ASCII text stays readable in Q.
            p.letter = ((m + 2) / 3 * 4 < m + 2 * nonAscii && m < 5 * nonAscii) ? 'B' : 'Q';
        } else {
            p.text = QByteArray(reinterpret_cast<const char*>(v + pos), int(m));
        }
        // The separator is consumed with its piece, so pos advances even when the text is empty,
        // as between two adjacent blanks. Otherwise the loop would not end.
        pos = end >= 0 ? i + 1 : n;
        if (end >= 0) {
            if (end == ',' || end == ':' || end == ';')
                mailboxStart = true;
            if (isDelimiter(uchar(end))) {
                // Blanks after a delimiter are skipped because encode writes CR LF TAB in their
                // place.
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
        // Counts the separator even if the piece has none; the three bytes below are for a
        // possible CR LF TAB.
        total += 1;
        if (p.endByte >= 0 && isDelimiter(uchar(p.endByte)))
            total += 3;
    }
    // Room for two folds of three bytes in every 76.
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
                // Reserves the word, its leading space and one fold in advance, which is why the
                // results of put are not checked below. Without this a full buffer could end in
                // half an encoded word.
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
            if (w.pos + 3 > w.size)
                return w.pos;
            // Written directly, not through put, because this break is fixed by the plan and is
            // made even with folding off. The column is then set to 1 for the tab.
            out[w.pos++] = '\r';
            out[w.pos++] = '\n';
            out[w.pos++] = '\t';
            w.col = 1;
            w.bp = -1;
        }
    }
    m_complete = true;
    return w.pos;
}

qint64 CFieldCodeBase::decode(char* out, qint64 size)
{
    CMimeEncodedWord ew;
    ew.setInput(m_input, m_length, false);
    QByteArray words(int(qMin<qint64>(m_length, INT_MAX - 64)), Qt::Uninitialized);
    // Decoding does not make the text longer, so a buffer of the input's length is enough.
    words.resize(int(ew.decode(words.data(), words.size())));
    if (!ew.decodedCharset().isEmpty())
        m_charset = ew.decodedCharset();

    qint64 pos = 0;
    m_complete = false;
    const bool folding = headerFolding();
    for (int i = 0; i < words.size(); ++i) {
        char c = words.at(i);
        // Unfolds the field: a line end and the blanks after it become one space, so "a", CR LF,
        // tab, space, "b" gives "a b". With folding off, line ends pass through unchanged.
        if (folding && (c == '\r' || c == '\n')) {
            if (c == '\r' && i + 1 < words.size() && words.at(i + 1) == '\n')
                ++i;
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

// ---------------------------------------------------------------- registry

void MimeCoderRegistry::registerTransferCodec(const QByteArray& name, MimeTransferCodecFactory factory)
{
    Registry& r = registry();
    QWriteLocker locker(&r.lock);
    replaceEntry(r.transfer, name.trimmed(), factory);
}

void MimeCoderRegistry::registerFieldCodec(const QByteArray& name, MimeFieldCodecFactory factory)
{
    Registry& r = registry();
    QWriteLocker locker(&r.lock);
    replaceEntry(r.field, name.trimmed(), factory);
}

void MimeCoderRegistry::registerBodyPart(const QByteArray& mediaType, MimeBodyPartFactory factory)
{
    Registry& r = registry();
    QWriteLocker locker(&r.lock);
    replaceEntry(r.part, mediaType.trimmed(), factory);
}

// The result is not null: an unknown name, or a factory that returns nothing, gives the plain
// copying codec. With folding on, 7bit and 8bit are answered before the registry is consulted, so
// entries registered under these names do not apply then.
std::unique_ptr<CMimeCodeBase> MimeCoderRegistry::createTransferCodec(const QByteArray& name)
{
    QByteArray n = name.trimmed();
    if (n.isEmpty())
        n = "7bit";
    // The folding entries are those of the calling thread's switch.
    if (headerFolding() && (iequals(n, "7bit") || iequals(n, "8bit")))
        return std::make_unique<CMimeCode7bit>();
    MimeTransferCodecFactory f;
    {
        Registry& r = registry();
        QReadLocker locker(&r.lock);
        // The factory is fetched under the lock but called after its release, so it may use the
        // registry itself. Registering from inside a factory would otherwise deadlock.
        f = findEntry(r.transfer, n);
    }
    if (f)
        if (auto codec = f())
            return codec;
    return std::make_unique<CMimeCodeBase>();
}

// Field names without an entry get CFieldCodeBase, whose default isDelimiter adds no continuation
// lines.
std::unique_ptr<CFieldCodeBase> MimeCoderRegistry::createFieldCodec(const QByteArray& name)
{
    MimeFieldCodecFactory f;
    {
        Registry& r = registry();
        QReadLocker locker(&r.lock);
        f = findEntry(r.field, name.trimmed());
    }
    if (f)
        if (auto codec = f())
            return codec;
    return std::make_unique<CFieldCodeBase>();
}

// The media type is matched as a whole, ignoring case, and an empty one is looked up as "text".
std::unique_ptr<CMimeBody> MimeCoderRegistry::createBodyPart(const QByteArray& mediaType)
{
    QByteArray type = mediaType.trimmed();
    if (type.isEmpty())
        type = "text";
    MimeBodyPartFactory f;
    {
        Registry& r = registry();
        QReadLocker locker(&r.lock);
        f = findEntry(r.part, type);
    }
    if (f)
        if (auto part = f())
            return part;
    return std::make_unique<CMimeBody>();
}

// Affects only the calling thread. Do not change it between asking a codec for its encoded length
// and encoding, since field codecs read the switch in both steps and the buffer could turn out too
// small.
void setHeaderFolding(bool on)
{
    t_headerFolding = on;
}

bool headerFolding()
{
    return t_headerFolding;
}
