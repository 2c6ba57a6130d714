// Header bytes and charsets of received text, and the subject. The
// decoders themselves live in public/ (charsetCodec, encodedWords).
#include "mail/message/MimeParse.h"

#include <QCoreApplication>

#include "public/charsetCodec.h"
#include "public/encodedWords.h"

namespace {

QString noSubjectText()
{
    return QCoreApplication::translate("Tavix", "mailInfo_detailed_noSubject", "mailInfoDetailedNoSubject");
}

} // namespace

// Pure ASCII takes the short way. A byte from 0x80 up or a NUL stops the scan and sends the whole
// text through the charset guess, after which NULs are dropped, so the result never contains one.
QString MimeParse::headerBytesToText(const QByteArray& bytes)
{
    const char* d = bytes.constData();
    const int n = bytes.size();
    int i = 0;
    while (i < n && static_cast<unsigned char>(d[i]) < 0x80 && d[i] != '\0')
        ++i;
    if (i == n)
        return QString::fromLatin1(d, n);
    QString text = utf8OrGb18030(d, n);
    text.remove(QChar(0));
    return text;
}

QString MimeParse::decodeCharset(const QByteArray& bytes, const QString& charset)
{
    return receivedTextInCharset(bytes, charset);
}



// Unfolds the subject, decodes it, and falls back to the placeholder text when nothing but blanks
// remains.
QString MimeParse::decodeSubject(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // With encoded words each line break becomes a space, which keeps neighbouring words apart.
    // Otherwise the lines are joined as they are: "Hello\r\n world" gives "Hello world" through
    // the blank that began the second line.
    if (t.contains(QLatin1String("=?")))
        t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString joined;
    for (const QString& line : t.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.trimmed().isEmpty())
            joined += line;
    const QString result = EncodedWords::decode(joined).trimmed();
    return result.isEmpty() ? noSubjectText() : result;
}
