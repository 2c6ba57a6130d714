// The multi-purpose worker's frame without any server: the job tag, the run's
// two log lines, modes without a job, the receivers text, a send that has
// no message to send, and the jobs' refusals of input they cannot send.

#include "thread/bedSupport.h"

#include "thread/ThreadPublic.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

// No test here needs a mail server. The jobs aim at a closed port or at a local listener that must
// see no connection, and the outcome is read from the signals and the log. Results filled by a
// test's own lambdas are valid after runAndCountSignals has returned.
class TestThreadPublicFrame : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

    // Runs the job to its end and counts every signal it gave.
    int runAndCountSignals(ThreadPublic& job)
    {
        int signalCount = 0;
        // One counter serves all nine signals, so a return value of 1 means one signal in total,
        // of whichever kind. The lambda runs in this thread, with the test object as context, so
        // the counter needs no lock.
        auto count = [&signalCount]() { ++signalCount; };
        connect(&job, &ThreadPublic::signalLoginAuthOver, this, count);
        connect(&job, &ThreadPublic::signalThreadPublicProcessOver, this, count);
        connect(&job, &ThreadPublic::signalGetUIDListOver, this, count);
        connect(&job, &ThreadPublic::signalSendMailSuccessStatus, this, count);
        connect(&job, &ThreadPublic::signalSendDraftSuccessStatus, this, count);
        connect(&job, &ThreadPublic::signalNotifyChangeToSSL, this, count);
        connect(&job, &ThreadPublic::signalGetMailForImapOver, this, count);
        connect(&job, &ThreadPublic::signalCheckNewVersionOver, this, count);
        connect(&job, &ThreadPublic::signalGetSecurityListOver, this, count);
        job.start();
        // A job that does not end within 30 seconds gives -1, which matches none of the expected
        // counts.
        if (!job.wait(30000))
            return -1;
        // The worker's signals are queued for this thread and are delivered here. Counting before
        // this call would give 0.
        QCoreApplication::processEvents();
        return signalCount;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        appDataPath = dir.path();
        QDir().mkpath(dir.filePath("tmp"));
    }

    void tag()
    {
        ThreadPublic job(QStringLiteral("a@x.org"), ThreadPublic::ModePopDelete, "pw", "host", "110");
        QCOMPARE(job.jobTag(), QStringLiteral("a@x.org13"));
    }

    // Mode 7 and a mode outside the table: the two log lines, no signal.
    void modesWithoutJob_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("job");
        QTest::newRow("mode 7") << 7 << "No job";
        QTest::newRow("mode 30") << 30 << "Unknown job 30";
        QTest::newRow("mode -1") << -1 << "Unknown job -1";
    }
    void modesWithoutJob()
    {
        QFETCH(int, mode);
        QFETCH(QString, job);
        ThreadPublic worker(QStringLiteral("a@x.org"), mode, "pw", "host", "110");
        LogCapture log(LogCapture::AlsoForward);
        QCOMPARE(runAndCountSignals(worker), 0);
        const QString suffix = QStringLiteral(" (mode %1)").arg(mode);
        QVERIFY(log.contains(job + QStringLiteral(" for a@x.org: started") + suffix));
        QVERIFY(log.contains(job + QStringLiteral(" for a@x.org: ended") + suffix));
    }

    // The receivers text as the completion signal carries it.
    void receivers_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("stored");
        // The comma and the CR LF each become one semicolon, and the space after the comma stays.
        // The semicolon at the end shows that line ends are replaced before the text is trimmed;
        // the other way round, the CR LF would just vanish.
        QTest::newRow("comma and CR LF") << "a@x.org, b@y.org\r\n" << "a@x.org; b@y.org;";
        QTest::newRow("names and semicolons") << " A <a@x.org>;b@y.org " << "A <a@x.org>;b@y.org";
        QTest::newRow("lines") << "a@x.org\r\nb@y.org" << "a@x.org;b@y.org";
    }
    void receivers()
    {
        QFETCH(QString, given);
        QFETCH(QString, stored);
        ThreadPublic job(QStringLiteral("a@x.org"), ThreadPublic::ModeSendMail, "pw", "127.0.0.1", bed::closedPort());
        job.setReceivers(given);
        // Without a message file the job ends before any transfer, yet it still gives its
        // completion signal, and that carries the receivers text to be checked.
        job.setSendingMailID(QStringLiteral("no-such-file"));
        QList<QVariantList> results;
        connect(&job, &ThreadPublic::signalSendMailSuccessStatus, this,
                [&results](QString a, QString id, bool sent, QString r) { results << QVariantList{a, id, sent, r}; });
        LogCapture log(LogCapture::AlsoForward);
        QCOMPARE(runAndCountSignals(job), 1);
        QCOMPARE(results, (QList<QVariantList>{{"a@x.org", "no-such-file", false, stored}}));
        QVERIFY(log.contains("Send for a@x.org: the message file cannot be read"));
    }

    // A sending mail id never reaches outside "tmp/".
    void sendingIdStaysInTmp_data()
    {
        QTest::addColumn<QString>("id");
        // From "tmp/" this id would lead to the outside.eml written below. The other rows are
        // further forms that must be refused, the empty id among them.
        QTest::newRow("parent") << "../outside";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("hidden") << ".secret";
        QTest::newRow("backslash") << "a\\b";
        QTest::newRow("empty") << "";
    }
    void sendingIdStaysInTmp()
    {
        QFETCH(QString, id);
        // A readable message right where a path escape would lead.
        QFile outside(dir.filePath("outside.eml"));
        // The file exists and can be read, so a refusal cannot be explained by a missing file.
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.write("From: a@x.org\r\nTo: b@y.org\r\n\r\nx\r\n");
        outside.close();
        ThreadPublic job(QStringLiteral("a@x.org"), ThreadPublic::ModeSendMail, "pw", "127.0.0.1", bed::closedPort());
        job.setReceivers("b@y.org");
        job.setSendingMailID(id);
        // Starts as true, so the check below passes only if the signal really came and said false.
        bool sent = true;
        connect(&job, &ThreadPublic::signalSendMailSuccessStatus, this,
                [&sent](QString, QString, bool s, QString) { sent = s; });
        LogCapture log(LogCapture::AlsoForward);
        QCOMPARE(runAndCountSignals(job), 1);
        QVERIFY(!sent);
        QVERIFY(log.contains("Send for a@x.org: the message file cannot be read"));
        // The log lines about a transfer attempt begin with "the send". None may appear, which
        // shows that the job gave up before it tried the server.
        QVERIFY(!log.contains("Send for a@x.org: the send"));
    }

    // Input a job cannot put on the wire is refused before it connects, with
    // the exact text its signal has always carried.
    void refusedBeforeConnecting_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("argument");   // flag sign+word, target folder or folder argument
        QTest::addColumn<QString>("expected");
        // A server mail's id is the folder, "-uid-" and the UID number. The rows below break one
        // of these parts at a time.
        const QStringList one{"INBOX-uid-7"};
        QTest::newRow("flag, no mail") << 2 << "INBOX" << QStringList() << "+Seen" << "error: no mail given";
        QTest::newRow("flag, unknown sign") << 2 << "INBOX" << one << "*Seen" << "error: unknown flag change";
        // A closing bracket would end the flag list of the IMAP command early, so the word is
        // refused as a whole.
        QTest::newRow("flag, word with a bracket") << 3 << "INBOX" << one << "+Flagged)" << "error: unknown flag change";
        // A CR or LF inside a name would end the command line and make the rest of the name a
        // command of its own.
        QTest::newRow("flag, folder with CR") << 4 << "IN\rBOX" << one << "+Deleted"
                                              << "error: the server or folder name cannot be used";
        // The first id has no UID part and the second one's UID is not a number. Both drop out,
        // and nothing is left to change.
        QTest::newRow("flag, no server mail") << 2 << "INBOX" << QStringList{"local-1", "INBOX-uid-x"} << "+Seen"
                                              << "error: none of the mails is a server mail of the folder";
        QTest::newRow("copy, target with LF") << 5 << "INBOX" << one << "a\nb"
                                              << "error: the target folder name cannot be sent";
        QTest::newRow("move, 8-bit target") << 6 << "INBOX" << one << QString::fromUtf8("Ärger")
                                            << "error: the target folder name cannot be sent";
        QTest::newRow("create, name with LF") << 10 << "" << QStringList() << "a\nb"
                                              << "error: the folder name cannot be sent";
        QTest::newRow("delete, 8-bit name") << 11 << "" << QStringList() << QString::fromUtf8("Ärger")
                                            << "error: the folder name cannot be sent";
        // A rename takes both names in one text with a space between them, so one word is too few
        // and three are too many.
        QTest::newRow("rename, one name") << 12 << "" << QStringList() << "Old"
                                          << "error: a rename needs the old and the new name";
        QTest::newRow("rename, three names") << 12 << "" << QStringList() << "a b c"
                                             << "error: a rename needs the old and the new name";
        // An empty list of mails is no error for this mode: there is nothing to do, and the job
        // reports success without connecting.
        QTest::newRow("pop delete, nothing to delete") << 13 << "" << QStringList() << "" << "success";
        QTest::newRow("fetch, not a server mail") << 14 << "" << QStringList() << "local-draft-1" << "error";
        QTest::newRow("fetch, UID not a number") << 14 << "" << QStringList() << "INBOX-uid-7x" << "error";
        // The UID is a number here, but the part before "-uid-" is empty, so there is no folder to
        // select.
        QTest::newRow("fetch, no folder") << 14 << "" << QStringList() << "-uid-7" << "error";
    }
    void refusedBeforeConnecting()
    {
        QFETCH(int, mode);
        QFETCH(QString, box);
        QFETCH(QStringList, ids);
        QFETCH(QString, argument);
        QFETCH(QString, expected);
        QTcpServer server;
        // No port is named, so the system picks a free one. The listener makes a connection
        // possible, which gives its absence at the end some meaning.
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const QString account = QStringLiteral("a@x.org");
        ThreadPublic job(account, mode, "pw", "127.0.0.1", QString::number(server.serverPort()));
        job.setBoxName(box);
        job.setMailIDList(ids);
        // The one argument column is handed over by a different setter for each kind of job. For a
        // flag change "+Seen" is split into the sign "+" and the word "Seen"; a fetch takes its
        // mail id as the object name.
        if (mode >= ThreadPublic::ModeSeenFlag && mode <= ThreadPublic::ModeDeletedFlag)
            job.setAddOrRemoveFlag(argument.left(1), argument.mid(1));
        else if (mode == ThreadPublic::ModeCopy || mode == ThreadPublic::ModeMove)
            job.setMoveCopyPara(argument, mode == ThreadPublic::ModeMove);
        else if (mode == ThreadPublic::ModeFetchMessage)
            job.setObjectName(argument);
        else
            job.setOperateFolderName(argument);
        QStringList results;
        connect(&job, &ThreadPublic::signalThreadPublicProcessOver, this,
                [&results](QString tag, QString text) { results << tag + QLatin1Char('=') + text; });
        connect(&job, &ThreadPublic::signalGetMailForImapOver, this,
                [&results](QString a, QString id, QString text) { results << a + QLatin1Char(' ') + id + QLatin1Char('=') + text; });
        QCOMPARE(runAndCountSignals(job), 1);
        const QString tag = account + QString::number(mode);
        const QString key = mode == ThreadPublic::ModeFetchMessage ? account + QLatin1Char(' ') + argument
                            : mode >= ThreadPublic::ModeCreateFolder && mode <= ThreadPublic::ModeRenameFolder
                                ? tag + argument
                                : tag + ids.join(QLatin1Char(','));
        QCOMPARE(results, QStringList{key + QLatin1Char('=') + expected});
        // The job has ended by now, so a connection it had made would already be pending here. The
        // short wait is enough.
        QVERIFY(!server.waitForNewConnection(100));
    }

    // An account without a settings row: the given (empty) values stay and
    // the job fails on its own.
    void constructorWithoutSettingsRow()
    {
        // The empty password is what sends the constructor to the settings row. The closed port
        // makes the login fail without a server.
        ThreadPublic job(QStringLiteral("unknown@x.org"), ThreadPublic::ModeLoginTest, QString(),
                         QStringLiteral("pop3://127.0.0.1"), bed::closedPort());
        QVariantList result;
        connect(&job, &ThreadPublic::signalLoginAuthOver, this,
                [&result](QString a, QString r, bool t, bool u) { result = {a, r, t, u}; });
        QCOMPARE(runAndCountSignals(job), 1);
        // value() gives an invalid QVariant when the list is too short, so a missing result fails
        // the comparison instead of reading past the end.
        QCOMPARE(result.value(0).toString(), QStringLiteral("unknown@x.org"));
        // The error text depends on how the connection fails, so the test asks just that it is not
        // the success text.
        QVERIFY(result.value(1).toString() != resultSuccess);
    }
};

QTEST_GUILESS_MAIN(TestThreadPublicFrame)
#include "tst_threadPublicFrame.moc"
