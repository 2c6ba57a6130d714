#include "encryption/mailDES.h"

#include "encryption/opensslProviders.h"

#include <QtDebug>

#include <openssl/err.h>
#include <openssl/evp.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kDesKeyBytes = 8;
constexpr int kDesBlock = 8;
// Characters of plain text per step when sealing.
constexpr int kTextChunk = 16384;
// Base64 characters per step when opening (a multiple of 4).
constexpr int kBase64Chunk = 4 * 16384;
// Largest text a QString holds comfortably in this Qt version.
constexpr qint64 kMaxTextChars = INT_MAX / 2 - 64;

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// The cipher object is fetched once; contexts are per call, so concurrent
// use from several threads is safe.
const EVP_CIPHER* desEcb()
{
    static EVP_CIPHER* cached = [] {
        loadOpenSslProviders();
        return EVP_CIPHER_fetch(nullptr, "DES-ECB", nullptr);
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

const char* stepName(bool encrypt)
{
    return encrypt ? "DES encryption failed:" : "DES decryption failed:";
}

// A context ready for the direction, or none (logged).
CipherCtx startCipher(bool encrypt, const QByteArray& key)
{
    if (key.size() < kDesKeyBytes) {
        qWarning() << stepName(encrypt) << "key shorter than 8 bytes";
        return nullptr;
    }
    const EVP_CIPHER* cipher = desEcb();
    if (!cipher) {
        qWarning() << stepName(encrypt) << "DES-ECB is not available (OpenSSL legacy provider missing?)"
                   << takeOpenSslError();
        return nullptr;
    }
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    if (!ctx || EVP_CipherInit_ex2(ctx.get(), cipher, k, nullptr, encrypt ? 1 : 0, nullptr) != 1) {
        qWarning() << stepName(encrypt) << "cipher set-up" << takeOpenSslError();
        return nullptr;
    }
    return ctx;
}

void reportStepFailure(bool encrypt)
{
    const QString detail = takeOpenSslError();
    // A wrong key or a damaged text is an expected outcome when opening; a
    // failed seal means the crypto set-up itself is broken.
    if (encrypt)
        qWarning() << stepName(encrypt) << detail;
    else
        qDebug() << stepName(encrypt) << "wrong key or damaged cipher text" << detail;
}

bool runCipher(bool encrypt, const QByteArray& in, const QByteArray& key, QByteArray& out)
{
    out.clear();
    if (in.size() > INT_MAX - 2 * kDesBlock) {
        qWarning() << stepName(encrypt) << "input too large";
        return false;
    }
    CipherCtx ctx = startCipher(encrypt, key);
    if (!ctx)
        return false;
    out.resize(in.size() + kDesBlock);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    const auto* i = reinterpret_cast<const unsigned char*>(in.constData());
    int n1 = 0;
    int n2 = 0;
    if (EVP_CipherUpdate(ctx.get(), o, &n1, i, in.size()) != 1 || EVP_CipherFinal_ex(ctx.get(), o + n1, &n2) != 1) {
        reportStepFailure(encrypt);
        out.clear();
        return false;
    }
    out.resize(n1 + n2);
    return true;
}

// Seals and writes the Base64 text straight into the result, one chunk at a
// time, so neither a full UTF-8 copy nor a full cipher or Base64 byte copy
// is ever held.
bool sealToBase64(const QString& plain, const QByteArray& key, QString& result)
{
    result.clear();
    CipherCtx ctx = startCipher(true, key);
    if (!ctx)
        return false;

    // Exact for ASCII text; other text grows the result as needed.
    const qint64 asciiChars = ((qint64(plain.size()) / kDesBlock + 1) * kDesBlock + 2) / 3 * 4;
    if (asciiChars > kMaxTextChars) {
        qWarning() << stepName(true) << "input too large";
        return false;
    }
    result.reserve(int(asciiChars));

    // Cipher bytes not yet encoded (fewer than 3) wait at the front.
    std::vector<unsigned char> sealed(2 + 3 * kTextChunk + 2 * kDesBlock);
    std::vector<char> base64(sealed.size() / 3 * 4 + 8);
    int carry = 0;
    const int size = plain.size();
    int offset = 0;
    for (;;) {
        int n = qMin(kTextChunk, size - offset);
        // Keep a surrogate pair in one chunk.
        if (offset + n < size && plain.at(offset + n - 1).isHighSurrogate())
            --n;
        const bool last = offset + n == size;
        const QByteArray utf8 = plain.midRef(offset, n).toUtf8();
        int produced = 0;
        int tail = 0;
        if (EVP_EncryptUpdate(ctx.get(), sealed.data() + carry, &produced,
                              reinterpret_cast<const unsigned char*>(utf8.constData()), utf8.size()) != 1
            || (last && EVP_EncryptFinal_ex(ctx.get(), sealed.data() + carry + produced, &tail) != 1)) {
            reportStepFailure(true);
            result.clear();
            return false;
        }
        const int total = carry + produced + tail;
        const int encode = last ? total : total / 3 * 3;
        const int chars = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), sealed.data(), encode);
        if (qint64(result.size()) + chars > kMaxTextChars) {
            qWarning() << stepName(true) << "input too large";
            result.clear();
            return false;
        }
        result.append(QLatin1String(base64.data(), chars));
        carry = total - encode;
        std::memmove(sealed.data(), sealed.data() + encode, size_t(carry));
        offset += n;
        if (last)
            break;
    }
    return true;
}

