// The IMAP receiver and its socket session against the scripted fake:
// replies split across reads, tagged NO, a missing tagged line, literals
// that hold the text of a tag, bytes that are not UTF-8, and responses for
// mails that were not asked for; the flag, copy and folder jobs' dialogue
// with the server as (client line, server line) rows.

#include <QTextCodec>
#include <QRegularExpression>
#include <QtTest>

#include "imapTestSupport.h"
#include "mail/message/MimeParse.h"
#include "thread/ImapCurl.h"
#include "thread/ImapSocketFetch.h"
#include "thread/ImapWire.h"
#include "thread/ThreadIMAP.h"
#include "thread/ThreadPublic.h"

using namespace imapTest;

namespace {

// Login name of the session-level tests. Tests that run a ThreadIMAP or ThreadPublic put a fresh
// account address into the script's "user" instead, so that each has an account store of its own
// below the shared appDataPath.
const QString user = QStringLiteral("user@fake.test");
// The seven characters are p w"1\x. In an IMAP quoted string the quote and the backslash each need
// a backslash before them, which sessionTagsAndLogin checks in the fake's log;
// receiveComparesAndFlags looks for the plain value in the program's own log.
const QString password = QStringLiteral("p w\"1\\x");   // space, quote and backslash on the wire

// Builds the fake's script with INBOX as the only folder. The keys of faults are message UIDs as
// text, e.g. {"6": "split"}; extra holds further top-level keys.
QJsonObject scriptWith(const QJsonArray& inbox, const QJsonObject& faults = {},
                       const QJsonObject& extra = {})
{
    QJsonObject s{{QStringLiteral("user"), user},
                  {QStringLiteral("password"), password},
                  {QStringLiteral("mailboxes"), QJsonObject{{QStringLiteral("INBOX"), inbox}}},
                  {QStringLiteral("faults"), faults}};
    // Runs last, and insert() replaces a value that is already there. A "mailboxes" key in extra
    // would therefore drop the INBOX set above rather than add to it, so tests that need a second
    // folder edit the mailboxes object themselves.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        s.insert(it.key(), it.value());
    return s;
}

// A transcript as one text per row, so that a failed comparison names the row.
QStringList transcriptRows(const Transcript& t)
{
    // The bar keeps the two sides apart, so an untagged line shows as "  |  * 3 EXPUNGE" and can't
    // be mistaken for a command without an answer.
    QStringList out;
    for (const auto& r : t)
        out << r.first + QStringLiteral("  |  ") + r.second;
    return out;
}

} // namespace

// QtTest calls the private slots in the order declared here, initTestCase first, and runs a test
// once for each row of its _data slot. The tests share only the data folder and m_haveCa: each
// starts its own fake on its own port, so they can be run singly.
class tst_imapFake : public QObject
{
    Q_OBJECT
    bool m_haveCa = false;
private slots:
    void initTestCase();
    void sessionTagsAndLogin();
    void sessionLoginRefused();
    void sessionLiteralPassword();
    void sessionMissingTaggedLine();
    void sessionTlsVerifiesPeer_data();
    void sessionTlsVerifiesPeer();
    void receiveFraming_data();
    void receiveFraming();
    void fullSearchWindowOfLongUids();
    void unsolicitedFetchIsNotStored();
    void nonUtf8Header();
    void receiveComparesAndFlags();
    void stopDuringDownload();
    void refusedMailTriedOnceMore();
    void jobsWithoutMoveOrUidplus_data();
    void jobsWithoutMoveOrUidplus();
    void draftRekeyWithoutAppendUid();
    void movedRowsFollowTheMail_data();
    void movedRowsFollowTheMail();
    void jobTranscripts_data();
    void jobTranscripts();
};

// The order matters: trustTestCa writes its settings file below appDataPath, which
// useTemporaryAppData must have set. The metatype has to be known before a worker emits a mail
// record, because Qt can't queue an argument of an unregistered type to another thread. Without
// the test CA only the TLS test is skipped.
void tst_imapFake::initTestCase()
{
    useTemporaryAppData();
    registerMailMessageMetaType();
    m_haveCa = trustTestCa();
}

// Takes one session through open, select, fetch and logout, then reads the fake's command log to
// see what went over the wire.
void tst_imapFake::sessionTagsAndLogin()
{
    ImapFake fake;
    QVERIFY(fake.start(scriptWith({fakeMessage(1, simpleMail("one"))})));
    ImapSocketSession s(5000);
    ImapEndpoint e{QStringLiteral("127.0.0.1"), fake.port(), false, user, password, true};
    QVERIFY2(s.open(e), qPrintable(s.errorText()));
    QCOMPARE(s.loginCount(), 1);
    // The script sets no capabilities, so this rests on the fake's default list. The name is asked
    // for in lower case although servers announce it as UIDPLUS: the lookup must not depend on
    // case.
    QVERIFY(s.hasCapability(QStringLiteral("uidplus")));
    QVERIFY(s.select(QStringLiteral("INBOX")).ok());
    // BODY.PEEK reads the header without setting \Seen. One UID is asked for, so exactly one
    // untagged response is expected.
    const ImapReply r = s.command("UID FETCH 1 (UID BODY.PEEK[HEADER])");
    QVERIFY(r.ok());
    QCOMPARE(r.untagged.size(), 1);
    s.logout();

    // Each command its own tag; the password reached the server intact.
    QStringList tags;
    // A log line is "<connection> <tag> <command>", so field 1 is the tag. This test opens a
    // single connection, which is why the tags can be compared without the connection number.
    for (const QString& line : fake.commands())
        tags << line.section(QLatin1Char(' '), 1, 1);
    // LOGIN, SELECT, UID FETCH and LOGOUT make the four; the session may send more of its own,
    // such as CAPABILITY.
    QVERIFY(tags.size() >= 4);
    // A set drops duplicates, so the two sizes agree only if no tag was used twice.
    QCOMPARE(QSet<QString>(tags.begin(), tags.end()).size(), tags.size());
    QVERIFY(fake.commands().join(QLatin1Char('\n')).contains(QStringLiteral("LOGIN \"user@fake.test\" \"p w\\\"1\\\\x\"")));
}

// A refused login must be reported as a failure of the login stage, with the server's own text,
// and must leave the session closed.
void tst_imapFake::sessionLoginRefused()
{
    ImapFake fake;
    QVERIFY(fake.start(scriptWith({}, {}, QJsonObject{{QStringLiteral("login"), QStringLiteral("no")}})));
    ImapSocketSession s(5000);
    // A tagged NO without the word "error" is a refusal all the same.
    QVERIFY(!s.open({QStringLiteral("127.0.0.1"), fake.port(), false, user, password, true}));
    QCOMPARE(s.failedStage(), ImapSocketSession::StageLogin);
    QVERIFY(s.errorText().contains(QStringLiteral("AUTHENTICATIONFAILED")));
    QVERIFY(!s.isOpen());
    // commandWords() takes off the connection and the tag, so the entry is compared as the whole
    // command.
    QVERIFY(!fake.commandWords().contains(QStringLiteral("SELECT \"INBOX\"")));
}

