// Servers that stop answering, against the silent fake: whatever the step
// at which the POP3, IMAP or SMTP server goes silent (connecting, the
// greeting, after the login, a command's reply, the middle of a body, the
// end of a message), the worker reports a failure within the stall limit
// (1 s here) plus 2 s, its thread has ended 5 s after that, it closed the
// connection without a goodbye, and the next run of the same receiver (the
// next send) completes. A cancel in the middle of a body ends the run at
// once, keeps only whole mails, and is no failure.

#include "thread/imap/imapTestSupport.h"
#include "thread/silentFake.h"

#include "public/installSettings.h"
#include "thread/ThreadIMAP.h"
#include "thread/ThreadPOP.h"
#include "thread/ThreadPublic.h"

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>
#include <QtTest>

#include <curl/curl.h>

using namespace imapTest;

namespace {

// The receive and send tests start a scripted fake server that falls silent at the step named in
// the data row, run a worker against it, and wait for its thread to end. Times collects what the
// worker signals, and checkBoundedFailure compares those stamps with the moment the fake recorded
// its silence. The same fake then serves a second run, whose result in the account's store must be
// complete. The cancel test raises the stall limit so that its slot call is what ends the run. The
// stall limit is a process-wide setting, so useStallLimit has to run before a worker starts.
constexpr int stallMs = 1000;
const QString password = QStringLiteral("fake-Pw-1");

// These stamps are subtracted from the fake's atMs and close times, so both sides have to count
// milliseconds from the same epoch.
qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Writes installation settings with the test CA and a stall limit, and
// makes them the ones in force.
bool useStallLimit(int ms)
{
    // Every call rewrites the same file, so a later limit replaces the earlier one.
    const QString ini = appDataPath + QStringLiteral("/installation-stall.ini");
    QFile f(ini);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write("[Keys]\nSettingKey=Tavix-T1\n[Tls]\nExtraCaBundle=" + qgetenv("TAVIX_TESTCA_DIR")
            + "/ca.pem\n[Network]\nTransferStallTimeoutMs=" + QByteArray::number(ms) + "\n");
    // Closing flushes the buffered text, without which loadFromFile could read an empty or partial
    // file.
    f.close();
    InstallSettings::loadFromFile(ini);
    applyInstallationCaToQtDefaults();
    // Reading the limit back catches a value that did not come into force, for example after a
    // failed load. The time bounds in the tests would mean nothing with another limit.
    return InstallSettings::current().transferStallTimeoutMs == ms;
}

// When a worker said what, stamped in its own thread.
struct Times : public QObject
{
    // The slots run in the worker's thread and the checks in the test's thread, so the fields
    // below are shared between the two.
    QMutex mutex;
    qint64 silentSignal = 0;
    int silentMs = 0;
    // 0 stands for "not seen" in the time fields. The checks rely on this and test for > 0 before
    // they use a difference.
    qint64 failure = 0;
    QStringList reasons;
    qint64 end = 0;
    qint64 finished = 0;
    int stored = 0;
    // -1 tells "no end signal yet" apart from an end signal that reports 0 stored mails.
    int endStored = -1;

