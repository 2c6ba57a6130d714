/*
 * Converts mail text between its transport forms and Unicode: encoded words, Base64 and
 * quoted-printable bodies, and the modified UTF-7 of IMAP folder names. The body decoders first
 * undo line folding, then decode to bytes, then convert those by charset. Rewriting gb2312 Q words
 * goes through the quoted-printable decoder, so a change to its folding rules shows there too. The
 * two folder name functions are inverses and must keep the same run format.
 */
#include "public/getUserAccountInfo.h"

#include "public/QuotedPrintable.h"
#include "public/charsetCodec.h"
#include "public/encodedWords.h"

#include <QTextCodec>

namespace {

// '&' counts as printable here, so it ends a run in the encoder, and the outer loop then escapes
// it.
bool isImapPrintable(ushort u)
{
    return u >= 0x20 && u <= 0x7E;
}

} // namespace

QString getUserAccountInfo::decodeMimeEncodedWord(const QString& word)
{
    return EncodedWords::decode(word, EncodedWords::SingleWord | EncodedWords::RegistryCharsets);
}

QString getUserAccountInfo::decodeBase64ByCharset(const QString& text, const QString& charset)
{
    QString t = text;
    // Soft breaks go first; the next step would turn their CRLF into a blank and leave a stray
    // '='.
    t.remove(QLatin1String("=\r\n"));
    t.replace(QLatin1String("\r\n"), QLatin1String(" "));
    t.remove(QLatin1Char('\n'));
    // Qt skips characters outside the alphabet (the blanks above included).
    const QByteArray bytes = QByteArray::fromBase64(t.toUtf8());
    return textInCharset(bytes, charset);
}

QString getUserAccountInfo::decodeQuotedPrintableByCharset(const QString& text, const QString& charset)
{
    QString t = text;
    t.remove(QLatin1String("=\r\n"));
    t.replace(QLatin1String("\r\n"), QLatin1String(" "));
    t.remove(QLatin1String("=\n"));
    t.remove(QLatin1Char('\n'));
    // A doubled '=' is folded before decoding, so "==41" is read as "=41".
    t.replace(QLatin1String("=="), QLatin1String("="));
    bool decoded = false;
    const QByteArray bytes = QuotedPrintable::decode(t, &decoded);
    // If decoding fails, the unfolded text is returned as it is, with no charset conversion.
    if (!decoded)
        return t;
    return textInCharset(bytes, charset);
}

QString getUserAccountInfo::convertGb2312QWordsToBase64(const QString& text)
{
    static const QString marker = QStringLiteral("=?gb2312?Q?");
    const QString charset = QStringLiteral("gb2312");
    QString out = text;
    // Each pass turns the first remaining marker into a B marker, so the next search finds the
    // following word.
    const int count = out.count(marker);
    for (int n = 0; n < count; ++n) {
        const int pos = out.indexOf(marker);
        if (pos < 0)
            break;
        // A word without its closing '?' ends at the line break, so the next header line is not
        // drawn into it.
        int lineEnd = out.indexOf(QLatin1String("\r\n"), pos);
        if (lineEnd < 0)
            lineEnd = out.size();
        const int textStart = pos + marker.size();
        int textEnd = out.indexOf(QLatin1Char('?'), textStart);
        if (textEnd < 0 || textEnd > lineEnd)
            textEnd = lineEnd;
        QString encoded = out.mid(textStart, textEnd - textStart);
        // '_' means a blank in Q encoding. Replacing it before decoding keeps a real underscore,
        // written "=5F".
        encoded.replace(QLatin1Char('_'), QLatin1Char(' '));
        const QString decoded = decodeQuotedPrintableByCharset(encoded, charset);
        const QString b64 = QString::fromLatin1(gbkCodec()->fromUnicode(decoded).toBase64());
        // The closing "?=" lies beyond textEnd and stays: "=?gb2312?Q?A?=" becomes
        // "=?gb2312?B?QQ==?=".
        out.replace(pos, textEnd - pos, QStringLiteral("=?gb2312?B?") + b64);
    }
    return out;
}

QString getUserAccountInfo::insertReplyHeaders(const QString& message, const QString& inReplyTo,
                                               const QString& references)
{
    QString block;
    if (!inReplyTo.isEmpty())
        block += QStringLiteral("In-Reply-To: ") + inReplyTo + QLatin1Char('\n');
    if (!references.isEmpty())
        block += QStringLiteral("References: ") + references + QLatin1Char('\n');
    const int pos = message.indexOf(QLatin1String("X-Priority:"));
    if (block.isEmpty() || pos < 0)
        return message;
    QString out = message;
    out.insert(pos, block);
    return out;
}

QString getUserAccountInfo::encodeImapFolderName(const QString& name)
{
    QString out;
    const int n = name.size();
    int i = 0;
    while (i < n) {
        const ushort u = name.at(i).unicode();
        if (u == '&') {
            out += QLatin1String("&-");
            ++i;
            continue;
        }
        if (isImapPrintable(u)) {
            out += name.at(i);
            ++i;
            continue;
        }
        // Neighbouring units share one run of big-endian UTF-16. U+4E2D gives the bytes 4E 2D, in
        // Base64 "Ti0", and so "&Ti0-". A surrogate pair simply adds two units.
        QByteArray run;
        while (i < n && !isImapPrintable(name.at(i).unicode())) {
            const ushort unit = name.at(i).unicode();
            run.append(char(unit >> 8));
            run.append(char(unit & 0xFF));
            ++i;
        }
        QByteArray b64 = run.toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals);
        b64.replace('/', ',');
        out += QLatin1Char('&') + QString::fromLatin1(b64) + QLatin1Char('-');
    }
    return out;
}

QString getUserAccountInfo::decodeImapFolderName(const QString& name)
{
    QString out;
    const int n = name.size();
    int i = 0;
    while (i < n) {
        const QChar c = name.at(i);
        if (c != QLatin1Char('&')) {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < n && name.at(i + 1) == QLatin1Char('-')) {
            out += QLatin1Char('&');
            i += 2;
            continue;
        }
        // An unclosed run reaches to the end of the name; i then passes n and the loop ends.
        int end = name.indexOf(QLatin1Char('-'), i + 1);
        if (end < 0)
            end = n;
        // "," is the RFC form; older clients sent "/" in a run.
        QString run = name.mid(i + 1, end - i - 1);
        run.replace(QLatin1Char(','), QLatin1Char('/'));
        const QByteArray bytes = QByteArray::fromBase64(run.toLatin1());
        // Bytes are taken in pairs, and an odd last byte is dropped.
        for (int k = 0; k + 1 < bytes.size(); k += 2)
            out += QChar(ushort((uchar(bytes.at(k)) << 8) | uchar(bytes.at(k + 1))));
        i = end + 1;
    }
    return out;
}
