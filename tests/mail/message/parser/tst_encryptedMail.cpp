// The encrypted mail body: the writer's output, opened by the parser inside
// a received mail, for every kind of mail, and the failure marker when the
// participants or the keys do not match. Key pairs are made for the test.

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "encryption/digests.h"
#include "encryption/mailDES.h"
#include "encryption/mailRSA.h"
#include "mail/message/EncryptedMail.h"
#include "mail/message/MimeParse.h"
#include "public/mail_message.h"
#include "parserTestUtil.h"
#include "public/constants.h"

using namespace parsertest;

namespace {

// Binary payload with a bare line feed and control bytes, so a text conversion on the way to the
// saved file would show up when roundTrip compares the bytes.
const QByteArray pdfBytes = QByteArray("%PDF-1.4 inner attachment\n") + QByteArray(300, '\x07');
// The explicit length 8 covers the signature's eight bytes; with the 40 filler bytes the image has
// 48, which encode to 64 base64 characters, a single wrapped line.
const QByteArray pngBytes = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(40, '\x11');

// Base64 in lines of at most 76 characters, each ended by CRLF, the limit MIME sets for encoded
// lines. The 326 bytes of pdfBytes encode to 436 characters: five full lines and one of 56. Empty
// input gives no line at all.
QByteArray wrap76(const QByteArray& data)
{
    const QByteArray b = data.toBase64();
    QByteArray out;
    for (int i = 0; i < b.size(); i += 76)
        out += b.mid(i, 76) + "\r\n";
    return out;
}

// Brings every line end to CRLF. Existing CRLFs are first reduced to LF, otherwise the second
// replacement would turn them into CR CR LF; text that is already converted therefore passes
// through unchanged.
QByteArray crlf(QByteArray text)
{
    text.replace("\r\n", "\n");
    text.replace("\n", "\r\n");
    return text;
}

// The complete inner message: HTML with an inline image, a plain part and
// an attachment of its own.
QByteArray innerMessage()
{
    // Only the literal pieces go through crlf(), since wrap76() already ends its lines in CRLF.
    // The related part, with the HTML and its image, closes with "--REL--" before the next "--IN"
    // begins. The HTML's "cid:pic1" has to match the image's Content-ID, or the parser could not
    // link the two.
    return crlf("From: sender@example.com\nSubject: inner subject\nMIME-Version: 1.0\n"
                "Content-Type: multipart/mixed; boundary=\"IN\"\n\n--IN\n"
                "Content-Type: multipart/related; boundary=\"REL\"\n\n--REL\n"
                "Content-Type: text/html; charset=utf-8\nContent-Transfer-Encoding: base64\n\n")
           + wrap76(QString("<p>secret \u4f60\u597d <img src=\"cid:pic1\"></p>").toUtf8())
           + crlf("--REL\nContent-Type: image/png\nContent-ID: <pic1>\nContent-Transfer-Encoding: base64\n\n")
           + wrap76(pngBytes)
           + crlf("--REL--\n--IN\nContent-Type: text/plain; charset=utf-8\n\nsecret plain\n--IN\n"
                  "Content-Type: application/pdf; name=\"inner.pdf\"\n"
                  "Content-Disposition: attachment; filename=\"inner.pdf\"\nContent-Transfer-Encoding: base64\n\n")
           + wrap76(pdfBytes) + crlf("--IN--\n");
}

// The outer message a sending client builds around the sealed body: a
// teaser before and a text part after the attachment.
QByteArray outerMessage(const QByteArray& headers, const QString& attachmentName, const QByteArray& body)
{
    // The caller's headers must end in a line feed and hold no blank line, because Subject follows
    // them directly in the same header block. The attachment name appears both as the type's name
    // and as the disposition's filename, and the sealed body gets a base64 layer of its own for
    // transport.
    return crlf(headers + "Subject: Encrypted mail\nDate: Wed, 7 Aug 2024 10:00:00 +0800\n"
                          "Message-ID: <enc@example.com>\nX-Tavix-Field: 1\nMIME-Version: 1.0\n"
                          "Content-Type: multipart/mixed; boundary=\"OUT\"\n\n--OUT\n"
                          "Content-Type: text/html; charset=utf-8\n\n<p>teaser html</p>\n--OUT\n"
                          "Content-Type: application/octet-stream; name=\"")
           + attachmentName.toUtf8() + "\"\r\nContent-Disposition: attachment; filename=\"" + attachmentName.toUtf8()
           + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + wrap76(body)
           + crlf("--OUT\nContent-Type: text/plain; charset=utf-8\n\nteaser plain\n--OUT--\n");
}

// The part of a saved attachment's file name before "-a-", so "P-a-inner.pdf" gives "P". Without
// that marker indexOf() returns -1 and left() then returns the whole name.
QString prefixOf(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return name.left(name.indexOf("-a-"));
}

} // namespace

