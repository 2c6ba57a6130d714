// The store's write-ahead log: what another program sees of a store that is
// still open, a receiver killed in the middle of a batch, a GUI read beside a
// receiver's open batch, older stores switching, and stores where no log can
// be made.
//
// The test binary doubles as the writer and reader child processes:
//   tst_storeWal --writer <data folder> <account> <pause after n commits, 0: none>
//   tst_storeWal --reader <data folder> <account>
#include "storeTestSupport.h"

#include "public/DatabaseManager.h"
#include "thread/BatchCommitter.h"
#include "thread/ThreadPOP.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QTextStream>
#include <QThread>

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace storeTest;

namespace {

// Rows of the open batch when a paused writer waits for its end.
constexpr int kPausedRows = ThreadPOP::batchRule.rows - 10;

// Mail i of the writers: bodies of a few KB up to some hundred KB (rows that
// spill over many pages, so a torn write would show), each text derived
// from i so that a row can be checked column by column afterwards.
mail_message walMail(int i)
{
    mail_message m;
    resetMailMessageForReceive(m, QStringLiteral("wal-%1").arg(i, 6, 10, QLatin1Char('0')));
    m.qstrMailSenderNick = QStringLiteral("Sender %1").arg(i);
    m.qstrMailSenderComplete = QStringLiteral("Sender %1<s%1@example.org>").arg(i);
    m.qstrMailSubject = QStringLiteral("subject %1").arg(i);
    m.qstrMailDate = QStringLiteral("2026-01-02(Fri) 10:%1:00").arg(i % 60, 2, 10, QLatin1Char('0'));
    m.qstrMailReceiver = QStringLiteral("me<me@example.org>");
    m.qstrMailTextPlain = QStringLiteral("plain %1 ").arg(i).repeated(200 + i % 300);
    const int htmlRepeats = i % 25 == 0 ? 20000 : 2000 + (i * 37) % 3000;
    m.qstrMailContent = QStringLiteral("<p>%1</p>").arg(i).repeated(htmlRepeats);
    m.qstrMailSize = QStringLiteral("%1KB").arg(m.qstrMailContent.size() / 1024 + 1);
    m.qstrMailMessageID = QStringLiteral("<%1@wal.example.org>").arg(i);
    m.bMailReadFlag = i % 3 == 0;
    return m;
}

// Mail columns checked against walMail(), in this order.
const char kCheckedColumns[] = "mailid,subject,sendercomplete,textplain,content,size,messageid,readflag,boxtype";

QStringList expectedRow(int i)
{
    const mail_message m = walMail(i);
    return {m.qstrMailID, m.qstrMailSubject, m.qstrMailSenderComplete, m.qstrMailTextPlain, m.qstrMailContent,
            m.qstrMailSize, m.qstrMailMessageID, QString::number(int(m.bMailReadFlag)), m.qstrMailBoxType};
}

// The sqlite3 shell on a file; its output, or an empty text when it did not run.
QString shell(const QString& file, const QString& sql, QString* errors = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file, sql});
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000))
        return QString();
    if (errors)
        *errors = QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool haveShell()
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-version")});
    return p.waitForStarted(10000) && p.waitForFinished(10000) && p.exitCode() == 0;
}

// A store made the way older versions made them: rollback journal.
bool makeRollbackStore(const QString& account, int rows)
{
    if (!operateDB().createAccountStore(account, false))
        return false;
    operateDB::releaseThreadConnection(account);
    RawStore raw(account);
    if (!raw.exec(QStringLiteral("PRAGMA journal_mode=DELETE")))
        return false;
    for (int i = 0; i < rows; ++i) {
        if (!raw.exec(QStringLiteral("INSERT INTO mailInfoTable (mailid, subject, boxtype) VALUES (?, ?, 'INBOX')"),
                      {QStringLiteral("old-%1").arg(i), QStringLiteral("old %1").arg(i)}))
            return false;
    }
    return raw.value(QStringLiteral("PRAGMA journal_mode")).toString() == QLatin1String("delete");
}

// ---- child processes

