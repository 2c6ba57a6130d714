#pragma once
// RSA keys from the bare Base64 bodies the account server hands out, and the
// two block operations of the encrypted-mail format: the sender seals a short
// text with its private key (PKCS #1 v1.5 type 1, no digest), a reader opens
// it with the sender's public key. Build one on the stack per operation.

#include <QObject>
#include <QString>

typedef struct evp_pkey_st EVP_PKEY;

class mailRSA : public QObject
{
    Q_OBJECT
public:
    mailRSA();
    ~mailRSA() override;

    // Load a PKCS #1 RSAPrivateKey body / an X.509 SubjectPublicKeyInfo body
    // (one line or lines of 64). Always 0; the key of that kind is held
    // afterwards, or none after a failure (which is logged).
    int open_prikey(const QString& body);
    int open_pubkey(const QString& body);

    // Base64 of one key-size block; empty when the key does not load or the
    // data is longer than the key size less 11 bytes.
    QString prikey_encrypt(const QString& data, const QString& privateKeyBody);
    // The opened text up to its first zero byte; empty when the key does not
    // load, the block does not belong to this key or is damaged.
    QString pubkey_decrypt(const QString& sealed, const QString& publicKeyBody);

    bool hasPrivateKey() const { return m_privateKey != nullptr; }
    bool hasPublicKey() const { return m_publicKey != nullptr; }

    // The body broken into lines of 64 characters; line feeds already in
    // place are kept.
    static QByteArray wrapKeyBody(const QByteArray& body);

private:
    EVP_PKEY* m_publicKey = nullptr;
    EVP_PKEY* m_privateKey = nullptr;
};
