/*
 * Finds text codecs by charset name and decodes mail bytes with them. textInCharset follows the
 * label through codecForCharset, while receivedTextInCharset checks the bytes themselves through
 * utf8OrGb18030 when the label is UTF-8, ASCII, empty or unknown. The codec objects belong to Qt,
 * so the pointers may be kept in statics and must not be deleted.
 */
#include "public/charsetCodec.h"

#include <QByteArray>
#include <QStringList>
#include <QTextCodec>

namespace {

// Counts well-formed multi-byte UTF-8 sequences and invalid bytes.
void utf8Stats(const char* d, int n, int& valid, int& invalid)
{
    // ASCII bytes add to neither count, so a long English text around a few Chinese characters
    // does not sway the comparison.
    valid = invalid = 0;
    int i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(d[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // Stays 0 for a byte that cannot open a sequence: a stray continuation byte, 0xC0, 0xC1,
        // or 0xF5 and above.
        int len = 0;
        unsigned int cp = 0;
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
        // Each continuation byte adds six bits: E4 B8 AD gives 0x4, then 0x138, then 0x4E2D.
        for (int k = 1; ok && k < len; ++k) {
            const unsigned char t = static_cast<unsigned char>(d[i + k]);
            if ((t & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (t & 0x3F);
        }
        // The right bit pattern is not enough: overlong forms such as E0 80 80, surrogates and
        // values above 0x10FFFF are invalid too.
        if (ok && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)))
                   || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
            ok = false;
        if (ok) {
            ++valid;
            i += len;
        } else {
            // Only one byte is skipped, so a good sequence right behind a broken lead byte is
            // still counted.
            ++invalid;
            ++i;
        }
    }
}

QTextCodec* gb18030Codec()
{
    static QTextCodec* codec = QTextCodec::codecForName("GB18030");
    return codec;
}

} // namespace

QString utf8OrGb18030(const char* d, int n)
{
    static QTextCodec* const utf8 = QTextCodec::codecForMib(106);
    // Passed in so that the decoder reports how many invalid characters it met.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString text = utf8->toUnicode(d, n, &state);
    if (state.invalidChars == 0)
        return text;
    int valid = 0, invalid = 0;
    utf8Stats(d, n, valid, invalid);
    // The GBK bytes D6 D0 count as 0 valid and 2 invalid, so GB18030 is used. A tie keeps the
    // UTF-8 reading, in which a few damaged characters cost less than misreading the whole text.
    if (valid < invalid && gb18030Codec())
        return gb18030Codec()->toUnicode(d, n);
    return text;
}

QTextCodec* codecForCharset(const QString& name)
{
    QString n = name.trimmed();
    if (n.size() >= 2 && n.startsWith(QLatin1Char('"')) && n.endsWith(QLatin1Char('"')))
        n = n.mid(1, n.size() - 2).trimmed();
    // "gb2312*zh" becomes "gb2312"; the registry would not know the longer name.
    const int star = n.indexOf(QLatin1Char('*'));
    if (star >= 0)
        n.truncate(star);
    if (n.isEmpty())
        return nullptr;
    const QString lower = n.toLower();
    static const char* const gbFamily[] = {"gb2312", "gbk", "cp936", "ms936", "windows-936",
                                           "x-gbk", "euc-cn", "csgb2312", "gb_2312-80",
                                           "x-euc-cn", "gb18030"};
    for (const char* alias : gbFamily) {
        if (lower == QLatin1String(alias)) {
            if (QTextCodec* c = QTextCodec::codecForName("GB18030"))
                return c;
            // Without GB18030 the name as given is still tried below.
            break;
        }
    }
    return QTextCodec::codecForName(n.toLatin1());
}

QTextCodec* gbkCodec()
{
    // Runs once, on the first call. GB18030 comes second because it encodes GBK's characters
    // largely to the same bytes.
    static QTextCodec* const codec = [] {
        QTextCodec* c = QTextCodec::codecForName("GBK");
        if (!c)
            c = QTextCodec::codecForName("GB18030");
        if (!c)
            c = QTextCodec::codecForName("UTF-8");
        return c;
    }();
    return codec;
}

QString textInCharset(const QByteArray& bytes, const QString& charset)
{
    if (QTextCodec* codec = codecForCharset(charset))
        return codec->toUnicode(bytes);
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}

QString receivedTextInCharset(const QByteArray& bytes, const QString& charset)
{
    QString cs = charset.trimmed().toLower();
    const int star = cs.indexOf(QLatin1Char('*'));  // RFC 2231 language
    if (star >= 0)
        cs.truncate(star);
    QString text;
    static const QStringList chinese = {QStringLiteral("gb2312"), QStringLiteral("gbk"), QStringLiteral("gb18030"),
                                        QStringLiteral("x-gbk"), QStringLiteral("cp936"), QStringLiteral("euc-cn"),
                                        QStringLiteral("x-euc-cn"), QStringLiteral("windows-936")};
    // The empty string stands for a part that names no charset.
    static const QStringList utf8Like = {QString(), QStringLiteral("utf-8"), QStringLiteral("utf8"),
                                         QStringLiteral("us-ascii"), QStringLiteral("ascii")};
    QTextCodec* codec = nullptr;
    if (chinese.contains(cs))
        codec = gb18030Codec();
    else if (!utf8Like.contains(cs))
        codec = QTextCodec::codecForName(cs.toLatin1());
    // The MIB number 106 is UTF-8, so an alias of it missing from the list above also gets the
    // check of the bytes.
    if (codec && codec->mibEnum() != 106)
        text = codec->toUnicode(bytes);
    else
        text = utf8OrGb18030(bytes.constData(), bytes.size());
    text.remove(QChar(0));
    return text;
}
