// Header fields, parameters, boundaries, dates, attachments and the written
// message; built messages are parsed back with mimetic.

#include "common/testBytes.h"
#include "mail/message/mime/Mime.h"

#include <mimetic/mimetic.h>

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QThread>
#include <QTimeZone>
#include <QtTest>

#include <functional>
#include <sstream>

namespace {

// Builds messages, writes them to bytes and checks the result against exact text, a stored golden
// file, or what parsers read back. The fixtures fill a CMimeMessage; the two treeOf() overloads
// reduce the builder's parts and mimetic's parsed entities to the same PartTree, and
// compareTrees() names the first place where two trees differ. Tests that need the finished bytes
// take them from written(), which returns a text beginning with "<failed: " and the reason when
// the build fails, so that a comparison shows the cause. The smaller tests check fields,
// parameters and file loading directly on headers and bodies, before any writing.
QByteArray written(const CMimeBody& body)
{
    QByteArray out;
    if (!body.writeToBytes(out))
        return QByteArray("<failed: ") + body.errorString().toUtf8() + ">";
    return out;
}

// Holds what is awkward for quoted-printable: UTF-8 bytes, a line far longer than the 76
// characters allowed, a space at a line's end, a lone dot, and equals signs that must be escaped.
// Removing one of these lines drops that case from the fixture twoLevel() and from the golden
// file.
const char* const plainText =
    "Hello Li Si,\r\n"
    "\r\n"
    "The quarterly report is attached. R\xc3\xa9sum\xc3\xa9: revenue grew by 12 % \xe2\x80\x93 "
    "see the table on page 3 of the report for the complete figures per region.\r\n"
    "A line that ends in a space \r\n"
    ".\r\n"
    "a=b, 50% done\r\n"
    "\xe5\xbc\xa0\xe4\xb8\x89\r\n";

const char* const htmlText =
    "<html><body><p>Hello Li Si,</p><p>R\xc3\xa9sum\xc3\xa9 attached.</p>"
    "<p>\xe5\xbc\xa0\xe4\xb8\x89</p></body></html>\r\n";

// A tree of parts as both sides see it: media type, decoded content, children.
struct PartTree
{
    QByteArray type;
    // Filled for parts without children. What a multipart holds besides its parts, such as a
    // preamble, is not compared.
    QByteArray content;
    QList<PartTree> children;
    // mimetic's quoted-printable decoder gives a hard line break as LF.
    bool lineBreaksAsLf = false;
};

// Gives the bare type in lower case: "Multipart/Mixed; boundary=x" becomes "multipart/mixed". A
// missing field counts as text/plain, the default that MIME sets.
QByteArray mediaTypeOf(const CMimeHeader& h)
{
    if (!h.getField("Content-Type"))
        return "text/plain";
    QByteArray v = h.getFieldValue("Content-Type");
    const int semi = v.indexOf(';');
    if (semi >= 0)
        v.truncate(semi);
    return v.trimmed().toLower();
}

// Recurses in the order of childParts(), which compareTrees() relies on, since it pairs children
// by index.
PartTree treeOf(const CMimeBody& b)
{
    PartTree t;
    t.type = mediaTypeOf(b);
    if (b.childParts().isEmpty())
        t.content = b.getContent();
    for (const CMimeBody* c : b.childParts())
        t.children.append(treeOf(*c));
    return t;
}

// mimetic keeps a body in its transfer encoding, so the content is decoded here before it can
// equal what the builder was given.
PartTree treeOf(const mimetic::MimeEntity& e)
{
    PartTree t;
    const mimetic::ContentType& ct = e.header().contentType();
    t.type = QByteArray::fromStdString(ct.type() + "/" + ct.subtype()).toLower();
    const mimetic::Body& body = e.body();
    if (body.parts().empty()) {
        const std::string raw(body.begin(), body.end());
        const std::string cte = e.header().contentTransferEncoding().mechanism();
        std::string out;
        // The mechanism's name is compared without regard to case, as MIME asks.
        if (qstricmp(cte.c_str(), "base64") == 0) {
            mimetic::Base64::Decoder dec;
            mimetic::decode(raw.begin(), raw.end(), dec, std::back_inserter(out));
        } else if (qstricmp(cte.c_str(), "quoted-printable") == 0) {
            mimetic::QP::Decoder dec;
            mimetic::decode(raw.begin(), raw.end(), dec, std::back_inserter(out));
            // Tells compareTrees() to turn CR LF into LF in the expected content before comparing.
            // Base64 and unencoded bodies are compared byte for byte.
            t.lineBreaksAsLf = true;
        } else {
            // Covers 7bit and parts that name no encoding; their bytes stand as they are.
            out = raw;
        }
        t.content = QByteArray::fromStdString(out);
    }
    for (const mimetic::MimeEntity* c : body.parts())
        t.children.append(treeOf(*c));
    return t;
}

// Empty when equal, else where they differ.
QString compareTrees(const PartTree& expected, const PartTree& actual, const QString& at = QStringLiteral("root"))
{
    if (expected.type != actual.type)
        return QStringLiteral("%1: type %2 != %3").arg(at, expected.type, actual.type);
    // Equal counts are needed before the loop below, which reads both lists with the same index.
    if (expected.children.size() != actual.children.size())
        return QStringLiteral("%1: %2 children != %3").arg(at).arg(expected.children.size()).arg(actual.children.size());
    // Only the expected side is changed, and only if the actual side carries the flag. The
    // builder's own tree never sets it, so the expected tree must be passed first.
    QByteArray content = expected.content;
    if (actual.lineBreaksAsLf)
        content.replace("\r\n", "\n");
    // At most 300 bytes are shown of either side, percent-encoded except for blanks and line
    // breaks, so binary content stays readable in the test log.
    if (expected.children.isEmpty() && content != actual.content)
        return QStringLiteral("%1: content differs:\n%2\n---\n%3")
            .arg(at, QString::fromLatin1(expected.content.left(300).toPercentEncoding(" \r\n")),
                 QString::fromLatin1(actual.content.left(300).toPercentEncoding(" \r\n")));
    for (int i = 0; i < expected.children.size(); ++i) {
        // The path grows with the depth: in the tree of twoLevel(), "root/0/1" is the second part,
        // the HTML, inside the first.
        const QString d = compareTrees(expected.children.at(i), actual.children.at(i), at + "/" + QString::number(i));
        if (!d.isEmpty())
            return d;
    }
    return QString();
}

// ---- fixtures: each fills a message; `dir` holds files it may attach.

void twoLevel(CMimeMessage& m, const QString& dir)
{
    m.setFieldText("From", QString::fromUtf8("\xe5\xbc\xa0\xe4\xb8\x89 <zhang@example.org>"));
    m.setFieldText("To", QStringLiteral("Li Si <lisi@example.org>, wang@example.org"));
    m.setFieldText("Cc", QStringLiteral("\"Chen, Wei\" <chen@example.org>"));
    m.setFieldText("Bcc", QStringLiteral("audit@example.org"));
    m.setFieldText("Subject", QString::fromUtf8("\xe5\xad\xa3\xe5\xba\xa6\xe6\x8a\xa5\xe5\x91\x8a Q3 \xe2\x80\x93 final"));
    // A fixed time with a fixed offset, 8 * 3600 seconds for +0800, keeps the output the same on
    // any machine and day, as the golden file needs.
    m.setDateField(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::OffsetFromUTC, 8 * 3600));
    m.setFieldValue("Message-ID", "<20240305140709.1@example.org>");
    m.setFieldValue("MIME-Version", "1.0");
    // Named boundaries, since generated ones change from call to call. The sequence "=_" cannot
    // occur in quoted-printable or base64 text, so no encoded body line can be taken for a
    // delimiter.
    m.assignBoundary("=_outer_boundary_1");

