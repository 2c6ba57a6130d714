#include "encryption/mailDES.h"

#include "encryption/opensslProviders.h"

#include <QtDebug>

#include <openssl/err.h>
#include <openssl/evp.h>

#include <climits>

namespace {

constexpr int kDesKeyBytes = 8;
constexpr int kDesBlock = 8;

// The cipher object is fetched once; contexts are per call, so concurrent
// use from several threads is safe.
const EVP_CIPHER* desEcb()
{
    static EVP_CIPHER* cached = [] {
        loadOpenSslProviders();
        EVP_CIPHER* c = EVP_CIPHER_fetch(nullptr, "DES-ECB", nullptr);
        return c;
    }();
    return cached;
}

QString takeOpenSslError()
{
    const unsigned long e = ERR_get_error();
    ERR_clear_error();
    if (e == 0)
        return QStringLiteral("no error detail");
    char buf[256] = {0};
    ERR_error_string_n(e, buf, sizeof buf);
    return QString::fromLatin1(buf);
}

bool runCipher(bool encrypt, const QByteArray& in, const QByteArray& key, QByteArray& out)
{
    out.clear();
    const char* what = encrypt ? "DES encryption failed:" : "DES decryption failed:";
    if (key.size() < kDesKeyBytes) {
        qWarning() << what << "key shorter than 8 bytes";
        return false;
    }
    if (in.size() > INT_MAX - 2 * kDesBlock) {
        qWarning() << what << "input too large";
        return false;
    }
    const EVP_CIPHER* cipher = desEcb();
    if (!cipher) {
        qWarning() << what << "DES-ECB is not available (OpenSSL legacy provider missing?)" << takeOpenSslError();
        return false;
    }
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx) {
        qWarning() << what << "no cipher context";
        return false;
    }

    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    bool ok = EVP_CipherInit_ex2(ctx, cipher, k, nullptr, encrypt ? 1 : 0, nullptr) == 1;
    int n1 = 0;
    int n2 = 0;
    if (ok) {
        out.resize(in.size() + kDesBlock);
        auto* o = reinterpret_cast<unsigned char*>(out.data());
        const auto* i = reinterpret_cast<const unsigned char*>(in.constData());
        ok = EVP_CipherUpdate(ctx, o, &n1, i, in.size()) == 1
            && EVP_CipherFinal_ex(ctx, o + n1, &n2) == 1;
    }
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) {
        const QString detail = takeOpenSslError();
        // A wrong key or a damaged text is an expected outcome when opening;
        // a failed seal means the crypto set-up itself is broken.
        if (encrypt)
            qWarning() << what << detail;
        else
            qDebug() << what << "wrong key or damaged cipher text" << detail;
        out.clear();
        return false;
    }
    out.resize(n1 + n2);
    return true;
}

} // namespace

mailDES::mailDES() = default;

bool mailDES::encryptBytes(const QByteArray& plain, const QByteArray& key, QByteArray& out)
{
    return runCipher(true, plain, key, out);
}

bool mailDES::decryptBytes(const QByteArray& cipher, const QByteArray& key, QByteArray& out)
{
    return runCipher(false, cipher, key, out);
}

QString mailDES::des_encrypt(const QString& plain, const QString& key, bool* ok) const
{
    QByteArray sealed;
    const bool done = runCipher(true, plain.toUtf8(), key.toUtf8(), sealed);
    if (ok)
        *ok = done;
    if (!done)
        return QString();
    // Base64 has no white space, so the text needs no trimming. The raw
    // bytes are dropped before the wide copy is made (large attachments).
    const QByteArray base64 = sealed.toBase64();
    sealed = QByteArray();
    return QString::fromLatin1(base64);
}

QString mailDES::des_decrypt(const QString& cipherText, const QString& key, bool* ok) const
{
    QByteArray plain;
    const bool done = runCipher(false, QByteArray::fromBase64(cipherText.toLatin1()), key.toUtf8(), plain);
    if (ok)
        *ok = done;
    if (!done)
        return QString();
    return QString::fromUtf8(plain);
}
