// Known answers, failure reporting and the stored-value form of the DES cipher.
#include "encryption/digests.h"
#include "encryption/mailDES.h"
#include "public/constants.h"
#include "public/getUserAccountInfo.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QtTest>

namespace {
// Text known answers were produced independently with
//   printf '%s' "$PLAIN" | openssl enc -des-ecb -K 6b3359233970517a -a -A
// (key bytes "k3Y#9pQz", legacy provider).
const QString kKey = QStringLiteral("k3Y#9pQz");

// Messages logged since the last init(), searched by the cases that check error reports.
QStringList g_log;
// The handler that was active before init(); collect() passes messages on to it and cleanup() puts
// it back.
QtMessageHandler g_previous = nullptr;
void collect(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    g_log << msg;
    // Passing the message on keeps it in the normal test output as well.
    if (g_previous)
        g_previous(type, ctx, msg);
}
} // namespace

// Checks DES sealing and opening against fixed cipher texts, then checks the other forms against
// each other: text, raw bytes, Base64 bytes, devices and stored settings values. The whole-buffer
// encryptBytes followed by Qt's toBase64 serves as the reference for the forms that work in
// pieces. Failing calls must return false or clear their status flag, and several cases also
// search the log. The settings key and the captured log are globals, so init() resets both before
// each case and each table row.
class TestMailDES : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Some cases clear or replace this global key, so it is set anew each time; otherwise the
        // result would depend on the order of the cases.
        defaultSettingKey = kKey;
        g_log.clear();
        g_previous = qInstallMessageHandler(collect);
    }
    // Qt Test calls this even when a check has failed and left the slot early, so the handler does
    // not stay installed.
    void cleanup() { qInstallMessageHandler(g_previous); }

    void standardVectors_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("cipherPrefix");
        // FIPS 46 worked example, one block.
        QTest::newRow("fips46") << QByteArray::fromHex("133457799BBCDFF1")
                                << QByteArray::fromHex("0123456789ABCDEF")
                                << QByteArray::fromHex("85E813540F0AB405");
        // FIPS 81 ECB example, three blocks enciphered independently.
        QTest::newRow("fips81-ecb") << QByteArray::fromHex("0123456789abcdef")
                                    << QByteArray("Now is the time for all ")
                                    << QByteArray::fromHex("3fa40e8a984d48156a271787ab8883f9893d51ec4b563b53");
    }
    void standardVectors()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, plain);
        // Covers the blocks made from the plain text itself. For the 24-byte row, 32 bytes come
        // out and the first 24 are compared; the padding block is checked through the size and by
        // opening it.
        QFETCH(QByteArray, cipherPrefix);
        QByteArray sealed;
        QVERIFY(mailDES::encryptBytes(plain, key, sealed));
        // A whole padding block follows input that fills its last block.
        QCOMPARE(sealed.size(), plain.size() + 8);
        QCOMPARE(sealed.left(cipherPrefix.size()).toHex(), cipherPrefix.toHex());
        QByteArray opened;
        QVERIFY(mailDES::decryptBytes(sealed, key, opened));
        QCOMPARE(opened, plain);
    }

    void textKnownAnswers_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("base64");
        QTest::newRow("empty: one padding block") << QString() << QStringLiteral("FeTvdQCLyO4=");
        QTest::newRow("8 bytes: 16 cipher bytes") << QStringLiteral("12345678")
                                                   << QStringLiteral("5Os/XRXbThQV5O91AIvI7g==");
        QTest::newRow("11 bytes") << QStringLiteral("password123") << QStringLiteral("anskwQP1c9+luYM+prCfWV==");
        // Two characters of three bytes and two of one byte make 8 bytes, a full block. The
        // padding block that follows is the same as for "12345678", and since each block is
        // enciphered on its own, both answers end in "V5O91AIvI7g==".
        QTest::newRow("utf-8 plain") << QStringLiteral("密码Ab") << QStringLiteral("hZbgXp8WBZMV5O91AIvI7g==");
    }
    void textKnownAnswers()
    {
        QFETCH(QString, plain);
        QFETCH(QString, base64);
        mailDES des;
        // The flag starts at the opposite of the expected value here and in the other cases, so a
        // call that never writes it is caught.
        bool ok = false;
        QCOMPARE(des.des_encrypt(plain, kKey, &ok), base64);
        QVERIFY(ok);
        ok = false;
        QCOMPARE(des.des_decrypt(base64, kKey, &ok), plain);
        QVERIFY(ok);
    }

    void onlyFirstEightKeyBytesCount()
    {
        mailDES des;
        const QString plain = QStringLiteral("content key");
        QCOMPARE(des.des_encrypt(plain, kKey + QStringLiteral("anything else")), des.des_encrypt(plain, kKey));
        const QString mid = md5mid16(QStringLiteral("abc"));
        QCOMPARE(des.des_encrypt(plain, mid), des.des_encrypt(plain, mid.left(8)));
        // DES ignores the lowest bit of each key byte, so the changed eighth byte must differ in a
        // higher bit to count. 'x' is 78 hex, while hex digits lie in 30 to 39, 41 to 46 and 61 to
        // 66.
        QVERIFY(des.des_encrypt(plain, mid) != des.des_encrypt(plain, mid.left(7) + QLatin1Char('x')));
    }

    void base64NoiseIsSkipped_data()
    {
        QTest::addColumn<QString>("cipher");
        QTest::newRow("blanks and line ends") << QStringLiteral(" anznuLE2\r\nu9+jeRK+\tdvUgZA==\n");
        // A '=' before the end must not stop the decoding; the characters after it still count.
        QTest::newRow("'=' inside") << QStringLiteral("anznuLE2=u9+jeRK+dvUgZA==");
        QTest::newRow("non-Latin-1 character") << QStringLiteral("anznuLE2u9+jeRK+dvUg\u4e2dZA==");
    }
    void base64NoiseIsSkipped()
    {
        QFETCH(QString, cipher);
        bool ok = false;
        QCOMPARE(mailDES().des_decrypt(cipher, kKey, &ok), QStringLiteral("password123"));
        QVERIFY(ok);
    }

    // Long texts are sealed and opened in pieces; the pieces must join
    // exactly wherever their edges fall.
    void longTexts_data()
    {
        QTest::addColumn<QString>("plain");
        auto ascii = [](int n) {
            QString s;
            for (int i = 0; i < n; ++i)
                s.append(QLatin1Char(char('a' + i % 26)));
            return s;
        };
        // The sizes lie just below, on and just above 16384 and 49152. The latter is a multiple of
        // 24, the shortest length at which an 8-byte cipher block and a 3-byte Base64 group end
        // together.
        for (int n : {16383, 16384, 16385, 49151, 49152, 49153, 200003})
            QTest::newRow(qPrintable(QStringLiteral("ascii %1").arg(n))) << ascii(n);
        // The pair takes UTF-16 positions 16383 and 16384, so a cut after 16384 units would part
        // its halves, and each half converted alone would be lost.
        QTest::newRow("surrogate pair across a piece edge")
            << ascii(16383) + QString::fromUtf8("\xF0\x9F\x98\x80") + ascii(30000);
        QString cjk;
        // 40000 characters of three UTF-8 bytes each give 120000 bytes, so lengths counted in
        // characters and in bytes drift apart.
        for (int i = 0; i < 40000; ++i)
            cjk.append(QChar(0x4e00 + i % 500));
        QTest::newRow("three-byte characters") << cjk;
    }
    void longTexts()
    {
        QFETCH(QString, plain);
        mailDES des;
        bool ok = false;
        const QString sealed = des.des_encrypt(plain, kKey, &ok);
        QVERIFY(ok);
        // Same bytes as the whole-buffer cipher followed by Qt's Base64.
        QByteArray reference;
        QVERIFY(mailDES::encryptBytes(plain.toUtf8(), kKey.toUtf8(), reference));
        QCOMPARE(sealed, QString::fromLatin1(reference.toBase64()));

        ok = false;
        QCOMPARE(des.des_decrypt(sealed, kKey, &ok), plain);
        QVERIFY(ok);
        // The same text broken into MIME lines opens the same way.
        QString wrapped;
        // Since 76 is a multiple of 4, these breaks fall between Base64 groups; the last line may
        // be shorter.
        for (int i = 0; i < sealed.size(); i += 76)
            wrapped += sealed.mid(i, 76) + QStringLiteral("\r\n");
        QCOMPARE(des.des_decrypt(wrapped, kKey), plain);
    }

    // The text form decodes the opened bytes piece by piece; whatever the
    // bytes (a byte-order mark, bad or cut-off sequences, characters across
    // piece edges), the text is what QString::fromUtf8 makes of them whole.
    void openedBytesDecodeLikeFromUtf8_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray emoji("\xF0\x9F\x98\x80");
        QByteArray manyEmoji;
        // The one-byte 'x' moves each three-byte character to an offset of 3k + 1. A cut at 49152,
        // a multiple of 3, then falls after the second byte of a character instead of between two.
        QByteArray shifted("x");
        for (int i = 0; i < 60000; ++i) {
            manyEmoji += emoji;
            shifted += "\xE4\xB8\xAD";
        }
        // QString::fromUtf8 drops a leading byte-order mark, so the opened text must be just
        // "hello".
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBFhello");
        // The literal is split because a hex escape takes in every hex digit that follows: "\xFEb"
        // would be read as one escape, not as FE and then 'b'.
        QTest::newRow("bad bytes") << QByteArray("a\xFF\xFE" "b\xC0\xAF" "c");
        QTest::newRow("cut off at the end") << QByteArray("abc\xF0\x9F");
        QTest::newRow("lone continuation bytes") << QByteArray("\x80\x80z");
        QTest::newRow("four-byte characters over many pieces") << manyEmoji;
        QTest::newRow("three-byte characters at every offset") << shifted;
    }
    void openedBytesDecodeLikeFromUtf8()
    {
        QFETCH(QByteArray, bytes);
        QByteArray sealed;
        // Sealed through the byte form, since bytes that are not valid UTF-8 could not pass
        // through a QString unchanged.
        QVERIFY(mailDES::encryptToBase64(bytes, kKey.toUtf8(), sealed));
        bool ok = false;
        const QString opened = mailDES().des_decrypt(QString::fromLatin1(sealed), kKey, &ok);
        QVERIFY(ok);
        QCOMPARE(opened, QString::fromUtf8(bytes));
    }

    // The piecewise byte forms and the device forms give the same bytes as
    // the whole-buffer cipher with Qt's Base64, wherever piece edges fall,
    // and open them again; a large input shows that nothing is lost on the
    // way between pieces.
    void piecewiseAndStreams_data()
    {
        QTest::addColumn<int>("size");
        // The small sizes sit around the empty input and one 8-byte block. The largest, 3145733,
        // leaves 5 bytes in its last block and so needs 3 bytes of padding.
        for (int n : {0, 1, 7, 8, 49151, 49152, 49153, 65535, 65536, 65537, 3 * 1024 * 1024 + 5})
            QTest::newRow(qPrintable(QStringLiteral("%1 bytes").arg(n))) << n;
    }
    void piecewiseAndStreams()
    {
        QFETCH(int, size);
        QByteArray plain(size, Qt::Uninitialized);
        // A fixed start value gives the same bytes on every run, so a failure can be repeated. It
        // must not be zero, because these shifts and XORs would then yield zero forever.
        quint32 x = 2463534242u;
        for (int i = 0; i < size; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            plain[i] = char(x);
        }
        const QByteArray key = kKey.toUtf8();
        QByteArray cipher;
        QVERIFY(mailDES::encryptBytes(plain, key, cipher));
        const QByteArray reference = cipher.toBase64();

        // encryptToBase64 appends to its output: the 7 characters already there must stay in
        // front. A caller reusing a buffer has to clear it first.
        QByteArray sealed("prefix:");
        QVERIFY(mailDES::encryptToBase64(plain, key, sealed));
        QCOMPARE(sealed.size(), reference.size() + 7);
        QVERIFY(sealed == "prefix:" + reference);

        // decryptBase64 replaces its output instead, so the old content must be gone.
        QByteArray opened("stale");
        QVERIFY(mailDES::decryptBase64(reference, key, opened));
        QVERIFY(opened == plain);

        // A QBuffer works on the caller's array without owning it, so the array must outlive the
        // buffer. The devices are opened before they are handed to the stream calls.
        QBuffer in(&plain);
        QByteArray streamed;
        QBuffer out(&streamed);
        QVERIFY(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
        QVERIFY(mailDES::sealStream(in, out, key));
        QVERIFY(streamed == reference);
        in.close();
        // Closed before sealedIn opens the same array for reading.
        out.close();

        QByteArray back;
        QBuffer sealedIn(&streamed);
        QBuffer plainOut(&back);
        QVERIFY(sealedIn.open(QIODevice::ReadOnly) && plainOut.open(QIODevice::WriteOnly));
        QVERIFY(mailDES::openStream(sealedIn, plainOut, key));
        QVERIFY(back == plain);
    }

    // Line breaks, blanks and stray characters in the Base64 are skipped by
    // every opening form, as Qt's lenient decoder skips them.
    void piecewiseOpenSkipsNoise()
    {
        QByteArray plain(100000, 'q');
        // A step of 7 puts one of these letters into each 8-byte block. With 'q' alone all full
        // blocks would encipher alike, and a swapped or repeated block would go unnoticed.
        for (int i = 0; i < plain.size(); i += 7)
            plain[i] = char('a' + i % 26);
        const QByteArray key = kKey.toUtf8();
        QByteArray cipher;
        QVERIFY(mailDES::encryptBytes(plain, key, cipher));
        const QByteArray clean = cipher.toBase64();
        QByteArray noisy;
        // As 76 leaves a remainder of 1 when divided by 3, i % 3 runs 0, 1, 2, 0 from line to
        // line. Every third line, beginning with the first, ends in the mixed noise and the others
        // in CR LF.
        for (int i = 0; i < clean.size(); i += 76)
            noisy += clean.mid(i, 76) + (i % 3 ? "\r\n" : " =*\t\n");
        // Confirms first that the noise leaves the cipher bytes intact, so a later failure belongs
        // to the opening calls.
        QCOMPARE(QByteArray::fromBase64(noisy), cipher);

        QByteArray opened;
        QVERIFY(mailDES::decryptBase64(noisy, key, opened));
        QVERIFY(opened == plain);
        QBuffer in(&noisy);
        QByteArray streamed;
        QBuffer out(&streamed);
        QVERIFY(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
        QVERIFY(mailDES::openStream(in, out, key));
        QVERIFY(streamed == plain);
    }

    void piecewiseOpenFailures_data()
    {
        QTest::addColumn<QByteArray>("base64");
        QTest::addColumn<QByteArray>("key");
        // A wrong key is noticed through the padding of the last block. Roughly one wrong key in
        // 256 gives valid padding by chance, so another key put here may not fail.
        QTest::newRow("wrong key") << QByteArray("anskwQP1c9+luYM+prCfWV==") << QByteArray("wrongkey");
        QTest::newRow("empty") << QByteArray() << kKey.toUtf8();
        // Decodes to 5 bytes, so there is not even one block to open.
        QTest::newRow("less than a block") << QByteArray("anznuLE=") << kKey.toUtf8();
        // "dvUg" became "dwUg", which changes cipher bytes 12 to 14. They belong to the second
        // block, the one that holds the padding; damage in an earlier block would not disturb the
        // padding.
        QTest::newRow("damaged last block") << QByteArray("anznuLE2u9+jeRK+dwUgZA==") << kKey.toUtf8();
        QTest::newRow("short key") << QByteArray("anskwQP1c9+luYM+prCfWV==") << QByteArray("short");
    }
    void piecewiseOpenFailures()
    {
        QFETCH(QByteArray, base64);
        QFETCH(QByteArray, key);
        QByteArray opened("stale");
        QVERIFY(!mailDES::decryptBase64(base64, key, opened));
        QVERIFY(opened.isEmpty());
        QBuffer in(&base64);
        QByteArray streamed;
        QBuffer out(&streamed);
        QVERIFY(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
        // What has been written to the output by this point is not checked, so a caller must go by
        // the return value and not by the data.
        QVERIFY(!mailDES::openStream(in, out, key));
        // The right key opens the good rows, so the failure is the row's own.
        QByteArray good;
        QCOMPARE(mailDES::decryptBase64(QByteArray("anskwQP1c9+luYM+prCfWV=="), kKey.toUtf8(), good), true);
        QCOMPARE(good, QByteArray("password123"));
    }

    void failedOpenIsReported_data()
    {
        QTest::addColumn<QString>("cipher");
        QTest::addColumn<QString>("key");
        QTest::newRow("wrong key") << QStringLiteral("anskwQP1c9+luYM+prCfWV==") << QStringLiteral("wrongkey");
        QTest::newRow("empty cipher text") << QString() << kKey;
        QTest::newRow("less than a block") << QStringLiteral("anznuLE=") << kKey;
        // Decodes to 14 bytes: one whole block and 6 bytes over.
        QTest::newRow("not whole blocks") << QStringLiteral("anznuLE2u9+jeRK+dvU=") << kKey;
        QTest::newRow("damaged last block") << QStringLiteral("anznuLE2u9+jeRK+dwUgZA==") << kKey;
        QTest::newRow("key shorter than 8 bytes") << QStringLiteral("anskwQP1c9+luYM+prCfWV==") << QStringLiteral("short");
    }
    void failedOpenIsReported()
    {
        QFETCH(QString, cipher);
        QFETCH(QString, key);
        bool ok = true;
        QCOMPARE(mailDES().des_decrypt(cipher, key, &ok), QString());
        QVERIFY(!ok);
        // init() emptied the log before this row, so the message found here comes from this call.
        QVERIFY(!g_log.filter(QStringLiteral("DES decryption failed")).isEmpty());
    }

    void failedSealIsReported()
    {
        bool ok = true;
        const QString secret = QStringLiteral("s3cret-Pa55");
        // Seven key bytes are one too few; the key is refused rather than filled up.
        QCOMPARE(mailDES().des_encrypt(secret, QStringLiteral("1234567"), &ok), QString());
        QVERIFY(!ok);
        QVERIFY(!g_log.filter(QStringLiteral("DES encryption failed")).isEmpty());
        // The filter finds the text anywhere in a message, so no captured message may contain the
        // plain text.
        QVERIFY(g_log.filter(secret).isEmpty());
    }

    // ---- stored settings values

    void settingValues_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("stored");
        // Stored values use '-' and '_' in place of '+' and '/', while the closing '=' signs stay.
        QTest::newRow("'+' becomes '-'") << QStringLiteral("password123") << QStringLiteral("anznuLE2u9-jeRK-dvUgZA==");
        QTest::newRow("'/' becomes '_'") << QStringLiteral("12345678") << QStringLiteral("5Os_XRXbThQV5O91AIvI7g==");
    }
    void settingValues()
    {
        QFETCH(QString, plain);
        QFETCH(QString, stored);
        bool ok = false;
        QCOMPARE(getUserAccountInfo::encryptSettingValue(plain, &ok), stored);
        QVERIFY(ok);
        ok = false;
        QCOMPARE(getUserAccountInfo::decryptSettingValue(stored, &ok), plain);
        QVERIFY(ok);
        // Values written in the standard alphabet open as well.
        QString standard = stored;
        standard.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
        QCOMPARE(getUserAccountInfo::decryptSettingValue(standard), plain);
    }

    void emptySettingValueNeedsNoCipher()
    {
        // With no settings key every cipher step would fail, so success here
        // shows the empty value never reaches the cipher.
        defaultSettingKey.clear();
        bool ok = false;
        QCOMPARE(getUserAccountInfo::encryptSettingValue(QString(), &ok), QString());
        QVERIFY(ok);
        ok = false;
        QCOMPARE(getUserAccountInfo::decryptSettingValue(QString(), &ok), QString());
        QVERIFY(ok);
    }

    void decryptedSettingValueIsTrimmed()
    {
        // White space at either end does not survive the round trip, so a value that depends on it
        // cannot be kept in this form.
        const QString stored = getUserAccountInfo::encryptSettingValue(QStringLiteral("  token-value\r\n"));
        QVERIFY(!stored.isEmpty());
        QCOMPARE(getUserAccountInfo::decryptSettingValue(stored), QStringLiteral("token-value"));
    }

    void missingSettingKeyIsAnError()
    {
        defaultSettingKey.clear();
        const QString secret = QStringLiteral("hunter2-secret");
        bool ok = true;
        QCOMPARE(getUserAccountInfo::encryptSettingValue(secret, &ok), QString());
        QVERIFY(!ok);
        ok = true;
        // This value opens under the usual key, so the missing key is the only cause of failure.
        QCOMPARE(getUserAccountInfo::decryptSettingValue(QStringLiteral("anznuLE2u9-jeRK-dvUgZA=="), &ok), QString());
        QVERIFY(!ok);
        // The message must name the setting, so that whoever reads the log knows which entry to
        // fill in.
        QVERIFY(!g_log.filter(QStringLiteral("Keys/SettingKey")).isEmpty());
        QVERIFY(g_log.filter(secret).isEmpty());
    }

    void settingValueUnderOtherKeyDoesNotOpen()
    {
        const QString stored = getUserAccountInfo::encryptSettingValue(QStringLiteral("password123"));
        // The key is changed after sealing and the next call already follows it. Values stored
        // under the old key no longer open once the setting changes.
        defaultSettingKey = QStringLiteral("Other#K1");
        bool ok = true;
        QCOMPARE(getUserAccountInfo::decryptSettingValue(stored, &ok), QString());
        QVERIFY(!ok);
    }

    void concurrentUse()
    {
        // Contexts are per call: many threads sealing at once agree with one.
        const QString expect = mailDES().des_encrypt(QStringLiteral("password123"), kKey);
        // The workers count mismatches instead of using QCOMPARE, which on failure would return
        // from the lambda and not from the test.
        QAtomicInt mismatches = 0;
        QList<QThread*> threads;
        for (int t = 0; t < 8; ++t) {
            // The lambda refers to expect and mismatches by reference, so both must live until the
            // threads have ended. Each thread has its own mailDES and does 500 rounds, 4000 in
            // all.
            threads << QThread::create([&] {
                mailDES des;
                for (int i = 0; i < 500; ++i) {
                    if (des.des_encrypt(QStringLiteral("password123"), kKey) != expect
                        || des.des_decrypt(expect, kKey) != QStringLiteral("password123"))
                        mismatches.ref();
                }
            });
            threads.last()->start();
        }
        for (QThread* th : threads) {
            // A QThread must have finished before it is deleted, and the counter is final only
            // after the last wait.
            QVERIFY(th->wait(60000));
            delete th;
        }
        QCOMPARE(mismatches.loadRelaxed(), 0);
    }
};

QTEST_GUILESS_MAIN(TestMailDES)
#include "tst_mailDES.moc"
