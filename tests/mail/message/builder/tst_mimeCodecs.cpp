// Transfer encodings, encoded words, header-field codecs and their registry.

#include "mail/message/mime/MimeCode.h"

#include <QRandomGenerator>
#include <QTextCodec>
#include <QThread>
#include <QtTest>

namespace {

// Binds the input for encoding, then collects the result in one go. The codec keeps that input
// afterwards, so callers can still ask it for encodedLength() and isComplete() about this same
// run, until the next setInput().
QByteArray encoded(CMimeCodeBase& codec, const QByteArray& input)
{
    codec.setInput(input, true);
    return codec.output();
}

// The counterpart of encoded(): false as the second argument selects decoding. Calling it on a
// codec that has just encoded replaces the bound input, so checks on the encoding run have to come
// first.
QByteArray decoded(CMimeCodeBase& codec, const QByteArray& input)
{
    codec.setInput(input, false);
    return codec.output();
}

QByteArray repeat(const QByteArray& s, int n)
{
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Wraps the bytes as they are, without conversion. The length is found by the terminating zero, so
// data that contains a zero byte needs the QByteArray constructor with an explicit size instead.
QByteArray utf8(const char* s) { return QByteArray(s); }

// Gives the bytes as GB18030, where U+4E2D takes two bytes rather than the three of UTF-8. That
// lets the tests check character boundaries with a second character width.
QByteArray gb18030(const QString& s)
{
    return QTextCodec::codecForName("GB18030")->fromUnicode(s);
}

// Measures without the line end. CR is turned into LF first, so CR LF, bare LF and bare CR all end
// a line; the empty line this makes inside a CR LF cannot raise the maximum.
int longestLine(const QByteArray& text)
{
    int longest = 0;
    // A copy, because replace() changes the array in place.
    QByteArray t = text;
    for (const QByteArray& line : t.replace('\r', '\n').split('\n'))
        longest = qMax(longest, line.size());
    return longest;
}

// Splits an encoded run at blanks. simplified() first reduces each run of spaces, tabs and line
// ends to one space, so folded and unfolded words separate alike. An unescaped blank inside a word
// would tear it in two and show up as a malformed word.
QList<QByteArray> wordsOf(const QByteArray& encodedText)
{
    QList<QByteArray> words;
    // Splitting an empty array still yields one empty item, which the test below drops.
    for (const QByteArray& w : encodedText.simplified().split(' '))
        if (!w.isEmpty())
            words.append(w);
    return words;
}

// The payload bytes of one "=?cs?B?...?=" or "=?cs?Q?...?=" word.
QByteArray wordPayload(const QByteArray& word)
{
    // A well-formed word has exactly four question marks, so it splits into "=", charset, letter,
    // payload and "=". A raw question mark left in the payload gives more parts and is reported as
    // malformed.
    const QList<QByteArray> parts = word.split('?');
    if (parts.size() != 5)
        return QByteArray("<malformed>");
    if (parts.at(2).toUpper() == "B")
        return QByteArray::fromBase64(parts.at(3));
    QByteArray out;
    const QByteArray t = parts.at(3);
    for (int i = 0; i < t.size(); ++i) {
        // Both hex digits must be present: "=E9" at the very end passes, since i + 2 is then the
        // last index, while a cut-off "=E" is taken literally. The loop's own increment adds the
        // third step past the escape.
        if (t.at(i) == '=' && i + 2 < t.size()) {
            out += char(t.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            // In the Q form an underscore stands for a space; a real underscore arrives as =5F.
            out += t.at(i) == '_' ? ' ' : t.at(i);
        }
    }
    return out;
}

} // namespace

// Data-driven tests for the codecs. QtTest runs the private slots; a slot with a matching _data
// slot runs once per row, and QFETCH picks up the columns by name, so names and types must agree
// on both sides. The usual path is to set the folding switch, get a codec directly or from
// MimeCoderRegistry, bind input through encoded() or decoded(), and compare bytes, then the
// announced length. The folding switch and the registry outlive a single test, so tests must not
// leave changes there that others would notice.
class TestMimeCodecs : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and each data row. Several tests turn folding off or leave it at a
    // random setting, and a thread starts with it off, so without this the result would depend on
    // the order of the tests.
    void init() { setHeaderFolding(true); }

    void quotedPrintableEncode_data();
    void quotedPrintableEncode();
    void quotedPrintableDecode_data();
    void quotedPrintableDecode();
    void base64Encode_data();
    void base64Encode();
    void base64Decode_data();
    void base64Decode();
    void sevenBit_data();
    void sevenBit();
    void encodedWords_data();
    void encodedWords();
    void encodedWordDecode_data();
    void encodedWordDecode();
    void fieldEncode_data();
    void fieldEncode();
    void longSubjectFoldsBetweenWords_data();
    void longSubjectFoldsBetweenWords();
    void fieldDecode_data();
    void fieldDecode();
    void lengthsAreUpperBounds();
    void boundedOutputIsCutOff();
    void registryChoosesCodecs();
    void registryReplaceAndRemove();
    void foldingSwitchIsPerThread();
};

// ---------------------------------------------------------------- quoted-printable

void TestMimeCodecs::quotedPrintableEncode_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("plain") << QByteArray("Hello, world") << QByteArray("Hello, world");
    QTest::newRow("equals sign") << QByteArray("a=b") << QByteArray("a=3Db");
    QTest::newRow("8-bit bytes") << utf8("caf\xc3\xa9") << QByteArray("caf=C3=A9");
    QTest::newRow("control byte") << QByteArray("a\x01z") << QByteArray("a=01z");
    // A blank in front of a line end is escaped because mail transport may strip trailing white
    // space. The next rows show that a bare LF and the end of the input count as line ends too.
    QTest::newRow("space before CR LF") << QByteArray("end \r\nnext") << QByteArray("end=20\r\nnext");
    QTest::newRow("space before bare LF") << QByteArray("end \nnext") << QByteArray("end=20\nnext");
    QTest::newRow("tab at the end") << QByteArray("tab\t") << QByteArray("tab=09");
    QTest::newRow("inner blanks literal") << QByteArray("a b\tc") << QByteArray("a b\tc");
    // A line holding just a dot ends the message in SMTP, so that dot is escaped. It is recognised
    // after CR LF, after a bare LF and as the whole input, while ".." and ".x" stay literal.
    QTest::newRow("dot line CR LF") << QByteArray("a\r\n.\r\nb") << QByteArray("a\r\n=2E\r\nb");
    QTest::newRow("dot line LF") << QByteArray("a\n.\nb") << QByteArray("a\n=2E\nb");
    QTest::newRow("dot alone") << QByteArray(".") << QByteArray("=2E");
    QTest::newRow("dots in text stay") << QByteArray("a.b\r\n..\r\n.x") << QByteArray("a.b\r\n..\r\n.x");
    // Soft break right after the last space before column 76.
    QTest::newRow("soft break at space")
        << repeat("abcdefghi ", 10)
        << repeat("abcdefghi ", 7) + "=\r\n" + "abcdefghi abcdefghi abcdefghi=20";
    // No space: the break comes where the line is full.
    QTest::newRow("hard break") << repeat("x", 80) << repeat("x", 75) + "=\r\n" + repeat("x", 5);
    // After 74 columns an escape would reach column 77, but the soft break's own "=" must still
    // fit in column 76. The line therefore ends at 74 + 1 = 75 characters and =C3 moves down
    // whole.
    QTest::newRow("escape not split")
        << repeat("x", 74) + utf8("\xc3\xa9") << repeat("x", 74) + "=\r\n=C3=A9";
    // Both lines have 70 characters. If the column count ran on across the CR LF, a soft break
    // would appear among the z's.
    QTest::newRow("line ends reset the column")
        << repeat("y", 70) + "\r\n" + repeat("z", 70) << repeat("y", 70) + "\r\n" + repeat("z", 70);
}

