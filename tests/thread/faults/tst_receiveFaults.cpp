// Receivers and jobs under faults, against the IMAP fake and the recording
// plain-text fake: failures are reported with a reason, a silent server
// costs one time-out, no credential reaches a server that offered no
// STARTTLS unless the account records the user's consent, an unusable store
// or raw-copy folder stops the run before mails are lost, and a stored
// password that does not unseal is never sent.

#include "thread/imap/imapTestSupport.h"
#include "thread/plainFake.h"

#include "public/getUserAccountInfo.h"
#include "thread/ThreadIMAP.h"
#include "thread/ThreadPOP.h"
#include "thread/ThreadPublic.h"
#include "thread/curlSupport.h"
#include "mail/message/MimeParse.h"

#include <curl/curl.h>

using namespace imapTest;

namespace {

// The fake servers, the jobs and the log check in noCredentialsWithoutStartTls share this value.
// That check looks for the literal text in each log line, so it must stay a string that no
// ordinary log message contains.
const QString password = QStringLiteral("fake-Pw-1");

// Builds the script of an IMAP fake that knows one user and one mailbox, INBOX. The value of login
// is "ok" by default; the refused-login row passes "no" instead.
QJsonObject scriptFor(const QString& user, const QJsonArray& inbox = {}, const QString& login = QStringLiteral("ok"))
{
    return QJsonObject{{QStringLiteral("user"), user},
                       {QStringLiteral("password"), password},
                       {QStringLiteral("login"), login},
                       {QStringLiteral("mailboxes"), QJsonObject{{QStringLiteral("INBOX"), inbox}}}};
}

// The UIDs 1 to 3 and the number of mails are relied on elsewhere: one test expects a stored count
// of 3, another the ids INBOX-uid-1 to INBOX-uid-3.
QJsonArray threeMails()
{
    return QJsonArray{fakeMessage(1, simpleMail(QStringLiteral("one"))), fakeMessage(2, simpleMail(QStringLiteral("two"))),
                      fakeMessage(3, simpleMail(QStringLiteral("three")))};
}

// Order of what a receiver reported: "failed: <reason>" and "over".
struct Events : public QObject
{
    // Tests compare the whole list, so a second failure or a second end signal shows up as well as
    // a missing one.
    QStringList order;
    // Holds one entry per "failed" in order, so first() may only be used once a failure is known
    // to have arrived.
    QStringList reasons;
    // Stays 0 when no end signal came; a check for 0 therefore means something only together with
    // a check of order.
    int stored = 0;

    // Works for any receiver class that declares both signals with these arguments, here
    // ThreadIMAP and ThreadPOP. Passing this as the context makes the lambdas run in the thread
    // that owns Events, even if the receiver emits from another one, and ends the connections when
    // Events is destroyed.
    template <class Receiver>
    void listen(Receiver& r)
    {
        connect(&r, &Receiver::signalReceiveMailFailed, this, [this](QString, QString why) {
            order << QStringLiteral("failed");
            reasons << why;
        });
        connect(&r, &Receiver::signalReceiveOverAllMails, this,
                [this](int, int n, QString, QString, QString) {
                    order << QStringLiteral("over");
                    stored = n;
                });
    }
};

// LOGIN or AUTHENTICATE lines the IMAP fake received.
QStringList imapLogins(const ImapFake& fake)
{
    QStringList out;
    // The match is by prefix, so a word that carries more text after the command name still
    // counts. LOGOUT is not counted, as it differs from LOGIN at the fourth letter.
    for (const QString& w : fake.commandWords())
        if (w.startsWith(QLatin1String("LOGIN"), Qt::CaseInsensitive)
            || w.startsWith(QLatin1String("AUTHENTICATE"), Qt::CaseInsensitive))
            out << w;
    return out;
}

} // namespace

class tst_receiveFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Counterpart of curl_global_init() in initTestCase(); Qt Test calls it after the last test,
    // when each job has been run to its end.
    void cleanupTestCase() { curl_global_cleanup(); }

    void imapFailureReported_data();
    void imapFailureReported();
    void silentServerCostsOneTimeout();
    void noCredentialsWithoutStartTls_data();
    void noCredentialsWithoutStartTls();
    void imapUnusableStore_data();
    void imapUnusableStore();
    void imapRawCopyUnwritable();
    void passwordThatDoesNotUnseal();
    void loginTestReportsFirstRefusal();

