/*
 * Seals an outgoing mail into one self-describing body and reads the fixed-size header of such a
 * body back. The item name yields a salt, and the salt with the participants yields the key that
 * seals the public key. A fresh random content key seals the message and is itself sealed with the
 * private key. The header stands first in the body but is built after both sealed keys, because it
 * records their lengths. Nothing is kept between calls.
 */
#include "mail/message/EncryptedMail.h"

#include <QDebug>

#include <cstring>

#include <openssl/rand.h>

#include "encryption/digests.h"
#include "encryption/mailDES.h"
#include "encryption/mailRSA.h"
#include "public/constants.h"

namespace EnvelopeHeader {

// Salt, separators and flag leave at most 14 characters for the two numbers. Lengths 400 and 256
// with n = 1 give "401a255x" after the salt, so 8 filler characters follow without a flag.
QString build(const QString& salt, int sealedPublicKeyLength, int sealedContentKeyLength, int n,
              QChar flag)
{
    if (salt.size() != saltLength || sealedPublicKeyLength <= 0 || sealedContentKeyLength - n < 0)
        return QString();
    QString header = salt + QString::number(sealedPublicKeyLength + n) + QLatin1Char('a')
                     + QString::number(sealedContentKeyLength - n) + QLatin1Char('x');
    if (flag == QLatin1Char('F') || flag == QLatin1Char('X'))
        header += flag;
    if (header.size() > length)
        return QString();
    // The sealed public key starts right after the header, so a filler of any other size would
    // shift everything behind it.
    const QString filler = randomFillerString(length - header.size());
    if (filler.size() != length - header.size())
        return QString();
    return header + filler;
}

bool read(const QByteArray& body, Fields& fields, bool& lengthsValid)
{
    fields = Fields();
    lengthsValid = false;
    if (body.size() < length)
        return false;
    // The search starts behind the salt, so an "a" inside the salt is not taken for the separator.
    const QByteArray tail = body.mid(saltLength, length - saltLength);
    const int a = tail.indexOf('a');
    if (a < 0)
        return false;
    const QByteArray afterA = tail.mid(a + 1);
    const int x = afterA.indexOf('x');
    if (x < 0)
        return false;
    const char flag = x + 1 < afterA.size() ? afterA.at(x + 1) : '\0';
    if (flag == 'F' || flag == 'X')
        fields.flag = QLatin1Char(flag);

    bool ok1 = false, ok2 = false;
    const QByteArray first = tail.left(a), second = afterA.left(x);
    // Digits only: toInt would also take signs and blanks.
    auto digits = [](const QByteArray& s) {
        // Nine digits stay below the int limit, so the conversion and the + 1 below cannot
        // overflow.
        if (s.isEmpty() || s.size() > 9)
            return false;
        for (char c : s)
            if (c < '0' || c > '9')
                return false;
        return true;
    };
    // The flag is already set and stays usable; both lengths remain 0.
    if (!digits(first) || !digits(second))
        return true;
    // A burn mail with lengths 400 and 256 is written as 402 and 254 and read here as 401 and 255.
    // The sum is unchanged, so the size check below still holds.
    fields.sealedPublicKeyLength = first.toInt(&ok1) - 1;
    fields.sealedContentKeyLength = second.toInt(&ok2) + 1;
    lengthsValid = ok1 && ok2 && fields.sealedPublicKeyLength > 0
                   && qint64(length) + fields.sealedPublicKeyLength + fields.sealedContentKeyLength
                          <= qint64(body.size());
    return true;
}

} // namespace EnvelopeHeader

QString EncryptedMailBody::itemEnding(bool burn, bool forbidForwarding)
{
    if (burn)
        return QStringLiteral("_f");
    if (forbidForwarding)
        return QStringLiteral("_X");
    return QString();
}

bool EncryptedMailBody::write(QByteArray innerMessage, const QString& itemName,
                              const QString& participants, const QString& publicKeyBody,
                              const QString& privateKeyBody, bool burn, bool forbidForwarding,
                              Sealed& sealed, Failure* failure)
{
    sealed = Sealed();
    Failure ignored;
    Failure& failed = failure ? *failure : ignored;
    // Preset, so that a return without a more specific step reports Other, as for an empty item
    // name.
    failed = Failure::Other;
    if (itemName.isEmpty() || publicKeyBody.trimmed().isEmpty() || privateKeyBody.trimmed().isEmpty()) {
        qWarning() << "encrypted mail: item name or key pair missing";
        if (!itemName.isEmpty())
            failed = Failure::MissingKeys;
        return false;
    }
    // The salt comes from the name as passed in, before any ending is added to it.
    const QString salt = md5mid16(itemName);
    const int n = burn ? 2 : 1;

    bool ok = false;
    const QString sealKey = md5mid16(participantKey(participants) + salt);
    const QString sealedPublicKey = mailDES().des_encrypt(publicKeyBody, sealKey, &ok);
    if (!ok || sealedPublicKey.isEmpty()) {
        qWarning() << "encrypted mail: sealing the public key failed";
        failed = Failure::PublicKey;
        return false;
    }

    unsigned char random[8];
    if (RAND_bytes(random, sizeof random) != 1) {
        qWarning() << "encrypted mail: no random content key";
        return false;
    }
    // Eight random bytes become 16 hex characters; that text, not the raw bytes, is what RSA seals
    // and what encrypts the content.
    const QString contentKey = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex());

    mailRSA rsa;
    const QString sealedContentKey = rsa.prikey_encrypt(contentKey, privateKeyBody);
    if (sealedContentKey.isEmpty()) {
        // The private key does not load or RSA refuses it.
        qWarning() << "encrypted mail: sealing the content key failed";
        failed = Failure::ContentKey;
        return false;
    }

    const QChar flag = burn ? QLatin1Char('F') : (forbidForwarding ? QLatin1Char('X') : QChar());
    const QString header = EnvelopeHeader::build(salt, sealedPublicKey.size(), sealedContentKey.size(), n, flag);
    // build returns an empty text on failure, so this one check covers all its refusals.
    if (header.size() != EnvelopeHeader::length) {
        qWarning() << "encrypted mail: key lengths do not fit the envelope header";
        return false;
    }

    // The inner bytes go in unchanged; for UTF-8 text this equals sealing
    // the text, and other bytes are not mangled on the way. They are sealed
    // piecewise straight into the body: no whole cipher copy is held.
    sealed.body.reserve(EnvelopeHeader::length + sealedPublicKey.size() + sealedContentKey.size()
                        + (innerMessage.size() / 8 + 1) * 8 / 3 * 4 + 4);
    // Latin-1 gives one byte per character, so the character counts in the header are also byte
    // counts in the body.
    sealed.body += header.toLatin1();
    sealed.body += sealedPublicKey.toLatin1();
    sealed.body += sealedContentKey.toLatin1();
    const bool contentSealed = mailDES::encryptToBase64(innerMessage, contentKey.toLatin1(), sealed.body);
    // The plain text is not kept beside the sealed one.
    if (innerMessage.isDetached())
        innerMessage.fill('\0');
    // Filling shared bytes would detach and clear just a new copy, so then only this reference is
    // dropped.
    innerMessage = QByteArray();
    if (!contentSealed) {
        qWarning() << "encrypted mail: sealing the content failed";
        // The header and keys were already appended; the reset keeps a partial body from the
        // caller.
        sealed = Sealed();
        return false;
    }
    sealed.itemName = itemName + itemEnding(burn, forbidForwarding);
    sealed.attachmentName = sealed.itemName + encryptedMailSuffix;
    failed = Failure::None;
    return true;
}
