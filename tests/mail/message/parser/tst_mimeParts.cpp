// The parser's building blocks one by one: addresses, subjects, dates,
// attachment names, transfer decoding, charsets, safe names, and the guards
// against hostile structure.

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>
#include <QTranslator>
#include <QCoreApplication>
#include <QThread>
#include <QUrl>

#include "mail/message/MimeParse.h"
#include "public/mail_message.h"
#include "parserTestUtil.h"
#include "public/QuotedPrintable.h"
#include "public/constants.h"

using namespace parsertest;

namespace {

// Collapses CR LF to LF first and expands afterwards. Replacing LF directly would turn an existing
// "\r\n" into "\r\r\n". "a\r\nb\n" becomes "a\nb\n", then "a\r\nb\r\n".
QByteArray crlf(const QByteArray& text)
{
    QByteArray t = text;
    t.replace("\r\n", "\n");
    t.replace("\n", "\r\n");
    return t;
}

// Builds one encoded word with the B encoding: charset "UTF-8" and the bytes "Hi" give
// "=?UTF-8?B?SGk=?=". It takes bytes, not text, so a test can cut a character in two.
QString b64Word(const QString& charset, const QByteArray& bytes)
{
    return "=?" + charset + "?B?" + QString::fromLatin1(bytes.toBase64()) + "?=";
}

// GB18030 extends GBK and encodes the characters of GBK in the same two bytes, so the result can
// stand under a GBK label.
QByteArray gbk(const QString& text)
{
    return QTextCodec::codecForName("GB18030")->fromUnicode(text);
}

// Each call starts from a freshly reset record. The id is the same unless given, so tests read a
// saved file right after their own parse and do not count on earlier files.
mail_message parseBytes(const QByteArray& raw, const QString& id = "id-1")
{
    mail_message mail;
    resetMailMessageForReceive(mail, id);
    MimeParse().dismemberMime(QStringLiteral("parts@example.com"), raw, mail);
    return mail;
}

// A mail with one attachment part whose header lines are given.
QByteArray mailWithPart(const QByteArray& partHeader, const QByteArray& partBody = "aGVsbG8=")
{
    // The part header goes through crlf(), the part body does not, so binary bytes and chosen line
    // breaks arrive unchanged. The line break added before the closing delimiter belongs to that
    // delimiter and must not end up in the saved file.
    return crlf("From: a@example.com\nTo: b@example.org\nSubject: s\nDate: Mon, 1 Jan 2024 10:00:00 +0000\n"
                "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"XX\"\n\n--XX\n"
                "Content-Type: text/plain\n\nbody\n--XX\n")
           + crlf(partHeader) + "\r\n\r\n" + partBody + "\r\n--XX--\r\n";
}

// Treats the whole attachment string as one path, so the record must list exactly one file.
// "0123456789abcdef-a-f.txt" gives "f.txt".
QString savedName(const mail_message& mail)
{
    const QString file = QFileInfo(mail.qstrMailAttachment).fileName();
    return file.mid(file.indexOf("-a-") + 3);
}

} // namespace