    void listenTo(MailReceiver& r)
    {
        // The connections are direct because this object lives in the test's thread, which blocks
        // in wait() without an event loop. Queued slots would not run before the checks, and would
        // stamp the time of delivery instead of the time of the signal.
        connect(&r, &MailReceiver::signalReceiveServerSilent, this, [this](QString, int ms) {
            QMutexLocker l(&mutex);
            silentSignal = now();
            silentMs = ms;
        }, Qt::DirectConnection);
        connect(&r, &MailReceiver::signalReceiveMailFailed, this, [this](QString, QString why) {
            QMutexLocker l(&mutex);
            // The first failure sets the time, so a second one cannot make the report look later.
            // The reasons of all failures are kept.
            if (!failure)
                failure = now();
            reasons << why;
        }, Qt::DirectConnection);
        connect(&r, &MailReceiver::signalUpdateMailList, this, [this](QString, QString, MailMessage) {
            QMutexLocker l(&mutex);
            ++stored;
        }, Qt::DirectConnection);
        connect(&r, &MailReceiver::signalReceiveOverAllMails, this, [this](int, int n, QString, QString, QString) {
            QMutexLocker l(&mutex);
            end = now();
            endStored = n;
        }, Qt::DirectConnection);
        watchEnd(r);
    }
    void watchEnd(QThread& t)
    {
        // finished is emitted by the ending thread itself, so with a direct connection the stamp
        // is in place before a wait() on that thread returns.
        connect(&t, &QThread::finished, this, [this]() {
            QMutexLocker l(&mutex);
            finished = now();
        }, Qt::DirectConnection);
    }
    // Needed between two runs of one receiver: the connections stay, and the old reasons and the
    // old first failure time would otherwise count against the second run.
    void clear()
    {
        QMutexLocker l(&mutex);
        silentSignal = failure = end = finished = 0;
        silentMs = 0;
        reasons.clear();
        stored = 0;
        endStored = -1;
    }
};

// The client closes the silent connection a moment after its failure; the
// fake writes that down as it sees it.
qint64 waitForClose(const SilentFake& fake, int ms = 8000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        // A nonzero time ends the polling at once. 0 after the full wait means that no close was
        // seen.
        if (const qint64 at = fake.silentConnectionClosedAt())
            return at;
        QThread::msleep(20);
    }
    return 0;
}

// The silence was met, told within the bound, the thread ended soon after,
// the connection closed without a goodbye.
void checkBoundedFailure(const SilentFake& fake, Times& times)
{
    const SilentFake::Event silent = fake.first(QStringLiteral("SILENT"));
    QVERIFY2(silent.atMs > 0, "the fake never went silent");
    QMutexLocker l(&times.mutex);
    QVERIFY2(times.failure > 0, "no failure was reported");
    // With the limit of 1000 ms, a silence at 10000 and a failure at 11050 give 1050, which lies
    // inside the accepted range of 500 to 3000. A failure at 10020 would give 20: something other
    // than the stall limit ended the run.
    const qint64 told = times.failure - silent.atMs;
    // Not at once (the limit ended it), and not much later.
    QVERIFY2(told >= stallMs / 2 && told <= stallMs + 2000,
             qPrintable(QStringLiteral("failure %1 ms after the silence").arg(told)));
    QVERIFY2(times.finished > 0 && times.finished - times.failure <= 5000,
             qPrintable(QStringLiteral("thread ended %1 ms after the failure").arg(times.finished - times.failure)));
    // The wait below can poll for up to 8 s, so the lock is given up first.
    l.unlock();
    const qint64 closed = waitForClose(fake);
    QVERIFY2(closed > 0, "the client never closed the silent connection");
    QVERIFY2(closed - times.failure <= 5000, qPrintable(QStringLiteral("closed %1 ms after the failure")
                                                            .arg(closed - times.failure)));
    for (const QString& line : fake.linesAfterSilence()) {
        // POP3 and SMTP say goodbye with QUIT as the first word. IMAP puts a tag in front, as in
        // "a7 LOGOUT", so there the second word counts.
        const QString word = line.section(QLatin1Char(' '), 0, 0).toUpper();
        const QString second = line.section(QLatin1Char(' '), 1, 1).toUpper();
        QVERIFY2(word != QLatin1String("QUIT") && second != QLatin1String("LOGOUT"),
                 qPrintable(QStringLiteral("a goodbye went to the silent server: ") + line));
    }
}

// The ids are sorted as text, in the same way as in popIds and imapIds, so the lists can be
// compared directly. Duplicates stay in the list, which lets the callers detect them.
QStringList storedIds(const QString& account)
{
    QStringList ids = operateDB().getStringListBySql(account, QStringLiteral("SELECT mailid FROM ") + mailTableName);
    ids.sort();
    return ids;
}

