// Runs the real program as a child process.
#include "platform/singleInstance.h"
#include "public/startup.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Each test starts the built program and judges it from outside, by exit code, output, elapsed
// time and what it leaves in dataDir(). init() deletes that folder before every test, so HOME must
// be one that can be thrown away.
class TestProgram : public QObject
{
    Q_OBJECT

    const QString program = QStringLiteral(TAVIX_BIN_DIR "/Tavix");

    // Spelled out because QStandardPaths would answer with this test's application name, not the
    // program's.
    QString dataDir() const { return QDir::homePath() + "/.local/share/Tavix"; }

    // A failed check here returns only from this helper, so the caller goes on and fails at its
    // own waitForFinished().
    void startIn(QProcess& p, const QString& workDir)
    {
        p.setWorkingDirectory(workDir);
        // readAll() then also yields what the child writes to standard error.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, QStringList());
        QVERIFY2(p.waitForStarted(10000), qPrintable(p.errorString()));
    }

private slots:
    void init() { QDir(dataDir()).removeRecursively(); }

    void firstStartFromAnyFolder()
    {
        QTemporaryDir elsewhere;
        QProcess p;
        startIn(p, elsewhere.path());
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);

        for (const char* sub : {"Accounts", "Download", "eml", "tmp", "template", "log"})
            QVERIFY2(QDir(dataDir() + "/" + sub).exists(), sub);
        // "template" comes from beside the program, not from the working directory
        QVERIFY(QFile::exists(dataDir() + "/template/README.txt"));
        // A relative path used for writing would have left an entry here.
        QVERIFY(QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

        QFile log(dataDir() + "/log/" + QDate::currentDate().toString("yyyy-MM-dd") + ".log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QVERIFY(text.contains("Debug: File:(startup.cpp)"));
        QVERIFY(text.contains("system info,Type: \""));
        QVERIFY(text.contains("\" ,Version: \""));
        QVERIFY(text.contains("app info,product: \"\" ,version: \"\""));
        QVERIFY(text.contains("the sign-in wizard ended without one, ending"));
        QVERIFY(!text.contains("DES-ECB self-test failed"));
        // The file was opened without the Text flag, so CR LF is checked as the bytes on disk.
        QVERIFY(text.endsWith("\r\n"));
    }

    void secondInstanceEndsWithOne()
    {
        QCOMPARE(platform::NamedMutex::tryCreate(singleInstanceName), platform::NamedMutex::Created);
        QElapsedTimer t;
        t.start();
        QProcess p;
        startIn(p, QDir::tempPath());
        QVERIFY(p.waitForFinished(30000));
        const qint64 ms = t.elapsed();
        // Release comes before the checks, because a failing one returns at once and would leave
        // the name held for the next test.
        platform::NamedMutex::release(singleInstanceName);
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        // Six waits of 1000 ms make 6000, and 5900 leaves 100 ms of slack.
        QVERIFY2(ms >= 5900, qPrintable(QString::number(ms)));   // six attempts, a second apart
        QVERIFY(p.readAll().contains("Only one instance can be run at a time!"));
        // nothing reached the log file: the handler is not installed yet
        QVERIFY(!QDir(dataDir() + "/log").exists());
    }

    // A data folder that cannot be written ends the start at once, with a
    // word on standard error and a non-zero code instead of a silent 0.
    void unusableDataFolder_data()
    {
        QTest::addColumn<QString>("blocked");   // made a file instead of a folder
        QTest::newRow("data folder is a file") << "";
        QTest::newRow("log folder is a file") << "/log";
        QTest::newRow("eml folder is a file") << "/eml";
    }
    void unusableDataFolder()
    {
        QFETCH(QString, blocked);
        // Makes just the parent: for "/log" that is the data folder, so the file below can take
        // the place of the log folder.
        QDir().mkpath(QFileInfo(dataDir() + blocked).absolutePath());
        {
            QFile f(dataDir() + blocked);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // startIn() is not used, since merged channels would leave readAllStandardError() empty.
        QProcess p;
        p.setWorkingDirectory(QDir::tempPath());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(program, QStringList());
        QVERIFY(p.waitForStarted(10000));
        QVERIFY(p.waitForFinished(30000));
        // init() would not clear a file at dataDir(), as QDir::removeRecursively() does nothing
        // where there is no folder, and the next start would be blocked too.
        QFile::remove(dataDir() + blocked);
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 3);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(err.contains("Tavix cannot start: "), qPrintable(err));
        QVERIFY2(err.contains(dataDir() + blocked), qPrintable(err));
        // The log handler could not write its file either, and said so once.
        if (blocked == "/log")
            QCOMPARE(err.count("the log file cannot be written"), 1);
    }

    void secondInstanceGoesOnWhenFirstReleases()
    {
        QCOMPARE(platform::NamedMutex::tryCreate(singleInstanceName), platform::NamedMutex::Created);
        QProcess p;
        startIn(p, QDir::tempPath());
        // With attempts about a second apart, those near 0, 1 and 2 s fail and the one near 3 s
        // succeeds. The timer needs this process's event loop, so the wait below uses qWait()
        // instead of the blocking waitForFinished().
        QTimer::singleShot(2200, [] { platform::NamedMutex::release(singleInstanceName); });
        QElapsedTimer t;
        t.start();
        while (p.state() != QProcess::NotRunning && t.elapsed() < 30000)
            QTest::qWait(50);
        QCOMPARE(p.exitCode(), 0);
        // The clock started just after the timer was set, hence 2000 rather than 2200.
        QVERIFY(t.elapsed() >= 2000);
        QVERIFY(QDir(dataDir() + "/log").exists());
    }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