// Receives mails as the POP3 receiver does (its batch rule, through the
// batch committer) and says after every commit how many rows are committed.
// With pauseAfter > 0 it stops kPausedRows into the batch after that many
// commits (more than the page cache holds, so the open batch has reached
// the log) and waits to be killed.
int runWriter(const QString& dataFolder, const QString& account, int pauseAfter)
{
    appDataPath = dataFolder;
    QTextStream out(stdout);
    operateDB store;
    AccountStoreBatches batches(store, account, QStringLiteral("writer batch:"), QStringLiteral("writer alone:"));
    if (!batches.isUsable())
        return 2;
    BatchCommitter committer(batches, ThreadPOP::batchRule, QStringLiteral("writer: "));
    int commits = 0;
    for (int i = 0; i < 20000; ++i) {
        if (!committer.store(walMail(i)))
            return 3;
        if (committer.uncommittedRows() == 0) {
            ++commits;
            out << "committed " << (i + 1) << "\n";
            out.flush();
        } else if (pauseAfter > 0 && commits == pauseAfter && committer.uncommittedRows() == kPausedRows) {
            out << "paused " << (i + 1) << "\n";
            out.flush();
            QThread::sleep(60);
            return 4;
        }
    }
    return 5;   // never killed
}

// Opens a store through operateDB (as a user that cannot write where the
// test says so) and prints its rows and its journal mode.
int runReader(const QString& dataFolder, const QString& account)
{
    // Root writes anywhere: the read-only cases need an ordinary user.
    if (geteuid() == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
            QTextStream(stdout) << "no-user\n";
            return 0;
        }
    }
    appDataPath = dataFolder;
    // A temporary folder below one the user may not enter proves nothing.
    if (!QFileInfo(operateDB::storeFilePath(account)).isReadable()) {
        QTextStream(stdout) << "no-user\n";
        return 0;
    }
    operateDB store;
    const QSqlDatabase db = store.getDatabase(account);
    QTextStream out(stdout);
    out << "open " << (db.isOpen() ? 1 : 0) << "\n";
    out << "rows " << store.getStringListBySql(account, QStringLiteral("SELECT mailid FROM mailInfoTable")).size()
        << "\n";
    QSqlQuery q(db);
    out << "mode " << (q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next() ? q.value(0).toString() : QStringLiteral("?"))
        << "\n";
    return 0;
}

struct WriterRun
{
    int lastCommitted = 0;   // the last "committed" line
    int paused = 0;          // rows stored when it paused, 0: it did not
    bool killed = false;
};

} // namespace