// Qt Test runs initTestCase() first and skips the remaining tests if it fails, so they can rely on
// the keys and the data folder. A slot ending in "_data" supplies the rows for the slot of the
// same name, which runs once per row. Most tests seal a body with EncryptedMailBody::write() and
// then either open it directly or wrap it with outerMessage() and pass it through receive().
class TestEncryptedMail : public QObject
{
    Q_OBJECT
private:
    // Holds whatever the parser stores during the run; the folder and its contents are removed
    // when the test object is destroyed.
    QTemporaryDir m_dir;
    KeyPair m_pair;
    // Supplies a public key that does not belong to m_pair's private key; its private half is not
    // used.
    KeyPair m_other;
    const QString m_account = QStringLiteral("bob@example.org");

    // Parses a raw mail the way a received one is handled: the record is reset under its id first,
    // then filled by the parser. The id also selects the stored copy, so a test that checks that
    // copy must use the same id for storedCopyPath().
    mail_message receive(const QByteArray& raw, const QString& mailId)
    {
        mail_message mail;
        resetMailMessageForReceive(mail, mailId);
        MimeParse().dismemberMime(m_account, raw, mail);
        return mail;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Must be set before any test parses a mail, so that files land in the temporary folder
        // instead of the user's data.
        appDataPath = m_dir.path();
        m_pair = makeKeyPair();
        m_other = makeKeyPair();
        // makeKeyPair() reports failure through empty strings, so this check stops the run early
        // instead of letting later tests fail for an unrelated reason.
        QVERIFY(!m_pair.publicBody.isEmpty() && !m_pair.privateBody.isEmpty());
        QVERIFY(!m_other.publicBody.isEmpty());
        QVERIFY(m_pair.publicBody != m_other.publicBody);
    }

    // The writer's fields, checked against their definitions one by one.
    void writerLayout()
    {
        // The body is read front to back: 16 characters of salt, 16 of lengths and filler, the
        // sealed public key, the sealed content key, and the sealed content up to the end. Each
        // offset below is the sum of the fields before it.
        const QString participants = "sender@example.com;bob@example.org;carol@example.org";
        const QByteArray inner = innerMessage();
        EncryptedMailBody::Sealed sealed;
        QVERIFY(EncryptedMailBody::write(inner, "20240807100000123", participants, m_pair.publicBody,
                                         m_pair.privateBody, false, false, sealed));
        const QByteArray& body = sealed.body;
        const QString salt = md5mid16("20240807100000123");
        QCOMPARE(QString::fromLatin1(body.left(16)), salt);

        // The public key is sealed with a key derived from the participants and the salt, so a
        // reader can rebuild it from the mail's addresses and the body's first 16 characters.
        const QString sealKey = md5mid16(participantKey(participants) + salt);
        const QString sealedPublicKey = mailDES().des_encrypt(m_pair.publicBody, sealKey);
        const QByteArray header = body.left(32);
        const QByteArray lengths = header.mid(16);
        const int a = lengths.indexOf('a'), x = lengths.indexOf('x');
        // The first length is written one too high: a sealed key of 216 characters appears as 217.
        QCOMPARE(lengths.left(a).toInt(), sealedPublicKey.size() + 1);
        QCOMPARE(body.mid(32, sealedPublicKey.size()), sealedPublicKey.toLatin1());

        // The second length, between "a" and "x", is written one too low, so 171 stands for 172
        // characters.
        const int l2 = lengths.mid(a + 1, x - a - 1).toInt() + 1;
        const QString sealedContentKey = QString::fromLatin1(body.mid(32 + sealedPublicKey.size(), l2));
        // The content key opens with the public key, which the reader has just recovered from the
        // field before it; no private key is needed for reading.
        const QString contentKey = mailRSA().pubkey_decrypt(sealedContentKey, m_pair.publicBody);
        QVERIFY(QRegularExpression("^[0-9a-f]{16}$").match(contentKey).hasMatch());
        // A 1024-bit block is 128 bytes, and base64 turns those into 43 groups of four characters,
        // 172 in all.
        QCOMPARE(sealedContentKey.size(), 172);  // one 1024-bit block
        const QByteArray sealedContent = body.mid(32 + sealedPublicKey.size() + l2);
        // Going through QString is harmless here because the inner message is valid UTF-8;
        // innerBytesSurvive() covers bytes that are not.
        QCOMPARE(sealedContent, mailDES().des_encrypt(QString::fromUtf8(inner), contentKey).toLatin1());

        // Filler after "x": no flag, only the filler alphabet.
        for (char c : lengths.mid(x + 1))
            QVERIFY2(QByteArray("0123456789BCDEGHIJKLMNOPQRSTUVWYZ").contains(c), lengths.constData());
        QCOMPARE(sealed.itemName, QString("20240807100000123"));
        QCOMPARE(sealed.attachmentName, QString("20240807100000123.brelmond"));

        // A fresh content key for every mail.
        EncryptedMailBody::Sealed again;
        QVERIFY(EncryptedMailBody::write(inner, "20240807100000123", participants, m_pair.publicBody,
                                         m_pair.privateBody, false, false, again));
        // The comparison starts after the header and the sealed public key, because that key is
        // sealed the same way for equal inputs. What has to differ is the sealed content key and
        // the content behind it.
        QVERIFY(again.body.mid(32 + sealedPublicKey.size()) != body.mid(32 + sealedPublicKey.size()));
    }