private:
    // Set once in initTestCase(); the tests take the certificate and key of the untrusted server
    // from its "untrusted" subfolder.
    QString m_caDir;
};

// Qt Test runs this first and skips all tests if it fails. The temporary data folder is set before
// any account is created, and curl is initialised before any job runs.
void tst_receiveFaults::initTestCase()
{
    useTemporaryAppData();
    QVERIFY(trustTestCa());
    m_caDir = qEnvironmentVariable("TAVIX_TESTCA_DIR");
    curl_global_init(CURL_GLOBAL_ALL);
}

// The fault text chooses the set-up by string comparison in imapFailureReported(). A new row whose
// fault is not handled there would run against a healthy server and fail at the comparison of the
// events.
void tst_receiveFaults::imapFailureReported_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");   // what the reason must say
    QTest::newRow("login refused") << "login" << "refused the login";
    QTest::newRow("server unreachable") << "closed" << "cannot be reached";
    QTest::newRow("untrusted certificate") << "untrusted" << "certificate is not trusted";
    QTest::newRow("no STARTTLS offered") << "nostarttls" << "did not offer TLS";
    QTest::newRow("corrupt store") << "corrupt" << "local store";
}

// Runs one receiver per fault and expects the same shape each time: one failure with a fitting
// reason, then the end signal, and nothing stored.
void tst_receiveFaults::imapFailureReported()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    const QString account = uniqueName(QStringLiteral("f1")) + QStringLiteral("@fake.test");
    ImapFake fake;
    // Only the untrusted row gives the fake a certificate and has the account use TLS; the others
    // pass empty paths and connect in plain text.
    const bool tls = fault == QLatin1String("untrusted");
    QVERIFY(fake.start(scriptFor(account, threeMails(), fault == QLatin1String("login") ? "no" : "ok"), 5.0,
                       tls ? m_caDir + "/untrusted/server.pem" : QString(),
                       tls ? m_caDir + "/untrusted/server.key" : QString()));
    // In the "closed" row the fake still runs, but the account points to a port where nobody
    // listens.
    const QString port = fault == QLatin1String("closed") ? bed::closedPort() : fake.portText();
    // The last argument is the consent to an unencrypted connection. It is withheld only in the
    // nostarttls row; without it the plain-text login row would end with the STARTTLS reason
    // before the server could refuse the login.
    createAccount(account, QStringLiteral("127.0.0.1"), port, tls, fault != QLatin1String("nostarttls"));
    if (fault == QLatin1String("corrupt")) {
        // This thread's connection to the store is released before the file beneath it is
        // overwritten. The file then still exists, but its 8192 bytes of 'x' are no database.
        operateDB::releaseThreadConnection(account);
        QFile f(operateDB::storeFilePath(account));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(8192, 'x'));
        f.close();
    }

    ThreadIMAP receiver;
    receiver.setSocketWaitMs(3000);
    receiver.setRequestTimeoutSeconds(5);
    Events ev;
    ev.listen(receiver);
    receiver.initLoginInfo(account, password, QStringLiteral("127.0.0.1"), port);
    QVERIFY(runToEnd(receiver, 60000));

    QCOMPARE(ev.order, (QStringList{"failed", "over"}));
    QVERIFY2(ev.reasons.first().contains(reason), qPrintable(ev.reasons.first()));
    QCOMPARE(ev.stored, 0);
    // A refused login may be tried once and not repeated; with the other faults no login may reach
    // the fake at all.
    QVERIFY(imapLogins(fake).size() <= (fault == QLatin1String("login") ? 1 : 0));
    // The user must learn which file is damaged, so the reason has to name its path.
    if (fault == QLatin1String("corrupt"))
        QVERIFY2(ev.reasons.first().contains(operateDB::storeFilePath(account)), qPrintable(ev.reasons.first()));
}