// A quoted string can't hold CR or LF, so this password has to go out as a literal: a length in
// braces, then the raw bytes. "line\r\nbreak" is 4 + 2 + 5 = 11 bytes, announced as {11}.
void tst_imapFake::sessionLiteralPassword()
{
    const QString odd = QStringLiteral("line\r\nbreak");
    ImapFake fake;
    QJsonObject script = scriptWith({});
    script.insert(QStringLiteral("password"), odd);
    QVERIFY(fake.start(script));
    ImapSocketSession s(5000);
    QVERIFY2(s.open({QStringLiteral("127.0.0.1"), fake.port(), false, user, odd, true}), qPrintable(s.errorText()));
    s.logout();

    // IMAP allows no NUL in a quoted string or in an ordinary literal, so this password can't be
    // sent in either form. The failure must count as one of the login stage, since the connection
    // itself was made.
    ImapSocketSession nul(5000);
    QVERIFY(!nul.open({QStringLiteral("127.0.0.1"), fake.port(), false, user, QStringLiteral("a") + QChar(0), true}));
    QCOMPARE(nul.failedStage(), ImapSocketSession::StageLogin);
}

// The fake leaves out the tagged line that should end the reply for UID 3. The session can then
// only stop by its own wait, here 800 ms, which is kept well below the 3 seconds given to the
// fake.
void tst_imapFake::sessionMissingTaggedLine()
{
    ImapFake fake;
    QVERIFY(fake.start(scriptWith({fakeMessage(3, simpleMail("three")), fakeMessage(4, simpleMail("four"))},
                                  QJsonObject{{QStringLiteral("3"), QStringLiteral("notag")}}),
                       3.0));
    ImapSocketSession s(800);
    QVERIFY(s.open({QStringLiteral("127.0.0.1"), fake.port(), false, user, password, true}));
    QVERIFY(s.select(QStringLiteral("INBOX")).ok());
    // Bounds the time spent in command(): with a wait of 800 ms it must come back long before 5
    // seconds, even on a slow machine.
    QElapsedTimer t;
    t.start();
    const ImapReply r = s.command("UID FETCH 3:4 (UID BODY.PEEK[HEADER])");
    // The status tells a cut-off reply from a complete one; the untagged responses stay readable
    // all the same, so a caller can keep both headers and still know that the end is missing.
    QCOMPARE(r.status, ImapReply::Failed);
    QVERIFY(t.elapsed() < 5000);
    // What arrived whole is kept.
    QCOMPARE(r.untagged.size(), 2);
}

void tst_imapFake::sessionTlsVerifiesPeer_data()
{
    // cert is a path prefix below the CA folder: "untrusted/" makes the fake use
    // <folder>/untrusted/server.pem and the server.key beside it.
    QTest::addColumn<QString>("cert");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("opens");
    QTest::newRow("test CA, address in the certificate") << QStringLiteral("") << QStringLiteral("127.0.0.1") << true;
    QTest::newRow("not signed by a trusted CA") << QStringLiteral("untrusted/") << QStringLiteral("127.0.0.1") << false;
}

// Opens a TLS session against the chosen certificate. Without a test CA the first row could never
// open, so the test is skipped rather than failed.
void tst_imapFake::sessionTlsVerifiesPeer()
{
    if (!m_haveCa)
        QSKIP("no test CA (TAVIX_TESTCA_DIR)");
    QFETCH(QString, cert);
    QFETCH(QString, host);
    QFETCH(bool, opens);
    const QString ca = qEnvironmentVariable("TAVIX_TESTCA_DIR") + QLatin1Char('/') + cert;
    ImapFake fake;
    QVERIFY(fake.start(scriptWith({}), 5.0, ca + QStringLiteral("server.pem"), ca + QStringLiteral("server.key")));
    ImapSocketSession s(5000);
    // The true after the port asks for TLS. The endpoint's last field, which the plain sessions of
    // these tests set to true, is left at its default here.
    QCOMPARE(s.open({host, fake.port(), true, user, password}), opens);
    if (opens) {
        QVERIFY(s.isEncrypted());
        s.logout();
    } else {
        // A failed certificate check belongs to the connect stage: it ends the attempt before any
        // IMAP command, so the fake's command log must stay empty.
        QCOMPARE(s.failedStage(), ImapSocketSession::StageConnect);
        // Nothing, the password least, went to a peer that was not verified.
        QVERIFY(fake.commands().isEmpty());
    }
}

// The fault is attached to UID 6, the middle one of three, so that damage to the mail before it or
// after it would show.
void tst_imapFake::receiveFraming_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("storedIds");

    // Kept in ascending text order, because idsOfBox sorts what it returns and the lists are
    // compared element by element.
    const QStringList all{"INBOX-uid-5", "INBOX-uid-6", "INBOX-uid-7"};
    QTest::newRow("split across reads") << QStringLiteral("split") << all;
    QTest::newRow("trickled") << QStringLiteral("slow") << all;
    // A batch refused because of one mail: the others are taken one by one.
    QTest::newRow("tagged NO") << QStringLiteral("no") << QStringList{"INBOX-uid-5", "INBOX-uid-7"};
    // The untagged responses came whole; the reply never ends, the wait does.
    QTest::newRow("missing tagged line") << QStringLiteral("notag") << all;
}

// Runs the whole receiver against one framing fault and compares the stored rows, their subjects
// and the count in the closing signal.
void tst_imapFake::receiveFraming()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, storedIds);

    // The fresh name gives each data row an empty account store; otherwise the second row would
    // find the mails of the first already stored and fetch nothing.
    const QString account = uniqueName(QStringLiteral("fr")) + QStringLiteral("@fake.test");
    ImapFake fake;
    // UID 6 carries the text of a tagged OK line in its subject, so a parser that looks for the
    // tag anywhere in the data would end the reply inside this mail.
    QJsonObject script = scriptWith({fakeMessage(5, simpleMail(QStringLiteral("five"))),
                                     fakeMessage(6, simpleMail(QStringLiteral("six with {TAG} OK inside"))),
                                     fakeMessage(7, simpleMail(QStringLiteral("seven")))},
                                    QJsonObject{{QStringLiteral("6"), fault}});
    // The receiver logs in with the account address, so the script's user must be the same.
    script.insert(QStringLiteral("user"), account);
    QVERIFY(fake.start(script, 3.0));
    createAccount(account, QStringLiteral("127.0.0.1"), fake.portText(), false);

    ThreadIMAP receiver;
    // Shortens the wait of the "missing tagged line" row, which ends only when the wait does; it
    // stays below the 3 seconds given to the fake.
    receiver.setSocketWaitMs(1500);
    Recorder rec;
    // Connected before the worker starts, so no signal is missed. The recorder lives in the test's
    // thread, and the queued calls reach it when runToEnd delivers them after the worker has
    // ended; the checks below therefore need no lock.
    connect(&receiver, &ThreadIMAP::signalUpdateMailList, &rec, &Recorder::onStored);
    connect(&receiver, &ThreadIMAP::signalReceiveOverAllMails, &rec, &Recorder::onOver);
    receiver.initLoginInfo(account, password, QStringLiteral("127.0.0.1"), fake.portText());
    QVERIFY(runToEnd(receiver, 60000));

    QCOMPARE(rec.overCount, 1);
    QCOMPARE(idsOfBox(account, QStringLiteral("INBOX")), storedIds);
    // The closing signal counts what was stored, not what was found on the server: 2 for the
    // refused batch, 3 in the other rows.
    QCOMPARE(rec.overStored, storedIds.size());
    // Every stored row holds its own mail's header.
    for (const QString& id : storedIds) {
        const Row r = row(account, id);
        // Only the start of the subject is compared, because that of UID 6 goes on with the {TAG}
        // text, which the test doesn't know beforehand.
        const QString expected = id.endsWith(QLatin1String("-5")) ? QStringLiteral("five")
                                 : id.endsWith(QLatin1String("-7")) ? QStringLiteral("seven")
                                                                    : QStringLiteral("six with");
        QVERIFY2(r.subject.startsWith(expected), qPrintable(id + QStringLiteral(": ") + r.subject));
        // A receive stores headers only, so the row must not yet count as a complete mail.
        QVERIFY(!r.complete);
        QCOMPARE(r.box, QStringLiteral("INBOX"));
    }
    // Newest first.
    QCOMPARE(rec.stored.first().second, storedIds.last());
}

