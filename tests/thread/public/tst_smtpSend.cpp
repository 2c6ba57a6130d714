// The SMTP send (mode 8) against the test bed: a built mail goes through
// Postfix (submission with STARTTLS, and implicit TLS), lands in Dovecot, is
// received again over POP3 and parses into the record the sender's own
// parse gives; the same for an encrypted mail. The recording sink shows the
// bytes on the wire. Failures, the stop before the transfer, the retry over
// TLS and a send from the account's settings row.

#include "common/testBytes.h"
#include "thread/bedSupport.h"

#include "mail/message/EncryptedMail.h"
#include "mail/message/MimeParse.h"
#include "mail/message/mime/Mime.h"
#include "mail/message/mime/MimeWire.h"
#include "public/installSettings.h"
#include "thread/ThreadPOP.h"
#include "thread/ThreadPublic.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace {

// Both keys as bare base64 text: the PEM body joined into one string, without its BEGIN and END
// lines. makeRsa fills the two together or leaves both empty, so a caller needs to check just one
// of them.
struct KeyPair
{
    QString privateBody;
    QString publicBody;
};

QString bodyOf(BIO* bio)
{
    // The BIO keeps ownership of this buffer. The text is copied out of it below, so the caller
    // may free the BIO as soon as this returns.
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    // PEM text ends with a line feed. Without SkipEmptyParts the last part would be an empty
    // string, removeLast would take that one, and the END line would stay in the key. The text
    // must hold at least the two marker lines.
    QStringList lines = QString::fromLatin1(data, int(len)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.removeFirst();
    lines.removeLast();
    return lines.join(QString());
}

KeyPair makeRsa()
{
    KeyPair kp;
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(2048));
    BIO* priv = BIO_new(BIO_s_mem());
    BIO* pub = BIO_new(BIO_s_mem());
    // The null cipher matters: an encrypted key in the traditional format carries extra header
    // lines after BEGIN, and bodyOf would join them into the key text. The bodies are read only
    // when both writes succeeded.
    if (key && PEM_write_bio_PrivateKey_traditional(priv, key, nullptr, nullptr, 0, nullptr, nullptr) == 1
        && PEM_write_bio_PUBKEY(pub, key) == 1) {
        kp.privateBody = bodyOf(priv);
        kp.publicBody = bodyOf(pub);
    }
    BIO_free(priv);
    BIO_free(pub);
    EVP_PKEY_free(key);
    return kp;
}

// The member order is part of the contract, since parties() fills this struct by position: sender,
// To, Cc, Bcc.
struct Parties
{
    bed::User from, to, cc, bcc;
    // The envelope list names the Bcc address too, because once the Bcc field is gone from the
    // message nothing else would bring that person the mail. The sender is not in it.
    QString receivers() const { return to.address + "," + cc.address + "," + bcc.address; }
};

// An encrypted mail uses this twice, for the outer message and for the sealed inner one, so both
// show the same people, subject and date. The Message-ID is new at each call and differs between
// the two.
void headerFields(CMimeBody& m, const Parties& p, const QString& subject)
{
    m.setFieldText("From", QStringLiteral("Sender Name <%1>").arg(p.from.address));
    m.setFieldText("To", QStringLiteral("To Person <%1>").arg(p.to.address));
    m.setFieldText("Cc", p.cc.address);
    // The field goes into the message file as a mail composer would leave it, so the tests can
    // show that the send takes it out.
    m.setFieldText("Bcc", QStringLiteral("Hidden <%1>").arg(p.bcc.address));
    m.setFieldText("Subject", subject);
    // A fixed moment with its own offset, 14:07:09 at +08:00, which is 06:07:09 UTC. The date text
    // compared later then does not hang on the clock at the time of the run.
    m.setDateField(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::OffsetFromUTC, 8 * 3600));
    m.setFieldValue("Message-ID", "<" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + "@tavix.test>");
    m.setFieldValue("MIME-Version", "1.0");
}