void tst_receiveFaults::silentServerCostsOneTimeout()
{
    PlainFake silent;
    QVERIFY(silent.start(QStringLiteral("silent")));
    const QString account = uniqueName(QStringLiteral("f2")) + QStringLiteral("@fake.test");
    createAccount(account, QStringLiteral("127.0.0.1"), silent.portText(), false);

    ThreadIMAP receiver;
    // The two limits use different units but are equal here: 1 second and 1000 milliseconds.
    receiver.setRequestTimeoutSeconds(1);
    receiver.setSocketWaitMs(1000);
    Events ev;
    ev.listen(receiver);
    receiver.initLoginInfo(account, password, QStringLiteral("127.0.0.1"), silent.portText());
    QVERIFY(runToEnd(receiver, 60000));

    QCOMPARE(ev.order, (QStringList{"failed", "over"}));
    QVERIFY2(ev.reasons.first().contains(QLatin1String("stopped answering")), qPrintable(ev.reasons.first()));
    // One request waited for its time-out; none followed it.
    QCOMPARE(silent.connections(), 1);
}

void tst_receiveFaults::noCredentialsWithoutStartTls_data()
{
    QTest::addColumn<QString>("job");
    QTest::addColumn<bool>("consent");
    // Five jobs with two consent values give ten rows, such as "smtp send, no consent". In the
    // test, "login test" is the final else branch, so a new job name without its own branch would
    // run as a login test.
    for (const char* job : {"pop3 receive", "imap receive", "imap folder list", "smtp send", "login test"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, no consent").arg(job))) << QString::fromLatin1(job) << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, consent").arg(job))) << QString::fromLatin1(job) << true;
    }
}