class TestStoreWal : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // Starts the writer child, SIGKILLs it once it has committed `commits`
    // batches (paused half-way through the next one, or while it runs on).
    WriterRun killWriter(const QString& account, int commits, bool pause)
    {
        WriterRun run;
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--writer"), appDataPath, account, QString::number(pause ? commits : 0)});
        if (!child.waitForStarted(10000))
            return run;
        int seen = 0;
        bool sent = false;
        auto readLines = [&]() {
            while (child.canReadLine()) {
                const QStringList w = QString::fromLatin1(child.readLine()).split(QLatin1Char(' '));
                if (w.value(0) == QLatin1String("committed")) {
                    run.lastCommitted = w.value(1).toInt();
                    ++seen;
                } else if (w.value(0) == QLatin1String("paused")) {
                    run.paused = w.value(1).toInt();
                }
            }
        };
        while (!sent && child.state() == QProcess::Running && child.waitForReadyRead(30000)) {
            readLines();
            if ((pause && run.paused) || (!pause && seen >= commits)) {
                ::kill(pid_t(child.processId()), SIGKILL);
                sent = true;
            }
        }
        child.waitForFinished(30000);
        readLines();
        run.killed = sent && child.exitStatus() == QProcess::CrashExit;
        return run;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        appDataPath = m_dir.path();
        if (!haveShell())
            QFAIL("the sqlite3 shell is needed (scripts/setup.sh installs it)");
    }

    // Committed rows sit in the log until a checkpoint; the shell reads them
    // while the store's connection is still open.
    void shellReadsWhileWriterIsOpen()
    {
        const QString account = QStringLiteral("open@example.org");
        QVERIFY(operateDB().createAccountStore(account, false));
        operateDB store;
        {
            AccountStoreBatches batches(store, account, QStringLiteral("b:"), QStringLiteral("a:"));
            QVERIFY(batches.isUsable());
            BatchCommitter committer(batches, ThreadPOP::batchRule, QStringLiteral("test: "));
            for (int i = 0; i < 250; ++i) {
                mail_message m;
                resetMailMessageForReceive(m, QStringLiteral("open-%1").arg(i, 3, 10, QLatin1Char('0')));
                m.qstrMailSubject = QStringLiteral("s%1").arg(i);
                m.qstrMailSenderComplete = QStringLiteral("a<a@x.org>");
                QVERIFY(committer.store(m));
            }
        }
        mail_message alone;
        resetMailMessageForReceive(alone, QStringLiteral("open-alone"));
        alone.qstrMailSenderComplete = QStringLiteral("a<a@x.org>");
        QVERIFY(store.insertMailIntoLocalDB(alone, account, QStringLiteral("alone:")));
        QVERIFY(store.getDatabase(account).isOpen());   // still open

        const QString file = operateDB::storeFilePath(account);
        QVERIFY(QFileInfo(file + "-wal").size() > 0);
        QString errors;
        QCOMPARE(shell(file,
                       "PRAGMA journal_mode; SELECT count(*), max(subject) FROM mailInfoTable;"
                       " SELECT count(*) FROM mailInfoTable WHERE mailid='open-alone';",
                       &errors),
                 QStringLiteral("wal\n251|s99\n1"));
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
        // The rows are in the log: the file alone does not have them.
        const QString lone = m_dir.filePath(QStringLiteral("lone.db"));
        QVERIFY(QFile::copy(file, lone));
        QVERIFY(shell(lone, "SELECT count(*) FROM mailInfoTable;") != QLatin1String("251"));
    }

    // A receiver killed mid-batch: the file is whole, it stays in WAL mode,
    // every committed batch is there and the killed one is absent or
    // complete, and each row holds exactly what was written.
    void writerKilledMidBatch_data()
    {
        QTest::addColumn<int>("commits");
        QTest::addColumn<bool>("pause");
        QTest::newRow("late in the second batch") << 1 << true;
        QTest::newRow("late in the eighth batch") << 7 << true;
        QTest::newRow("wherever it is after five batches") << 5 << false;
    }
    void writerKilledMidBatch()
    {
        QFETCH(int, commits);
        QFETCH(bool, pause);
        const QString account = QStringLiteral("killed%1%2@example.org").arg(commits).arg(pause);
        QVERIFY(operateDB().createAccountStore(account, false));
        operateDB::releaseThreadConnection(account);

        const WriterRun run = killWriter(account, commits, pause);
        QVERIFY2(run.killed, "the writer was not killed");
        QVERIFY(run.lastCommitted >= commits * ThreadPOP::batchRule.rows);
        if (pause)
            QCOMPARE(run.paused, run.lastCommitted + kPausedRows);

        const QString file = operateDB::storeFilePath(account);
        QString errors;
        QCOMPARE(shell(file, "PRAGMA integrity_check; PRAGMA journal_mode;", &errors),
                 QStringLiteral("ok\nwal"));
        QVERIFY2(errors.isEmpty(), qPrintable(errors));

        RawStore raw(account);
        QSqlQuery q(raw.db());
        q.setForwardOnly(true);
        QVERIFY(q.exec(QStringLiteral("SELECT %1 FROM mailInfoTable ORDER BY mailid").arg(kCheckedColumns)));
        int rows = 0;
        while (q.next()) {
            QStringList got;
            for (int c = 0; c < q.record().count(); ++c)
                got << q.value(c).toString();
            const QStringList want = expectedRow(rows);
            if (got != want) {
                int c = 0;
                while (c < want.size() && got.value(c) == want.at(c))
                    ++c;
                QFAIL(qPrintable(QStringLiteral("row %1 (%2) differs in column %3")
                                     .arg(rows).arg(got.value(0)).arg(c)));
            }
            ++rows;
        }
        QVERIFY(rows >= run.lastCommitted);
        QCOMPARE(rows % ThreadPOP::batchRule.rows, 0);
        if (pause)
            QCOMPARE(rows, run.lastCommitted);   // the open batch is gone
        else
            QVERIFY(rows <= run.lastCommitted + ThreadPOP::batchRule.rows);
    }

    // The GUI reads while a receiver holds a batch so large that it can no
    // longer keep it in memory (a rollback journal would lock readers out
    // until the commit): the reader sees the committed rows at once and
    // never "database is locked"; after the commit it sees the batch.
    void guiReadsBesideOpenBatch()
    {
        const QString account = QStringLiteral("reader@example.org");
        QVERIFY(operateDB().createAccountStore(account, false));
        operateDB store;
        for (int i = 0; i < 10; ++i)
            QVERIFY(store.insertMailIntoLocalDB(walMail(100000 + i), account, QStringLiteral("seed:")));

        QAtomicInt batchHeld(0);
        QAtomicInt release(0);
        int stored = 0;
        QThread* receiver = QThread::create([&] {
            operateDB workerStore;
            AccountStoreBatches batches(workerStore, account, QStringLiteral("b:"), QStringLiteral("a:"));
            BatchCommitter committer(batches, ThreadPOP::batchRule, QStringLiteral("receiver: "));
            for (int i = 0; i < ThreadPOP::batchRule.rows - 1; ++i)
                stored += committer.store(walMail(i)) ? 1 : 0;
            batchHeld = committer.uncommittedRows();
            while (!release.loadAcquire())
                QThread::msleep(5);
            committer.finish();
        });
        receiver->start();
        QTRY_VERIFY_WITH_TIMEOUT(batchHeld.loadAcquire() != 0, 60000);
        QCOMPARE(batchHeld.loadAcquire(), ThreadPOP::batchRule.rows - 1);

        LogCapture log(LogCapture::AlsoForward);
        DatabaseManager lists;
        int listed = 0;
        {
            QSqlQuery q = lists.getDataFromDBByBoxType(
                account, operateDB::currentThreadSuffix(),
                QStringLiteral("SELECT mailid, subject FROM mailInfoTable WHERE boxtype = ?"), QStringLiteral("list:"),
                {mailboxInbox});
            while (q.next())
                ++listed;
            QVERIFY2(!q.lastError().isValid(), qPrintable(q.lastError().text()));
        }
        QCOMPARE(listed, 10);
        int unread = 0;
        for (int i = 0; i < 10; ++i)
            unread += walMail(100000 + i).bMailReadFlag ? 0 : 1;
        QCOMPARE(lists.getVariantFromDBBySql(account, operateDB::currentThreadSuffix(),
                                             QStringLiteral("SELECT count(*) FROM mailInfoTable WHERE readflag = ?"),
                                             {false})
                     .toInt(),
                 unread);
        QCOMPARE(store.getMailRecordByMailID(account, walMail(100003).qstrMailID).value("subject").toString(),
                 walMail(100003).qstrMailSubject);
        QVERIFY2(!log.any(QStringLiteral("locked")), qPrintable(log.all().join('\n')));

        release = 1;
        QVERIFY(receiver->wait(60000));
        delete receiver;
        QCOMPARE(stored, ThreadPOP::batchRule.rows - 1);
        QCOMPARE(store.getStringListBySql(account, QStringLiteral("SELECT mailid FROM mailInfoTable")).size(),
                 10 + ThreadPOP::batchRule.rows - 1);
    }

    // A store of an older version (rollback journal) switches on the first
    // open of any thread and keeps its rows; each connection commits with
    // synchronous=NORMAL.
    void olderStoreSwitches_data()
    {
        QTest::addColumn<bool>("worker");
        QTest::newRow("first opened by the GUI thread") << false;
        QTest::newRow("first opened by a worker") << true;
    }
    void olderStoreSwitches()
    {
        QFETCH(bool, worker);
        const QString account = QStringLiteral("older%1@example.org").arg(worker);
        QVERIFY(makeRollbackStore(account, 3));
        const QString file = operateDB::storeFilePath(account);
        QCOMPARE(shell(file, "PRAGMA journal_mode;"), QStringLiteral("delete"));

        int synchronous = -1;
        int rows = -1;
        auto open = [&] {
            operateDB store;
            QSqlQuery q(store.getDatabase(account));
            if (q.exec(QStringLiteral("PRAGMA synchronous")) && q.next())
                synchronous = q.value(0).toInt();
            rows = store.getStringListBySql(account, QStringLiteral("SELECT mailid FROM mailInfoTable")).size();
        };
        if (worker) {
            QThread* t = QThread::create(open);
            t->start();
            QVERIFY(t->wait(20000));
            delete t;
        } else {
            open();
        }
        QCOMPARE(synchronous, 1);   // NORMAL
        QCOMPARE(rows, 3);
        QCOMPARE(shell(file, "PRAGMA journal_mode; SELECT count(*) FROM mailInfoTable;"), QStringLiteral("wal\n3"));
    }

    // Deleting a store that is open (a receiver still has it) leaves no log
    // behind that a new store of the same account would take for its own.
    void removedStoreLeavesNoLog()
    {
        const QString account = QStringLiteral("removed@example.org");
        QVERIFY(operateDB().createAccountStore(account, false));
        operateDB store;
        for (int i = 0; i < 20; ++i)
            QVERIFY(store.insertMailIntoLocalDB(walMail(i), account, QStringLiteral("seed:")));
        const QString file = operateDB::storeFilePath(account);
        const QDir folder = QFileInfo(file).absoluteDir();
        QVERIFY(QFileInfo(file + "-wal").size() > 0);

        QVERIFY(operateDB::removeStoreFiles(file));
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), QStringList());
        operateDB::releaseThreadConnection(account);

        QVERIFY(operateDB().createAccountStore(account, false));
        QCOMPARE(store.getStringListBySql(account, QStringLiteral("SELECT mailid FROM mailInfoTable")), QStringList());
        QCOMPARE(shell(file, "PRAGMA integrity_check;"), QStringLiteral("ok"));
    }

    // Where the log cannot be made the store opens in its old mode: rows
    // readable, a log line says why, nothing fails.
    void noLogWhereNothingMayBeWritten_data()
    {
        QTest::addColumn<bool>("folderReadOnly");
        QTest::newRow("read-only folder, writable file") << true;
        QTest::newRow("read-only file") << false;
    }
    void noLogWhereNothingMayBeWritten()
    {
        QFETCH(bool, folderReadOnly);
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tavix-ro-XXXXXX"));
        QVERIFY(dir.isValid());
        appDataPath = dir.path();
        const QString account = QStringLiteral("ro@example.org");
        QVERIFY(makeRollbackStore(account, 4));
        const QString file = operateDB::storeFilePath(account);
        const QString folder = QFileInfo(file).absolutePath();
        QVERIFY(!QFileInfo::exists(file + "-journal"));
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), folderReadOnly ? 0666 : 0444), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), folderReadOnly ? 0555 : 0777), 0);

        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--reader"), dir.path(), account});
        QVERIFY(child.waitForFinished(30000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        const QString err = QString::fromUtf8(child.readAllStandardError());
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        appDataPath = m_dir.path();
        if (out.startsWith(QLatin1String("no-user")))
            QSKIP("cannot run the reader as an ordinary user that reaches the store");
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(out, QStringLiteral("open 1\nrows 4\nmode delete\n"));
        QVERIFY2(err.contains(QStringLiteral("write-ahead log not possible")), qPrintable(err));
        QVERIFY(!QFileInfo::exists(file + "-wal"));
    }
};

int main(int argc, char** argv)
{
    if (argc == 5 && qstrcmp(argv[1], "--writer") == 0) {
        QCoreApplication app(argc, argv);
        return runWriter(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), atoi(argv[4]));
    }
    if (argc == 4 && qstrcmp(argv[1], "--reader") == 0) {
        QCoreApplication app(argc, argv);
        return runReader(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    TestStoreWal test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_storeWal.moc"
