// Header bytes, charsets, quoted-printable, encoded words and the subject.
#include "mail/MimeParse.h"
#include "mail/MimeParse_p.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTextCodec>

#include <cstring>

using namespace MimeParsePrivate;

namespace {

QString noSubjectText()
{
    return QCoreApplication::translate("Tavix", "mailInfo_detailed_noSubject", "mailInfoDetailedNoSubject");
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
        // C0 and C1 are left out as lead bytes because they could only start overlong forms, and
        // F5 and above because they lie beyond U+10FFFF. A byte that cannot lead, such as a lone
        // continuation byte, keeps len at 0 and counts as invalid.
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
        bool ok = len > 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            const unsigned char t = static_cast<unsigned char>(d[i + k]);
            if ((t & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (t & 0x3F);
        }
        // Three-byte forms must not be overlong or encode a surrogate, and four-byte forms must
        // stay within U+10000 to U+10FFFF. E0 80 80 has the right shape but gives cp 0, so it is
        // refused.
        if (ok && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)))
                   || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
            ok = false;
        if (ok) {
            ++valid;
            i += len;
        } else {
            ++invalid;
            // Only one byte is skipped after a failure, so a good sequence that starts right
            // behind a broken lead byte is still found.
            ++i;
        }
    }
}

// Can return null when Qt has no such codec. Both callers then end up with the UTF-8 reading.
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
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString text = utf8->toUnicode(d, n, &state);
    if (state.invalidChars == 0)
        return text;
    int valid = 0, invalid = 0;
    utf8Stats(d, n, valid, invalid);
    // A tie stays with UTF-8. The GBK bytes C4 E3 BA C3 give valid 0 and invalid 4, so they go to
    // GB18030, while one damaged byte among many good characters does not switch the whole text.
    if (valid < invalid && gb18030Codec())
        return gb18030Codec()->toUnicode(d, n);
    return text;
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a character that isHex() accepted; anything else falls through to the last line and
// gives a meaningless number.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

} // namespace

QString MimeParse::headerBytesToText(const QByteArray& bytes)
{
    const char* d = bytes.constData();
    const int n = bytes.size();
    int i = 0;
    // A NUL ends the plain ASCII scan too, so such input takes the slower path below, where NULs
    // are removed.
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
    // GB18030 extends GB2312 and GBK, so one codec serves all these labels, including mail that is
    // labelled gb2312 but uses GBK characters.
    static const QStringList chinese = {QStringLiteral("gb2312"), QStringLiteral("gbk"), QStringLiteral("gb18030"),
                                        QStringLiteral("x-gbk"), QStringLiteral("cp936"), QStringLiteral("euc-cn"),
                                        QStringLiteral("x-euc-cn"), QStringLiteral("windows-936")};
    static const QStringList utf8Like = {QString(), QStringLiteral("utf-8"), QStringLiteral("utf8"),
                                         QStringLiteral("us-ascii"), QStringLiteral("ascii")};
    QTextCodec* codec = nullptr;
    if (chinese.contains(cs))
        codec = gb18030Codec();
    else if (!utf8Like.contains(cs))
        codec = QTextCodec::codecForName(cs.toLatin1());
    // An unknown charset leaves codec null and is decoded by guessing, like unlabelled text. The
    // MIB check (106 is UTF-8) sends other aliases of UTF-8 the same way, so mislabelled bytes
    // still get the GB18030 fallback.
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
    // The input size is enough, since no step writes more bytes than it reads: an escape turns
    // three into one and a soft break into none.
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
        // Two hex digits must follow within the data: "=E4" becomes 14 * 16 + 4 = 228.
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
        // An '=' with nothing but blanks up to the end of the data counts as a soft break, so
        // "abc= " gives "abc".
        if (j >= n)
            break;
        *o++ = '=';  // a stray '=' stays
        ++i;
    }
    out.resize(int(o - out.data()));
    return out;
}

QString MimeParse::decodeEncodedWords(const QString& text)
{
    if (!text.contains(QLatin1String("=?")))
        return text;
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
        // The language suffix goes before the comparison below, so that "utf-8*en" and "utf-8"
        // count as the same charset and their bytes can be joined.
        const int star = charset.indexOf(QLatin1Char('*'));
        if (star >= 0)
            charset.truncate(star);
        QByteArray bytes;
        if (m.captured(2).compare(QLatin1String("B"), Qt::CaseInsensitive) == 0) {
            bytes = QByteArray::fromBase64(m.captured(3).toLatin1());
        } else {
            QByteArray q = m.captured(3).toLatin1();
            // This has to come before the decoding: a real underscore is written "=5F" and would
            // otherwise turn into a space as well.
            q.replace('_', ' ');
            bytes = decodeQuotedPrintable(q);
        }
        // If one word ends with E4 BD and the next holds A0, decoding each alone would break the
        // character; joined they give one.
        if (pending && onlySpace && charset == pendingCharset) {
            // Adjacent words of one charset: join the bytes, so that a
            // character split between two words decodes whole.
            pendingBytes += bytes;
        } else {
            // The held word has to be written out before the gap that follows it, or the text
            // would change its order.
            flush();
            // White space between two encoded words is not part of the text.
            const bool afterWord = last > 0;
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
    // With encoded words present, a line break becomes a space, which decodeEncodedWords() drops
    // between two words. Without them the lines are joined with nothing added, so "Hello\n World"
    // keeps only the continuation line's own space.
    if (t.contains(QLatin1String("=?")))
        t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString joined;
    for (const QString& line : t.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.trimmed().isEmpty())
            joined += line;
    const QString result = decodeEncodedWords(joined).trimmed();
    return result.isEmpty() ? noSubjectText() : result;
}