void TestMimeCodecs::quotedPrintableEncode()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    CMimeCodeQP qp;
    const QByteArray out = encoded(qp, input);
    QCOMPARE(out, expected);
    QVERIFY(qp.isComplete());
    // The announced length is an upper bound, not the exact size, hence <= here.
    QVERIFY(out.size() <= qp.encodedLength());
    // The 76 includes the "=" of a soft break but not the CR LF: the "hard break" row gives 75 +
    // 1.
    QVERIFY(longestLine(out) <= 76);
    // Last on purpose: decoding rebinds qp, and after that isComplete() and encodedLength() would
    // no longer describe the encoding run.
    QCOMPARE(decoded(qp, out), input);
}

void TestMimeCodecs::quotedPrintableDecode_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("escapes") << QByteArray("a=3Db=C3=A9") << utf8("a=b\xc3\xa9");
    QTest::newRow("lower-case hex") << QByteArray("=c3=a9") << utf8("\xc3\xa9");
    QTest::newRow("soft break CR LF") << QByteArray("ab=\r\ncd") << QByteArray("abcd");
    QTest::newRow("soft break LF") << QByteArray("ab=\ncd") << QByteArray("abcd");
    // Line ends in the data pass through in the form they came; CR LF and bare LF are not unified.
    QTest::newRow("hard line ends kept") << QByteArray("a\r\nb\nc") << QByteArray("a\r\nb\nc");
    // Malformed escapes are tolerated: the "=" is dropped and the bytes after it are kept. The
    // same holds for an "=" with nothing behind it.
    QTest::newRow("equals and other byte") << QByteArray("x=Zy") << QByteArray("xZy");
    QTest::newRow("lone equals at the end") << QByteArray("x=") << QByteArray("x");
}

void TestMimeCodecs::quotedPrintableDecode()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    CMimeCodeQP qp;
    QCOMPARE(decoded(qp, input), expected);
}

// ---------------------------------------------------------------- base64

void TestMimeCodecs::base64Encode_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("lineBreaks");
    QTest::addColumn<QByteArray>("expected");

    // 57 bytes are 19 groups of three and give 19 * 4 = 76 characters, exactly one full line. One
    // byte more opens a second line with a padded group of four.
    const QByteArray b57 = repeat("\x01\x02\xff", 19);
    const QByteArray b58 = b57 + "z";
    // No data means no output at all, not even a line end, although line breaks are on. Otherwise
    // the last line is closed with CR LF too, however short it is.
    QTest::newRow("empty") << QByteArray() << true << QByteArray();
    QTest::newRow("one byte") << QByteArray("a") << true << QByteArray("YQ==\r\n");
    QTest::newRow("two bytes") << QByteArray("ab") << true << QByteArray("YWI=\r\n");
    QTest::newRow("57 bytes: one line") << b57 << true << b57.toBase64() + "\r\n";
    QTest::newRow("58 bytes: two lines")
        << b58 << true << b58.toBase64().left(76) + "\r\n" + b58.toBase64().mid(76) + "\r\n";
    QTest::newRow("114 bytes: two full lines")
        << b57 + b57 << true << b57.toBase64() + "\r\n" + b57.toBase64() + "\r\n";
    // Without line breaks the closing CR LF is left out as well.
    QTest::newRow("no line breaks") << b58 << false << b58.toBase64();
}

