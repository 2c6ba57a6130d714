// The outgoing mail file and row: built from plain values, read back with
// the project's own parser.

#include "mail/message/EncryptedMail.h"
#include "mail/message/MimeParse.h"
#include "mail/message/parser/parserTestUtil.h"
#include "mail/message/mime/Mime.h"
#include "mail/message/mime/MimeWire.h"
#include "mail/message/outgoingMessage.h"
#include "public/constants.h"
#include "public/installPaths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

namespace {

// An unreadable path and an empty file both give an empty array here, so a test that must tell
// them apart checks for emptiness or compares the exact bytes.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes the parent folders first, because QFile creates a file but not the folders above it. An
// existing file is cut to the new bytes. QVERIFY and QCOMPARE return only from this helper: a
// failure marks the test as failed, but the caller runs on. The file is closed on return, so the
// code under test reads complete content.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// Header field names of the top level, in order.
QList<QByteArray> topFieldNames(const QByteArray& file)
{
    QList<QByteArray> names;
    // The header ends at the first empty line. Splitting at '\n' leaves a '\r' at the end of each
    // line, which does no harm because the name is cut at the colon. Lines that start with a space
    // or tab continue the field above: "To: a", " b", "Cc: c" gives To and Cc.
    for (const QByteArray& line : file.left(file.indexOf("\r\n\r\n")).split('\n')) {
        if (line.isEmpty() || line.startsWith(' ') || line.startsWith('\t'))
            continue;
        names << line.left(line.indexOf(':'));
    }
    return names;
}

mail_message parse(const QByteArray& raw)
{
    mail_message mail;
    resetMailMessageForReceive(mail, QStringLiteral("m1"));
    MimeParse parser;
    parser.dismemberMime(QStringLiteral("me@example.org"), raw, mail);
    return mail;
}

} // namespace

// Most tests take the mail from filledMail(), change the fields they are about, build a file in
// m_dir through the outgoing functions, and then check both the raw bytes and what parse() makes
// of them. The raw checks catch what a forgiving reader would hide, and the parsed ones prove that
// a receiver gets the same values back. All tests share one folder and one key pair, so a test
// that needs an empty folder must use a folder name of its own.
class TestOutgoingMessage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void wholeMailReadsBack();
    void namesUseGbkOrUtf8_data();
    void namesUseGbkOrUtf8();
    void addressEntries_data();
    void addressEntries();
    void picturesWithSameNameStayTwo();
    void unreadableFileFailsBuild_data();
    void unreadableFileFailsBuild();
    void storedCopiesTravelUnderTheirOwnNames_data();
    void storedCopiesTravelUnderTheirOwnNames();
    void linkBlockReplacesAttachments();
    void recipientTextAndReplyFields_data();
    void recipientTextAndReplyFields();
    void rowValues();
    void encryptedMailOpens_data();
    void encryptedMailOpens();
    void encryptionWithoutKeysFails();
    void refusedPrivateKeyIsToldApart();
    void sizeLimits_data();
    void sizeLimits();
    void teaserPagesStandAlone_data();
    void teaserPagesStandAlone();

private:
    // Returned by value, so each test can change its copy without touching the next one.
    OutgoingMail filledMail() const;
    // Lives as long as the test object and is deleted with its content at the end. Files of
    // earlier tests and data rows are still there when the next one runs.
    QTemporaryDir m_dir;
    // Empty until a test first needs keys, then reused, so that the pair is made once for all data
    // rows.
    parsertest::KeyPair m_pair;
};

// Qt Test calls this before each test function and before each data row. It points the global
// appDataPath into the temporary folder, which keeps the files the parser saves out of the user's
// real data.
void TestOutgoingMessage::init()
{
    QVERIFY(m_dir.isValid());
    // The parser saves attachments below the data folder.
    appDataPath = m_dir.filePath(QStringLiteral("data"));
    QDir().mkpath(appDataPath);
}

OutgoingMail TestOutgoingMessage::filledMail() const
{
    OutgoingMail mail;
    mail.account = QStringLiteral("me@example.org");
    mail.senderName = QStringLiteral("Me Myself");
    // One entry with a name glued to the address and one bare address, so both forms go through
    // each build that keeps this list.
    mail.to = QStringList{QStringLiteral("Ann<ann@example.org>"), QStringLiteral("bob@example.org")};
    mail.cc = QStringList{QStringLiteral("carl@example.org")};
    // A probe address: it has to turn up among the envelope recipients and must not be readable in
    // the mail file.
    mail.bcc = QStringList{QStringLiteral("hidden@example.org")};
    // The outer spaces are deliberate: the tests expect the subject to arrive trimmed.
    mail.subject = QStringLiteral("  Quarterly figures  ");
    mail.plainText = QStringLiteral("Hello all");
    // Goes into the Message-ID together with messageIdDomain, and the encrypted build also names
    // its file after it.
    mail.sendId = QStringLiteral("20261226185900123");
    mail.messageIdDomain = QStringLiteral("mail.test");
    // A fixed offset of 3600 seconds (+01:00) keeps the date independent of the time zone of the
    // machine that runs the test.
    mail.date = QDateTime(QDate(2026, 12, 26), QTime(18, 59, 0), Qt::OffsetFromUTC, 3600);
    return mail;
}

