/*
 * Turns the raw bytes of one mail into the fields of a mail_message: decoded header texts, plain
 * and HTML bodies, attachment files on disk and the content of encrypted envelopes. parseRaw
 * drives the work: normalizeRawMail rewrites the text so that the MIME library nests and splits it
 * predictably, parseHeaderFields reads the header, and walkBody visits the part tree. The order
 * counts, because the header step leaves the participants that decryption needs and the texts that
 * may enter the attachment seed. Names used, saved files, inline images and counters are reset per
 * mail and shared by the whole walk. An encrypted attachment that opens re-enters walkBody with
 * its inner message, so that state spans both messages.
 */
#include "mail/MimeParse.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextCodec>
#include <QUrl>

#include <cstring>
#include <strings.h>
#include <exception>

#include <mimetic/mimetic.h>
#include <openssl/evp.h>

#include "encryption/digests.h"
#include "encryption/mailDES.h"
#include "encryption/mailRSA.h"
#include "mail/EncryptedMail.h"
#include "public/constants.h"

namespace {

// Limits that keep a hostile mail from exhausting the parser. The MIME
// library grows header buffers in small steps (quadratic in the length of
// one field) and descends into nested multiparts recursively.
constexpr int kMaxHeaderLine = 64 * 1024;
// Measured as the sum of a field's line lengths, line ends not counted. The continuation line that
// crosses it is dropped whole, while an over-long single line is cut by kMaxHeaderLine instead.
// The same value also bounds the copy of a Content-Type value in normalizeRawMail.
constexpr int kMaxHeaderField = 64 * 1024;
// Counted over the whole text in order of appearance, siblings and nested ones alike. Later
// multiparts are renamed by normalizeRawMail and end up as attachments.
constexpr int kMaxMultiparts = 256;
// Bounds our own recursion over the finished tree. The top entity has depth 0, so levels 0 to 100
// are visited and anything deeper is skipped without a notice.
constexpr int kMaxPartDepth = 100;

// Attached messages are renamed to this type before the library sees them,
// so that it keeps their bytes as one opaque body instead of parsing them.
const char kOpaqueMessageType[] = "message/x-tavix-rfc822";
// Neither this type nor the next one begins with "multipart/", so isMultipart() and
// nestingTypeAt() do not match them. A part of this type goes to the attachments as one block of
// bytes.
const char kOpaqueMultipartType[] = "application/x-tavix-multipart";
// A multipart without a boundary: the library would split it at every "--".
const char kBoundlessMultipartType[] = "application/x-tavix-boundless";

// More than display text: legacyParticipants() puts it into the string a decryption key is derived
// from. For a mail without a receiver, another wording or translation therefore gives another key.
QString noReceiverText()
{
    return QCoreApplication::translate("Tavix", "mailInfo_noReceiver", "mailInfoNoReceiver");
}

QString partsNotSavedText()
{
    return QCoreApplication::translate("Tavix", "mailInfo_partsNotSaved", "mailInfoPartsNotSaved");
}

QString noSubjectText()
{
    return QCoreApplication::translate("Tavix", "mailInfo_detailed_noSubject", "mailInfoDetailedNoSubject");
}

// Compares with A-Z folded to lower case by hand, so the locale has no say. `p` must not lie
// behind `end`: the difference is cast to size_t and would turn into a huge length. The range may
// hold NUL bytes, but `lit` must be NUL-terminated.
bool ciStartsWith(const char* p, const char* end, const char* lit)
{
    const size_t n = std::strlen(lit);
    if (size_t(end - p) < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = p[i];
        char l = lit[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (l >= 'A' && l <= 'Z')
            l = char(l - 'A' + 'a');
        if (c != l)
            return false;
    }
    return true;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The values of the named fields (the first of each name) in one walk over
// the header; `present[i]` tells a missing field from an empty one.
template <int N>
void collectFields(const mimetic::Header& header, const char* const (&names)[N], QByteArray (&values)[N],
                   bool (&present)[N])
{
    // Callers pass uninitialised flags, so they have to be cleared before the first test below.
    for (int i = 0; i < N; ++i)
        present[i] = false;
    int found = 0;
    for (const mimetic::Field& f : header) {
        const char* name = f.name().c_str();
        for (int i = 0; i < N; ++i) {
            if (!present[i] && strcasecmp(name, names[i]) == 0) {
                const std::string v = f.value();
                values[i] = QByteArray(v.data(), int(v.size()));
                present[i] = true;
                // Ends the walk as soon as the last wanted name is found; the rest of the header
                // cannot change the result, since later duplicates are ignored.
                if (++found == N)
                    return;
                break;
            }
        }
    }
}

// The value of a field in a raw header block (folded lines joined with one
// blank); a null array when the block has no such field.
QByteArray headerBlockField(const QByteArray& block, const char* name)
{
    const char* d = block.constData();
    const char* end = d + block.size();
    const char* p = d;
    const size_t nameLen = std::strlen(name);
    while (p < end) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* lineEnd = eol ? eol : end;
        // A prefix match alone is not enough: for "To" the line "Topic: x" matches too, but then
        // `q` stands on "p" instead of ":" and the search goes on with the next line.
        if (ciStartsWith(p, lineEnd, name)) {
            const char* q = p + nameLen;
            while (q < lineEnd && isBlank(*q))
                ++q;
            if (q < lineEnd && *q == ':') {
                QByteArray value(q + 1, int(lineEnd - q - 1));
                const char* next = eol ? eol + 1 : end;
                // A line that starts with a blank or a tab continues the field. The loop ends at
                // the first line that does not, which is the next field.
                while (next < end && isBlank(*next)) {
                    const char* e2 = static_cast<const char*>(std::memchr(next, '\n', size_t(end - next)));
                    const char* l2 = e2 ? e2 : end;
                    value += ' ';
                    value += QByteArray(next, int(l2 - next)).trimmed();
                    next = e2 ? e2 + 1 : end;
                }
                return value.trimmed();
            }
        }
        p = eol ? eol + 1 : end;
    }
    return QByteArray();
}

// "d MMM yyyy h:mm[:ss]" with English month names; invalid otherwise.
QDateTime readDayMonthYearTime(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 4)
        return QDateTime();
    bool ok = false;
    const int day = parts.at(0).toInt(&ok);
    if (!ok || parts.at(0).size() > 2)
        return QDateTime();
    static const QStringList months = {"jan", "feb", "mar", "apr", "may", "jun",
                                       "jul", "aug", "sep", "oct", "nov", "dec"};
    // An unknown month gives index -1 and so month 0, which is refused below. Three letters
    // decide, so "Sept" and "September" both read as 9.
    const int month = months.indexOf(parts.at(1).left(3).toLower()) + 1;
    if (month == 0 || parts.at(1).size() < 3)
        return QDateTime();
    int year = parts.at(2).toInt(&ok);
    if (!ok || (parts.at(2).size() != 4 && parts.at(2).size() != 2))
        return QDateTime();
    // 49 becomes 2049 and 50 becomes 1950.
    if (parts.at(2).size() == 2)
        year += year < 50 ? 2000 : 1900;  // RFC 5322 obsolete years
    const QStringList hms = parts.at(3).split(QLatin1Char(':'));
    if (hms.size() < 2 || hms.size() > 3)
        return QDateTime();
    int fields[3] = {0, 0, 0};
    for (int i = 0; i < hms.size(); ++i) {
        if (hms.at(i).isEmpty() || hms.at(i).size() > 2)
            return QDateTime();
        fields[i] = hms.at(i).toInt(&ok);
        if (!ok)
            return QDateTime();
    }
    const QDate date(year, month, day);
    const QTime time(fields[0], fields[1], fields[2]);
    // Ranges are left to QDate and QTime: day 31 in a short month or a leap second such as
    // 23:59:60 makes the whole result invalid, and parseMailDate then falls back to the current
    // time.
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time);
}

// Length of the header block: up to and including the line end of its last
// field (LF or CR LF line ends), or a bounded start of a text that has no
// empty line.
int headerBlockLength(const QByteArray& text)
{
    const char* d = text.constData();
    const int n = text.size();
    int pos = 0;
    while (pos < n) {
        const char* nl = static_cast<const char*>(std::memchr(d + pos, '\n', size_t(n - pos)));
        if (!nl)
            break;
        const int at = int(nl - d);
        // The result stops before the empty line. In "A: b", CR LF, CR LF, "x" the first LF is at
        // index 5 and CR LF follows, so the length is 6: the field with its own line end and
        // nothing more.
        if (at + 1 < n && d[at + 1] == '\n')
            return at + 1;
        if (at + 2 < n && d[at + 1] == '\r' && d[at + 2] == '\n')
            return at + 1;
        pos = at + 1;
    }
    // Without an empty line there is no telling where the header stops, so at most 256 KiB of the
    // text are taken for it.
    return qMin(n, 4 * kMaxHeaderField);
}

// A header block as the library needs it: it adds a field only when the next
// line has begun, so the block gets a line end and an empty line.
QByteArray terminatedHeader(const QByteArray& block)
{
    QByteArray out = block;
    // A block that already ends its last line gets just the empty line; an empty block or one cut
    // in the middle of a line gets both line ends.
    if (out.isEmpty() || (!out.endsWith('\n') && !out.endsWith('\r')))
        out += "\r\n";
    out += "\r\n";
    return out;
}

// Length of a leading mbox envelope line ("From sender date"), its line end
// included; 0 when the text does not start with one.
int envelopeLineLength(const QByteArray& text)
{
    // The blank after "From" is what tells the envelope from an ordinary "From:" field, which must
    // stay in the text.
    if (!text.startsWith("From "))
        return 0;
    const char* d = text.constData();
    const int n = text.size();
    int i = 5;
    while (i < n && d[i] != '\n' && d[i] != '\r')
        ++i;
    if (i < n && d[i] == '\r' && i + 1 < n && d[i + 1] == '\n')
        return i + 2;
    // A lone CR or LF counts as one byte. A text without any line end is envelope to its last
    // byte.
    return i < n ? i + 1 : n;
}

// Appends one inline text part to the parts shown before it.
void appendTextPart(QString& shown, const QString& text, bool html)
{
    // The first part is taken over unchanged, so a mail with a single text part shows no
    // separator.
    if (shown.isEmpty()) {
        shown = text;
        return;
    }
    if (html) {
        shown += QLatin1String("<hr>") + text;
        return;
    }
    // The dashes have to stand on a line of their own, whether or not the part before them ended
    // with a line end.
    if (!shown.endsWith(QLatin1Char('\n')))
        shown += QLatin1String("\r\n");
    shown += QLatin1String("----------\r\n") + text;
}