    // The number n is added to the first length and taken from the second, so their sum stays the
    // same. Lengths 216 and 172 give 217 and 171 for n = 1, but 218 and 170 for n = 2. A null
    // QChar means that no flag is written.
    void envelopeHeaderLengths_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QChar>("flag");
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("readPublic");
        QTest::addColumn<int>("readContent");
        QTest::newRow("ordinary") << 1 << QChar() << "217a171x" << 216 << 172;
        QTest::newRow("forwarding forbidden") << 1 << QChar('X') << "217a171xX" << 216 << 172;
        // Readers always take n = 1, so a burn header reads one off.
        QTest::newRow("burn") << 2 << QChar('F') << "218a170xF" << 217 << 171;
    }

    void envelopeHeaderLengths()
    {
        QFETCH(int, n);
        QFETCH(QChar, flag);
        QFETCH(QString, written);
        QFETCH(int, readPublic);
        QFETCH(int, readContent);
        const QString salt = md5mid16("item");
        const QString header = EnvelopeHeader::build(salt, 216, 172, n, flag);
        QCOMPARE(header.size(), 32);
        QCOMPARE(header.left(16), salt);
        // Only the start is compared, since the rest of the 16 characters is filler: "217a171x"
        // leaves eight of them.
        QVERIFY2(header.mid(16).startsWith(written), qPrintable(header));
        EnvelopeHeader::Fields fields;
        bool lengthsValid = false;
        // The 500 characters after the header leave room for both fields, which take 388 together
        // in every row; a shorter body would make the lengths invalid.
        const QByteArray body = header.toLatin1() + QByteArray(500, 'A');
        QVERIFY(EnvelopeHeader::read(body, fields, lengthsValid));
        QVERIFY(lengthsValid);
        QCOMPARE(fields.sealedPublicKeyLength, readPublic);
        QCOMPARE(fields.sealedContentKeyLength, readContent);
        // For a header without a flag this expects a null QChar, so the filler behind "x" must not
        // be reported as a flag.
        QCOMPARE(fields.flag, flag);
    }

    // What the reader makes of a body, down to the flags and the marker.
    void decryptMailHeaders_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("burn");
        QTest::addColumn<bool>("forward");
        const QByteArray salt = md5mid16("item").toLatin1();
        const QByteArray junk(400, 'Q');
        // One character short of the 32-character header, so there are no flags to read.
        QTest::newRow("31 characters") << QByteArray(31, '1') << false << false;
        QTest::newRow("F after x, keys unusable") << salt + "20a30xF0000000000000" + junk << true << false;
        QTest::newRow("X after x") << salt + "20a30xX0000000000000" + junk << false << true;
        QTest::newRow("filler after x") << salt + "20a30xB0000000000000" + junk << false << false;
        // An "F" behind "x" counts only when the "a" is there as well; here the header is
        // malformed and the burn flag stays off.
        QTest::newRow("no a") << salt + "2030xF00000000000000" + junk << false << false;
        QTest::newRow("no x after a") << salt + "20a30F00000000000000" + junk << false << false;
        // The flag is taken from the header even though the lengths cannot be met. The next row
        // expects the same for a negative length.
        QTest::newRow("lengths beyond the body") << salt + "9000a30xF00000000000" + junk << true << false;
        QTest::newRow("signed length") << salt + "-5a30xX0000000000000" + junk << false << true;
    }

    void decryptMailHeaders()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, burn);
        QFETCH(bool, forward);
        mail_message mail;
        resetMailMessageForReceive(mail, "id");
        // Failure comes back as the marker text, while the flags are set on the mail as a side
        // effect. No row holds a body that can be opened, so the marker is expected throughout and
        // only the flags vary.
        const QString result = MimeParse().decryptMail(QString::fromLatin1(body), mail,
                                                       "sender@example.com;bob@example.org");
        QCOMPARE(result, decryptFailedText);
        QCOMPARE(mail.bMailIsBurn, burn);
        QCOMPARE(mail.bMailIsDisableForwarding, forward);
    }

    // The writer's body opened inside a received mail.
    void roundTrip_data()
    {
        QTest::addColumn<bool>("burn");
        QTest::addColumn<bool>("forbid");
        QTest::addColumn<QString>("writerParticipants");
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<bool>("wrongKeys");
        QTest::addColumn<bool>("opens");

        const QString all = "sender@example.com;bob@example.org;carol@example.org";
        const QByteArray headers = "From: Sender <sender@example.com>\nTo: Bob <bob@example.org>\n"
                                   "Cc: carol@example.org\n";
        QTest::newRow("ordinary") << false << false << all << headers << false << true;
        QTest::newRow("forwarding forbidden") << false << true << all << headers << false << true;
        // Burn mails count as not opening, yet not as failed either; roundTrip() has a branch of
        // its own for them.
        QTest::newRow("burn") << true << false << all << headers << false << false;
        QTest::newRow("burn wins over forbid") << true << true << all << headers << false << false;
        // Opens although the writer's list has another order, display names, mixed separators and
        // Bob twice: the key depends on the set of bare addresses, not on how they are written.
        QTest::newRow("other order and decoration")
            << false << false << "Bob B <bob@example.org>, sender@example.com;carol@example.org;bob@example.org"
            << QByteArray("Cc: \"Carol, C.\" <carol@example.org>\nFrom: sender@example.com\nTo: bob@example.org (Bob)\n")
            << false << true;
        QTest::newRow("Cc only") << false << false << "sender@example.com;carol@example.org"
                                 << QByteArray("From: sender@example.com\nCc: Carol <carol@example.org>\n") << false
                                 << true;
        // An older client that read "Doe, John <...>" as two entries.
        QTest::newRow("older client's key") << false << false << "sender@example.com;Doe, John <john@example.org>"
                                            << QByteArray("From: sender@example.com\nTo: \"Doe, John\" <john@example.org>\n")
                                            << false << true;
        QTest::newRow("wrong participants") << false << false << "sender@example.com;mallory@example.net"
                                            << headers << false << false;
        // The sealed content stays closed, but the forwarding ban is still expected on the mail
        // because it stands in the readable header.
        QTest::newRow("wrong participants, forbidden") << false << true << "sender@example.com;mallory@example.net"
                                                       << headers << false << false;
        // The writer does not notice that the two keys belong to different pairs and succeeds; the
        // mismatch appears only when the content key is opened with the wrong public key.
        QTest::newRow("public key of another pair") << false << false << all << headers << true << false;
    }

    void roundTrip()
    {
        QFETCH(bool, burn);
        QFETCH(bool, forbid);
        QFETCH(QString, writerParticipants);
        QFETCH(QByteArray, headers);
        QFETCH(bool, wrongKeys);
        QFETCH(bool, opens);

        const QByteArray inner = innerMessage();
        EncryptedMailBody::Sealed sealed;
        QVERIFY(EncryptedMailBody::write(inner, "20240807100000123", writerParticipants,
                                         wrongKeys ? m_other.publicBody : m_pair.publicBody, m_pair.privateBody, burn,
                                         forbid, sealed));
        // The item name carries the restriction too, as in "20240807100000123_X". Burn is tested
        // first, so a mail with both restrictions ends in "_f".
        const QString ending = burn ? "_f" : (forbid ? "_X" : "");
        QCOMPARE(sealed.itemName, "20240807100000123" + ending);
        QCOMPARE(sealed.attachmentName, sealed.itemName + ".brelmond");

        // The row's name makes the id unique, so no row sees the stored copy or the saved files of
        // another.
        const QString mailId = QString("INBOX-uid-") + QTest::currentDataTag();
        const QString copyPath = MimeParse::storedCopyPath(m_account, mailId);
        // QFile does not create missing folders, so the path has to exist before the copy is
        // opened for writing.
        QDir().mkpath(QFileInfo(copyPath).absolutePath());
        const QByteArray raw = outerMessage(headers, sealed.attachmentName, sealed.body);
        {
            // The inner scope closes the file, and so flushes it, before the parser runs. Its
            // placeholder text shows later whether the parser replaced the copy or left it alone.
            QFile f(copyPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("outer copy\n");
        }

        const mail_message mail = receive(raw, mailId);
        // These fields must be right whether or not the body opens, so they are checked before the
        // branches.
        QVERIFY(mail.bMailIsEncrypt);
        QCOMPARE(mail.qstrMailEncryptedAttachName, sealed.itemName);
        QCOMPARE(mail.bMailIsBurn, burn);
        // With both restrictions requested only burn is reported, matching the single flag in the
        // header.
        QCOMPARE(mail.bMailIsDisableForwarding, forbid && !burn);
        QCOMPARE(mail.qstrMailSubject, QString("Encrypted mail"));
        QCOMPARE(mail.qstrMailSenderComplete.contains("sender@example.com"), true);
        // The attachment field is one string of file paths separated by CRLF. Skipping empty parts
        // makes an empty field count as zero attachments instead of one empty name.
        const QStringList listed = mail.qstrMailAttachment.split("\r\n", Qt::SkipEmptyParts);

        if (opens) {
            QVERIFY(!mail.bMailIsDecryptFail);
            QVERIFY2(mail.qstrMailContent.startsWith("<p>secret \u4f60\u597d <img src=\"file:///"),
                     qPrintable(mail.qstrMailContent));
            // The inline image's reference has been rewritten to a local file URL, so no "cid:"
            // may remain.
            QVERIFY(!mail.qstrMailContent.contains("cid:"));
            QCOMPARE(mail.qstrMailTextPlain, QString("secret plain"));
            // Only the inner attachment is listed; the image is inline and
            // the sealed body is not a file of its own.
            QCOMPARE(listed.size(), 1);
            QVERIFY(listed.first().endsWith("-a-inner.pdf"));
            QCOMPARE(readFile(listed.first()), pdfBytes);
            QVERIFY(mail.bMailAttachMark);
            // The stored copy is now the inner message.
            QByteArray expectedCopy = inner;
            // The stored copy uses bare LF line ends and gains one line feed at the end, so the
            // file closes with two: the message's own and the added one.
            expectedCopy.replace("\r\n", "\n");
            QCOMPARE(readFile(copyPath), expectedCopy + "\n");
        } else if (burn) {
            // Never opened here: the outer teasers stay, nothing is saved.
            QVERIFY(!mail.bMailIsDecryptFail);
            QCOMPARE(mail.qstrMailContent, QString("<p>teaser html</p>"));
            QCOMPARE(mail.qstrMailTextPlain, QString("teaser plain"));
            QVERIFY(listed.isEmpty());
            QCOMPARE(readFile(copyPath), QByteArray("outer copy\n"));
        } else {
            // A failed mail keeps its outer texts, and the sealed body is saved byte for byte as
            // an ordinary attachment. The stored copy stays as it was, so the sealed form is not
            // lost.
            QVERIFY(mail.bMailIsDecryptFail);
            QCOMPARE(mail.qstrMailContent, QString("<p>teaser html</p>"));
            QCOMPARE(mail.qstrMailTextPlain, QString("teaser plain"));
            QCOMPARE(listed.size(), 1);
            QVERIFY(listed.first().endsWith("-a-" + sealed.attachmentName));
            QCOMPARE(readFile(listed.first()), sealed.body);
            QCOMPARE(readFile(copyPath), QByteArray("outer copy\n"));
        }
    }

    // A mail with a To field opens with the key of its bare addresses even
    // when the display names hold commas; the no-receiver text plays no part.
    void participantsAreBareAddresses()
    {
        EncryptedMailBody::Sealed sealed;
        QVERIFY(EncryptedMailBody::write("Content-Type: text/plain\r\n\r\nhi\r\n", "item-1",
                                         "sender@example.com;carol@example.org", m_pair.publicBody, m_pair.privateBody,
                                         false, false, sealed));
        mail_message mail;
        resetMailMessageForReceive(mail, "id");
        MimeParse parser;
        QCOMPARE(parser.decryptMail(QString::fromLatin1(sealed.body), mail, "Carol <carol@example.org>,sender@example.com"),
                 QString("Content-Type: text/plain\r\n\r\nhi\r\n"));
        // An entry without an address still changes the key, so the placeholder must be left out
        // of the list before it gets here.
        QCOMPARE(parser.decryptMail(QString::fromLatin1(sealed.body), mail,
                                    "sender@example.com;mailInfo_noReceiver;carol@example.org"),
                 decryptFailedText);
    }

    // Inner bytes that are not UTF-8 come out unchanged on the byte road.
    void innerBytesSurvive()
    {
        static const char data[] = "Content-Type: text/plain; charset=gbk\r\n\r\n\xd6\xd0\xce\xc4\x00\xff\r\n";
        // The length is passed explicitly because the data contains a NUL, where the one-argument
        // constructor would stop; the minus one drops the literal's own terminator.
        const QByteArray inner(data, sizeof data - 1);
        EncryptedMailBody::Sealed sealed;
        QVERIFY(EncryptedMailBody::write(inner, "item-2", "a@x.org;b@x.org",
                                         m_pair.publicBody, m_pair.privateBody, false, false, sealed));
        mail_message mail;
        QByteArray opened;
        // The byte variant returns success as a bool and the content through its last argument.
        // The participants are given in reverse order, which must not matter.
        QVERIFY(MimeParse().decryptMailBytes(sealed.body, mail, "b@x.org;a@x.org", opened));
        QCOMPARE(opened, inner);
    }

    void writerRefusesWithoutUsableKeys()
    {
        EncryptedMailBody::Sealed sealed;
        QVERIFY(!EncryptedMailBody::write("x", "item", "a@x.org", QString(), m_pair.privateBody, false, false, sealed));
        QVERIFY(!EncryptedMailBody::write("x", "item", "a@x.org", m_pair.publicBody, QString(), false, false, sealed));
        // A public key in the private key's place is not empty, so this reaches past the emptiness
        // checks: the writer has to report that sealing the content key failed.
        QVERIFY(!EncryptedMailBody::write("x", "item", "a@x.org", m_pair.publicBody, m_pair.publicBody, false, false,
                                          sealed));
        QVERIFY(!EncryptedMailBody::write("x", QString(), "a@x.org", m_pair.publicBody, m_pair.privateBody, false,
                                          false, sealed));
        // All four calls share one Sealed, so this shows that none of the refusals left a partial
        // body behind.
        QVERIFY(sealed.body.isEmpty());
    }

    // Attachments of the inner message are saved under the same prefix as
    // the outer mail's own.
    void innerAndOuterAttachmentsShareTheMail()
    {
        EncryptedMailBody::Sealed sealed;
        QVERIFY(EncryptedMailBody::write(innerMessage(), "item-3", "sender@example.com;bob@example.org",
                                         m_pair.publicBody, m_pair.privateBody, false, false, sealed));
        QByteArray raw = outerMessage("From: sender@example.com\nTo: bob@example.org\n", sealed.attachmentName,
                                      sealed.body);
        // Replaces the closing boundary with one more part and a new closing boundary. The search
        // text needs CRLF because the raw mail is already converted, and base64 has no "-", so it
        // cannot match inside the sealed body.
        raw.replace("--OUT--\r\n", "--OUT\r\nContent-Type: text/plain; name=\"outer.txt\"\r\n"
                                   "Content-Disposition: attachment\r\n\r\nouter file\r\n--OUT--\r\n");
        const mail_message mail = receive(raw, "INBOX-uid-shared");
        const QStringList listed = mail.qstrMailAttachment.split("\r\n", Qt::SkipEmptyParts);
        // The sealed body itself is not listed once it opens. Its inner attachment takes its
        // place, ahead of the outer file that follows it in the mail.
        QCOMPARE(listed.size(), 2);
        QVERIFY(listed.at(0).endsWith("-a-inner.pdf"));
        QVERIFY(listed.at(1).endsWith("-a-outer.txt"));
        QCOMPARE(prefixOf(listed.at(0)), prefixOf(listed.at(1)));
        // The outer "teaser plain" part comes after the sealed body, yet it must not overwrite or
        // extend the inner text.
        QCOMPARE(mail.qstrMailTextPlain, QString("secret plain"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestEncryptedMail)
#include "tst_encryptedMail.moc"
