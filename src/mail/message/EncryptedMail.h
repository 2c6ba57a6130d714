#pragma once
// The encrypted mail body shared with the other clients of the deployment:
//
//   EnvelopeHeader (32 characters) + sealedPublicKey + sealedContentKey + sealedContent
//
// EnvelopeHeader = md5mid16(item name) + decimal(L1 + n) + "a" + decimal(L2 - n)
//                  + "x" + optional flag ("F" burn, "X" no forwarding) + filler,
// with L1, L2 the lengths of the two sealed keys, n = 2 for a burn mail and 1
// otherwise (readers always take 1). The filler alphabet holds none of
// "a", "x", "F", "X". Every byte of this layout is fixed by the peers.
//
// The public key is sealed under md5mid16(participantKey + salt), a key that
// anyone who holds the mail can derive: this format hides nothing from a
// holder of the message. It only keeps the layout the peers read.

#include <QByteArray>
#include <QString>

namespace EnvelopeHeader {

constexpr int length = 32;
constexpr int saltLength = 16;

// The header for the given lengths; the empty text when they do not fit in
// 32 characters. `flag` is 'F', 'X' or a null QChar for none.
QString build(const QString& salt, int sealedPublicKeyLength, int sealedContentKeyLength, int n,
              QChar flag);

struct Fields
{
    int sealedPublicKeyLength = 0;  // as the reader takes it (n = 1)
    int sealedContentKeyLength = 0;
    QChar flag;                     // 'F', 'X' or null
};

// Reads the lengths and the flag from the first 32 characters of `body`.
// False when there is no "a" or no "x" in the second half; `fields.flag` is
// set whenever both separators were found, even if a length is unusable
// (`lengthsValid` tells).
bool read(const QByteArray& body, Fields& fields, bool& lengthsValid);

} // namespace EnvelopeHeader

class EncryptedMailBody
{
public:
    struct Sealed
    {
        QByteArray body;         // the whole body, ASCII
        QString itemName;        // the item name with its ending ("_f", "_X" or none)
        QString attachmentName;  // itemName + ".brelmond"
    };

    // Seals `innerMessage` (the complete inner MIME message) for the mail
    // named `itemName`. `participants`: the sender, To and Cc addresses (any
    // decoration, ',' or ';' separated; Bcc takes no part). The key pair is
    // the sender account's public and private key bodies. Burn wins over
    // forbid-forwarding. False, with a log line, when any step fails; then
    // nothing may be sent.
    // The inner message is taken by value: handed over with std::move, its
    // memory is wiped and freed as soon as it is sealed.
    // The step that failed, for a caller that tells the user which.
    enum class Failure { None, MissingKeys, PublicKey, ContentKey, Other };
    static bool write(QByteArray innerMessage, const QString& itemName,
                      const QString& participants, const QString& publicKeyBody,
                      const QString& privateKeyBody, bool burn, bool forbidForwarding,
                      Sealed& sealed, Failure* failure = nullptr);

    // The name ending of a sealed item: "_f", "_X" or "".
    static QString itemEnding(bool burn, bool forbidForwarding);
};
