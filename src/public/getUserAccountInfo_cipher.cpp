/*
 * Seals and opens setting values under one settings key, and passes digest, signature, random text
 * and key requests on to the encryption helpers. Both directions check the key first and report
 * through an optional flag. Sealed text is kept in an alphabet that fits into a URL, so opening
 * has to undo that swap before the cipher runs.
 */
#include "public/getUserAccountInfo.h"

#include "encryption/digests.h"
#include "encryption/mailDES.h"
#include "public/constants.h"
#include "public/installSettings.h"

#include <QtDebug>

namespace {

bool settingKeyUsable()
{
    // The length is counted in UTF-8 bytes, not characters. DES takes an 8-byte key, so a shorter
    // one is refused before the cipher is reached.
    if (defaultSettingKey.toUtf8().size() >= 8)
        return true;
    qWarning() << "stored settings cannot be sealed or opened:"
               << InstallSettings::missingValueText(QStringLiteral("Keys/SettingKey"));
    return false;
}

} // namespace

QString getUserAccountInfo::encryptSettingValue(const QString& value, bool* ok)
{
    if (ok)
        *ok = true;
    // Empty input is a success with empty output. A failure returns empty text too, so a caller
    // that must tell them apart has to pass ok.
    if (value.isEmpty())
        return QString();
    bool done = settingKeyUsable();
    QString sealed;
    if (done)
        sealed = mailDES().des_encrypt(value, defaultSettingKey, &done);
    if (!done || sealed.isEmpty()) {
        qWarning() << "sealing a stored setting value failed";
        if (ok)
            *ok = false;
        return QString();
    }
    // '+' and '/' have meanings of their own in a URL: "ab+/" is stored as "ab-_".
    sealed.replace(QLatin1Char('+'), QLatin1Char('-'));
    sealed.replace(QLatin1Char('/'), QLatin1Char('_'));
    return sealed;
}

QString getUserAccountInfo::decryptSettingValue(const QString& stored, bool* ok)
{
    if (ok)
        *ok = true;
    if (stored.isEmpty())
        return QString();
    bool done = settingKeyUsable();
    QString plain;
    if (done) {
        QString standard = stored;
        standard.replace(QLatin1Char('-'), QLatin1Char('+'));
        standard.replace(QLatin1Char('_'), QLatin1Char('/'));
        plain = mailDES().des_decrypt(standard, defaultSettingKey, &done);
    }
    if (!done) {
        qDebug() << "a stored setting value does not open with the settings key";
        if (ok)
            *ok = false;
        return QString();
    }
    // Blanks at either end of a value do not survive a round trip.
    return plain.trimmed();
}

QString getUserAccountInfo::getMd5Hex(const QString& text)
{
    return md5Hex(text);
}

QString getUserAccountInfo::getMd5MiddleHex(const QString& text)
{
    return md5mid16(text);
}

QByteArray getUserAccountInfo::getHmacSha1Signature(const QByteArray& key, const QByteArray& message)
{
    return hmacSha1Signature(key, message);
}

QString getUserAccountInfo::getRandomString(int length)
{
    return randomFillerString(length);
}

QString getUserAccountInfo::getDESKeyOfUserNamePart(const QString& addressList)
{
    return participantKey(addressList);
}