// Each branch runs one job and reduces its outcome to succeeded and reason, which the shared
// checks at the end compare with what the fake recorded.
void tst_receiveFaults::noCredentialsWithoutStartTls()
{
    QFETCH(QString, job);
    QFETCH(bool, consent);
    const QString account = uniqueName(QStringLiteral("f3")) + QStringLiteral("@fake.test");
    // True for "imap receive" and "imap folder list"; it selects both the fake to start and,
    // later, the record of logins to read.
    const bool imap = job.startsWith(QLatin1String("imap"));
    ImapFake imapFake;
    PlainFake plain;
    if (imap)
        QVERIFY(imapFake.start(scriptFor(account, threeMails()), 5.0));
    else
        QVERIFY(plain.start(job == QLatin1String("smtp send") ? QStringLiteral("smtp") : QStringLiteral("pop3")));
    const QString port = imap ? imapFake.portText() : plain.portText();
    createAccount(account, QStringLiteral("127.0.0.1"), port, false, consent);
    // Makes sure the consent really reached the store; otherwise both rows of a job would test the
    // same case.
    QCOMPARE(operateDB().allowsUnencryptedConnection(account), consent);

    // Must exist before the job starts: the folder list and the sending job take their reason from
    // the log, and the last loop searches all of it for the password.
    LogCapture log(LogCapture::AlsoForward);
    bool succeeded = false;
    QString reason;
    if (job == QLatin1String("pop3 receive")) {
        ThreadPOP pop;
        Events ev;
        ev.listen(pop);
        pop.initLoginInfo(account, password, QStringLiteral("127.0.0.1"), port, {});
        QVERIFY(runToEnd(pop, 60000));
        // Only the last event is fixed here; whether a failure came before it depends on the
        // consent and is judged through reasons.
        QVERIFY(ev.order.endsWith(QStringLiteral("over")));
        succeeded = ev.reasons.isEmpty();
        // value(0) gives an empty string when no failure was reported, where first() would not be
        // allowed.
        reason = ev.reasons.value(0);
    } else if (job == QLatin1String("imap receive")) {
        ThreadIMAP receiver;
        receiver.setSocketWaitMs(3000);
        Events ev;
        ev.listen(receiver);
        receiver.initLoginInfo(account, password, QStringLiteral("127.0.0.1"), port);
        QVERIFY(runToEnd(receiver, 60000));
        succeeded = ev.reasons.isEmpty() && ev.stored == 3;
        reason = ev.reasons.value(0);
    } else if (job == QLatin1String("imap folder list")) {
        ThreadPublic folders(account, ThreadPublic::ModeFolderList, password, QStringLiteral("127.0.0.1"), port);
        int ends = 0;
        connect(&folders, &ThreadPublic::signalGetUIDListOver, this, [&ends](QString, QString) { ++ends; });
        QVERIFY(runToEnd(folders, 60000));
        QCOMPARE(ends, 1);
        // The end signal comes in both rows, so success is judged by the absence of this log
        // message.
        succeeded = !log.contains(QStringLiteral("Folder list for %1: the folder list cannot be read").arg(account));
        reason = log.all().join(QLatin1Char('\n'));
    } else if (job == QLatin1String("smtp send")) {
        const QString id = uniqueName(QStringLiteral("send"));
        // The job finds the mail through its id, so the file must be written and closed at the
        // path derived from that id before the job runs.
        QDir().mkpath(QFileInfo(ThreadPublic::messageFilePath(id)).absolutePath());
        QFile f(ThreadPublic::messageFilePath(id));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("From: " + account.toUtf8() + "\nTo: one@fake.test\nSubject: s\n\nbody\n");
        f.close();
        ThreadPublic send(account, ThreadPublic::ModeSendMail, password, QStringLiteral("127.0.0.1"), port);
        send.setSendingMailID(id);
        send.setReceivers(QStringLiteral("one@fake.test"));
        // A retry over TLS would meet a closed port, so the outcome depends on the plain-text fake
        // alone.
        send.setTlsRetryPort(bed::closedPort());
        connect(&send, &ThreadPublic::signalSendMailSuccessStatus, this,
                [&succeeded](QString, QString, bool ok, QString) { succeeded = ok; });
        QVERIFY(runToEnd(send, 60000));
        reason = log.all().join(QLatin1Char('\n'));
    } else {
        ThreadPublic login(account, ThreadPublic::ModeLoginTest, password, QStringLiteral("pop3://127.0.0.1"), port);
        connect(&login, &ThreadPublic::signalLoginAuthOver, this,
                [&succeeded, &reason](QString, QString r, bool, bool) {
                    // The same text serves as success marker and as reason, so it is kept in both
                    // cases.
                    succeeded = r == resultSuccess;
                    reason = r;
                });
        QVERIFY(runToEnd(login, 60000));
    }

    const QStringList credentials = imap ? imapLogins(imapFake) : plain.credentialLines();
    if (consent) {
        QVERIFY2(succeeded, qPrintable(reason));
        // Also shows that the fake does record credentials, which gives the empty list expected
        // without consent its meaning.
        QVERIFY(!credentials.isEmpty());
    } else {
        QVERIFY2(!succeeded, qPrintable(reason));
        QVERIFY2(credentials.isEmpty(), qPrintable(credentials.join(QLatin1Char('\n'))));
        QVERIFY2(reason.contains(QLatin1String("did not offer TLS")), qPrintable(reason));
    }
    // Applies with and without consent: even a job that may send the password must not log it.
    for (const QString& line : log.all())
        QVERIFY2(!line.contains(password), qPrintable(line));
}

void tst_receiveFaults::imapUnusableStore_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("settings table gone") << "notable";
    QTest::newRow("no settings row") << "norow";
    QTest::newRow("mail table gone") << "nomails";
}