// Each function ending in _data fills the rows for the test of the same name, which runs once per
// row. The tests call the decoding helpers directly or parse small mails built in memory through
// parseBytes, and compare the results, the record and the saved files.
class TestMimeParts : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        appDataPath = m_dir.path();
        // A local zone with daylight saving, so a wall-clock time in its
        // spring gap shows whether the stored date went through local time.
        qputenv("TZ", "Europe/Berlin");
    }

    void addressLists_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QStringList>("addresses");
        // Blanks between two neighbouring encoded words are dropped, so the space between the
        // names has to come from inside the first word, which encodes "Anna " with its trailing
        // blank.
        const QString anna = b64Word("UTF-8", QString("Anna ").toUtf8()) + " "
                             + b64Word("UTF-8", QString("M\u00fcller").toUtf8());
        QTest::newRow("quoted name") << "\"John Q\" <j@x.org>" << "John Q<j@x.org>" << QStringList{"j@x.org"};
        QTest::newRow("two bare, comma") << "a@x.org, b@y.org" << "a<a@x.org>; b<b@y.org>"
                                         << QStringList{"a@x.org", "b@y.org"};
        // A semicolon separates like a comma, and the one at the end adds no empty entry.
        QTest::newRow("semicolons") << "a@x.org; B <b@y.org>;" << "a<a@x.org>; B<b@y.org>"
                                    << QStringList{"a@x.org", "b@y.org"};
        // The comma inside the quotes must not split. The shown name keeps its quotes because it
        // holds a comma; "John Q" above loses them.
        QTest::newRow("comma inside quotes") << "\"Doe, John\" <j@x.org>, k@x.org"
                                             << "\"Doe, John\"<j@x.org>; k<k@x.org>"
                                             << QStringList{"j@x.org", "k@x.org"};
        QTest::newRow("comment as name") << "j@x.org (John Smith)" << "John Smith<j@x.org>"
                                         << QStringList{"j@x.org"};
        QTest::newRow("comment holding a comma") << "j@x.org (Smith, John), k@x.org"
                                                 << "\"Smith, John\"<j@x.org>; k<k@x.org>"
                                                 << QStringList{"j@x.org", "k@x.org"};
        QTest::newRow("encoded name of two words") << anna + " <anna@x.de>" << "Anna M\u00fcller<anna@x.de>"
                                                   << QStringList{"anna@x.de"};
        // Splitting has to come before decoding: =2C turns into a comma, and a list decoded first
        // would break into "Roe" and "Jane".
        QTest::newRow("encoded comma stays in the name")
            << "=?UTF-8?Q?Roe=2C_Jane?= <jane@x.org>" << "\"Roe, Jane\"<jane@x.org>" << QStringList{"jane@x.org"};
        // The group name and its closing semicolon vanish, and the members join the outer list in
        // order. An empty group therefore gives no entry.
        QTest::newRow("group") << "Team: a@x.org, \"B\" <b@x.org>;, c@x.org" << "a<a@x.org>; B<b@x.org>; c<c@x.org>"
                               << QStringList{"a@x.org", "b@x.org", "c@x.org"};
        QTest::newRow("empty group") << "undisclosed-recipients:;" << "" << QStringList{};
        QTest::newRow("blanks in brackets") << "Name < a@x.org >" << "Name<a@x.org>" << QStringList{"a@x.org"};
        QTest::newRow("escaped quote") << "\"Say \\\"hi\\\"\" <h@x.org>" << "Say hi<h@x.org>" << QStringList{"h@x.org"};
        QTest::newRow("empty") << "" << "" << QStringList{};
    }

    void addressLists()
    {
        QFETCH(QString, value);
        QFETCH(QString, display);
        QFETCH(QStringList, addresses);
        QCOMPARE(MimeParse::decodeAddressList(value), display);
        QStringList bare;
        for (const MailAddress& a : MimeParse::parseAddressList(value))
            bare << a.address;
        QCOMPARE(bare, addresses);
    }

    // The older clients' reading, kept only to derive their participant key.
    void legacyAddressLists_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("legacy");
        // This reading splits at the comma even between quotes: the half before it becomes a name
        // with no address and is repeated as Doe<Doe>, while the other half keeps its address.
        // These rows pin the old output, since the key derived from it depends on the text.
        QTest::newRow("comma in a quoted name splits") << "\"Doe, John\" <j@x.org>" << "Doe<Doe>; John<j@x.org>";
        QTest::newRow("trailing separator") << "a@x.org," << "a<a@x.org>; <>";
        QTest::newRow("bare address") << "a@x.org" << "a<a@x.org>";
    }

    void legacyAddressLists()
    {
        QFETCH(QString, value);
        QFETCH(QString, legacy);
        QCOMPARE(MimeParse::decodeAddressListLegacy(value), legacy);
    }

    void subjects_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("subject");
        const QByteArray zh = QString("\u4f60\u597d\u4e16\u754c").toUtf8();  // 12 bytes
        QTest::newRow("plain") << "Hello" << "Hello";
        // Three bytes per character: left(6) ends between the second and third character, so each
        // word is whole by itself. The blank that folding left between the words must go.
        QTest::newRow("two words, folded") << b64Word("UTF-8", zh.left(6)) + " " + b64Word("UTF-8", zh.mid(6))
                                           << "\u4f60\u597d\u4e16\u754c";
        // left(4) takes the first character and one byte of the second. Neither word decodes
        // alone, so the bytes of neighbouring words must be joined before the charset is applied,
        // and "utf-8" and "UTF-8" must count as the same charset.
        QTest::newRow("character split between words")
            << b64Word("utf-8", zh.left(4)) + "\t" + b64Word("UTF-8", zh.mid(4)) << "\u4f60\u597d\u4e16\u754c";
        QTest::newRow("prefix kept") << "Re: " + b64Word("GBK", gbk("\u6d4b\u8bd5")) << "Re: \u6d4b\u8bd5";
        // Blanks are dropped between two encoded words only; next to plain text they belong to the
        // subject.
        QTest::newRow("text between words kept") << "a =?utf-8?Q?b?= c =?utf-8?Q?d?= e" << "a b c d e";
        // In the Q encoding an underscore stands for a blank, so a real underscore arrives as =5F,
        // and =E9 is é in iso-8859-1.
        QTest::newRow("Q with underscore and escape") << "=?iso-8859-1?q?caf=E9_au_lait=5F?=" << "caf\u00e9 au lait_";
        QTest::newRow("two charsets side by side")
            << b64Word("gbk", gbk("\u4e2d")) + " " + b64Word("utf-8", QString("\u6587").toUtf8()) << "\u4e2d\u6587";
        QTest::newRow("unknown encoding letter stays") << "=?utf-8?X?abc?=" << "=?utf-8?X?abc?=";
        QTest::newRow("lines joined") << "first\r\n second" << "first second";
        // No translator is installed in this test, so the placeholder appears as its bare
        // identifier; a subject of blanks counts as empty.
        QTest::newRow("empty") << "" << "mailInfo_detailed_noSubject";
        QTest::newRow("blank") << "  " << "mailInfo_detailed_noSubject";
    }

    void subjects()
    {
        QFETCH(QString, value);
        QFETCH(QString, subject);
        QCOMPARE(MimeParse::decodeSubject(value), subject);
    }

    // The placeholders are translation identifiers of the program's own
    // translation files.
    void placeholdersAreTranslated()
    {
        QTranslator english;
        QVERIFY(english.load(QStringLiteral(TAVIX_BIN_DIR "/language/lang_EN")));
        QCoreApplication::installTranslator(&english);
        const QString subject = MimeParse::decodeSubject(QString());
        mail_message mail = parseBytes("From: a@x.org\r\nCc: b@x.org\r\n\r\nbody\r\n");
        // Removed before the comparisons, because a failed QCOMPARE returns from the function at
        // once and would skip it; other tests expect the bare identifiers.
        QCoreApplication::removeTranslator(&english);
        QCOMPARE(subject, QString("(No subject)"));
        QCOMPARE(mail.qstrMailSubject, QString("(No subject)"));
        QCOMPARE(mail.qstrMailReceiver, QString("(No recipient)"));
    }

    void dates_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("stored");
        // The zone is read past and not applied: +0800, GMT, -0700 and EST all keep 09:15:30 as
        // the sender wrote it. The weekday is worked out from the date, so the row saying "Mon"
        // still gives "(Fri)".
        const QString fri = "2024-01-05(Fri) 09:15:30";
        QTest::newRow("one-digit day, positive zone") << "Fri, 5 Jan 2024 09:15:30 +0800" << fri;
        QTest::newRow("two-digit day, GMT") << "Fri, 05 Jan 2024 09:15:30 GMT" << fri;
        QTest::newRow("negative zone") << "Fri, 5 Jan 2024 09:15:30 -0700" << fri;
        QTest::newRow("no blank after comma") << "Fri,5 Jan 2024 09:15:30 +0000" << fri;
        QTest::newRow("double blanks") << "Fri,  5 Jan  2024 09:15:30 +0000" << fri;
        QTest::newRow("zone comment") << "Fri, 5 Jan 2024 09:15:30 +0800 (CST)" << fri;
        QTest::newRow("zone name") << "Fri, 5 Jan 2024 09:15:30 EST" << fri;
        QTest::newRow("no weekday") << "5 Jan 2024 09:15:30 +0000" << fri;
        QTest::newRow("wrong weekday") << "Mon, 5 Jan 2024 09:15:30 +0000" << fri;
        QTest::newRow("no seconds") << "Fri, 5 Jan 2024 09:15 +0000" << "2024-01-05(Fri) 09:15:00";
        QTest::newRow("one-digit hour") << "Sun, 7 Jul 2024 7:05:00 +0000" << "2024-07-07(Sun) 07:05:00";
        // In Berlin the clock went from 02:00 to 03:00 on that night, so 02:30 did not exist
        // there. A path through local time would move it; the stored text must still say 02:30:00.
        QTest::newRow("in the local spring gap") << "Sun, 31 Mar 2024 02:30:00 -0400"
                                                 << "2024-03-31(Sun) 02:30:00";
    }

    void dates()
    {
        QFETCH(QString, field);
        QFETCH(QString, stored);
        QCOMPARE(MimeParse::parseMailDate(field), stored);
    }

    void unreadableDateIsNow()
    {
        // Two seconds of slack on either side: the stored text has whole seconds, so a time read
        // back can lie up to a second before the moment it was taken.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
        const QString stored = MimeParse::parseMailDate("sometime last week");
        const QDateTime read = QLocale::c().toDateTime(stored, "yyyy-MM-dd(ddd) hh:mm:ss");
        QVERIFY2(read.isValid(), qPrintable(stored));
        QVERIFY(read >= before && read <= QDateTime::currentDateTime().addSecs(2));
    }

    void headerValues_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("param");
        QTest::addColumn<QString>("value");
        QTest::newRow("quoted ';'") << QByteArray("attachment; filename=\"a;b.txt\"; size=3") << "attachment"
                                    << "filename" << "a;b.txt";
        QTest::newRow("only the value, not what follows")
            << QByteArray("attachment; filename=\"r.pdf\"; size=12; creation-date=\"Mon, 1 Jan 2024\"")
            << "attachment" << "filename" << "r.pdf";
        // An unquoted value with a blank, which the standard does not allow, is still taken whole.
        QTest::newRow("unquoted with blanks") << QByteArray("application/pdf; name=my file.pdf") << "application/pdf"
                                              << "name" << "my file.pdf";
        // The token keeps its case, while parameter names are matched without regard to case; code
        // that compares the token must allow for both cases.
        QTest::newRow("upper-case names") << QByteArray("TEXT/HTML; CHARSET=GBK") << "TEXT/HTML" << "charset" << "GBK";
        QTest::newRow("token comment") << QByteArray("text/plain (old mailer); charset=utf-8") << "text/plain"
                                       << "charset" << "utf-8";
        // A starred parameter carries charset, language and percent-encoded bytes, divided by two
        // apostrophes: the three bytes E4 BD A0 are one UTF-8 character. The language may be
        // empty, as here.
        QTest::newRow("2231 single") << QByteArray("attachment; filename*=UTF-8''%E4%BD%A0.txt") << "attachment"
                                     << "filename" << "\u4f60.txt";
        QTest::newRow("2231 with language") << QByteArray("attachment; filename*=iso-8859-1'fr'caf%E9.txt")
                                            << "attachment" << "filename" << "caf\u00e9.txt";
        // The pieces are put together by their number, not by their place: *0 "one-" comes before
        // *1 "two".
        QTest::newRow("2231 continuations out of order")
            << QByteArray("attachment; filename*1=\"two\"; filename*0=\"one-\"") << "attachment" << "filename"
            << "one-two";
        QTest::newRow("2231 wins over plain") << QByteArray("attachment; filename=\"old.txt\"; filename*=utf-8''new.txt")
                                              << "attachment" << "filename" << "new.txt";
        QTest::newRow("empty parameters skipped") << QByteArray("text/plain;;; charset=\"gbk\"") << "text/plain"
                                                  << "charset" << "gbk";
        // Eight-bit bytes without a charset are not valid UTF-8 here and are expected to be read
        // as GBK.
        QTest::newRow("raw GBK bytes") << QByteArray("attachment; filename=\"") + gbk("\u62a5\u544a.doc") + "\""
                                       << "attachment" << "filename" << "\u62a5\u544a.doc";
        // A backslash before an ordinary letter stays, as senders put whole Windows paths between
        // quotes; treating it as an escape would give "C:dira.txt".
        QTest::newRow("backslashes of a path") << QByteArray("attachment; filename=\"C:\\dir\\a.txt\"") << "attachment"
                                               << "filename" << "C:\\dir\\a.txt";
    }

    void headerValues()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, token);
        QFETCH(QString, param);
        QFETCH(QString, value);
        const MimeHeaderValue parsed = MimeHeaderValue::parse(raw);
        QCOMPARE(parsed.token, token);
        QCOMPARE(parsed.param(param), value);
    }

    // The saved name of one attachment part.
    void attachmentNames_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QString>("name");
        const QString word = b64Word("utf-8", QString("\u4f60\u597d").toUtf8());
        QTest::newRow("filename before name") << QByteArray("Content-Type: text/plain; name=\"n.txt\"\n"
                                                            "Content-Disposition: attachment; filename=\"f.txt\"\n"
                                                            "Content-Transfer-Encoding: base64")
                                              << "f.txt";
        QTest::newRow("name alone") << QByteArray("Content-Type: application/pdf; name=\"n.pdf\"\n"
                                                  "Content-Transfer-Encoding: base64")
                                    << "n.pdf";
        QTest::newRow("encoded word and extension") << QByteArray("Content-Type: application/octet-stream;\n"
                                                                  " name=\"")
                                                           + word.toLatin1() + ".txt\"\nContent-Transfer-Encoding: base64"
                                                    << "\u4f60\u597d.txt";
        QTest::newRow("description without content id")
            << QByteArray("Content-Type: application/octet-stream\nContent-Description: Notes\n"
                          "Content-Transfer-Encoding: base64")
            << "Notes";
        QTest::newRow("content id and subtype") << QByteArray("Content-Type: image/png\nContent-ID: <logo@x>\n"
                                                              "Content-Transfer-Encoding: base64")
                                                << "logo@x.png";
        QTest::newRow("nothing at all") << QByteArray("Content-Type: application/zip\nContent-Transfer-Encoding: base64")
                                        << "attachment.zip";
        // A name that already carries the 16-character prefix and "-a-" loses both, so files sent
        // on again by this client do not gather prefixes.
        QTest::newRow("saved name of this client") << QByteArray("Content-Type: application/octet-stream;"
                                                                 " name=\"0123456789abcdef-a-plan.doc\"\n"
                                                                 "Content-Transfer-Encoding: base64")
                                                   << "plan.doc";
        QTest::newRow("path") << QByteArray("Content-Type: application/octet-stream; name=\"/etc/../x/passwd\"\n"
                                            "Content-Transfer-Encoding: base64")
                              << "passwd";
    }

    void attachmentNames()
    {
        QFETCH(QByteArray, header);
        QFETCH(QString, name);
        const mail_message mail = parseBytes(mailWithPart(header));
        QVERIFY2(mail.bMailAttachMark, qPrintable(mail.qstrMailAttachment));
        QCOMPARE(savedName(mail), name);
        QCOMPARE(readFile(mail.qstrMailAttachment), QByteArray("hello"));
    }

    // Attachments are decoded by their own transfer encoding.
    void attachmentTransferEncodings_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("base64") << QByteArray("base64") << QByteArray("aGVs\r\nbG8=") << QByteArray("hello");
        // =3D is an equals sign, the = at the line end joins the lines and =E9 is one raw byte; no
        // charset is applied to a file.
        QTest::newRow("quoted-printable") << QByteArray("quoted-printable") << QByteArray("a=3Db=\r\nc=E9")
                                          << QByteArray("a=bc\xe9");
        QTest::newRow("7bit") << QByteArray("7bit") << QByteArray("aGVsbG8=") << QByteArray("aGVsbG8=");
        QTest::newRow("8bit") << QByteArray("8bit") << QByteArray("caf\xc3\xa9") << QByteArray("caf\xc3\xa9");
        // The length is passed because the third byte is NUL and a plain literal would end there.
        QTest::newRow("binary") << QByteArray("binary") << QByteArray("\x01\x02\x00\x03", 4) << QByteArray("\x01\x02\x00\x03", 4);
        QTest::newRow("none is 7bit") << QByteArray() << QByteArray("plain text") << QByteArray("plain text");
        // The asterisk is not in the base64 alphabet; it is skipped, and "d29y" and "bGQ=" still
        // join to "world".
        QTest::newRow("base64 with a stray character") << QByteArray("base64") << QByteArray("aGVs\r\nbG8g\r\nd29y*bGQ=")
                                                       << QByteArray("hello world");
    }

    void attachmentTransferEncodings()
    {
        QFETCH(QByteArray, encoding);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, bytes);
        QByteArray header = "Content-Type: application/octet-stream; name=\"f.bin\"";
        if (!encoding.isEmpty())
            header += "\nContent-Transfer-Encoding: " + encoding;
        const mail_message mail = parseBytes(mailWithPart(header, body));
        QCOMPARE(readFile(mail.qstrMailAttachment), bytes);
    }

    // A big base64 attachment is decoded in pieces; the bytes are the same
    // as a decoding in one go, whatever the line layout, also when a damaged
    // line turns up after several pieces have been written.
    void bigBase64AttachmentDecodesWhole_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::newRow("76 per line") << "76";
        QTest::newRow("uneven lines") << "uneven";
        QTest::newRow("damaged line near the end") << "damaged";
    }

    void bigBase64AttachmentDecodesWhole()
    {
        QFETCH(QString, layout);
        QByteArray data(5 * 1024 * 1024 + 7, Qt::Uninitialized);
        // The i / 7 term stretches the repeat of the pattern from 256 to 896 bytes, so a piece
        // that is lost, doubled or shifted is more likely to show.
        for (int i = 0; i < data.size(); ++i)
            data[i] = char((i * 131 + i / 7) & 0xff);
        const QByteArray encoded = data.toBase64();
        QByteArray wrapped;
        // w changes before it is used, so the uneven layouts start with 77 and alternate with 61.
        // Neither is a multiple of 4, so groups of four characters run across line ends. The
        // damaged layout is wrapped the same way.
        for (int i = 0, w = 61; i < encoded.size(); i += w) {
            if (layout != "76")
                w = (w == 61 ? 77 : 61);
            else
                w = 76;
            QByteArray line = encoded.mid(i, w);
            // Puts a stray character into a line that starts within the last 1000 characters, long
            // after decoding in pieces has begun. Whether a line start falls into the window
            // depends on the sizes, which is why the check after the loop looks for the asterisk.
            if (layout == "damaged" && i > encoded.size() - 1000 && i <= encoded.size() - 1000 + w)
                line.insert(3, '*');
            wrapped += line + "\r\n";
        }
        if (layout == "damaged")
            QVERIFY(wrapped.contains('*'));
        const mail_message mail = parseBytes(
            mailWithPart("Content-Type: application/octet-stream; name=\"big.bin\"\nContent-Transfer-Encoding: base64",
                         wrapped));
        QCOMPARE(readFile(mail.qstrMailAttachment), data);
    }

    void quotedPrintable_data()
    {
        QTest::addColumn<QByteArray>("in");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("escape") << QByteArray("a=3Db") << QByteArray("a=b");
        QTest::newRow("lower-case escape") << QByteArray("a=3db") << QByteArray("a=b");
        QTest::newRow("soft break") << QByteArray("long=\r\nline") << QByteArray("longline");
        QTest::newRow("soft break, LF") << QByteArray("long=\nline") << QByteArray("longline");
        // Blanks between the equals sign and the line end can be added in transit and do not undo
        // the soft break.
        QTest::newRow("soft break after blanks") << QByteArray("long= \t\r\nline") << QByteArray("longline");
        QTest::newRow("hard break kept") << QByteArray("one\r\ntwo") << QByteArray("one\r\ntwo");
        // An equals sign without two hex digits after it stays as text; one at the very end of the
        // data is dropped, as a soft break whose line end is missing.
        QTest::newRow("stray equals") << QByteArray("a=zb") << QByteArray("a=zb");
        QTest::newRow("equals at the end") << QByteArray("end=") << QByteArray("end");
    }

    void quotedPrintable()
    {
        QFETCH(QByteArray, in);
        QFETCH(QByteArray, out);
        QCOMPARE(QuotedPrintable::decode(in, QuotedPrintable::Received), out);
    }

    void charsets_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("charset");
        QTest::addColumn<QString>("text");
        // This character is in GBK but not in GB2312, so the label must be read as the larger set.
        QTest::newRow("gb2312 label, GBK bytes") << gbk("\u9555") << "gb2312" << "\u9555";
        // These bytes break the rules of UTF-8 throughout, so the label is overruled and GBK is
        // used.
        QTest::newRow("GBK under a UTF-8 label") << gbk("\u4e2d\u6587\u90ae\u4ef6") << "utf-8" << "\u4e2d\u6587\u90ae\u4ef6";
        QTest::newRow("unlabelled GBK") << gbk("\u4e2d\u6587") << "" << "\u4e2d\u6587";
        // One bad byte must not switch the whole text to GBK, as happens in the row with four
        // Chinese characters; it becomes U+FFFD and the é before it survives.
        QTest::newRow("UTF-8 with one stray byte stays UTF-8") << QByteArray("caf\xc3\xa9 \xc3 x") << "utf-8"
                                                               << "caf\u00e9 \ufffd x";
        QTest::newRow("latin-1") << QByteArray("caf\xe9") << "ISO-8859-1" << "caf\u00e9";
        QTest::newRow("unknown label") << QByteArray("caf\xc3\xa9") << "x-nonsense" << "caf\u00e9";
        // "utf-8*en" carries a language after the asterisk, as RFC 2231 allows in encoded words;
        // it must be cut off before the codec is looked up.
        QTest::newRow("quoted label with language") << QByteArray("caf\xc3\xa9") << "utf-8*en" << "caf\u00e9";
        QTest::newRow("NUL dropped") << QByteArray("a\0b", 3) << "utf-8" << "ab";
    }

    void charsets()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, charset);
        QFETCH(QString, text);
        QCOMPARE(MimeParse::decodeCharset(bytes, charset), text);
    }

    void safeFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain") << "report.pdf" << "report.pdf";
        // Everything up to the last slash goes, backslashes counting as slashes too, so a name
        // cannot lead out of the folder.
        QTest::newRow("unix path") << "../../.ssh/authorized_keys" << "authorized_keys";
        QTest::newRow("windows path") << "C:\\Users\\x\\a.txt" << "a.txt";
        QTest::newRow("dot file") << ".bashrc" << "bashrc";
        QTest::newRow("dots only") << ".." << "";
        // With nothing left after the last separator the result is empty, and so it is for dots
        // alone; the caller then has to find another name.
        QTest::newRow("trailing slash") << "dir/" << "";
        // Each reserved character becomes one underscore, so the ? and the quote side by side
        // leave two.
        QTest::newRow("reserved characters") << "a:b*c?\"d<e>f|g.txt" << "a_b_c__d_e_f_g.txt";
        QTest::newRow("control characters") << QString("a") + QChar(0) + "b\nc.txt" << "a_b_c.txt";
        QTest::newRow("trailing dots and blanks") << "name. . " << "name";
        QTest::newRow("unicode kept") << "\u62a5\u544a 2024.docx" << "\u62a5\u544a 2024.docx";
    }

    void safeFileNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(MimeParse::safeFileComponent(name), safe);
    }

    void longFileNameKeepsItsExtension()
    {
        // Each of the 300 characters takes three bytes in UTF-8, so the name is 904 bytes. The
        // limit counts bytes: 65 characters and ".pdf" make 199, a 66th would pass 200.
        const QString name = QString(300, QChar(0x4e2d)) + ".pdf";
        const QString safe = MimeParse::safeFileComponent(name);
        QVERIFY(safe.toUtf8().size() <= 200);
        QVERIFY(safe.endsWith(".pdf"));
        QVERIFY(safe.startsWith(QChar(0x4e2d)));
    }

    void storedCopyPaths()
    {
        const QString base = appDataPath + "/eml/";
        QCOMPARE(MimeParse::storedCopyPath("me@example.com", "INBOX-uid-5"), base + "me@example.com/INBOX-uid-5");
        // Server ids with separators stay inside the folder and stay distinct.
        const QString a = MimeParse::storedCopyPath("me@example.com", "a/b");
        // This id looks like the escaped form of the one above, so the percent sign has to be
        // escaped as well, or both ids would share one file.
        const QString b = MimeParse::storedCopyPath("me@example.com", "a%2Fb");
        const QString dots = MimeParse::storedCopyPath("me@example.com", "..");
        QVERIFY(a != b);
        for (const QString& p : {a, b, dots}) {
            QCOMPARE(QFileInfo(p).absolutePath(), QDir(base + "me@example.com").absolutePath());
            QVERIFY(!QFileInfo(p).fileName().startsWith('.'));
        }
        // The leading dot is escaped as %2E, so an account name cannot climb out of the eml
        // folder.
        QVERIFY(MimeParse::storedCopyPath("../x", "1").startsWith(base + "%2E"));
    }

    // A single-part mail keeps every header field wherever its Content-Type
    // line stands among them.
    void headerOrderDoesNotMatter_data()
    {
        QTest::addColumn<int>("position");
        // Seven positions for six fields: 0 puts the line before the first field, 6 after the
        // last.
        for (int i = 0; i <= 6; ++i)
            QTest::newRow(qPrintable(QString("content type at line %1").arg(i))) << i;
    }

    void headerOrderDoesNotMatter()
    {
        QFETCH(int, position);
        QList<QByteArray> lines = {"From: \"Carol Diaz\" <carol@example.net>", "To: dan@example.org",
                                   "Cc: erin@example.org", "Subject: Quarterly numbers",
                                   "Date: Tue, 12 Mar 2024 17:04:00 +0000", "Message-ID: <q1@example.net>"};
        lines.insert(position, "Content-Type: text/html; charset=utf-8");
        const QByteArray raw = lines.join("\r\n") + "\r\n\r\n<p>numbers</p>\r\n";
        const mail_message mail = parseBytes(raw);
        QCOMPARE(mail.qstrMailSenderComplete, QString("Carol Diaz<carol@example.net>"));
        QCOMPARE(mail.qstrMailReceiver, QString("dan<dan@example.org>"));
        QCOMPARE(mail.qstrMailCC, QString("erin<erin@example.org>"));
        QCOMPARE(mail.qstrMailSubject, QString("Quarterly numbers"));
        QCOMPARE(mail.qstrMailDate, QString("2024-03-12(Tue) 17:04:00"));
        QCOMPARE(mail.qstrMailMessageID, QString("q1@example.net"));
        QCOMPARE(mail.qstrMailContent, QString("<p>numbers</p>\r\n"));
        QVERIFY(mail.qstrMailTextPlain.isEmpty());
        QVERIFY(!mail.bMailAttachMark);
    }

    // A content id that is the start of another one does not take its place.
    void inlineImagePrefixIds()
    {
        // a1 is a prefix of a10 and of a1x. The HTML names a1 in single quotes, a10 in double
        // quotes and both a1 and a1x in plain text, so a replacement by simple text search would
        // damage the others.
        const QByteArray raw = crlf(
            "From: a@x.org\nTo: b@x.org\nSubject: s\nContent-Type: multipart/related; boundary=\"R\"\n\n"
            "--R\nContent-Type: text/html\n\n<img src='cid:a1'><img src=\"cid:a10\"><p>cid:a1 and cid:a1x</p>\n"
            "--R\nContent-Type: image/gif\nContent-ID: <a1>\nContent-Transfer-Encoding: base64\n\nR0lGODlh\n"
            "--R\nContent-Type: image/gif\nContent-ID: <a10>\nContent-Transfer-Encoding: base64\n\nR0lGODdh\n"
            "--R--\n");
        const mail_message mail = parseBytes(raw);
        const QString a1 = QUrl::fromLocalFile(appDataPath + downloadFolderName).toString();
        QVERIFY(!mail.qstrMailContent.contains("cid:a10"));
        QVERIFY(mail.qstrMailContent.contains("cid:a1x"));  // no such part: left alone
        QVERIFY(mail.qstrMailContent.contains("-a-a10.gif\""));
        // The quote that was in the HTML stays, single here and double for a10. A bare cid:a1 in
        // the text is replaced as well.
        QVERIFY(mail.qstrMailContent.contains("-a-a1.gif'"));
        QVERIFY(mail.qstrMailContent.contains("-a-a1.gif and"));
        QVERIFY(mail.qstrMailContent.startsWith("<img src='" + a1));
        QVERIFY(mail.qstrMailAttachment.isEmpty());
    }

    // Only the Content-Type of a part decides that it is an attached
    // message; the same words inside an attached message stay as they are.
    void normalizeTouchesOnlyPartHeaders()
    {
        const QByteArray inner = crlf("From: x@y.org\nContent-Type: multipart/mixed; boundary=\"I\"\n\n--I\n"
                                      "Content-Type: message/rfc822\n\nFrom: z@y.org\n\nzz\n--I--\n");
        const QByteArray raw = crlf("From: a@x.org\nContent-Type: multipart/mixed; boundary=\"O\"\n\n--O\n"
                                    "Content-Type: text/plain\n\nSee Content-Type: message/rfc822 here\n--O\n"
                                    "Content-Type: message/rfc822\n\n")
                               + inner + crlf("--O--\n");
        const QByteArray normalized = MimeParse::normalizeRawMail(raw);
        // One count proves it: just the part header of the outer mail is renamed, neither the
        // sentence in the text nor the inner part.
        QCOMPARE(normalized.count("message/x-tavix-rfc822"), 1);
        QVERIFY(normalized.contains(inner));
        QVERIFY(normalized.contains("See Content-Type: message/rfc822 here"));
        const mail_message mail = parseBytes(raw);
        QCOMPARE(mail.qstrMailTextPlain, QString("See Content-Type: message/rfc822 here"));
        // Cut by two, because the CR LF before the closing delimiter belongs to the delimiter and
        // not to the attached message.
        QCOMPARE(readFile(mail.qstrMailAttachment), inner.left(inner.size() - 2));
    }

    void normalizeLeavesPlainMailsUnchanged()
    {
        const QByteArray raw = corpusMail("07_related_cid.eml");
        const QByteArray normalized = MimeParse::normalizeRawMail(raw);
        QCOMPARE(normalized, raw);
        QCOMPARE(normalized.constData(), raw.constData());  // shared, not copied
    }

    // Hostile structure: a header line of megabytes and thousands of nested
    // multiparts are parsed to an end instead of stalling or overflowing.
    void hugeHeaderLine()
    {
        // To stands after the huge line to show that reading goes on behind it; the subject itself
        // is cut to at most 64 * 1024 characters.
        QByteArray raw = "From: a@x.org\r\nSubject: " + QByteArray(8 * 1024 * 1024, 'A') + "\r\nTo: b@x.org\r\n"
                         "Content-Type: text/plain\r\n\r\nbody\r\n";
        const mail_message mail = parseBytes(raw);
        QCOMPARE(mail.qstrMailReceiver, QString("b<b@x.org>"));
        QCOMPARE(mail.qstrMailTextPlain, QString("body\r\n"));
        QVERIFY(mail.qstrMailSubject.size() <= 64 * 1024);
    }

    void manyFoldedLines()
    {
        QByteArray to = "To: r0@x.org";
        // 200000 recipients, nearly all on a folded line of their own. Work that grew with the
        // square of the number of lines, such as joining them one by one by copying, would stall
        // here.
        for (int i = 1; i < 200000; ++i)
            to += ",\r\n r" + QByteArray::number(i) + "@x.org";
        const QByteArray raw = "From: a@x.org\r\n" + to + "\r\nSubject: many\r\n\r\nbody\r\n";
        const mail_message mail = parseBytes(raw);
        QCOMPARE(mail.qstrMailSubject, QString("many"));
        QVERIFY(mail.qstrMailReceiver.startsWith("r0<r0@x.org>; r1<r1@x.org>"));
    }

    void deepNesting()
    {
        QByteArray raw = "From: a@x.org\r\nSubject: deep\r\n";
        const int depth = 100000;
        // Each round opens a multipart whose first part is the next multipart, and none is closed.
        // Recursion by level would need 100000 levels of stack.
        for (int i = 0; i < depth; ++i)
            raw += "Content-Type: multipart/mixed; boundary=\"b" + QByteArray::number(i) + "\"\r\n\r\n--b"
                   + QByteArray::number(i) + "\r\n";
        raw += "Content-Type: text/plain\r\n\r\ninnermost\r\n";
        mail_message mail;
        // In a worker thread with the default stack size, like the receivers.
        QThread* worker = QThread::create([&] { mail = parseBytes(raw); });
        worker->start();
        // The lambda writes to mail by reference, so the record may be read only after wait() has
        // seen the thread end.
        QVERIFY(worker->wait(120000));
        delete worker;
        QCOMPARE(mail.qstrMailSubject, QString("deep"));
    }

    // Nesting the library sees but a line-by-line reading would not: lone CR
    // line ends, and delimiters in the middle of a line (the library finds a
    // boundary anywhere) followed by a chain of attached messages.
    void deepNestingHiddenFromLines_data()
    {
        QTest::addColumn<QByteArray>("raw");
        const QByteArray head = "From: a@x.org\rSubject: deep\rDate: Mon, 1 Jan 2024 10:00:00 +0000\r";
        // The second "--top" opens the chain, so the readable text lies before the nesting. With
        // lone CR ends, a reader that splits at LF sees the whole mail as one line.
        QByteArray cr = head + "Content-Type: multipart/mixed; boundary=\"top\"\r\r--top\r"
                              "Content-Type: text/plain\r\router text\r--top\r";
        for (int i = 0; i < 50000; ++i)
            cr += "Content-Type: multipart/mixed; boundary=\"b" + QByteArray::number(i) + "\"\r\r--b"
                  + QByteArray::number(i) + "\r";
        cr += "Content-Type: text/plain\r\rinnermost\r";
        QTest::newRow("lone CR multiparts") << cr;

        QByteArray mid = crlf("From: a@x.org\nSubject: deep\nDate: Mon, 1 Jan 2024 10:00:00 +0000\n"
                              "Content-Type: multipart/mixed; boundary=\"top\"\n\n--top\n"
                              "Content-Type: text/plain\n\nouter text\nx--top\n");
        // Follows a delimiter that stands after an x in its line. Each round is a whole part
        // header and its empty line, so each attached message holds the next.
        for (int i = 0; i < 400000; ++i)
            mid += "Content-Type: message/rfc822\r\n\r\n";
        mid += "innermost\r\n";
        QTest::newRow("attached messages after a delimiter inside a line") << mid;
    }

    void deepNestingHiddenFromLines()
    {
        QFETCH(QByteArray, raw);
        mail_message mail;
        QThread* worker = QThread::create([&] { mail = parseBytes(raw); });
        worker->start();
        QVERIFY(worker->wait(120000));
        delete worker;
        QCOMPARE(mail.qstrMailSubject, QString("deep"));
        QCOMPARE(mail.qstrMailDate, QString("2024-01-01(Mon) 10:00:00"));
        // The text in front of the nesting must survive, as must subject and date. startsWith
        // leaves open how the text goes on.
        QVERIFY2(mail.qstrMailTextPlain.startsWith("outer text"), qPrintable(mail.qstrMailTextPlain.left(200)));
    }

    // The last header field must not be lost when the header text ends
    // without an empty line: an IMAP header download, or a mail that is all
    // header. Both entry points, both line ends, each field last.
    void lastHeaderField_data()
    {
        QTest::addColumn<bool>("textEntry");
        QTest::addColumn<bool>("headerOnly");
        QTest::addColumn<QByteArray>("eol");
        QTest::addColumn<QByteArray>("last");
        QTest::addColumn<bool>("finalLineEnd");
        // Five fields and four yes-or-no choices give 5 * 16 = 80 rows, named after their settings
        // so that a failure tells the case.
        const QList<QByteArray> fields = {"Date", "Message-ID", "Subject", "From", "To"};
        for (const bool textEntry : {false, true})
            for (const bool headerOnly : {true, false})
                for (const QByteArray& eol : {QByteArray("\n"), QByteArray("\r\n")})
                    for (const QByteArray& last : fields)
                        for (const bool finalLineEnd : {true, false})
                            QTest::addRow("%s %s %s %s last%s", textEntry ? "text" : "bytes",
                                          headerOnly ? "header-only" : "whole", eol == "\n" ? "LF" : "CRLF",
                                          last.constData(), finalLineEnd ? "" : ", no final line end")
                                << textEntry << headerOnly << eol << last << finalLineEnd;
    }

    void lastHeaderField()
    {
        QFETCH(bool, textEntry);
        QFETCH(bool, headerOnly);
        QFETCH(QByteArray, eol);
        QFETCH(QByteArray, last);
        QFETCH(bool, finalLineEnd);
        const QMap<QByteArray, QByteArray> values = {
            {"Date", "Tue, 2 Jan 2024 03:04:05 +0000"}, {"Message-ID", "<last@example.com>"},
            {"Subject", "the subject"}, {"From", "Ann <ann@example.com>"}, {"To", "bob@example.org"}};
        QByteArray raw = "Received: from mx by mx" + eol;
        // The other fields come first in the key order of the map, each with its line end; the
        // chosen one is added after the loop without one, so finalLineEnd decides how the text
        // ends. No empty line follows.
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            if (it.key() != last)
                raw += it.key() + ": " + it.value() + eol;
        raw += last + ": " + values.value(last);
        if (finalLineEnd)
            raw += eol;

        mail_message mail;
        if (headerOnly)
            resetMailMessageHeaderOnly(mail);
        else
            resetMailMessageForReceive(mail, "id-last");
        if (textEntry)
            MimeParse().dismemberMime("parts@example.com", QString::fromUtf8(raw), mail);
        else
            MimeParse().dismemberMime("parts@example.com", raw, mail);
        QCOMPARE(mail.qstrMailDate, QString("2024-01-02(Tue) 03:04:05"));
        QCOMPARE(mail.qstrMailMessageID, QString("last@example.com"));
        QCOMPARE(mail.qstrMailSubject, QString("the subject"));
        QCOMPARE(mail.qstrMailSenderComplete, QString("Ann<ann@example.com>"));
        QCOMPARE(mail.qstrMailReceiver, QString("bob<bob@example.org>"));
    }

    // Only the header received: the attachment mark comes from its
    // Content-Type; the whole mail parsed later says what it really holds.
    void attachmentMarkFromHeaderAlone_data()
    {
        QTest::addColumn<QByteArray>("contentType");   // empty: no field
        QTest::addColumn<bool>("headerMark");
        QTest::newRow("multipart/mixed") << QByteArray("multipart/mixed; boundary=\"XX\"") << true;
        // The type is matched without regard to case and after unfolding; crlf() turns the LF
        // before " boundary" into a folded header line.
        QTest::newRow("capitals, folded") << QByteArray("Multipart/Mixed;\n boundary=\"XX\"") << true;
        QTest::newRow("alternative") << QByteArray("multipart/alternative; boundary=\"XX\"") << false;
        QTest::newRow("related") << QByteArray("multipart/related; boundary=\"XX\"") << false;
        QTest::newRow("plain text") << QByteArray("text/plain; charset=utf-8") << false;
        QTest::newRow("no Content-Type") << QByteArray() << false;
    }
    void attachmentMarkFromHeaderAlone()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(bool, headerMark);
        QByteArray header = "From: a@example.com\nTo: b@example.org\nSubject: s\nMIME-Version: 1.0\n";
        if (!contentType.isEmpty())
            header += "Content-Type: " + contentType + "\n";
        QCOMPARE(MimeParse::headerAnnouncesAttachments(crlf(header + "\n")), headerMark);
        mail_message mail;
        resetMailMessageHeaderOnly(mail);
        MimeParse().dismemberMime("parts@example.com", crlf(header + "\n"), mail);
        QCOMPARE(mail.bMailAttachMark, headerMark);
        // The whole of a mixed mail without a file part corrects the mark.
        const mail_message whole = parseBytes(crlf(header + "\n--XX\nContent-Type: text/plain\n\nbody\n--XX--\n"),
                                              "id-whole");
        // The part is plain text without a name, so even multipart/mixed gives no mark now.
        QVERIFY(!whole.bMailAttachMark);
    }

    // A multipart whose delimiters never match its boundary, or that has no
    // boundary at all: the text before the first delimiter line is the body,
    // no fragment of a delimiter line shows.
    void multipartWithoutItsDelimiter_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("boundary never present") << QByteArray("multipart/mixed; boundary=\"declared\"");
        QTest::newRow("empty boundary") << QByteArray("multipart/mixed; boundary=\"\"");
        QTest::newRow("no boundary parameter") << QByteArray("multipart/alternative");
        QTest::newRow("empty RFC 2231 boundary") << QByteArray("multipart/mixed; boundary*=us-ascii''");
    }

    void multipartWithoutItsDelimiter()
    {
        QFETCH(QByteArray, contentType);
        const QByteArray raw = crlf("From: a@example.com\nSubject: s\nContent-Type: " + contentType
                                    + "\n\nBefore the parts.\nSecond line -- with dashes.\n--other\n"
                                      "Content-Type: text/plain\n\ninside\n--other--\n");
        const mail_message mail = parseBytes(raw, "id-nodelim");
        // The body ends before the line break that leads to "--other". The dashes in the middle of
        // the second line do not end it, as a delimiter is looked for at the start of a line.
        QCOMPARE(mail.qstrMailTextPlain, QString("Before the parts.\r\nSecond line -- with dashes."));
        QVERIFY(mail.qstrMailAttachment.isEmpty());
    }

    // Duplicate names are numbered from where the last number of that name
    // stopped, skipping numbers that a part's own name already took.
    void duplicateNamesNumbered_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("saved");
        QTest::newRow("one name") << QStringList{"p.bin", "p.bin", "p.bin"}
                                  << QStringList{"p.bin", "p (2).bin", "p (3).bin"};
        // The third name gets (2). The fourth would get (3), but a part already has that name, so
        // it gets (4), and the fifth goes on with (5).
        QTest::newRow("numbered name taken by a part")
            << QStringList{"p.bin", "p (3).bin", "p.bin", "p.bin", "p.bin"}
            << QStringList{"p.bin", "p (3).bin", "p (2).bin", "p (4).bin", "p (5).bin"};
        // The count is kept per name, and a name without extension gets its number at the end.
        QTest::newRow("two names interleaved") << QStringList{"a", "b.txt", "a", "b.txt", "a"}
                                               << QStringList{"a", "b.txt", "a (2)", "b (2).txt", "a (3)"};
    }

    void duplicateNamesNumbered()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, saved);
        QByteArray raw = crlf("From: a@example.com\nSubject: s\nContent-Type: multipart/mixed; boundary=\"D\"\n\n");
        for (const QString& name : names)
            raw += crlf("--D\nContent-Type: application/octet-stream; name=\"" + name.toUtf8()
                        + "\"\nContent-Transfer-Encoding: base64\n\naGVsbG8=\n");
        raw += "--D--\r\n";
        const mail_message mail = parseBytes(raw, "id-dup");
        QStringList got;
        for (const QString& path : mail.qstrMailAttachment.split("\r\n"))
            got << QFileInfo(path).fileName().section("-a-", 1);
        QCOMPARE(got, saved);
    }
};

QTEST_GUILESS_MAIN(TestMimeParts)
#include "tst_mimeParts.moc"