// Counts well-formed multi-byte UTF-8 sequences and invalid bytes.
void utf8Stats(const char* d, int n, int& valid, int& invalid)
{
    valid = invalid = 0;
    int i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(d[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        unsigned int cp = 0;
        // 0xC0 and 0xC1 are left out because they could only start an overlong form of an ASCII
        // character, and nothing above 0xF4 can start a code point within Unicode. For such bytes
        // and for stray continuation bytes `len` stays 0 and the byte counts as invalid.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        }
        // The length check comes first, so a sequence cut off by the end of the data is invalid
        // and the loop does not read past `n`.
        bool ok = len > 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            const unsigned char t = static_cast<unsigned char>(d[i + k]);
            if ((t & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (t & 0x3F);
        }
        // Well-formed bytes can still be wrong: three bytes for a value below 0x800, four for one
        // below 0x10000, a surrogate, or a value above 0x10FFFF.
        if (ok && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)))
                   || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
            ok = false;
        if (ok) {
            ++valid;
            i += len;
        } else {
            // A broken sequence moves on by one byte, so its remaining bytes are judged again by
            // themselves. The GBK pair D6 D0 at the end of a text thus counts as two invalid bytes
            // and no valid sequence, which tips the vote in utf8OrLocal.
            ++invalid;
            ++i;
        }
    }
}

// Looked up once per process. The result is null when Qt has no such codec, so users test it or
// have another way to decode.
QTextCodec* gb18030Codec()
{
    static QTextCodec* codec = QTextCodec::codecForName("GB18030");
    return codec;
}

// UTF-8 unless the bytes are plainly not UTF-8 (more broken than good
// multi-byte sequences): then the deployment's 8-bit code page.
QString utf8OrLocal(const char* d, int n)
{
    static QTextCodec* const utf8 = QTextCodec::codecForMib(106);
    // The state is passed for its invalidChars count; without it the broken bytes would just turn
    // into replacement characters unnoticed.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString text = utf8->toUnicode(d, n, &state);
    if (state.invalidChars == 0)
        return text;
    int valid = 0, invalid = 0;
    utf8Stats(d, n, valid, invalid);
    // A tie keeps UTF-8. A long UTF-8 text with one damaged character has many valid sequences
    // against a few invalid bytes, so it stays UTF-8 and shows a replacement character instead of
    // turning into other letters throughout.
    if (valid < invalid && gb18030Codec())
        return gb18030Codec()->toUnicode(d, n);
    return text;
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Needs a character that isHex() accepts; anything else gives a meaningless number, since the last
// branch does not check.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

QString lowerToken(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes).trimmed().toLower();
}

// A character that may continue a content id after "cid:" in HTML.
bool isCidChar(QChar c)
{
    static const QString extra = QStringLiteral("@._-$%+=~!#*/");
    return c.isLetterOrNumber() || extra.contains(c);
}

// Makes a name fit to stand before an address in a list that parseAddressList can read again: the
// separators of that list may appear only inside quotes. A name "Last, First" comes back as "Last,
// First" in quotes; quotes inside the name are dropped, not escaped.
QString quoteDisplayName(QString name)
{
    name.remove(QLatin1Char('"'));
    for (const QChar c : qAsConst(name))
        if (c == QLatin1Char(',') || c == QLatin1Char(';') || c == QLatin1Char('<') || c == QLatin1Char('>'))
            return QLatin1Char('"') + name + QLatin1Char('"');
    return name;
}

// Replaces an existing file. Both kinds of failure are logged and returned as false, and after a
// failed write the shortened file stays on disk.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning().noquote() << "write bin open file failed:" << path << file.errorString();
        return false;
    }
    if (file.write(data) != data.size()) {
        qWarning().noquote() << "write bin file failed:" << path << file.errorString();
        return false;
    }
    return true;
}

// Base64 body bytes handed to `sink` in pieces. Well-formed bodies (lines
// of whole 4-character groups, padding only at the end) go line by line
// through OpenSSL's block decoder; false for anything else, which callers
// then give to Qt's decoder (that one skips foreign characters).
template <typename Sink>
bool decodeBase64Lines(const QByteArray& body, Sink&& sink)
{
    const char* p = body.constData();
    const char* const end = p + body.size();
    // Big enough for the whole decoded body, but never more than 1 MiB. Bodies beyond that leave
    // through `sink` in several pieces, so memory does not grow with the attachment.
    QByteArray stage(qMin(body.size() / 4 * 3 + 3, 1 << 20), Qt::Uninitialized);
    unsigned char* const first = reinterpret_cast<unsigned char*>(stage.data());
    unsigned char* o = first;
    const int room = stage.size();
    bool padded = false;
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* lineEnd = nl ? nl : end;
        const char* contentEnd = lineEnd;
        while (contentEnd > p && (contentEnd[-1] == '\r' || isBlank(contentEnd[-1])))
            --contentEnd;
        const int len = int(contentEnd - p);
        if (len > 0) {
            // Text after padding or a line with broken groups ends the fast path. Earlier pieces
            // may already have gone to `sink` by then, so on false a caller must throw away what
            // it has received and start over.
            if (padded || len % 4 != 0)
                return false;
            if (len / 4 * 3 > room)
                return false;  // one line longer than the stage: let Qt have it
            // Hands over the collected bytes when the next line would not fit. After that the
            // stage is empty and the check above has made sure that one line fits into it.
            if (room - int(o - first) < len / 4 * 3) {
                sink(reinterpret_cast<const char*>(first), int(o - first));
                o = first;
            }
            const int n = EVP_DecodeBlock(o, reinterpret_cast<const unsigned char*>(p), len);
            if (n < 0)
                return false;
            // EVP_DecodeBlock counts padding as decoded zero bytes. "QQ==" returns 3 with two "="
            // at the end, so one byte is kept, the letter A. Reading p[len - 2] is fine because
            // `len` is at least 4 here.
            const int pad = (p[len - 1] == '=') + (p[len - 2] == '=');
            padded = pad > 0;
            o += n - pad;
        }
        p = nl ? nl + 1 : end;
    }
    if (o > first)
        sink(reinterpret_cast<const char*>(first), int(o - first));
    return true;
}

// The same into one buffer, for bodies that are kept in memory.
QByteArray decodeBase64Body(const QByteArray& body)
{
    const char* p = body.constData();
    const char* const end = p + body.size();
    // The lines together hold at most body.size() characters in groups of four, and each group
    // gives three bytes, so the decoder cannot run past this buffer.
    QByteArray out(body.size() / 4 * 3 + 3, Qt::Uninitialized);
    unsigned char* o = reinterpret_cast<unsigned char*>(out.data());
    bool padded = false;
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* lineEnd = nl ? nl : end;
        const char* contentEnd = lineEnd;
        while (contentEnd > p && (contentEnd[-1] == '\r' || isBlank(contentEnd[-1])))
            --contentEnd;
        const int len = int(contentEnd - p);
        if (len > 0) {
            const int n = padded || len % 4 != 0
                              ? -1
                              : EVP_DecodeBlock(o, reinterpret_cast<const unsigned char*>(p), len);
            // Whatever was decoded so far is dropped and Qt's decoder reads the complete body from
            // its start.
            if (n < 0)
                return QByteArray::fromBase64(body);
            const int pad = (p[len - 1] == '=') + (p[len - 2] == '=');
            padded = pad > 0;
            o += n - pad;
        }
        p = nl ? nl + 1 : end;
    }
    out.resize(int(reinterpret_cast<char*>(o) - out.data()));
    return out;
}

} // namespace

// ---------------------------------------------------------------- header values

QString MimeHeaderValue::param(const QString& lowerName) const
{
    // Names are stored in lower case and compared exactly, so `lowerName` must be lower case as
    // well. parse() leaves one entry per name.
    for (const auto& p : params)
        if (p.first == lowerName)
            return p.second;
    return QString();
}

// Tells a parameter with an empty value from a missing one; param() answers both with an empty
// string.
bool MimeHeaderValue::hasParam(const QString& lowerName) const
{
    for (const auto& p : params)
        if (p.first == lowerName)
            return true;
    return false;
}