void TestMimeCodecs::base64Encode()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, lineBreaks);
    QFETCH(QByteArray, expected);
    CMimeCodeBase64 b64(lineBreaks);
    const QByteArray out = encoded(b64, input);
    QCOMPARE(out, expected);
    QVERIFY(out.size() <= b64.encodedLength());
    // Rounds up to whole groups of four. 58 bytes give 60 / 3 * 4 = 80 characters.
    const qint64 b = (input.size() + 2) / 3 * 4;
    // Pins the exact formula, not just the bound. For 58 bytes it is 80 + (80 / 76 + 1) * 2 = 84,
    // the true size. For 57 bytes it gives 76 + 4 = 80 while the output has 78, because a full
    // last line is counted as if another followed.
    QCOMPARE(b64.encodedLength(), lineBreaks ? b + (b / 76 + 1) * 2 : b);
    QCOMPARE(decoded(b64, out), input);
}

void TestMimeCodecs::base64Decode_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("line ends skipped") << QByteArray("YWJj\r\nZGVm\r\n") << QByteArray("abcdef");
    QTest::newRow("bare LF skipped") << QByteArray("YWJj\nZGVm") << QByteArray("abcdef");
    // Padding ends the data; the valid group behind it is ignored.
    QTest::newRow("stops at padding") << QByteArray("YQ==YWJj") << QByteArray("a");
    // Line ends are skipped, but another character outside the alphabet stops decoding. What was
    // decoded before it is kept.
    QTest::newRow("stops at a stranger") << QByteArray("YWJj*ZGVm") << QByteArray("abc");
}

void TestMimeCodecs::base64Decode()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    CMimeCodeBase64 b64;
    QCOMPARE(decoded(b64, input), expected);
}

// ---------------------------------------------------------------- 7bit

void TestMimeCodecs::sevenBit_data()
{
    QTest::addColumn<bool>("folding");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    // 100 columns, with blanks at offsets 9, 19 and so on. The fold lands at offset 69, since the
    // next blank at 79 lies too far out. The output is the input plus two bytes: the blank itself
    // is not replaced.
    const QByteArray words = repeat("abcdefghi ", 10);
    // The line end goes in front of the last blank; the blank starts the next line.
    QTest::newRow("long line folded")
        << true << words << repeat("abcdefghi ", 7).chopped(1) + "\r\n" + " abcdefghi abcdefghi abcdefghi ";
    // A fold needs a blank to stand on, so an overlong run stays in one piece rather than being
    // broken inside.
    QTest::newRow("no blank, no fold") << true << repeat("x", 100) << repeat("x", 100);
    QTest::newRow("short lines kept") << true << QByteArray("one\r\ntwo three\r\n") << QByteArray("one\r\ntwo three\r\n");
    // The second line is 60 columns long and must stay whole. A count carried over from the 70
    // columns before would fold it.
    QTest::newRow("line end resets column")
        << true << repeat("a", 70) + "\r\n" + repeat("b ", 30) << repeat("a", 70) + "\r\n" + repeat("b ", 30);
    QTest::newRow("folding off copies") << false << words << words;
}

void TestMimeCodecs::sevenBit()
{
    QFETCH(bool, folding);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    // Must precede createTransferCodec(): the registry picks the codec for "7bit" by the switch as
    // it stands at creation, a folding one or one that copies.
    setHeaderFolding(folding);
    auto codec = MimeCoderRegistry::createTransferCodec("7bit");
    const QByteArray out = encoded(*codec, input);
    QCOMPARE(out, expected);
    QVERIFY(out.size() <= codec->encodedLength());
}

// ---------------------------------------------------------------- encoded words