// A whole search window of the largest UIDs (10,000 of ten digits, one
// SEARCH line of about 110 KB) arrives whole in the receive buffer of the
// receiver's libcurl session: every UID is read back.
void tst_imapFake::fullSearchWindowOfLongUids()
{
    // The largest UID used is 4294950000 + 9999 = 4294959999. It still fits in 32 bits (the limit
    // is 4294967295), and every UID has ten digits, the longest a UID can be.
    const quint32 first = 4294950000u;
    const int count = 10000;
    QJsonArray inbox;
    // The sum is made in 64 bits: these UIDs are beyond the range of a signed 32-bit int.
    for (int i = 0; i < count; ++i)
        inbox.append(fakeMessage(qint64(first) + i, QStringLiteral("Subject: m%1\n\nx\n").arg(i)));
    ImapFake fake;
    QVERIFY(fake.start(scriptWith(inbox)));

    MailCurlSession session(user, password, 30, nullptr, true);
    const QString url = QStringLiteral("imap://127.0.0.1:%1/INBOX").arg(fake.portText());
    // 1:10000 is a range of message numbers, not of UIDs. UID SEARCH takes it as the search
    // condition and answers with the UIDs of those messages, which here start at 4294950000.
    QCOMPARE(int(session.perform(url, QByteArrayLiteral("UID SEARCH 1:10000"))), int(CURLE_OK));
    // Each UID takes ten digits and a space, 11 bytes, so 10,000 of them fill 110,000 bytes; the
    // "* SEARCH" before them takes the reply over that.
    QVERIFY(session.reply().size() > 110000);
    const QStringList uids = imapwire::searchNumbers(session.reply());
    QCOMPARE(uids.size(), count);
    // Samples the indices 0, 997, 1994 and so on up to 9970. The last UID, at index 9999, is
    // compared on its own because a reply that was cut short would lose it first.
    for (int i = 0; i < count; i += 997)
        QCOMPARE(uids.at(i), QString::number(qint64(first) + i));
    QCOMPARE(uids.last(), QString::number(qint64(first) + count - 1));
}

// A response for a mail that the receiver did not request must not reach the store, and a header
// line that looks like a tagged reply must not end the literal it stands in.
void tst_imapFake::unsolicitedFetchIsNotStored()
{
    const QString account = uniqueName(QStringLiteral("ex")) + QStringLiteral("@fake.test");
    ImapFake fake;
    // UID 3 gets a line "{TAG} OK Fetch completed." inside its header, put in front of
    // MIME-Version. The "extra" fault is attached to the reply for UID 2.
    QJsonObject script = scriptWith({fakeMessage(1, simpleMail(QStringLiteral("old one"))),
                                     fakeMessage(2, simpleMail(QStringLiteral("new one"))),
                                     fakeMessage(3, simpleMail(QStringLiteral("tag text"),
                                                               QStringLiteral("s@fake.test"),
                                                               QStringLiteral("x\n")) .replace(
                                                     QStringLiteral("MIME-Version"),
                                                     QStringLiteral("X-Line: a\n{TAG} OK Fetch completed.\nMIME-Version")))},
                                    QJsonObject{{QStringLiteral("2"), QStringLiteral("extra")}});
    script.insert(QStringLiteral("user"), account);
    QVERIFY(fake.start(script));
    createAccount(account, QStringLiteral("127.0.0.1"), fake.portText(), false);
    // The local subject differs from the server's "old one" on purpose. UID 1 is already stored
    // and so not asked for; if a response for it were stored anyway, the subject would change.
    insertRow(account, QStringLiteral("INBOX-uid-1"), QStringLiteral("INBOX"), QStringLiteral("kept subject"));

    ThreadIMAP receiver;
    receiver.setSocketWaitMs(3000);
    receiver.initLoginInfo(account, password, QStringLiteral("127.0.0.1"), fake.portText());
    QVERIFY(runToEnd(receiver, 60000));

    QCOMPARE(row(account, QStringLiteral("INBOX-uid-1")).subject, QStringLiteral("kept subject"));
    QCOMPARE(row(account, QStringLiteral("INBOX-uid-2")).subject, QStringLiteral("new one"));
    // The header that holds a tagged line's text is stored whole, under its id.
    QCOMPARE(row(account, QStringLiteral("INBOX-uid-3")).subject, QStringLiteral("tag text"));
    // The row alone would not show a header cut off after its subject, so the raw copy is read as
    // well.
    QFile raw(MimeParse::storedCopyPath(account, QStringLiteral("INBOX-uid-3")));
    QVERIFY(raw.open(QIODevice::ReadOnly));
    const QByteArray copy = raw.readAll();
    // The check starts after the tag, whose value isn't known here, and runs on into MIME-Version:
    // the line that follows the false tagged line must be there too.
    QVERIFY(copy.contains(" OK Fetch completed.\nMIME-Version: 1.0\n"));
    // The stored copy has LF line ends only; a CR would mean that the line ends of the network
    // form were kept.
    QVERIFY(!copy.contains('\r'));
}

// The subject is sent as bare GB18030 bytes with no charset named anywhere, so the receiver has to
// recognise the encoding from the bytes.
void tst_imapFake::nonUtf8Header()
{
    const QString account = uniqueName(QStringLiteral("gb")) + QStringLiteral("@fake.test");
    QTextCodec* gbk = QTextCodec::codecForName("GB18030");
    // codecForName returns null for a codec that Qt was built without, and gbk is used right
    // below.
    QVERIFY(gbk);
    const QByteArray header = "From: a@fake.test\r\nTo: b@fake.test\r\nSubject: " + gbk->fromUnicode(QString::fromUtf8("中文主题"))
                              + "\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\n\r\nbody\r\n";
    ImapFake fake;
    // JSON strings hold Unicode text and can't carry these bytes as they are, so the message goes
    // into the script as base64 under raw_b64 instead of raw.
    QJsonObject msg{{QStringLiteral("uid"), 3}, {QStringLiteral("raw_b64"), QString::fromLatin1(header.toBase64())}};
    QJsonObject script = scriptWith({msg});
    script.insert(QStringLiteral("user"), account);
    QVERIFY(fake.start(script));
    createAccount(account, QStringLiteral("127.0.0.1"), fake.portText(), false);

    ThreadIMAP receiver;
    receiver.initLoginInfo(account, password, QStringLiteral("127.0.0.1"), fake.portText());
    QVERIFY(runToEnd(receiver, 60000));
    QCOMPARE(row(account, QStringLiteral("INBOX-uid-3")).subject, QString::fromUtf8("中文主题"));
    // The raw copy keeps the header's own bytes (LF line ends), nothing of the reply around it.
    QFile raw(MimeParse::storedCopyPath(account, QStringLiteral("INBOX-uid-3")));
    QVERIFY(raw.open(QIODevice::ReadOnly));
    // The 4 keeps the CRLF CRLF that closes the header and cuts off the body. The copy is then
    // expected to hold the header with LF line ends, its blank line and one more LF:
    // "...+0000\n\n" + "\n".
    QByteArray expected = header.left(header.indexOf("\r\n\r\n") + 4);
    expected.replace("\r\n", "\n");
    QCOMPARE(raw.readAll(), expected + '\n');
}