void TestOutgoingMessage::wholeMailReadsBack()
{
    const QString pic = m_dir.filePath(QStringLiteral("pics/dot.png"));
    // The length is the 0x89 byte plus 17 characters. A byte above 0x7F shows that the picture is
    // carried as binary data and not as text.
    writeFile(pic, QByteArray("\x89PNG-picture-bytes", 18));
    const QString att = m_dir.filePath(QStringLiteral("docs/report.final.pdf"));
    // The explicit length of 4 is needed: without it the array would end at the leading NUL and be
    // empty. NUL, CR LF and 0xFF are the bytes that text handling would drop or change. The file
    // has 5004 bytes.
    const QByteArray attBytes = QByteArray(5000, 'x') + QByteArray("\0\r\n\xff", 4);
    writeFile(att, attBytes);

    OutgoingMail mail = filledMail();
    const QString url = QUrl::fromLocalFile(pic).toString();
    // A single arg() fills both places, because it replaces each occurrence of %1. The same
    // picture is thus referenced twice.
    mail.html = QStringLiteral("<p>Hi</p><img src=\"%1\"><img src=\"%1\">").arg(url);
    mail.attachments = QStringList{att};

    const QString path = m_dir.filePath(QStringLiteral("tmp/out.eml"));
    QDir().mkpath(m_dir.filePath(QStringLiteral("tmp")));
    const OutgoingBuildResult result = outgoing::writeMailFile(mail, path);
    QVERIFY2(result.ok, qPrintable(result.errorText));
    QCOMPARE(result.envelopeRecipients,
             (QStringList{"ann@example.org", "bob@example.org", "carl@example.org", "hidden@example.org"}));

    const QByteArray file = readAll(path);
    // Compares names and order exactly, so a new, missing or moved field fails here. In-Reply-To
    // and References are absent because filledMail() sets neither.
    QCOMPARE(topFieldNames(file),
             (QList<QByteArray>{"Date", "MIME-Version", "From", "To", "Cc", "Subject", "Message-ID",
                                "X-Priority", "Content-Type"}));
    QVERIFY(!file.contains("hidden@example.org"));
    // Lower case on both sides finds the field in whatever spelling it might be written.
    QVERIFY(!file.toLower().contains("\nbcc:"));
    // Each CR LF contains one LF, so equal counts mean that no line ends in a bare LF.
    QCOMPARE(file.count('\n'), file.count("\r\n"));
    // One inline part for the picture used twice.
    QCOMPARE(file.count("Content-ID:"), 1);

    // Reads the finished file from disk for sending, a second consumer next to the parser. The
    // sender it finds must be the account address without the display name.
    const MimeWireMessage wire = mimeWireFormOfFile(path);
    QVERIFY2(wire.isValid(), qPrintable(wire.errorText));
    QCOMPARE(wire.sender, mail.account);

    const mail_message parsed = parse(file);
    QCOMPARE(parsed.qstrMailSubject, QStringLiteral("Quarterly figures"));
    QVERIFY2(parsed.qstrMailReceiver.contains("ann@example.org"), qPrintable(parsed.qstrMailReceiver));
    QVERIFY(parsed.qstrMailReceiver.contains("bob@example.org"));
    QVERIFY(parsed.qstrMailCC.contains("carl@example.org"));
    QVERIFY(parsed.qstrMailBCC.isEmpty());
    QVERIFY2(parsed.qstrMailSenderComplete.contains(mail.account), qPrintable(parsed.qstrMailSenderComplete));
    QVERIFY(parsed.qstrMailTextPlain.contains("Hello all"));
    QVERIFY(parsed.qstrMailContent.contains("<p>Hi</p>"));
    // Both picture references lead to the one inline part the reader saved.
    QVERIFY2(!parsed.qstrMailContent.contains(url), qPrintable(parsed.qstrMailContent));
    // The group captures the file URL the parser put in place of the cid reference. [^"]* cannot
    // run past the closing quote, so two img tags give two matches and not one long one.
    const QRegularExpression savedPic(QStringLiteral("src=\"(file:///[^\"]*dot\\.png)\""));
    QCOMPARE(parsed.qstrMailContent.count(savedPic), 2);
    QCOMPARE(readAll(QUrl(savedPic.match(parsed.qstrMailContent).captured(1)).toLocalFile()),
             QByteArray("\x89PNG-picture-bytes", 18));
    // Leaves out the first character and compares at most the next 40, so the check does not
    // depend on how the parser keeps the ends of the ID.
    QCOMPARE(parsed.qstrMailMessageID.contains(outgoing::messageId(mail.sendId, mail.messageIdDomain)
                                                   .mid(1, 40)), true);
    QVERIFY2(parsed.qstrMailAttachment.contains("report.final.pdf"), qPrintable(parsed.qstrMailAttachment));
    QVERIFY(parsed.bMailAttachMark);
    // The saved attachment holds the file's bytes exactly.
    QString saved;
    // The field can hold several paths, divided by line breaks or semicolons. The saved file has a
    // prefix before its own name, so the path is recognised by its ending.
    for (const QString& p : parsed.qstrMailAttachment.split(QRegularExpression("[\r\n;]+"), Qt::SkipEmptyParts))
        if (p.endsWith("report.final.pdf"))
            saved = p;
    QVERIFY2(!saved.isEmpty(), qPrintable(parsed.qstrMailAttachment));
    QCOMPARE(readAll(saved), attBytes);
}