void TestMimeCodecs::encodedWords_data()
{
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QByteArray>("letter");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");  // empty: only the generic checks

    QTest::newRow("B utf-8") << QByteArray("utf-8") << QByteArray("B") << utf8("\xe4\xb8\xad\xe6\x96\x87")
                             << QByteArray("=?utf-8?B?5Lit5paH?=");
    // The space becomes =20 rather than an underscore. The underscore, "=" and "?" are escaped
    // because they have a meaning of their own inside a word.
    QTest::newRow("Q escapes") << QByteArray("utf-8") << QByteArray("Q") << QByteArray("a b_c=d?e")
                               << QByteArray("=?utf-8?Q?a=20b=5Fc=3Dd=3Fe?=");
    // The letter is accepted in either case and written in upper case.
    QTest::newRow("lower-case letter") << QByteArray("iso-8859-1") << QByteArray("q") << QByteArray("\xe9t\xe9")
                                       << QByteArray("=?iso-8859-1?Q?=E9t=E9?=");
    // Without a charset there is nothing to label a word with, so the input passes through
    // unframed.
    QTest::newRow("empty charset copies") << QByteArray() << QByteArray("B") << QByteArray("plain")
                                          << QByteArray("plain");
    // (68 - 5) / 4 * 3 = 45 bytes per word with "utf-8".
    QTest::newRow("45 bytes: one word") << QByteArray("utf-8") << QByteArray("B") << repeat("a", 45)
                                        << "=?utf-8?B?" + repeat("a", 45).toBase64() + "?=";
    // The byte that no longer fits gets a word of its own, parted from the first by one space.
    QTest::newRow("46 bytes: two words") << QByteArray("utf-8") << QByteArray("B") << repeat("a", 46)
                                         << "=?utf-8?B?" + repeat("a", 45).toBase64() + "?= =?utf-8?B?YQ==?=";
    // A character is never split: "a" + 15 three-byte characters cuts after 14 of them.
    QTest::newRow("utf-8 boundary")
        << QByteArray("utf-8") << QByteArray("B") << "a" + repeat(utf8("\xe4\xb8\xad"), 15)
        << "=?utf-8?B?" + ("a" + repeat(utf8("\xe4\xb8\xad"), 14)).toBase64() + "?= =?utf-8?B?5Lit?=";
    // The leading "a" puts the two-byte characters at odd offsets, so a cut at an even offset
    // would split one. The empty expectation leaves the proof to the per-word checks.
    QTest::newRow("gb18030 boundary")
        << QByteArray("gb18030") << QByteArray("B") << "a" + gb18030(QString(30, QChar(0x4e2d))) << QByteArray();
    // The two bytes of the accented letter become six characters, =C3=AF, which have to stay
    // together in one word.
    QTest::newRow("long Q") << QByteArray("utf-8") << QByteArray("Q")
                            << repeat(utf8("na\xc3\xafve "), 30) << QByteArray();
    QTest::newRow("long Q gbk") << QByteArray("gbk") << QByteArray("Q")
                                << gb18030(QString::fromUtf8("\xe6\x8a\xa5\xe5\x91\x8a ").repeated(20))
                                << QByteArray();
}

void TestMimeCodecs::encodedWords()
{
    QFETCH(QByteArray, charset);
    QFETCH(QByteArray, letter);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);

    CMimeEncodedWord word;
    // The charset and letter have to be known before the input is encoded, as they decide the
    // frame around each word and the room left for its payload.
    word.setEncoding(letter.at(0), charset);
    const QByteArray out = encoded(word, input);
    if (!expected.isEmpty())
        QCOMPARE(out, expected);
    QVERIFY(out.size() <= word.encodedLength());
    // The remaining checks look inside words, and an empty charset produces none.
    if (charset.isEmpty())
        return;

    QTextCodec* codec = QTextCodec::codecForName(charset);
    QVERIFY(codec);
    QByteArray joined;
    for (const QByteArray& w : wordsOf(out)) {
        // 75 characters is the limit RFC 2047 sets for one encoded word, delimiters included. The
        // full "utf-8" word of 45 bytes has 10 + 60 + 2 = 72.
        QVERIFY2(w.size() <= 75, w.constData());
        QVERIFY(w.startsWith("=?" + charset + "?"));
        const QByteArray payload = wordPayload(w);
        // Each word holds whole characters.
        QTextCodec::ConverterState state;
        // The state is new for each word, so a character begun in one word cannot be completed by
        // the next. invalidChars shows a word starting in mid-character, remainingChars one that
        // ends there.
        codec->toUnicode(payload.constData(), payload.size(), &state);
        QCOMPARE(state.invalidChars, 0);
        QCOMPARE(state.remainingChars, 0);
        joined += payload;
    }
    // No byte may be lost, doubled or moved at the cuts.
    QCOMPARE(joined, input);

    // Decoding drops the blanks between words and restores the bytes.
    CMimeEncodedWord back;
    // A new object without setEncoding(), so charset and letter can come from the words alone.
    QCOMPARE(decoded(back, out), input);
    QCOMPARE(back.decodedCharset(), charset);
}

void TestMimeCodecs::encodedWordDecode_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArray>("charset");
    // Blanks, a line end and a tab between two neighbouring words vanish. The words join although
    // the charset's case and the encoding letter differ.
    QTest::newRow("B and Q words joined")
        << QByteArray("=?utf-8?B?5Lit?=  \r\n\t=?UTF-8?q?=E6=96=87?=") << utf8("\xe4\xb8\xad\xe6\x96\x87")
        << QByteArray("utf-8");
    // Blanks between a word and plain text do count and are kept. The result holds the bytes of
    // the word's own charset, here 0xE9, with no conversion to Unicode.
    QTest::newRow("text around words kept")
        << QByteArray("Re: =?iso-8859-1?Q?caf=E9?= ok") << QByteArray("Re: caf\xe9 ok") << QByteArray("iso-8859-1");
    QTest::newRow("underscore is a space") << QByteArray("=?utf-8?Q?a_b?=") << QByteArray("a b") << QByteArray("utf-8");
    // The part from "*" on names a language and is not reported as part of the charset.
    QTest::newRow("language suffix") << QByteArray("=?utf-8*en?Q?hi?=") << QByteArray("hi") << QByteArray("utf-8");
    // An unknown letter and an unfinished "=?" are ordinary text: copied unchanged, with the
    // reported charset left empty.
    QTest::newRow("not a word") << QByteArray("=?utf-8?X?abc?= =?") << QByteArray("=?utf-8?X?abc?= =?")
                                << QByteArray();
}