    CMimeBody* alt = m.addChildPart("multipart");
    // The argument of addChildPart() writes no Content-Type, so the field is set here. It has to
    // come before assignBoundary(), which would otherwise make the part multipart/mixed.
    alt->setFieldValue("Content-Type", "multipart/alternative");
    alt->assignBoundary("=_inner_boundary_2");
    CMimeBody* plain = alt->addChildPart("text");
    plain->setFieldValue("Content-Type", "text/plain");
    plain->setCharsetParam("utf-8");
    plain->setFieldValue("Content-Transfer-Encoding", "quoted-printable");
    plain->setBodyContent(plainText);
    CMimeBody* html = alt->addChildPart("text");
    html->setFieldValue("Content-Type", "text/html");
    html->setCharsetParam("utf-8");
    html->setFieldValue("Content-Transfer-Encoding", "base64");
    html->setBodyContent(htmlText);

    const QString path = dir + QString::fromUtf8("/\xe6\x8a\xa5\xe5\x91\x8a.pdf");
    QFile f(path);
    // Written once and then reused: buildersInThreadsDoNotInterfere() counts on later calls
    // finding the file and only reading it.
    if (!f.exists() && f.open(QIODevice::WriteOnly))
        f.write(attachmentBytes(400));
    f.close();
    CMimeBody* att = m.addChildPart("application");
    // Loading sets the body and a Content-Type with the file's name; the transfer encoding and the
    // disposition are left to the lines that follow.
    att->loadBodyFromFile(path);
    att->setFieldValue("Content-Transfer-Encoding", "base64");
    att->setFieldText("Content-Disposition", QString::fromUtf8("attachment; filename=\"\xe6\x8a\xa5\xe5\x91\x8a.pdf\""));

    CMimeBody* note = m.addChildPart("text");
    note->setFieldValue("Content-Type", "text/plain; charset=\"us-ascii\"");
    note->setFieldValue("Content-Transfer-Encoding", "7bit");
    note->setBodyContent("Short 7bit note.\r\n");
}

void singlePartGbk(CMimeMessage& m, const QString&)
{
    m.setFieldText("From", QStringLiteral("a@example.org"));
    m.setFieldText("To", QStringLiteral("b@example.org"));
    m.setFieldText("Subject", QString::fromUtf8("\xe5\xad\xa3\xe5\xba\xa6\xe6\x8a\xa5\xe5\x91\x8a"), "gbk");
    m.setFieldValue("Date", "Tue, 5 Mar 2024 14:07:09 +0800");
    m.setFieldValue("Content-Type", "text/plain");
    // Only declares the charset. The body is taken as bytes, so the text is converted to GBK below
    // to agree with it.
    m.setCharsetParam("gbk");
    m.setFieldValue("Content-Transfer-Encoding", "quoted-printable");
    m.setBodyContent(QTextCodec::codecForName("GBK")->fromUnicode(QString::fromUtf8("\xe4\xbd\xa0\xe5\xa5\xbd\r\n")));
}

void attachmentOnly(CMimeMessage& m, const QString& dir)
{
    m.setFieldText("From", QStringLiteral("a@example.org"));
    m.setFieldText("To", QStringLiteral("b@example.org"));
    m.setFieldText("Subject", QStringLiteral("Data"));
    m.setFieldValue("Date", "Tue, 5 Mar 2024 14:07:09 +0800");
    // With no Content-Type set, this alone turns the message into multipart/mixed.
    m.assignBoundary("b-att");
    const QString path = dir + "/data.zip";
    QFile f(path);
    // 57 bytes fill one base64 line of 76 characters. 57 * 300 + 1 = 17101 bytes give 300 full
    // lines and one byte more, so the last line is short and ends in padding.
    if (f.open(QIODevice::WriteOnly))
        f.write(attachmentBytes(57 * 300 + 1));
    f.close();
    CMimeBody* att = m.addChildPart("application");
    att->loadBodyFromFile(path);
    att->setFieldValue("Content-Transfer-Encoding", "base64");
    att->setFieldValue("Content-Disposition", "attachment; filename=\"data.zip\"");
}

void nestedThreeLevels(CMimeMessage& m, const QString&)
{
    m.setFieldText("From", QStringLiteral("a@example.org"));
    m.setFieldText("To", QStringLiteral("b@example.org"));
    m.setFieldText("Subject", QString::fromUtf8("Caf\xc3\xa9 menu"));
    m.setFieldValue("Date", "Tue, 5 Mar 2024 14:07:09 +0800");
    m.assignBoundary("lvl1");
    CMimeBody* related = m.addChildPart("multipart");
    related->setFieldValue("Content-Type", "multipart/related");
    related->assignBoundary("lvl2");
    CMimeBody* alt = related->addChildPart("multipart");
    alt->setFieldValue("Content-Type", "multipart/alternative");
    alt->assignBoundary("lvl3");
    CMimeBody* plain = alt->addChildPart();
    plain->setCharsetParam("utf-8");
    plain->setFieldValue("Content-Transfer-Encoding", "quoted-printable");
    // Forty short lines, each with an equals sign to escape, so that escapes and hard line breaks
    // both occur many times.
    plain->setBodyContent(QByteArray("x = 1\r\n").repeated(40));
    CMimeBody* html = alt->addChildPart();
    html->setFieldValue("Content-Type", "text/html; charset=\"utf-8\"");
    html->setFieldValue("Content-Transfer-Encoding", "base64");
    html->setBodyContent("<p><img src=\"cid:logo\"></p>");
    CMimeBody* image = related->addChildPart("image");
    // No Content-Type is set by hand; the name's extension gives image/gif along with the name
    // parameter.
    image->setAttachmentName("logo.gif");
    image->setFieldValue("Content-ID", "<logo>");
    image->setFieldValue("Content-Transfer-Encoding", "base64");
    image->setBodyContent(attachmentBytes(200));
    // A part with a type but no body: it must survive writing and both parsers as an empty leaf,
    // and not vanish from the tree.
    CMimeBody* empty = m.addChildPart();
    empty->setFieldValue("Content-Type", "text/plain");
}

