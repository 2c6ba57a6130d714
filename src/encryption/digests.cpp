/*
 * Turns text into MD5 digests, signatures, random filler and the key string of an address list.
 * md5mid16 calls md5Hex, which calls toLocal8BitBytes, so the codec found there decides both
 * results for non-ASCII text. The codec pointer is the only state these functions keep.
 */
#include "encryption/digests.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStringList>
#include <QTextCodec>
#include <QtDebug>

#include <algorithm>

QByteArray toLocal8BitBytes(const QString& text)
{
    // GBK, as the systems that produced the peers' digests encode text.
    static QTextCodec* const codec = [] {
        // GB18030 stands in when Qt has no GBK codec, and UTF-8 when it has neither; ASCII text
        // gives the same bytes in all three.
        QTextCodec* c = QTextCodec::codecForName("GBK");
        return c ? c : QTextCodec::codecForName("GB18030");
    }();
    return codec ? codec->fromUnicode(text) : text.toUtf8();
}

QString md5Hex(const QString& text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(toLocal8BitBytes(text), QCryptographicHash::Md5).toHex());
}

QString md5mid16(const QString& text)
{
    return md5Hex(text).mid(8, 16);
}

QByteArray hmacSha1Signature(const QByteArray& key, const QByteArray& message)
{
    // The 20-byte digest makes 28 Base64 characters; each '+' or '/' removed shortens that, so the
    // length varies.
    QByteArray sig = QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha1).toBase64();
    sig.replace('+', QByteArray());
    sig.replace('/', QByteArray());
    return sig;
}

QString randomFillerString(int length)
{
    static const char alphabet[] = "0123456789BCDEGHIJKLMNOPQRSTUVWYZ";
    // The array also holds a terminating zero, so size is 33 and limit is 4294967292: only the top
    // four values are drawn again.
    constexpr quint32 size = sizeof alphabet - 1;
    // Largest multiple of the alphabet size below 2^32: values above it are
    // drawn again, so every character is exactly equally likely.
    constexpr quint32 limit = quint32((quint64(1) << 32) / size * size);
    QString out;
    if (length <= 0)
        return out;
    out.reserve(length);
    QRandomGenerator* rng = QRandomGenerator::system();
    while (out.size() < length) {
        const quint32 v = rng->generate();
        if (v < limit)
            out.append(QLatin1Char(alphabet[v % size]));
    }
    return out;
}

QString participantKey(const QString& addressList)
{
    qDebug() << "enter getKeyOfUserNamePart";
    QString list = addressList;
    list.replace(QLatin1Char(','), QLatin1Char(';'));
    const QStringList pieces = list.split(QLatin1Char(';'), Qt::SkipEmptyParts);

    QStringList bare;
    bare.reserve(pieces.size());
    for (const QString& piece : pieces) {
        QString s = piece;
        // Cutting at '>' and then dropping what precedes '<' turns "Bob <b>" into "Bob <b", "<b"
        // and at last "b"; a piece without brackets skips these cuts.
        const int gt = s.indexOf(QLatin1Char('>'));
        if (gt >= 0)
            s.truncate(gt);
        const int lt = s.indexOf(QLatin1Char('<'));
        if (lt >= 0)
            s.remove(0, lt);
        s.remove(QLatin1Char('<'));
        const int crlf = s.indexOf(QLatin1String("\r\n"));
        if (crlf >= 0)
            s.truncate(crlf);
        bare.append(s.trimmed());
    }
    bare.removeDuplicates();
    // QString's operator< compares UTF-16 code units, as the format requires
    // (capitals before lowercase letters, no locale).
    std::sort(bare.begin(), bare.end());
    return bare.join(QString());
}
