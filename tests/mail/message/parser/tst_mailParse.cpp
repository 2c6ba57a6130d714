// The stored-mail parse: a row kept from the header alone is completed once
// the whole mail has been fetched.

#include <QFileInfo>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include "mail/message/EncryptedMail.h"
#include "mail/message/MimeParse.h"
#include "public/mail_message.h"
#include "parserTestUtil.h"
#include "mail/message/MailParse.h"
#include "public/constants.h"
#include "public/getUserAccountInfo.h"
#include "public/operateDB.h"

using namespace parsertest;

namespace {

const QString account = QStringLiteral("reader@example.org");

// Turns CR LF pairs into LF, so raw mail text can be compared with the stored copy. The argument
// is a by-value copy, so the caller's bytes keep their CR LF ends and can still be parsed
// afterwards.
QByteArray lf(QByteArray text)
{
    text.replace("\r\n", "\n");
    return text;
}

} // namespace

// Both tests store a header-only row, hand the whole mail to MailParse, then read the row back by
// its id and compare columns. The two tests use different ids because they share one account
// store. initTestCase must run first, since the paths and the store come from it.
class TestMailParse : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // The row a header download would have stored, with values that the
    // full parse must not touch.
    void storeHeaderOnlyRow(const QString& mailId, const QByteArray& raw)
    {
        mail_message mail;
        resetMailMessageHeaderOnly(mail);
        MimeParse().dismemberMime(account, raw, mail);
        // Set after dismemberMime, so these values replace what the header gave. For
        // 07_related_cid.eml the header itself says "Pictures" and 2024-07-07, so a full parse
        // that rewrote the header columns would show in the comparisons.
        mail.qstrMailID = mailId;
        mail.qstrMailBoxType = mailboxInbox;
        mail.qstrMailSubject = "subject as stored";
        mail.qstrMailDate = "2001-02-03(Sat) 04:05:06";
        mail.bMailReadFlag = true;
        mail.bMailStarFlag = true;
        mail.qstrMailSize = "1.0KB";
        QVERIFY(operateDB().insertMailIntoLocalDB(mail, account, "test insert failed:"));
    }

    QSqlRecord row(const QString& mailId) { return operateDB().getMailRecordByMailID(account, mailId); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Redirected before the account store is created, so saved attachments and stored copies
        // go below the temporary folder and not into a user's data.
        appDataPath = m_dir.path();
        registerMailMessageMetaType();
        QVERIFY(operateDB().createAccountStore(account, false));
    }

    void cleanupTestCase() { operateDB::releaseThreadConnections(); }

    void completesTheHeaderOnlyRow()
    {
        const QString id = "INBOX-uid-7";
        const QByteArray raw = corpusMail("07_related_cid.eml");
        storeHeaderOnlyRow(id, raw);
        // Proves that the row starts as not downloaded; the true checked after the parse can then
        // come from parseMailMessage alone.
        QCOMPARE(row(id).value("attachmentdownload").toBool(), false);

        MailParse().parseMailMessage(account, id, raw);

        const QSqlRecord r = row(id);
        QCOMPARE(r.value("attachmentdownload").toBool(), true);
        QCOMPARE(r.value("attachmark").toBool(), true);
        const QStringList files = r.value("attachment").toString().split("\r\n", Qt::SkipEmptyParts);
        QCOMPARE(files.size(), 1);
        QCOMPARE(QFileInfo(files.first()).absolutePath(), QDir(appDataPath + "/Download").absolutePath());
        QVERIFY(files.first().endsWith("-a-report.pdf"));
        QCOMPARE(readFile(files.first()), corpusMail("expected/07_report.pdf"));
        QVERIFY(r.value("content").toString().contains("<img src=\"file:///"));
        // The expected size is computed from the raw bytes handed in, so the "1.0KB" placed in the
        // row must have been replaced.
        QCOMPARE(r.value("size").toString(), getUserAccountInfo().getSizeWithUnit(QString::number(raw.size())));
        QVERIFY(!r.value("isencrypt").toBool());
        // The header columns and flags stay as they were stored.
        QCOMPARE(r.value("subject").toString(), QString("subject as stored"));
        QCOMPARE(r.value("date").toString(), QString("2001-02-03(Sat) 04:05:06"));
        QCOMPARE(r.value("readflag").toBool(), true);
        QCOMPARE(r.value("starflag").toBool(), true);
        QCOMPARE(r.value("sendercomplete").toString(), QString("Ken Li<ken@example.com>"));
        // The stored copy is the raw text with LF line ends.
        QCOMPARE(readFile(MimeParse::storedCopyPath(account, id)), lf(raw) + "\n");
    }

    void encryptedMailGetsItsInnerBodies()
    {
        const KeyPair pair = makeKeyPair();
        QVERIFY(!pair.privateBody.isEmpty());
        const QByteArray inner = "MIME-Version: 1.0\r\nContent-Type: multipart/alternative; boundary=\"A\"\r\n\r\n"
                                 "--A\r\nContent-Type: text/plain; charset=utf-8\r\n\r\ninner plain\r\n"
                                 "--A\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>inner html</p>\r\n--A--\r\n";
        EncryptedMailBody::Sealed sealed;
        QVERIFY(EncryptedMailBody::write(inner, "20240808090000000", "sender@example.com;" + account,
                                         pair.publicBody, pair.privateBody, false, true, sealed));
        // The outer mail shows a teaser in HTML and carries the sealed body as a base64 part named
        // by sealed.attachmentName. The content column must later hold "<p>inner html</p>", so a
        // parse that stopped at the outer parts would be caught.
        QByteArray raw = "From: sender@example.com\r\nTo: " + account.toUtf8()
                         + "\r\nSubject: sealed\r\nMIME-Version: 1.0\r\n"
                           "Content-Type: multipart/mixed; boundary=\"O\"\r\n\r\n--O\r\n"
                           "Content-Type: text/html\r\n\r\n<p>teaser</p>\r\n--O\r\n"
                           "Content-Type: application/octet-stream; name=\""
                         + sealed.attachmentName.toUtf8() + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                         + sealed.body.toBase64() + "\r\n--O--\r\n";
        const QString id = "INBOX-uid-8";
        storeHeaderOnlyRow(id, raw);

        // Handed over as text here, while the first test hands over bytes.
        MailParse().parseMailMessage(account, id, QString::fromUtf8(raw));

        const QSqlRecord r = row(id);
        QCOMPARE(r.value("isencrypt").toBool(), true);
        QCOMPARE(r.value("isdecryptfail").toBool(), false);
        QCOMPARE(r.value("isdisableforwarding").toBool(), true);
        QCOMPARE(r.value("isburn").toBool(), false);
        QCOMPARE(r.value("encryptedattachname").toString(), QString("20240808090000000_X"));
        QCOMPARE(r.value("content").toString(), QString("<p>inner html</p>"));
        QCOMPARE(r.value("textplain").toString(), QString("inner plain"));
        // The header-only row was marked, because the outer header is multipart/mixed. The opened
        // message holds two text bodies and no file, so the mark must be cleared.
        QCOMPARE(r.value("attachmark").toBool(), false);
        QCOMPARE(r.value("attachmentdownload").toBool(), true);
        // The stored copy holds the opened inner message.
        QCOMPARE(readFile(MimeParse::storedCopyPath(account, id)), lf(inner) + "\n");
    }
};

QTEST_GUILESS_MAIN(TestMailParse)
#include "tst_mailParse.moc"