// Three runs of one receiver: the first brings the store in line with the server, the second finds
// nothing new, and the third is started without a reset.
void tst_imapFake::receiveComparesAndFlags()
{
    const QString account = uniqueName(QStringLiteral("cmp")) + QStringLiteral("@fake.test");
    ImapFake fake;
    // Server: 100 (seen), 105 (flagged, not seen: the first flag is not \Seen), 106 (answered only).
    QJsonObject script = scriptWith({fakeMessage(100, simpleMail(QStringLiteral("hundred")), {"\\Seen"}),
                                     fakeMessage(105, simpleMail(QStringLiteral("new")), {"\\Flagged"}),
                                     fakeMessage(106, simpleMail(QStringLiteral("answered")), {"\\Answered"})});
    script.insert(QStringLiteral("user"), account);
    QVERIFY(fake.start(script));
    createAccount(account, QStringLiteral("127.0.0.1"), fake.portText(), false);
    // Unread and starred here, seen and not flagged on the server: both flags must turn round,
    // while the subject shows that the row was there before.
    insertRow(account, QStringLiteral("INBOX-uid-100"), QStringLiteral("INBOX"), QStringLiteral("stored"), false, true);
    // The server no longer has UID 99, so this row must be gone after the receive.
    insertRow(account, QStringLiteral("INBOX-uid-99"), QStringLiteral("INBOX"), QStringLiteral("vanished"));
    // Local-only rows of the folder: a draft whose upload failed, a kept mail.
    insertRow(account, QStringLiteral("draft-20240101"), QStringLiteral("INBOX"), QStringLiteral("local"), false, true);
    // Neither this id nor the draft's has the "INBOX-uid-<number>" form, so the missing server
    // mail must not get them deleted.
    insertRow(account, QStringLiteral("1700000000"), QStringLiteral("INBOX"), QStringLiteral("local too"));

    ThreadIMAP receiver;
    Recorder rec;
    connect(&receiver, &ThreadIMAP::signalUpdateMailList, &rec, &Recorder::onStored);
    connect(&receiver, &ThreadIMAP::signalUpdateProgressBarTotalNum, &rec, &Recorder::onTotal);
    connect(&receiver, &ThreadIMAP::signalReceiveOverAllMails, &rec, &Recorder::onOver);
    receiver.initLoginInfo(account, password, QStringLiteral("127.0.0.1"), fake.portText());
    {
        // The capture ends with this block. Checking that something was logged at all gives the
        // password check its meaning, since an empty log would pass it too.
        LogCapture log(LogCapture::AlsoForward);
        QVERIFY(runToEnd(receiver, 60000));
        QVERIFY(!log.all().isEmpty());
        QVERIFY(!log.contains(password));
    }

    // The order is that of character codes: digits, then capitals, then small letters, hence
    // "1700000000" first and "draft-..." last.
    QCOMPARE(idsOfBox(account, QStringLiteral("INBOX")),
             (QStringList{"1700000000", "INBOX-uid-100", "INBOX-uid-105", "INBOX-uid-106", "draft-20240101"}));
    QCOMPARE(rec.totals.size(), 1);   // only INBOX exists on the fake
    // Only 105 and 106 are new; 100 is already stored and just has its flags brought up to date.
    QCOMPARE(rec.totals.first().first, 2);
    QCOMPARE(rec.stored.size(), 2);
    // Mails are taken from the newest to the oldest, so 106 is announced first and 105 is the last
    // one, which the closing signal names.
    QCOMPARE(rec.stored.first(), qMakePair(QStringLiteral("INBOX"), QStringLiteral("INBOX-uid-106")));
    QCOMPARE(rec.overLastId, QStringLiteral("INBOX-uid-105"));
    QCOMPARE(rec.overLastBox, QStringLiteral("INBOX"));
    // The announced record: \Flagged alone does not make a mail read.
    QCOMPARE(rec.records.last().bMailReadFlag, false);

    // With this script UNSEEN matches 105 and 106, and FLAGGED matches 105 only. Read means absent
    // from the first answer and starred means present in the second, which leaves 100 read and
    // without a star.
    const Row r100 = row(account, QStringLiteral("INBOX-uid-100"));
    QVERIFY(r100.read);
    QVERIFY(!r100.star);   // the server has no \Flagged on it
    const Row r105 = row(account, QStringLiteral("INBOX-uid-105"));
    QVERIFY(!r105.read);
    QVERIFY(r105.star);
    QVERIFY(!row(account, QStringLiteral("INBOX-uid-106")).read);
    // Local-only rows keep their flags.
    QVERIFY(row(account, QStringLiteral("draft-20240101")).star);
    QVERIFY(!row(account, QStringLiteral("1700000000")).read);

    // The libcurl dialogue: SELECT found EXISTS after FLAGS; UID searches over the message range.
    const QStringList words = fake.commandWords();
    QVERIFY(words.contains(QStringLiteral("UID SEARCH 1:3")));
    QVERIFY(words.contains(QStringLiteral("UID SEARCH 1:3 UNSEEN")));
    QVERIFY(words.contains(QStringLiteral("UID SEARCH 1:3 FLAGGED")));
    QVERIFY(words.contains(QStringLiteral("UID FETCH 105:106 (UID RFC822.SIZE FLAGS BODYSTRUCTURE BODY.PEEK[HEADER])")));
    // Two logins: one libcurl connection for the run, one socket for the headers.
    QCOMPARE(fake.state().value(QStringLiteral("logins")).toInt(), 2);

    // An idle second run: nothing new, nothing fetched.
    receiver.resetReceiveState();
    // A new recorder for each run keeps the counts apart; the earlier ones stay connected and go
    // on counting.
    Recorder again;
    connect(&receiver, &ThreadIMAP::signalUpdateMailList, &again, &Recorder::onStored);
    connect(&receiver, &ThreadIMAP::signalReceiveOverAllMails, &again, &Recorder::onOver);
    QVERIFY(runToEnd(receiver, 60000));
    QCOMPARE(again.overCount, 1);
    QCOMPARE(again.overStored, 0);
    QVERIFY(again.stored.isEmpty());

    // A run started without the reset receives nothing but still ends.
    Recorder third;
    connect(&receiver, &ThreadIMAP::signalReceiveOverAllMails, &third, &Recorder::onOver);
    connect(&receiver, &ThreadIMAP::signalUpdateProgressBarTotalNum, &third, &Recorder::onTotal);
    QVERIFY(runToEnd(receiver, 60000));
    QCOMPARE(third.overCount, 1);
    QVERIFY(third.totals.isEmpty());
}

