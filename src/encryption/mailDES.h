#pragma once
// Single DES in ECB mode with PKCS #7 padding over text; the cipher text is
// standard Base64. Other clients of the deployment read these values, so the
// bytes must not change. Stateless: build one on the stack where needed.

#include <QByteArray>
#include <QString>

class QIODevice;

class mailDES
{
public:
    mailDES();

    // Seals the UTF-8 bytes of `plain` under the first 8 UTF-8 bytes of `key`.
    // Never returns the empty text on success (an empty plain text seals to one
    // padding block). On failure returns the empty text, logs, and sets *ok to
    // false.
    QString des_encrypt(const QString& plain, const QString& key, bool* ok = nullptr) const;

    // Opens a Base64 cipher text (characters outside the alphabet are skipped)
    // and reads the bytes as UTF-8. A wrong key, a damaged text or a text
    // shorter than one block is a failure: the empty text, a log line and
    // *ok false. The empty result with *ok true is a sealed empty text.
    QString des_decrypt(const QString& cipherText, const QString& key, bool* ok = nullptr) const;

    // Byte forms of the two steps, without Base64, for callers that seal
    // large data. `key` must hold at least 8 bytes; the first 8 are used.
    static bool encryptBytes(const QByteArray& plain, const QByteArray& key, QByteArray& out);
    static bool decryptBytes(const QByteArray& cipher, const QByteArray& key, QByteArray& out);

    // Piecewise forms for large data, so that no whole intermediate copy is
    // held. encryptToBase64 appends the standard Base64 (no line breaks) of
    // encryptBytes(plain) to `out`; decryptBase64 opens such a text, skipping
    // characters outside the alphabet as QByteArray::fromBase64 does, into
    // `out`. On failure `out` is left empty (decrypt) or as it was (encrypt).
    static bool encryptToBase64(const QByteArray& plain, const QByteArray& key, QByteArray& out);
    static bool decryptBase64(const QByteArray& base64, const QByteArray& key, QByteArray& out);

    // Device to device: the bytes of `in` (for text, its UTF-8) sealed into
    // Base64 on `out`, the same bytes des_encrypt gives; and back. Memory
    // stays a few pieces, whatever the size. A failure may leave part of the
    // output written.
    static bool sealStream(QIODevice& in, QIODevice& out, const QByteArray& key);
    static bool openStream(QIODevice& in, QIODevice& out, const QByteArray& key);
};