// Every stored POP3 mail is whole: its text reaches the last line the fake
// wrote into it.
void checkWholePopMails(const QString& account)
{
    const QList<QVariantMap> rows =
        selectOnFile(operateDB::storeFilePath(account), QStringLiteral("SELECT mailid, subject, textplain FROM %1")
                                                            .arg(mailTableName));
    for (const QVariantMap& row : rows) {
        // The mail's number is the part after the last dash: "silent-uid-4" gives "4", and the
        // subject must then be "Silent fake mail 4". An empty table passes, so the callers check
        // the number of rows themselves.
        const QString n = row.value("mailid").toString().section(QLatin1Char('-'), -1);
        QCOMPARE(row.value("subject").toString(), QStringLiteral("Silent fake mail ") + n);
        QVERIFY2(row.value("textplain").toString().contains(QStringLiteral("End of silent fake mail ") + n),
                 qPrintable(QStringLiteral("mail %1 is not whole").arg(n)));
    }
}

// The IMAP counterpart of checkWholePopMails: it compares the subject with the number at the end
// of the id and makes no claim about the body. "Drafts-uid-3" has to carry "Silent fake mail 3".
void checkWholeHeaders(const QString& account)
{
    const QList<QVariantMap> rows = selectOnFile(operateDB::storeFilePath(account),
                                                 QStringLiteral("SELECT mailid, subject FROM %1").arg(mailTableName));
    for (const QVariantMap& row : rows)
        QCOMPARE(row.value("subject").toString(),
                 QStringLiteral("Silent fake mail ") + row.value("mailid").toString().section(QLatin1Char('-'), -1));
}

QStringList popIds(int mails)
{
    QStringList ids;
    for (int i = 1; i <= mails; ++i)
        ids << QStringLiteral("silent-uid-%1").arg(i);
    ids.sort();
    return ids;
}

// Builds one id per folder and number, so the same number in two folders gives two ids. INBOX and
// Drafts with 6 mails each give 12.
QStringList imapIds(const QStringList& folders, int mails)
{
    QStringList ids;
    for (const QString& f : folders)
        for (int i = 1; i <= mails; ++i)
            ids << QStringLiteral("%1-uid-%2").arg(f).arg(i);
    ids.sort();
    return ids;
}

bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QThread::msleep(10);
    // The condition is asked once more after the loop, so a change during the last sleep still
    // counts as success.
    return done();
}

} // namespace

class tst_silentServers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { curl_global_cleanup(); }

    // Qt Test calls the _data function first and then runs the test once for every row it added.
    void silentReceiveServer_data();
    void silentReceiveServer();
    void silentSendServer_data();
    void silentSendServer();
    void cancelMidBody_data();
    void cancelMidBody();
};

void tst_silentServers::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("TAVIX_TESTCA_DIR"), "run through ctest: the test CA is missing");
    // The data folder has to be in place first, because appDataPath is used for the tmp folder and
    // for the settings file that useStallLimit writes.
    useTemporaryAppData();
    QDir().mkpath(appDataPath + QStringLiteral("/tmp"));
    QVERIFY(useStallLimit(stallMs));
    // Done here, while no worker is running, because libcurl's global setup is not guaranteed to
    // be thread-safe in every build.
    curl_global_init(CURL_GLOBAL_ALL);
}