using Fixture = std::function<void(CMimeMessage&, const QString&)>;

} // namespace

class TestMimeBuilder : public QObject
{
    Q_OBJECT

private slots:
    // The switch keeps its value after a test, and twoChildrenLayout() and the thread test turn it
    // off, so each test starts from the same state.
    void init() { setHeaderFolding(true); }

    void settingAFieldTwiceKeepsOne();
    void fieldTextDeclaresItsCharset_data();
    void fieldTextDeclaresItsCharset();
    void parameters_data();
    void parameters();
    void generatedBoundaries();
    void boundaryMakesMultipart_data();
    void boundaryMakesMultipart();
    void charsetWithoutContentType();
    void mediaTypes_data();
    void mediaTypes();
    void extensionTable_data();
    void extensionTable();
    void attachmentNameOnExistingType();
    void dateField_data();
    void dateField();
    void currentDateField();
    void loadFromFile();
    void unreadableFileFailsTheBuild_data();
    void unreadableFileFailsTheBuild();
    void childOrder();
    void twoChildrenLayout();
    void writeFailures();
    void writeToFileReplaces();
    void goldenTwoLevel();
    void fixturesRoundTrip_data();
    void fixturesRoundTrip();
    void parseFromRestoresFields();
    void buildersInThreadsDoNotInterfere();

private:
    // Shared by all tests of the run and removed with this object. Tests that write files use
    // names of their own, so they do not depend on each other's order.
    QTemporaryDir m_dir;
};

void TestMimeBuilder::settingAFieldTwiceKeepsOne()
{
    CMimeMessage m;
    m.setFieldValue("Subject", "first");
    m.setFieldValue("To", "a@x.org");
    // Names match without regard to case. The second call replaces the first field where it stands
    // and brings its own spelling, value and charset; "To" stays second.
    m.setFieldValue("SUBJECT", "second", "utf-8");
    QCOMPARE(m.fields().size(), 2);
    QCOMPARE(m.fields().at(0).getName(), QByteArray("SUBJECT"));
    QCOMPARE(m.fields().at(0).getValue(), QByteArray("second"));
    QCOMPARE(m.fields().at(0).getCharset(), QByteArray("utf-8"));
    // Leaving out the charset clears the earlier "utf-8" instead of keeping it.
    m.setFieldValue("subject", "third");
    QCOMPARE(m.getFieldCharset("Subject"), QByteArray());
    // addField() appends even if the name exists, as a message may carry many Received fields: 2 +
    // 2 = 4. A lookup by name then gives the first.
    m.addField(CMimeField("Received", "one"));
    m.addField(CMimeField("Received", "two"));
    QCOMPARE(m.fields().size(), 4);
    QCOMPARE(m.getFieldValue("received"), QByteArray("one"));
}

// The used charset equals the asked one only if it exists and can hold the whole text; in the
// other rows the field falls back to utf-8, and must declare that.
void TestMimeBuilder::fieldTextDeclaresItsCharset_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("askedCharset");
    QTest::addColumn<QByteArray>("usedCharset");
    const QString report = QString::fromUtf8("\xe5\xad\xa3\xe5\xba\xa6\xe6\x8a\xa5\xe5\x91\x8a");
    QTest::newRow("gbk") << report << QByteArray("gbk") << QByteArray("gbk");
    QTest::newRow("gb18030") << report << QByteArray("gb18030") << QByteArray("gb18030");
    QTest::newRow("gbk cannot hold an emoji") << report + QString::fromUtf8("\xf0\x9f\x98\x80") << QByteArray("gbk")
                                              << QByteArray("utf-8");
    QTest::newRow("latin-1 cannot hold Chinese") << report << QByteArray("iso-8859-1") << QByteArray("utf-8");
    QTest::newRow("unknown charset") << report << QByteArray("x-nonsense") << QByteArray("utf-8");
}

void TestMimeBuilder::fieldTextDeclaresItsCharset()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, askedCharset);
    QFETCH(QByteArray, usedCharset);
    CMimeMessage m;
    m.setFieldText("Subject", text, askedCharset);
    QCOMPARE(m.getFieldCharset("Subject"), usedCharset);
    // The expected bytes are worked out with Qt's codec for the charset in use, independently of
    // the builder.
    const QByteArray bytes = QTextCodec::codecForName(usedCharset)->fromUnicode(text);
    QCOMPARE(m.getFieldValue("Subject"), bytes);
    // The written header carries the bytes in words of the charset it declares.
    const QByteArray out = written(m);
    // For the gbk row the header must begin "Subject: =?gbk?B?", an encoded word that names the
    // charset and base64.
    QVERIFY2(out.contains("Subject: =?" + usedCharset + "?B?"), out.constData());
    CMimeMessage back;
    QVERIFY(back.parseFrom(out.constData(), out.size()) > 0);
    QCOMPARE(back.getFieldValue("Subject"), bytes);
    // The final proof for a reader: decoding the returned bytes with the returned charset gives
    // the text that was set.
    QCOMPARE(QTextCodec::codecForName(back.getFieldCharset("Subject"))->toUnicode(back.getFieldValue("Subject")), text);
}