// With 30 mails on the server, a stop at the third stored header must keep the three newest and
// still end the run with one closing signal.
void tst_imapFake::stopDuringDownload()
{
    const QString account = uniqueName(QStringLiteral("stop")) + QStringLiteral("@fake.test");
    QJsonArray inbox;
    for (int uid = 1; uid <= 30; ++uid)
        inbox.append(fakeMessage(uid, simpleMail(QStringLiteral("m%1").arg(uid))));
    ImapFake fake;
    QJsonObject script = scriptWith(inbox);
    script.insert(QStringLiteral("user"), account);
    QVERIFY(fake.start(script));
    createAccount(account, QStringLiteral("127.0.0.1"), fake.portText(), false);

    ThreadIMAP receiver;
    Recorder rec;
    connect(&receiver, &ThreadIMAP::signalReceiveOverAllMails, &rec, &Recorder::onOver);
    // Stop from the worker's own signal once the third header is stored
    // (its progress step; the list hears of the rows with their commit).
    int seen = 0;
    // The direct connection runs the lambda in the worker's thread, inside the emit, so the stop
    // is set before the next mail is taken. A queued call would arrive only after runToEnd had
    // waited for the worker to finish. The test's thread is blocked in that wait meanwhile, so
    // seen needs no lock.
    connect(&receiver, &ThreadIMAP::signalUpdateProgressBarStepByStep, &receiver,
            [&](QString text) {
                // Steps with an empty text are not mails and must not be counted. As seen only
                // grows, the comparison with 3 is true once, and the stop is called once.
                if (!text.isEmpty() && ++seen == 3)
                    receiver.slotManualStopReceiveMail();
            },
            Qt::DirectConnection);
    receiver.initLoginInfo(account, password, QStringLiteral("127.0.0.1"), fake.portText());
    QVERIFY(runToEnd(receiver, 60000));
    QCOMPARE(rec.overCount, 1);
    QCOMPARE(rec.overStored, 3);
    // 30, 29 and 28 were taken in this order; the list here is the sorted one.
    QCOMPARE(idsOfBox(account, QStringLiteral("INBOX")),
             (QStringList{"INBOX-uid-28", "INBOX-uid-29", "INBOX-uid-30"}));
}

void tst_imapFake::refusedMailTriedOnceMore()
{
    // More mails than one header batch; the store refuses one of them (it
    // names no sender). It is fetched once more, alone, then skipped, while
    // the batches around it are stored as usual.
    const QString account = uniqueName(QStringLiteral("refuse")) + QStringLiteral("@fake.test");
    QJsonArray inbox;
    for (int uid = 1; uid <= 150; ++uid) {
        QString raw = simpleMail(QStringLiteral("m%1").arg(uid));
        // simpleMail begins with the From line, and ^ without the multiline option matches only at
        // the start of the text, so just that line is removed.
        if (uid == 120)
            raw.remove(QRegularExpression(QStringLiteral("^From: [^\\n]*\\n")));
        inbox.append(fakeMessage(uid, raw));
    }
    ImapFake fake;
    QJsonObject script = scriptWith(inbox);
    script.insert(QStringLiteral("user"), account);
    QVERIFY(fake.start(script));
    createAccount(account, QStringLiteral("127.0.0.1"), fake.portText(), false);

    ThreadIMAP receiver;
    Recorder rec;
    connect(&receiver, &ThreadIMAP::signalUpdateMailList, &rec, &Recorder::onStored);
    connect(&receiver, &ThreadIMAP::signalReceiveOverAllMails, &rec, &Recorder::onOver);
    connect(&receiver, &ThreadIMAP::signalUpdateProgressBarStepByStep, &rec, &Recorder::onStep);
    receiver.initLoginInfo(account, password, QStringLiteral("127.0.0.1"), fake.portText());
    QVERIFY(runToEnd(receiver, 60000));

    // One of the 150 mails is refused, which leaves 149 in the count as well as in the store.
    QCOMPARE(rec.overStored, 149);
    const QStringList ids = idsOfBox(account, QStringLiteral("INBOX"));
    QCOMPARE(ids.size(), 149);
    QVERIFY(!ids.contains(QStringLiteral("INBOX-uid-120")));
    QCOMPARE(row(account, QStringLiteral("INBOX-uid-119")).subject, QStringLiteral("m119"));
    QCOMPARE(row(account, QStringLiteral("INBOX-uid-1")).subject, QStringLiteral("m1"));
    // Newest first, and one step for every mail, the skipped one too.
    QCOMPARE(rec.stored.first().second, QStringLiteral("INBOX-uid-150"));
    QCOMPARE(rec.stored.last().second, QStringLiteral("INBOX-uid-1"));
    // One step with an empty text comes with the run and belongs to no mail; without it there are
    // 151 - 1 = 150 steps, one for each mail on the server.
    QCOMPARE(rec.steps.count(QString()), 1);
    QCOMPARE(rec.steps.size() - 1, 150);
    // The space after 120 makes the pattern match a fetch of this UID alone; a batch such as "UID
    // FETCH 51:150 (...)" does not count.
    const QStringList alone = fake.commandWords().filter(QRegularExpression(QStringLiteral("^UID FETCH 120 ")));
    QCOMPARE(alone.size(), 1);
}

// Every row moves or copies UIDs 2 and 3 of an INBOX with UIDs 1 to 4, where 4 is already flagged
// \Deleted. The capabilities decide which commands the job may use, and inboxLeft shows what that
// does to UID 4.
void tst_imapFake::jobsWithoutMoveOrUidplus_data()
{
    QTest::addColumn<QString>("capabilities");
    QTest::addColumn<bool>("move");
    QTest::addColumn<Transcript>("expected");   // the job's dialogue (see jobTranscripts)
    QTest::addColumn<QStringList>("inboxLeft");

    // MOVE does the whole work in one command. COPYUID gives the target's UIDVALIDITY, the old
    // UIDs and the new ones: 2 became 1 and 3 became 2. EXPUNGE counts by message number, here
    // from the highest down, so the numbers do not shift.
    QTest::newRow("move with MOVE") << QStringLiteral("IMAP4rev1 UIDPLUS MOVE") << true
                                    << Transcript{{"UID MOVE 2:3 \"Archive\"", "OK completed"},
                                                  {"", "* OK [COPYUID 1 2,3 1,2] Moved"},
                                                  {"", "* 3 EXPUNGE"},
                                                  {"", "* 2 EXPUNGE"}}
                                    << QStringList{"1", "4"};
    // UID EXPUNGE is limited to the given UIDs, so the mail already flagged deleted stays. Both
    // untagged lines say 2 because the numbers close up: once message 2 is gone, the mail with UID
    // 3 becomes message 2.
    QTest::newRow("move with UIDPLUS only")
        << QStringLiteral("IMAP4rev1 UIDPLUS") << true
        << Transcript{{"UID COPY 2:3 \"Archive\"", "OK [COPYUID 1 2,3 1,2] completed"},
                      {"UID STORE 2:3 +FLAGS.SILENT (\\Deleted)", "OK completed"},
                      {"UID EXPUNGE 2:3", "OK completed"},
                      {"", "* 2 EXPUNGE"},
                      {"", "* 2 EXPUNGE"}}
        << QStringList{"1", "4"};
    // Without UIDPLUS the whole folder is expunged: another mail already
    // flagged deleted (UID 4) goes too.
    QTest::newRow("move, plain IMAP4rev1")
        << QStringLiteral("IMAP4rev1") << true
        << Transcript{{"UID COPY 2:3 \"Archive\"", "OK completed"},
                      {"UID STORE 2:3 +FLAGS.SILENT (\\Deleted)", "OK completed"},
                      {"EXPUNGE", "OK completed"},
                      {"", "* 2 EXPUNGE"},
                      {"", "* 2 EXPUNGE"},
                      {"", "* 2 EXPUNGE"}}
        << QStringList{"1"};
    // MOVE is offered, but a copy must not use it: nothing is flagged or expunged, and UID 4 stays
    // as well. Without UIDPLUS the answer has no COPYUID.
    QTest::newRow("copy") << QStringLiteral("IMAP4rev1 MOVE") << false
                          << Transcript{{"UID COPY 2:3 \"Archive\"", "OK completed"}}
                          << QStringList{"1", "2", "3", "4"};
}