void TestOutgoingMessage::namesUseGbkOrUtf8_data()
{
    QTest::addColumn<QString>("text");
    // Empty means that no encoded word is expected, and the charset checks are skipped for that
    // row.
    QTest::addColumn<QByteArray>("charset");
    QTest::newRow("ascii") << QStringLiteral("plain name.txt") << QByteArray();
    QTest::newRow("chinese in gbk") << QStringLiteral("季度报告.txt") << QByteArray("gbk");
    // Long enough that the header folds inside the quoted parameter.
    QTest::newRow("long chinese") << QStringLiteral("第三季度销售报告与预算草案的最终修订版本附录甲乙丙丁戊己庚辛.txt")
                                  << QByteArray("gbk");
    // One character outside GBK is enough to move the whole text to UTF-8, including the Chinese
    // part that GBK could hold.
    QTest::newRow("gbk lacks it") << QStringLiteral("Ünïcødé ☃ 报告.txt") << QByteArray("utf-8");
}

void TestOutgoingMessage::namesUseGbkOrUtf8()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, charset);
    const QString att = m_dir.filePath(text);
    writeFile(att, "abc");
    OutgoingMail mail = filledMail();
    mail.subject = text;
    // Drops the four characters of ".txt", so "plain name.txt" gives the sender name "plain name".
    // Subject, sender and attachment name then all carry the row's special characters.
    mail.senderName = text.left(text.size() - 4);
    mail.attachments = QStringList{att};
    const QString path = m_dir.filePath(QStringLiteral("n.eml"));
    const OutgoingBuildResult result = outgoing::writeMailFile(mail, path);
    QVERIFY2(result.ok, qPrintable(result.errorText));
    const QByteArray file = readAll(path);
    // Bodies are base64 and names encoded words: the file is 7-bit throughout.
    for (char c : file)
        QVERIFY2(static_cast<unsigned char>(c) < 0x80, "8-bit byte in the mail file");
    if (!charset.isEmpty()) {
        QVERIFY(file.contains("=?" + charset + "?B?"));
        // The charset not expected must be absent from the whole file, so subject, sender and
        // attachment name have to agree on one.
        const QByteArray other = charset == "gbk" ? QByteArray("=?utf-8?") : QByteArray("=?gbk?");
        QVERIFY(!file.contains(other));
    }
    // The full name, quoted, in both parameters; no RFC 2231 form.
    QVERIFY(!file.contains("name*"));
    // Only the start is compared, because a long name is folded over several lines. For GBK the 12
    // characters are "=?gbk?B?" (8) and 4 of base64; for UTF-8 they are "=?utf-8?B?" (10) and 2.
    // The escape is needed because '?' has a meaning in a regular expression.
    const QString quoted = QRegularExpression::escape(QLatin1Char('"') + outgoing::encodedWords(text).left(12));
    // The separator before name= matters: without it the tail of "filename=" would match too, and
    // a missing name parameter would go unnoticed.
    QVERIFY(QString::fromLatin1(file).contains(QRegularExpression(QStringLiteral("[;\\s]name=") + quoted)));
    QVERIFY(QString::fromLatin1(file).contains(QRegularExpression(QStringLiteral("[;\\s]filename=") + quoted)));
    const mail_message parsed = parse(file);
    QCOMPARE(parsed.qstrMailSubject, text);
    QVERIFY2(parsed.qstrMailSenderComplete.contains(mail.senderName), qPrintable(parsed.qstrMailSenderComplete));
    QVERIFY2(parsed.qstrMailAttachment.contains(text), qPrintable(parsed.qstrMailAttachment));
}

void TestOutgoingMessage::addressEntries_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("name");
    QTest::newRow("bare") << "a@x.org" << "a@x.org" << "";
    QTest::newRow("nick glued") << "nick<a@x.org>" << "a@x.org" << "nick";
    QTest::newRow("comma in name") << "Smith, John <a@x.org>" << "a@x.org" << "Smith, John";
    QTest::newRow("quoted name") << "\"Smith, John\" <a@x.org>" << "a@x.org" << "Smith, John";
    QTest::newRow("chinese name") << "张三<zs@x.org>" << "zs@x.org" << "张三";
}

void TestOutgoingMessage::addressEntries()
{
    QFETCH(QString, entry);
    QFETCH(QString, address);
    QFETCH(QString, name);
    QCOMPARE(outgoing::bareAddress(entry), address);
    QCOMPARE(outgoing::displayName(entry), name);
    // With a second entry after it, the list still splits into two addresses.
    const QByteArray value = outgoing::addressListValue({entry, QStringLiteral("z@y.org")});
    // The raw bytes go through the address reader of the wire side, then the decoded text goes
    // through the one of the receiving side. Both must find the same two addresses.
    QCOMPARE(mimeAddressListAddresses(value), (QStringList{address, "z@y.org"}));
    const QVector<MailAddress> parsed = MimeParse::parseAddressList(MimeParse::headerBytesToText(value));
    QCOMPARE(parsed.size(), 2);
    QCOMPARE(parsed[0].address, address);
    // The name is empty in the "bare" row, and each string contains the empty one, so this line
    // matters for the four rows with a name.
    QCOMPARE(MimeParse::decodeAddressList(QString::fromLatin1(value)).contains(name), true);
}

