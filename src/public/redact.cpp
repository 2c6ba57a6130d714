#include "public/redact.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>

namespace {

const QString kMask = QStringLiteral("***");

// Names of parameters and members whose value is a secret. Matched without
// regard to case, as whole names.
const char* const kSecretNames =
    "password|passwd|pwd|pass|pswd|token|token_write|token_read|access_token|refresh_token|"
    "id_token|accesstoken|refreshtoken|accessToken|refreshToken|client_secret|clientsecret|"
    "secret|code|securitycode|security_code|safecode|safe_code|smscode|sms_code|"
    "validatecode|validate_code|verifycode|verify_code|authcode|auth_code|"
    "key|privatekey|private_key|privateKey|sign|signature|session|sessionid|sid|"
    "authorization|auth|apikey|api_key|otp|pin";

QMutex& secretsMutex()
{
    static QMutex m;
    return m;
}

QSet<QString>& literalSecrets()
{
    static QSet<QString> s;
    return s;
}

} // namespace

void registerSecret(const QString& secret)
{
    if (secret.size() < 4)
        return;
    QMutexLocker lock(&secretsMutex());
    literalSecrets().insert(secret);
}

QString redactSecrets(const QString& text)
{
    if (text.isEmpty())
        return text;
    QString out = text;

    // key=value in URLs, form bodies and "key: value" style text
    static const QRegularExpression query(
        QStringLiteral("(?<![A-Za-z0-9_])(%1)(=)([^&#\\s\"']*)").arg(QLatin1String(kSecretNames)),
        QRegularExpression::CaseInsensitiveOption);
    out.replace(query, QStringLiteral("\\1\\2") + kMask);

    // JSON members: "password":"...", "token": 123
    static const QRegularExpression json(
        QStringLiteral("(\"(?:%1)\"\\s*:\\s*)(\"(?:[^\"\\\\]|\\\\.)*\"|[^,}\\s]+)").arg(QLatin1String(kSecretNames)),
        QRegularExpression::CaseInsensitiveOption);
    out.replace(json, QStringLiteral("\\1\"") + kMask + QStringLiteral("\""));

    // HTTP authorization headers
    static const QRegularExpression authHeader(
        QStringLiteral("(Authorization\\s*:\\s*(?:Bearer|Basic|Token)?\\s*)\\S+"),
        QRegularExpression::CaseInsensitiveOption);
    out.replace(authHeader, QStringLiteral("\\1") + kMask);

    // PEM private keys, whole
    static const QRegularExpression pem(
        QStringLiteral("-----BEGIN ([A-Z ]*)PRIVATE KEY-----[\\s\\S]*?(-----END \\1PRIVATE KEY-----|$)"));
    out.replace(pem, QStringLiteral("-----BEGIN \\1PRIVATE KEY-----") + kMask + QStringLiteral("-----END \\1PRIVATE KEY-----"));

    // user:password@ in URLs
    static const QRegularExpression userInfo(QStringLiteral("(\\b[a-z][a-z0-9+.-]*://[^/:@\\s]+:)[^@/\\s]+@"),
                                             QRegularExpression::CaseInsensitiveOption);
    out.replace(userInfo, QStringLiteral("\\1") + kMask + QStringLiteral("@"));

    QSet<QString> secrets;
    {
        QMutexLocker lock(&secretsMutex());
        secrets = literalSecrets();
    }
    for (const QString& s : qAsConst(secrets))
        out.replace(s, kMask);
    return out;
}
