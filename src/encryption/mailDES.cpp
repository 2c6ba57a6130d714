#include "encryption/mailDES.h"

#include "encryption/opensslProviders.h"

#include <QIODevice>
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

// Seals bytes piece by piece and hands on their Base64 characters; the
// (fewer than 3) cipher bytes not yet encoded wait for the next piece, so the
// pieces join into exactly the Base64 of the whole cipher text.
class PieceSealer
{
public:
    static constexpr int maxPiece = 3 * kTextChunk;

    bool start(const QByteArray& key)
    {
        m_ctx = startCipher(true, key);
        return bool(m_ctx);
    }
    // At most maxPiece bytes; sink(const char*, int) returns false to stop.
    template <typename Sink>
    bool feed(const unsigned char* in, int n, Sink&& sink)
    {
        int produced = 0;
        if (EVP_EncryptUpdate(m_ctx.get(), m_sealed.data() + m_carry, &produced, in, n) != 1) {
            reportStepFailure(true);
            return false;
        }
        return encode(m_carry + produced, false, sink);
    }
    template <typename Sink>
    bool finish(Sink&& sink)
    {
        int tail = 0;
        if (EVP_EncryptFinal_ex(m_ctx.get(), m_sealed.data() + m_carry, &tail) != 1) {
            reportStepFailure(true);
            return false;
        }
        return encode(m_carry + tail, true, sink);
    }

private:
    template <typename Sink>
    bool encode(int total, bool last, Sink&& sink)
    {
        const int whole = last ? total : total / 3 * 3;
        const int chars =
            EVP_EncodeBlock(reinterpret_cast<unsigned char*>(m_base64.data()), m_sealed.data(), whole);
        if (!sink(m_base64.data(), chars))
            return false;
        m_carry = total - whole;
        std::memmove(m_sealed.data(), m_sealed.data() + whole, size_t(m_carry));
        return true;
    }

    CipherCtx m_ctx;
    std::vector<unsigned char> m_sealed = std::vector<unsigned char>(2 + maxPiece + 2 * kDesBlock);
    std::vector<char> m_base64 = std::vector<char>((2 + maxPiece + 2 * kDesBlock) / 3 * 4 + 8);
    int m_carry = 0;
};

struct Base64Letters
{
    bool is[256] = {};
    constexpr Base64Letters()
    {
        for (int c = 'A'; c <= 'Z'; ++c)
            is[c] = true;
        for (int c = 'a'; c <= 'z'; ++c)
            is[c] = true;
        for (int c = '0'; c <= '9'; ++c)
            is[c] = true;
        is[int('+')] = true;
        is[int('/')] = true;
    }
};
constexpr Base64Letters kLetters;

inline bool isBase64Letter(unsigned c)
{
    return c < 256 && kLetters.is[c];
}

// Opens a Base64 text piece by piece. Characters outside the alphabet ('='
// included) are skipped, which is what Qt's lenient decoder does; whole
// quads go through OpenSSL's decoder, the last 2 or 3 letters through Qt's.
class PieceOpener
{
public:
    bool start(const QByteArray& key)
    {
        m_ctx = startCipher(false, key);
        return bool(m_ctx);
    }
    // Ch: char or QChar. sink(const char*, int) returns false to stop.
    template <typename Ch, typename Sink>
    bool feed(const Ch* text, int n, Sink&& sink)
    {
        unsigned char* letters = m_letters.data();
        const size_t room = m_letters.size();
        for (int i = 0; i < n; ++i) {
            const unsigned c = code(text[i]);
            if (!isBase64Letter(c))
                continue;
            letters[m_pending++] = static_cast<unsigned char>(c);
            if (m_pending == room && !flush(sink))
                return false;
        }
        return true;
    }
    template <typename Sink>
    bool finish(Sink&& sink)
    {
        if (!flush(sink))
            return false;
        if (m_pending >= 2) {
            const QByteArray tail =
                QByteArray::fromBase64(QByteArray(reinterpret_cast<const char*>(m_letters.data()), int(m_pending)));
            if (!open(reinterpret_cast<const unsigned char*>(tail.constData()), tail.size(), sink))
                return false;
        }
        m_pending = 0;
        int tail = 0;
        if (EVP_DecryptFinal_ex(m_ctx.get(), m_plain.data(), &tail) != 1) {
            reportStepFailure(false);
            return false;
        }
        return sink(reinterpret_cast<const char*>(m_plain.data()), tail);
    }

private:
    static unsigned code(char c) { return static_cast<unsigned char>(c); }
    static unsigned code(QChar c) { return c.unicode(); }