void tst_silentServers::silentReceiveServer_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("folders");
    QTest::addColumn<int>("storedBefore");   // whole mails the silent run keeps
    // POP3 fetches newest first (6, 5, ...): the 5th RETR is mail 2.
    QTest::newRow("POP3, TLS never answered") << "pop3" << "handshake" << "INBOX" << 0;
    QTest::newRow("POP3, no greeting") << "pop3" << "greeting" << "INBOX" << 0;
    QTest::newRow("POP3, silent after the login") << "pop3" << "login" << "INBOX" << 0;
    QTest::newRow("POP3, UIDL unanswered") << "pop3" << "UIDL:1" << "INBOX" << 0;
    QTest::newRow("POP3, first RETR unanswered") << "pop3" << "RETR:1" << "INBOX" << 0;
    // Mails 6, 5, 4 and 3 are complete when the request for mail 2 gets no answer, hence 4. The
    // mid-body row below expects the same 4, because the half of mail 2 must not be stored.
    QTest::newRow("POP3, 5th RETR unanswered") << "pop3" << "RETR:5" << "INBOX" << 4;
    QTest::newRow("POP3, 5th RETR stops mid-body") << "pop3" << "RETR:5:half" << "INBOX" << 4;
    QTest::newRow("IMAP, TLS never answered") << "imap" << "handshake" << "INBOX" << 0;
    QTest::newRow("IMAP, no greeting") << "imap" << "greeting" << "INBOX" << 0;
    QTest::newRow("IMAP, silent after the login") << "imap" << "login" << "INBOX" << 0;
    QTest::newRow("IMAP, SELECT unanswered") << "imap" << "SELECT:1" << "INBOX" << 0;
    QTest::newRow("IMAP, UID SEARCH unanswered") << "imap" << "SEARCH:1" << "INBOX" << 0;
    QTest::newRow("IMAP, header FETCH unanswered") << "imap" << "FETCH:1" << "INBOX" << 0;
    // -1 leaves the number of kept mails open, since the reply breaks off inside a batch. The test
    // still checks that whatever was kept is whole and not doubled.
    QTest::newRow("IMAP, header FETCH stops mid-reply") << "imap" << "FETCH:1:half" << "INBOX" << -1;
    // The first FETCH brings the 6 mails of INBOX, and the silence falls on the second folder. The
    // next run must end with 12.
    QTest::newRow("IMAP, second folder's FETCH unanswered") << "imap" << "FETCH:2" << "INBOX,Drafts" << 6;
}

void tst_silentServers::silentReceiveServer()
{
    QFETCH(QString, protocol);
    QFETCH(QString, step);
    QFETCH(QString, folders);
    QFETCH(int, storedBefore);
    const bool pop = protocol == QLatin1String("pop3");
    const int mails = 6;
    const QString account = uniqueName(QStringLiteral("silent")) + QStringLiteral("@fake.test");

    SilentFake fake;
    SilentFake::Options o;
    o.protocol = protocol;
    o.step = step;
    o.mails = mails;
    o.mailBytes = 6000;
    o.folders = folders;
    o.user = account;
    QVERIFY(fake.start(o));
    createAccount(account, QStringLiteral("127.0.0.1"), fake.portText(), true);

    std::unique_ptr<MailReceiver> receiver;
    // The unique_ptr owns the receiver. The typed pointers beside it serve the calls that differ
    // per protocol: the POP3 login also takes a list of known ids, the IMAP login does not.
    ThreadPOP* popReceiver = nullptr;
    ThreadIMAP* imapReceiver = nullptr;
    if (pop) {
        receiver.reset(popReceiver = new ThreadPOP);
        popReceiver->initLoginInfo(account, password, QStringLiteral("127.0.0.1"), fake.portText(), {});
    } else {
        receiver.reset(imapReceiver = new ThreadIMAP);
        imapReceiver->initLoginInfo(account, password, QStringLiteral("127.0.0.1"), fake.portText());
    }
    Times times;
    times.listenTo(*receiver);
    receiver->start();
    QVERIFY2(receiver->wait(60000), "the run never ended");
    checkBoundedFailure(fake, times);
    // A failed check inside the helper leaves the helper but not this test. Going on could call
    // first() on an empty list of reasons.
    if (QTest::currentTestFailed())
        return;
    {
        QMutexLocker l(&times.mutex);
        QVERIFY2(times.reasons.first().contains(QLatin1String("stopped answering")), qPrintable(times.reasons.first()));
        // The page's notice in the user's language rests on this signal.
        QCOMPARE(times.silentMs, stallMs);
        QVERIFY(times.silentSignal > 0 && times.silentSignal <= times.failure);
        // This also catches a missing end signal, because end is then still 0 and smaller than the
        // failure time.
        QVERIFY2(times.end >= times.failure, "the end signal came before the failure");
        // The total given in the end signal must match the number of single mail signals counted
        // on the way.
        QCOMPARE(times.endStored, times.stored);
    }
    // Only whole mails are kept; none of them twice.
    const QStringList before = storedIds(account);
    if (storedBefore >= 0)
        QCOMPARE(before.size(), storedBefore);
    // The set drops equal ids, so a mail stored twice makes it smaller than the list.
    QCOMPARE(QSet<QString>(before.begin(), before.end()).size(), before.size());
    if (pop)
        checkWholePopMails(account);
    else
        checkWholeHeaders(account);

    // The silence is lifted: the next run of the same object completes.
    times.clear();
    if (pop) {
        popReceiver->resetReceiveState();
        // The ids kept from the silent run are handed over as known. With RETR:5 these are 4 ids,
        // and mails 2 and 1 are still to come.
        popReceiver->initLoginInfo(account, password, QStringLiteral("127.0.0.1"), fake.portText(), before);
    } else {
        imapReceiver->resetReceiveState();
        imapReceiver->initLoginInfo(account, password, QStringLiteral("127.0.0.1"), fake.portText());
    }
    receiver->start();
    QVERIFY2(receiver->wait(60000), "the second run never ended");
    {
        QMutexLocker l(&times.mutex);
        QVERIFY2(times.reasons.isEmpty(), qPrintable(times.reasons.join(QStringLiteral("; "))));
        QVERIFY(times.end > 0);
    }
    const QStringList after = storedIds(account);
    // Comparing the complete sorted lists finds missing, doubled and foreign mails in one step.
    QCOMPARE(after, pop ? popIds(mails) : imapIds(folders.split(QLatin1Char(',')), mails));
    if (pop)
        checkWholePopMails(account);
    else
        checkWholeHeaders(account);
}

