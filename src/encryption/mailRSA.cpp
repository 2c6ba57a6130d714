/*
 * Seals short text with an RSA private key and opens it with the public key, both given as bare
 * PEM bodies. Each call has readKey parse the body, stores the key in a member and runs one RSA
 * operation through a temporary context. The members are replaced without a lock, so one object
 * must not serve two threads at once. A failure comes back as the empty text.
 */
#include "encryption/mailRSA.h"

#include "encryption/digests.h"
#include "encryption/opensslProviders.h"

#include <QByteArray>
#include <QtDebug>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>

namespace {

struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

QString earliestError()
{
    // ERR_get_error takes the oldest queued entry; the rest are dropped so they cannot show up in
    // a later report.
    const unsigned long e = ERR_get_error();
    ERR_clear_error();
    char buf[512] = {0};
    ERR_error_string_n(e, buf, sizeof buf);
    return QString::fromLatin1(buf);
}

// The bodies carry no passphrase; never fall back to a terminal prompt.
int noPassword(char*, int, int, void*)
{
    // A negative length makes the load of an encrypted body fail.
    return -1;
}

// The caller owns the returned key; null means the body did not parse or holds another key type.
EVP_PKEY* readKey(const QString& body, bool privateKey)
{
    loadOpenSslProviders();
    // The label tells OpenSSL which structure to expect: PKCS #1 for the private key,
    // SubjectPublicKeyInfo for the public one. The latter can hold other key types, hence the RSA
    // check below.
    const QByteArray label = privateKey ? QByteArrayLiteral("RSA PRIVATE KEY") : QByteArrayLiteral("PUBLIC KEY");
    const QByteArray pem = "-----BEGIN " + label + "-----\n" + mailRSA::wrapKeyBody(body.toUtf8())
        + "\n-----END " + label + "-----\n";

    // The BIO reads pem in place without copying it, so pem must outlive the BIO.
    BIO* bio = BIO_new_mem_buf(pem.constData(), pem.size());
    if (!bio) {
        qDebug() << "BIO_new_mem_buf failed!";
        return nullptr;
    }
    ERR_clear_error();
    EVP_PKEY* key = privateKey ? PEM_read_bio_PrivateKey(bio, nullptr, noPassword, nullptr)
                               : PEM_read_bio_PUBKEY(bio, nullptr, noPassword, nullptr);
    BIO_free(bio);
    if (key && !EVP_PKEY_is_a(key, "RSA")) {
        EVP_PKEY_free(key);
        key = nullptr;
        ERR_clear_error();
        qDebug() << (privateKey ? "load private key failed[not an RSA key]" : "load public key failed[not an RSA key]");
        return nullptr;
    }
    if (!key) {
        const QString err = earliestError();
        if (privateKey)
            qDebug().noquote() << QStringLiteral("load private key failed[%1]").arg(err);
        else
            qDebug().noquote() << QStringLiteral("load public key failed[%1]").arg(err);
    }
    return key;
}

} // namespace

mailRSA::mailRSA() = default;

mailRSA::~mailRSA()
{
    EVP_PKEY_free(m_publicKey);
    EVP_PKEY_free(m_privateKey);
}

QByteArray mailRSA::wrapKeyBody(const QByteArray& body)
{
    // A body of 130 characters gets breaks at 64 and 129, leaving lines of 64, 64 and 2; one
    // already broken that way stays unchanged.
    QByteArray out = body;
    // Positions count in the growing text: 64, then every 65 further.
    for (int pos = 64; pos < out.size(); pos += 65) {
        if (out.at(pos) != '\n')
            out.insert(pos, '\n');
    }
    return out;
}

int mailRSA::open_prikey(const QString& body)
{
    // The old key is freed first and replaced even by null, so a failed load never leaves an
    // earlier key in use. The result is 0 either way; callers test m_privateKey.
    EVP_PKEY_free(m_privateKey);
    m_privateKey = readKey(body, true);
    return 0;
}

int mailRSA::open_pubkey(const QString& body)
{
    EVP_PKEY_free(m_publicKey);
    m_publicKey = readKey(body, false);
    return 0;
}

QString mailRSA::prikey_encrypt(const QString& data, const QString& privateKeyBody)
{
    const QByteArray in = toLocal8BitBytes(data);
    open_prikey(privateKeyBody);
    if (!m_privateKey)
        return QString();

    const int keySize = EVP_PKEY_get_size(m_privateKey);
    if (keySize <= 0)
        return QString();
    QByteArray out(keySize, '\0');
    size_t outLen = size_t(keySize);

    // A sign without a digest is the raw private-key operation over the
    // type 1 padded data.
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, m_privateKey, nullptr));
    // Type 1 padding takes at least 11 bytes, so a 256-byte key seals at most 245 encoded bytes;
    // longer data fails in EVP_PKEY_sign.
    if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1
        || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1
        || EVP_PKEY_sign(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &outLen,
                         reinterpret_cast<const unsigned char*>(in.constData()), size_t(in.size())) != 1) {
        qDebug() << "RSA private-key encryption failed:" << earliestError();
        return QString();
    }
    // The block is always the key size; a shorter result is padded in front.
    if (outLen < size_t(keySize)) {
        out.truncate(int(outLen));
        out.prepend(QByteArray(keySize - int(outLen), '\0'));
    }
    return QString::fromLatin1(out.toBase64());
}

QString mailRSA::pubkey_decrypt(const QString& sealed, const QString& publicKeyBody)
{
    const QByteArray block = QByteArray::fromBase64(sealed.toLatin1());
    open_pubkey(publicKeyBody);
    if (!m_publicKey)
        return QString();

    const int keySize = EVP_PKEY_get_size(m_publicKey);
    if (keySize <= 0 || block.size() > keySize)
        return QString();
    QByteArray out(keySize, '\0');
    size_t outLen = size_t(keySize);

    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, m_publicKey, nullptr));
    // With no digest set, recovery checks and strips the padding and gives back the data itself.
    if (!ctx || EVP_PKEY_verify_recover_init(ctx.get()) != 1
        || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1
        || EVP_PKEY_verify_recover(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &outLen,
                                   reinterpret_cast<const unsigned char*>(block.constData()),
                                   size_t(block.size())) != 1) {
        qDebug() << "RSA public-key decryption failed:" << earliestError();
        return QString();
    }
    out.truncate(int(outLen));
    // The text ends at the first zero byte, so data starting with one gives the empty text, as a
    // failure does.
    const int zero = out.indexOf('\0');
    if (zero >= 0)
        out.truncate(zero);
    return QString::fromUtf8(out);
}

#include "moc_mailRSA.cpp"
