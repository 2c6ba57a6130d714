// Digests, the file-server signature form, filler strings and participant keys.
#include "public/getUserAccountInfo.h"

#include <QCryptographicHash>
#include <QSet>
#include <QtTest>

// Compares the text helpers of getUserAccountInfo with fixed expected values: MD5 digests, HMAC
// signatures, random filler and the key made from a list of mail addresses. A slot ending in _data
// fills a table, and Qt Test then runs the slot of the same name once for each row. The random
// strings have no fixed answer, so their length, alphabet and variety are checked instead. The
// class keeps no fields, so no case depends on another having run first.
class TestDigests : public QObject
{
    Q_OBJECT
private slots:
    void md5_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hex");
        // RFC 1321 test suite.
        QTest::newRow("empty") << QString() << QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
        QTest::newRow("abc") << QStringLiteral("abc") << QStringLiteral("900150983cd24fb0d6963f7d28e17f72");
        QTest::newRow("message digest") << QStringLiteral("message digest")
                                        << QStringLiteral("f96b697d7cb7938d525a2f31aaf161d0");
        // Local 8-bit bytes are GBK: U+4E2D is D6 D0 there, not UTF-8's E4 B8 AD.
        QTest::newRow("gbk bytes") << QStringLiteral("中") << QStringLiteral("5301da37e5ffca1823a5cef67488d4bf");
    }
    void md5()
    {
        // QFETCH finds a column by name and type, so this variable must match its addColumn call
        // in both.
        QFETCH(QString, text);
        QFETCH(QString, hex);
        QCOMPARE(getUserAccountInfo::getMd5Hex(text), hex);
        // The middle form drops the first 8 and the last 8 of the 32 hex digits.
        QCOMPARE(getUserAccountInfo::getMd5MiddleHex(text), hex.mid(8, 16));
    }

    void md5mid16OfAbc()
    {
        // A literal answer, so this case does not lean on the mid(8, 16) step used above: 90015098
        // 3cd24fb0d6963f7d 28e17f72 keeps its middle part.
        QCOMPARE(getUserAccountInfo::getMd5MiddleHex(QStringLiteral("abc")), QStringLiteral("3cd24fb0d6963f7d"));
    }

    void signature_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("signature");
        // RFC 2202 HMAC-SHA1 cases, digests in Base64 with '+' and '/' deleted.
        QTest::newRow("rfc2202-1") << QByteArray(20, '\x0b') << QByteArray("Hi There")
                                   << QByteArray("thcxhlUFcmTii8C2zeMjvFGvgA=");
        // A 20-byte digest takes 28 Base64 characters. This one begins EF FC DF, which encodes as
        // "7/zf"; deleting the '/' leaves "7zf" and 27 characters in all. A signature in this form
        // therefore varies in length and cannot be decoded back to the digest.
        QTest::newRow("rfc2202-2") << QByteArray("Jefe") << QByteArray("what do ya want for nothing?")
                                   << QByteArray("7zfauXrL6LSdBbV8YTfnCWafHk=");
        // This digest has no '+' or '/' in its Base64, so all 28 characters stay.
        QTest::newRow("rfc2202-3") << QByteArray(20, '\xaa') << QByteArray(50, '\xdd')
                                   << QByteArray("El1zQrmsEc2Ro5r0iqF7T2PxddM=");
        QTest::newRow("rfc2202-4") << QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10111213141516171819")
                                   << QByteArray(50, '\xcd') << QByteArray("TJAH9AJiUMa8hBT5v1DIbC1yNdo=");
        QTest::newRow("rfc2202-5") << QByteArray(20, '\x0c') << QByteArray("Test With Truncation")
                                   << QByteArray("TBoDQktV4Hn8nvh1Yu5MkqaWgQ=");
        // At 80 bytes the key is longer than the 64-byte SHA-1 block, which takes the path where
        // the key is hashed first.
        QTest::newRow("rfc2202-6") << QByteArray(80, '\xaa')
                                   << QByteArray("Test Using Larger Than Block-Size Key - Hash Key First")
                                   << QByteArray("qkrl4VJy0A6VcFY3zoo7Ve1AIRI=");
        QTest::newRow("rfc2202-7") << QByteArray(80, '\xaa')
                                   << QByteArray("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data")
                                   << QByteArray("6OmdD0UjfXhta7qnllx4CLvGpE=");
    }
    void signature()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, signature);
        QCOMPARE(getUserAccountInfo::getHmacSha1Signature(key, message), signature);
    }

    void signatureKeyAtBlockSize()
    {
        // Byte i is (7i + 1) mod 256, giving 1, 8, 15 and so on with no repeats at these lengths.
        // keyOf(65) is keyOf(64) plus one byte, so the two keys differ in nothing but crossing the
        // block size.
        auto keyOf = [](int n) {
            QByteArray k;
            for (int i = 0; i < n; ++i)
                k.append(char((i * 7 + 1) & 0xff));
            return k;
        };
        const QByteArray msg("boundary");
        // Reference values from an independent HMAC implementation.
        QCOMPARE(getUserAccountInfo::getHmacSha1Signature(keyOf(64), msg), QByteArray("fwkQiidq2cNONoSvukuYIwYJLdM="));
        QCOMPARE(getUserAccountInfo::getHmacSha1Signature(keyOf(65), msg), QByteArray("kryEs4VOwK6slnX7XswWJV8LDI="));
        // A key over 64 bytes acts as its SHA-1 digest; one of 64 does not.
        const QByteArray k65 = keyOf(65), k64 = keyOf(64);
        QCOMPARE(getUserAccountInfo::getHmacSha1Signature(k65, msg),
                 getUserAccountInfo::getHmacSha1Signature(QCryptographicHash::hash(k65, QCryptographicHash::Sha1), msg));
        QVERIFY(getUserAccountInfo::getHmacSha1Signature(k64, msg)
                != getUserAccountInfo::getHmacSha1Signature(QCryptographicHash::hash(k64, QCryptographicHash::Sha1), msg));
    }

    void randomStringLength_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("expected");
        // A length below zero gives an empty string, just as zero does.
        QTest::newRow("negative") << -5 << 0;
        QTest::newRow("zero") << 0 << 0;
        QTest::newRow("one") << 1 << 1;
        QTest::newRow("filler") << 37 << 37;
    }
    void randomStringLength()
    {
        QFETCH(int, length);
        QFETCH(int, expected);
        QCOMPARE(getUserAccountInfo::getRandomString(length).size(), expected);
    }

    void randomStringAlphabet()
    {
        // Ten digits and 23 capitals; A, F and X are absent and would fail the check below.
        const QString alphabet = QStringLiteral("0123456789BCDEGHIJKLMNOPQRSTUVWYZ");
        const QString s = getUserAccountInfo::getRandomString(20000);
        QSet<QChar> seen;
        for (QChar c : s) {
            QVERIFY2(alphabet.contains(c), qPrintable(QStringLiteral("unexpected %1").arg(c)));
            seen.insert(c);
        }
        // 20000 draws leave none of the 33 characters out (chance about 1e-260).
        QCOMPARE(seen.size(), alphabet.size());
        // Two calls in a row must differ. With 33 to the power 32 possible strings, a chance match
        // is out of the question if the draws are even.
        QVERIFY(getUserAccountInfo::getRandomString(32) != getUserAccountInfo::getRandomString(32));
    }

    void participantKey_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("key");
        // The addresses are joined with nothing between them, in sorted order, so the order in
        // which a list names people does not change the key.
        const QString sorted = QStringLiteral("ann@mail.testbob@mail.test");
        QTest::newRow("sorted and joined") << QStringLiteral("bob@mail.test;ann@mail.test") << sorted;
        // Splitting at both ',' and ';' gives bob, ann, bob, ann and an empty last entry. The
        // names and quotes around the addresses go, each address counts once, and the empty entry
        // adds nothing.
        QTest::newRow("display names, ',' and repeats")
            << QStringLiteral("Bob Lee <bob@mail.test>, \"Ann\" <ann@mail.test>;bob@mail.test;ann@mail.test,") << sorted;
        QTest::newRow("blank entry adds nothing") << QStringLiteral("bob@mail.test;   ;ann@mail.test") << sorted;
        // Addresses that differ in case count as two, and 'A' (41 hex) sorts before 'a' (61 hex).
        QTest::newRow("case kept, capital first")
            << QStringLiteral("ann@mail.test;Ann@mail.test") << QStringLiteral("Ann@mail.testann@mail.test");
        // In the second entry everything from the line break on is lost, including " extra".
        QTest::newRow("text after '>' and CR LF dropped")
            << QStringLiteral("<bob@mail.test> (work);ann@mail.test\r\n extra") << sorted;
        QTest::newRow("every '<' removed") << QStringLiteral("x <<bob@mail.test>") << QStringLiteral("bob@mail.test");
        QTest::newRow("empty list") << QString() << QString();
        // A list without an address gives an empty key, not an error, so callers must be ready for
        // one.
        QTest::newRow("separators only") << QStringLiteral(";,;") << QString();
    }
    void participantKey()
    {
        QFETCH(QString, list);
        QFETCH(QString, key);
        QCOMPARE(getUserAccountInfo::getDESKeyOfUserNamePart(list), key);
    }
};

QTEST_GUILESS_MAIN(TestDigests)
#include "tst_digests.moc"