void TestOutgoingMessage::picturesWithSameNameStayTwo()
{
    const QString a = m_dir.filePath(QStringLiteral("one/shot.png"));
    const QString b = m_dir.filePath(QStringLiteral("two/shot.png"));
    writeFile(a, "first");
    writeFile(b, "second");
    QString html = QStringLiteral("<img src=\"%1\"><img src=\"%2\"><img src=\"%1\">")
                       .arg(QUrl::fromLocalFile(a).toString(), QUrl::fromLocalFile(b).toString());
    // Rewrites html in place and returns each path once, in order of first use: the references a,
    // b, a give the list a, b, while all three src values become cid references.
    const QStringList paths = outgoing::convertLocalImagesToCid(html);
    QCOMPARE(paths, (QStringList{a, b}));
    QVERIFY(outgoing::contentIdForPath(a) != outgoing::contentIdForPath(b));
    QCOMPARE(html, QStringLiteral("<img src=\"cid:%1\"><img src=\"cid:%2\"><img src=\"cid:%1\">")
                       .arg(outgoing::contentIdForPath(a), outgoing::contentIdForPath(b)));

    OutgoingMail mail = filledMail();
    mail.html = QStringLiteral("<img src=\"%1\"><img src=\"%2\">")
                    .arg(QUrl::fromLocalFile(a).toString(), QUrl::fromLocalFile(b).toString());
    const QString path = m_dir.filePath(QStringLiteral("p.eml"));
    QVERIFY(outgoing::writeMailFile(mail, path).ok);
    const QByteArray file = readAll(path);
    QCOMPARE(file.count("Content-ID:"), 2);
    QVERIFY(file.contains("Content-ID: <" + outgoing::contentIdForPath(a).toLatin1() + ">"));
    QVERIFY(file.contains("Content-ID: <" + outgoing::contentIdForPath(b).toLatin1() + ">"));
    // The contents are short enough for their base64 to stay on one line, so a plain search finds
    // them. It proves that each part holds its own file's bytes.
    QVERIFY(file.contains(QByteArray("first").toBase64()));
    QVERIFY(file.contains(QByteArray("second").toBase64()));
}

void TestOutgoingMessage::unreadableFileFailsBuild_data()
{
    QTest::addColumn<bool>("asPicture");
    QTest::newRow("attachment") << false;
    QTest::newRow("picture") << true;
}

void TestOutgoingMessage::unreadableFileFailsBuild()
{
    QFETCH(bool, asPicture);
    // The space in the name has to survive the way through the file URL in the picture row, as the
    // error must name the same local path in both rows.
    const QString missing = m_dir.filePath(QStringLiteral("gone/missing file.bin"));
    OutgoingMail mail = filledMail();
    if (asPicture)
        mail.html = QStringLiteral("<img src=\"%1\">").arg(QUrl::fromLocalFile(missing).toString());
    else
        mail.attachments = QStringList{missing};
    const QString path = m_dir.filePath(QStringLiteral("f.eml"));
    // An older file at the target path must not outlive a failed build, or it could be taken for
    // the new mail. That is why the test puts one there first and later expects it to be gone.
    writeFile(path, "stale");
    const OutgoingBuildResult result = outgoing::writeMailFile(mail, path);
    QVERIFY(!result.ok);
    QVERIFY2(result.errorText.contains(missing), qPrintable(result.errorText));
    // The window words the failure itself, from the kind and the file.
    QCOMPARE(int(result.failure), int(OutgoingBuildResult::Failure::FileUnreadable));
    QCOMPARE(result.failedPath, missing);
    QVERIFY(!QFile::exists(path));
    // A failed build hands out no recipients, so there is nobody to send to even if a caller looks
    // only at this list.
    QVERIFY(result.envelopeRecipients.isEmpty());
}

void TestOutgoingMessage::storedCopiesTravelUnderTheirOwnNames_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("sent");
    // A received attachment is kept as a 16-character seed, "-a-" and its name.
    QTest::newRow("forwarded attachment") << "ed17c97285cb5842-a-draft-a.png" << "draft-a.png";
    QTest::newRow("forwarded, Chinese name") << "0123456789abcdef-a-季度报告.pdf" << "季度报告.pdf";
    // The mark stands after one character and not after 16, so the name is the user's own and is
    // kept whole.
    QTest::newRow("short name with the mark") << "x-a-plan.txt" << "x-a-plan.txt";
    QTest::newRow("a file of the user's") << "report.final.pdf" << "report.final.pdf";
}

void TestOutgoingMessage::storedCopiesTravelUnderTheirOwnNames()
{
    QFETCH(QString, stored);
    QFETCH(QString, sent);
    const QString att = m_dir.filePath(stored);
    writeFile(att, "content of " + sent.toUtf8());
    OutgoingMail mail = filledMail();
    mail.attachments = QStringList{att};
    const QString path = m_dir.filePath(QStringLiteral("fw.eml"));
    const OutgoingBuildResult result = outgoing::writeMailFile(mail, path);
    QVERIFY2(result.ok, qPrintable(result.errorText));
    const QByteArray file = readAll(path);
    // The stored name may appear only in the rows where nothing is cut, since there it is also the
    // name to be sent.
    QVERIFY(!file.contains(outgoing::encodedWords(stored)) || stored == sent);
    QVERIFY(file.contains("filename=\"" + outgoing::encodedWords(sent)));
    // A reader saves it under that name (a name with the mark of its own
    // loses that part on its side too).
    const mail_message parsed = parse(file);
    if (!sent.contains(QLatin1String("-a-")))
        QVERIFY2(parsed.qstrMailAttachment.endsWith(QStringLiteral("-a-") + sent), qPrintable(parsed.qstrMailAttachment));
}