    template <typename Sink>
    bool open(const unsigned char* bytes, int n, Sink&& sink)
    {
        int produced = 0;
        if (EVP_DecryptUpdate(m_ctx.get(), m_plain.data(), &produced, bytes, n) != 1) {
            reportStepFailure(false);
            return false;
        }
        return sink(reinterpret_cast<const char*>(m_plain.data()), produced);
    }
    // Decodes and opens the whole quads gathered so far.
    template <typename Sink>
    bool flush(Sink&& sink)
    {
        const size_t quads = m_pending / 4 * 4;
        if (quads == 0)
            return true;
        const int bytes = EVP_DecodeBlock(m_decoded.data(), m_letters.data(), int(quads));
        if (bytes != int(quads / 4 * 3)) {
            reportStepFailure(false);
            return false;
        }
        if (!open(m_decoded.data(), bytes, sink))
            return false;
        m_pending -= quads;
        std::memmove(m_letters.data(), m_letters.data() + quads, m_pending);
        return true;
    }

    CipherCtx m_ctx;
    std::vector<unsigned char> m_letters = std::vector<unsigned char>(kBase64Chunk);
    std::vector<unsigned char> m_decoded = std::vector<unsigned char>(kBase64Chunk / 4 * 3);
    std::vector<unsigned char> m_plain = std::vector<unsigned char>(kBase64Chunk / 4 * 3 + 2 * kDesBlock);
    size_t m_pending = 0;
};

// Bytes at the end of `bytes` that start a UTF-8 sequence not complete yet.
int incompleteUtf8Tail(const char* bytes, int size)
{
    for (int back = 1; back <= 3 && back <= size; ++back) {
        const auto c = static_cast<unsigned char>(bytes[size - back]);
        if ((c & 0xC0) == 0x80)
            continue;    // a continuation byte: look further back
        const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return back < length ? back : 0;
    }
    return 0;
}

