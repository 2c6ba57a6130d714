// The raw-mail corpus under tests/data/mail, parsed into records: every
// expected field, every saved file and its bytes.

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>
#include <QThread>
#include <QUrl>

#include "mail/message/MimeParse.h"
#include "public/mail_message.h"
#include "parserTestUtil.h"
#include "public/constants.h"

using namespace parsertest;

namespace {

const QString account = QStringLiteral("corpus@example.com");

// Takes the file name up to its first dot: "23_shared_name_a.eml" gives "id-23_shared_name_a". A
// fixed id per fixture matters because parsing a mail again under the same id is expected to reach
// the same saved files.
QString mailIdFor(const QString& file)
{
    return QStringLiteral("id-") + file.section(QLatin1Char('.'), 0, 0);
}

// toUnicode counts undecodable sequences in the state instead of failing. Raw mails in another
// charset must be kept away from the text entry point, as QString::fromUtf8 would replace their
// bytes with U+FFFD and the two records could not match.
bool isValidUtf8(const QByteArray& bytes)
{
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0;
}

// Emits a parsed record from its run function, the way the receivers do.
class Emitter : public QThread
{
    Q_OBJECT
public:
    mail_message mail;
signals:
    void signalUpdateMailList(QString account, QString box, MailMessage mail);
protected:
    // Runs in the new thread while the Receiver belongs to the test's thread; an automatic
    // connection compares the two at emit time and queues the call. The mail member must be filled
    // before start().
    void run() override { emit signalUpdateMailList(account, mail.qstrMailBoxType, mail); }
};

class Receiver : public QObject
{
    Q_OBJECT
public:
    mail_message received;
    // Null until the slot has run, which lets the test poll for delivery; afterwards it tells
    // which thread the slot ran in.
    Qt::HANDLE thread = nullptr;
public slots:
    void slotUpdateMailList(QString, QString, MailMessage mail)
    {
        received = mail;
        thread = QThread::currentThreadId();
    }
};

} // namespace