void TestMimeCodecs::encodedWordDecode()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, charset);
    CMimeEncodedWord word;
    QCOMPARE(decoded(word, input), expected);
    QCOMPARE(word.decodedCharset(), charset);
}

// ---------------------------------------------------------------- field codecs

void TestMimeCodecs::fieldEncode_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<bool>("folding");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray zh = utf8("\xe5\xad\xa3\xe5\xba\xa6\xe6\x8a\xa5\xe5\x91\x8a");  // four Chinese characters
    QTest::newRow("Chinese subject: B") << QByteArray("Subject") << QByteArray("utf-8") << true << zh
                                        << "=?utf-8?B?" + zh.toBase64() + "?=";
    // The choice between B and Q does not go by length. The 26 bytes take 38 characters in Q and
    // would take 36 in base64, yet Q is expected, which leaves the mostly ASCII text readable.
    QTest::newRow("one accent: Q") << QByteArray("Subject") << QByteArray("utf-8") << true
                                   << utf8("Meeting at the caf\xc3\xa9 today")
                                   << QByteArray("=?utf-8?Q?Meeting=20at=20the=20caf=C3=A9=20today?=");
    // A charset alone does not cause encoding; the value needs non-ASCII bytes. Commas and
    // semicolons are no fold points in a subject.
    QTest::newRow("ASCII subject unchanged") << QByteArray("Subject") << QByteArray("utf-8") << true
                                             << QByteArray("Re: a, b; c") << QByteArray("Re: a, b; c");
    // The line is broken after each separating comma, however short the list is. The CR LF and tab
    // replace the blanks behind the comma, be it one or three.
    QTest::newRow("address list") << QByteArray("To") << QByteArray("utf-8") << true
                                  << QByteArray("a@x.org, b@y.org,   c@z.org")
                                  << QByteArray("a@x.org,\r\n\tb@y.org,\r\n\tc@z.org");
    // Field names are matched without regard to case, and folding works without a charset.
    QTest::newRow("CC uses the address codec") << QByteArray("CC") << QByteArray() << true
                                               << QByteArray("a@x.org, b@y.org")
                                               << QByteArray("a@x.org,\r\n\tb@y.org");
    QTest::newRow("bcc uses the address codec") << QByteArray("bcc") << QByteArray() << true
                                                << QByteArray("a@x.org, b@y.org")
                                                << QByteArray("a@x.org,\r\n\tb@y.org");
    // Commas inside quotes, angle brackets or parentheses belong to the address, and breaking
    // there would tear it apart.
    QTest::newRow("comma in quotes or angle brackets")
        << QByteArray("To") << QByteArray("utf-8") << true
        << QByteArray("\"Doe, John\" <j@x.org>, <odd,box@y.org>, (a, b) c@z.org")
        << QByteArray("\"Doe, John\" <j@x.org>,\r\n\t<odd,box@y.org>,\r\n\t(a, b) c@z.org");
    // A break here would leave a continuation line of nothing but blanks, so the comma and the
    // blanks behind it stay as they are.
    QTest::newRow("trailing comma: no empty line") << QByteArray("To") << QByteArray() << true
                                                   << QByteArray("a@x.org,  ") << QByteArray("a@x.org,  ");
    // Just the name goes into a word. The address in angle brackets must stay literal for mail
    // programs to read it.
    QTest::newRow("display name in words")
        << QByteArray("From") << QByteArray("utf-8") << true << utf8("\xe5\xbc\xa0\xe4\xb8\x89 <z@x.org>")
        << "=?utf-8?B?" + utf8("\xe5\xbc\xa0\xe4\xb8\x89").toBase64() + "?= <z@x.org>";
    // The quoted name becomes the words, quotes dropped, the inner blank kept.
    QTest::newRow("quoted display name")
        << QByteArray("To") << QByteArray("utf-8") << true
        << utf8("\"\xe5\xbc\xa0 \xe4\xb8\x89\" <z@x.org>, li@y.org")
        << "=?utf-8?B?" + utf8("\xe5\xbc\xa0 \xe4\xb8\x89").toBase64() + "?= <z@x.org>,\r\n\tli@y.org";
    // The semicolon takes the role the comma has in address fields. The "=" inside the quoted
    // boundary is left alone.
    QTest::newRow("parameters") << QByteArray("Content-Type") << QByteArray() << true
                                << QByteArray("multipart/mixed; boundary=\"b=1\"; charset=\"utf-8\"")
                                << QByteArray("multipart/mixed;\r\n\tboundary=\"b=1\";\r\n\tcharset=\"utf-8\"");
    // In a parameter the quotes stay around the encoded word, unlike a quoted display name, which
    // loses them.
    const QByteArray fileName = utf8("\xe9\x99\x84\xe4\xbb\xb6.pdf");
    QTest::newRow("non-ASCII file name") << QByteArray("Content-Disposition") << QByteArray("utf-8") << true
                                         << "attachment; filename=\"" + fileName + "\""
                                         << "attachment;\r\n\tfilename=\"=?utf-8?B?" + fileName.toBase64() + "?=\"";
    // With folding off and no charset, neither of the two changes applies and the value is copied.
    QTest::newRow("folding off, no charset: copy") << QByteArray("To") << QByteArray() << false
                                                   << QByteArray("a@x.org, b@y.org")
                                                   << QByteArray("a@x.org, b@y.org");
    // 99 columns. Fifteen words fill 74, and a sixteenth would reach 79. The inserted line end
    // brings a tab, and the original blank follows it, whereas the 7bit codec inserts the CR LF
    // alone.
    QTest::newRow("other field folded at blanks")
        << QByteArray("X-Note") << QByteArray() << true << repeat("word ", 20).trimmed()
        << repeat("word ", 15).trimmed() + "\r\n\t " + repeat("word ", 5).trimmed();
}