void TestMimeBuilder::parameters_data()
{
    QTest::addColumn<QByteArray>("initial");
    QTest::addColumn<QByteArray>("attribute");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArray>("readBack");

    QTest::newRow("appended") << QByteArray("text/plain") << QByteArray("charset") << QByteArray("utf-8")
                              << QByteArray("text/plain; charset=\"utf-8\"") << QByteArray("utf-8");
    QTest::newRow("already quoted") << QByteArray("text/plain") << QByteArray("charset") << QByteArray("\"utf-8\"")
                                    << QByteArray("text/plain; charset=\"utf-8\"") << QByteArray("utf-8");
    // A single leading quotation mark is dropped, not escaped, so the result equals that of the
    // bare value.
    QTest::newRow("half quoted") << QByteArray("text/plain") << QByteArray("charset") << QByteArray("\"utf-8")
                                 << QByteArray("text/plain; charset=\"utf-8\"") << QByteArray("utf-8");
    QTest::newRow("empty value") << QByteArray("text/plain") << QByteArray("name") << QByteArray()
                                 << QByteArray("text/plain; name=\"\"") << QByteArray();
    // The attribute is found without regard to case, and everything but its value, here "charset"
    // in lower case and the format after it, keeps its place and spelling.
    QTest::newRow("replaces only the value")
        << QByteArray("text/plain; charset=us-ascii; format=flowed") << QByteArray("CHARSET") << QByteArray("utf-8")
        << QByteArray("text/plain; charset=\"utf-8\"; format=flowed") << QByteArray("utf-8");
    QTest::newRow("replaces a quoted value")
        << QByteArray("text/plain;charset=\"gb2312\" ;format=flowed") << QByteArray("charset") << QByteArray("gbk")
        << QByteArray("text/plain;charset=\"gbk\" ;format=flowed") << QByteArray("gbk");
    // "charset" is only the start of "charsetx". The whole attribute must match, so a new
    // parameter is appended and the old one stays.
    QTest::newRow("other attribute with that prefix")
        << QByteArray("text/plain; charsetx=a") << QByteArray("charset") << QByteArray("b")
        << QByteArray("text/plain; charsetx=a; charset=\"b\"") << QByteArray("b");
    // The blank before the equals sign neither hides the parameter nor gets lost in the rewrite.
    QTest::newRow("blank before the equals sign")
        << QByteArray("text/plain; charset =a") << QByteArray("charset") << QByteArray("b")
        << QByteArray("text/plain; charset =\"b\"") << QByteArray("b");
    // Quotation marks inside a value are written with a backslash, and getParameter() removes it
    // again, so the caller gets the name as it was set.
    QTest::newRow("quotation mark inside")
        << QByteArray("application/octet-stream") << QByteArray("name") << QByteArray("say \"hi\".txt")
        << QByteArray("application/octet-stream; name=\"say \\\"hi\\\".txt\"") << QByteArray("say \"hi\".txt");
    QTest::newRow("unquoted value with a dot")
        << QByteArray("attachment; filename=report.pdf; size=10") << QByteArray("filename") << QByteArray("new.pdf")
        << QByteArray("attachment; filename=\"new.pdf\"; size=10") << QByteArray("new.pdf");
}

void TestMimeBuilder::parameters()
{
    QFETCH(QByteArray, initial);
    QFETCH(QByteArray, attribute);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, readBack);
    CMimeHeader h;
    h.setFieldValue("Content-Type", initial);
    QVERIFY(h.setParameter("content-type", attribute, value));
    QCOMPARE(h.getFieldValue("Content-Type"), expected);
    QCOMPARE(h.getParameter("Content-Type", attribute), readBack);
    // Without the field there is nothing to attach a parameter to: setParameter() reports false
    // and does not create the field, as the empty read below confirms.
    QVERIFY(!h.setParameter("Content-Disposition", attribute, value));
    QCOMPARE(h.getParameter("Content-Disposition", attribute), QByteArray());
    QCOMPARE(h.getParameter("Content-Type", "missing"), QByteArray());
}

void TestMimeBuilder::generatedBoundaries()
{
    // A three-digit counter followed by two six-digit numbers padded with zeros. The dots and the
    // underscores are part of the fixed form.
    const QRegularExpression form(QStringLiteral("^__=_Part_Boundary_(\\d{3})_(\\d{6})\\.(\\d{6})$"));
    QList<int> counters;
    for (int i = 0; i < 10; ++i) {
        // A new header on each round, so a counter that moves on must be shared between headers
        // and not kept in one of them.
        CMimeHeader h;
        h.assignBoundary();
        const QString b = QString::fromLatin1(h.getBoundary());
        const QRegularExpressionMatch match = form.match(b);
        QVERIFY2(match.hasMatch(), qPrintable(b));
        QVERIFY(match.captured(2).toInt() <= 32767 && match.captured(3).toInt() <= 32767);
        counters.append(match.captured(1).toInt());
        // Written in quotation marks.
        QByteArray buf(int(h.storedSize()), '\0');
        // storedSize() is an upper bound, so only the first n bytes of the buffer are output; the
        // rest is still the zero filling.
        const qint64 n = h.writeTo(buf.data(), buf.size());
        QVERIFY(buf.left(int(n)).contains("boundary=\"" + b.toLatin1() + "\""));
    }
    // The counter runs from 1 to 9 and starts again: after 4 comes 4 % 9 + 1 = 5, after 9 comes 9
    // % 9 + 1 = 1. The first value may be any of them, as other code can have drawn boundaries
    // before.
    for (int i = 0; i < counters.size(); ++i) {
        QVERIFY(counters.at(i) >= 1 && counters.at(i) <= 9);
        if (i > 0)
            QCOMPARE(counters.at(i), counters.at(i - 1) % 9 + 1);
    }
    // Ten draws are one more than the cycle of nine, so the last equals the first.
    QCOMPARE(counters.at(9), counters.at(0));
}

void TestMimeBuilder::boundaryMakesMultipart_data()
{
    QTest::addColumn<QByteArray>("initial");  // empty: no Content-Type
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("no field") << QByteArray() << QByteArray("multipart/mixed; boundary=\"b=1.2\"");
    // A type that is not multipart is replaced as a whole, and its charset goes with it.
    QTest::newRow("text/html") << QByteArray("text/html; charset=\"utf-8\"")
                               << QByteArray("multipart/mixed; boundary=\"b=1.2\"");
    // An existing multipart type is recognised in any case and keeps its spelling; only the
    // boundary is added.
    QTest::newRow("multipart/alternative kept") << QByteArray("Multipart/Alternative")
                                                << QByteArray("Multipart/Alternative; boundary=\"b=1.2\"");
    QTest::newRow("boundary replaced") << QByteArray("multipart/related; boundary=\"old\"; type=\"text/html\"")
                                       << QByteArray("multipart/related; boundary=\"b=1.2\"; type=\"text/html\"");
}

void TestMimeBuilder::boundaryMakesMultipart()
{
    QFETCH(QByteArray, initial);
    QFETCH(QByteArray, expected);
    CMimeMessage m;
    if (!initial.isEmpty())
        m.setFieldValue("Content-Type", initial);
    m.assignBoundary("b=1.2");
    QCOMPARE(m.getFieldValue("Content-Type"), expected);
    QCOMPARE(m.getBoundary(), QByteArray("b=1.2"));
    QCOMPARE(m.getMediaTypeIndex(), int(CMimeHeader::MEDIA_MULTIPART));
    m.addChildPart()->setBodyContent("x");
    QVERIFY(written(m).contains("boundary=\"b=1.2\""));
}

// A charset needs a type to stand on, so the first call creates text/plain. The second replaces
// the value in that same field, which is why one field remains.
void TestMimeBuilder::charsetWithoutContentType()
{
    CMimeBody b;
    b.setCharsetParam("utf-8");
    QCOMPARE(b.getFieldValue("Content-Type"), QByteArray("text/plain; charset=\"utf-8\""));
    b.setCharsetParam("gbk");
    QCOMPARE(b.getFieldValue("Content-Type"), QByteArray("text/plain; charset=\"gbk\""));
    QCOMPARE(b.fields().size(), 1);
}