// Text and HTML alternatives and one attachment.
void contentParts(CMimeBody& m, const QString& folder, const QString& tag)
{
    m.assignBoundary();
    // The tree is a multipart root with two children: a multipart/alternative that holds the plain
    // and HTML texts, and the attachment. Each multipart level gets its own boundary.
    CMimeBody* alt = m.addChildPart("multipart");
    alt->setFieldValue("Content-Type", "multipart/alternative");
    alt->assignBoundary();
    CMimeBody* plain = alt->addChildPart("text");
    plain->setFieldValue("Content-Type", "text/plain");
    plain->setCharsetParam("utf-8");
    plain->setFieldValue("Content-Transfer-Encoding", "quoted-printable");
    // The line with a lone dot is the SMTP end-of-data mark. If the transfer did not double it,
    // the mail would be cut off there. The accented and Chinese letters check the charset and the
    // transfer encoding on the way.
    plain->setBodyContent(("Hello " + tag + ",\r\n.\r\nR\xc3\xa9sum\xc3\xa9 \xe5\xbc\xa0\xe4\xb8\x89\r\n").toUtf8());
    CMimeBody* html = alt->addChildPart("text");
    html->setFieldValue("Content-Type", "text/html");
    html->setCharsetParam("utf-8");
    html->setFieldValue("Content-Transfer-Encoding", "base64");
    html->setBodyContent(("<html><body><p>Hello " + tag + "</p></body></html>\r\n").toUtf8());
    // The tag is the start of the mail's id, which keeps the files of different rows apart in the
    // shared work folder.
    const QString path = folder + "/report-" + tag + ".bin";
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(attachmentBytes(70000));
    // Closing flushes what QFile still buffers. The attachment is read back through its path just
    // below, so an open file could give it fewer than the 70000 bytes.
    f.close();
    CMimeBody* att = m.addChildPart("application");
    att->loadBodyFromFile(path);
    att->setFieldValue("Content-Transfer-Encoding", "base64");
    att->setFieldValue("Content-Disposition", "attachment; filename=\"report-" + tag.toUtf8() + ".bin\"");
}

// An empty array stands for a message that could not be written.
QByteArray written(const CMimeBody& m)
{
    QByteArray out;
    if (!m.writeToBytes(out))
        return QByteArray();
    return out;
}

// The fields both sides must agree on; attachments by their bytes.
QVariantMap comparable(const mail_message& m)
{
    // The mail id stays out of the map because it belongs to one stored copy, not to the mail's
    // content. The sender's parse and a recipient's copy would differ there even when all else
    // agrees.
    QVariantMap v;
    v["subject"] = m.qstrMailSubject;
    v["sendernick"] = m.qstrMailSenderNick;
    v["sendercomplete"] = m.qstrMailSenderComplete;
    v["receiver"] = m.qstrMailReceiver;
    v["cc"] = m.qstrMailCC;
    v["bcc"] = m.qstrMailBCC;
    v["date"] = m.qstrMailDate;
    v["content"] = m.qstrMailContent;
    v["textplain"] = m.qstrMailTextPlain;
    v["attachmark"] = m.bMailAttachMark;
    v["isencrypt"] = m.bMailIsEncrypt;
    v["isdecryptfail"] = m.bMailIsDecryptFail;
    v["encryptedattachname"] = m.qstrMailEncryptedAttachName;
    v["messageid"] = m.qstrMailMessageID;
    QStringList files;
    // Attachment paths come as one text with CR LF between them. Each becomes "sha1:size", so the
    // 70000-byte report ends in ":70000" wherever a parse stored it. A missing file gives the hash
    // of no bytes and size 0, which shows as a difference. The order of the files counts too.
    for (const QString& path : m.qstrMailAttachment.split("\r\n", Qt::SkipEmptyParts)) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        files << QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex()) + ":"
                     + QString::number(f.size());
    }
    v["attachments"] = files;
    return v;
}

// The sink's record of the one transaction from this sender.
QJsonObject sinkRecord(const QString& from, int timeoutMs = 15000)
{
    QElapsedTimer t;
    t.start();
    // Polls about ten times a second until the record shows up. A timeout gives an empty object,
    // which callers read as "nothing arrived".
    while (t.elapsed() < timeoutMs) {
        QDirIterator it(bed::sinkDir(), {"*.json"}, QDir::Files);
        while (it.hasNext()) {
            QFile f(it.next());
            if (!f.open(QIODevice::ReadOnly))
                continue;
            // A record that is still being written does not parse and gives an empty object. Its
            // sender then does not match, and the next round reads the file again.
            const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
            if (o.value("mail_from").toString() == from)
                return o;
        }
        QThread::msleep(100);
    }
    return QJsonObject();
}