// With a link block set, the attachments travel as links: the listed file exists and is readable,
// yet no attachment part may be written. The block has to come first in the HTML body, before the
// mail's own content.
void TestOutgoingMessage::linkBlockReplacesAttachments()
{
    const QString att = m_dir.filePath(QStringLiteral("big.iso"));
    writeFile(att, "big");
    const QString pic = m_dir.filePath(QStringLiteral("p.png"));
    writeFile(pic, "pic");
    OutgoingMail mail = filledMail();
    mail.attachments = QStringList{att};
    mail.linkBlock = QStringLiteral("<div id=\"links\">big.iso</div>");
    mail.html = QStringLiteral("<img src=\"%1\">").arg(QUrl::fromLocalFile(pic).toString());
    const QString path = m_dir.filePath(QStringLiteral("l.eml"));
    QVERIFY(outgoing::writeMailFile(mail, path).ok);
    const QByteArray file = readAll(path);
    QVERIFY(!file.contains("attachment;"));
    // Pictures are still sent inline next to the links.
    QCOMPARE(file.count("Content-ID:"), 1);
    const mail_message parsed = parse(file);
    QVERIFY2(parsed.qstrMailContent.startsWith("<div id=\"links\">"), qPrintable(parsed.qstrMailContent));
}

void TestOutgoingMessage::recipientTextAndReplyFields_data()
{
    QTest::addColumn<QStringList>("to");
    QTest::addColumn<QStringList>("cc");
    QTest::addColumn<QStringList>("bcc");
    QTest::addColumn<QString>("inReplyTo");
    QTest::addColumn<QString>("references");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("inReplyToField");
    QTest::addColumn<QByteArray>("referencesField");
    QTest::newRow("new mail") << QStringList{"a@x", "b@x"} << QStringList{} << QStringList{} << "" << ""
                              << "a@x\r\nb@x" << QByteArray() << QByteArray();
    // Shows how the text is put together: entries within a group are joined by CR LF, and each Cc
    // or Bcc group that is not empty is added after a comma. With no To entry the text starts with
    // that comma: "" + ",c@x" + ",d@x\r\ne@x". With no earlier references, References holds just
    // the answered ID.
    QTest::newRow("cc only") << QStringList{} << QStringList{"c@x"} << QStringList{"d@x", "e@x"} << "<m1@x>"
                             << "" << ",c@x,d@x\r\ne@x" << QByteArray("<m1@x>") << QByteArray("<m1@x>");
    // The line break between the stored references becomes a space, and the ID of the answered
    // mail is added at the end. The recipient text keeps only the address of "N <a@x>".
    QTest::newRow("reply in thread") << QStringList{"N <a@x>"} << QStringList{} << QStringList{} << "<m2@x>"
                                     << "<m0@x>\r\n<m1@x>" << "a@x" << QByteArray("<m2@x>")
                                     << QByteArray("<m0@x> <m1@x> <m2@x>");
    // The store keeps Message-IDs without brackets; they travel with them.
    QTest::newRow("stored ids without brackets") << QStringList{"a@x"} << QStringList{} << QStringList{} << "m2@x"
                                                 << "<m0@x> m1@x" << "a@x" << QByteArray("<m2@x>")
                                                 << QByteArray("<m0@x> <m1@x> <m2@x>");
    // The answered ID is already the last reference, so it must not be added a second time.
    QTest::newRow("answered mail already last") << QStringList{"a@x"} << QStringList{} << QStringList{} << "m1@x"
                                                << "<m0@x>\r\n<m1@x>" << "a@x" << QByteArray("<m1@x>")
                                                << QByteArray("<m0@x> <m1@x>");
}

void TestOutgoingMessage::recipientTextAndReplyFields()
{
    QFETCH(QStringList, to);
    QFETCH(QStringList, cc);
    QFETCH(QStringList, bcc);
    QFETCH(QString, inReplyTo);
    QFETCH(QString, references);
    QFETCH(QString, text);
    QFETCH(QByteArray, inReplyToField);
    QFETCH(QByteArray, referencesField);
    OutgoingMail mail = filledMail();
    mail.to = to;
    mail.cc = cc;
    mail.bcc = bcc;
    mail.inReplyTo = inReplyTo;
    mail.references = references;
    QCOMPARE(outgoing::recipientText(mail), text);
    const QString path = m_dir.filePath(QStringLiteral("r.eml"));
    QVERIFY(outgoing::writeMailFile(mail, path).ok);
    CMimeHeader header;
    const QByteArray file = readAll(path);
    QVERIFY(header.parseFrom(file.constData(), file.size()) > 0);
    // Without To entries the field has to be missing altogether, not present with an empty value.
    QCOMPARE(header.getField("To") != nullptr, !to.isEmpty());
    QCOMPARE(header.getFieldValue("In-Reply-To"), inReplyToField);
    // Long References values may be folded. simplified() turns each run of line breaks and spaces
    // into one space, so the comparison does not depend on where the fold falls.
    QCOMPARE(header.getFieldValue("References").simplified(), referencesField);
    const QList<QByteArray> names = topFieldNames(file);
    // indexOf() gives -1 for a missing name, which would pass as "before". The value check above
    // has already shown that the field is there.
    if (!inReplyTo.isEmpty())
        QVERIFY(names.indexOf("In-Reply-To") < names.indexOf("Message-ID"));
    QVERIFY(names.indexOf("Message-ID") < names.indexOf("X-Priority"));
}

