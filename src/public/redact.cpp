/*
 * Masks secrets in a text. redactSecrets applies a series of patterns that recognise a secret by
 * its name or its surroundings, each working on the result of the one before, and finally replaces
 * the literal values collected by registerSecret. Those values live in one set for the whole
 * process, guarded by a mutex, and nothing here removes them.
 */
#include "public/redact.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>

namespace {

const QString kMask = QStringLiteral("***");

// Whole names (compared in lower case) whose value is a secret.
const char* const kSecretNames[] = {
    "pass", "pswd", "pwd", "code", "key", "sign", "session", "sid", "authorization", "auth", "otp", "pin",
};

// A name that contains one of these (in lower case) carries a secret:
// "mailPassword", "token_write", "safeCode", "validateCode", "refreshtoken".
const char* const kSecretParts[] = {
    "password", "passwd", "token", "secret", "safecode", "securitycode", "security_code", "validatecode",
    "validate_code", "smscode", "sms_code", "verifycode", "verify_code", "verificationcode", "authcode",
    "auth_code", "privatekey", "private_key", "apikey", "api_key", "sessionid", "signature", "safe_code",
};

// Short words must match the whole name, since as parts they would hit harmless names: "pin" is a
// secret, "shipping" is not. The longer words count anywhere, so "validateCode" matches through
// "validatecode".
bool isSecretName(const QString& name)
{
    const QString lower = name.toLower();
    for (const char* n : kSecretNames)
        if (lower == QLatin1String(n))
            return true;
    for (const char* p : kSecretParts)
        if (lower.contains(QLatin1String(p)))
            return true;
    return false;
}

// Replaces capture group `valueGroup` of every match whose group `nameGroup`
// names a secret.
QString maskMatches(const QString& text, const QRegularExpression& re, int nameGroup, int valueGroup,
                    const QString& mask)
{
    QString out;
    // End of the last masked value in text; everything between it and the next value is copied
    // unchanged.
    int last = 0;
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (!isSecretName(m.captured(nameGroup)) || m.capturedLength(valueGroup) == 0)
            continue;
        out += text.midRef(last, m.capturedStart(valueGroup) - last);
        out += mask;
        last = m.capturedEnd(valueGroup);
    }
    // A value stands behind its name, so its end is above 0; 0 therefore means that nothing was
    // masked.
    if (last == 0)
        return text;
    out += text.midRef(last);
    return out;
}

QMutex& secretsMutex()
{
    // Created on first use, so a secret can be registered even while other static objects are
    // still being set up.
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
    // Very short values would also blank out unrelated text wherever they happen to occur.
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

    // name=value in URLs and form bodies; a value ends at &, #, blank or quote
    static const QRegularExpression query(
        QStringLiteral("(?<![A-Za-z0-9_.\\-])([A-Za-z0-9_.\\-]+)=([^&#\\s\"']*)"));
    // "page=2&pwd=abc" becomes "page=2&pwd=***".
    out = maskMatches(out, query, 1, 2, kMask);

    // JSON members: "password":"...", "token": 123
    static const QRegularExpression json(
        QStringLiteral("\"([A-Za-z0-9_.\\-]+)\"\\s*:\\s*(\"(?:[^\"\\\\]|\\\\.)*\"|[^,}\\]\\s]+)"));
    // The value group includes the quotes of a string, so the mask brings its own. A bare number
    // becomes a quoted string, which keeps the JSON well formed.
    out = maskMatches(out, json, 1, 2, QStringLiteral("\"") + kMask + QStringLiteral("\""));

    // HTTP authorization headers
    static const QRegularExpression authHeader(
        QStringLiteral("(Authorization\\s*:\\s*(?:Bearer|Basic|Token)?\\s*)\\S+"),
        QRegularExpression::CaseInsensitiveOption);
    out.replace(authHeader, QStringLiteral("\\1") + kMask);

    // PEM private keys, whole
    static const QRegularExpression pem(
        QStringLiteral("-----BEGIN ([A-Z ]*)PRIVATE KEY-----[\\s\\S]*?(-----END \\1PRIVATE KEY-----|$)"));
    // A key cut off before its END line is masked up to the end of the text; the END line is
    // written in either case.
    out.replace(pem, QStringLiteral("-----BEGIN \\1PRIVATE KEY-----") + kMask + QStringLiteral("-----END \\1PRIVATE KEY-----"));

    // user:password@ in URLs
    static const QRegularExpression userInfo(QStringLiteral("(\\b[a-z][a-z0-9+.-]*://[^/:@\\s]+:)[^@/\\s]+@"),
                                             QRegularExpression::CaseInsensitiveOption);
    out.replace(userInfo, QStringLiteral("\\1") + kMask + QStringLiteral("@"));

    QSet<QString> secrets;
    {
        QMutexLocker lock(&secretsMutex());
        // Copied under the lock, so that the replacing below does not hold up other threads.
        secrets = literalSecrets();
    }
    for (const QString& s : qAsConst(secrets))
        out.replace(s, kMask);
    return out;
}