void TestMimeCodecs::fieldEncode()
{
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, charset);
    QFETCH(bool, folding);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, expected);
    // Set before the codec is created, so that creation and encoding both run under the row's
    // setting.
    setHeaderFolding(folding);
    auto codec = MimeCoderRegistry::createFieldCodec(field);
    codec->setCharset(charset);
    const QByteArray out = encoded(*codec, value);
    QCOMPARE(out, expected);
    QVERIFY(codec->isComplete());
    // The bound has to cover the line ends, tabs and word frames that the field codec adds, not
    // just the converted bytes.
    QVERIFY(out.size() <= codec->encodedLength());
}

void TestMimeCodecs::longSubjectFoldsBetweenWords_data()
{
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QString>("subject");
    // 48 characters of three bytes are 144 bytes. At 45 per word that takes at least four words,
    // so folding is unavoidable.
    QTest::newRow("Chinese utf-8") << QByteArray("utf-8")
                                   << QString::fromUtf8("\xe5\x85\xb3\xe4\xba\x8e\xe7\xac\xac\xe4\xb8\x89\xe5\xad"
                                                        "\xa3\xe5\xba\xa6\xe9\x94\x80\xe5\x94\xae")
                                          .repeated(6);
    QTest::newRow("Chinese gb18030") << QByteArray("gb18030")
                                     << QString::fromUtf8("\xe5\x85\xb3\xe4\xba\x8e\xe7\xac\xac\xe4\xb8\x89")
                                            .repeated(12);
    // Mostly ASCII, with a blank at the very end. That blank survives decoding because it sits
    // inside a word.
    QTest::newRow("accented text") << QByteArray("utf-8")
                                   << QString::fromUtf8("R\xc3\xa9sum\xc3\xa9 of the quarterly meeting ").repeated(4);
}

void TestMimeCodecs::longSubjectFoldsBetweenWords()
{
    QFETCH(QByteArray, charset);
    QFETCH(QString, subject);
    // The codec works on bytes, so the text is first converted to the charset that the words will
    // name.
    const QByteArray value = QTextCodec::codecForName(charset)->fromUnicode(subject);
    auto codec = MimeCoderRegistry::createFieldCodec("Subject");
    codec->setCharset(charset);
    const QByteArray out = encoded(*codec, value);
    const QList<QByteArray> lines = out.split('\n');
    QVERIFY(lines.size() > 1);
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (i + 1 < lines.size()) {
            // Splitting at LF leaves the CR on each line but the last. It is checked here together
            // with the end of the word, then removed so it does not count in the length.
            QVERIFY(line.endsWith("?=\r"));  // a fold never cuts a word
            line.chop(1);
        }
        // The tab belongs to the fold; the space after it is the separator between two words.
        if (i > 0)
            QVERIFY(line.startsWith("\t =?"));
        QVERIFY2(line.size() <= 78, line.constData());
    }
    // Unfolded and decoded it is the subject again.
    codec->setInput(out, false);
    QCOMPARE(codec->output(), value);
    QCOMPARE(codec->charset(), charset);
}

void TestMimeCodecs::fieldDecode_data()
{
    QTest::addColumn<bool>("folding");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    // The CR LF and tab become a single space, so an address list comes back with one blank after
    // the comma however many it had before encoding.
    QTest::newRow("unfolded") << true << QByteArray("a@x.org,\r\n\tb@y.org") << QByteArray("a@x.org, b@y.org");
    QTest::newRow("kept without folding") << false << QByteArray("a@x.org,\r\n\tb@y.org")
                                          << QByteArray("a@x.org,\r\n\tb@y.org");
    // Between two words the whole fold disappears, while the blank in front of the address
    // remains.
    QTest::newRow("words and fold") << true << QByteArray("=?utf-8?Q?a?=\r\n\t =?utf-8?Q?b?= <c@d>")
                                    << QByteArray("ab <c@d>");
}

void TestMimeCodecs::fieldDecode()
{
    QFETCH(bool, folding);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    // The switch governs decoding as well: when it is off, line ends in the value are left in
    // place.
    setHeaderFolding(folding);
    auto codec = MimeCoderRegistry::createFieldCodec("To");
    QCOMPARE(decoded(*codec, input), expected);
}