void TestMimeBuilder::mediaTypes_data()
{
    QTest::addColumn<QByteArray>("contentType");  // "-": no field
    QTest::addColumn<QByteArray>("mainType");
    QTest::addColumn<int>("index");
    QTest::newRow("absent") << QByteArray("-") << QByteArray("text") << 0;
    QTest::newRow("text") << QByteArray("text/html; charset=utf-8") << QByteArray("text") << 0;
    QTest::newRow("image") << QByteArray("image/png") << QByteArray("image") << 1;
    QTest::newRow("audio") << QByteArray("audio/basic") << QByteArray("audio") << 2;
    QTest::newRow("video") << QByteArray("video/mpeg") << QByteArray("video") << 3;
    QTest::newRow("application") << QByteArray("application/pdf") << QByteArray("application") << 4;
    // The index ignores case while getMainType() returns the spelling found in the field.
    QTest::newRow("multipart in capitals") << QByteArray("MULTIPART/Mixed") << QByteArray("MULTIPART") << 5;
    QTest::newRow("message") << QByteArray("message/rfc822") << QByteArray("message") << 6;
    // 7 is the index for whatever is not one of the seven known types, also for a value without a
    // slash, whose main type is then the whole value.
    QTest::newRow("other") << QByteArray("model/vrml") << QByteArray("model") << 7;
    QTest::newRow("no slash") << QByteArray("weird") << QByteArray("weird") << 7;
}

void TestMimeBuilder::mediaTypes()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, mainType);
    QFETCH(int, index);
    CMimeHeader h;
    // "-" stands for a header without the field. That case counts as text with index 0, the same
    // default as in mediaTypeOf().
    if (contentType != "-")
        h.setFieldValue("Content-Type", contentType);
    QCOMPARE(h.getMainType(), mainType);
    QCOMPARE(h.getMediaTypeIndex(), index);
}

void TestMimeBuilder::extensionTable_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("mediaType");
    // The name decides by what follows its last dot, without regard to case: "archive.tar.gz" is
    // looked up as "gz", and "docx.doc.docx" as "docx", not as the "doc" in the middle. No
    // extension, an empty one or one not in the table gives application/octet-stream.
    const char* const rows[][2] = {
        {"a.xml", "application/xml"}, {"a.doc", "application/msword"}, {"a.rtf", "application/rtf"},
        {"a.xls", "application/vnd.ms-excel"}, {"a.ppt", "application/vnd.ms-powerpoint"},
        {"a.pdf", "application/pdf"}, {"a.zip", "application/zip"}, {"a.jpeg", "image/jpeg"},
        {"a.jpg", "image/jpeg"}, {"a.gif", "image/gif"}, {"a.tif", "image/tiff"}, {"a.tiff", "image/tiff"},
        {"a.wav", "audio/basic"}, {"a.mp3", "audio/basic"}, {"a.mpg", "video/mpeg"}, {"a.mpeg", "video/mpeg"},
        {"REPORT.PDF", "application/pdf"}, {"Photo.JpG", "image/jpeg"}, {"README", "application/octet-stream"},
        {"notes.txt", "application/octet-stream"}, {"archive.tar.gz", "application/octet-stream"},
        {"trailing.", "application/octet-stream"}, {"docx.doc.docx", "application/octet-stream"}};
    for (const auto& r : rows)
        QTest::newRow(r[0]) << QString::fromLatin1(r[0]) << QByteArray(r[1]);
}

void TestMimeBuilder::extensionTable()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, mediaType);
    CMimeBody b;
    b.setAttachmentName(fileName);
    QCOMPARE(b.getFieldValue("Content-Type"), mediaType + "; name=\"" + fileName.toLatin1() + "\"");
    // Plain ASCII names leave the field without a charset.
    QCOMPARE(b.getFieldCharset("Content-Type"), QByteArray());
}

void TestMimeBuilder::attachmentNameOnExistingType()
{
    CMimeBody b;
    b.setFieldValue("Content-Type", "application/x-custom");
    // The type that is already there wins over the extension: ".pdf" adds a name but does not make
    // this application/pdf.
    b.setAttachmentName("data.pdf");
    QCOMPARE(b.getFieldValue("Content-Type"), QByteArray("application/x-custom; name=\"data.pdf\""));

    // A non-ASCII name makes the field declare the charset of its bytes.
    CMimeBody c;
    c.setAttachmentName(QString::fromUtf8("\xe6\x8a\xa5\xe5\x91\x8a.doc"));
    QCOMPARE(c.getFieldCharset("Content-Type"), QByteArray("utf-8"));
    QCOMPARE(c.getParameter("Content-Type", "name"), QByteArray("\xe6\x8a\xa5\xe5\x91\x8a.doc"));
    // On writing, the name becomes an encoded word inside the quotation marks, and folding puts
    // the parameter on a line of its own that starts with a tab.
    QVERIFY(written(c).contains("Content-Type: application/msword;\r\n\tname=\"=?utf-8?B?"));

    CMimeBody d;
    // A charset declared on the field beforehand decides how the name is encoded, so its bytes are
    // GB18030 and not the utf-8 used when none is set.
    d.setFieldValue("Content-Type", "application/msword", "gb18030");
    d.setAttachmentName(QString::fromUtf8("\xe6\x8a\xa5\xe5\x91\x8a.doc"));
    QCOMPARE(d.getParameter("Content-Type", "name"),
             QTextCodec::codecForName("GB18030")->fromUnicode(QString::fromUtf8("\xe6\x8a\xa5\xe5\x91\x8a.doc")));
    QCOMPARE(d.getFieldCharset("Content-Type"), QByteArray("gb18030"));
}

void TestMimeBuilder::dateField_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("summer time") << QByteArray("Europe/Berlin") << QDate(2024, 7, 1) << QTime(9, 5, 3)
                                 << QByteArray("Mon, 1 Jul 2024 09:05:03 +0200");
    // The same zone as the row above but in winter: the offset must follow the date given, +0100
    // here and +0200 in July.
    QTest::newRow("standard time") << QByteArray("Europe/Berlin") << QDate(2024, 1, 15) << QTime(23, 59, 59)
                                   << QByteArray("Mon, 15 Jan 2024 23:59:59 +0100");
    // A negative offset with half an hour shows that sign, hours and minutes are worked out apart:
    // -0330.
    QTest::newRow("half-hour west") << QByteArray("America/St_Johns") << QDate(2023, 12, 31) << QTime(0, 0, 0)
                                    << QByteArray("Sun, 31 Dec 2023 00:00:00 -0330");
    QTest::newRow("China") << QByteArray("Asia/Shanghai") << QDate(2024, 2, 29) << QTime(12, 30, 0)
                           << QByteArray("Thu, 29 Feb 2024 12:30:00 +0800");
    QTest::newRow("UTC") << QByteArray("UTC") << QDate(2024, 3, 9) << QTime(1, 2, 3)
                         << QByteArray("Sat, 9 Mar 2024 01:02:03 +0000");
}

