// The bytes that go on the wire and the envelope recipients.

#include "mail/message/mime/Mime.h"
#include "mail/message/mime/MimeWire.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// Turns messages into the form they are sent in and checks three results: the bytes, the envelope
// sender and the envelope recipients. The slots whose names end in _data fill a table, and Qt Test
// then runs the slot of the same name once per row. Messages go in either as bytes through
// mimeWireForm or by path through mimeWireFormOfFile, and builtFileToWire checks that both ways
// yield the same bytes. The cases that must fail look at isValid and at the fields left empty.
class TestMimeWire : public QObject
{
    Q_OBJECT

private slots:
    void wireBytes_data();
    void wireBytes();
    void recipients_data();
    void recipients();
    void alreadyCleanIsNotCopied();
    void builtFileToWire();
    void unreadableFile();
};

void TestMimeWire::wireBytes_data()
{
    // The column names and types have to match the QFETCH lines in wireBytes, because they are
    // looked up by string at run time.
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("clean") << QByteArray("To: a@x\r\n\r\nbody\r\n") << QByteArray("To: a@x\r\n\r\nbody\r\n");
    QTest::newRow("LF only") << QByteArray("To: a@x\n\nline 1\nline 2\n")
                             << QByteArray("To: a@x\r\n\r\nline 1\r\nline 2\r\n");
    // A lone CR and a lone LF each become CR LF, while an existing CR LF stays one line end. The
    // LF after "c\r\n" therefore stands for an empty line of its own.
    QTest::newRow("bare CR and mixed") << QByteArray("To: a@x\r\n\r\na\rb\nc\r\n\n")
                                       << QByteArray("To: a@x\r\n\r\na\r\nb\r\nc\r\n\r\n");
    QTest::newRow("final line end added") << QByteArray("To: a@x\r\n\r\nno end") << QByteArray("To: a@x\r\n\r\nno end\r\n");
    // The line that starts with a tab belongs to Bcc. If only the first line went, "\tc@z" would
    // be read as a continuation of From and would give away a hidden recipient.
    QTest::newRow("Bcc with continuation dropped")
        << QByteArray("From: f@x\r\nBcc: b@y,\r\n\tc@z\r\nTo: d@w\r\n\r\nbody\r\n")
        << QByteArray("From: f@x\r\nTo: d@w\r\n\r\nbody\r\n");
    QTest::newRow("BCC in capitals, LF only") << QByteArray("BCC: b@y\nTo: d@w\n\nx\n")
                                              << QByteArray("To: d@w\r\n\r\nx\r\n");
    // With Bcc as the last field, the blank line behind it must survive, or the body would run
    // into the header.
    QTest::newRow("Resent-Bcc dropped, Bcc last")
        << QByteArray("To: d@w\r\nResent-Bcc: r@y\r\nbcc:b@y\r\n\r\nx\r\n") << QByteArray("To: d@w\r\n\r\nx\r\n");
    // The whole field name has to match, so a name that merely contains or begins with Bcc stays.
    QTest::newRow("Bcc-like names kept") << QByteArray("X-Bcc-Note: keep\r\nBccX: keep\r\n\r\nx\r\n")
                                         << QByteArray("X-Bcc-Note: keep\r\nBccX: keep\r\n\r\nx\r\n");
    // Only the message's own header: body text and inner parts stay as they are.
    QTest::newRow("Bcc below the header kept")
        << QByteArray("To: d@w\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nBcc: part@y\r\n\r\n"
                      "Bcc: text@y\r\n--b--\r\n")
        << QByteArray("To: d@w\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nBcc: part@y\r\n\r\n"
                      "Bcc: text@y\r\n--b--\r\n");
}

void TestMimeWire::wireBytes()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, expected);
    const MimeWireMessage wire = mimeWireForm(message);
    QVERIFY(wire.isValid());
    QCOMPARE(wire.bytes, expected);
}

void TestMimeWire::recipients_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("sender");

    QTest::newRow("To, Cc and Bcc in order")
        << QByteArray("From: Me <me@x.org>\r\nTo: a@x.org\r\nCc: b@x.org\r\nBcc: c@x.org\r\n")
        << QStringList{"a@x.org", "b@x.org", "c@x.org"} << QStringLiteral("me@x.org");
    // The commas inside the quoted name and inside the comment do not separate addresses, so the
    // line yields three recipients and not five.
    QTest::newRow("names, quotes and comments")
        << QByteArray("To: \"Doe, John\" <john@x.org>, Li Si <lisi@y.org> (work), plain@z.org (Plain, P.)\r\n")
        << QStringList{"john@x.org", "lisi@y.org", "plain@z.org"} << QString();
    QTest::newRow("folded and encoded names")
        << QByteArray("To: =?utf-8?B?5byg5LiJ?= <zhang@x.org>,\r\n\t=?utf-8?Q?caf=C3=A9?= <cafe@y.org>\r\n")
        << QStringList{"zhang@x.org", "cafe@y.org"} << QString();
    QTest::newRow("groups")
        << QByteArray("To: undisclosed-recipients:;\r\nCc: Team: a@x.org, b@x.org;, c@x.org\r\n")
        << QStringList{"a@x.org", "b@x.org", "c@x.org"} << QString();
    // Four spellings of one address across three fields collapse into the first one met, with its
    // capitals kept.
    QTest::newRow("duplicates once") << QByteArray("To: A@X.org, a@x.org\r\nCC: a@x.org\r\nbcc: <A@x.ORG>\r\n")
                                     << QStringList{"A@X.org"} << QString();
    QTest::newRow("source route") << QByteArray("To: <@relay.example:user@x.org>\r\n") << QStringList{"user@x.org"}
                                  << QString();
    QTest::newRow("no recipients") << QByteArray("Subject: none\r\n") << QStringList() << QString();
}

