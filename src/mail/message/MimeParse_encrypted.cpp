// Encrypted mails: the sealed attachment opened with the participants' key,
// and the inner message parsed in place of the outer one.
#include "mail/message/MimeParse.h"
#include "mail/message/MimeParse_p.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>

#include <mimetic/mimetic.h>

#include "encryption/digests.h"
#include "encryption/mailDES.h"
#include "encryption/mailRSA.h"
#include "mail/message/EncryptedMail.h"
#include "public/constants.h"

using namespace MimeParsePrivate;

namespace {

// Replaces an existing file. A short write counts as failure, and either failure is logged with
// its path.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning().noquote() << "write bin open file failed:" << path << file.errorString();
        return false;
    }
    if (file.write(data) != data.size()) {
        qWarning().noquote() << "write bin file failed:" << path << file.errorString();
        return false;
    }
    return true;
}

} // namespace

void MimeParse::openEncryptedAttachment(const QString& name, const QByteArray& data, const PartInfo& info,
                                        mail_message& mail)
{
    Q_UNUSED(info);
    mail.bMailIsEncrypt = true;
    // Keeps the part of the cleaned name before its first dot.
    mail.qstrMailEncryptedAttachName = safeFileComponent(name).section(QLatin1Char('.'), 0, 0);
    if (name.endsWith(encryptedAttachSuffix)) {
        // Burn after reading: never opened here; the outer teaser stays.
        mail.bMailIsBurn = true;
        return;
    }
    // Stays false until the inner message has been walked, so a mail that does not open leaves it
    // false.
    m_decryptedBody = false;

    // The participants as the mail names them: bare addresses of From, To
    // and Cc. Older clients derived the key from the display texts of the
    // record instead; that form is tried when the first does not open.
    QStringList bare;
    for (const MailAddress& a : m_participants)
        if (!a.address.isEmpty())
            bare << a.address;
    const QString primary = bare.join(QLatin1Char(';'));
    QByteArray inner;
    bool opened = decryptMailBytes(data, mail, primary, inner);
    if (!opened) {
        const QString legacy = legacyParticipants();
        // The keys are compared, not the texts: decryptMailBytes uses the participants only
        // through this key, so an equal one would just fail again.
        if (participantKey(legacy) != participantKey(primary))
            opened = decryptMailBytes(data, mail, legacy, inner);
    }
    if (!opened) {
        mail.bMailIsDecryptFail = true;
        return;
    }

    // The outer bodies go only once the mail has opened, and before the inner walk fills the same
    // record. On failure they stay in place.
    mail.qstrMailContent.clear();
    mail.qstrMailTextPlain.clear();
    parseDecryptedMail(inner, mail);
    m_decryptedBody = true;

    // The stored copy becomes the opened inner message.
    if (mail.qstrMailID.isEmpty() || appDataPath.isEmpty())
        return;
    const QString path = storedCopyPath(m_account, mail.qstrMailID);
    // writeFile does not create folders, so the path has to exist first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray copy = inner;
    // Works on the copy after the parse, so the walk saw the message with its line ends unchanged.
    copy.replace("\r\n", "\n");
    copy += '\n';
    // A failed write is only logged; the record already holds the opened message.
    writeFile(path, copy);
}

// Text wrapper around decryptMailBytes. The inner message is read as UTF-8, so parts in another
// 8-bit charset need the byte form to stay exact.
QString MimeParse::decryptMail(const QString& body, mail_message& mail, const QString& participants)
{
    QByteArray inner;
    if (!decryptMailBytes(body.toUtf8(), mail, participants, inner))
        return decryptFailedText;
    return QString::fromUtf8(inner);
}

// The body is the envelope header, the sealed public key, the sealed content key and the sealed
// content, in that order. The participants and the salt give the key that opens the public key,
// which opens the content key, which opens the content. Whenever false is returned, inner is
// empty.
bool MimeParse::decryptMailBytes(const QByteArray& body, mail_message& mail, const QString& participants,
                                 QByteArray& inner)
{
    qDebug() << "enter mimeParse decryptMail";
    inner.clear();
    if (body.size() < EnvelopeHeader::length) {
        qDebug() << "encrypt mail length is abnormal!";
        return false;
    }
    EnvelopeHeader::Fields fields;
    bool lengthsValid = false;
    if (!EnvelopeHeader::read(body, fields, lengthsValid))
        return false;
    // Set before the lengths are checked or anything is opened, so the flags hold even for a mail
    // that cannot be decrypted. They are never cleared here.
    if (fields.flag == QLatin1Char('F'))
        mail.bMailIsBurn = true;
    else if (fields.flag == QLatin1Char('X'))
        mail.bMailIsDisableForwarding = true;
    // The offsets below are built from these lengths, so nothing may be cut out of the body before
    // this test. With lengths 100 and 200 the content starts 300 bytes after the header.
    if (!lengthsValid) {
        qDebug() << "encrypt mail header lengths are abnormal!";
        return false;
    }

    const int l1 = fields.sealedPublicKeyLength;
    const int l2 = fields.sealedContentKeyLength;
    const QString sealedPublicKey = QString::fromLatin1(body.mid(EnvelopeHeader::length, l1));
    const QString sealedContentKey = QString::fromLatin1(body.mid(EnvelopeHeader::length + l1, l2));
    // Refers to the bytes of body without copying them, so it must not outlive body.
    const QByteArray sealedContent = QByteArray::fromRawData(body.constData() + EnvelopeHeader::length + l1 + l2,
                                                             body.size() - EnvelopeHeader::length - l1 - l2);

    const QString salt = QString::fromLatin1(body.left(EnvelopeHeader::saltLength));
    // The salt is the start of the envelope itself, so the same participants get different sealing
    // keys for different salts. The order of key and salt is part of the format.
    const QString sealKey = md5mid16(participantKey(participants) + salt);
    const QString publicKey = mailDES().des_decrypt(sealedPublicKey, sealKey).trimmed();
    QString contentKey;
    // An empty public key means the first step failed; contentKey then stays empty and takes the
    // common failure exit below.
    if (!publicKey.isEmpty()) {
        mailRSA rsa;
        contentKey = rsa.pubkey_decrypt(sealedContentKey, publicKey);
    }
    if (contentKey.isEmpty()) {
        qDebug() << "Rdecrypt failed";
        return false;
    }
    // Opened into a local first, so inner is only filled on success.
    QByteArray opened;
    if (!mailDES::decryptBase64(sealedContent, contentKey.toUtf8(), opened)) {
        qDebug() << "encrypt mail content does not open";
        return false;
    }
    inner = opened;
    qDebug() << "exit mimeParse decryptMail";
    return true;
}

void MimeParse::parseDecryptedMail(const QString& inner, mail_message& mail)
{
    parseDecryptedMail(inner.toUtf8(), mail);
}

// Empty input and a failed load both return without touching the record. The caller above has
// cleared the bodies by then, so they stay empty in that case.
void MimeParse::parseDecryptedMail(const QByteArray& inner, mail_message& mail)
{
    if (inner.isEmpty())
        return;
    // A message attached inside the encrypted one must stay opaque too, or its parts would be
    // walked into this record.
    const QByteArray text = normalizeRawMail(inner);
    mimetic::MimeEntity entity;
    try {
        entity.load(text.constData(), text.constData() + text.size());
    } catch (const std::exception& e) {
        qWarning() << "mime parse of the inner message failed:" << e.what();
        return;
    } catch (...) {
        qWarning() << "mime parse of the inner message failed";
        return;
    }
    walkBody(entity, mail);
}
