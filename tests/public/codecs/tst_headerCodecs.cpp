// Encoded words, quoted-printable and Base64 with a charset, the GB2312
// Q-to-B rewrite and the reply fields.
#include "public/QuotedPrintable.h"
#include "public/getUserAccountInfo.h"

#include <QtTest>

class TestHeaderCodecs : public QObject
{
    Q_OBJECT
    getUserAccountInfo info;

private slots:
    void encodedWord_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("expected");
        QTest::newRow("B utf-8") << "=?UTF-8?B?5L2g5aW9?=" << QString::fromUtf8("你好");
        QTest::newRow("b and charset in small letters") << "=?utf-8?b?5L2g5aW9?=" << QString::fromUtf8("你好");
        QTest::newRow("B gb2312") << "=?gb2312?B?xOO6ww==?=" << QString::fromUtf8("你好");
        // GBK text labelled GB2312, as senders commonly write it
        QTest::newRow("GBK-only character labelled gb2312") << "=?gb2312?B?6UY=?=" << QString::fromUtf8("镕");
        QTest::newRow("B unknown charset read as UTF-8") << "=?x-unknown?B?5L2g5aW9?=" << QString::fromUtf8("你好");
        QTest::newRow("unknown charset stops at a zero byte") << "=?x-none?B?YWIAY2Q=?=" << "ab";
        QTest::newRow("Q utf-8") << "=?UTF-8?Q?caf=C3=A9_au_lait?=" << QString::fromUtf8("café au lait");
        QTest::newRow("q latin-1") << "=?iso-8859-1?q?caf=E9?=" << QString::fromUtf8("café");
        QTest::newRow("underscore is a space, =5F an underscore") << "=?UTF-8?Q?a=5Fb_c?=" << "a_b c";
        QTest::newRow("plain Q word without escapes") << "=?x-unknown?Q?plain_text?=" << "plain text";
        QTest::newRow("RFC 2231 language suffix") << "=?utf-8*zh?B?5L2g5aW9?=" << QString::fromUtf8("你好");
        QTest::newRow("other encoding letter") << "=?UTF-8?X?abc?=" << "abc";
        QTest::newRow("only two question marks") << "=?UTF-8?abc" << "=?UTF-8?abc";
        QTest::newRow("no word start") << "what? really? yes?" << "what? really? yes?";
        QTest::newRow("empty") << "" << "";
    }
    void encodedWord()
    {
        QFETCH(QString, word);
        QFETCH(QString, expected);
        QCOMPARE(info.decodeMimeEncodedWord(word), expected);
    }

    void base64ByCharset_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("charset");
        QTest::addColumn<QString>("expected");
        QTest::newRow("folded lines") << "5L2g\r\n5aW9" << "utf-8" << QString::fromUtf8("你好");
        QTest::newRow("soft break and bare LF") << "5L2g=\r\n5a\nW9" << "UTF-8" << QString::fromUtf8("你好");
        QTest::newRow("gbk body") << "xOO6ww==" << "GBK" << QString::fromUtf8("你好");
        QTest::newRow("big5") << "p0Gmbg==" << "big5" << QString::fromUtf8("你好");
        QTest::newRow("junk characters skipped") << "5L2g*5aW9!" << "utf-8" << QString::fromUtf8("你好");
        QTest::newRow("empty charset") << "aGVsbG8=" << "" << "hello";
    }
    void base64ByCharset()
    {
        QFETCH(QString, text);
        QFETCH(QString, charset);
        QFETCH(QString, expected);
        QCOMPARE(info.decodeBase64ByCharset(text, charset), expected);
    }

    void quotedPrintableByCharset_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("charset");
        QTest::addColumn<QString>("expected");
        QTest::newRow("utf-8 escapes") << "=E4=BD=A0=E5=A5=BD!" << "utf-8" << QString::fromUtf8("你好!");
        QTest::newRow("gb2312 escapes") << "=C4=E3=BA=C3" << "gb2312" << QString::fromUtf8("你好");
        QTest::newRow("lower-case digits copied") << "a=3db" << "utf-8" << "a=3db";
        QTest::newRow("lower-case beside a valid escape") << "=C3=A9=3d" << "utf-8" << QString::fromUtf8("é=3d");
        QTest::newRow("= and one character at the end") << "abc=4" << "utf-8" << "abc=4";
        QTest::newRow("= at the end") << "abc=" << "utf-8" << "abc=";
        QTest::newRow("soft line break removed") << "ab=\r\ncd=3D" << "utf-8" << "abcd=";
        QTest::newRow("soft break with bare LF") << "ab=\ncd=3D" << "utf-8" << "abcd=";
        QTest::newRow("hard CR LF becomes a space") << "ab\r\ncd=3D" << "utf-8" << "ab cd=";
        QTest::newRow("doubled = read as one") << "a==3Db" << "utf-8" << "a=b";
        QTest::newRow("no escape: step-one text") << "line\r\nnext" << "utf-8" << "line next";
        QTest::newRow("unknown charset read as UTF-8") << "=E4=BD=A0" << "x-none" << QString::fromUtf8("你");
    }
    void quotedPrintableByCharset()
    {
        QFETCH(QString, text);
        QFETCH(QString, charset);
        QFETCH(QString, expected);
        QCOMPARE(info.decodeQuotedPrintableByCharset(text, charset), expected);
    }

    void quotedPrintableBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("decoded");
        QTest::newRow("escapes") << "=41=00=FFz" << QByteArray("A\0\xFFz", 4) << true;
        QTest::newRow("invalid escapes copied") << "=G1=4=" << QByteArray("=G1=4=") << false;
        QTest::newRow("lower-case") << "=ff" << QByteArray("=ff") << false;
        QTest::newRow("latin-1 character") << QString::fromUtf8("é") << QByteArray("\xE9") << false;
        QTest::newRow("empty") << "" << QByteArray() << false;
    }
    void quotedPrintableBytes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, decoded);
        bool flag = !decoded;
        QCOMPARE(QuotedPrintable::decode(text, &flag), bytes);
        QCOMPARE(flag, decoded);
        QCOMPARE(QuotedPrintable::decode(text), bytes);   // the flag is optional
    }

    void gb2312QWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one word in a header")
            << "Subject: =?gb2312?Q?=C4=E3=BA=C3?=\r\nFrom: a@x.com\r\n"
            << "Subject: =?gb2312?B?xOO6ww==?=\r\nFrom: a@x.com\r\n";
        QTest::newRow("two words on one line")
            << "=?gb2312?Q?=C4=E3?= =?gb2312?Q?=BA=C3?=" << "=?gb2312?B?xOM=?= =?gb2312?B?usM=?=";
        QTest::newRow("words on two lines")
            << "To: =?gb2312?Q?=C4=E3?= <a@x.com>\r\nSubject: =?gb2312?Q?=BA=C3?=\r\n"
            << "To: =?gb2312?B?xOM=?= <a@x.com>\r\nSubject: =?gb2312?B?usM=?=\r\n";
        QTest::newRow("underscore is a space") << "=?gb2312?Q?a_b?=" << "=?gb2312?B?YSBi?=";
        QTest::newRow("word cut by the line end") << "S: =?gb2312?Q?=C4=E3\r\nX" << "S: =?gb2312?B?xOM=\r\nX";
        QTest::newRow("other spelling left alone") << "=?GB2312?Q?=C4=E3?=" << "=?GB2312?Q?=C4=E3?=";
        QTest::newRow("no word") << "Subject: hello\r\n" << "Subject: hello\r\n";
    }
    void gb2312QWords()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(info.convertGb2312QWordsToBase64(text), expected);
    }

    void replyHeaders_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("inReplyTo");
        QTest::addColumn<QString>("references");
        QTest::addColumn<QString>("expected");
        const QString msg = "From: a@x.com\r\nX-Priority: 3\r\n\r\nbody X-Priority: 1\r\n";
        QTest::newRow("both, before the first X-Priority")
            << msg << "<2@x>" << "<1@x> <2@x>"
            << "From: a@x.com\r\nIn-Reply-To: <2@x>\nReferences: <1@x> <2@x>\nX-Priority: 3\r\n\r\nbody X-Priority: 1\r\n";
        QTest::newRow("In-Reply-To only")
            << msg << "<2@x>" << ""
            << "From: a@x.com\r\nIn-Reply-To: <2@x>\nX-Priority: 3\r\n\r\nbody X-Priority: 1\r\n";
        QTest::newRow("References only")
            << msg << "" << "<1@x>"
            << "From: a@x.com\r\nReferences: <1@x>\nX-Priority: 3\r\n\r\nbody X-Priority: 1\r\n";
        QTest::newRow("both empty") << msg << "" << "" << msg;
        QTest::newRow("no X-Priority") << "From: a@x.com\r\n\r\nbody" << "<2@x>" << "<1@x>"
                                       << "From: a@x.com\r\n\r\nbody";
        QTest::newRow("case-sensitive marker") << "x-priority: 3\r\n" << "<2@x>" << ""
                                               << "x-priority: 3\r\n";
    }
    void replyHeaders()
    {
        QFETCH(QString, message);
        QFETCH(QString, inReplyTo);
        QFETCH(QString, references);
        QFETCH(QString, expected);
        QCOMPARE(info.insertReplyHeaders(message, inReplyTo, references), expected);
    }
};

QTEST_GUILESS_MAIN(TestHeaderCodecs)
#include "tst_headerCodecs.moc"