// Runs the job, then compares both the commands it sent and the UIDs left in the fake's INBOX.
void tst_imapFake::jobsWithoutMoveOrUidplus()
{
    QFETCH(QString, capabilities);
    QFETCH(bool, move);
    QFETCH(Transcript, expected);
    QFETCH(QStringList, inboxLeft);
    const QString account = uniqueName(QStringLiteral("mv")) + QStringLiteral("@fake.test");
    QJsonArray inbox;
    for (int uid = 1; uid <= 4; ++uid)
        inbox.append(fakeMessage(uid, simpleMail(QStringLiteral("m%1").arg(uid)), uid == 4 ? QStringList{"\\Deleted"} : QStringList{}));
    QJsonObject script = scriptWith(inbox);
    script.insert(QStringLiteral("user"), account);
    script.insert(QStringLiteral("capabilities"), capabilities);
    // toObject() returns a copy, so the changed object has to be put back into the script.
    QJsonObject boxes = script.value(QStringLiteral("mailboxes")).toObject();
    boxes.insert(QStringLiteral("Archive"), QJsonArray());
    script.insert(QStringLiteral("mailboxes"), boxes);
    ImapFake fake;
    QVERIFY(fake.start(script));
    createAccount(account, QStringLiteral("127.0.0.1"), fake.portText(), false);

    ThreadPublic job(account, move ? ThreadPublic::ModeMove : ThreadPublic::ModeCopy, password,
                     QStringLiteral("127.0.0.1"), fake.portText());
    job.setBoxName(QStringLiteral("INBOX"));
    // The ids come out of order and the last one has no valid number. The expected commands say
    // 2:3, so the job has to sort the UIDs, join neighbours into a range and drop the bad id.
    job.setMailIDList({"INBOX-uid-3", "INBOX-uid-2", "INBOX-uid-77x"});
    job.setMoveCopyPara(QStringLiteral("Archive"), move);
    Recorder rec;
    connect(&job, &ThreadPublic::signalThreadPublicProcessOver, &rec, &Recorder::onTwo);
    QVERIFY(runToEnd(job, 60000));
    QCOMPARE(rec.processOver.size(), 1);
    // The job reports failure through the text of the signal's last argument, which then begins
    // with "error".
    QVERIFY2(!rec.processOver.first().last().startsWith(QLatin1String("error")), qPrintable(rec.processOver.first().last()));

    QCOMPARE(transcriptRows(fake.transcript({"COPY", "MOVE", "STORE", "EXPUNGE"})), transcriptRows(expected));
    QStringList left;
    for (const QJsonValue& m : fake.state().value(QStringLiteral("mailboxes")).toObject().value(QStringLiteral("INBOX")).toArray())
        left << QString::number(m.toObject().value(QStringLiteral("uid")).toInt());
    QCOMPARE(left, inboxLeft);
}

// Uploads a draft to a server without UIDPLUS. The answer to the upload names no UID, so the job
// has to find the new one itself and give the local row its server id.
void tst_imapFake::draftRekeyWithoutAppendUid()
{
    const QString account = uniqueName(QStringLiteral("dr")) + QStringLiteral("@fake.test");
    QJsonObject script = scriptWith({});
    script.insert(QStringLiteral("user"), account);
    script.insert(QStringLiteral("capabilities"), QStringLiteral("IMAP4rev1"));
    script.insert(QStringLiteral("mailboxes"),
                  QJsonObject{{QStringLiteral("INBOX"), QJsonArray()},
                              {QStringLiteral("Drafts"), QJsonArray{fakeMessage(40, simpleMail(QStringLiteral("old")))}}});
    ImapFake fake;
    QVERIFY(fake.start(script));
    createAccount(account, QStringLiteral("127.0.0.1"), fake.portText(), false);
    const QString localId = QStringLiteral("draft-local-9");
    QDir().mkpath(appDataPath + QStringLiteral("/tmp"));
    QFile f(ThreadPublic::messageFilePath(localId));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Closed before the job starts, because the worker opens the file by its path and would miss
    // anything still in the buffer.
    f.write("From: " + account.toUtf8() + "\nSubject: d\n\nx\n");
    f.close();
    insertRow(account, localId, QStringLiteral("Drafts"), QStringLiteral("d"));

    ThreadPublic job(account, ThreadPublic::ModeDraftUpload, password, QStringLiteral("127.0.0.1"), fake.portText());
    job.setSendingMailID(localId);
    Recorder rec;
    connect(&job, &ThreadPublic::signalSendDraftSuccessStatus, &rec, &Recorder::onDraft);
    QVERIFY(runToEnd(job, 60000));
    // value(0) gives an empty list if no signal came, so the comparison fails with a message where
    // first() would assert.
    QCOMPARE(rec.processOver.value(0), (QStringList{localId, "true"}));
    // The server gave no APPENDUID: the folder's last mail is the draft.
    QVERIFY(fake.commandWords().contains(QStringLiteral("UID SEARCH *")));
    // The folder held UID 40, so the uploaded draft is 41. The row must have been re-keyed, not
    // copied: the local id may no longer exist.
    QVERIFY(row(account, QStringLiteral("Drafts-uid-41")).exists);
    QVERIFY(!row(account, localId).exists);
}

// After a move the rows follow the mails: re-keyed to the target's UIDs
// where the server says them (COPYUID), dropped where it cannot; either way
// the next receive of the target leaves one row per message.
void tst_imapFake::movedRowsFollowTheMail_data()
{
    // rekeyed follows the capabilities: UIDPLUS is what brings COPYUID, and without that answer
    // the new UIDs are unknown.
    QTest::addColumn<QString>("capabilities");
    QTest::addColumn<bool>("rekeyed");
    QTest::newRow("MOVE with UIDPLUS") << QStringLiteral("IMAP4rev1 UIDPLUS MOVE") << true;
    QTest::newRow("COPY with UIDPLUS") << QStringLiteral("IMAP4rev1 UIDPLUS") << true;
    QTest::newRow("without UIDPLUS") << QStringLiteral("IMAP4rev1") << false;
}