// One entry per completion signal, in the order account, mail id, sent flag, receivers text.
// Keeping a list rather than the last value lets a test see a signal given twice.
struct SendResult
{
    QList<QVariantList> status;
    QStringList sslNotices;
};

SendResult send(ThreadPublic& job, QObject* context)
{
    SendResult r;
    // The lambdas hold the local r by reference, so the job must have ended and its signals must
    // have been delivered before this function returns.
    QObject::connect(&job, &ThreadPublic::signalSendMailSuccessStatus, context,
                     [&r](QString a, QString id, bool sent, QString rec) { r.status << QVariantList{a, id, sent, rec}; });
    QObject::connect(&job, &ThreadPublic::signalNotifyChangeToSSL, context, [&r](QString a) { r.sslNotices << a; });
    job.start();
    job.wait(120000);
    // The worker emits from its own thread and the context lives in this one, so the signals wait
    // in this thread's queue. Without this call the result would still be empty after wait().
    QCoreApplication::processEvents();
    return r;
}

} // namespace

// Each test follows the same path: create bed users and their settings rows, write the message
// file under a fresh id, give the job that id and the receivers, run it through send(), then look
// at the signals and at what arrived. The application data folder set in initTestCase is shared by
// all of them.
class TestSmtpSend : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    QString work;

    Parties parties(const QString& prefix, const QString& sendPort, bool sendSsl)
    {
        Parties p{bed::addUser(prefix + "-from"), bed::addUser(prefix + "-to"), bed::addUser(prefix + "-cc"),
                  bed::addUser(prefix + "-bcc")};
        // Only the sender's row names an outgoing server. The three recipients just collect their
        // mail over POP3 with TLS.
        bed::makeStore(p.from.address, p.from.password, bed::host(), bed::port("pop3s"), true, bed::host(), sendPort,
                       sendSsl);
        for (const bed::User* u : {&p.to, &p.cc, &p.bcc})
            bed::makeStore(u->address, u->password, bed::host(), bed::port("pop3s"), true);
        return p;
    }

    // Writes the message where the compose window puts it.
    QString writeMessage(const QString& id, const QByteArray& bytes)
    {
        QFile f(ThreadPublic::messageFilePath(id));
        // A short write counts as a failure, and an empty path tells the caller so. The file
        // closes when f goes out of scope, so the bytes are on disk before a job starts to read
        // them.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return QString();
        return f.fileName();
    }

    // What the sender's own parse makes of the bytes that went out.
    mail_message ownParse(const QString& path, const QString& account)
    {
        mail_message m;
        resetMailMessageForReceive(m, QUuid::createUuid().toString(QUuid::WithoutBraces));
        MimeParse parser;
        // The parse gets the wire form of the file, not the raw file, because that is what the
        // recipients' copies come from. Parsing the raw file would compare them with bytes that
        // were not sent.
        parser.dismemberMime(account, mimeWireFormOfFile(path).bytes, m);
        return m;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!bed::env("TAVIX_BED_DIR").isEmpty(), "run through ctest: the bed's environment is missing");
        QVERIFY(dir.isValid());
        // This must come first: the message file path and the settings used by the tests lie under
        // the application data folder.
        appDataPath = dir.path();
        work = dir.filePath("work");
        QDir().mkpath(work);
        // Opening a QFile for writing does not create folders, so writeMessage needs this one to
        // exist.
        QDir().mkpath(dir.filePath("tmp"));
        QVERIFY(bed::useBedInstallSettings(dir.path()));
        // libcurl's global setup belongs before any thread uses the library, hence here and not in
        // a test. cleanupTestCase undoes it once the last job has ended.
        curl_global_init(CURL_GLOBAL_ALL);
        registerMailMessageMetaType();
    }
    void cleanupTestCase() { curl_global_cleanup(); }

    // A plain and an encrypted mail, over submission with STARTTLS and over
    // implicit TLS: every recipient, the Bcc one too, gets a mail that
    // parses as the sent one did.
    void sendAndReceive_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("sendSsl");
        QTest::addColumn<bool>("encrypted");
        // The port column holds the bed's service name, which bed::port turns into the number. The
        // same name ends the subject line.
        QTest::newRow("587 STARTTLS") << "submission" << false << false;
        QTest::newRow("465") << "submissions" << true << false;
        QTest::newRow("587 STARTTLS encrypted") << "submission" << false << true;
        QTest::newRow("465 encrypted") << "submissions" << true << true;
    }
    void sendAndReceive()
    {
        QFETCH(QString, port);
        QFETCH(bool, sendSsl);
        QFETCH(bool, encrypted);
        const QString sendPort = bed::port(port.toLatin1().constData());
        // The row says "no TLS" even for the implicit TLS cases. What counts is the value given to
        // the job through setSendSSL further down.
        const Parties p = parties("smtp", sendPort, false);
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString subject = QString::fromUtf8("Quarterly \xe6\x8a\xa5\xe5\x91\x8a ") + port;

        CMimeMessage message;
        headerFields(message, p, subject);
        if (!encrypted) {
            contentParts(message, work, id.left(8));
        } else {
            const KeyPair keys = makeRsa();
            // Checking one key is enough, since makeRsa sets both or neither.
            QVERIFY(!keys.privateBody.isEmpty());
            // As the key-pair job leaves them; the compose window reads them so.
            setAccountKeyData(p.from.address, {keys.privateBody, keys.publicBody}, {"1", "x"});
            const QStringList pair = accountKeyPairsCopy(p.from.address);
            // The real mail, with its texts and attachment, is this inner one. It is written out,
            // sealed and carried as the attachment of the outer message, whose own text is just a
            // notice.
            CMimeMessage inner;
            headerFields(inner, p, subject);
            contentParts(inner, work, id.left(8));
            EncryptedMailBody::Sealed sealed;
            // The address list given to the sealing holds the sender, To and Cc. The Bcc address
            // is left out of it.
            QVERIFY(EncryptedMailBody::write(written(inner), id, p.from.address + ";" + p.to.address + ";" + p.cc.address,
                                             pair.first(), pair.last(), false, false, sealed));
            message.setFieldValue("X-Tavix-Field", "1");
            message.assignBoundary();
            CMimeBody* teaser = message.addChildPart("text");
            teaser->setFieldValue("Content-Type", "text/plain; charset=\"utf-8\"");
            teaser->setBodyContent("This mail is encrypted.\r\n");
            CMimeBody* att = message.addChildPart("application");
            att->setFieldValue("Content-Type", "application/octet-stream");
            att->setFieldValue("Content-Transfer-Encoding", "base64");
            att->setFieldValue("Content-Disposition", "attachment; filename=\"" + sealed.attachmentName.toUtf8() + "\"");
            att->setBodyContent(sealed.body);
        }
        // The id is the link between the file and the job: it fixes the path here and is handed
        // over with setSendingMailID.
        const QString path = writeMessage(id, written(message));
        QVERIFY(!path.isEmpty());

        ThreadPublic job(p.from.address, ThreadPublic::ModeSendMail, p.from.password, bed::host(), sendPort);
        job.setSendingMailID(id);
        job.setSendSSL(sendSsl);
        job.setReceivers(p.receivers());
        const SendResult r = send(job, this);
        // Exactly one completion signal, whose receivers text has semicolons where commas were
        // given: "a,b,c" comes back as "a;b;c".
        QCOMPARE(r.status, (QList<QVariantList>{{p.from.address, id, true, p.receivers().replace(',', ';')}}));
        // No switch notice means that the first attempt went through and no retry over TLS was
        // needed.
        QVERIFY(r.sslNotices.isEmpty());
        QVERIFY(QFile::exists(path));   // the worker never deletes it

        const QVariantMap expected = comparable(ownParse(path, p.from.address));
        // These checks on the expected record come first because the comparison below would also
        // pass if both parses were wrong in the same way. "Hello" stands in the inner mail and not
        // in the notice text, so for an encrypted mail it proves that the decrypted content was
        // read.
        QCOMPARE(expected.value("isencrypt").toBool(), encrypted);
        QCOMPARE(expected.value("isdecryptfail").toBool(), false);
        QVERIFY(expected.value("textplain").toString().contains("Hello"));
        QCOMPARE(expected.value("attachments").toStringList().size(), 1);
        for (const bed::User* u : {&p.to, &p.cc, &p.bcc}) {
            // The mail server accepts a mail before it lies in the mailbox, so the delivery has to
            // be waited for, up to 30 seconds per recipient.
            QTRY_VERIFY2_WITH_TIMEOUT(bed::deliveredCount(*u) > 0, qPrintable(u->address), 30000);
            const QList<mail_message> got = bed::receiveAll(*u);
            // One copy each: an address handed over twice would show here.
            QCOMPARE(got.size(), 1);
            QCOMPARE(comparable(got.first()), expected);
            // The Bcc recipient's copy does not name it either.
            QFile raw(MimeParse::storedCopyPath(u->address, got.first().qstrMailID));
            QVERIFY(raw.open(QIODevice::ReadOnly));
            // "Hidden" is the display name headerFields puts into the Bcc field. The message file
            // holds it, so its absence from the received bytes shows that the field was taken out
            // on the way.
            if (!encrypted)
                QVERIFY(!raw.readAll().contains("Hidden"));
        }
    }

    // What goes on the wire, seen by the recording sink: CR LF only, no Bcc
    // field, every recipient in the envelope, STARTTLS on the plain scheme;
    // the job took password, server and port from the settings row.
    void wireBytesAtTheSink()
    {
        const bed::User from = bed::addUser("sink-from");
        QVERIFY(bed::makeStore(from.address, from.password, bed::host(), bed::port("pop3"), false, bed::host(),
                               bed::port("sink"), false));
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        CMimeMessage m;
        m.setFieldText("From", from.address);
        m.setFieldText("To", QStringLiteral("To One <one@example.org>"));
        m.setFieldText("Cc", QStringLiteral("two@example.org"));
        m.setFieldText("Bcc", QStringLiteral("Secret Three <three@example.org>"));
        m.setFieldText("Subject", QStringLiteral("wire"));
        m.setFieldValue("Content-Type", "text/plain; charset=\"utf-8\"");
        // LF-only text and a line with a lone dot, as a builder may hand them over.
        m.setBodyContent("line one\n.\nline three\n");
        QVERIFY(!writeMessage(id, written(m)).isEmpty());

        ThreadPublic job(from.address, ThreadPublic::ModeSendMail, QString(), QString(), QString());
        job.setSendingMailID(id);
        // Mixed on purpose: a display name, a semicolon, a comma with a space and a line end. The
        // envelope must come out as the three bare addresses in this order.
        job.setReceivers("To One <one@example.org>;two@example.org, three@example.org\r\n");
        // Created before the job starts, so the password check at the end covers the whole run.
        LogCapture log(LogCapture::AlsoForward);
        const SendResult r = send(job, this);
        // This check returns from the test on a mismatch, which keeps first() below from being
        // called on an empty list.
        QCOMPARE(r.status.size(), 1);
        QCOMPARE(r.status.first().value(2).toBool(), true);

        const QJsonObject rec = sinkRecord(from.address);
        QVERIFY(!rec.isEmpty());
        QCOMPARE(rec.value("rcpt_to").toArray(), (QJsonArray{"one@example.org", "two@example.org", "three@example.org"}));
        QCOMPARE(rec.value("tls").toBool(), true);
        QCOMPARE(rec.value("bare_lf").toBool(), false);
        QCOMPARE(rec.value("auth_user").toString(), from.address);
        QCOMPARE(rec.value("auth_password").toString(), from.password);
        QFile eml(bed::sinkDir() + "/" + rec.value("eml").toString());
        QVERIFY(eml.open(QIODevice::ReadOnly));
        const QByteArray bytes = eml.readAll();
        // Equal counts mean that no line feed stands alone: "a\nb\r\n" has two LF but one CR LF
        // and would fail. The next line does the same for lone carriage returns.
        QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
        QCOMPARE(bytes.count('\r'), bytes.count("\r\n"));
        QVERIFY(!bytes.contains("Bcc"));
        // The display name is looked for on its own, so a remainder of the Bcc field is noticed
        // even without the field's name.
        QVERIFY(!bytes.contains("Secret"));
        // The lone dot arrives as a single dot with the third line after it, so it neither ended
        // the transfer nor stayed doubled.
        QVERIFY(bytes.contains("\r\n\r\nline one\r\n.\r\nline three\r\n"));
        for (const QString& line : log.all())
            QVERIFY2(!line.contains(from.password), qPrintable(line));
    }

    // Stopped before the transfer: nothing leaves, the result is false.
    void stopBeforeTransfer()
    {
        const bed::User from = bed::addUser("stop-from");
        QVERIFY(bed::makeStore(from.address, from.password, bed::host(), bed::port("pop3"), false, bed::host(),
                               bed::port("sink"), false));
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QVERIFY(!writeMessage(id, "From: " + from.address.toUtf8() + "\r\nTo: x@example.org\r\n\r\nx\r\n").isEmpty());
        ThreadPublic job(from.address, ThreadPublic::ModeSendMail, from.password, bed::host(), bed::port("sink"));
        job.setSendingMailID(id);
        job.setReceivers("x@example.org");
        // The stop is asked for before start(), so the outcome does not depend on how fast the
        // worker gets to its transfer.
        job.slotStopThreadByManual();
        const SendResult r = send(job, this);
        QCOMPARE(r.status, (QList<QVariantList>{{from.address, id, false, "x@example.org"}}));
        // The wait is short because a pass spends all of it: the absence of a record is known only
        // when the time is up.
        QVERIFY(sinkRecord(from.address, 2000).isEmpty());
    }

    // The plain attempt fails: one more over TLS on the TLS port; the form
    // hears of the switch, the row keeps what it said.
    void retryOverTls_data()
    {
        QTest::addColumn<bool>("rightPassword");
        QTest::addColumn<QString>("retryPort");
        QTest::addColumn<bool>("sent");
        // The rows differ in what makes each attempt fail. With the right password the plain port
        // is closed; with a wrong one the server answers but refuses the login, on the retry as
        // well.
        QTest::newRow("TLS port answers") << true << "submissions" << true;
        QTest::newRow("wrong password") << false << "submissions" << false;
        QTest::newRow("TLS port closed") << true << "closed" << false;
    }
    void retryOverTls()
    {
        QFETCH(bool, rightPassword);
        QFETCH(QString, retryPort);
        QFETCH(bool, sent);
        const bed::User from = bed::addUser("retry-from");
        const bed::User to = bed::addUser("retry-to");
        // Right password gives a closed port, wrong password the real submission port, so the
        // first attempt fails in all three rows.
        const QString plainPort = rightPassword ? bed::closedPort() : bed::port("submission");
        QVERIFY(bed::makeStore(from.address, from.password, bed::host(), bed::port("pop3"), false, bed::host(),
                               plainPort, false));
        QVERIFY(bed::makeStore(to.address, to.password, bed::host(), bed::port("pop3s"), true));
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QVERIFY(!writeMessage(id, "From: " + from.address.toUtf8() + "\r\nTo: " + to.address.toUtf8()
                                      + "\r\nSubject: retry\r\n\r\nbody\r\n")
                     .isEmpty());
        // The settings row holds the right password in each case. The wrong one reaches the job
        // through this argument alone.
        ThreadPublic job(from.address, ThreadPublic::ModeSendMail,
                         rightPassword ? from.password : from.password + "x", bed::host(), plainPort);
        job.setSendingMailID(id);
        job.setReceivers(to.address);
        // "closed" is a word of this test and not a service of the bed, so it is translated here
        // to a port where nothing listens.
        job.setTlsRetryPort(retryPort == "closed" ? bed::closedPort() : bed::port("submissions"));
        LogCapture log(LogCapture::AlsoForward);
        const SendResult r = send(job, this);
        QCOMPARE(r.status.size(), 1);
        QCOMPARE(r.status.first().value(2).toBool(), sent);
        // The notice is tied to a retry that succeeded. A failed retry must stay silent, or the
        // form would show a switch that did not work.
        QCOMPARE(r.sslNotices, sent ? QStringList{from.address} : QStringList());
        const QString prefix = "Send for " + from.address + ": ";
        QVERIFY(log.contains(prefix + "the send without TLS failed: "));
        // Exactly one of these two lines may appear: the first when the retry sent the mail, the
        // second when it failed too.
        QCOMPARE(log.contains(prefix + "sent on the retry over TLS; the account now sends over TLS"), sent);
        QCOMPARE(log.contains(prefix + "the retry over TLS failed: "), !sent);
        if (sent) {
            QTRY_VERIFY_WITH_TIMEOUT(bed::deliveredCount(to) > 0, 30000);
            const QList<mail_message> got = bed::receiveAll(to);
            QCOMPARE(got.size(), 1);
            // The body was sent with a line end after it, which trimmed() takes off before the
            // comparison.
            QCOMPARE(got.first().qstrMailTextPlain.trimmed(), QStringLiteral("body"));
        }
        QCOMPARE(operateDB().getVariantFromLocalDB(from.address, settingTableName, "sendssl").toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSmtpSend)
#include "tst_smtpSend.moc"
