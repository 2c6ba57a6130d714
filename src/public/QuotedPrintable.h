#pragma once
// The quoted-printable byte decoder of received mail text.

#include <QByteArray>
#include <QObject>
#include <QString>

class QuotedPrintable : public QObject
{
    Q_OBJECT
public:
    QuotedPrintable() = delete;

    // "=XY" with X and Y upper-case hex digits becomes the byte 0xXY; every
    // other character is copied as its byte (Latin-1, or UTF-8 for a
    // character beyond Latin-1, which is not quoted-printable text).
    // *decoded, when given, tells whether at least one escape was decoded.
    static QByteArray decode(const QString& text, bool* decoded = nullptr);
};