// Every codec stays within the length it announces, for many random inputs;
// the builder sizes its buffer from these lengths.
void TestMimeCodecs::lengthsAreUpperBounds()
{
    // A fixed seed makes each run produce the same inputs, so a failure can be repeated.
    QRandomGenerator rng(20240305);
    // Chosen to collide: separators, quotes and brackets that need not balance, stray CR and LF,
    // characters from two charsets, a zero byte kept by its explicit size, and a run of 90 longer
    // than a line.
    const QList<QByteArray> pieces = {
        "a", "word", " ", "  ", "\t", ",", ";", ":", "\"", "<", ">", "(", ")", "@", ".", "=", "?", "_",
        "\r\n", "\n", "\r", utf8("\xe4\xb8\xad"), utf8("\xc3\xa9"), gb18030(QStringLiteral("\u62a5")),
        QByteArray("\xff\x00", 2), repeat("x", 90)};
    const QList<QByteArray> fields = {"Subject", "To", "Content-Type", "X-Other"};
    const QList<QByteArray> charsets = {"", "utf-8", "gb18030", "iso-8859-1"};
    for (int round = 0; round < 3000; ++round) {
        QByteArray input;
        // 0 to 59 pieces, so empty input can occur too.
        const int n = int(rng.bounded(60));
        for (int i = 0; i < n; ++i)
            input += pieces.at(int(rng.bounded(pieces.size())));
        const bool folding = rng.bounded(2) == 1;
        setHeaderFolding(folding);

        // 28 codecs per round: the four transfer codecs, plus two word codecs and four field
        // codecs for each of the four charsets.
        std::vector<std::unique_ptr<CMimeCodeBase>> codecs;
        codecs.push_back(std::make_unique<CMimeCodeQP>());
        codecs.push_back(std::make_unique<CMimeCodeBase64>(true));
        codecs.push_back(std::make_unique<CMimeCodeBase64>(false));
        codecs.push_back(std::make_unique<CMimeCode7bit>());
        for (const QByteArray& cs : charsets) {
            for (char letter : {'B', 'Q'}) {
                auto w = std::make_unique<CMimeEncodedWord>();
                w->setEncoding(letter, cs);
                codecs.push_back(std::move(w));
            }
            for (const QByteArray& f : fields) {
                auto c = MimeCoderRegistry::createFieldCodec(f);
                c->setCharset(cs);
                codecs.push_back(std::move(c));
            }
        }
        for (auto& codec : codecs) {
            codec->setInput(input, true);
            // Read before encoding, just as a caller sizing a buffer has to do.
            const qint64 bound = codec->encodedLength();
            // Deliberately larger than the bound. A buffer of the announced size would cut an
            // overlong output off and hide by how much it ran over.
            QByteArray big(int(bound + input.size() * 8 + 256), '\0');
            const qint64 written = codec->encode(big.data(), big.size());
            if (written > bound || !codec->isComplete()) {
                // Percent-encoding keeps control and 8-bit bytes readable, so the failing input
                // can be copied from the log.
                qWarning() << typeid(*codec).name() << "folding" << folding << "input" << input.toPercentEncoding();
                QFAIL("encoded output longer than its announced length");
            }
        }
        // Quoted-printable and base64 must also restore arbitrary bytes exactly, lone CR and zero
        // bytes included.
        CMimeCodeQP qp;
        qp.setInput(input, true);
        const QByteArray q = qp.output();
        QVERIFY(longestLine(q) <= 76);
        QCOMPARE(decoded(qp, q), input);
        CMimeCodeBase64 b64;
        QCOMPARE(decoded(b64, encoded(b64, input)), input);
    }
}

void TestMimeCodecs::boundedOutputIsCutOff()
{
    // An encoded-word run ends at the last whole word that fits.
    CMimeEncodedWord word;
    word.setEncoding('B', "utf-8");
    word.setInput(repeat("a", 100), true);
    const QByteArray all = word.output();
    // 100 bytes at 45 per word: 45 + 45 + 10.
    QCOMPARE(wordsOf(all).size(), 3);
    QByteArray buf(int(all.size()), '\0');
    // One byte short of the 174 needed (72 + 1 + 72 + 1 + 28). The third word is dropped whole
    // together with the blank before it, so 145 bytes are written.
    const qint64 n = word.encode(buf.data(), all.size() - 1);
    QCOMPARE(buf.left(int(n)), all.left(all.lastIndexOf(' ')));
    QVERIFY(!word.isComplete());

    CMimeCodeBase64 b64;
    b64.setInput(repeat("z", 200), true);
    QByteArray small(10, '\0');
    // Base64 has no such unit to protect: it fills the buffer to the last byte, here in the middle
    // of a group of four. isComplete() tells the caller that input is left over.
    QCOMPARE(b64.encode(small.data(), small.size()), qint64(10));
    QVERIFY(!b64.isComplete());
}