// Reads a structured value such as Content-Type in three steps: the token before the first ";",
// then the raw parameters as pieces, then one value per parameter name. Pieces are collected first
// because the sections of a long parameter may arrive in any order and mixed with others.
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
            // Inside a comment a backslash hides the next character, so an escaped parenthesis
            // does not change the depth.
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char('('))
                ++depth;
            else if (c == QLatin1Char(')'))
                --depth;
            continue;
        }
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(';'))
            break;
        else
            token += c;
    }
    // simplified() turns tabs and line ends into blanks first, so "text / plain" becomes
    // "text/plain" however it was folded.
    result.token = token.simplified().remove(QLatin1Char(' '));

    struct Piece
    {
        QString base;
        int index;      // -1 without a section number
        bool extended;  // value is charset'lang'%XX (first piece) or %XX
        QString value;
    };
    QVector<Piece> pieces;

    while (i < n) {
        // Holds at the start of each round: `i` stands on a ";". The branches below that go on
        // with the loop leave it on the next ";" or at the end.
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
        if (i < n && v.at(i) == QLatin1Char('"')) {
            ++i;
            while (i < n && v.at(i) != QLatin1Char('"')) {
                if (v.at(i) == QLatin1Char('\\') && i + 1 < n) {
                    // A backslash before anything but a quote or a backslash is
                    // kept: Windows paths are often sent that way.
                    const QChar next = v.at(i + 1);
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
        // Tested only here, with the value already skipped, so that the loop goes on at the next
        // ";" and not inside the nameless value.
        if (name.isEmpty())
            continue;

        Piece piece;
        piece.base = name;
        piece.index = -1;
        piece.extended = false;
        piece.value = value;
        // Splits RFC 2231 names. "filename*0*" gives base "filename", section 0, extended;
        // "filename*1" gives section 1 with plain text. A name that begins with the star is kept
        // as an ordinary name.
        const int star = name.indexOf(QLatin1Char('*'));
        if (star > 0) {
            piece.base = name.left(star);
            QString rest = name.mid(star + 1);
            if (rest.endsWith(QLatin1Char('*'))) {
                piece.extended = true;
                rest.chop(1);
            }
            if (rest.isEmpty()) {
                piece.extended = true;  // name*=charset''value
                // Any value apart from -1 marks an RFC 2231 form. Being below zero, -2 also sorts
                // before section 0 in the map, so the charset prefix of this piece is looked at
                // first.
                piece.index = -2;
            } else {
                bool ok = false;
                piece.index = rest.toInt(&ok);
                // A section that is not a number makes the piece unusable; the parameter then
                // rests on its other pieces, if it has some.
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
        // Sections win over a plain value of the same name, so senders that give both an ASCII
        // fallback and an encoded file name are shown with the encoded one.
        if (sections.isEmpty()) {
            result.params.append({base, plain});
            continue;
        }
        QString charset;
        QByteArray bytes;
        bool first = true;
        // The map runs by section number, not by order of arrival: filename*1="b.txt" sent before
        // filename*0="a" still gives "ab.txt".
        for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
            QString text = it->value;
            if (it->extended) {
                if (first) {
                    // The first piece may carry charset'language'text. In utf-8'en'%41 the quotes
                    // are at 5 and 8, so the charset is "utf-8" and "%41" remains. Without two
                    // quotes the text is used whole and the charset stays empty.
                    const int q1 = text.indexOf(QLatin1Char('\''));
                    const int q2 = q1 >= 0 ? text.indexOf(QLatin1Char('\''), q1 + 1) : -1;
                    if (q2 >= 0) {
                        charset = text.left(q1);
                        text = text.mid(q2 + 1);
                    }
                }
                // Sections are joined as bytes and decoded together after the loop, because a
                // multi-byte character may be split between two of them.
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

// ---------------------------------------------------------------- part info

struct MimeParse::PartInfo
{
    QString type;                // lower-case "type/subtype"; "text/plain" by default
    MimeHeaderValue contentType;
    MimeHeaderValue disposition;
    QString transferEncoding;    // lower-case, empty when absent
    QString description;
    QString contentId;           // without "<" and ">"
    // True just for an id that is not empty; read() clears it again when nothing is left between
    // the angle brackets.
    bool hasContentId = false;
    bool opaqueMessage = false;  // an attached message kept whole

    bool isMultipart() const { return type.startsWith(QLatin1String("multipart/")); }
    // read() leaves no type without a slash, so this is the text behind it, "png" for "image/png".
    // It also serves as the extension of parts that have no name.
    QString subtype() const { return type.mid(type.indexOf(QLatin1Char('/')) + 1); }

    // `inDigest`: the part is a direct child of a multipart/digest, where a
    // part without Content-Type is an attached message (RFC 2046 5.1.5).
    static PartInfo read(const mimetic::Header& h, bool inDigest = false)
    {
        PartInfo info;
        // The indexes 0 to 4 below follow this order, and both arrays must have as many elements
        // as there are names here.
        static const char* const names[] = {"Content-Type", "Content-Disposition", "Content-Transfer-Encoding",
                                            "Content-Description", "Content-ID"};
        QByteArray values[5];
        bool present[5];
        collectFields(h, names, values, present);
        info.contentType = MimeHeaderValue::parse(values[0]);
        info.type = info.contentType.token.toLower();
        const int slash = info.type.indexOf(QLatin1Char('/'));
        // A missing or unreadable type is text/plain (RFC 2045).
        if (!present[0] && inDigest)
            info.type = QString::fromLatin1(kOpaqueMessageType);
        else if (!present[0] || slash <= 0 || slash == info.type.size() - 1)
            info.type = QStringLiteral("text/plain");
        // Set for messages that normalizeRawMail renamed and for digest members without a type.
        // From here on it decides that a made-up file name ends in ".eml".
        info.opaqueMessage = info.type == QLatin1String(kOpaqueMessageType);
        if (present[1])
            info.disposition = MimeHeaderValue::parse(values[1]);
        info.transferEncoding = lowerToken(values[2]);
        if (present[3])
            info.description = decodeEncodedWords(headerBytesToText(values[3]).trimmed());
        info.hasContentId = present[4];
        info.contentId = QString::fromLatin1(values[4]).trimmed().remove(QLatin1Char('<')).remove(QLatin1Char('>'));
        if (info.contentId.isEmpty())
            info.hasContentId = false;
        return info;
    }
};

// ---------------------------------------------------------------- class

MimeParse::MimeParse()
    : QObject(nullptr)
{
}

void MimeParse::dismemberMime(const QString& account, const QString& raw, mail_message& mail)
{
    QByteArray bytes = raw.toUtf8();
    parseRaw(account, bytes, mail);
}

void MimeParse::dismemberMime(const QString& account, const QByteArray& raw, mail_message& mail)
{
    // parseRaw cuts and finally empties its argument. It does that to this local array, and the
    // caller's stays as it was.
    QByteArray shared = raw;  // shares the caller's bytes, no copy
    parseRaw(account, shared, mail);
}

// The flag bMailAttachmentDownload in `mail` is an input: when it is set the whole mail is parsed,
// otherwise just the header block. A header-only run returns after the header fields and leaves
// the bodies, the attachment list and the attachment mark of `mail` as they were.
void MimeParse::parseRaw(const QString& account, QByteArray& raw, mail_message& mail)
{
    if (raw.isEmpty()) {
        qDebug() << "exit mime parse for empty mail.";
        return;
    }
    // State of the mail parsed before; the object can be used for one mail after another.
    // m_downloadFolderReady is not reset, since the folder does not depend on the mail.
    m_decryptedBody = false;
    m_inlineImages.clear();
    m_savedFiles.clear();
    m_usedNames.clear();
    m_nextNumber.clear();
    m_savedParts = 0;
    m_unsavedParts = 0;
    m_account = account;

    // Mails stored in mbox form start with an envelope line; the library
    // would take it for the start of the body.
    if (const int envelope = envelopeLineLength(raw))
        raw = raw.mid(envelope);

    const bool full = mail.bMailAttachmentDownload;
    // For a header-only run the body is cut off before normalizing, so the cost does not depend on
    // the size of the attachments.
    QByteArray text = normalizeRawMail(full ? raw : raw.left(headerBlockLength(raw)));

    // The header block, for fields the library could not read.
    const QByteArray headerBlock = text.left(headerBlockLength(text));

    mimetic::MimeEntity top;
    // Nothing has been written to `mail` so far. When the library throws, the mail keeps the
    // values it came with.
    try {
        if (full) {
            top.load(text.constData(), text.constData() + text.size());
        } else {
            const QByteArray block = terminatedHeader(headerBlock);
            top.load(block.constData(), block.constData() + block.size());
        }
    } catch (const std::exception& e) {
        qWarning() << "mime parse failed:" << e.what();
        return;
    } catch (...) {
        qWarning() << "mime parse failed";
        return;
    }
    // The library holds its own copy of the parts; a text converted for this
    // parse is not needed any more.
    text = QByteArray();
    raw = QByteArray();

    parseHeaderFields(top, headerBlock, mail);
    if (!full)
        return;

    // Must follow parseHeaderFields, because a mail without an id gets its seed from the message
    // id, date and subject set there, and must come before the walk, which names files with it.
    m_seed = attachmentSeed(mail);
    walkBody(top, mail);
    // Has to wait until the walk is over, since an image part usually comes after the HTML that
    // shows it, and has to run before the file list is joined, because it takes embedded images
    // out of that list.
    replaceInlineImages(mail);
    if (m_unsavedParts > 0) {
        qWarning().noquote() << QStringLiteral("attachments not saved: %1 parts beyond the limit of %2 per mail")
                                    .arg(m_unsavedParts)
                                    .arg(m_maxSavedParts);
        const QString notice = QStringLiteral("[%1: %2]").arg(partsNotSavedText()).arg(m_unsavedParts);
        // The notice is a line of its own at the end of each body shown.
        QString& plain = mail.qstrMailTextPlain;
        if (!plain.isEmpty() && !plain.endsWith(QLatin1Char('\n')))
            plain += QLatin1String("\r\n");
        // The plain text gets the notice even when it was empty. The HTML body gets it only when
        // there is one, so a mail without HTML does not suddenly seem to have an HTML body.
        plain += notice;
        if (!mail.qstrMailContent.isEmpty())
            mail.qstrMailContent += QStringLiteral("<p>") + notice.toHtmlEscaped() + QStringLiteral("</p>");
    }
    // Paths are separated by CR LF. Images shown inside the HTML are gone from the list by now, so
    // a mail with nothing else does not get the attachment mark.
    mail.qstrMailAttachment = m_savedFiles.join(QStringLiteral("\r\n"));
    mail.bMailAttachMark = !m_savedFiles.isEmpty();
}

// Fills the sender, receiver, subject, date and reference fields from one walk over the header. It
// also keeps the parsed and the raw address lists, from which openEncryptedAttachment later builds
// its key texts. It runs for the outer mail alone; the header of a decrypted inner message does
// not pass through here.
void MimeParse::parseHeaderFields(const mimetic::MimeEntity& top, const QByteArray& headerBlock,
                                  mail_message& mail)
{
    static const char* const names[] = {"From", "To", "Cc", "Subject", "Date", "Message-ID", "In-Reply-To",
                                        "References"};
    QByteArray values[8];
    bool present[8];
    collectFields(top.header(), names, values, present);
    auto field = [&](const char* name) {
        // There is no check for the end of the list, so `field` may only be asked for names that
        // stand in the array above.
        int i = 0;
        while (std::strcmp(names[i], name) != 0)
            ++i;
        // When the library has no such field, the value is looked up in the raw header block
        // instead, for example because something before it ended the header too early for the
        // library.
        return headerBytesToText(present[i] ? values[i] : headerBlockField(headerBlock, name));
    };

    const QString from = field("From");
    const QVector<MailAddress> fromList = parseAddressList(from);
    mail.qstrMailSenderComplete = formatAddressList(fromList);
    if (!fromList.isEmpty()) {
        const MailAddress& first = fromList.first();
        // Without a display name the part of the address before the "@" serves as the short sender
        // name.
        mail.qstrMailSenderNick = first.name.isEmpty() ? first.address.section(QLatin1Char('@'), 0, 0)
                                                       : first.name;
        mail.qstrMailSenderNick = mail.qstrMailSenderNick.remove(QLatin1Char('"')).trimmed();
    } else {
        mail.qstrMailSenderNick.clear();
    }

    const QString to = field("To");
    const QVector<MailAddress> toList = parseAddressList(to);
    mail.qstrMailReceiver = formatAddressList(toList);
    if (mail.qstrMailReceiver.isEmpty())
        mail.qstrMailReceiver = noReceiverText();

    const QString cc = field("Cc");
    const QVector<MailAddress> ccList = parseAddressList(cc);
    mail.qstrMailCC = formatAddressList(ccList);
    // One line per mail, without the addresses themselves: a big receive
    // would otherwise fill the day's log with them.
    qDebug().noquote() << QStringLiteral("mime header: %1 sender, %2 to, %3 cc")
                              .arg(from.isEmpty() ? 0 : 1)
                              .arg(toList.size())
                              .arg(ccList.size());

    mail.qstrMailSubject = decodeSubject(field("Subject"));
    mail.qstrMailDate = parseMailDate(field("Date"));
    mail.qstrMailMessageID = field("Message-ID").trimmed().remove(QLatin1Char('<')).remove(QLatin1Char('>'));
    mail.qstrMailInReplyTo = field("In-Reply-To");
    mail.qstrMailReferenceID = field("References");

    // The order From, To, Cc is the order in which the addresses are joined into the key text. The
    // raw texts below are kept for legacyParticipants(), which splits them by different rules.
    m_participants = fromList + toList + ccList;
    m_rawFrom = from;
    m_rawTo = to;
    m_rawCc = cc;
}

// Builds "from;to;cc" with both semicolons present even when there is no Cc, and with the "no
// receiver" text in place of an empty To. The result goes into key derivation, so its exact form
// must not change, however odd it looks as a list.
QString MimeParse::legacyParticipants() const
{
    QString legacyTo = decodeAddressListLegacy(m_rawTo);
    if (legacyTo.isEmpty())
        legacyTo = noReceiverText();
    return decodeAddressListLegacy(m_rawFrom).trimmed() + QLatin1Char(';') + legacyTo + QLatin1Char(';')
           + decodeAddressListLegacy(m_rawCc);
}

// With a mail id the seed depends on the account and that id alone, so parsing the mail again
// writes over its earlier files instead of adding new ones. Without an id the message id, date and
// subject take its place, which is why the header must have been read before.
QString MimeParse::attachmentSeed(const mail_message& mail) const
{
    QString seed = m_account + QLatin1Char('\n') + mail.qstrMailID;
    if (mail.qstrMailID.isEmpty())
        seed += QLatin1Char('\n') + mail.qstrMailMessageID + QLatin1Char('\n') + mail.qstrMailDate
                + QLatin1Char('\n') + mail.qstrMailSubject;
    return md5mid16(seed);
}

// Entry point for the outer mail and for a decrypted inner message alike. The depth starts at 0
// for each of them.
void MimeParse::walkBody(const mimetic::MimeEntity& entity, mail_message& mail)
{
    // A message that is not multipart is its own (only) body part.
    parseMimePart(entity, mail, 0, false);
}

// Walks the tree depth first, in the order of the mail, so that text parts are shown and duplicate
// names numbered in that order. Leaves are emptied after use, which means a tree can be walked
// just once. `inDigest` comes from the direct parent and is worked out anew at each level.
void MimeParse::parseMimePart(const mimetic::MimeEntity& part, mail_message& mail, int depth, bool inDigest)
{
    if (depth > kMaxPartDepth)
        return;
    const PartInfo info = PartInfo::read(part.header(), inDigest);
    // The type that normalizeRawMail gives to a multipart without a boundary. It has to be caught
    // before dispatchMimePart, which would save it as an attachment.
    if (info.type == QLatin1String(kBoundlessMultipartType)) {
        showTextBeforeDelimiter(part.body(), info, mail);
        return;
    }
    if (info.isMultipart()) {
        const mimetic::MimeEntityList& children = part.body().parts();
        if (children.empty()) {
            showTextBeforeDelimiter(const_cast<mimetic::MimeEntity&>(part).body().preamble(), info, mail);
            return;
        }
        const bool digest = info.subtype() == QLatin1String("digest");
        // The kinds of multipart are treated alike. For multipart/alternative no version is picked
        // here: the plain and the HTML one land in separate fields of the mail.
        for (const mimetic::MimeEntity* child : children)
            if (child)
                parseMimePart(*child, mail, depth + 1, digest);
        return;
    }
    dispatchMimePart(part, info, mail);
    // Release the part's bytes as soon as they are used: big mails then
    // need the raw text and one decoded part at a time, not everything twice.
    std::string().swap(const_cast<mimetic::MimeEntity&>(part).body());
}

// A multipart whose delimiter never occurs holds no parts (the library keeps
// all of it as the preamble), one without a boundary is kept whole. The text
// before the first line that looks like a delimiter is then the body.
void MimeParse::showTextBeforeDelimiter(const std::string& bytes, const PartInfo& info, mail_message& mail)
{
    // Once an encrypted attachment has been opened, the text of the outer mail is no longer
    // wanted.
    if (m_decryptedBody)
        return;
    const char* d = bytes.data();
    const int n = int(bytes.size());
    int end = n;
    // `pos` stands at the start of a line in each round. For "Hi", CR LF, "--x" the second round
    // finds the dashes at 4; the two steps after the loop take off LF and CR, so `end` is 2 and
    // "Hi" is shown.
    for (int pos = 0; pos < n;) {
        if (n - pos >= 2 && d[pos] == '-' && d[pos + 1] == '-') {
            end = pos;
            break;
        }
        while (pos < n && d[pos] != '\n' && d[pos] != '\r')
            ++pos;
        if (pos < n && d[pos] == '\r' && pos + 1 < n && d[pos + 1] == '\n')
            ++pos;
        ++pos;
    }
    // The line end before a delimiter belongs to the delimiter.
    if (end < n && end > 0 && d[end - 1] == '\n')
        --end;
    if (end < n && end > 0 && d[end - 1] == '\r')
        --end;
    // The array borrows the bytes without a copy; they belong to the part, which outlives this
    // call.
    const QString text = decodeCharset(QByteArray::fromRawData(d, end), info.contentType.param(QStringLiteral("charset")));
    if (!text.trimmed().isEmpty())
        appendTextPart(mail.qstrMailTextPlain, text, false);
}

// Text parts go into the mail's bodies, everything else goes to handleAttachmentPart.
void MimeParse::dispatchMimePart(const mimetic::MimeEntity& part, const PartInfo& info, mail_message& mail)
{
    // An inline text part with a file name still counts as body text; it takes the word
    // "attachment" to have it saved as a file.
    const bool asAttachment = info.disposition.token.compare(QLatin1String("attachment"), Qt::CaseInsensitive) == 0;
    const bool plain = info.type == QLatin1String("text/plain");
    const bool html = info.type == QLatin1String("text/html");
    if ((plain || html) && !asAttachment) {
        const std::string& body = part.body();
        const QString text = decodeBodyText(QByteArray::fromRawData(body.data(), int(body.size())),
                                            info.transferEncoding, info.contentType.param(QStringLiteral("charset")));
        // Every inline text part is shown, in order (a list footer, the
        // pieces of a digest-like mail).
        if (!text.isEmpty() && !m_decryptedBody)
            appendTextPart(plain ? mail.qstrMailTextPlain : mail.qstrMailContent, text, html);
        return;
    }
    handleAttachmentPart(part, info, mail);
}

// The encoding is searched for by name within the field, so extra text around it does no harm.
// Anything other than the two named here, 7bit and 8bit among them, is read as it stands.
QString MimeParse::decodeBodyText(const QByteArray& body, const QString& transferEncoding, const QString& charset)
{
    if (transferEncoding.contains(QLatin1String("base64")))
        return decodeCharset(decodeBase64Body(body), charset);
    if (transferEncoding.contains(QLatin1String("quoted-printable")))
        return decodeCharset(decodeQuotedPrintable(body), charset);
    return decodeCharset(body, charset);
}

void MimeParse::handleAttachmentPart(const mimetic::MimeEntity& part, const PartInfo& info, mail_message& mail)
{
    const std::string& stored = part.body();
    const QByteArray body = QByteArray::fromRawData(stored.data(), int(stored.size()));
    // An empty part with this description has nothing to show or save, so it leaves no zero-byte
    // file in the list.
    if (body.isEmpty() && info.description.contains(QLatin1String("Undelivered Message"), Qt::CaseInsensitive))
        return;
    const QString name = getAttachmentName(info);
    // The two suffixes mark this client's own envelopes and are compared with case. The payload
    // has to be decoded here, because decryption works on the envelope's bytes and not on their
    // transfer form.
    if (name.endsWith(encryptedAttachSuffix) || name.endsWith(encryptedMailSuffix)) {
        QByteArray data;
        if (info.transferEncoding.contains(QLatin1String("base64")))
            data = decodeBase64Body(body);
        else if (info.transferEncoding.contains(QLatin1String("quoted-printable")))
            data = decodeQuotedPrintable(body);
        else
            data = QByteArray(body.constData(), body.size());
        openEncryptedAttachment(name, data, info, mail);
        // An envelope that did not open is kept as an ordinary attachment, in its sealed form. A
        // burn-after-reading one is not written to disk.
        if (mail.bMailIsDecryptFail && !mail.bMailIsBurn)
            saveAttachment(name, body, info.transferEncoding, info.hasContentId ? info.contentId : QString());
        return;
    }
    saveAttachment(name, body, info.transferEncoding, info.hasContentId ? info.contentId : QString());
}

// Tries the file name of the disposition, then the name of the content type, then the description
// or, for a part with a content id, the id plus subtype. The result is not empty, but it is still
// the sender's text; it becomes a file name only through safeFileComponent.
QString MimeParse::getAttachmentName(const PartInfo& info)
{
    QString name = info.disposition.param(QStringLiteral("filename"));
    if (name.isEmpty())
        name = info.contentType.param(QStringLiteral("name"));
    if (name.isEmpty()) {
        if (!info.hasContentId) {
            name = info.description;
        } else {
            // An id "logo" on an image/png part gives "logo.png". Slashes become dots because
            // safeFileComponent would otherwise cut off everything before the last one.
            name = info.contentId + QLatin1Char('.') + (info.opaqueMessage ? QStringLiteral("eml") : info.subtype());
            name.replace(QLatin1Char('/'), QLatin1Char('.'));
        }
    }
    // Many mail programs put encoded words into this parameter, although the standard form is the
    // RFC 2231 one that parse() has already handled.
    if (name.contains(QLatin1String("=?")))
        name = decodeEncodedWords(name);
    name = name.trimmed();
    if (name.isEmpty())
        name = info.opaqueMessage ? QStringLiteral("message.eml")
                                  : QStringLiteral("attachment.") + info.subtype();
    return name;
}

void MimeParse::openEncryptedAttachment(const QString& name, const QByteArray& data, const PartInfo& info,
                                        mail_message& mail)
{
    Q_UNUSED(info);
    mail.bMailIsEncrypt = true;
    // Everything up to the first dot, so "plan.v2" followed by the suffix is recorded as "plan".
    mail.qstrMailEncryptedAttachName = safeFileComponent(name).section(QLatin1Char('.'), 0, 0);
    if (name.endsWith(encryptedAttachSuffix)) {
        // Burn after reading: never opened here; the outer teaser stays.
        mail.bMailIsBurn = true;
        return;
    }
    // Must be false while the inner message is walked, or its own text parts would be dropped. It
    // is set to true only after that walk.
    m_decryptedBody = false;

    // The participants as the mail names them: bare addresses of From, To
    // and Cc. Older clients derived the key from the display texts of the
    // record instead; that form is tried when the first does not open.
    QStringList bare;
    for (const MailAddress& a : m_participants)
        if (!a.address.isEmpty())
            bare << a.address;
    const QString primary = bare.join(QLatin1Char(';'));
    QByteArray inner;
    bool opened = decryptMailBytes(data, mail, primary, inner);
    if (!opened) {
        const QString legacy = legacyParticipants();
        // Tries the older form only if it leads to another key; with the same key the second
        // attempt would fail just as the first did.
        if (participantKey(legacy) != participantKey(primary))
            opened = decryptMailBytes(data, mail, legacy, inner);
    }
    if (!opened) {
        mail.bMailIsDecryptFail = true;
        return;
    }

    // The outer text is thrown away only now that the envelope has opened. After a failure it
    // stays visible.
    mail.qstrMailContent.clear();
    mail.qstrMailTextPlain.clear();
    parseDecryptedMail(inner, mail);
    // From here on text parts that follow in the outer mail are ignored, so they do not get mixed
    // into the decrypted message. Attachments after it are still saved.
    m_decryptedBody = true;

    // The stored copy becomes the opened inner message.
    if (mail.qstrMailID.isEmpty() || appDataPath.isEmpty())
        return;
    const QString path = storedCopyPath(m_account, mail.qstrMailID);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The stored copy has LF line ends and one more line end at its end. `inner` itself stays
    // unchanged.
    QByteArray copy = inner;
    copy.replace("\r\n", "\n");
    copy += '\n';
    writeFile(path, copy);
}

// Returns a fixed failure text instead of the content when the envelope does not open. The flags
// in `mail` may have been changed even then.
QString MimeParse::decryptMail(const QString& body, mail_message& mail, const QString& participants)
{
    QByteArray inner;
    if (!decryptMailBytes(body.toUtf8(), mail, participants, inner))
        return decryptFailedText;
    return QString::fromUtf8(inner);
}

// The envelope is a fixed-length header, the sealed public key, the sealed content key and the
// sealed content, one directly after the other. Each opens the next: the participants and the salt
// give the key for the public key, that one opens the content key, and that one the content.
// `inner` is empty whenever false is returned.
bool MimeParse::decryptMailBytes(const QByteArray& body, mail_message& mail, const QString& participants,
                                 QByteArray& inner)
{
    qDebug() << "enter mimeParse decryptMail";
    inner.clear();
    if (body.size() < EnvelopeHeader::length) {
        qDebug() << "encrypt mail length is abnormal!";
        return false;
    }
    EnvelopeHeader::Fields fields;
    bool lengthsValid = false;
    if (!EnvelopeHeader::read(body, fields, lengthsValid))
        return false;
    // The flags are taken over before any key is tried, so they hold for an envelope that does not
    // open as well. handleAttachmentPart relies on that when it decides whether to save the file.
    if (fields.flag == QLatin1Char('F'))
        mail.bMailIsBurn = true;
    else if (fields.flag == QLatin1Char('X'))
        mail.bMailIsDisableForwarding = true;
    if (!lengthsValid) {
        qDebug() << "encrypt mail header lengths are abnormal!";
        return false;
    }

    const int l1 = fields.sealedPublicKeyLength;
    const int l2 = fields.sealedContentKeyLength;
    const QString sealedPublicKey = QString::fromLatin1(body.mid(EnvelopeHeader::length, l1));
    const QString sealedContentKey = QString::fromLatin1(body.mid(EnvelopeHeader::length + l1, l2));
    // Borrows the bytes of `body` without a copy. It is used up before this method returns, so
    // `body` lives long enough.
    const QByteArray sealedContent = QByteArray::fromRawData(body.constData() + EnvelopeHeader::length + l1 + l2,
                                                             body.size() - EnvelopeHeader::length - l1 - l2);

    const QString salt = QString::fromLatin1(body.left(EnvelopeHeader::saltLength));
    // The salt is the start of the header, so the same participants get different keys in
    // different envelopes when the salts differ.
    const QString sealKey = md5mid16(participantKey(participants) + salt);
    const QString publicKey = mailDES().des_decrypt(sealedPublicKey, sealKey).trimmed();
    QString contentKey;
    if (!publicKey.isEmpty()) {
        mailRSA rsa;
        contentKey = rsa.pubkey_decrypt(sealedContentKey, publicKey);
    }
    // A wrong participant text is not noticed as such. It can only show in a key or a content that
    // does not open, and the caller is then free to try another text.
    if (contentKey.isEmpty()) {
        qDebug() << "Rdecrypt failed";
        return false;
    }
    QByteArray opened;
    if (!mailDES::decryptBytes(QByteArray::fromBase64(sealedContent), contentKey.toUtf8(), opened)) {
        qDebug() << "encrypt mail content does not open";
        return false;
    }
    inner = opened;
    qDebug() << "exit mimeParse decryptMail";
    return true;
}

void MimeParse::parseDecryptedMail(const QString& inner, mail_message& mail)
{
    parseDecryptedMail(inner.toUtf8(), mail);
}

void MimeParse::parseDecryptedMail(const QByteArray& inner, mail_message& mail)
{
    if (inner.isEmpty())
        return;
    // The inner message is a complete mail with its own boundaries and nesting, so it needs the
    // same preparation as the outer one.
    const QByteArray text = normalizeRawMail(inner);
    mimetic::MimeEntity entity;
    try {
        entity.load(text.constData(), text.constData() + text.size());
    } catch (const std::exception& e) {
        qWarning() << "mime parse of the inner message failed:" << e.what();
        return;
    } catch (...) {
        qWarning() << "mime parse of the inner message failed";
        return;
    }
    // Just the body parts are used. Sender, receivers, subject and date remain those of the outer
    // mail, while saved files and inline images join the same lists.
    walkBody(entity, mail);
}

// Numbers repeated names within one mail: "a.txt" three times gives "a.txt", "a (2).txt" and "a
// (3).txt". Given names are remembered too, so a part really called "a (2).txt" that comes
// afterwards becomes "a (2) (2).txt" and does not overwrite the earlier file.
QString MimeParse::uniqueSavedName(const QString& name)
{
    if (!m_usedNames.contains(name)) {
        m_usedNames.insert(name);
        return name;
    }
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place does not start an extension; the number then goes to the end of the
    // whole name.
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    // The search goes on where the last one for this name stopped: many
    // parts of one name would otherwise cost quadratic time.
    int& next = m_nextNumber[name];
    // A new entry in m_nextNumber is 0, so numbering starts at 2. The loop ends because finitely
    // many names are in use and each round tries a new one.
    for (int i = qMax(next, 2);; ++i) {
        const QString candidate = stem + QStringLiteral(" (%1)").arg(i) + ext;
        if (!m_usedNames.contains(candidate)) {
            m_usedNames.insert(candidate);
            next = i + 1;
            return candidate;
        }
    }
}

// Writes one decoded part to the download folder as "<seed>-a-<name>" and records its path. The
// body arrives still in its transfer encoding, so that a big base64 attachment can be decoded
// straight into the file.
void MimeParse::saveAttachment(const QString& name, const QByteArray& body, const QString& transferEncoding,
                               const QString& contentId)
{
    // Counts attempts, not successes: a part whose file could not be opened uses up one place as
    // well. The parts beyond the limit are only counted, for the notice that parseRaw adds.
    if (m_savedParts >= m_maxSavedParts) {
        ++m_unsavedParts;
        return;
    }
    ++m_savedParts;
    QString plainName = name;
    // Files this client saved carry "<seed>-a-"; a forwarded one keeps its own name.
    const int marker = plainName.lastIndexOf(QLatin1String("-a-"));
    if (marker >= 0)
        plainName = plainName.mid(marker + 3);
    QString safe = safeFileComponent(plainName);
    if (safe.isEmpty())
        safe = QStringLiteral("attachment");
    const QString fileName = m_seed + QStringLiteral("-a-") + uniqueSavedName(safe);

    if (appDataPath.isEmpty()) {
        qWarning() << "attachment not saved: no application-data folder";
        return;
    }
    // The folder name is put between the two other parts without a separator, so the constant has
    // to bring its own slashes.
    const QString dir = appDataPath + downloadFolderName;
    // Creates the folder once per object. After a failure the flag stays false and the next
    // attachment tries again.
    if (!m_downloadFolderReady)
        m_downloadFolderReady = QDir().mkpath(dir);
    const QString path = dir + fileName;

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning().noquote() << "write bin open file failed:" << path << file.errorString();
    } else if (transferEncoding.contains(QLatin1String("base64"))) {
        // Decoded in pieces straight into the file; no second copy of a big
        // attachment in memory.
        if (!decodeBase64Lines(body, [&](const char* d, int n) { file.write(d, n); })) {
            // Pieces decoded before the bad line are already in the file. It is emptied first,
            // since Qt's decoder writes the complete body again.
            file.resize(0);
            file.seek(0);
            file.write(QByteArray::fromBase64(body));
        }
    } else if (transferEncoding.contains(QLatin1String("quoted-printable"))) {
        file.write(decodeQuotedPrintable(body));
    } else {
        // 7bit, 8bit, binary and anything unknown: the bytes as they are.
        file.write(body);
    }
    if (file.isOpen() && file.error() != QFileDevice::NoError)
        qWarning().noquote() << "write bin file failed:" << path << file.errorString();
    file.close();

    // A part with a content id is entered in both lists. replaceInlineImages removes it from the
    // second one if the HTML really shows it.
    if (!contentId.isEmpty())
        m_inlineImages.insert(contentId, path);
    m_savedFiles.append(path);
}

// Points the "cid:" links of the HTML to the saved files. Ids are matched literally and with case,
// and a link is replaced wherever it occurs.
void MimeParse::replaceInlineImages(mail_message& mail)
{
    QString& html = mail.qstrMailContent;
    if (m_inlineImages.isEmpty() || !html.contains(QLatin1String("cid:")))
        return;
    for (auto it = m_inlineImages.cbegin(); it != m_inlineImages.cend(); ++it) {
        const QString needle = QStringLiteral("cid:") + it.key();
        // Fully encoded, because the path may contain blanks or other characters that would end or
        // spoil the link in the HTML.
        const QString url = QUrl::fromLocalFile(it.value()).toString(QUrl::FullyEncoded);
        bool replaced = false;
        int from = 0;
        for (;;) {
            const int at = html.indexOf(needle, from);
            if (at < 0)
                break;
            const int end = at + needle.size();
            // "cid:img1" must not match inside "cid:img10".
            if (end < html.size() && isCidChar(html.at(end))) {
                from = end;
                continue;
            }
            html.replace(at, needle.size(), url);
            // Goes on behind the inserted address, so the new text is not searched and the loop
            // moves forward even if the path itself contains the needle.
            from = at + url.size();
            replaced = true;
        }
        // An image the HTML does not mention stays in the attachment list, so the reader can still
        // get at it.
        if (replaced)
            m_savedFiles.removeOne(it.value());
    }
}

// ---------------------------------------------------------------- raw text

namespace {

// 512 with the present values. It applies to the text that normalizeRawMail has already worked on,
// where the multiparts it recognised beyond the first 256 carry another type.
constexpr int kMaxNestingTypes = 2 * kMaxMultiparts;

// Where a Content-Type value that makes the library descend (multipart or an
// attached message) starts, for a ':' at `colon`; -1 otherwise. The field
// may stand anywhere, since the library starts a part header wherever it
// finds a delimiter.
int nestingTypeAt(const char* d, int n, int colon, int& length)
{
    int k = colon;
    while (k > 0 && isBlank(d[k - 1]))
        --k;
    // 12 is the length of "content-type". The name is checked backwards from the colon, blanks
    // before the colon allowed, and nothing is asked about what stands in front of it.
    if (k < 12 || !ciStartsWith(d + k - 12, d + k, "content-type"))
        return -1;
    int v = colon + 1;
    // Line ends are skipped too, since the value may start on a continuation line.
    while (v < n && (isBlank(d[v]) || d[v] == '\r' || d[v] == '\n'))
        ++v;
    if (ciStartsWith(d + v, d + n, "multipart/")) {
        // Starts with the 10 characters of "multipart/" and grows over the subtype:
        // "multipart/mixed;" gives 15, so a replacement leaves the ";" and the parameters in
        // place.
        length = 10;
        while (v + length < n && d[v + length] != ';' && d[v + length] != '(' && !isBlank(d[v + length])
               && d[v + length] != '\r' && d[v + length] != '\n')
            ++length;
        return v;
    }
    if (ciStartsWith(d + v, d + n, "message/rfc822")) {
        length = 14;
        return v;
    }
    return -1;
}

} // namespace

// The last guard against deep recursion in the library: whatever the line
// ends and delimiters, it cannot nest deeper than the text has such fields.
// Beyond a generous number, those left become opaque parts.
QByteArray MimeParse::boundNestedEntities(const QByteArray& text)
{
    // Works in two passes. The first one just counts, so that an ordinary mail is returned as it
    // is, without a copy; the second rebuilds the text with the surplus types renamed.
    const char* d = text.constData();
    const int n = text.size();
    int count = 0;
    int length = 0;
    for (const char* c = static_cast<const char*>(std::memchr(d, ':', size_t(n))); c;
         c = static_cast<const char*>(std::memchr(c + 1, ':', size_t(n - (c + 1 - d))))) {
        if (nestingTypeAt(d, n, int(c - d), length) >= 0)
            ++count;
    }
    if (count <= kMaxNestingTypes)
        return text;
    qWarning() << "mime parse: nesting bounded," << count << "nested content types";
    QByteArray out;
    out.reserve(n + 64);
    int copied = 0;
    count = 0;
    for (const char* c = static_cast<const char*>(std::memchr(d, ':', size_t(n))); c;
         c = static_cast<const char*>(std::memchr(c + 1, ':', size_t(n - (c + 1 - d))))) {
        const int v = nestingTypeAt(d, n, int(c - d), length);
        // The first 512 types stay as they are; from the next one on the text before the value is
        // copied and the value replaced.
        if (v < 0 || ++count <= kMaxNestingTypes)
            continue;
        out.append(d + copied, v - copied);
        // The length alone does not tell the two kinds apart: "multipart/" with a subtype of four
        // letters is also 14 long.
        out.append(length == 14 && ciStartsWith(d + v, d + n, "message/rfc822") ? kOpaqueMessageType
                                                                                 : kOpaqueMultipartType);
        copied = v + length;
    }
    out.append(d + copied, n - copied);
    return out;
}

// Goes through the text once, switching between header and body the way the library will, and
// rewrites what the library must not see as it stands: attached messages, surplus or boundless
// multiparts, encoded boundaries, over-long fields and empty parts. The two must agree on where a
// header begins, or a type could slip through unchanged. A new text is built only from the first
// change on.
QByteArray MimeParse::normalizeRawMail(const QByteArray& raw)
{
    const char* d = raw.constData();
    const int n = raw.size();

    QByteArray out;
    bool copying = false;
    int copied = 0;  // raw[0, copied) is accounted for in out
    // Copies the untouched stretch up to `pos`; the first call also starts the output. Edits have
    // to come in text order, so `pos` must not lie before `copied`.
    auto emitUpTo = [&](int pos) {
        if (!copying) {
            out.reserve(n + 64);
            copying = true;
        }
        out.append(d + copied, pos - copied);
        copied = pos;
    };
    auto replaceRange = [&](int from, int to, const char* with) {
        emitUpTo(from);
        out.append(with);
        copied = to;
    };

    QVector<QByteArray> boundaries;  // "--" + boundary of every multipart seen
    int multiparts = 0;
    bool inHeader = true;
    int fieldLength = 0;
    bool inContentType = false;
    bool contentTypeValueSeen = false;
    bool contentTypeMultipart = false;
    int contentTypeStart = 0;
    int multipartTokenStart = 0, multipartTokenEnd = 0;
    QByteArray contentTypeValue;

    // `at`: where the field ends (the start of the line after it).
    auto endField = [&](int at) {
        if (inContentType && contentTypeMultipart) {
            const MimeHeaderValue value = MimeHeaderValue::parse(contentTypeValue);
            const QString boundary = value.param(QStringLiteral("boundary"));
            // The type alone is exchanged and its parameters stay. The second condition makes sure
            // that this stretch has not been written out already, as it can no longer be changed
            // then.
            if (boundary.isEmpty() && copied <= multipartTokenStart) {
                emitUpTo(multipartTokenStart);
                out.append(kBoundlessMultipartType);
                copied = multipartTokenEnd;
            }
            if (!boundary.isEmpty()) {
                const QByteArray b = "--" + boundary.toUtf8();
                // Kept for the rest of the text and not dropped when a multipart ends. Each
                // boundary is listed once, since every search below goes through the list.
                if (!boundaries.contains(b))
                    boundaries.append(b);
                // The library reads only a plain boundary parameter: an RFC
                // 2231 one is handed to it decoded.
                if (contentTypeValue.toLower().contains("boundary*") && copied <= contentTypeStart
                    && !boundary.contains(QLatin1Char('"')) && !boundary.contains(QLatin1Char('\\'))
                    && !boundary.contains(QLatin1Char('\r')) && !boundary.contains(QLatin1Char('\n'))) {
                    // Writes the field anew on one line: a value with boundary*=utf-8''ab becomes
                    // boundary="ab". Other parameters go along unless a quote or a line end in
                    // them would break the new line.
                    QByteArray field = "Content-Type: " + value.token.toUtf8() + "; boundary=\"" + b.mid(2) + '"';
                    for (const auto& p : value.params) {
                        if (p.first != QLatin1String("boundary") && !p.second.contains(QLatin1Char('"'))
                            && !p.second.contains(QLatin1Char('\r')) && !p.second.contains(QLatin1Char('\n')))
                            field += "; " + p.first.toUtf8() + "=\"" + p.second.toUtf8() + '"';
                    }
                    // Repeats the line end of the original field, so a text with plain LF or CR
                    // lines stays uniform.
                    if (at >= 2 && d[at - 2] == '\r' && d[at - 1] == '\n')
                        field += "\r\n";
                    else
                        field += at >= 1 ? d[at - 1] : '\n';
                    emitUpTo(contentTypeStart);
                    out.append(field);
                    copied = at;
                }
            }
        }
        // Because everything is reset here, a second call for the same field does nothing. The
        // callers below depend on that when a line that ended a header is looked at again.
        inContentType = contentTypeValueSeen = contentTypeMultipart = false;
        contentTypeValue.clear();
        fieldLength = 0;
    };
    auto isDelimiter = [&](int from, int lineEnd) {
        if (lineEnd - from < 2 || d[from] != '-' || d[from + 1] != '-')
            return false;
        for (const QByteArray& b : boundaries)
            if (lineEnd - from >= b.size() && std::memcmp(d + from, b.constData(), size_t(b.size())) == 0)
                return true;
        return false;
    };
    auto isLineEnd = [](char c) { return c == '\r' || c == '\n'; };
    bool headerHasField = false;
    // Looks at the first value bytes of a Content-Type field (on its first
    // line or a continuation line).
    auto inspectValue = [&](int from, int lineEnd) {
        while (from < lineEnd && isBlank(d[from]))
            ++from;
        if (from >= lineEnd)
            return;
        contentTypeValueSeen = true;
        // The type must end here. Without this check a longer type that merely begins with
        // "message/rfc822" would be renamed as well.
        auto tokenEnds = [&](int at) {
            return at >= lineEnd || d[at] == ';' || d[at] == '(' || isBlank(d[at]) || d[at] == '\r';
        };
        if (ciStartsWith(d + from, d + lineEnd, "message/rfc822") && tokenEnds(from + 14)) {
            // Replaced at once, since nothing later in the field can change the decision.
            replaceRange(from, from + 14, kOpaqueMessageType);
        } else if (ciStartsWith(d + from, d + lineEnd, "multipart/")) {
            // The surplus type is replaced right away and contentTypeMultipart stays false. Its
            // boundary is therefore not recorded by endField, and the parts inside are treated as
            // plain bytes.
            if (++multiparts > kMaxMultiparts) {
                int end = from + 10;
                while (end < lineEnd && !tokenEnds(end))
                    ++end;
                replaceRange(from, end, kOpaqueMultipartType);
            } else {
                // Only noted for now: the boundary may stand on a continuation line, so whether
                // the type is kept is settled in endField.
                contentTypeMultipart = true;
                multipartTokenStart = from;
                multipartTokenEnd = from + 10;
                while (multipartTokenEnd < lineEnd && !tokenEnds(multipartTokenEnd))
                    ++multipartTokenEnd;
            }
        }
    };

    int pos = 0;
    while (pos < n) {
        if (!inHeader) {
            // Body: a part header follows wherever the library finds a
            // delimiter. It searches for the boundary anywhere, not only at
            // the start of a line, and takes CR, LF and CR LF as line ends.
            if (boundaries.isEmpty())
                break;
            const char* dash = static_cast<const char*>(std::memchr(d + pos, '-', size_t(n - pos)));
            if (!dash)
                break;
            const int at = int(dash - d);
            // The longest boundary that matches ("--b1" is a prefix of "--b10").
            const QByteArray* hit = nullptr;
            if (at + 1 < n && d[at + 1] == '-') {
                for (const QByteArray& b : boundaries) {
                    if (n - at >= b.size() && (!hit || b.size() > hit->size())
                        && std::memcmp(d + at, b.constData(), size_t(b.size())) == 0)
                        hit = &b;
                }
            }
            if (!hit) {
                // Moves on by one byte only, so that in "---b" the delimiter "--b" is found at the
                // second dash.
                pos = at + 1;
                continue;
            }
            int after = at + hit->size();
            if (after + 1 < n && d[after] == '-' && d[after + 1] == '-') {
                pos = after + 2;  // a closing delimiter: the epilogue is body again
                continue;
            }
            // Skips one line end, CR LF or LF CR counting as one. Two equal characters are two
            // line ends: after "--b" LF LF the second LF stays and is then read as the empty line
            // of a part without header fields.
            if (after < n - 1 && isLineEnd(d[after])) {
                const char first = d[after++];
                if (isLineEnd(d[after]) && d[after] != first)
                    ++after;
            }
            inHeader = true;
            headerHasField = false;
            pos = after;
            continue;
        }

        // Header: a line ends at LF, CR LF or a lone CR (as the library reads it).
        int lineEnd = pos;
        while (lineEnd < n && d[lineEnd] != '\n' && d[lineEnd] != '\r')
            ++lineEnd;
        int next = lineEnd;
        if (next < n) {
            if (d[next] == '\r' && next + 1 < n && d[next + 1] == '\n')
                next += 2;
            else
                ++next;
        }
        const int len = lineEnd - pos;
        if (len == 0) {
            endField(pos);
            inHeader = false;
            pos = next;
            continue;
        }
        if (isDelimiter(pos, lineEnd)) {
            // A delimiter where a header was due (an empty part): the library
            // would read it as a header line and the rest as body. An empty
            // line ends the header first.
            endField(pos);
            // The sequence "--b" CR LF "--b" becomes "--b" CR LF CR LF "--b": the first part now
            // has a finished, empty header.
            emitUpTo(pos);
            out.append("\r\n");
            pos = next;
            continue;
        }
        const bool continuation = isBlank(d[pos]);
        if (!continuation) {
            // A line that is no header field ends the header for the library
            // (and begins the body); one starting with ':' is skipped.
            int q = pos;
            // A field name consists of visible ASCII characters, 33 to 126, without the colon.
            // Blanks between name and colon are tolerated.
            while (q < lineEnd && static_cast<unsigned char>(d[q]) > 32 && static_cast<unsigned char>(d[q]) < 127
                   && d[q] != ':')
                ++q;
            while (q < lineEnd && isBlank(d[q]))
                ++q;
            if (q >= lineEnd || d[q] != ':') {
                // `pos` is left alone on purpose: the same line is read again as body, where it
                // may contain a delimiter.
                endField(pos);
                inHeader = false;
                continue;
            }
            headerHasField = true;
            endField(pos);
            if (ciStartsWith(d + pos, d + lineEnd, "content-type")) {
                // Stands behind the 12 letters of the name. A longer name such as
                // "Content-Type-Old" has no colon here and is passed over.
                int q = pos + 12;
                while (q < lineEnd && isBlank(d[q]))
                    ++q;
                if (q < lineEnd && d[q] == ':') {
                    inContentType = true;
                    contentTypeStart = pos;
                    inspectValue(q + 1, lineEnd);
                    contentTypeValue = QByteArray(d + q + 1, qMin(lineEnd - q - 1, kMaxHeaderField));
                }
            }
        } else if (!headerHasField) {
            // A header starting with a blank line is body to the library.
            endField(pos);
            inHeader = false;
            continue;
        } else if (inContentType) {
            // Runs on for as long as the value has not begun, which covers a field whose first
            // line is empty after the colon.
            if (!contentTypeValueSeen)
                inspectValue(pos, lineEnd);
            // Joins folded lines with a blank, so that a boundary on a later line is found by
            // parse(). The size is tested before adding, so the copy can reach about twice the
            // limit, but not more.
            if (contentTypeValue.size() < kMaxHeaderField)
                contentTypeValue += ' ' + QByteArray(d + pos, qMin(len, kMaxHeaderField));
        }

        // With three lines of 30000 bytes in one field the sum is 30000, 60000 and then 90000,
        // which exceeds 65536: the third line is dropped.
        fieldLength += len;
        if (continuation && fieldLength > kMaxHeaderField) {
            // Drop further continuation lines of an over-long field.
            emitUpTo(pos);
            copied = next;
        } else if (len > kMaxHeaderLine) {
            // Keeps the first 65536 bytes of the line and goes on at its line end, which therefore
            // survives. A line of 70000 bytes loses 4464.
            emitUpTo(pos + kMaxHeaderLine);
            copied = lineEnd;
        }
        pos = next;
    }
    // Nothing was changed, so the caller's text is passed on without a copy.
    if (!copying)
        return boundNestedEntities(raw);
    emitUpTo(n);
    return boundNestedEntities(out);
}

// ---------------------------------------------------------------- text decoding

QString MimeParse::headerBytesToText(const QByteArray& bytes)
{
    const char* d = bytes.constData();
    const int n = bytes.size();
    int i = 0;
    // Pure ASCII, the usual case for a header, needs no codec. One 8-bit byte or a NUL sends the
    // whole value through utf8OrLocal.
    while (i < n && static_cast<unsigned char>(d[i]) < 0x80 && d[i] != '\0')
        ++i;
    if (i == n)
        return QString::fromLatin1(d, n);
    QString text = utf8OrLocal(d, n);
    text.remove(QChar(0));
    return text;
}

QString MimeParse::decodeCharset(const QByteArray& bytes, const QString& charset)
{
    QString cs = charset.trimmed().toLower();
    const int star = cs.indexOf(QLatin1Char('*'));  // RFC 2231 language
    if (star >= 0)
        cs.truncate(star);
    QString text;
    // All of these labels are read as GB18030, which contains the smaller sets. Mails labelled
    // gb2312 often hold characters that exist only in the larger ones.
    static const QStringList chinese = {QStringLiteral("gb2312"), QStringLiteral("gbk"), QStringLiteral("gb18030"),
                                        QStringLiteral("x-gbk"), QStringLiteral("cp936"), QStringLiteral("euc-cn"),
                                        QStringLiteral("x-euc-cn"), QStringLiteral("windows-936")};
    // A missing charset and plain ASCII are treated like UTF-8: ASCII is a part of it, and
    // utf8OrLocal also copes with 8-bit bytes under such a label.
    static const QStringList utf8Like = {QString(), QStringLiteral("utf-8"), QStringLiteral("utf8"),
                                         QStringLiteral("us-ascii"), QStringLiteral("ascii")};
    QTextCodec* codec = nullptr;
    if (chinese.contains(cs))
        codec = gb18030Codec();
    else if (!utf8Like.contains(cs))
        codec = QTextCodec::codecForName(cs.toLatin1());
    // An unknown charset leaves `codec` null and ends in the tolerant path too. 106 is the
    // registered number of UTF-8, so other names for it get the same fallback.
    if (codec && codec->mibEnum() != 106)
        text = codec->toUnicode(bytes);
    else
        text = utf8OrLocal(bytes.constData(), bytes.size());
    text.remove(QChar(0));
    return text;
}

QByteArray MimeParse::decodeQuotedPrintable(const QByteArray& data)
{
    const char* d = data.constData();
    const int n = data.size();
    // Decoding can only shorten the data, three bytes of an escape becoming one, so a buffer of
    // the input's size is enough.
    QByteArray out(n, Qt::Uninitialized);
    char* o = out.data();
    int i = 0;
    while (i < n) {
        const char* eq = static_cast<const char*>(std::memchr(d + i, '=', size_t(n - i)));
        const int stop = eq ? int(eq - d) : n;
        std::memcpy(o, d + i, size_t(stop - i));
        o += stop - i;
        i = stop;
        if (i >= n)
            break;
        // The text "a=3Db=" CR LF "c" comes out as "a=bc": the escape gives the "=", and the soft
        // line break vanishes. Lower-case hex digits are accepted as well.
        if (i + 2 < n && isHex(d[i + 1]) && isHex(d[i + 2])) {
            *o++ = char(hexValue(d[i + 1]) * 16 + hexValue(d[i + 2]));
            i += 3;
            continue;
        }
        // Soft line break, possibly with blanks the transport left before it.
        int j = i + 1;
        while (j < n && isBlank(d[j]))
            ++j;
        if (j < n && d[j] == '\r' && j + 1 < n && d[j + 1] == '\n') {
            i = j + 2;
            continue;
        }
        if (j < n && (d[j] == '\n' || d[j] == '\r')) {
            i = j + 1;
            continue;
        }
        // An "=" at the very end, with or without blanks after it, is a soft break whose line end
        // is gone; it is dropped.
        if (j >= n)
            break;
        *o++ = '=';  // a stray '=' stays
        // Moves past the "=" alone, so the characters after it are copied unchanged in the next
        // round.
        ++i;
    }
    out.resize(int(o - out.data()));
    return out;
}

QString MimeParse::decodeEncodedWords(const QString& text)
{
    if (!text.contains(QLatin1String("=?")))
        return text;
    // Captures the charset, the encoding letter and the text. Blanks are allowed inside the text,
    // as some senders leave them unencoded.
    static const QRegularExpression word(QStringLiteral("=\\?([^?\\s]+)\\?([BbQq])\\?([^?]*)\\?="));
    QString out;
    QString pendingCharset;
    QByteArray pendingBytes;
    bool pending = false;
    auto flush = [&]() {
        if (pending)
            out += decodeCharset(pendingBytes, pendingCharset);
        pending = false;
        pendingBytes.clear();
    };

    int last = 0;
    QRegularExpressionMatchIterator it = word.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString gap = text.mid(last, m.capturedStart() - last);
        const bool onlySpace = gap.trimmed().isEmpty();
        QString charset = m.captured(1).toLower();
        const int star = charset.indexOf(QLatin1Char('*'));
        if (star >= 0)
            charset.truncate(star);
        QByteArray bytes;
        if (m.captured(2).compare(QLatin1String("B"), Qt::CaseInsensitive) == 0) {
            bytes = QByteArray::fromBase64(m.captured(3).toLatin1());
        } else {
            QByteArray q = m.captured(3).toLatin1();
            // Before the decoding, not after it: "_" stands for a blank, while a real underscore
            // arrives as "=5F" and must remain one.
            q.replace('_', ' ');
            bytes = decodeQuotedPrintable(q);
        }
        // The bytes E4 BD A0 form one character. Sent as "5L0=" (E4 BD) and "oA==" (A0) in two
        // words, it can be read only after the two pieces are joined.
        if (pending && onlySpace && charset == pendingCharset) {
            // Adjacent words of one charset: join the bytes, so that a
            // character split between two words decodes whole.
            pendingBytes += bytes;
        } else {
            flush();
            // White space between two encoded words is not part of the text.
            const bool afterWord = last > 0;
            // `last` is above 0 once a word has been seen, so blanks before the first word are
            // kept and other text between words is as well.
            if (!(onlySpace && afterWord))
                out += gap;
            pending = true;
            pendingCharset = charset;
            pendingBytes = bytes;
        }
        last = m.capturedEnd();
    }
    flush();
    out += text.mid(last);
    return out;
}

QString MimeParse::decodeSubject(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // With encoded words a line end becomes a blank, so that it counts as the gap between two
    // words. Other subjects go through the joining below.
    if (t.contains(QLatin1String("=?")))
        t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString joined;
    // Lines are joined without adding anything, since a folded line brings its own leading blank:
    // "a", LF, " b" gives "a b".
    for (const QString& line : t.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.trimmed().isEmpty())
            joined += line;
    const QString result = decodeEncodedWords(joined).trimmed();
    return result.isEmpty() ? noSubjectText() : result;
}

QString MimeParse::parseMailDate(const QString& field)
{
    QString s = field;
    // Comments such as "(CST)" go first.
    for (int open = s.indexOf(QLatin1Char('(')); open >= 0; open = s.indexOf(QLatin1Char('('))) {
        // A parenthesis that is never closed takes the rest of the text with it. Each round
        // removes one opening parenthesis, so the loop ends.
        const int close = s.indexOf(QLatin1Char(')'), open);
        s.remove(open, close < 0 ? s.size() - open : close - open + 1);
    }
    // The zone is dropped: the stored time is the sender's wall-clock time.
    const int plus = s.indexOf(QLatin1Char('+'));
    const int minus = s.indexOf(QLatin1Char('-'));
    int cut = -1;
    // The earlier of the two signs is taken for the start of the zone offset, as in "+0800".
    if (plus >= 0 && (minus < 0 || plus < minus))
        cut = plus;
    else if (minus >= 0)
        cut = minus;
    if (cut >= 0)
        s.truncate(cut);
    s = s.simplified();
    // A zone name after the time ("GMT", "EST", ...).
    const int lastBlank = s.lastIndexOf(QLatin1Char(' '));
    if (lastBlank > 0 && s.size() - lastBlank - 1 <= 5) {
        bool letters = true;
        for (int i = lastBlank + 1; i < s.size(); ++i)
            letters = letters && s.at(i).isLetter();
        if (letters)
            s.truncate(lastBlank);
    }
    // The day name is not needed and a wrong one would spoil the reading.
    const int comma = s.indexOf(QLatin1Char(','));
    // The limit of 10 fits the longest English day name: "Wednesday," has its comma at index 9. A
    // comma further back is not taken for the end of a day name.
    if (comma >= 0 && comma <= 10)
        s = s.mid(comma + 1);
    QDateTime when = readDayMonthYearTime(s);
    // A missing or unreadable date becomes the time of parsing, so such a mail gets another date
    // when it is parsed again.
    if (!when.isValid())
        when = QDateTime::currentDateTime();
    // English day names whatever the user's language: the text is stored.
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    const QDate d = when.date();
    const QTime t = when.time();
    // Qt numbers the days from 1 for Monday to 7 for Sunday, hence the -1. The fallback above
    // guarantees a valid date here.
    return QString::asprintf("%04d-%02d-%02d(%s) %02d:%02d:%02d", d.year(), d.month(), d.day(),
                             days[d.dayOfWeek() - 1], t.hour(), t.minute(), t.second());
}

// ---------------------------------------------------------------- addresses

QVector<MailAddress> MimeParse::parseAddressList(const QString& value)
{
    // Reads the list in one pass, collecting an entry in `cur` until a comma or semicolon outside
    // quotes, comments and angle brackets ends it. Damaged input such as an open quote or bracket
    // runs to the end of the text and still gives an entry.
    QVector<MailAddress> result;
    struct Entry
    {
        QString phrase;    // display text in order, quotes removed
        // Serves only the test for a group name: a colon after text with an "@" belongs to an
        // address and does not open a group.
        QString unquoted;  // text outside quotes, comments and brackets
        QString angle;
        bool hasAngle = false;
        QString comment;
        void clear() { *this = Entry(); }
    } cur;

    auto flush = [&]() {
        // With angle brackets the phrase is the name; without them the phrase itself is the
        // address, and a comment may supply the name.
        MailAddress a;
        if (cur.hasAngle) {
            a.address = cur.angle.simplified().remove(QLatin1Char(' '));
            // Encoded words are decoded after the list has been split. Done earlier, a comma
            // inside a decoded name would cut the entry in two.
            a.name = decodeEncodedWords(cur.phrase.simplified()).trimmed();
        } else {
            a.address = decodeEncodedWords(cur.phrase.simplified()).trimmed();
            // Blanks go only from something that looks like an address. Other text stays readable,
            // words apart, in the address field.
            if (a.address.contains(QLatin1Char('@')))
                a.address.remove(QLatin1Char(' '));
        }
        if (a.name.isEmpty())
            a.name = decodeEncodedWords(cur.comment.simplified()).trimmed();
        // A doubled comma or a group without members adds no entry. A receiver field holding
        // nothing else therefore ends up with the "no receiver" text.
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
            ++i;
            cur.phrase += q;
        } else if (c == QLatin1Char('(')) {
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
                // Inner parentheses stay part of the comment text; only the one that brings the
                // depth back to 0 ends it.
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
            // Leaves a blank in place of the comment, so that the words around it do not grow
            // together.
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
            if (c == QLatin1Char(';'))
                inGroup = false;
            flush();
            ++i;
        } else if (c == QLatin1Char(':') && !cur.hasAngle && !inGroup && !cur.unquoted.contains(QLatin1Char('@'))) {
            // "Group name: member, member;": the group name is not an address.
            cur.clear();
            inGroup = true;
            ++i;
        } else {
            // A run of ordinary characters at once.
            int end = i + 1;
            // The run has at least the one character at `i`, so the loop also gets past a colon
            // that did not open a group.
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
    flush();
    return result;
}

QString MimeParse::decodeAddressList(const QString& value)
{
    return formatAddressList(parseAddressList(value));
}

// Gives entries such as "Name<address>" joined with "; ", without a blank before the bracket. An
// entry without a name shows the part of its address before the "@".
QString MimeParse::formatAddressList(const QVector<MailAddress>& list)
{
    QString out;
    for (const MailAddress& a : list) {
        if (!out.isEmpty())
            out += QLatin1String("; ");
        out += quoteDisplayName(a.name.isEmpty() ? a.address.section(QLatin1Char('@'), 0, 0) : a.name);
        out += QLatin1Char('<') + a.address + QLatin1Char('>');
    }
    return out;
}

// Keeps the older reading of address lists, which legacyParticipants() needs to arrive at the same
// key text. Its results must stay exactly as they are, including those that look wrong as a list.
QString MimeParse::decodeAddressListLegacy(const QString& value)
{
    if (value.isEmpty())
        return QString();
    QString t = value;
    // Quotes do not protect a comma here: a quoted "Last, First" before <a@b> gives the two
    // entries "Last<Last>" and "First<a@b>".
    t.replace(QLatin1Char(','), QLatin1Char(';'));
    t.replace(QLatin1Char('\n'), QLatin1Char(';'));
    t.remove(QLatin1Char('"'));
    QStringList entries;
    for (QString piece : t.split(QLatin1Char(';'))) {
        piece = piece.trimmed();
        QString name, address;
        const int lt = piece.lastIndexOf(QLatin1Char('<'));
        if (lt >= 0) {
            address = piece.mid(lt);
            name = piece.left(lt).trimmed();
            if (name.isEmpty())
                name = piece.section(QLatin1Char('@'), 0, 0).remove(QLatin1Char('<')).trimmed();
            else
                name = decodeEncodedWords(name);
        } else {
            const QString decoded = decodeEncodedWords(piece);
            name = decoded.section(QLatin1Char('@'), 0, 0).trimmed();
            address = QLatin1Char('<') + decoded + QLatin1Char('>');
        }
        entries << name + address;
    }
    return entries.join(QStringLiteral("; "));
}

// ---------------------------------------------------------------- file names

QString MimeParse::safeFileComponent(const QString& name)
{
    QString n = name;
    // Both kinds of slash count on every platform, since the name comes from the sender's system.
    const int cut = qMax(n.lastIndexOf(QLatin1Char('/')), n.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        n = n.mid(cut + 1);
    static const QString bad = QStringLiteral(":*?\"<>|");
    for (QChar& c : n) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || bad.contains(c))
            c = QLatin1Char('_');
    }
    n = n.trimmed();
    // A name made of dots alone, such as "..", becomes empty. saveAttachment then uses
    // "attachment" instead.
    while (n.startsWith(QLatin1Char('.')))
        n.remove(0, 1);
    while (n.endsWith(QLatin1Char('.')) || n.endsWith(QLatin1Char(' ')))
        n.chop(1);
    // Keep within the usual 255-byte limit of a file name, together with the
    // "<seed>-a-" prefix and a duplicate number.
    constexpr int maxBytes = 200;
    // The limit is in bytes of UTF-8, not in characters. An extension of up to 16 characters, dot
    // included, survives: a hundred characters of three bytes each before ".pdf" are cut to 65,
    // which makes 195 + 4 = 199 bytes.
    if (n.toUtf8().size() > maxBytes) {
        const int dot = n.lastIndexOf(QLatin1Char('.'));
        QString ext = dot > 0 && n.size() - dot <= 16 ? n.mid(dot) : QString();
        QString stem = ext.isEmpty() ? n : n.left(dot);
        while (!stem.isEmpty() && (stem + ext).toUtf8().size() > maxBytes)
            stem.chop(1);
        // Cutting by UTF-16 units can split a surrogate pair; a first half left at the end is
        // removed too.
        if (!stem.isEmpty() && stem.at(stem.size() - 1).isHighSurrogate())
            stem.chop(1);
        n = stem + ext;
    }
    return n;
}

// Turns an account or mail id into one level of a path. A slash is encoded and cannot open a
// folder of its own.
QString MimeParse::safePathComponent(const QString& text)
{
    // Percent-encoding is one-to-one ('%' itself is encoded), so two
    // different ids never share a file.
    QByteArray encoded = QUrl::toPercentEncoding(text, QByteArrayLiteral("@+"));
    // Percent-encoding leaves dots alone, so "." and ".." would still mean folders; with the first
    // dot encoded they are ordinary names.
    if (encoded.startsWith('.'))
        encoded.replace(0, 1, "%2E");
    // A lone "%" cannot result from encoding, where two hex digits follow each "%", so the empty
    // text does not collide with another id.
    if (encoded.isEmpty())
        encoded = "%";
    return QString::fromLatin1(encoded);
}

// One folder per account and one file per mail id. openEncryptedAttachment writes the opened
// message here, and files stored earlier are found only as long as this scheme stays the same.
QString MimeParse::storedCopyPath(const QString& account, const QString& mailId)
{
    return appDataPath + QStringLiteral("/eml/") + safePathComponent(account) + QLatin1Char('/')
           + safePathComponent(mailId);
}