void TestOutgoingMessage::rowValues()
{
    const QString att1 = m_dir.filePath(QStringLiteral("a1.bin"));
    const QString att2 = m_dir.filePath(QStringLiteral("a2.bin"));
    const QString pic = m_dir.filePath(QStringLiteral("pic.png"));
    writeFile(att1, QByteArray(1000, 'a'));
    writeFile(att2, QByteArray(24, 'b'));
    writeFile(pic, QByteArray(100, 'p'));
    OutgoingMail mail = filledMail();
    mail.subject = QString();
    mail.to = QStringList{"Ann<ann@x.org>", "bob@x.org"};
    mail.attachments = QStringList{att1, att2};
    // One picture used twice and one that does not exist: the size below counts the first once and
    // the second as nothing.
    mail.html = QStringLiteral("<img src=\"%1\"><img src=\"%1\"><img src=\"file:///nowhere/x.png\">")
                    .arg(QUrl::fromLocalFile(pic).toString());
    mail.inReplyTo = QStringLiteral("<src@x>");
    mail.references = QStringLiteral("<root@x>");
    // The sum is the HTML length in characters plus 1000 + 24 for the attachments and 100 for the
    // picture, 1124 on top of the text.
    QCOMPARE(outgoing::outgoingSize(mail.html, mail.attachments), qint64(mail.html.size() + 1000 + 24 + 100));

    outgoing::RowFlags flags;
    flags.encrypt = true;
    flags.burn = true;
    const QDateTime when(QDate(2026, 3, 5), QTime(7, 8, 9));
    // The user's language does not reach the stored date.
    const QLocale userLocale;
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    const mail_message row = outgoing::outgoingRow(mail, QStringLiteral("Sending"), QStringLiteral("id7"), flags,
                                                   QStringLiteral("1.2KB"), QStringLiteral("(none)"), when);
    QCOMPARE(row.qstrMailID, QStringLiteral("id7"));
    QCOMPARE(row.qstrMailSubject, QStringLiteral("(none)"));
    QLocale::setDefault(userLocale);
    QCOMPARE(row.qstrMailDate, QStringLiteral("2026-03-05(Thu) 07:08:09"));
    // The row keeps bare addresses joined by semicolons, unlike recipientText(), which joins them
    // by CR LF.
    QCOMPARE(row.qstrMailReceiver, QStringLiteral("ann@x.org;bob@x.org"));
    // The row is the sender's own copy, so it keeps the Bcc recipients that the mail file must not
    // show.
    QCOMPARE(row.qstrMailBCC, QStringLiteral("hidden@example.org"));
    QCOMPARE(row.qstrMailAttachment, att1 + "\r\n" + att2);
    QCOMPARE(row.qstrMailSenderNick, QStringLiteral("me"));
    QCOMPARE(row.qstrMailBoxType, QStringLiteral("Sending"));
    QVERIFY(row.bMailIsEncrypt && row.bMailIsBurn && !row.bMailIsDisableForwarding && row.bMailAttachMark);
    QCOMPARE(row.qstrMailInReplyTo, QStringLiteral("<src@x>"));
    // References and the answered ID each end in CR LF. Both line ends are written even when the
    // values are empty, which is why the fresh mail below has "\r\n\r\n" and not an empty string.
    QCOMPARE(row.qstrMailReferenceID, QStringLiteral("<root@x>\r\n<src@x>\r\n"));

    mail.attachments.clear();
    mail.inReplyTo.clear();
    mail.references.clear();
    const mail_message fresh = outgoing::outgoingRow(mail, QStringLiteral("Drafts"), QStringLiteral("id8"), {},
                                                     QString(), QString(), when);
    QVERIFY(!fresh.bMailAttachMark);
    QVERIFY(fresh.qstrMailAttachment.isEmpty());
    QCOMPARE(fresh.qstrMailReferenceID, QStringLiteral("\r\n\r\n"));
}

void TestOutgoingMessage::encryptedMailOpens_data()
{
    QTest::addColumn<bool>("burn");
    QTest::addColumn<bool>("noForward");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QChar>("flag");
    QTest::addColumn<int>("attachmentBytes");
    // A null QChar stands for a body without a flag; such a mail also keeps its send id unchanged.
    QTest::newRow("neither") << false << false << "" << QChar() << 15;
    QTest::newRow("burn") << true << false << "_f" << QChar('F') << 15;
    QTest::newRow("forbid forwarding") << false << true << "_X" << QChar('X') << 15;
    // The two options exclude each other in the result: burn decides both the ending and the flag,
    // and the ban on forwarding is not reported when the mail is read.
    QTest::newRow("burn wins") << true << true << "_f" << QChar('F') << 15;
    // The sealed part goes to the file in several pieces.
    QTest::newRow("neither, large") << false << false << "" << QChar() << 3000001;
}

