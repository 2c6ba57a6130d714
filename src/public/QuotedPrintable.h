#pragma once
// The one quoted-printable decoder: received bodies and Q words, and the
// older clients' reading of quoted-printable header text.

#include <QByteArray>
#include <QFlags>
#include <QObject>
#include <QString>

class QuotedPrintable : public QObject
{
    Q_OBJECT
public:
    QuotedPrintable() = delete;

    enum Option {
        // "=XY" with X and Y upper-case hex digits becomes the byte 0xXY;
        // every other character, an "=" closing the text and line ends
        // included, is copied (the utility object's rule).
        NoOption = 0,
        // "=3d" is an escape too: received mail uses either case.
        AnyCaseHex = 0x1,
        // An "=" before the line end (CR LF, LF or CR), with blanks the
        // transport left between them, is a soft line break and goes; so
        // does an "=" (and blanks) closing the text.
        SoftLineBreaks = 0x2,
        // RFC 2045 as the parser reads received mail.
        Received = AnyCaseHex | SoftLineBreaks
    };
    Q_DECLARE_FLAGS(Options, Option)

    // A stray "=" is copied under every option. *decoded, when given, tells
    // whether at least one escape was decoded.
    static QByteArray decode(const QByteArray& data, Options options, bool* decoded = nullptr);
    // Characters are taken as their Latin-1 bytes (one beyond Latin-1, which
    // is not quoted-printable text, as its UTF-8 bytes) and decoded with no
    // option.
    static QByteArray decode(const QString& text, bool* decoded = nullptr);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(QuotedPrintable::Options)