void tst_silentServers::silentSendServer_data()
{
    QTest::addColumn<QString>("step");
    QTest::newRow("TLS never answered") << "handshake";
    QTest::newRow("no greeting") << "greeting";
    QTest::newRow("silent after the login") << "login";
    QTest::newRow("RCPT unanswered") << "RCPT:1";
    QTest::newRow("DATA unanswered") << "DATA:1";
    // The whole message has gone out here and just the confirmation is missing, so the client
    // cannot know whether the server took it.
    QTest::newRow("the final dot unanswered") << "DATA:1:end";
}

void tst_silentServers::silentSendServer()
{
    QFETCH(QString, step);
    const QString account = uniqueName(QStringLiteral("silent-send")) + QStringLiteral("@fake.test");
    SilentFake fake;
    SilentFake::Options o;
    o.protocol = QStringLiteral("smtp");
    o.step = step;
    o.user = account;
    QVERIFY(fake.start(o));
    createAccount(account, QStringLiteral("127.0.0.1"), fake.portText(), true);
    QVERIFY(operateDB().updateLocalDBForSingleField(account, settingTableName, QStringLiteral("sendssl"), 1));

    // Writes the message file, runs one send job for it and returns after the job's thread has
    // ended. The wait is necessary because job is a local object, and a QThread must not be
    // destroyed while it runs.
    auto send = [&](const QString& mailId, Times& times, bool* sent) {
        QFile f(ThreadPublic::messageFilePath(mailId));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("From: " + account.toUtf8() + "\r\nTo: rcpt@fake.test\r\nSubject: to a silent server\r\n"
                "Date: Tue, 5 Mar 2024 14:07:09 +0800\r\nMessage-ID: <" + mailId.toUtf8()
                + "@fake.test>\r\n\r\nHello.\r\n");
        f.close();
        ThreadPublic job(account, ThreadPublic::ModeSendMail, password, QStringLiteral("127.0.0.1"), fake.portText());
        job.setSendingMailID(mailId);
        job.setReceivers(QStringLiteral("rcpt@fake.test"));
        connect(&job, &ThreadPublic::signalSendMailSuccessStatus, &times,
                [&times, sent](QString, QString, bool ok, QString) {
                    QMutexLocker l(&times.mutex);
                    // A success leaves failure at 0, so checkBoundedFailure would report a send
                    // that went through as "no failure was reported".
                    times.failure = ok ? 0 : now();
                    times.end = now();
                    *sent = ok;
                }, Qt::DirectConnection);
        times.watchEnd(job);
        job.start();
        QVERIFY2(job.wait(60000), "the send never ended");
    };

    Times times;
    // Starts as true so that a send that gives no result at all fails the check for !sent. For the
    // second send the variable is false beforehand, so true must come from that job's signal.
    bool sent = true;
    send(uniqueName(QStringLiteral("m1")), times, &sent);
    QVERIFY(!sent);
    checkBoundedFailure(fake, times);
    // Not retried (that could deliver it twice), nothing acknowledged.
    QCOMPARE(fake.count(QStringLiteral("CONNECT")), 1);
    QCOMPARE(fake.count(QStringLiteral("SENT")), 0);

    Times again;
    send(uniqueName(QStringLiteral("m2")), again, &sent);
    QVERIFY(sent);
    // The count covers both sends, so 1 means that the second message was accepted once and the
    // first was not.
    QCOMPARE(fake.count(QStringLiteral("SENT")), 1);
}

