// RSA key loading and the sealed content-key block, with key pairs generated
// here at run time.
#include "encryption/mailRSA.h"

#include <QtTest>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace {

// Filled by makeRsa. The two bodies are set together, so a non-empty privateBody means publicBody
// is there too, and all members stay empty when the key could not be made or written.
struct KeyPair {
    QString privateBody; // PKCS #1, one line
    QString publicBody;  // SubjectPublicKeyInfo, one line
    QByteArray n, e;     // modulus and exponent, big-endian
};

// Takes the PEM armour off: the BEGIN and END lines go and the Base64 lines between are joined. It
// needs at least those two lines in the BIO, so callers use it only after a successful write.
// Empty parts are skipped because the newline after END would otherwise give a last empty entry,
// and removeLast would drop that and leave the END line in the body.
QString bodyOf(BIO* bio)
{
    char* data = nullptr;
    // data points into the BIO's own buffer, so the text has to be copied into the QString before
    // the caller frees the BIO.
    const long len = BIO_get_mem_data(bio, &data);
    QString pem = QString::fromLatin1(data, int(len));
    QStringList lines = pem.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.removeFirst();
    lines.removeLast();
    return lines.join(QString());
}

// Starting from a null bn makes OpenSSL allocate the number, which is then freed here. The result
// has no leading zero bytes: an exponent of 65537 comes out as the three bytes 01 00 01.
QByteArray bnParam(EVP_PKEY* key, const char* name)
{
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &bn) != 1)
        return QByteArray();
    QByteArray out(BN_num_bytes(bn), '\0');
    BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
    BN_free(bn);
    return out;
}

KeyPair makeRsa(unsigned bits)
{
    KeyPair kp;
    // The key size travels as a variadic argument that OpenSSL reads as size_t. Without the cast
    // an unsigned would be passed, which has another width on 64-bit platforms.
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(bits));
    if (!key)
        return kp;
    BIO* priv = BIO_new(BIO_s_mem());
    BIO* pub = BIO_new(BIO_s_mem());
    // "Traditional" is the PKCS #1 RSAPrivateKey structure.
    if (PEM_write_bio_PrivateKey_traditional(priv, key, nullptr, nullptr, 0, nullptr, nullptr) == 1
        && PEM_write_bio_PUBKEY(pub, key) == 1) {
        kp.privateBody = bodyOf(priv);
        kp.publicBody = bodyOf(pub);
        kp.n = bnParam(key, OSSL_PKEY_PARAM_RSA_N);
        kp.e = bnParam(key, OSSL_PKEY_PARAM_RSA_E);
    }
    BIO_free(priv);
    BIO_free(pub);
    EVP_PKEY_free(key);
    return kp;
}

// A well-formed SubjectPublicKeyInfo that holds an EC key, so a loader can refuse it only for its
// algorithm and not for its encoding. Empty when the key could not be made.
QString ecPublicBody()
{
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    BIO* pub = BIO_new(BIO_s_mem());
    QString body;
    if (key && PEM_write_bio_PUBKEY(pub, key) == 1)
        body = bodyOf(pub);
    BIO_free(pub);
    EVP_PKEY_free(key);
    return body;
}

// Puts breaks between the pieces and none at the end: 130 characters become lines of 64, 64 and 2.
QString wrap64(const QString& body)
{
    QStringList lines;
    for (int i = 0; i < body.size(); i += 64)
        lines << body.mid(i, 64);
    return lines.join(QLatin1Char('\n'));
}

// The characters run from '!' (33) to 'z' (122) and then start over. All are single-byte ASCII, so
// n characters are exactly n bytes to seal, and none is zero, which would cut the opened text
// short.
QString asciiData(int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s.append(QLatin1Char(char('!' + i % 90)));
    return s;
}

QStringList g_log;
QtMessageHandler g_previous = nullptr;
// Qt takes a plain function as message handler, hence the file-scope list and pointer. Each
// message is also passed on, so that QtTest still sees and prints it.
void collect(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    g_log << msg;
    if (g_previous)
        g_previous(type, ctx, msg);
}

} // namespace

// a1024 serves most cases, b1024 is the key that does not match it, and a2048 gives the size
// limits a second key length.
class TestMailRSA : public QObject
{
    Q_OBJECT
    KeyPair a1024, b1024, a2048;

private slots:
    // Key generation is slow, so the pairs are made once. The cases only read them.
    void initTestCase()
    {
        a1024 = makeRsa(1024);
        b1024 = makeRsa(1024);
        a2048 = makeRsa(2048);
        QVERIFY(!a1024.privateBody.isEmpty() && !b1024.publicBody.isEmpty() && !a2048.privateBody.isEmpty());
        // The body must be one line and longer than 64 characters, or the "one line" and "lines of
        // 64" rows of keyBodiesLoad would test the same text.
        QVERIFY(a1024.privateBody.size() > 64 && !a1024.privateBody.contains(QLatin1Char('\n')));
    }
    // Runs before each data row as well, so a case finds only its own messages in g_log.
    void init()
    {
        g_log.clear();
        g_previous = qInstallMessageHandler(collect);
    }
    void cleanup() { qInstallMessageHandler(g_previous); }