void TestMimeBuilder::dateField()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QFETCH(QByteArray, expected);
    const QTimeZone tz(zone);
    // Fails early with the zone's name if the system has no data for it, instead of showing a
    // wrong date below.
    QVERIFY2(tz.isValid(), zone.constData());
    CMimeHeader h;
    h.setDateField(QDateTime(date, time, tz));
    QCOMPARE(h.getFieldValue("Date"), expected);
    QCOMPARE(h.getFieldCharset("Date"), QByteArray());
}

void TestMimeBuilder::currentDateField()
{
    const QDateTime before = QDateTime::currentDateTime();
    CMimeHeader h;
    h.setDateField();
    const QByteArray v = h.getFieldValue("Date");
    // The day has no leading zero, as [1-9] at its start demands, while hours, minutes and seconds
    // have two digits.
    const QRegularExpression form(QStringLiteral(
        "^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), [1-9]\\d? (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
        "\\d{4} \\d\\d:\\d\\d:\\d\\d [+-]\\d{4}$"));
    QVERIFY2(form.match(QString::fromLatin1(v)).hasMatch(), v.constData());
    const QDateTime parsed = QDateTime::fromString(QString::fromLatin1(v), Qt::RFC2822Date);
    QVERIFY(parsed.isValid());
    // The field holds whole seconds and is written a moment after `before` was taken, so two
    // seconds of difference are allowed.
    QVERIFY(qAbs(parsed.secsTo(before)) <= 2);
}

void TestMimeBuilder::loadFromFile()
{
    // Non-ASCII letters, a blank and an extension in capitals in one name; the type must still
    // come out as application/pdf with the name unchanged.
    const QString name = QString::fromUtf8("\xe6\x8a\xa5\xe5\x91\x8a v2.PDF");
    const QString path = m_dir.filePath(name);
    const QByteArray data = attachmentBytes(70000);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    CMimeBody b;
    QVERIFY(b.loadBodyFromFile(path));
    QCOMPARE(b.getContent(), data);
    QCOMPARE(b.getMainType(), QByteArray("application"));
    QCOMPARE(b.getFieldValue("Content-Type"), "application/pdf; name=\"" + name.toUtf8() + "\"");
    QCOMPARE(b.getFieldCharset("Content-Type"), QByteArray("utf-8"));

    // A backslash is part of a Linux file name, not a folder separator.
    const QString odd = m_dir.filePath(QStringLiteral("a\\b.zip"));
    QFile g(odd);
    QVERIFY(g.open(QIODevice::WriteOnly));
    g.write("zip");
    g.close();
    CMimeBody c;
    QVERIFY(c.loadBodyFromFile(odd));
    // The whole "a\b.zip" must come back; cutting at the backslash would leave "b.zip".
    QCOMPARE(c.getParameter("Content-Type", "name"), QByteArray("a\\b.zip"));
    QCOMPARE(c.getContent(), QByteArray("zip"));

    const QString empty = m_dir.filePath(QStringLiteral("empty.gif"));
    QFile e(empty);
    QVERIFY(e.open(QIODevice::WriteOnly));
    e.close();
    CMimeBody d;
    // The earlier body makes sure that an empty file really replaces it. Loading an empty file is
    // a success with length 0, unlike the failures in the next test.
    d.setBodyContent("old");
    QVERIFY(d.loadBodyFromFile(empty));
    QCOMPARE(d.getContentLength(), qint64(0));
    QCOMPARE(d.getFieldValue("Content-Type"), QByteArray("image/gif; name=\"empty.gif\""));
}

void TestMimeBuilder::unreadableFileFailsTheBuild_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing") << m_dir.filePath(QStringLiteral("no-such-file.pdf"));
    // A folder exists and has a path but cannot be read as a file, so checking for existence would
    // not be enough.
    QTest::newRow("folder") << m_dir.path();
    QTest::newRow("empty path") << QString();
}

