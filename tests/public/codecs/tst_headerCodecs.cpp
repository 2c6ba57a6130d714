// Encoded words, quoted-printable and Base64 with a charset, the GB2312
// Q-to-B rewrite and the reply fields.
#include "public/QuotedPrintable.h"
#include "public/encodedWords.h"
#include "public/getUserAccountInfo.h"

#include <QtTest>

// Checks the header and body decoders table by table: each data function lists inputs with their
// exact output, and the function of the same name without the suffix runs them row by row. Most
// tables go through one getUserAccountInfo member that lives for the whole run, so a result must
// not depend on the rows before it. The remaining tables call EncodedWords and QuotedPrintable
// directly, where options choose between readings. Taken together, the tables show that the same
// characters can give different text by entry point, for example a lower-case escape.
class TestHeaderCodecs : public QObject
{
    Q_OBJECT
    getUserAccountInfo info;

private slots:
    // decodeMimeEncodedWord returns the decoded content of one word and drops what stands around
    // it, but hands back input with no word in it as it came. B and Q are accepted in either case.
    void encodedWord_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("expected");
        QTest::newRow("B utf-8") << "=?UTF-8?B?5L2g5aW9?=" << QString::fromUtf8("你好");
        QTest::newRow("b and charset in small letters") << "=?utf-8?b?5L2g5aW9?=" << QString::fromUtf8("你好");
        // xOO6ww== is the bytes C4 E3 BA C3, two GB2312 characters of two bytes each; the UTF-8
        // rows above carry six bytes for the same text.
        QTest::newRow("B gb2312") << "=?gb2312?B?xOO6ww==?=" << QString::fromUtf8("你好");
        // GBK text labelled GB2312, as senders commonly write it
        QTest::newRow("GBK-only character labelled gb2312") << "=?gb2312?B?6UY=?=" << QString::fromUtf8("镕");
        QTest::newRow("B unknown charset read as UTF-8") << "=?x-unknown?B?5L2g5aW9?=" << QString::fromUtf8("你好");
        // The Base64 gives 61 62 00 63 64, and the text ends before the 00, so cd is lost. The
        // parser reading in encodedWordOptions keeps it.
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
        // Q words follow the parser's quoted-printable rules
        QTest::newRow("Q word, lower-case escape") << "=?UTF-8?Q?a=3db?=" << "a=b";
        // The first = is not followed by two hex digits, so it is copied; the second opens =3D and
        // gives the other =. decodeQuotedPrintableByCharset reads the same characters as a=b.
        QTest::newRow("Q word, doubled = is a stray one") << "=?UTF-8?Q?a==3Db?=" << "a==b";
        QTest::newRow("Q word, closing = dropped") << "=?UTF-8?Q?abc=?=" << "abc";
        QTest::newRow("text around the word dropped") << "Re: =?UTF-8?B?5L2g5aW9?= x" << QString::fromUtf8("你好");
        QTest::newRow("closing ?= missing") << "=?UTF-8?B?5L2g5aW9" << QString::fromUtf8("你好");
    }
    void encodedWord()
    {
        QFETCH(QString, word);
        QFETCH(QString, expected);
        QCOMPARE(info.decodeMimeEncodedWord(word), expected);
    }

    // Mail folds Base64 over lines, and stray characters may get in, so these must go before the
    // groups of four are formed; the charset then turns the bytes into text.
    void base64ByCharset_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("charset");
        QTest::addColumn<QString>("expected");
        QTest::newRow("folded lines") << "5L2g\r\n5aW9" << "utf-8" << QString::fromUtf8("你好");
        // The = before CR LF is a line break mark here, not padding: with it and both line ends
        // gone, 5L2g5aW9 remains, the bytes E4 BD A0 E5 A5 BD.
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

    // Soft breaks vanish, a hard CR LF turns into one space, and only upper-case hex digits form
    // an escape, unlike in the Q words above. A cut or lower-case escape stays in the text as
    // written.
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
        // The pair counts as a single =, which leaves a=3Db; its escape then gives a=b.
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

    // Here the decoder gives raw bytes with no charset step, and the flag tells whether at least
    // one escape was decoded, not whether the input was well formed.
    void quotedPrintableBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("decoded");
        // The length 4 is given because the decoded =00 is a real zero byte, at which a plain C
        // string would end.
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
        // Starting from the opposite value makes a decoder that never writes the flag fail the
        // comparison.
        bool flag = !decoded;
        QCOMPARE(QuotedPrintable::decode(text, &flag), bytes);
        QCOMPARE(flag, decoded);
        QCOMPARE(QuotedPrintable::decode(text), bytes);   // the flag is optional
    }

    // The rules where the parser's and the utility object's readings of
    // encoded words differ, each a named option of the one decoder.
    void encodedWordOptions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("options");
        QTest::addColumn<QString>("expected");
        // Options travel through the table as int, which QtTest can store without a metatype
        // declaration for the flag type; the test body turns them back into Options.
        const int parser = int(EncodedWords::NoOption);
        const int single = int(EncodedWords::SingleWord);
        const int registry = int(EncodedWords::RegistryCharsets);
        const int utility = single | registry;
        const QString helloB = "=?UTF-8?B?5L2g5aW9?=";
        QTest::newRow("parser keeps the text around words") << "Re: " + helloB + " x" << parser
                                                            << QString::fromUtf8("Re: 你好 x");
        QTest::newRow("single word drops it") << "Re: " + helloB + " x" << single << QString::fromUtf8("你好");
        // "你" is E4 BD A0: split between two words, joined before decoding
        QTest::newRow("parser joins a split character") << "=?utf-8?Q?=E4=BD?= =?utf-8?Q?=A0?=" << parser
                                                        << QString::fromUtf8("你");
        QTest::newRow("single word reads the first word alone") << "=?utf-8?Q?=E4=BD=A0?= =?utf-8?Q?b?="
                                                                << utility << QString::fromUtf8("你");
        QTest::newRow("parser: white space between words goes") << "=?utf-8?Q?a?= \t =?utf-8?Q?b?=" << parser
                                                                << "ab";
        QTest::newRow("parser leaves another letter alone") << "=?UTF-8?X?abc?=" << parser << "=?UTF-8?X?abc?=";
        QTest::newRow("single word gives its text") << "=?UTF-8?X?abc?=" << single << "abc";
        QTest::newRow("parser drops NULs of an unknown charset") << "=?x-none?B?YWIAY2Q=?=" << parser << "abcd";
        QTest::newRow("registry reading stops at the zero byte") << "=?x-none?B?YWIAY2Q=?=" << registry << "ab";
        // GBK bytes of "你好" labelled UTF-8
        QTest::newRow("parser reads broken UTF-8 as GB18030") << "=?utf-8?B?xOO6ww==?=" << parser
                                                              << QString::fromUtf8("你好");
        // C4 E3 BA C3 is not valid UTF-8, and each of the four bytes becomes one U+FFFD, because
        // this reading does not fall back to GB18030.
        QTest::newRow("registry reading keeps the label") << "=?utf-8?B?xOO6ww==?=" << registry
                                                          << QString::fromUtf8("\uFFFD\uFFFD\uFFFD\uFFFD");
        QTest::newRow("lower-case escape under every option") << "=?utf-8?q?caf=c3=a9?=" << utility
                                                              << QString::fromUtf8("café");
    }
    void encodedWordOptions()
    {
        QFETCH(QString, text);
        QFETCH(int, options);
        QFETCH(QString, expected);
        QCOMPARE(EncodedWords::decode(text, EncodedWords::Options(options)), expected);
    }

    // The rules where the parser's and the utility object's quoted-printable
    // decoders differed: the options of the one decoder.
    void quotedPrintableOptions_data()
    {
        QTest::addColumn<QByteArray>("in");
        QTest::addColumn<int>("options");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<bool>("decoded");
        // The same input runs with and without an option, so a pair of rows shows what that option
        // alone changes: a=3db stays with none and becomes a=b with anyCase.
        const int none = int(QuotedPrintable::NoOption);
        const int anyCase = int(QuotedPrintable::AnyCaseHex);
        const int soft = int(QuotedPrintable::SoftLineBreaks);
        const int received = int(QuotedPrintable::Received);
        QTest::newRow("lower-case escape copied") << QByteArray("a=3db") << none << QByteArray("a=3db") << false;
        QTest::newRow("lower-case escape, any case") << QByteArray("a=3db") << anyCase << QByteArray("a=b") << true;
        QTest::newRow("mixed case, any case") << QByteArray("=c3=A9") << anyCase << QByteArray("\xC3\xA9") << true;
        QTest::newRow("soft break copied") << QByteArray("ab=\r\ncd") << none << QByteArray("ab=\r\ncd") << false;
        // The output differs from the input, yet the flag stays false: removing a soft break is
        // not decoding an escape.
        QTest::newRow("soft break removed") << QByteArray("ab=\r\ncd") << soft << QByteArray("abcd") << false;
        QTest::newRow("soft break after blanks") << QByteArray("ab= \t\r\ncd") << received << QByteArray("abcd")
                                                 << false;
        QTest::newRow("soft break, bare CR") << QByteArray("ab=\rcd") << received << QByteArray("abcd") << false;
        QTest::newRow("closing = copied") << QByteArray("end=") << none << QByteArray("end=") << false;
        QTest::newRow("closing = dropped") << QByteArray("end=") << received << QByteArray("end") << false;
        QTest::newRow("closing = and blanks dropped") << QByteArray("end= \t") << received << QByteArray("end")
                                                      << false;
        QTest::newRow("options apart: any case keeps soft breaks") << QByteArray("=3d=\n") << anyCase
                                                                   << QByteArray("==\n") << true;
        // Three = signs here are not escapes: the one before z and the first of the closing pair
        // are copied, and only the very last is dropped as a closing =.
        QTest::newRow("stray = under every option") << QByteArray("a=zb==") << received << QByteArray("a=zb=")
                                                    << false;
        // The second digit is the last byte, so the end check has to let an escape reach exactly
        // to the end; with one digit less, as in the next row, the input is copied.
        QTest::newRow("escape at the very end") << QByteArray("x=41") << none << QByteArray("xA") << true;
        QTest::newRow("cut escape at the end") << QByteArray("x=4") << received << QByteArray("x=4") << false;
    }
    void quotedPrintableOptions()
    {
        QFETCH(QByteArray, in);
        QFETCH(int, options);
        QFETCH(QByteArray, out);
        QFETCH(bool, decoded);
        bool flag = !decoded;
        QCOMPARE(QuotedPrintable::decode(in, QuotedPrintable::Options(options), &flag), out);
        QCOMPARE(flag, decoded);
    }

    // The rewrite changes only the encoding of a word: the Q content is turned into bytes, those
    // into Base64, and the text around the word keeps its place and line ends.
    void gb2312QWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one word in a header")
            << "Subject: =?gb2312?Q?=C4=E3=BA=C3?=\r\nFrom: a@x.com\r\n"
            << "Subject: =?gb2312?B?xOO6ww==?=\r\nFrom: a@x.com\r\n";
        // Each word is rewritten on its own, padding included: C4 E3 gives xOM= and BA C3 gives
        // usM=.
        QTest::newRow("two words on one line")
            << "=?gb2312?Q?=C4=E3?= =?gb2312?Q?=BA=C3?=" << "=?gb2312?B?xOM=?= =?gb2312?B?usM=?=";
        QTest::newRow("words on two lines")
            << "To: =?gb2312?Q?=C4=E3?= <a@x.com>\r\nSubject: =?gb2312?Q?=BA=C3?=\r\n"
            << "To: =?gb2312?B?xOM=?= <a@x.com>\r\nSubject: =?gb2312?B?usM=?=\r\n";
        QTest::newRow("underscore is a space") << "=?gb2312?Q?a_b?=" << "=?gb2312?B?YSBi?=";
        // With no closing ?= the line end bounds the word; the content is still rewritten, and no
        // ?= is added.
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

    // The insertion point is the first X-Priority text in the message, matched by case. An empty
    // value leaves out its line, and without the marker the message comes back unchanged and
    // carries neither field.
    void replyHeaders_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("inReplyTo");
        QTest::addColumn<QString>("references");
        QTest::addColumn<QString>("expected");
        // The body repeats the marker so that an insertion at the last match, or at every match,
        // would show. Inserted lines end in a bare LF, while the rest keeps CR LF.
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