// Damages the store after the account is created and before the receiver runs. Missing settings
// must stop the run before it connects; a missing mail table is noticed only later, but before any
// mail is fetched.
void tst_receiveFaults::imapUnusableStore()
{
    QFETCH(QString, fault);
    const QString account = uniqueName(QStringLiteral("f4")) + QStringLiteral("@fake.test");
    ImapFake fake;
    QVERIFY(fake.start(scriptFor(account, threeMails()), 5.0));
    createAccount(account, QStringLiteral("127.0.0.1"), fake.portText(), false);
    operateDB store;
    const QString sql = fault == QLatin1String("notable") ? QStringLiteral("DROP TABLE %1").arg(settingTableName)
                        : fault == QLatin1String("norow") ? QStringLiteral("DELETE FROM %1").arg(settingTableName)
                                                          : QStringLiteral("DROP TABLE %1").arg(mailTableName);
    QVERIFY(store.executeSqlQueryAction(account, sql, QStringLiteral("test damage")));

    ThreadIMAP receiver;
    receiver.setSocketWaitMs(3000);
    Events ev;
    ev.listen(receiver);
    receiver.initLoginInfo(account, password, QStringLiteral("127.0.0.1"), fake.portText());
    LogCapture log(LogCapture::AlsoForward);
    QVERIFY(runToEnd(receiver, 60000));

    QCOMPARE(ev.order, (QStringList{"failed", "over"}));
    QVERIFY2(ev.reasons.first().contains(operateDB::storeFilePath(account)), qPrintable(ev.reasons.first()));
    if (fault != QLatin1String("nomails")) {
        // Checked before connecting: the fake saw nobody.
        QVERIFY(fake.commands().isEmpty());
    } else {
        // The first folder's failure ends the run; no header was fetched.
        QVERIFY(!fake.commandWords().join(QLatin1Char('\n')).contains(QLatin1String("BODY.PEEK")));
    }
    // Qt's SQL drivers report this when a statement is executed with the wrong number of bound
    // values, as happens when a failed prepare is ignored. Its absence shows the run did not carry
    // on with such a statement.
    QVERIFY(!log.contains(QStringLiteral("Parameter count mismatch")));
}

void tst_receiveFaults::imapRawCopyUnwritable()
{
    const QString account = uniqueName(QStringLiteral("f5")) + QStringLiteral("@fake.test");
    ImapFake fake;
    QVERIFY(fake.start(scriptFor(account, threeMails()), 5.0));
    createAccount(account, QStringLiteral("127.0.0.1"), fake.portText(), false);

    ThreadIMAP receiver;
    receiver.setSocketWaitMs(3000);
    receiver.initLoginInfo(account, password, QStringLiteral("127.0.0.1"), fake.portText());
    // The raw copies' folder of the account is a file: nothing can be written there.
    const QString folder = QFileInfo(MimeParse::storedCopyPath(account, QStringLiteral("x"))).absolutePath();
    // removeRecursively() also returns true if the folder does not exist, so it does not matter
    // whether one was created earlier. It must be gone before a file can take its name.
    QVERIFY(QDir(folder).removeRecursively());
    // A file in place of the folder blocks writing even for a user whom file permissions would not
    // stop.
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    Events ev;
    ev.listen(receiver);
    QVERIFY(runToEnd(receiver, 60000));
    QCOMPARE(ev.order, (QStringList{"failed", "over"}));
    QVERIFY2(ev.reasons.first().contains(QLatin1String("raw copy")), qPrintable(ev.reasons.first()));
    QCOMPARE(ev.stored, 0);
    // A mail whose raw copy failed must not be listed in the store either, so that the next run
    // still fetches it.
    QVERIFY(idsOfBox(account, QStringLiteral("INBOX")).isEmpty());

    // Once the folder can be written, the next run takes every mail.
    QVERIFY(QFile::remove(folder));
    QVERIFY(QDir().mkpath(folder));
    // A new receiver with its own Events starts from the store alone, without state or reports
    // from the failed run.
    ThreadIMAP again;
    again.setSocketWaitMs(3000);
    Events ev2;
    ev2.listen(again);
    again.initLoginInfo(account, password, QStringLiteral("127.0.0.1"), fake.portText());
    QVERIFY(runToEnd(again, 60000));
    QCOMPARE(ev2.order, QStringList{"over"});
    // The ids are made of folder name and UID: the mail with UID 2 in INBOX becomes INBOX-uid-2.
    QCOMPARE(idsOfBox(account, QStringLiteral("INBOX")),
             (QStringList{"INBOX-uid-1", "INBOX-uid-2", "INBOX-uid-3"}));
    for (const QString& id : idsOfBox(account, QStringLiteral("INBOX")))
        QVERIFY(QFileInfo::exists(MimeParse::storedCopyPath(account, id)));
}

