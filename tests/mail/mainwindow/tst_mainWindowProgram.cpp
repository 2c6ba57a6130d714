// The real program with a fresh HOME and one signed-in account opens its
// main window (offscreen) and, on SIGTERM, quits through the same way out as
// every other exit: geometry saved, exit code 0.

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

// Runs the built program as a separate process and watches it only from outside: through its log,
// its files and its exit status.
class tst_MainWindowProgram : public QObject
{
    Q_OBJECT

    const QString program = QStringLiteral(TAVIX_BIN_DIR "/Tavix");
    // Derived from the home directory, which the child process inherits, so test and program meet
    // in the same folder.
    QString dataDir() const { return QDir::homePath() + QStringLiteral("/.local/share/Tavix"); }
    QString todaysLog() const
    {
        return dataDir() + QStringLiteral("/log/") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
               + QStringLiteral(".log");
    }

    // Waits until the log holds the text (or the process ends).
    bool waitForLog(QProcess& p, const QString& text, int ms)
    {
        // Reads the whole log again every 50 ms, and a file that does not exist yet just means
        // waiting on. qWait() keeps events running, so the process state stays current and a crash
        // ends the wait early.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms && p.state() == QProcess::Running) {
            QFile log(todaysLog());
            if (log.open(QIODevice::ReadOnly) && QString::fromUtf8(log.readAll()).contains(text))
                return true;
            QTest::qWait(50);
        }
        return false;
    }

private slots:
    void opensMainWindowAndQuitsOnSigterm()
    {
        const QString account = QStringLiteral("ivan@example.org");
        QDir().mkpath(dataDir() + QStringLiteral("/Accounts/") + account);
        QDir().mkpath(dataDir() + QStringLiteral("/tmp"));
        {
            QFile list(dataDir() + QStringLiteral("/loginAccount.txt"));
            QVERIFY(list.open(QIODevice::WriteOnly));
            // The blank first line must not count: the program is expected to report exactly one
            // account.
            list.write("\n" + account.toUtf8() + "\n");
        }
        {
            // The inner block ends the life of the query and the connection object before
            // removeDatabase(), which would otherwise find the connection still in use.
            auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("seed"));
            db.setDatabaseName(dataDir() + QStringLiteral("/Accounts/") + account + QStringLiteral("/AccountDB"));
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE settingInfoTable (mailaddress varchar(30) primary key, "
                                          "password varchar(100), mailtype varchar(20), settime bool, interval varchar(5))")));
            // Values are given by position, so their order must follow the columns of the table
            // above.
            QVERIFY(q.prepare(QStringLiteral("INSERT INTO settingInfoTable VALUES (?, '', 'IMAP', 1, '15')")));
            q.addBindValue(account);
            QVERIFY(q.exec());
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("seed"));
        // A work file of a send: it goes only when the program really ends.
        {
            QFile f(dataDir() + QStringLiteral("/tmp/17.eml"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        const QString registry = QDir::homePath() + QStringLiteral("/.config/Morvane/Tavix.conf");
        // Proves that HOME is fresh, so the geometry read at the end can only come from this run.
        QVERIFY(!QFile::exists(registry));

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(QDir::tempPath());
        // Merged so that the failure message of the log check below also shows the error output.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, QStringList());
        QVERIFY2(p.waitForStarted(10000), qPrintable(p.errorString()));
        // The signal must wait until the window is up, since this test is about leaving a running
        // program.
        QVERIFY2(waitForLog(p, QStringLiteral("main window shown for 1 account(s)"), 30000),
                 qPrintable(QString::fromUtf8(p.readAll())));
        // Starting up must not clear the folder either.
        QVERIFY(QFile::exists(dataDir() + QStringLiteral("/tmp/17.eml")));

        p.terminate();   // SIGTERM
        QVERIFY(p.waitForFinished(20000));
        // NormalExit shows that the program handled SIGTERM itself; being killed by the signal
        // would count as a crash.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);

        // Read only after the process has ended, when everything it saves is on disk.
        QSettings saved(registry, QSettings::NativeFormat);
        const QByteArray geometry = saved.value(QStringLiteral("mainWindow/geometry")).toByteArray();
        QVERIFY(!geometry.isEmpty());
        QFile log(todaysLog());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QVERIFY(text.contains(QStringLiteral("termination signal: quitting")));
        QVERIFY(text.contains(QStringLiteral("event loop ended with 0")));
        QVERIFY(!QFile::exists(dataDir() + QStringLiteral("/tmp/17.eml")));
    }
};

// The test itself needs only an event loop; the windows belong to the child process.
QTEST_GUILESS_MAIN(tst_MainWindowProgram)
#include "tst_mainWindowProgram.moc"