void TestMimeBuilder::unreadableFileFailsTheBuild()
{
    QFETCH(QString, path);
    CMimeMessage m;
    m.setFieldValue("Subject", "x");
    m.assignBoundary("b");
    m.addChildPart()->setBodyContent("text");
    CMimeBody* att = m.addChildPart("application");
    // Must be gone after the failed load; otherwise the message could go out with the earlier
    // content under the attachment's name.
    att->setBodyContent("stale");
    // Has to be announced before the call that prints it, and covers one message; that is why the
    // later failing calls each have their own. An announced message that never comes fails the
    // test.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot read the file")));
    QVERIFY(!att->loadBodyFromFile(path));
    QCOMPARE(att->getContentLength(), qint64(0));
    QVERIFY(att->errorString().startsWith(QStringLiteral("Cannot read the file")));
    if (!path.isEmpty())
        QVERIFY(att->errorString().contains(QDir::toNativeSeparators(path)));

    QByteArray buffer(int(m.storedSize()), '\0');
    // The failure is kept in the attachment and reaches the whole message through writeTo(), which
    // returns -1 although the other part is sound.
    QCOMPARE(m.writeTo(buffer.data(), buffer.size()), qint64(-1));
    QByteArray out("untouched");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Building a message failed")));
    QVERIFY(!m.writeToBytes(out));
    // The caller's buffer is left as it was on failure, so no half-built message can be mistaken
    // for a result.
    QCOMPARE(out, QByteArray("untouched"));
    // The message reports its child's error, so a caller needs to ask only the top object.
    QCOMPARE(m.errorString(), att->errorString());
    const QString file = m_dir.filePath(QStringLiteral("never.eml"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Building a message failed")));
    QVERIFY(!m.writeToFile(file));
    QVERIFY(!QFile::exists(file));
}

void TestMimeBuilder::childOrder()
{
    CMimeMessage m;
    CMimeBody* a = m.addChildPart();
    CMimeBody* c = m.addChildPart();
    // The second argument names the part before which the new one goes, so b lands between a and
    // c. A part that is not a child, like the stranger below, is ignored and the new one goes to
    // the end.
    CMimeBody* b = m.addChildPart("text", c);
    CMimeBody stranger;
    CMimeBody* d = m.addChildPart("text", &stranger);
    QCOMPARE(m.childParts(), (QList<CMimeBody*>{a, b, c, d}));
    QVERIFY(b->fields().isEmpty());
    QVERIFY(m.removeChildPart(b));
    QVERIFY(!m.removeChildPart(&stranger));
    QCOMPARE(m.childParts(), (QList<CMimeBody*>{a, c, d}));

    // A part factory registered for a media type makes that type's parts.
    static int made = 0;
    // Registered in lower case but found for "X-Counted" below. The factory hands over ownership
    // of each part it makes.
    MimeCoderRegistry::registerBodyPart("x-counted", [] {
        ++made;
        return std::unique_ptr<CMimeBody>(new CMimeBody);
    });
    m.addChildPart("X-Counted");
    QCOMPARE(made, 1);
    // A null factory takes the registration back, and the type gets an ordinary part again: the
    // count stays 1. The registry outlives this message, so leaving the factory in would affect
    // later parts of that type.
    MimeCoderRegistry::registerBodyPart("x-counted", nullptr);
    m.addChildPart("x-counted");
    QCOMPARE(made, 1);
    m.reset();
    QVERIFY(m.childParts().isEmpty() && m.fields().isEmpty());
}

void TestMimeBuilder::twoChildrenLayout()
{
    CMimeMessage m;
    m.setFieldValue("Subject", "two");
    m.assignBoundary("b1");
    CMimeBody* one = m.addChildPart();
    one->setFieldValue("Content-Type", "text/plain");
    // No line break at the end, in contrast to the second part. The CR LF before a delimiter
    // belongs to the delimiter, so "one" is followed by one and "two\r\n" by two, which leaves a
    // blank line in the expected text.
    one->setBodyContent("one");
    CMimeBody* two = m.addChildPart();
    two->setFieldValue("Content-Type", "text/plain");
    two->setBodyContent("two\r\n");
    const QByteArray expected =
        "Subject: two\r\n"
        "Content-Type: multipart/mixed;\r\n\tboundary=\"b1\"\r\n"
        "\r\n"
        "--b1\r\n"
        "Content-Type: text/plain\r\n"
        "\r\n"
        "one\r\n"
        "--b1\r\n"
        "Content-Type: text/plain\r\n"
        "\r\n"
        "two\r\n\r\n"
        "--b1--\r\n";
    QCOMPARE(written(m), expected);
    // The bound may be larger than the output but never smaller, as callers size their buffers
    // with it.
    QVERIFY(m.storedSize() >= expected.size());

    // Without folding the parameter stays on one line.
    setHeaderFolding(false);
    QVERIFY(written(m).contains("Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\n"));
}

void TestMimeBuilder::writeFailures()
{
    CMimeMessage noBoundary;
    noBoundary.setFieldValue("Content-Type", "multipart/mixed");
    noBoundary.addChildPart()->setBodyContent("x");
    // The 100 bytes to spare rule out lack of space, so the -1 can only come from the multipart
    // type that has no boundary.
    QByteArray buffer(int(noBoundary.storedSize()) + 100, '\0');
    QCOMPARE(noBoundary.writeTo(buffer.data(), buffer.size()), qint64(-1));

    CMimeMessage m;
    m.setFieldValue("Subject", "a subject line");
    m.assignBoundary("b1");
    // 500 bytes cannot fit into the 120 offered below, while the header does, so writing runs out
    // in the middle of the child.
    m.addChildPart()->setBodyContent(QByteArray(500, 'x'));
    // The header does not fit at all.
    QCOMPARE(m.writeTo(buffer.data(), 10), qint64(0));
    // A child that runs out of space is cut off; nothing is written past the size.
    QByteArray small(200, '#');
    // The buffer holds 200 bytes but only 120 are announced. The '#' filling acts as a fence: the
    // last 80 bytes must still be '#' afterwards.
    const qint64 n = m.writeTo(small.data(), 120);
    QVERIFY(n > 0 && n <= 120);
    QCOMPARE(small.mid(120), QByteArray(80, '#'));
    QVERIFY(small.startsWith("Subject: a subject line\r\n"));
}

void TestMimeBuilder::writeToFileReplaces()
{
    const QString path = m_dir.filePath(QStringLiteral("replace.eml"));
    CMimeMessage m;
    m.setFieldValue("Subject", "first");
    QVERIFY(m.writeToFile(path));
    m.setFieldValue("Subject", "second");
    QVERIFY(m.writeToFile(path));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The exact content shows that the second write replaced the first rather than adding to it. A
    // message without a body ends with the blank line after its header.
    QCOMPARE(f.readAll(), QByteArray("Subject: second\r\n\r\n"));
    // No partial file may stay behind next to the finished one.
    QVERIFY(!QFile::exists(path + ".part"));

    const QString nowhere = m_dir.filePath(QStringLiteral("no-such-folder/x.eml"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot write the message")));
    QVERIFY(!m.writeToFile(nowhere));
    QVERIFY(m.errorString().contains(QDir::toNativeSeparators(nowhere)));
}

void TestMimeBuilder::goldenTwoLevel()
{
    CMimeMessage m;
    twoLevel(m, m_dir.path());
    const QByteArray out = written(m);
    const QString goldenPath = QStringLiteral(TAVIX_TEST_DATA_DIR "/builder/two_level.eml");
    // With this variable set, the run stores the present output as the new golden file and skips
    // the test, so such a run does not count as a pass. Read the difference in the file before
    // keeping it.
    if (qEnvironmentVariableIsSet("TAVIX_UPDATE_GOLDEN")) {
        QFile g(goldenPath);
        QVERIFY(g.open(QIODevice::WriteOnly));
        g.write(out);
        QSKIP("golden file rewritten");
    }
    QFile g(goldenPath);
    QVERIFY2(g.open(QIODevice::ReadOnly), qPrintable(goldenPath));
    const QByteArray golden = g.readAll();
    if (out != golden) {
        // Prints the first differing line alone, as the whole messages are hard to read in a log.
        // value() gives an empty line past the end, so messages of different length can be walked
        // together.
        const QList<QByteArray> a = out.split('\n');
        const QList<QByteArray> b = golden.split('\n');
        for (int i = 0; i < qMax(a.size(), b.size()); ++i) {
            if (a.value(i) != b.value(i)) {
                qWarning() << "line" << i + 1 << "built:" << a.value(i) << "golden:" << b.value(i);
                break;
            }
        }
    }
    QCOMPARE(out, golden);
}

void TestMimeBuilder::fixturesRoundTrip_data()
{
    // The number is the position in the array in fixturesRoundTrip(); a new fixture needs a row
    // here and an entry there in the same order.
    QTest::addColumn<int>("fixture");
    QTest::newRow("two-level") << 0;
    QTest::newRow("single part, gbk") << 1;
    QTest::newRow("attachment only") << 2;
    QTest::newRow("three levels, empty part") << 3;
}

void TestMimeBuilder::fixturesRoundTrip()
{
    QFETCH(int, fixture);
    const Fixture fixtures[] = {twoLevel, singlePartGbk, attachmentOnly, nestedThreeLevels};
    CMimeMessage m;
    fixtures[fixture](m, m_dir.path());
    QVERIFY2(m.errorString().isEmpty(), qPrintable(m.errorString()));

    // The size asked for is enough, and more room changes nothing.
    const qint64 stored = m.storedSize();
    // More than double the size asked for: if the builder let the free space influence its output,
    // this text would differ from that of written().
    QByteArray big(int(stored) * 2 + 4096, '\0');
    const qint64 n = m.writeTo(big.data(), big.size());
    QVERIFY(n > 0);
    QVERIFY2(stored >= n, qPrintable(QStringLiteral("%1 < %2").arg(stored).arg(n)));
    const QByteArray out = written(m);
    QCOMPARE(out, big.left(int(n)));

    // Every line the builder makes ends in CR LF; bodies here have no bare LF.
    QCOMPARE(out.count('\n'), out.count("\r\n"));

    const PartTree built = treeOf(m);
    const std::string text = out.toStdString();
    // mimetic serves as an independent reader, so an error that builder and own parser share would
    // still show.
    mimetic::MimeEntity parsed(text.begin(), text.end());
    const QString diff = compareTrees(built, treeOf(parsed));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));

    // The builder's own parser gives the same tree back.
    CMimeMessage back;
    // The parser must use up the text to its last byte; a smaller number would mean that it
    // stopped early or left something behind.
    QCOMPARE(back.parseFrom(out.constData(), out.size()), qint64(out.size()));
    const QString ownDiff = compareTrees(built, treeOf(back));
    QVERIFY2(ownDiff.isEmpty(), qPrintable(ownDiff));
    for (const CMimeField& f : m.fields()) {
        QCOMPARE(back.getFieldValue(f.getName()), f.getValue());
        const QByteArray v = f.getValue();
        // The charset is compared only for non-ASCII values. ASCII text is written without encoded
        // words, so its charset is not in the message and cannot be read back.
        const bool nonAscii = std::any_of(v.begin(), v.end(), [](char c) { return uchar(c) >= 0x80; });
        // Non-ASCII text travels in words that name the field's charset.
        if (nonAscii)
            QCOMPARE(back.getFieldCharset(f.getName()), f.getCharset());
    }
}

void TestMimeBuilder::parseFromRestoresFields()
{
    // Packs several decoding rules into one message: two encoded words of different encodings on
    // folded lines, a field folded with a tab, a soft line break, a base64 part, and text before
    // and after the parts.
    const QByteArray text =
        "Subject: =?utf-8?B?5Lit5paH?=\r\n"
        " =?utf-8?Q?_caf=C3=A9?=\r\n"
        "To: a@x.org,\r\n"
        "\tb@y.org\r\n"
        "Content-Type: multipart/mixed; boundary=\"zz\"\r\n"
        "\r\n"
        "preamble\r\n"
        "--zz\r\n"
        "Content-Type: text/plain\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n"
        "\r\n"
        "caf=C3=A9=\r\n"
        " au lait\r\n"
        "--zz\r\n"
        "Content-Type: application/octet-stream\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "\r\n"
        "AAEC\r\n"
        "--zz--\r\n"
        "epilogue\r\n";
    CMimeMessage m;
    const qint64 consumed = m.parseFrom(text.constData(), text.size());
    // The count ends after the closing delimiter and its line break; the epilogue is left unread.
    QCOMPARE(consumed, qint64(text.indexOf("epilogue")));
    // The line break and blank between two encoded words disappear. The one blank in the result
    // comes from the underscore, which stands for a space in the Q encoding.
    QCOMPARE(m.getFieldValue("Subject"), QByteArray("\xe4\xb8\xad\xe6\x96\x87 caf\xc3\xa9"));
    QCOMPARE(m.getFieldCharset("Subject"), QByteArray("utf-8"));
    // In an ordinary field the fold becomes a single blank.
    QCOMPARE(m.getFieldValue("To"), QByteArray("a@x.org, b@y.org"));
    QCOMPARE(m.getContent(), QByteArray("preamble"));
    QCOMPARE(m.childParts().size(), 2);
    // The equals sign at the line's end is a soft break and vanishes with its CR LF, while the
    // blank that starts the next line is content. The CR LF before the delimiter is not part of
    // the body.
    QCOMPARE(m.childParts().at(0)->getContent(), QByteArray("caf\xc3\xa9 au lait"));
    // The length is given because the bytes start with a zero, at which a plain literal would end.
    QCOMPARE(m.childParts().at(1)->getContent(), QByteArray("\x00\x01\x02", 3));

    CMimeHeader broken;
    QVERIFY(broken.parseFrom("no colon here\r\n\r\n", 17) <= 0);
    CMimeHeader empty;
    QCOMPARE(empty.parseFrom("", 0), qint64(2));
}

// The folding switch belongs to each thread: builders running side by side,
// some with folding and some without, all write what they write alone.
void TestMimeBuilder::buildersInThreadsDoNotInterfere()
{
    // Sets the switch in the thread that calls it, then builds. The two modes use folders of their
    // own, but the attachment has the same name and content, so folding is the only difference in
    // the output.
    auto build = [this](bool folding) {
        setHeaderFolding(folding);
        CMimeMessage m;
        twoLevel(m, m_dir.path() + (folding ? "/on" : "/off"));
        return written(m);
    };
    QVERIFY(QDir().mkpath(m_dir.path() + "/on") && QDir().mkpath(m_dir.path() + "/off"));
    // These two builds give the results to compare with, and they also create the attachment
    // files. They must run before the threads start, so that the threads find the files and none
    // of them writes.
    const QByteArray folded = build(true);
    const QByteArray unfolded = build(false);
    // Without a visible difference between the two texts, a switch leaking between threads could
    // not be noticed.
    QVERIFY(folded != unfolded);
    QVERIFY(!folded.startsWith("<failed"));

    QAtomicInt mismatches = 0;
    QList<QThread*> threads;
    for (int t = 0; t < 8; ++t) {
        const bool folding = t % 2 == 0;
        // `folding` is captured by value, since the loop's variable is gone when the thread runs.
        // The rest is shared by reference and outlives the threads, which are waited for below.
        threads.append(QThread::create([&, folding] {
            for (int i = 0; i < 25; ++i) {
                if (!folding)
                    setHeaderFolding(true);  // flipping it here must not reach the other threads
                // Mismatches are counted in an atomic and checked after the threads have ended. A
                // check macro in here would only return from the lambda, not from the test.
                if (build(folding) != (folding ? folded : unfolded))
                    mismatches.ref();
            }
        }));
    }
    for (QThread* t : threads)
        t->start();
    for (QThread* t : threads) {
        // Waits at most 60 seconds per thread, so a hang becomes a failed test. A thread may be
        // deleted only after it has finished.
        QVERIFY(t->wait(60000));
        delete t;
    }
    QCOMPARE(mismatches.loadRelaxed(), 0);
}

// Nothing here uses a window, so the test runs with a core application and needs no display.
QTEST_GUILESS_MAIN(TestMimeBuilder)
#include "tst_mimeBuilder.moc"
