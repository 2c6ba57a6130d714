/*
 * Checks the start-up steps one at a time inside the test process, from making the data folders
 * and carrying over an installer's files to reading the settings, the instance lock and the crash
 * dump. init() gives each test an empty install folder and no data folder; most tests then write
 * files, call one start-up function and read back the result. appDataPath is a shared global that
 * checkAppDataFolders() sets, so the migration tests call that before they build paths from it.
 * The crash test runs this same executable again, and main() sends that child to crashChild()
 * instead of the tests.
 */
#include "encryption/opensslProviders.h"
#include "platform/crashHandler.h"
#include "platform/desktopEnv.h"
#include "platform/singleInstance.h"
#include "public/constants.h"
#include "public/installPaths.h"
#include "public/installSettings.h"
#include "public/startup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Makes missing parent folders and replaces old content. The file is closed on return, so the code
// under test sees all of the data. A failed open ends this helper, not the calling test.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// The marker keeps a file that is absent apart from one that is empty, and shows up in the message
// of a failed QCOMPARE.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
    QTemporaryDir install;   // stands for the folder beside the program

private slots:
    // Runs before every test function and every data row, so no row sees files of the one before.
    void init()
    {
        QVERIFY(install.isValid());
        setInstallDir(install.path());
        // This removes the folder itself as well, so the next line makes it again under the same
        // path and the path given to setInstallDir() stays right.
        QDir(install.path()).removeRecursively();
        QDir().mkpath(install.path());
        // The location lies under HOME, so the tests must run with a HOME of their own.
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    }

    void cleanupTestCase() { setInstallDir(QString()); }

    // Without a data folder "tmp" is never emptied: the path would be the
    // system's own /tmp (or a folder relative to the working directory).
    void tmpNotEmptiedWithoutDataFolder_data()
    {
        QTest::addColumn<QString>("dataFolder");
        QTest::newRow("empty") << QString();
        QTest::newRow("relative") << QStringLiteral(".");
    }
    // Two files act as bait, one in the real /tmp and one in "tmp" under the working directory.
    // Emptying either folder would delete its bait and fail the test.
    void tmpNotEmptiedWithoutDataFolder()
    {
        QFETCH(QString, dataFolder);
        QTemporaryDir cwd;
        QVERIFY(cwd.isValid());
        QVERIFY(QDir(cwd.path()).mkpath(QStringLiteral("tmp")));
        QFile relative(cwd.path() + QStringLiteral("/tmp/keep.eml"));
        QVERIFY(relative.open(QIODevice::WriteOnly));
        relative.close();
        QTemporaryFile system(QStringLiteral("/tmp/tavix-keep-XXXXXX"));
        // The XXXXXX is replaced on opening, so fileName() is the real path from here on.
        QVERIFY(system.open());
        const QString before = QDir::currentPath();
        const QString savedData = appDataPath;
        QVERIFY(QDir::setCurrent(cwd.path()));
        appDataPath = dataFolder;
        emptyTmpFolder();
        // The path and the working directory are put back before the checks, since a failing check
        // returns at once and later tests would inherit them.
        appDataPath = savedData;
        QDir::setCurrent(before);
        QVERIFY(QFile::exists(system.fileName()));
        QVERIFY(relative.exists());
    }

    void foldersOnFirstStart()
    {
        // The file sits one folder down, so the check below also shows that the template copy goes
        // into subfolders.
        writeFile(install.path() + "/template/view/mail.html", "<html/>");
        checkAppDataFolders();
        QCOMPARE(appDataPath, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
        QVERIFY(appDataPath.startsWith(QDir::homePath()));   // the isolated HOME of the test
        for (const char* sub : {"Accounts", "Download", "eml", "tmp", "template"})
            QVERIFY2(QDir(appDataPath + "/" + sub).exists(), sub);
        QCOMPARE(readFile(appDataPath + "/template/view/mail.html"), QByteArray("<html/>"));
        // Unlike the others, this folder is made in the install folder.
        QVERIFY(QDir(install.path() + "/papers").exists());
    }

    // The first call copies the template, the second finds one already there and leaves it, even
    // though the content differs. Replacing it is the work of syncInstallData().
    void outdatedTemplateNotCopiedWithoutMigration()
    {
        writeFile(install.path() + "/template/a.html", "new");
        checkAppDataFolders();
        writeFile(appDataPath + "/template/a.html", "old");
        checkAppDataFolders();
        QCOMPARE(readFile(appDataPath + "/template/a.html"), QByteArray("old"));
    }

    void migrationMatrix_data()
    {
        QTest::addColumn<bool>("needSync");
        QTest::newRow("flag set") << true;
        QTest::newRow("flag absent") << false;
    }

    // With the flag set, account b is added and the template is replaced, while account a and the
    // account list keep the user's content. Without the flag all four stay as they were.
    void migrationMatrix()
    {
        QFETCH(bool, needSync);
        // Must come first: it sets appDataPath, which the paths of the user's files below are
        // built from.
        checkAppDataFolders();
        // installer's copy
        writeFile(install.path() + "/Accounts/a@x.com/AccountDB", "installer-a");
        writeFile(install.path() + "/Accounts/b@y.com/AccountDB", "installer-b");
        writeFile(install.path() + "/template/t.html", "installer-template");
        writeFile(install.path() + "/loginAccount.txt", "\nb@y.com\n");
        // what the user already has
        writeFile(appDataPath + "/Accounts/a@x.com/AccountDB", "user-a");
        writeFile(appDataPath + "/template/t.html", "user-template");
        writeFile(appDataPath + "/loginAccount.txt", "\na@x.com\n");
        // The QSettings object writes its file when it is destroyed, so the block has to end
        // before syncInstallData() reads the flag.
        if (needSync) {
            QSettings c(appDataPath + "/config.ini", QSettings::IniFormat);
            c.setValue("Common/needSync", true);
        }

        syncInstallData();

        QCOMPARE(readFile(appDataPath + "/Accounts/a@x.com/AccountDB"), QByteArray("user-a"));
        QCOMPARE(readFile(appDataPath + "/Accounts/b@y.com/AccountDB"),
                 needSync ? QByteArray("installer-b") : QByteArray("<missing>"));
        QCOMPARE(readFile(appDataPath + "/template/t.html"),
                 needSync ? QByteArray("installer-template") : QByteArray("user-template"));
        QCOMPARE(readFile(appDataPath + "/loginAccount.txt"), QByteArray("\na@x.com\n"));
        QSettings c(appDataPath + "/config.ini", QSettings::IniFormat);
        QCOMPARE(c.value("Common/needSync", false).toBool(), needSync);   // never reset here
    }

    // The other half of the rule in migrationMatrix(): the installer's list is taken when the user
    // has none.
    void migrationCopiesAccountListWhenMissing()
    {
        checkAppDataFolders();
        writeFile(install.path() + "/loginAccount.txt", "\nb@y.com\n");
        // The temporary is destroyed at the end of the statement, which puts the flag on disk
        // before the next call.
        QSettings(appDataPath + "/config.ini", QSettings::IniFormat).setValue("Common/needSync", true);
        syncInstallData();
        QCOMPARE(readFile(appDataPath + "/loginAccount.txt"), QByteArray("\nb@y.com\n"));
    }

    // The last argument decides about files that exist in the target: false keeps them, true
    // replaces them. Keeping one is not a failure, so both calls return true.
    void copyKeepsOrReplacesExisting()
    {
        const QString src = install.path() + "/src";
        const QString dst = install.path() + "/dst";
        writeFile(src + "/a.txt", "A");
        writeFile(src + "/b.txt", "B");
        writeFile(src + "/sub/c.txt", "C");
        writeFile(dst + "/b.txt", "old");
        QVERIFY(copyDirectoryFiles(src, dst, false));   // b is kept, the rest is copied
        QCOMPARE(readFile(dst + "/a.txt"), QByteArray("A"));
        QCOMPARE(readFile(dst + "/b.txt"), QByteArray("old"));
        QCOMPARE(readFile(dst + "/sub/c.txt"), QByteArray("C"));
        QVERIFY(copyDirectoryFiles(src, dst, true));
        QCOMPARE(readFile(dst + "/b.txt"), QByteArray("B"));
    }

    // An installer's store whose newest rows are still in its log: the copy
    // has them, and nothing the target had beside it survives. A store the
    // user keeps gets no log from the installer.
    void copyCarriesStoreLog()
    {
        checkAppDataFolders();
        const QString fresh = QStringLiteral("/Accounts/new@x.com/AccountDB");
        const QString kept = QStringLiteral("/Accounts/kept@x.com/AccountDB");
        // SQLite creates the store file but not the folder it lies in.
        QDir().mkpath(QFileInfo(install.path() + fresh).absolutePath());
        {
            // The named connection stays open after this block, although the local handles are
            // gone. Closing it would make SQLite move the log into the store and delete it, and
            // there would be no log left to copy.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("installer"));
            db.setDatabaseName(install.path() + fresh);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("PRAGMA journal_mode=WAL") && q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("wal"));
            QVERIFY(q.exec("CREATE TABLE t (x)"));
            QVERIFY(q.exec("INSERT INTO t VALUES (1), (2), (3)"));
        }
        // Confirms the starting point: the rows are in the log when the copy is made.
        QVERIFY(QFileInfo(install.path() + fresh + "-wal").size() > 0);
        // SQLite looks for a journal of this name when it opens the store, so an old one must not
        // stay beside the new copy.
        writeFile(appDataPath + fresh + "-journal", "left from an older store");
        writeFile(install.path() + kept, "installer-kept");
        writeFile(install.path() + kept + "-wal", "installer-log");
        writeFile(appDataPath + kept, "user-kept");
        QSettings(appDataPath + "/config.ini", QSettings::IniFormat).setValue("Common/needSync", true);

        syncInstallData();
        // Passing false fetches the connection without opening it. It has to be closed and its
        // handles gone before removeDatabase().
        QSqlDatabase::database(QStringLiteral("installer"), false).close();
        QSqlDatabase::removeDatabase(QStringLiteral("installer"));

        // Both checks come before the copy is opened, because opening a store in WAL mode makes a
        // new "-shm" file.
        QVERIFY(!QFile::exists(appDataPath + fresh + "-journal"));
        QVERIFY(!QFile::exists(appDataPath + fresh + "-shm"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("copy"));
            db.setDatabaseName(appDataPath + fresh);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("SELECT count(*) FROM t") && q.next());
            // Three rows prove that the log came along with the store.
            QCOMPARE(q.value(0).toInt(), 3);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("copy"));
        QCOMPARE(readFile(appDataPath + kept), QByteArray("user-kept"));
        // A log from another store must not end up beside the one the user keeps.
        QVERIFY(!QFile::exists(appDataPath + kept + "-wal"));
    }

    // The entries are taken as a.txt, b, c.txt. The first is copied and stays, the second fails,
    // and the third is never reached: there is no undo, and the result is false.
    void copyStopsAtFirstFailure()
    {
        const QString src = install.path() + "/src";
        const QString dst = install.path() + "/dst";
        writeFile(src + "/a.txt", "A");
        writeFile(src + "/b/x.txt", "X");   // "b" is a file in the target: the folder cannot be made
        writeFile(src + "/c.txt", "C");
        writeFile(dst + "/b", "a file");
        QVERIFY(!copyDirectoryFiles(src, dst, true));
        QCOMPARE(readFile(dst + "/a.txt"), QByteArray("A"));
        QVERIFY(!QFile::exists(dst + "/c.txt"));
    }

    // A single missing folder is made, as "sub" is in copyKeepsOrReplacesExisting(), but here the
    // parents are missing too, and that counts as a failure.
    void copyFailsWhenTargetCannotBeMade()
    {
        writeFile(install.path() + "/src/a.txt", "A");
        QVERIFY(!copyDirectoryFiles(install.path() + "/src", install.path() + "/no/such/parent/dst", true));
    }

    void installSettings_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("valid");
        QTest::newRow("8 ascii") << "Ab3$efg!" << true;
        QTest::newRow("7") << "Abcdefg" << false;
        QTest::newRow("9") << "Abcdefghi" << false;
        // Eight characters but nine bytes in UTF-8, so a check of the character count alone would
        // let it pass.
        QTest::newRow("non ascii") << QString::fromUtf8("Abcdef\u00e9g") << false;
        QTest::newRow("empty") << "" << false;
    }

    // A bad key makes the load fail, yet the host addresses are still taken over. The account
    // server gains a closing slash, the update host's own slash is not doubled, and the web host
    // gets one before "Uploads".
    void installSettings()
    {
        QFETCH(QString, key);
        QFETCH(bool, valid);
        const QString path = install.path() + "/installation.ini";
        {
            QSettings ini(path, QSettings::IniFormat);
            ini.setValue("Hosts/AccountServer", "https://127.0.0.1:10443/MailServer");
            ini.setValue("Hosts/UpdateHost", "https://127.0.0.1:10444/");
            ini.setValue("Hosts/WebHost", "http://127.0.0.1:10080");
            ini.setValue("Keys/SettingKey", key);
        }
        // The message has to be announced before the call. QTest also fails the test if it never
        // arrives, so the error report itself is checked.
        if (!valid)
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("installation settings"));
        QCOMPARE(InstallSettings::loadFromFile(path), valid);
        // The valid row runs first, so the empty value in later rows shows that a failed load
        // clears the key from before.
        QCOMPARE(defaultSettingKey, valid ? key : QString());
        QCOMPARE(InstallSettings::current().accountServer, QString("https://127.0.0.1:10443/MailServer/"));
        QCOMPARE(versionIniUrl, QString("https://127.0.0.1:10444/pc/personal_version.ini"));
        QCOMPARE(networkIniUrl, QString("http://127.0.0.1:10080/Uploads/network.ini"));
    }

    // The one bound on a silent peer: a positive number of milliseconds,
    // else the 30 s it has without the key.
    void stallLimitSetting_data()
    {
        // An invalid QVariant means that the key is not written at all, which differs from writing
        // "0".
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<int>("limit");
        QTest::newRow("absent") << QVariant() << 30000;
        QTest::newRow("1.5 s") << QVariant(QStringLiteral("1500")) << 1500;
        QTest::newRow("zero") << QVariant(QStringLiteral("0")) << 30000;
        QTest::newRow("negative") << QVariant(QStringLiteral("-5")) << 30000;
        // The text must be a number as a whole: "30s" gives the default of 30000, not 30.
        QTest::newRow("no number") << QVariant(QStringLiteral("30s")) << 30000;
    }

    void stallLimitSetting()
    {
        QFETCH(QVariant, written);
        QFETCH(int, limit);
        const QString path = install.path() + "/stall.ini";
        QFile::remove(path);
        {
            QSettings ini(path, QSettings::IniFormat);
            ini.setValue("Keys/SettingKey", "Ab3$efg!");
            if (written.isValid())
                ini.setValue("Network/TransferStallTimeoutMs", written);
        }
        QCOMPARE(InstallSettings::readFile(path).transferStallTimeoutMs, limit);
    }

    // Keeps the shipped sample loadable, and its limit equal to the default. A file that does not
    // exist gives settings that are not valid.
    void sampleSettingsFileIsValid()
    {
        QVERIFY(InstallSettings::readFile(QStringLiteral(TAVIX_SOURCE_DIR "/resources/installation.ini.sample")).isValid());
        QCOMPARE(InstallSettings::readFile(QStringLiteral(TAVIX_SOURCE_DIR "/resources/installation.ini.sample"))
                     .transferStallTimeoutMs,
                 30000);
        QVERIFY(!InstallSettings::readFile(install.path() + "/missing.ini").isValid());
    }

    void desSelfTest()
    {
        // The order matters: OpenSSL 3 keeps single DES in its legacy provider, so the self-test
        // needs the providers loaded first.
        QVERIFY(loadOpenSslProviders());
        QVERIFY(desEcbSelfTest());
    }

    void guardSemantics()
    {
        const QString name = "tavix-test-guard";
        QCOMPARE(platform::NamedMutex::tryCreate(name), platform::NamedMutex::Created);
        // a second holder in another process sees it present
        QProcess flock;
        // With -n the flock tool does not wait: it exits with 1 if the lock is held, else it runs
        // "true" and exits with 0. It must be installed for this test.
        flock.start("flock", {"-n", platform::NamedMutex::lockFilePath(name), "true"});
        QVERIFY(flock.waitForFinished(5000));
        QCOMPARE(flock.exitCode(), 1);
        platform::NamedMutex::release(name);
        flock.start("flock", {"-n", platform::NamedMutex::lockFilePath(name), "true"});
        QVERIFY(flock.waitForFinished(5000));
        QCOMPARE(flock.exitCode(), 0);
    }

    // The crash happens in a child process, as it would otherwise end the test run. The folder for
    // the dump is passed in an environment variable.
    void crashLeavesDumpFile()
    {
        QTemporaryDir data;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TAVIX_CRASH_DATA", data.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {"--crash-child"});
        QVERIFY(child.waitForFinished(30000));
        // The handler must let the process die of the signal after writing the dump, not turn the
        // crash into a normal exit.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        const QString day = QDate::currentDate().toString("yyyy-MM-dd");
        const QDir dumpDir(data.path() + "/dmp/" + day);
        const QStringList dumps = dumpDir.entryList({"*.dmp"}, QDir::Files);
        QCOMPARE(dumps.size(), 1);
        // A name such as 2024-03-04_10-11-12.dmp, in a folder named after the day.
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.dmp$").match(dumps.first()).hasMatch());
        const QByteArray dump = readFile(dumpDir.filePath(dumps.first()));
        QVERIFY(dump.contains("errCode: SIGSEGV (11)"));
        QVERIFY(dump.contains("errAddr: 10"));            // the faulting address 0x10
        QVERIFY(dump.contains("backtrace:\n"));
        QVERIFY(dump.split('\n').size() > 6);             // some frames
    }
};

// The handler and both dump paths must be in place before the fault. The return is reached only if
// the write does not crash, and then the parent's CrashExit check fails.
static int crashChild()
{
    appDataPath = qEnvironmentVariable("TAVIX_CRASH_DATA");
    installApplicationCrashHandler();
    setCrashDumpBaseFolder(appDataPath);
    QBreakpadHandler::instance()->setDumpPath(dumpFolderOfToday(appDataPath));
    // volatile keeps the compiler from dropping the write. Address 0x10 lies in the first page,
    // which is normally not mapped, so writing there raises SIGSEGV.
    volatile uintptr_t address = 0x10;
    *reinterpret_cast<volatile int*>(address) = 1;
    return 0;
}

int main(int argc, char** argv)
{
    // Handled before QTest::qExec(), which installs handlers of its own for fatal signals and
    // would not know this option.
    if (argc > 1 && qstrcmp(argv[1], "--crash-child") == 0)
        return crashChild();
    QCoreApplication app(argc, argv);
    TestStartup t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_startup.moc"