void TestMimeCodecs::registryChoosesCodecs()
{
    // 120 bytes, with a blank as every fourth. Base64 makes 160 characters of it, in lines of 76,
    // 76 and 8.
    const QByteArray text = repeat("abc ", 30);
    // Quoted-printable breaks after 18 groups, 72 columns, as a 19th would leave no room for the
    // "=". The folding codec fits 19 groups less the blank, 75 columns. "8BIT" and the empty name
    // behave like "7bit"; "binary" and unknown names copy even with folding on.
    const struct
    {
        QByteArray name;
        bool folding;
        QByteArray expected;
    } cases[] = {
        {"BASE64", true, text.toBase64().left(76) + "\r\n" + text.toBase64().mid(76, 76) + "\r\n"
                             + text.toBase64().mid(152) + "\r\n"},
        {"Quoted-Printable", true, repeat("abc ", 18) + "=\r\n" + repeat("abc ", 11) + "abc=20"},
        {"7bit", true, repeat("abc ", 19).chopped(1) + "\r\n " + repeat("abc ", 11)},
        {"8BIT", true, repeat("abc ", 19).chopped(1) + "\r\n " + repeat("abc ", 11)},
        {"", true, repeat("abc ", 19).chopped(1) + "\r\n " + repeat("abc ", 11)},
        {"7bit", false, text},
        {"binary", true, text},
        {"x-unknown", true, text},
    };
    for (const auto& c : cases) {
        setHeaderFolding(c.folding);
        auto codec = MimeCoderRegistry::createTransferCodec(c.name);
        QVERIFY2(encoded(*codec, text) == c.expected, c.name.constData());
    }

    // Asks for the class of the codec instead of its output. The names come in mixed case because
    // lookup must ignore it.
    for (const char* name : {"Subject", "COMMENTS", "content-description"})
        QVERIFY2(dynamic_cast<CFieldCodeText*>(MimeCoderRegistry::createFieldCodec(name).get()), name);
    for (const char* name : {"From", "to", "Resent-To", "cc", "Resent-Cc", "BCC", "Resent-Bcc", "Reply-To",
                             "Resent-Reply-To"})
        QVERIFY2(dynamic_cast<CFieldCodeAddress*>(MimeCoderRegistry::createFieldCodec(name).get()), name);
    for (const char* name : {"Content-Type", "content-disposition"})
        QVERIFY2(dynamic_cast<CFieldCodeParameter*>(MimeCoderRegistry::createFieldCodec(name).get()), name);
    // A field without an entry gets none of the three special classes; the X-Note row in
    // fieldEncode_data() shows that its value is still folded at blanks.
    auto other = MimeCoderRegistry::createFieldCodec("X-Mailer");
    QVERIFY(!dynamic_cast<CFieldCodeText*>(other.get()) && !dynamic_cast<CFieldCodeAddress*>(other.get())
            && !dynamic_cast<CFieldCodeParameter*>(other.get()));
}

void TestMimeCodecs::registryReplaceAndRemove()
{
    // The same name is registered in three spellings: the first adds an entry, the second replaces
    // it, and a null factory removes it. Ending with the removal keeps the entry from reaching
    // other tests.
    MimeCoderRegistry::registerFieldCodec("X-List", [] { return std::unique_ptr<CFieldCodeBase>(new CFieldCodeAddress); });
    QVERIFY(dynamic_cast<CFieldCodeAddress*>(MimeCoderRegistry::createFieldCodec("x-list").get()));
    MimeCoderRegistry::registerFieldCodec("X-LIST", [] { return std::unique_ptr<CFieldCodeBase>(new CFieldCodeText); });
    QVERIFY(dynamic_cast<CFieldCodeText*>(MimeCoderRegistry::createFieldCodec("X-List").get()));
    MimeCoderRegistry::registerFieldCodec("x-list", nullptr);
    QVERIFY(!dynamic_cast<CFieldCodeText*>(MimeCoderRegistry::createFieldCodec("X-List").get()));

    MimeCoderRegistry::registerTransferCodec("x-b64", [] { return std::unique_ptr<CMimeCodeBase>(new CMimeCodeBase64(false)); });
    auto codec = MimeCoderRegistry::createTransferCodec("X-B64");
    QCOMPARE(encoded(*codec, "abc"), QByteArray("YWJj"));
    MimeCoderRegistry::registerTransferCodec("x-b64", nullptr);
    // With the entry gone the name counts as unknown again, and the input is copied.
    codec = MimeCoderRegistry::createTransferCodec("x-b64");
    QCOMPARE(encoded(*codec, "abc"), QByteArray("abc"));
}

void TestMimeCodecs::foldingSwitchIsPerThread()
{
    setHeaderFolding(true);
    bool otherStartedOff = true;
    // Starts as false so that the check below can succeed only if the thread really ran.
    bool otherSeesItsOwn = false;
    // The lambda writes to locals of this function by reference, so the thread has to be finished
    // before they are read or go out of scope.
    QThread* t = QThread::create([&] {
        // Read before the thread sets anything, to see the default of a new thread: off, although
        // the main thread has just turned folding on.
        otherStartedOff = !headerFolding();
        setHeaderFolding(false);
        auto codec = MimeCoderRegistry::createTransferCodec("7bit");
        otherSeesItsOwn = !dynamic_cast<CMimeCode7bit*>(codec.get());
    });
    t->start();
    // Waits up to ten seconds, so a hanging thread fails the test instead of blocking it. Once
    // wait() succeeds, the two flags can be read without a lock.
    QVERIFY(t->wait(10000));
    delete t;
    QVERIFY(otherStartedOff);
    QVERIFY(otherSeesItsOwn);
    // The other thread's setHeaderFolding(false) has not reached this one, and the registry still
    // hands out the folding codec here.
    QVERIFY(headerFolding());
    QVERIFY(dynamic_cast<CMimeCode7bit*>(MimeCoderRegistry::createTransferCodec("7bit").get()));
    {
        // Changes the switch for the enclosing block; its end brings back the earlier value, which
        // the check after the block confirms.
        HeaderFoldingScope off(false);
        QVERIFY(!headerFolding());
    }
    QVERIFY(headerFolding());
}

// Builds a main() with a QCoreApplication, so no display is needed. The .moc include after it is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestMimeCodecs)
#include "tst_mimeCodecs.moc"
