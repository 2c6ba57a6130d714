// The message of a quick reply, from the row of the mail answered: values
// of that mail lose CR, LF and NUL before they reach a header, the thread's
// fields come only from non-empty values, and an unknown answer or a mail
// without sender gives nothing to send.

#include "mail/reading/MailChatForm.h"
#include "mail/message/outgoingMessage.h"

#include <QSqlField>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

// QTest::addColumn and QFETCH carry table values in a QVariant, which takes a QSqlRecord only once
// the type is declared, and that has to happen outside any namespace.
Q_DECLARE_METATYPE(QSqlRecord)

namespace {
QSqlRecord row(const QString& sender, const QString& subject, const QString& messageId, const QString& references)
{
    QSqlRecord r;
    const QList<QPair<QString, QString>> values{{"sendercomplete", sender},
                                                {"subject", subject},
                                                {"messageid", messageId},
                                                {"referenceid", references}};
    for (const auto& v : values) {
        // The field has to be appended first: setValue() by name does nothing on a record without
        // that field.
        r.append(QSqlField(v.first, QVariant::String));
        r.setValue(v.first, v.second);
    }
    return r;
}

// The header block of the written file, unfolded.
QByteArray headersOf(const OutgoingMail& mail, const QString& path)
{
    // A failure to write or to open gives an empty array, which the caller tests for before it
    // looks at any field.
    const OutgoingBuildResult built = outgoing::writeMailFile(mail, path);
    if (!built.ok)
        return QByteArray();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray all = f.readAll();
    // A fold is CRLF plus a space or tab; one space in its place lets a long References be
    // compared as one line. left() cuts off the CRLF that ends the last field, so it is put back
    // for searches that end in "\r\n".
    return all.left(all.indexOf("\r\n\r\n")).replace("\r\n ", " ").replace("\r\n\t", " ") + "\r\n";
}
} // namespace

