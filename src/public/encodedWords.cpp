/*
 * Turns encoded words in header text into readable text. decode() either hands the whole text to a
 * single-word parser, which splits on question marks, or scans it with a regular expression. The
 * scan collects bytes, not characters, in a pending buffer, and a flush turns them into text when
 * the charset changes, other text intervenes or the input ends. Both ways share the same byte
 * decoding and charset choice.
 */
#include "public/encodedWords.h"

#include <QRegularExpression>
#include <QStringList>

#include "public/QuotedPrintable.h"
#include "public/charsetCodec.h"

namespace {

// The bytes of one word's encoded text; `letter` is B or Q in either case.
QByteArray wordBytes(QChar letter, const QString& encoded)
{
    if (letter == QLatin1Char('B') || letter == QLatin1Char('b'))
        return QByteArray::fromBase64(encoded.toLatin1());
    QByteArray q = encoded.toLatin1();
    // Must come before the escapes are decoded: an underscore sent as =5F would otherwise turn
    // into a space too.
    q.replace('_', ' ');
    return QuotedPrintable::decode(q, QuotedPrintable::Received);
}

QString wordText(const QByteArray& bytes, const QString& charset, EncodedWords::Options options)
{
    if (options.testFlag(EncodedWords::RegistryCharsets))
        return textInCharset(bytes, charset);
    return receivedTextInCharset(bytes, charset);
}

QString decodeSingleWord(const QString& word, EncodedWords::Options options)
{
    const int start = word.indexOf(QLatin1String("=?"));
    if (word.count(QLatin1Char('?')) < 3)
        return word;
    // "=", charset, encoding letter, encoded text, "=" and whatever follows
    const QStringList parts = word.mid(start).split(QLatin1Char('?'));
    // Question marks before the word counted above but are cut off here: "a?b=?x?y" has three, yet
    // leaves only the parts "=", "x" and "y".
    if (parts.size() < 4)
        return word;
    const QString& letter = parts.at(2);
    if (letter.compare(QLatin1String("B"), Qt::CaseInsensitive) != 0
        && letter.compare(QLatin1String("Q"), Qt::CaseInsensitive) != 0)
        return parts.at(3);
    return wordText(wordBytes(letter.at(0), parts.at(3)), parts.at(1), options);
}

} // namespace

QString EncodedWords::decode(const QString& text, Options options)
{
    if (!text.contains(QLatin1String("=?")))
        return text;
    if (options.testFlag(SingleWord))
        return decodeSingleWord(text, options);
    static const QRegularExpression word(QStringLiteral("=\\?([^?\\s]+)\\?([BbQq])\\?([^?]*)\\?="));
    QString out;
    QString pendingCharset;
    QByteArray pendingBytes;
    bool pending = false;
    auto flush = [&]() {
        if (pending)
            out += wordText(pendingBytes, pendingCharset, options);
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
        // Drops a language suffix, so "utf-8*en" becomes "utf-8" and can join a plain utf-8
        // neighbour.
        if (star >= 0)
            charset.truncate(star);
        const QByteArray bytes = wordBytes(m.captured(2).at(0), m.captured(3));
        // For example 5Lg= gives E4 B8 and rQ== gives AD: joined they are one UTF-8 character,
        // apart neither is valid.
        if (pending && onlySpace && charset == pendingCharset) {
            // Adjacent words of one charset: join the bytes, so that a
            // character split between two words decodes whole.
            pendingBytes += bytes;
        } else {
            // The held word goes out before the gap, which follows it in the text.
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