void TestOutgoingMessage::encryptedMailOpens()
{
    QFETCH(bool, burn);
    QFETCH(bool, noForward);
    QFETCH(QString, ending);
    QFETCH(QChar, flag);
    QFETCH(int, attachmentBytes);
    // Making keys is left to the first row that gets here; the other rows and the refused-key test
    // use the same pair.
    if (m_pair.privateBody.isEmpty())
        m_pair = parsertest::makeKeyPair();
    QVERIFY(!m_pair.privateBody.isEmpty());
    const QString att = m_dir.filePath(QStringLiteral("secret.txt"));
    // The start text has 15 bytes, so the small rows skip the loop. For the large row each added
    // number depends on the current length, which gives varied content that is the same on each
    // run. The last number may overshoot, and truncate() cuts back to the exact size.
    QByteArray attached("attached secret");
    while (attached.size() < attachmentBytes)
        attached += QByteArray::number(attached.size() * 2654435761u, 36);
    attached.truncate(attachmentBytes);
    writeFile(att, attached);

    OutgoingMail mail = filledMail();
    mail.html = QStringLiteral("<p>inner html</p>");
    mail.attachments = QStringList{att};
    mail.inReplyTo = QStringLiteral("<src@x>");
    OutgoingEncryption enc;
    enc.publicKey = m_pair.publicBody;
    enc.privateKey = m_pair.privateBody;
    enc.burn = burn;
    enc.disableForwarding = noForward;
    enc.teaserTitle = QStringLiteral("Encrypted");
    enc.teaserText = QStringLiteral("Open it<br>with the client");
    enc.teaserPage = QStringLiteral("<html><h1>TipTitle</h1><p>TipContent</p><i>TipTitle</i></html>");

    const QString folder = m_dir.filePath(QStringLiteral("tmp"));
    QDir().mkpath(folder);
    const OutgoingBuildResult result = outgoing::writeEncryptedMailFile(mail, enc, folder);
    QVERIFY2(result.ok, qPrintable(result.errorText));
    // The build may lengthen the id: a burn mail gets 20261226185900123_f. The file name,
    // Message-ID and sealed part's name all follow the returned id, so callers must use that one
    // and not mail.sendId.
    QCOMPARE(result.sendId, mail.sendId + ending);
    QVERIFY(result.envelopeRecipients.contains("hidden@example.org"));
    const QByteArray file = readAll(QDir(folder).filePath(result.sendId + ".eml"));
    QVERIFY(!file.isEmpty());
    QVERIFY(!file.contains("hidden@example.org"));
    QVERIFY(!file.contains("inner html"));

    CMimeMessage outer;
    QVERIFY(outer.parseFrom(file.constData(), file.size()) > 0);
    QCOMPARE(outer.getFieldValue("X-Tavix-Field"), QByteArray("1"));
    QCOMPARE(outer.getFieldValue("Message-ID"), outgoing::messageId(result.sendId, mail.messageIdDomain).toUtf8());
    QCOMPARE(outer.getFieldValue("In-Reply-To"), QByteArray("<src@x>"));
    // The order matters: the readable teaser comes first and the sealed part second, which is why
    // the part at index 1 is taken below.
    QCOMPARE(outer.childParts().size(), 2);

    const mail_message teaser = parse(file);
    QCOMPARE(teaser.qstrMailContent.isEmpty(), false);

    // The sealed part (the builder decodes its base64 on reading).
    CMimeBody* sealedPart = outer.childParts().at(1);
    QVERIFY(sealedPart->getParameter("Content-Disposition", "filename").endsWith(result.sendId.toLatin1() + ".brelmond"));
    const QByteArray body = sealedPart->getContent();
    EnvelopeHeader::Fields fields;
    bool lengthsValid = false;
    // The envelope header is read from the body alone, without keys or participants, so the flag
    // is known before anything is decrypted.
    QVERIFY(EnvelopeHeader::read(body, fields, lengthsValid));
    QCOMPARE(fields.flag, flag);

    mail_message opened;
    QByteArray inner;
    // Bcc takes no part in the key: the sender, To and Cc open it. The
    // shared format's readers take n = 1, so a burn body never opens there
    // (the flag still reads).
    const bool ok = MimeParse().decryptMailBytes(body, opened, outgoing::encryptionParticipants(mail), inner);
    // Both marks must be set even when decryption fails, as it does for the burn rows.
    QCOMPARE(opened.bMailIsBurn, burn);
    QCOMPARE(opened.bMailIsDisableForwarding, noForward && !burn);
    QCOMPARE(ok, !burn);
    if (burn)
        return;
    mail_message other;
    QByteArray none;
    // The same body with another list of participants must not open. Sender and Bcc alone differ
    // from the list used in the build, which was sender, To and Cc.
    QVERIFY(!MimeParse().decryptMailBytes(body, other, "me@example.org;hidden@example.org", none));
    QVERIFY(!inner.contains("Bcc") && !inner.contains("hidden@example.org"));
    QVERIFY(!inner.contains("Message-ID"));
    // The decrypted bytes are a complete mail again, with its own subject, HTML and attachment, so
    // the same parser reads them.
    const mail_message innerMail = parse(inner);
    QCOMPARE(innerMail.qstrMailSubject, mail.subject.trimmed());
    QVERIFY(innerMail.qstrMailContent.contains("inner html"));
    QVERIFY2(innerMail.qstrMailAttachment.contains("secret.txt"), qPrintable(innerMail.qstrMailAttachment));
    QString saved;
    for (const QString& p : innerMail.qstrMailAttachment.split(QRegularExpression("[\r\n;]+"), Qt::SkipEmptyParts))
        if (p.endsWith("secret.txt"))
            saved = p;
    QCOMPARE(readAll(saved), attached);
}

void TestOutgoingMessage::encryptionWithoutKeysFails()
{
    OutgoingMail mail = filledMail();
    // A folder of its own: the check at the end expects no files at all, and "tmp" still holds the
    // mails of other tests.
    const QString folder = m_dir.filePath(QStringLiteral("tmpk"));
    QDir().mkpath(folder);
    const OutgoingBuildResult result = outgoing::writeEncryptedMailFile(mail, OutgoingEncryption(), folder);
    QVERIFY(!result.ok);
    QCOMPARE(int(result.failure), int(OutgoingBuildResult::Failure::NoKeys));
    QVERIFY(parsertest::filesIn(folder).isEmpty());
}