class TestQuickReplyMessage : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void replyFields_data()
    {
        QTest::addColumn<QSqlRecord>("mail");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("subjectTail");
        QTest::addColumn<QString>("inReplyTo");
        QTest::addColumn<QString>("references");
        // The two header values as they go on the wire (empty: no field).
        QTest::addColumn<QString>("wireInReplyTo");
        QTest::addColumn<QString>("wireReferences");
        QTest::newRow("display name kept in To")
            << row("Bo Li <bo@example.org>", "Plans", "<m1@example.org>", "<r0@example.org>") << "Bo Li <bo@example.org>"
            << "Plans" << "<m1@example.org>" << "<r0@example.org>" << "<m1@example.org>"
            << "<r0@example.org> <m1@example.org>";
        // The store keeps Message-IDs without their brackets.
        QTest::newRow("stored ids without brackets")
            << row("bo@example.org", "Plans", "m3@example.org", "<r0@example.org> r1@example.org") << "bo@example.org"
            << "Plans" << "m3@example.org" << "<r0@example.org> r1@example.org" << "<m3@example.org>"
            << "<r0@example.org> <r1@example.org> <m3@example.org>";
        // The length 32 counts 16 for the id, 2 for CRLF, 13 for the text after it and 1 for the
        // NUL, which would otherwise just end the literal. In the sender the two parts join
        // without a space, while in the references the leftover tab becomes one space and the ends
        // are trimmed. Of the Message-ID value only the bracketed part goes on the wire.
        QTest::newRow("line breaks and NUL go")
            << row(QStringLiteral("bo@example.org\r\nBcc: eve@example.org"), QStringLiteral("Plans\r\nBcc: eve@example.org"),
                   QString::fromUtf8("<m2@example.org>\r\nX-Injected: 1\0", 32), QStringLiteral(" <r1@x>\r\n\t<r2@x> "))
            << "bo@example.orgBcc: eve@example.org" << "PlansBcc: eve@example.org"
            << "<m2@example.org>X-Injected: 1" << "<r1@x> <r2@x>" << "<m2@example.org>"
            << "<r1@x> <r2@x> <m2@example.org>";
        // References made of blanks and a line break count as empty, so neither thread field may
        // be written.
        QTest::newRow("no thread") << row("bo@example.org", "", "", " \r\n ") << "bo@example.org" << ""
                                   << "" << "" << "" << "";
    }
    void replyFields()
    {
        QFETCH(QSqlRecord, mail);
        QFETCH(QString, to);
        QFETCH(QString, subjectTail);
        QFETCH(QString, inReplyTo);
        QFETCH(QString, references);
        QFETCH(QString, wireInReplyTo);
        QFETCH(QString, wireReferences);
        OutgoingMail out;
        // The account's own display name ends in CRLF here and is cleaned as well, hence the plain
        // "Me" expected below.
        QVERIFY(MailChatForm::quickReplyMail(QStringLiteral("me@example.org"), QStringLiteral("Me\r\n"), mail,
                                             QStringLiteral("GoodIdea"), QStringLiteral("20240305140709123"), &out));
        QCOMPARE(out.to, QStringList{to});
        QCOMPARE(out.senderName, QStringLiteral("Me"));
        // The prefix is looked up at run time, so the rows hold only the tail and do not depend on
        // the language.
        QCOMPARE(out.subject,
                 QCoreApplication::translate("MailChatForm", "mailInfo_detailed_reply", "mailInfoDetailedReply") + subjectTail);
        QCOMPARE(out.inReplyTo, inReplyTo);
        QCOMPARE(out.references, references);
        const QString text = MailChatForm::quickReplyText(QStringLiteral("GoodIdea"));
        QCOMPARE(out.plainText, text);
        QCOMPARE(out.sendId, QStringLiteral("20240305140709123"));

        // Whatever the values held, the written header has no line of theirs.
        const QByteArray headers = headersOf(out, dir.filePath(QStringLiteral("reply.eml")));
        QVERIFY(!headers.isEmpty());
        QVERIFY2(!headers.contains("\r\nBcc:") && !headers.contains("\r\nX-Injected:"), headers.constData());
        QCOMPARE(headers.count("\r\nTo:"), 1);
        QCOMPARE(headers.contains("\r\nIn-Reply-To:"), !inReplyTo.isEmpty());
        // The thread so far, then the mail answered, each id in brackets on
        // the wire.
        if (!wireInReplyTo.isEmpty()) {
            QVERIFY2(headers.contains("\r\nIn-Reply-To: " + wireInReplyTo.toUtf8() + "\r\n"), headers.constData());
            QVERIFY2(headers.contains("\r\nReferences: " + wireReferences.toUtf8() + "\r\n"), headers.constData());
        }
        // Presence hangs on inReplyTo, not on the stored references, because the answered mail's
        // id closes the list.
        QCOMPARE(headers.contains("\r\nReferences:"), !inReplyTo.isEmpty());
        QVERIFY(!headers.contains('\0'));
    }

    void nothingToSend_data()
    {
        QTest::addColumn<QSqlRecord>("mail");
        QTest::addColumn<QString>("key");
        QTest::newRow("unknown key") << row("bo@example.org", "x", "", "") << "Bye";
        // The keys are matched with their case: "GoodIdea" is known, "goodidea" is not.
        QTest::newRow("key in another case") << row("bo@example.org", "x", "", "") << "goodidea";
        QTest::newRow("empty key") << row("bo@example.org", "x", "", "") << "";
        QTest::newRow("no sender") << row("", "x", "", "") << "OK";
        // This sender is not empty until its line breaks are removed, so the test for a sender has
        // to follow the cleaning.
        QTest::newRow("sender of line breaks only") << row("\r\n", "x", "", "") << "OK";
        // A default record has no fields, so each lookup by name yields an invalid value that
        // reads as an empty string.
        QTest::newRow("no record") << QSqlRecord() << "OK";
    }
    void nothingToSend()
    {
        QFETCH(QSqlRecord, mail);
        QFETCH(QString, key);
        OutgoingMail out;
        QVERIFY(!MailChatForm::quickReplyMail(QStringLiteral("me@example.org"), QString(), mail, key,
                                              QStringLiteral("20240305140709123"), &out));
        // A refusal must leave no recipient behind in the caller's struct.
        QVERIFY(out.to.isEmpty());
    }
};

QTEST_MAIN(TestQuickReplyMessage)
#include "tst_quickReplyMessage.moc"