    void wrapping_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("wrapped");
        const QByteArray l64(64, 'A'), l1("B");
        QTest::newRow("64: unchanged") << l64 << l64;
        QTest::newRow("65: break after 64") << l64 + l1 << l64 + '\n' + l1;
        QTest::newRow("128: no trailing break") << l64 + l64 << l64 + '\n' + l64;
        QTest::newRow("130: two breaks") << l64 + l64 + "CD" << l64 + '\n' + l64 + '\n' + "CD";
        QTest::newRow("already wrapped") << l64 + '\n' + l64 + '\n' + "CD" << l64 + '\n' + l64 + '\n' + "CD";
        QTest::newRow("short") << QByteArray("abc") << QByteArray("abc");
    }
    void wrapping()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, wrapped);
        QCOMPARE(mailRSA::wrapKeyBody(body), wrapped);
    }

    void keyBodiesLoad_data()
    {
        QTest::addColumn<bool>("lines");
        QTest::newRow("one line") << false;
        QTest::newRow("lines of 64") << true;
    }
    void keyBodiesLoad()
    {
        QFETCH(bool, lines);
        mailRSA rsa;
        rsa.open_prikey(lines ? wrap64(a1024.privateBody) : a1024.privateBody);
        rsa.open_pubkey(lines ? wrap64(a1024.publicBody) : a1024.publicBody);
        QVERIFY(rsa.hasPrivateKey());
        QVERIFY(rsa.hasPublicKey());
    }

    // Each loader gets the body of the other kind. It must return 0, hold no key and log the
    // failure, and the one-call seal and open functions must answer such a key with an empty
    // string.
    void wrongKindFailsAndIsLogged()
    {
        mailRSA rsa;
        QCOMPARE(rsa.open_prikey(a1024.publicBody), 0);
        QVERIFY(!rsa.hasPrivateKey());
        QVERIFY(!g_log.filter(QStringLiteral("load private key failed[")).isEmpty());
        QCOMPARE(rsa.open_pubkey(a1024.privateBody), 0);
        QVERIFY(!rsa.hasPublicKey());
        // The pattern wants at least one character between the brackets, so a message without a
        // reason fails here.
        QVERIFY(!g_log.filter(QRegularExpression(QStringLiteral("^load public key failed\\[.+\\]$"))).isEmpty());

        QCOMPARE(mailRSA().prikey_encrypt(QStringLiteral("3cd24fb0d6963f7d"), a1024.publicBody), QString());
        const QString sealed = mailRSA().prikey_encrypt(QStringLiteral("3cd24fb0d6963f7d"), a1024.privateBody);
        QCOMPARE(mailRSA().pubkey_decrypt(sealed, a1024.privateBody), QString());
        // Key material never reaches the log.
        for (const QString& line : qAsConst(g_log))
            QVERIFY(!line.contains(a1024.privateBody.mid(80, 40)));
    }

    void nonRsaPublicKeyIsRefused()
    {
        const QString ec = ecPublicBody();
        QVERIFY(!ec.isEmpty());
        mailRSA rsa;
        rsa.open_pubkey(ec);
        QVERIFY(!rsa.hasPublicKey());
    }

    // Both keys are loaded first. A failed load then drops the earlier key of its own kind and
    // leaves the other kind in place.
    void failedLoadLeavesOtherKind()
    {
        mailRSA rsa;
        rsa.open_pubkey(a1024.publicBody);
        rsa.open_prikey(a1024.privateBody);
        rsa.open_prikey(QStringLiteral("bm90IGEga2V5"));
        QVERIFY(!rsa.hasPrivateKey());
        QVERIFY(rsa.hasPublicKey());
        rsa.open_pubkey(QStringLiteral("bm90IGEga2V5"));
        QVERIFY(!rsa.hasPublicKey());
    }

    // PKCS #1 v1.5 padding takes 11 bytes of the block: 128 - 11 = 117 for 1024 bits and 256 - 11
    // = 245 for 2048. One byte more must fail, not be split or cut.
    void sealLimits_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("seals");
        QTest::newRow("1024: content key") << 1024 << 16 << true;
        QTest::newRow("1024: empty data") << 1024 << 0 << true;
        QTest::newRow("1024: 117 bytes") << 1024 << 117 << true;
        QTest::newRow("1024: 118 bytes") << 1024 << 118 << false;
        QTest::newRow("2048: 245 bytes") << 2048 << 245 << true;
        QTest::newRow("2048: 246 bytes") << 2048 << 246 << false;
    }
    void sealLimits()
    {
        QFETCH(int, bits);
        QFETCH(int, length);
        QFETCH(bool, seals);
        const KeyPair& kp = bits == 1024 ? a1024 : a2048;
        const QString data = asciiData(length);
        // Sealing and opening each use a new mailRSA, so the opening cannot lean on a key left
        // from the sealing.
        const QString sealed = mailRSA().prikey_encrypt(data, kp.privateBody);
        if (!seals) {
            QCOMPARE(sealed, QString());
            return;
        }
        // One key-size block: 1024 bits give 128 bytes, 172 Base64 characters.
        QCOMPARE(QByteArray::fromBase64(sealed.toLatin1()).size(), bits / 8);
        // Base64 length with its padding: for 2048 bits (256 + 2) / 3 * 4 = 344.
        QCOMPARE(sealed.size(), (bits / 8 + 2) / 3 * 4);
        // An opened empty text looks the same as a failed opening, so the round trip is compared
        // only when there is data.
        if (length > 0)
            QCOMPARE(mailRSA().pubkey_decrypt(sealed, kp.publicBody), data);
    }

    void sealedBlockIsTypeOnePadding()
    {
        // Independent check of the block: s^e mod n must be 00 01 FF.. 00 data.
        const QByteArray data("3cd24fb0d6963f7d");
        const QString sealed = mailRSA().prikey_encrypt(QString::fromLatin1(data), a1024.privateBody);
        const QByteArray s = QByteArray::fromBase64(sealed.toLatin1());
        QCOMPARE(s.size(), 128);

        BN_CTX* bctx = BN_CTX_new();
        auto bn = [](const QByteArray& b) {
            return BN_bin2bn(reinterpret_cast<const unsigned char*>(b.constData()), b.size(), nullptr);
        };
        BIGNUM *bs = bn(s), *be = bn(a1024.e), *bnn = bn(a1024.n), *m = BN_new();
        QVERIFY(BN_mod_exp(m, bs, be, bnn, bctx) == 1);
        // The leading 00 of the block vanishes in a number. BN_bn2binpad puts it back by filling
        // up to 128 bytes.
        QByteArray em(128, '\0');
        BN_bn2binpad(m, reinterpret_cast<unsigned char*>(em.data()), em.size());
        BN_free(bs); BN_free(be); BN_free(bnn); BN_free(m); BN_CTX_free(bctx);

        // 00 01 and the separating 00 take 3 bytes and the data 16, which leaves 128 - 3 - 16 =
        // 109 bytes of FF.
        const QByteArray expected = QByteArray::fromHex("0001") + QByteArray(128 - 3 - data.size(), '\xff')
            + QByteArray(1, '\0') + data;
        QCOMPARE(em.toHex(), expected.toHex());
        // Type 1 padding has no random part: the same data seals the same way.
        QCOMPARE(mailRSA().prikey_encrypt(QString::fromLatin1(data), a1024.privateBody), sealed);
    }

    void openFailures_data()
    {
        QTest::addColumn<QString>("sealedKind");
        QTest::newRow("mismatched public key") << QStringLiteral("other key");
        QTest::newRow("block longer than key") << QStringLiteral("129 bytes");
        QTest::newRow("damaged block") << QStringLiteral("damaged");
        QTest::newRow("not Base64 of anything") << QStringLiteral("empty");
    }
    // Starts from a good block and changes one thing per row. The zero byte put in front leaves
    // the block's number as it was, so that row fails on length alone, while the flipped bit
    // changes the whole result and with it the padding.
    void openFailures()
    {
        QFETCH(QString, sealedKind);
        const QString sealed = mailRSA().prikey_encrypt(QStringLiteral("3cd24fb0d6963f7d"), a1024.privateBody);
        QByteArray block = QByteArray::fromBase64(sealed.toLatin1());
        QString publicBody = a1024.publicBody;
        if (sealedKind == QLatin1String("other key"))
            publicBody = b1024.publicBody;
        else if (sealedKind == QLatin1String("129 bytes"))
            block.prepend('\0');
        else if (sealedKind == QLatin1String("damaged"))
            block[60] = char(block.at(60) ^ 0x01);
        else
            block.clear();
        QCOMPARE(mailRSA().pubkey_decrypt(QString::fromLatin1(block.toBase64()), publicBody), QString());
    }

    // All seven characters are sealed, but the opened text ends before the zero, so "def" is lost.
    void openedTextStopsAtZero()
    {
        QString data = QStringLiteral("abc");
        data.append(QChar(0));
        data.append(QStringLiteral("def"));
        const QString sealed = mailRSA().prikey_encrypt(data, a1024.privateBody);
        QVERIFY(!sealed.isEmpty());
        QCOMPARE(mailRSA().pubkey_decrypt(sealed, a1024.publicBody), QStringLiteral("abc"));
    }
};

QTEST_GUILESS_MAIN(TestMailRSA)
#include "tst_mailRSA.moc"