enum class OpenResult { Done, Failed, NotPlainBase64 };

// The common case of an unbroken Base64 text, decoded and opened chunk by
// chunk. Anything else (line breaks, stray characters, '=' inside) is left
// to the lenient decoder.
OpenResult openPlainBase64(const QString& text, const QByteArray& key, QByteArray& out)
{
    out.clear();
    const int size = text.size();
    if (size == 0 || size % 4 != 0)
        return OpenResult::NotPlainBase64;
    CipherCtx ctx = startCipher(false, key);
    if (!ctx)
        return OpenResult::Failed;

    std::vector<unsigned char> narrow(kBase64Chunk);
    std::vector<unsigned char> decoded(kBase64Chunk / 4 * 3);
    out.resize(size / 4 * 3 + kDesBlock);
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    int produced = 0;
    const QChar* src = text.constData();
    for (int offset = 0; offset < size; offset += kBase64Chunk) {
        const int n = qMin(kBase64Chunk, size - offset);
        const bool last = offset + n == size;
        for (int c = 0; c < n; ++c) {
            const ushort u = src[offset + c].unicode();
            if (u > 0x7f)
                return OpenResult::NotPlainBase64;
            narrow[size_t(c)] = uchar(u);
        }
        // '=' may only end the text (one or two of them).
        int pad = 0;
        if (last) {
            pad = narrow[size_t(n - 1)] == '=' ? (narrow[size_t(n - 2)] == '=' ? 2 : 1) : 0;
        }
        if (std::memchr(narrow.data(), '=', size_t(n - pad)))
            return OpenResult::NotPlainBase64;
        const int bytes = EVP_DecodeBlock(decoded.data(), narrow.data(), n);
        if (bytes != n / 4 * 3)
            return OpenResult::NotPlainBase64;
        int step = 0;
        if (EVP_DecryptUpdate(ctx.get(), dst + produced, &step, decoded.data(), bytes - pad) != 1) {
            reportStepFailure(false);
            out.clear();
            return OpenResult::Failed;
        }
        produced += step;
    }
    int tail = 0;
    if (EVP_DecryptFinal_ex(ctx.get(), dst + produced, &tail) != 1) {
        reportStepFailure(false);
        out.clear();
        return OpenResult::Failed;
    }
    out.resize(produced + tail);
    return OpenResult::Done;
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
    // Base64 has no white space, so the text needs no trimming.
    QString sealed;
    const bool done = sealToBase64(plain, key.toUtf8(), sealed);
    if (ok)
        *ok = done;
    return done ? sealed : QString();
}

QString mailDES::des_decrypt(const QString& cipherText, const QString& key, bool* ok) const
{
    const QByteArray keyBytes = key.toUtf8();
    QByteArray plain;
    OpenResult r = openPlainBase64(cipherText, keyBytes, plain);
    if (r == OpenResult::NotPlainBase64) {
        // Characters outside the Base64 alphabet are skipped.
        r = runCipher(false, QByteArray::fromBase64(cipherText.toLatin1()), keyBytes, plain) ? OpenResult::Done
                                                                                          : OpenResult::Failed;
    }
    const bool done = r == OpenResult::Done;
    if (ok)
        *ok = done;
    return done ? QString::fromUtf8(plain) : QString();
}