void TestMimeWire::recipients()
{
    QFETCH(QByteArray, header);
    QFETCH(QStringList, expected);
    QFETCH(QString, sender);
    // Each row's header already ends in CR LF, so the CR LF put before the body forms the blank
    // line that closes the header.
    const MimeWireMessage wire = mimeWireForm(header + "\r\nbody\r\n");
    QCOMPARE(wire.recipients, expected);
    QCOMPARE(wire.sender, sender);
}

void TestMimeWire::alreadyCleanIsNotCopied()
{
    const QByteArray message = QByteArray("To: a@x.org\r\n\r\n") + QByteArray(1 << 20, 'x') + "\r\n";
    const MimeWireMessage wire = mimeWireForm(message);
    QCOMPARE(wire.bytes.constData(), message.constData());

    const MimeWireMessage none = mimeWireForm(QByteArray());
    QVERIFY(!none.isValid());
    QVERIFY(none.bytes.isEmpty());
}

// What the builder writes to its file goes on the wire without the Bcc field
// and with CR LF everywhere, while Bcc stays among the recipients.
void TestMimeWire::builtFileToWire()
{
    // The folded Bcc line checked in the stored file depends on this switch, so it is set before
    // the message is built and written.
    setHeaderFolding(true);
    CMimeMessage m;
    m.setFieldText("From", QStringLiteral("Sender <s@x.org>"));
    m.setFieldText("To", QStringLiteral("a@x.org, B <b@y.org>"));
    m.setFieldText("Bcc", QStringLiteral("hidden1@z.org, Hidden Two <hidden2@z.org>, hidden3@z.org, hidden4@z.org"));
    m.setFieldText("Subject", QStringLiteral("hi"));
    m.assignBoundary("bb");
    CMimeBody* text = m.addChildPart();
    text->setFieldValue("Content-Type", "text/plain; charset=\"utf-8\"");
    // Text handed over with LF line ends is kept so in the builder's own form.
    text->setBodyContent("line one\nline two\n.\nend\n");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.eml"));
    QVERIFY(m.writeToFile(path));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray stored = f.readAll();
    // These two checks make sure that the file really holds a folded Bcc and bare LF ends. Without
    // them the checks on the wire form could pass with nothing to convert.
    QVERIFY(stored.contains("Bcc: hidden1@z.org,\r\n\t"));
    QVERIFY(stored.contains("line one\nline two\n"));

    const MimeWireMessage wire = mimeWireFormOfFile(path);
    QVERIFY2(wire.isValid(), qPrintable(wire.errorText));
    QVERIFY(!wire.bytes.contains("Bcc"));
    // Each Bcc address contains this word, so a continuation line left behind is found even when
    // the field name is gone.
    QVERIFY(!wire.bytes.contains("hidden"));
    // Equal counts mean that every LF belongs to a CR LF pair. The next line shows the same for
    // every CR.
    QCOMPARE(wire.bytes.count('\n'), wire.bytes.count("\r\n"));
    QCOMPARE(wire.bytes.count('\r'), wire.bytes.count("\r\n"));
    // The line with a single dot stays a single dot; nothing is doubled in these bytes.
    QVERIFY(wire.bytes.contains("line one\r\nline two\r\n.\r\nend\r\n"));
    QCOMPARE(wire.recipients, (QStringList{"a@x.org", "b@y.org", "hidden1@z.org", "hidden2@z.org", "hidden3@z.org",
                                           "hidden4@z.org"}));
    QCOMPARE(wire.sender, QStringLiteral("s@x.org"));
    // Bytes and file give the same.
    QCOMPARE(mimeWireForm(stored).bytes, wire.bytes);
}

void TestMimeWire::unreadableFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing.eml"));
    // This has to come before the call that warns. Qt Test also fails the test if the announced
    // message never arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot read the message file")));
    const MimeWireMessage wire = mimeWireFormOfFile(path);
    QVERIFY(!wire.isValid());
    QVERIFY(wire.errorText.contains(path));
    QVERIFY(wire.bytes.isEmpty());
    QVERIFY(wire.recipients.isEmpty());
}

QTEST_GUILESS_MAIN(TestMimeWire)
#include "tst_mimeWire.moc"