// Moves two mails, checks the rows and the stored copy, then receives again to see that the store
// and the server agree.
void tst_imapFake::movedRowsFollowTheMail()
{
    QFETCH(QString, capabilities);
    QFETCH(bool, rekeyed);
    const QString account = uniqueName(QStringLiteral("rk")) + QStringLiteral("@fake.test");
    QJsonArray inbox;
    for (int uid = 1; uid <= 3; ++uid)
        inbox.append(fakeMessage(uid, simpleMail(QStringLiteral("m%1").arg(uid))));
    QJsonObject script = scriptWith(inbox);
    script.insert(QStringLiteral("user"), account);
    script.insert(QStringLiteral("capabilities"), capabilities);
    QJsonObject boxes = script.value(QStringLiteral("mailboxes")).toObject();
    // UID 1 is taken in the target, so the moved mails become 2 and 3 there, and UID 1 is a mail
    // that the store doesn't know yet.
    boxes.insert(QStringLiteral("Archive"), QJsonArray{fakeMessage(1, simpleMail(QStringLiteral("old")))});
    script.insert(QStringLiteral("mailboxes"), boxes);
    ImapFake fake;
    QVERIFY(fake.start(script));
    createAccount(account, QStringLiteral("127.0.0.1"), fake.portText(), false);
    // createAccount leaves this field empty; it is filled here because the receive at the end has
    // to look into the target folder too.
    operateDB().updateLocalDBForSingleField(account, settingTableName, QStringLiteral("archivefolder"),
                                            QStringLiteral("Archive|Archive"));
    // The page moved the rows locally first; the stored copy follows too.
    insertRow(account, QStringLiteral("INBOX-uid-1"), QStringLiteral("INBOX"), QStringLiteral("m1"));
    // The rows are already in the target's box but still carry the INBOX ids, and it is these ids
    // that the job has to replace.
    insertRow(account, QStringLiteral("INBOX-uid-2"), QStringLiteral("Archive"), QStringLiteral("m2"));
    insertRow(account, QStringLiteral("INBOX-uid-3"), QStringLiteral("Archive"), QStringLiteral("m3"));
    const QString copy = MimeParse::storedCopyPath(account, QStringLiteral("INBOX-uid-2"));
    QDir().mkpath(QFileInfo(copy).absolutePath());
    {
        // The inner block closes the file, so its content is on disk before the job deals with it.
        QFile f(copy);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("raw m2\n");
    }

    ThreadPublic job(account, ThreadPublic::ModeMove, password, QStringLiteral("127.0.0.1"), fake.portText());
    job.setBoxName(QStringLiteral("INBOX"));
    // An id of another folder that shares a UID is not this folder's mail.
    job.setMailIDList({"INBOX-uid-2", "Archive-uid-1", "INBOX-uid-3"});
    job.setMoveCopyPara(QStringLiteral("Archive"), true);
    Recorder rec;
    connect(&job, &ThreadPublic::signalThreadPublicProcessOver, &rec, &Recorder::onTwo);
    QVERIFY(runToEnd(job, 60000));
    QVERIFY2(!rec.processOver.value(0).value(1).startsWith(QLatin1String("error")), qPrintable(rec.processOver.value(0).join('|')));
    QStringList moved;
    for (const QJsonValue& m : fake.state().value(QStringLiteral("mailboxes")).toObject().value(QStringLiteral("Archive")).toArray())
        moved << QString::number(m.toObject().value(QStringLiteral("uid")).toInt());
    // The old mail with UID 1 and the two moved ones, nothing else.
    QCOMPARE(moved, (QStringList{"1", "2", "3"}));

    if (rekeyed) {
        // Here INBOX-uid-2 has become Archive-uid-2, and its stored copy goes by the new id.
        // Archive-uid-1 is missing because no receive has read the folder yet.
        QCOMPARE(idsOfBox(account, QStringLiteral("Archive")), (QStringList{"Archive-uid-2", "Archive-uid-3"}));
        QVERIFY(!QFile::exists(copy));
        QVERIFY(QFile::exists(MimeParse::storedCopyPath(account, QStringLiteral("Archive-uid-2"))));
    } else {
        QCOMPARE(idsOfBox(account, QStringLiteral("Archive")), QStringList{});
    }
    QCOMPARE(idsOfBox(account, QStringLiteral("INBOX")), QStringList{"INBOX-uid-1"});

    // The next receive brings what the store lacks, and nothing twice.
    ThreadIMAP receiver;
    Recorder got;
    connect(&receiver, &ThreadIMAP::signalUpdateMailList, &got, &Recorder::onStored);
    receiver.initLoginInfo(account, password, QStringLiteral("127.0.0.1"), fake.portText());
    QVERIFY(runToEnd(receiver, 60000));
    QCOMPARE(idsOfBox(account, QStringLiteral("Archive")), (QStringList{"Archive-uid-1", "Archive-uid-2", "Archive-uid-3"}));
    QCOMPARE(idsOfBox(account, QStringLiteral("INBOX")), QStringList{"INBOX-uid-1"});
    // After a re-key only Archive-uid-1 was unknown. Where the rows were dropped, all three mails
    // of the folder come anew. INBOX-uid-1 is in the store either way.
    QCOMPARE(got.stored.size(), rekeyed ? 1 : 3);
}

