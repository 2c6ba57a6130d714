// IMAP mailbox names in modified UTF-7 (RFC 3501), both ways, and the forms
// older clients wrote.
#include "public/constants.h"
#include "public/getUserAccountInfo.h"

#include <QtTest>

// Checks the mailbox name conversion in both directions against fixed strings and then against the
// rules of the encoded form. Printable ASCII other than the ampersand stays as it is, and other
// characters go into runs from & to -, holding UTF-16 units in Base64 with a comma for the slash.
// Encoding gives one spelling while decoding also takes older ones, so the encode table is run
// back through the decoder but the decode table is not re-encoded.
class TestImapFolderNames : public QObject
{
    Q_OBJECT
    getUserAccountInfo info;

private slots:
    void encode_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mailbox");
        QTest::newRow("letters and digits") << "INBOX2024" << "INBOX2024";
        QTest::newRow("space stays") << "My Folder" << "My Folder";
        QTest::newRow("printable punctuation stays") << "a/b.c-d_e~f!\"'()" << "a/b.c-d_e~f!\"'()";
        QTest::newRow("ampersand") << "&" << "&-";
        QTest::newRow("ampersand in a name") << "Tom & Jerry" << "Tom &- Jerry";
        QTest::newRow("two CJK characters") << QString::fromUtf8("你好") << "&T2BZfQ-";
        // U+0416 is the bytes 04 16, 16 bits in three Base64 digits with two zero bits at the end;
        // no = padding is written.
        QTest::newRow("one unit gives two bytes") << QString::fromUtf8("Ж") << "&BBY-";
        QTest::newRow("comma in place of slash") << QString::fromUtf8("~peter/mail/台北/日本語")
                                                 << "~peter/mail/&U,BTFw-/&ZeVnLIqe-";
        QTest::newRow("run between printable text") << QString::fromUtf8("Q1 – draft") << "Q1 &IBM- draft";
        // The pair D83D DE00 is written as two ordinary units, four bytes, so no code point has to
        // be formed.
        QTest::newRow("surrogate pair") << QString::fromUtf8("😀") << "&2D3eAA-";
        QTest::newRow("control character") << "a\tb" << "a&AAk-b";
        // Ties the constants to the encoder: a constant spelled differently from the encoder's
        // output for the same name fails here.
        QTest::newRow("sent box constant") << QString::fromUtf8("已发送") << mailboxSent;
        QTest::newRow("deleted box constant") << QString::fromUtf8("已删除") << mailboxDeleted;
        QTest::newRow("junk box constant") << QString::fromUtf8("垃圾邮件") << mailboxJunk;
        QTest::newRow("empty") << "" << "";
    }
    void encode()
    {
        QFETCH(QString, name);
        QFETCH(QString, mailbox);
        const QString encoded = info.encodeImapFolderName(name);
        QCOMPARE(encoded, mailbox);
        QCOMPARE(info.decodeImapFolderName(encoded), name);
    }

    void decode_data()
    {
        QTest::addColumn<QString>("mailbox");
        QTest::addColumn<QString>("name");
        QTest::newRow("ampersand hyphen") << "&-" << "&";
        QTest::newRow("comma outside a run") << "a,b" << "a,b";
        QTest::newRow("run with comma") << "&U,BTFw-" << QString::fromUtf8("台北");
        // A slash inside a run is read as the same digit value 63 as the comma, though the encoder
        // writes the comma.
        QTest::newRow("same run with slash") << "&U/BTFw-" << QString::fromUtf8("台北");
        QTest::newRow("hyphen before the first run") << "a-b&T2BZfQ-" << QString::fromUtf8("a-b你好");
        QTest::newRow("long run")
            << "&ThpODE5zVv1PRk5UTi1OHU9nU,hPYFl9T2BZfU9gWX1PYFl9T2BZfU9gWX1PYFl9-"
            << QString::fromUtf8("业丌乳国但乔中丝佧司你好你好你好你好你好你好你好");
        QTest::newRow("old form of a space") << "My&ACA-Folder" << "My Folder";
        QTest::newRow("old form of an ampersand") << "&ACY-" << "&";
        QTest::newRow("old form of a slash") << "a&AC8-b" << "a/b";
        QTest::newRow("run left open") << "x&T2BZfQ" << QString::fromUtf8("x你好");
        // T2BZ holds 4F 60 59: the first two bytes are one unit, and the lone 59 is half a unit.
        QTest::newRow("odd last byte dropped") << "&T2BZ-" << QString::fromUtf8("你");
        QTest::newRow("plain") << "Archive/2023" << "Archive/2023";
    }
    void decode()
    {
        QFETCH(QString, mailbox);
        QFETCH(QString, name);
        QCOMPARE(info.decodeImapFolderName(mailbox), name);
    }

    // What the encoder writes is RFC form: printable ASCII only, "&" only
    // as "&-" or to open a run, no "/" inside a run, and it reads back.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("ascii symbols") << "~!@#$%^&*()_+{}|:\"<>?`-=[]\\;',./";
        QTest::newRow("ampersands") << "&&-&";
        QTest::newRow("mixed") << QString::fromUtf8("项目 & Ärger/Отчёт 2024 ✓");
        QTest::newRow("many runs") << QString::fromUtf8("a中b文c字d");
        QTest::newRow("long CJK") << QString::fromUtf8("非常长的文件夹名称用于测试编码的正确性以及解码后的结果");
        QTest::newRow("emoji and text") << QString::fromUtf8("🎉 party 🎉");
        // The bytes FF FF FB FF 03 F0 split into eight digits, four of them with value 63, which
        // plain Base64 would write as slashes.
        QTest::newRow("slash-producing units") << QString(QChar(0xFFFF)) + QChar(0xFBFF) + QChar(0x03F0);
    }
    void roundTrip()
    {
        QFETCH(QString, name);
        const QString encoded = info.encodeImapFolderName(name);
        QCOMPARE(info.decodeImapFolderName(encoded), name);
        bool inRun = false;
        for (int i = 0; i < encoded.size(); ++i) {
            const ushort u = encoded.at(i).unicode();
            QVERIFY2(u >= 0x20 && u <= 0x7E, qPrintable(encoded));
            if (inRun) {
                QVERIFY2(u != '/', qPrintable(encoded));
                if (u == '-')
                    inRun = false;
            } else if (u == '&') {
                // &- is a literal ampersand and opens no run, so its hyphen is stepped over here.
                if (i + 1 < encoded.size() && encoded.at(i + 1) == QLatin1Char('-'))
                    ++i;
                else
                    inRun = true;
            }
        }
        // A name that ends in encoded characters still needs its closing hyphen, as the long CJK
        // row does.
        QVERIFY(!inRun);
    }
};

QTEST_GUILESS_MAIN(TestImapFolderNames)
#include "tst_imapFolderNames.moc"
