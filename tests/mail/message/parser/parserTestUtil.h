#pragma once
// Small helpers shared by the parser tests.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace parsertest {

inline QString corpusDir()
{
    return QStringLiteral(TAVIX_TEST_DATA_DIR "/mail");
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

inline QByteArray corpusMail(const QString& name)
{
    return readFile(corpusDir() + QLatin1Char('/') + name);
}

// File names directly inside a folder, sorted.
inline QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

inline void emptyFolder(const QString& dir)
{
    QDir d(dir);
    for (const QString& f : d.entryList(QDir::Files | QDir::Hidden))
        d.remove(f);
}

struct KeyPair
{
    QString publicBody;
    QString privateBody;
};

// PEM text without its boundary lines and line breaks: the form the
// account server hands out.
inline QString pemBody(BIO* bio)
{
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    QString body;
    for (const QByteArray& line : QByteArray(data, int(len)).split('\n'))
        if (!line.startsWith("-----"))
            body += QString::fromLatin1(line.trimmed());
    return body;
}

// A fresh 1024-bit pair for one test run; never a committed key.
inline KeyPair makeKeyPair()
{
    KeyPair pair;
    EVP_PKEY* key = EVP_RSA_gen(1024);
    if (!key)
        return pair;
    BIO* priv = BIO_new(BIO_s_mem());
    BIO* pub = BIO_new(BIO_s_mem());
    if (PEM_write_bio_PrivateKey_traditional(priv, key, nullptr, nullptr, 0, nullptr, nullptr) == 1
        && PEM_write_bio_PUBKEY(pub, key) == 1) {
        pair.privateBody = pemBody(priv);
        pair.publicBody = pemBody(pub);
    }
    BIO_free(priv);
    BIO_free(pub);
    EVP_PKEY_free(key);
    return pair;
}

} // namespace parsertest