// corpus() runs once for each entry of expected.json; the other tests parse chosen fixtures under
// fixed ids. They share one download folder below the temporary directory, so a test that counts
// files empties the folder first.
class TestMimeCorpus : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QJsonArray m_mails;
    // File names are appended to this directly, so downloadFolderName has to end with its
    // separator.
    QString downloadDir() const { return appDataPath + downloadFolderName; }

    // Resets the record before parsing, since the id is set there and the parser leaves it alone.
    // The limit of saved parts must be set on the parser before dismemberMime, which does the
    // saving.
    mail_message parse(const QString& file, const QString& mailId, int maxSavedParts = MimeParse::kMaxSavedParts)
    {
        mail_message mail;
        resetMailMessageForReceive(mail, mailId);
        MimeParse parser;
        parser.setMaxSavedParts(maxSavedParts);
        parser.dismemberMime(account, corpusMail(file), mail);
        return mail;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        appDataPath = m_dir.path();
        registerMailMessageMetaType();
        const QJsonDocument doc = QJsonDocument::fromJson(readFile(corpusDir() + "/expected.json"));
        m_mails = doc.object().value("mails").toArray();
        // A missing or broken JSON file gives an empty array; this floor makes the test stop there
        // rather than run corpus() with no rows.
        QVERIFY(m_mails.size() >= 25);
        // Every fixture in the folder has its expectations and the reverse.
        QStringList files = QDir(corpusDir()).entryList({"*.eml"}, QDir::Files, QDir::Name);
        QStringList listed;
        for (const QJsonValue& v : m_mails)
            listed << v.toObject().value("file").toString();
        listed.sort();
        QCOMPARE(listed, files);
    }

    void corpus_data()
    {
        QTest::addColumn<QJsonObject>("expected");
        for (const QJsonValue& v : m_mails) {
            const QJsonObject o = v.toObject();
            QTest::newRow(qPrintable(o.value("file").toString())) << o;
        }
    }

    void corpus()
    {
        QFETCH(QJsonObject, expected);
        const QString file = expected.value("file").toString();
        const QByteArray raw = corpusMail(file);
        QVERIFY2(!raw.isEmpty(), qPrintable(file));
        QDir().mkpath(downloadDir());
        // The folder is emptied for each fixture, since the last file check compares its whole
        // contents with this mail's files.
        emptyFolder(downloadDir());

        // A lowered limit of saved parts keeps the fixture for it small.
        const int maxSavedParts = expected.value("maxSavedParts").toInt(MimeParse::kMaxSavedParts);
        // ignoreMessage swallows one matching message and fails the test if it does not come. It
        // therefore has to be set before the parse, and set again before the second parse below.
        const QString warning = expected.value("warning").toString();
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        const mail_message mail = parse(file, mailIdFor(file), maxSavedParts);

        const QList<QPair<const char*, QString>> fields = {
            {"sender", mail.qstrMailSenderComplete}, {"nick", mail.qstrMailSenderNick},
            {"receiver", mail.qstrMailReceiver},     {"cc", mail.qstrMailCC},
            {"subject", mail.qstrMailSubject},       {"date", mail.qstrMailDate},
            {"messageId", mail.qstrMailMessageID},   {"inReplyTo", mail.qstrMailInReplyTo},
            {"references", mail.qstrMailReferenceID}, {"textPlain", mail.qstrMailTextPlain},
            {"content", mail.qstrMailContent},
        };
        // A field can be checked in three ways: "content" compares the whole text,
        // "contentContains" lists parts that must occur and "contentAbsent" parts that must not. A
        // key left out of the JSON checks nothing.
        for (const auto& f : fields) {
            const QString key = QString::fromLatin1(f.first);
            if (expected.contains(key))
                QCOMPARE(f.second, expected.value(key).toString());
            for (const QJsonValue& part : expected.value(key + "Contains").toArray())
                QVERIFY2(f.second.contains(part.toString()), qPrintable(key + ": " + f.second));
            for (const QJsonValue& part : expected.value(key + "Absent").toArray())
                QVERIFY2(!f.second.contains(part.toString()), qPrintable(key + ": " + f.second));
        }
        // Members the parser must leave as the caller set them.
        QCOMPARE(mail.qstrMailID, mailIdFor(file));
        QCOMPARE(mail.qstrMailBoxType, mailboxInbox);
        QVERIFY(mail.bMailAttachmentDownload);
        QVERIFY(mail.bMailIsNormalMail);
        QVERIFY(mail.qstrMailBCC.isEmpty());
        QVERIFY(!mail.bMailIsEncrypt);
        QVERIFY(!mail.bMailIsDecryptFail);
        QVERIFY(!mail.qstrMailSubject.contains(QChar(0)));
        QVERIFY(!mail.qstrMailTextPlain.contains(QChar(0)));

        // Listed attachments, in order, with their bytes.
        const QStringList listed = mail.qstrMailAttachment.split("\r\n", Qt::SkipEmptyParts);
        const QJsonArray attachments = expected.value("attachments").toArray();
        // An empty attachment string gives an empty list because SkipEmptyParts drops the single
        // empty entry, so a mail without attachments compares 0 with 0.
        QCOMPARE(listed.size(), attachments.size());
        QCOMPARE(mail.bMailAttachMark, !listed.isEmpty());
        QString prefix;
        QStringList expectedFiles;
        for (int i = 0; i < listed.size(); ++i) {
            const QJsonObject a = attachments.at(i).toObject();
            const QFileInfo info(listed.at(i));
            QCOMPARE(info.absolutePath(), QDir(downloadDir()).absolutePath());
            const QString fileName = info.fileName();
            const int marker = fileName.indexOf("-a-");
            // A saved name is 16 characters, then "-a-", then the part's name: in
            // "0123456789abcdef-a-plan.doc" the marker is at 16 and the name starts at 19.
            QVERIFY2(marker == 16, qPrintable(fileName));
            QCOMPARE(fileName.mid(marker + 3), a.value("name").toString());
            if (prefix.isEmpty())
                prefix = fileName.left(marker);
            QCOMPARE(fileName.left(marker), prefix);  // one seed per mail
            QCOMPARE(readFile(listed.at(i)), corpusMail("expected/" + a.value("expected").toString()));
            expectedFiles << fileName;
        }

        // Inline images: saved, not listed, and the HTML points at them.
        for (const QJsonValue& v : expected.value("inline").toArray()) {
            const QJsonObject a = v.toObject();
            // The 16-character prefix is not in the JSON, so the file is found by a wildcard. The
            // folder was emptied before the parse, hence exactly one match.
            QStringList matches = QDir(downloadDir()).entryList({"*-a-" + a.value("name").toString()}, QDir::Files);
            QCOMPARE(matches.size(), 1);
            const QString path = downloadDir() + matches.first();
            QCOMPARE(readFile(path), corpusMail("expected/" + a.value("expected").toString()));
            QVERIFY(!listed.contains(path));
            // The surrounding quotes are part of the search, so the URL must fill the whole quoted
            // attribute value.
            QVERIFY2(mail.qstrMailContent.contains(
                         "\"" + QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) + "\""),
                     qPrintable(mail.qstrMailContent));
            expectedFiles << matches.first();
        }

        // Nothing else was written.
        expectedFiles.sort();
        QCOMPARE(filesIn(downloadDir()), expectedFiles);

        // The text entry point reads the same record from a UTF-8 text.
        if (isValidUtf8(raw)) {
            mail_message again;
            // The same id is used again, so the second record is expected to name the same paths
            // and can be compared with the first as a whole.
            resetMailMessageForReceive(again, mailIdFor(file));
            if (!warning.isEmpty())
                QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
            MimeParse parser;
            parser.setMaxSavedParts(maxSavedParts);
            parser.dismemberMime(account, QString::fromUtf8(raw), again);
            if (again.qstrMailDate != mail.qstrMailDate)  // undated mails take the clock
                again.qstrMailDate = mail.qstrMailDate;
            QCOMPARE(again, mail);
        }
    }

    // Two mails with an attachment of the same name and the same date text
    // keep two files.
    void sameNameInTwoMailsKeepsBothFiles()
    {
        QDir().mkpath(downloadDir());
        emptyFolder(downloadDir());
        const mail_message a = parse("23_shared_name_a.eml", "id-23");
        const mail_message b = parse("24_shared_name_b.eml", "id-24");
        QCOMPARE(a.qstrMailDate, b.qstrMailDate);
        QVERIFY(a.qstrMailAttachment != b.qstrMailAttachment);
        // Read after both mails have been parsed, so a second parse that overwrote the first file
        // would show here.
        QCOMPARE(readFile(a.qstrMailAttachment), corpusMail("expected/23_shared.txt"));
        QCOMPARE(readFile(b.qstrMailAttachment), corpusMail("expected/24_shared.txt"));

        // Another account's mail of the same id does not meet them either.
        mail_message c;
        resetMailMessageForReceive(c, "id-23");
        MimeParse().dismemberMime("other@example.com", corpusMail("24_shared_name_b.eml"), c);
        QVERIFY(c.qstrMailAttachment != a.qstrMailAttachment);
        QCOMPARE(readFile(a.qstrMailAttachment), corpusMail("expected/23_shared.txt"));
        QCOMPARE(filesIn(downloadDir()).size(), 3);
    }

    // Parsing the same mail again (a re-fetch) rewrites its own files
    // instead of numbering new ones.
    void reparseKeepsTheSameFiles()
    {
        QDir().mkpath(downloadDir());
        emptyFolder(downloadDir());
        const mail_message first = parse("17_hostile_names.eml", "id-17");
        const mail_message second = parse("17_hostile_names.eml", "id-17");
        QCOMPARE(second.qstrMailAttachment, first.qstrMailAttachment);
        // The fixture saves five files; numbering new ones would leave ten.
        QCOMPARE(filesIn(downloadDir()).size(), 5);
    }

    // A header-only parse reads the header and touches neither bodies nor files.
    void headerOnlyParse()
    {
        QDir().mkpath(downloadDir());
        emptyFolder(downloadDir());
        mail_message mail;
        resetMailMessageHeaderOnly(mail);
        mail.qstrMailTextPlain = "kept";
        MimeParse().dismemberMime(account, corpusMail("07_related_cid.eml"), mail);
        QCOMPARE(mail.qstrMailSubject, QString("Pictures"));
        QCOMPARE(mail.qstrMailSenderComplete, QString("Ken Li<ken@example.com>"));
        QCOMPARE(mail.qstrMailDate, QString("2024-07-07(Sun) 12:00:00"));
        QCOMPARE(mail.qstrMailTextPlain, QString("kept"));
        QVERIFY(mail.qstrMailContent.isEmpty());
        QVERIFY(mail.qstrMailAttachment.isEmpty());
        // Its multipart/mixed header announces the attachments it holds.
        QVERIFY(mail.bMailAttachMark);
        QVERIFY(filesIn(downloadDir()).isEmpty());
    }

    void emptyMailLeavesTheRecordAlone()
    {
        mail_message mail;
        resetMailMessageForReceive(mail, "id-empty");
        mail.qstrMailSubject = "untouched";
        // Taken after the subject was changed, so the comparison also notices a reset or a
        // placeholder subject.
        const mail_message before = mail;
        MimeParse().dismemberMime(account, QByteArray(), mail);
        QCOMPARE(mail, before);
    }

    // A parsed record crosses to the GUI thread in a queued signal unchanged,
    // CR LF separators of the attachment list and empty members included.
    void queuedDeliveryKeepsTheRecord()
    {
        QDir().mkpath(downloadDir());
        Emitter emitter;
        emitter.mail = parse("17_hostile_names.eml", "id-17");
        // Four separators join five paths, so the record really carries the CR LF pairs this test
        // is about.
        QVERIFY(emitter.mail.qstrMailAttachment.count("\r\n") == 4);
        QVERIFY(emitter.mail.qstrMailCC.isEmpty());
        Receiver receiver;
        // The receivers' own connection type: automatic, hence queued here.
        connect(&emitter, &Emitter::signalUpdateMailList, &receiver, &Receiver::slotUpdateMailList);
        QSignalSpy spy(&emitter, &Emitter::signalUpdateMailList);
        emitter.start();
        // wait() blocks this thread without running its event loop, so the queued slot has not run
        // yet. The QTRY macros process events until the slot has been called.
        QVERIFY(emitter.wait(10000));
        QTRY_COMPARE(spy.count(), 1);
        QTRY_VERIFY(receiver.thread != nullptr);
        QCOMPARE(receiver.thread, QThread::currentThreadId());
        QCOMPARE(receiver.received, emitter.mail);
        QCOMPARE(receiver.received.qstrMailAttachment, emitter.mail.qstrMailAttachment);
    }
};

// A QCoreApplication is enough here: the queued delivery needs an event loop in this thread but no
// display.
QTEST_GUILESS_MAIN(TestMimeCorpus)
#include "tst_mimeCorpus.moc"