void TestOutgoingMessage::refusedPrivateKeyIsToldApart()
{
    // A private key that does not load: the step that seals the content key
    // fails, which the window tells with its own box.
    if (m_pair.privateBody.isEmpty())
        m_pair = parsertest::makeKeyPair();
    OutgoingMail mail = filledMail();
    OutgoingEncryption enc;
    // The public key is a good one, so the failure can come only from the private key. It must be
    // reported as KeyRefused and not as NoKeys, which stands for keys that are not given.
    enc.publicKey = m_pair.publicBody;
    enc.privateKey = QStringLiteral("MIIBroken");
    const QString folder = m_dir.filePath(QStringLiteral("tmpr"));
    QDir().mkpath(folder);
    const OutgoingBuildResult result = outgoing::writeEncryptedMailFile(mail, enc, folder);
    QVERIFY(!result.ok);
    QCOMPARE(int(result.failure), int(OutgoingBuildResult::Failure::KeyRefused));
    QVERIFY(parsertest::filesIn(folder).isEmpty());
}

void TestOutgoingMessage::sizeLimits_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("verdict");
    // The verdicts travel through the table as int, because a column type has to be known to Qt's
    // meta-type system.
    const int fits = int(outgoing::SizeVerdict::Fits);
    const int cloud = int(outgoing::SizeVerdict::NeedsCloud);
    const int big = int(outgoing::SizeVerdict::TooBig);
    // Each limit still belongs to the lower verdict and one byte more moves to the next. Encrypted
    // mail fits up to 20 * 1048576 = 20971520 bytes, plain mail up to 36 * 1048576 = 37748736. In
    // both cases the cloud range ends at ten times that.
    QTest::newRow("encrypted at 20 MiB") << true << qint64(20971520) << fits;
    QTest::newRow("encrypted 20 MiB + 1") << true << qint64(20971521) << cloud;
    QTest::newRow("encrypted at 200 MiB") << true << qint64(209715200) << cloud;
    QTest::newRow("encrypted 200 MiB + 1") << true << qint64(209715201) << big;
    QTest::newRow("plain at 36 MiB") << false << qint64(37748736) << fits;
    QTest::newRow("plain 36 MiB + 1") << false << qint64(37748737) << cloud;
    QTest::newRow("plain at 360 MiB") << false << qint64(377487360) << cloud;
    QTest::newRow("plain 360 MiB + 1") << false << qint64(377487361) << big;
    // 4 GiB is 2^32, which would become 0 in a 32-bit sum and pass as Fits. Starting with
    // qint64(4) keeps the product itself in 64 bits.
    QTest::newRow("plain 4 GiB") << false << qint64(4) * 1024 * 1024 * 1024 << big;
}

void TestOutgoingMessage::sizeLimits()
{
    QFETCH(bool, encrypted);
    QFETCH(qint64, total);
    QFETCH(int, verdict);
    // Two sparse files that add up to the total: the sum is what counts.
    const QString a = m_dir.filePath(QStringLiteral("sparse-a.bin"));
    const QString b = m_dir.filePath(QStringLiteral("sparse-b.bin"));
    // Subtracting the half from the total keeps an odd byte: 20971521 is split into 10485760 and
    // 10485761.
    for (const auto& f : {qMakePair(a, total / 2), qMakePair(b, total - total / 2)}) {
        QFile file(f.first);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // resize() sets the length without writing the content, so even the 4 GiB row is quick.
        QVERIFY(file.resize(f.second));
    }
    // The third path does not exist and must add nothing to the sum.
    const qint64 measured = outgoing::attachmentsTotalSize({a, b, m_dir.filePath(QStringLiteral("absent"))});
    QCOMPARE(measured, total);
    QCOMPARE(int(outgoing::sizeVerdict(measured, encrypted)), verdict);
    // Removed right away so that files of this size do not stay in the shared folder until the end
    // of the run.
    QFile::remove(a);
    QFile::remove(b);
}

void TestOutgoingMessage::teaserPagesStandAlone_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("burn") << QStringLiteral("mdyhjf.html");
    QTest::newRow("encrypted") << QStringLiteral("mdzxjm.html");
}

void TestOutgoingMessage::teaserPagesStandAlone()
{
    QFETCH(QString, name);
    // Reads the page from the install location, not from test data, so the templates must be in
    // place there before the test runs.
    const QByteArray page = readAll(installPath(QStringLiteral("template/") + name));
    QVERIFY2(!page.isEmpty(), qPrintable(installPath(QStringLiteral("template/") + name)));
    QVERIFY(page.contains("TipTitle") && page.contains("TipContent"));
    // Nothing a reader's client would fetch or run.
    const QByteArray lower = page.toLower();
    // The search words are lower case to match the lowered page. " on" is there for event
    // attributes such as onclick, but it also hits ordinary words that start with "on" after a
    // space, which a template's text therefore has to avoid.
    for (const char* outside : {"<script", "<link", "src=", "url(", "http:", "https:", "@import", " on"})
        QVERIFY2(!lower.contains(outside), outside);
    // The text is inserted as HTML: the <br> must arrive unescaped, and no placeholder may be left
    // anywhere in the page.
    const QString filled = outgoing::fillTeaserPage(QString::fromUtf8(page), QStringLiteral("The title"),
                                                    QStringLiteral("Line one<br>line two"));
    QVERIFY(!filled.contains("TipTitle") && !filled.contains("TipContent"));
    QVERIFY(filled.contains("The title") && filled.contains("Line one<br>line two"));
}

// Runs with a QCoreApplication, so no display is needed. The .moc include after it is required
// because a class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestOutgoingMessage)
#include "tst_outgoingMessage.moc"