void tst_silentServers::cancelMidBody_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("storedBefore");
    // Mails 6 and 5 come whole, the third RETR (mail 4) stops in its body.
    QTest::newRow("POP3, in the third mail's body") << "pop3" << "RETR:3:half" << 2;
    // The batch whose reply stops halfway is dropped whole.
    QTest::newRow("IMAP, in the header reply") << "imap" << "FETCH:1:half" << 0;
}

// Waits until the fake has gone silent inside a body, cancels from the test's thread, and then
// checks the time to the end, the absence of a failure and what the store kept.
void tst_silentServers::cancelMidBody()
{
    QFETCH(QString, protocol);
    QFETCH(QString, step);
    QFETCH(int, storedBefore);
    const bool pop = protocol == QLatin1String("pop3");
    const int mails = 6;
    // Only the cancel may end this run: the stall limit is far away.
    QVERIFY(useStallLimit(30000));
    const QString account = uniqueName(QStringLiteral("cancel")) + QStringLiteral("@fake.test");
    SilentFake fake;
    SilentFake::Options o;
    o.protocol = protocol;
    o.step = step;
    o.mails = mails;
    o.mailBytes = 200000;
    o.user = account;
    QVERIFY(fake.start(o));
    createAccount(account, QStringLiteral("127.0.0.1"), fake.portText(), true);

    std::unique_ptr<MailReceiver> receiver;
    if (pop) {
        auto* r = new ThreadPOP;
        r->initLoginInfo(account, password, QStringLiteral("127.0.0.1"), fake.portText(), {});
        receiver.reset(r);
    } else {
        auto* r = new ThreadIMAP;
        r->initLoginInfo(account, password, QStringLiteral("127.0.0.1"), fake.portText());
        receiver.reset(r);
    }
    Times times;
    times.listenTo(*receiver);
    receiver->start();
    // The cancel must not come before the silence, or the run would end at another step and the
    // expected number of stored mails would not hold.
    QVERIFY2(waitFor([&fake]() { return fake.first(QStringLiteral("SILENT")).atMs > 0; }, 20000),
             "the fake never went silent");
    // Give the receiver time to be waiting inside the transfer.
    QThread::msleep(300);
    const qint64 cancelled = now();
    // The direct call runs the slot here and now, while the receiver's own thread is still busy in
    // the transfer.
    QMetaObject::invokeMethod(receiver.get(), "slotManualStopReceiveMail", Qt::DirectConnection);
    QVERIFY2(receiver->wait(60000), "the run never ended");
    {
        QMutexLocker l(&times.mutex);
        // 5 s is far below the 30 s limit set above, so a run that was ended by the stall limit
        // instead of the cancel fails here.
        QVERIFY2(times.finished - cancelled <= 5000,
                 qPrintable(QStringLiteral("the thread ended %1 ms after the cancel").arg(times.finished - cancelled)));
        QVERIFY2(times.reasons.isEmpty(), qPrintable(times.reasons.join(QStringLiteral("; "))));
        QVERIFY(times.end > 0);
    }
    QVERIFY2(waitForClose(fake) > 0, "the connection of the cut transfer stayed open");
    QCOMPARE(storedIds(account).size(), storedBefore);
    if (pop)
        checkWholePopMails(account);
    else
        checkWholeHeaders(account);
    // The limit applies to the whole process, so the short one is restored for whatever runs next.
    QVERIFY(useStallLimit(stallMs));
}

QTEST_GUILESS_MAIN(tst_silentServers)
#include "tst_silentServers.moc"