// The flag, copy and folder jobs' dialogue with the server, line by line:
// (client line, server line) rows, tags taken off; a command's row holds the
// tagged line that answered it, the untagged lines between follow as rows of
// their own. The fake's INBOX holds UIDs 1-3 (2 seen), beside it "Archive".
void tst_imapFake::jobTranscripts_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QString>("sign");        // flag jobs
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("argument");    // copy/move target, or the folder job's argument
    QTest::addColumn<bool>("failed");         // the job reports an error
    QTest::addColumn<Transcript>("expected");

    // Out of order on purpose: the set goes out sorted.
    const QStringList two{"INBOX-uid-3", "INBOX-uid-1"};
    QTest::newRow("seen on") << int(ThreadPublic::ModeSeenFlag) << two << "+" << "Seen" << "" << false
                             << Transcript{{"UID STORE 1,3 +FLAGS (\\Seen)", "OK completed"},
                                           {"", "* 1 FETCH (UID 1 FLAGS (\\Seen))"},
                                           {"", "* 3 FETCH (UID 3 FLAGS (\\Seen))"}};
    QTest::newRow("seen off") << int(ThreadPublic::ModeSeenFlag) << QStringList{"INBOX-uid-2"} << "-" << "Seen" << ""
                              << false
                              << Transcript{{"UID STORE 2 -FLAGS (\\Seen)", "OK completed"},
                                            {"", "* 2 FETCH (UID 2 FLAGS ())"}};
    // The plain +FLAGS makes the server answer with the new flags, one FETCH line per mail; the
    // move rows above use +FLAGS.SILENT and get none.
    QTest::newRow("star on") << int(ThreadPublic::ModeStarFlag) << two << "+" << "Flagged" << "" << false
                             << Transcript{{"UID STORE 1,3 +FLAGS (\\Flagged)", "OK completed"},
                                           {"", "* 1 FETCH (UID 1 FLAGS (\\Flagged))"},
                                           {"", "* 3 FETCH (UID 3 FLAGS (\\Flagged))"}};
    // Deleting expunges only the job's own mails (the server has UIDPLUS).
    QTest::newRow("deleted on") << int(ThreadPublic::ModeDeletedFlag) << two << "+" << "Deleted" << "" << false
                                << Transcript{{"UID STORE 1,3 +FLAGS (\\Deleted)", "OK completed"},
                                              {"", "* 1 FETCH (UID 1 FLAGS (\\Deleted))"},
                                              {"", "* 3 FETCH (UID 3 FLAGS (\\Deleted))"},
                                              {"UID EXPUNGE 1,3", "OK completed"},
                                              {"", "* 1 EXPUNGE"},
                                              {"", "* 2 EXPUNGE"}};
    QTest::newRow("copy") << int(ThreadPublic::ModeCopy) << two << "" << "" << "Archive" << false
                          << Transcript{{"UID COPY 1,3 \"Archive\"", "OK [COPYUID 1 1,3 1,2] completed"}};
    // The message numbers go 3, then 1, as removal starts from the highest. In the "deleted on"
    // row it starts from the lowest: after message 1 has gone, UID 3 is message 2, so that row
    // reads 1, then 2.
    QTest::newRow("move") << int(ThreadPublic::ModeMove) << two << "" << "" << "Archive" << false
                          << Transcript{{"UID MOVE 1,3 \"Archive\"", "OK completed"},
                                        {"", "* OK [COPYUID 1 1,3 1,2] Moved"},
                                        {"", "* 3 EXPUNGE"},
                                        {"", "* 1 EXPUNGE"}};
    // The server hints at creating the folder with TRYCREATE. The job must not follow it: CREATE
    // is among the verbs compared, and no such row is expected.
    QTest::newRow("copy, no such folder")
        << int(ThreadPublic::ModeCopy) << two << "" << "" << "Nowhere" << true
        << Transcript{{"UID COPY 1,3 \"Nowhere\"", "NO [TRYCREATE] Mailbox doesn't exist: Nowhere"}};
    // SUBSCRIBE is among the verbs compared too, so a job that also subscribed to the new folder
    // would fail this row.
    QTest::newRow("create") << int(ThreadPublic::ModeCreateFolder) << QStringList{} << "" << "" << "Projects" << false
                            << Transcript{{"CREATE \"Projects\"", "OK completed"}};
    QTest::newRow("create, exists") << int(ThreadPublic::ModeCreateFolder) << QStringList{} << "" << "" << "Archive"
                                    << true << Transcript{{"CREATE \"Archive\"", "NO Mailbox exists."}};
    // A rename lists the folders afterwards: the job's result is that list.
    QTest::newRow("rename") << int(ThreadPublic::ModeRenameFolder) << QStringList{} << "" << "" << "Archive Old" << false
                            << Transcript{{"RENAME \"Archive\" \"Old\"", "OK completed"},
                                          {"LIST \"\" *", "OK completed"},
                                          {"", "* LIST (\\HasNoChildren) \"/\" \"INBOX\""},
                                          {"", "* LIST (\\HasNoChildren) \"/\" \"Old\""}};
    // A refused rename ends there; the LIST that follows a successful one must not be sent.
    QTest::newRow("rename, no such folder")
        << int(ThreadPublic::ModeRenameFolder) << QStringList{} << "" << "" << "Nowhere Old" << true
        << Transcript{{"RENAME \"Nowhere\" \"Old\"", "NO no such mailbox"}};
    QTest::newRow("delete") << int(ThreadPublic::ModeDeleteFolder) << QStringList{} << "" << "" << "Archive" << false
                            << Transcript{{"DELETE \"Archive\"", "OK completed"}};
}

// Sets up any job from its table row, runs it and compares the whole dialogue, so a command too
// many fails as surely as one that is missing.
void tst_imapFake::jobTranscripts()
{
    QFETCH(int, mode);
    QFETCH(QStringList, ids);
    QFETCH(QString, sign);
    QFETCH(QString, flag);
    QFETCH(QString, argument);
    QFETCH(bool, failed);
    QFETCH(Transcript, expected);
    const QString account = uniqueName(QStringLiteral("tr")) + QStringLiteral("@fake.test");
    QJsonArray inbox;
    for (int uid = 1; uid <= 3; ++uid)
        inbox.append(fakeMessage(uid, simpleMail(QStringLiteral("m%1").arg(uid)), uid == 2 ? QStringList{"\\Seen"} : QStringList{}));
    QJsonObject script = scriptWith(inbox);
    script.insert(QStringLiteral("user"), account);
    QJsonObject boxes = script.value(QStringLiteral("mailboxes")).toObject();
    boxes.insert(QStringLiteral("Archive"), QJsonArray());
    script.insert(QStringLiteral("mailboxes"), boxes);
    ImapFake fake;
    QVERIFY(fake.start(script));
    createAccount(account, QStringLiteral("127.0.0.1"), fake.portText(), false);

    ThreadPublic job(account, mode, password, QStringLiteral("127.0.0.1"), fake.portText());
    job.setBoxName(QStringLiteral("INBOX"));
    job.setMailIDList(ids);
    // Called for every mode; only the rows of the flag jobs give a sign and a flag.
    job.setAddOrRemoveFlag(sign, flag);
    const bool copyJob = mode == ThreadPublic::ModeCopy || mode == ThreadPublic::ModeMove;
    if (copyJob) {
        job.setMoveCopyPara(argument, mode == ThreadPublic::ModeMove);
    } else if (mode == ThreadPublic::ModeRenameFolder) {
        // The rename takes its two names apart ("old new" in the table).
        const QStringList names = argument.split(QLatin1Char(' '));
        // Checked before at(1), which asserts on a list that is too short. The table's names must
        // therefore hold no spaces.
        QCOMPARE(names.size(), 2);
        job.setRenameFolderNames(names.at(0), names.at(1));
    } else {
        job.setOperateFolderName(argument);
    }
    Recorder rec;
    // Both completion signals go to one slot, so the test needn't know which of them a mode uses;
    // the size check then demands exactly one completion in all.
    connect(&job, &ThreadPublic::signalThreadPublicProcessOver, &rec, &Recorder::onTwo);
    connect(&job, &ThreadPublic::signalGetUIDListOver, &rec, &Recorder::onTwo);
    QVERIFY(runToEnd(job, 60000));
    QCOMPARE(rec.processOver.size(), 1);
    QCOMPARE(rec.processOver.first().last().startsWith(QLatin1String("error")), failed);

    // Every command but the session's own (CAPABILITY, LOGIN, SELECT, LOGOUT).
    const Transcript got = fake.transcript({"STORE", "COPY", "MOVE", "EXPUNGE", "CREATE", "DELETE", "RENAME",
                                            "SUBSCRIBE", "UNSUBSCRIBE", "LIST", "LSUB", "SEARCH", "FETCH", "STATUS",
                                            "APPEND"});
    QCOMPARE(transcriptRows(got), transcriptRows(expected));
}

// Makes a QCoreApplication without any GUI; runToEnd needs it to deliver the workers' queued
// signals.
QTEST_GUILESS_MAIN(tst_imapFake)
#include "tst_imapFake.moc"