// Runs the same folder-list job twice on one sealed password, first constructed under a different
// key and then under the right one, so that the key is the only difference.
void tst_receiveFaults::passwordThatDoesNotUnseal()
{
    const QString account = uniqueName(QStringLiteral("f6")) + QStringLiteral("@fake.test");
    ImapFake fake;
    QVERIFY(fake.start(scriptFor(account, threeMails()), 5.0));
    createAccount(account, QStringLiteral("127.0.0.1"), fake.portText(), false);
    bool sealed = false;
    const QString stored = getUserAccountInfo::encryptSettingValue(password, &sealed);
    QVERIFY(sealed);
    operateDB store;
    QVERIFY(store.updateLocalDBForSingleField(account, settingTableName, QStringLiteral("password"), stored));

    // The installation's settings key changed since the password was sealed.
    const QString savedKey = defaultSettingKey;
    // The key is a global that is changed only while the job is constructed. The refusal expected
    // below therefore relies on the key being used during construction, not in the run.
    defaultSettingKey = QStringLiteral("another-Key-7");
    ThreadPublic job(account, ThreadPublic::ModeFolderList, QString(), QString(), QString());
    // Restored before the next QVERIFY, because a failing check returns at once and would leave
    // the wrong key to later tests.
    defaultSettingKey = savedKey;
    QString result;
    connect(&job, &ThreadPublic::signalGetUIDListOver, this, [&result](QString, QString r) { result = r; });
    LogCapture log(LogCapture::AlsoForward);
    QVERIFY(runToEnd(job, 30000));

    QVERIFY2(result.startsWith(QLatin1String(resultError)), qPrintable(result));
    QVERIFY2(result.contains(QLatin1String("stored password")), qPrintable(result));
    QVERIFY(log.contains(QStringLiteral("Folder list for %1: refused before connecting").arg(account)));
    // Stricter than counting logins: the fake must not have received a single command.
    QVERIFY(fake.commands().isEmpty());

    // With the key it was sealed with, the same job goes through.
    ThreadPublic same(account, ThreadPublic::ModeFolderList, QString(), QString(), QString());
    QString ok;
    connect(&same, &ThreadPublic::signalGetUIDListOver, this, [&ok](QString, QString r) { ok = r; });
    QVERIFY(runToEnd(same, 30000));
    QVERIFY2(!ok.startsWith(QLatin1String(resultError)), qPrintable(ok));
    // An empty ok would pass the check above even if no signal came, so this proves the job
    // reached the server. The one login covers both runs, as the first sent none.
    QCOMPARE(imapLogins(fake).size(), 1);
}

// The login test may try twice, but the user must see why the first attempt failed, not that the
// retry found no server. The account is not created in a store here; the job gets all it needs
// through its constructor.
void tst_receiveFaults::loginTestReportsFirstRefusal()
{
    // A plain POP3 port whose STLS handshake shows a certificate no trusted
    // CA signed; the retry over TLS finds its port closed.
    PlainFake pop;
    QVERIFY(pop.start(QStringLiteral("pop3"), m_caDir + "/untrusted/server.pem", m_caDir + "/untrusted/server.key"));
    const QString account = uniqueName(QStringLiteral("f9")) + QStringLiteral("@fake.test");
    ThreadPublic login(account, ThreadPublic::ModeLoginTest, password, QStringLiteral("pop3://127.0.0.1"),
                       pop.portText());
    login.setLoginTrySSL(true);
    login.setTlsRetryPort(bed::closedPort());
    // A list rather than a single value, so that the comparison also proves the signal came
    // exactly once.
    QList<QVariantList> got;
    connect(&login, &ThreadPublic::signalLoginAuthOver, this,
            [&got](QString, QString r, bool t, bool u) { got << QVariantList{r, t, u}; });
    QVERIFY(runToEnd(login, 60000));
    QCOMPARE(got, (QList<QVariantList>{
                      {mailFailureReason(CURLE_PEER_FAILED_VERIFICATION), true, true}}));
    QVERIFY(pop.credentialLines().isEmpty());
}

// Supplies a main() with a QCoreApplication, so no display is needed. The moc file is included
// below because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_receiveFaults)
#include "tst_receiveFaults.moc"