// Seals and writes the Base64 text straight into the result, one chunk at a
// time, so neither a full UTF-8 copy nor a full cipher or Base64 byte copy
// is ever held.
bool sealToBase64(const QString& plain, const QByteArray& key, QString& result)
{
    result.clear();
    PieceSealer sealer;
    if (!sealer.start(key))
        return false;

    // Exact for ASCII text; other text grows the result as needed.
    const qint64 asciiChars = ((qint64(plain.size()) / kDesBlock + 1) * kDesBlock + 2) / 3 * 4;
    if (asciiChars > kMaxTextChars) {
        qWarning() << stepName(true) << "input too large";
        return false;
    }
    result.reserve(int(asciiChars));
    auto append = [&result](const char* chars, int n) {
        if (qint64(result.size()) + n > kMaxTextChars) {
            qWarning() << stepName(true) << "input too large";
            return false;
        }
        result.append(QLatin1String(chars, n));
        return true;
    };

    const int size = plain.size();
    for (int offset = 0; offset < size;) {
        int n = qMin(kTextChunk, size - offset);
        // Keep a surrogate pair in one chunk.
        if (offset + n < size && plain.at(offset + n - 1).isHighSurrogate())
            --n;
        const QByteArray utf8 = plain.midRef(offset, n).toUtf8();
        if (!sealer.feed(reinterpret_cast<const unsigned char*>(utf8.constData()), utf8.size(), append)) {
            result.clear();
            return false;
        }
        offset += n;
    }
    if (!sealer.finish(append)) {
        result.clear();
        return false;
    }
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

bool mailDES::encryptToBase64(const QByteArray& plain, const QByteArray& key, QByteArray& out)
{
    const qint64 chars = (qint64(plain.size()) / kDesBlock + 1) * kDesBlock / 3 * 4 + 4;
    if (qint64(out.size()) + chars > INT_MAX - 64) {
        qWarning() << stepName(true) << "input too large";
        return false;
    }
    PieceSealer sealer;
    if (!sealer.start(key))
        return false;
    const int before = out.size();
    out.reserve(int(before + chars));
    auto append = [&out](const char* c, int n) {
        out.append(c, n);
        return true;
    };
    const auto* p = reinterpret_cast<const unsigned char*>(plain.constData());
    for (int offset = 0; offset < plain.size(); offset += PieceSealer::maxPiece) {
        if (!sealer.feed(p + offset, qMin(PieceSealer::maxPiece, plain.size() - offset), append)) {
            out.truncate(before);
            return false;
        }
    }
    if (!sealer.finish(append)) {
        out.truncate(before);
        return false;
    }
    return true;
}

bool mailDES::decryptBase64(const QByteArray& base64, const QByteArray& key, QByteArray& out)
{
    out.clear();
    PieceOpener opener;
    if (!opener.start(key))
        return false;
    out.reserve(base64.size() / 4 * 3 + kDesBlock);
    auto append = [&out](const char* c, int n) {
        out.append(c, n);
        return true;
    };
    if (!opener.feed(base64.constData(), base64.size(), append) || !opener.finish(append)) {
        out.clear();
        return false;
    }
    return true;
}

namespace {
// Reads the input in pieces of the given size through a sealer or opener
// into the output; a device that stays silent 30 s ends the input.
template <class Worker, class Feed>
bool pumpStream(QIODevice& in, QIODevice& out, Worker& worker, size_t pieceSize, Feed feed)
{
    auto write = [&out](const char* c, int n) { return out.write(c, n) == n; };
    std::vector<char> piece(pieceSize);
    for (;;) {
        const qint64 n = in.read(piece.data(), qint64(piece.size()));
        if (n < 0)
            return false;
        if (n == 0 && (in.atEnd() || !in.waitForReadyRead(30000)))
            break;
        if (n > 0 && !feed(worker, piece.data(), int(n), write))
            return false;
    }
    return worker.finish(write);
}
} // namespace

bool mailDES::sealStream(QIODevice& in, QIODevice& out, const QByteArray& key)
{
    PieceSealer sealer;
    if (!sealer.start(key))
        return false;
    return pumpStream(in, out, sealer, PieceSealer::maxPiece, [](PieceSealer& w, const char* c, int n, auto& write) {
        return w.feed(reinterpret_cast<const unsigned char*>(c), n, write);
    });
}

bool mailDES::openStream(QIODevice& in, QIODevice& out, const QByteArray& key)
{
    PieceOpener opener;
    if (!opener.start(key))
        return false;
    return pumpStream(in, out, opener, kBase64Chunk,
                      [](PieceOpener& w, const char* c, int n, auto& write) { return w.feed(c, n, write); });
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
    // Characters outside the Base64 alphabet are skipped. The opened pieces
    // are decoded as they come, so the opened bytes are never held whole
    // beside the result. A piece is cut before a sequence it ends in the
    // middle of, and only the first piece may lose a byte-order mark, so the
    // text is exactly what QString::fromUtf8 makes of the whole bytes.
    QString plain;
    PieceOpener opener;
    bool done = opener.start(key.toUtf8());
    if (done) {
        plain.reserve(cipherText.size() / 4 * 3 + kDesBlock);
        QByteArray carry;
        bool first = true;
        auto decode = [&plain, &first](const char* c, int n) {
            if (!first && n >= 3 && std::memcmp(c, "\xEF\xBB\xBF", 3) == 0) {
                plain.append(QChar(0xFEFF));
                c += 3;
                n -= 3;
            }
            first = false;
            plain.append(QString::fromUtf8(c, n));
        };
        auto append = [&carry, &decode](const char* c, int n) {
            // Only a piece after a cut sequence is joined to its start.
            QByteArray joined;
            if (!carry.isEmpty()) {
                joined = carry + QByteArray::fromRawData(c, n);
                c = joined.constData();
                n = joined.size();
            }
            const int keep = incompleteUtf8Tail(c, n);
            if (n > keep)
                decode(c, n - keep);
            carry = QByteArray(c + n - keep, keep);
            return true;
        };
        done = opener.feed(cipherText.constData(), cipherText.size(), append) && opener.finish(append);
        if (done && !carry.isEmpty())
            decode(carry.constData(), carry.size());
    }
    if (ok)
        *ok = done;
    if (!done)
        return QString();
    plain.squeeze();
    return plain;
}
