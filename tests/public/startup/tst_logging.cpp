/*
 * Checks the log writer at two levels: formatLogLine, which builds one line as text, and
 * outputMessage, the Qt message handler that puts lines into the day's file below appDataPath. The
 * format tests compare strings with a fixed time; the others send messages and read the file back.
 * They cover dropped messages, the size limit, other days' files, concurrent writers and a log
 * that cannot be written. Since the tests share one temporary folder, init clears its log folder
 * before each test and each data row.
 */
#include "public/constants.h"
#include "public/logging.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

class TestLogging : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

    // A missing file and an empty one both come back as an empty array, which droppedMessages
    // relies on to see that nothing was written.
    QByteArray readToday() const
    {
        QFile f(logFilePath(QDate::currentDate()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static void emitLine(QtMsgType type, const char* function, const QString& msg)
    {
        QMessageLogContext ctx("/some/folder/sourceFile.cpp", 42, function, "default");
        outputMessage(type, ctx, msg);
    }

private slots:
    void init()
    {
        QVERIFY(dir.isValid());
        // Set again each time because withoutDataFolderNothingGoesToRoot clears it.
        appDataPath = dir.path();
        // Removes a folder only. A plain file named "log" would stay, so a test that creates one
        // has to delete it itself.
        QDir(dir.path() + "/log").removeRecursively();
    }

    void lineFormat_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("expected");
        // FUNC holds what follows the "::", here slotPushButtonOKClicked(bool), and the full
        // signature follows after the dash. The (T) in the expected texts stands for the time,
        // which lineFormat fills in.
        const QString sig = "void MailClient::slotPushButtonOKClicked(bool)";
        QTest::newRow("debug") << int(QtDebugMsg) << sig
            << "Debug: File:(sourceFile.cpp) Line:(42) FUNC(slotPushButtonOKClicked(bool))-" + sig + " hello (T)";
        QTest::newRow("warning") << int(QtWarningMsg) << sig
            << "Warning: File:(sourceFile.cpp) Line:(42) FUNC(slotPushButtonOKClicked(bool))-" + sig + " hello (T)";
        QTest::newRow("critical") << int(QtCriticalMsg) << sig
            << "Critical: File:(sourceFile.cpp) Line:(42) FUNC(slotPushButtonOKClicked(bool))-" + sig + " hello (T)";
        // Harmless to the test run, because formatLogLine just returns text; it is Qt's own
        // handling of a fatal message that ends the program.
        QTest::newRow("fatal") << int(QtFatalMsg) << sig
            << "Fatal: File:(sourceFile.cpp) Line:(42) FUNC(slotPushButtonOKClicked(bool))-" + sig + " hello (T)";
        // The info type gets "Err" without the colon that the other four labels have.
        QTest::newRow("info is Err") << int(QtInfoMsg) << sig
            << "Err File:(sourceFile.cpp) Line:(42) FUNC(slotPushButtonOKClicked(bool))-" + sig + " hello (T)";
        // Without a "::" there is nothing to cut off, so the whole signature appears twice.
        QTest::newRow("no colon") << int(QtDebugMsg) << "int main(int, char**)"
            << "Debug: File:(sourceFile.cpp) Line:(42) FUNC(int main(int, char**))-int main(int, char**) hello (T)";
    }

    void lineFormat()
    {
        QFETCH(int, type);
        QFETCH(QString, function);
        QFETCH(QString, expected);
        // Single-digit parts show the padding: 9 March, 7:05:03 must become 2026-03-09 07:05:03.
        const QDateTime when(QDate(2026, 3, 9), QTime(7, 5, 3));
        // A named variable, because the pointer passed on must stay valid for the whole
        // formatLogLine call.
        const QByteArray fn = function.toUtf8();
        const QString line = formatLogLine(QtMsgType(type), "/some/folder/sourceFile.cpp", 42, fn.constData(),
                                           "hello", when);
        QCOMPARE(line, QString(expected).replace("(T)", "(2026-03-09 07:05:03)"));
    }

    // Qt's own messages come without a file: the line names where they
    // come from instead of leaving the fields empty.
    void lineWithoutContext_data()
    {
        // A byte array can be null, which the test turns into a null pointer for the row without a
        // category.
        QTest::addColumn<QByteArray>("category");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Qt's default category") << QByteArray("default")
                                               << "Warning: File:(Qt) Line:(0) FUNC()- hello (T)";
        QTest::newRow("no category") << QByteArray() << "Warning: File:(Qt) Line:(0) FUNC()- hello (T)";
        QTest::newRow("a named category") << QByteArray("qt.webenginecontext")
                                          << "Warning: File:(qt.webenginecontext) Line:(0) FUNC()- hello (T)";
    }

    void lineWithoutContext()
    {
        QFETCH(QByteArray, category);
        QFETCH(QString, expected);
        const QDateTime when(QDate(2026, 3, 9), QTime(7, 5, 3));
        // constData() of a null array still points to an empty string, so the null pointer has to
        // be passed explicitly.
        const QString line = formatLogLine(QtWarningMsg, nullptr, 0, nullptr, "hello", when,
                                           category.isNull() ? nullptr : category.constData());
        QCOMPARE(line, QString(expected).replace("(T)", "(2026-03-09 07:05:03)"));
    }

    // This very file is compiled like every other one of the project: its
    // own messages reach the handler with their context in any build type.
    void ownMessagesCarryContext()
    {
        // Installed around a single message, so that little else can reach the log file; nullptr
        // brings back Qt's default handler.
        qInstallMessageHandler(outputMessage);
        qDebug("context check");
        qInstallMessageHandler(nullptr);
        const QString text = QString::fromUtf8(readToday());
        // The line number must start with 1 to 9, so a missing context, which gives 0, fails. Qt
        // leaves the context out of release builds unless QT_MESSAGELOGCONTEXT is defined.
        QVERIFY2(text.contains(QRegularExpression(
                     "Debug: File:\\(tst_logging\\.cpp\\) Line:\\([1-9][0-9]*\\) FUNC\\(ownMessagesCarryContext\\(\\)\\)")),
                 qPrintable(text));
    }

    void writesCrLfLinesToTodaysFile()
    {
        emitLine(QtDebugMsg, "void f()", QString::fromUtf8("erste Zeile \u4e2d\u6587"));
        emitLine(QtWarningMsg, "void f()", "second");
        const QByteArray data = readToday();
        // Splitting at LF alone leaves the CR at the end of each line, where the next checks look
        // for it.
        const QList<QByteArray> lines = data.split('\n');
        QCOMPARE(lines.size(), 3);   // two lines and the empty rest
        QVERIFY(lines[0].endsWith('\r'));
        QVERIFY(lines[1].endsWith('\r'));
        QVERIFY(lines[0].startsWith("Debug: File:(sourceFile.cpp) Line:(42)"));
        QVERIFY(QString::fromUtf8(lines[0]).contains(QString::fromUtf8("erste Zeile \u4e2d\u6587")));
        QVERIFY(lines[1].startsWith("Warning: "));
        QVERIFY(QFileInfo(logFilePath(QDate::currentDate())).fileName()
                == QDate::currentDate().toString("yyyy-MM-dd") + ".log");
    }

    void droppedMessages_data()
    {
        QTest::addColumn<QString>("msg");
        QTest::addColumn<bool>("dropped");
        // This text is dropped only when it is the whole message; one character more at either end
        // keeps it. The dialog text further down is dropped wherever it occurs in the message.
        QTest::newRow("exact sql") << "QSqlQuery::value: not positioned on a valid record" << true;
        QTest::newRow("sql with prefix") << "x QSqlQuery::value: not positioned on a valid record" << false;
        QTest::newRow("sql with suffix") << "QSqlQuery::value: not positioned on a valid record!" << false;
        QTest::newRow("dialog in the middle") << "abc QWindowsNativeFileDialogBase::onSelectionChange def" << true;
        QTest::newRow("other") << "ordinary" << false;
    }

    void droppedMessages()
    {
        QFETCH(QString, msg);
        QFETCH(bool, dropped);
        emitLine(QtDebugMsg, "void f()", msg);
        // init has removed the log folder, so any content must come from this one message.
        QCOMPARE(readToday().isEmpty(), dropped);
    }

    void sizeRule_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("movedAside");
        QTest::addColumn<bool>("olderCopyBefore");
        // The limit itself is still allowed: a file of exactly logFileSizeLimit bytes grows past
        // it with the next line, and only a file already above it is moved aside.
        QTest::newRow("exactly the limit is appended to") << logFileSizeLimit << false << false;
        QTest::newRow("one byte more is moved aside") << logFileSizeLimit + 1 << true << false;
        QTest::newRow("an older copy is replaced") << logFileSizeLimit + 1 << true << true;
    }

    void sizeRule()
    {
        QFETCH(qint64, size);
        QFETCH(bool, movedAside);
        QFETCH(bool, olderCopyBefore);
        // init removed the folder, and QFile does not create missing folders.
        QDir().mkpath(dir.path() + "/log");
        const QString older = olderLogFilePath(QDate::currentDate());
        QFile::remove(older);
        if (olderCopyBefore) {
            QFile f(older);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("the copy before\r\n");
        }
        {
            // The block closes the file before the handler opens it. resize() grows it to the
            // wanted size behind the first line, which stays readable as a mark of the day's
            // earlier text.
            QFile f(logFilePath(QDate::currentDate()));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("first line of the day\r\n");
            QVERIFY(f.resize(size));
        }
        emitLine(QtDebugMsg, "void f()", "after");
        const QByteArray data = readToday();
        if (movedAside) {
            QVERIFY(data.startsWith("Debug: "));
            // Small enough to show that the fresh file holds the new line and none of the old
            // content.
            QVERIFY(data.size() < 200);
            // The day's earlier lines are still there, in the one older
            // copy, which a listing of the log folder shows.
            QFile f(older);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // The full size and the first line identify the file just moved. In the last row they
            // also prove that "the copy before" was replaced.
            QCOMPARE(f.size(), size);
            QVERIFY(f.readAll().startsWith("first line of the day\r\n"));
            const QStringList logs = QDir(dir.path() + "/log").entryList({"*.log"}, QDir::Files);
            // Today's file and one older copy. The count is the same when a copy existed before,
            // so copies do not pile up.
            QCOMPARE(logs.size(), 2);
            QVERIFY(logs.contains(QFileInfo(older).fileName()));
        } else {
            QVERIFY(data.size() > size);
            // The old content ends at byte size, so the appended line has to start exactly there.
            QVERIFY(data.mid(int(size)).startsWith("Debug: "));
            QVERIFY(!QFileInfo::exists(older));
        }
    }

    void previousDayUntouched()
    {
        QDir().mkpath(dir.path() + "/log");
        const QString yesterday = logFilePath(QDate::currentDate().addDays(-1));
        {
            // The block closes yesterday's file, so its bytes are on disk before the handler runs.
            QFile f(yesterday);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old\r\n");
        }
        emitLine(QtDebugMsg, "void f()", "new");
        QFile f(yesterday);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("old\r\n"));
    }

    // Eight threads write 300 lines each through the same handler. The file must then hold 2400
    // complete lines, none torn, mixed or lost.
    void threadsWriteWholeLines()
    {
        constexpr int threads = 8;
        constexpr int perThread = 300;
        QList<QThread*> workers;
        for (int t = 0; t < threads; ++t) {
            // t is captured by value because the loop goes on changing it while the threads are
            // being created.
            workers << QThread::create([t] {
                // The long run of x makes a line cut or mixed by another thread easy to detect.
                const QString payload = QString("thread-%1-").arg(t) + QString(200, QLatin1Char('x'));
                for (int i = 0; i < perThread; ++i)
                    emitLine(QtDebugMsg, "void worker()", payload + QString::number(i) + "-end");
            });
        }
        // Started in a loop of their own, after all are created, so that their writing overlaps.
        for (QThread* w : workers)
            w->start();
        for (QThread* w : workers) {
            // QThread::create leaves ownership with the caller, and a thread must have finished
            // before it is deleted.
            QVERIFY(w->wait(60000));
            delete w;
        }
        const QList<QByteArray> lines = readToday().split('\n');
        // 8 * 300 lines plus the empty rest after the last line end, 2401 pieces in all.
        QCOMPARE(lines.size(), threads * perThread + 1);
        // Anchored at both ends and with exactly 200 x, so a line with a foreign piece in it
        // cannot match.
        static const QRegularExpression whole(
            "^Debug: File:\\(sourceFile\\.cpp\\) Line:\\(42\\) FUNC\\(void worker\\(\\)\\)-void worker\\(\\) "
            "thread-\\d-x{200}\\d+-end \\(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\)\\r$");
        QHash<int, int> counts;
        for (int i = 0; i < lines.size() - 1; ++i) {
            const QString l = QString::fromUtf8(lines[i]);
            QVERIFY2(whole.match(l).hasMatch(), qPrintable(l.left(120)));
            // Takes the number between "thread-" and the next dash: "thread-3-xxx..." counts for
            // thread 3.
            counts[l.section("thread-", 1).section('-', 0, 0).toInt()]++;
        }
        for (int t = 0; t < threads; ++t)
            QCOMPARE(counts.value(t), perThread);
    }

    // A log file that cannot be written is reported on standard error, once.
    void unwritableLogReportedOnce()
    {
        {
            // With a plain file in its place the log folder cannot be created, whatever rights the
            // user running the test has.
            QFile blocker(dir.path() + "/log");
            QVERIFY(blocker.open(QIODevice::WriteOnly));   // "log" is a file
        }
        QTemporaryFile capture;
        QVERIFY(capture.open());
        fflush(stderr);
        // Keeps the real standard error, so descriptor 2 can point to the capture file for a while
        // and be put back afterwards.
        const int saved = dup(2);
        QVERIFY(saved >= 0);
        QVERIFY(dup2(capture.handle(), 2) >= 0);
        // Three failed writes, but one report is expected.
        for (int i = 0; i < 3; ++i)
            emitLine(QtDebugMsg, "void f()", "cannot land");
        // Pushes out buffered text while descriptor 2 still leads to the capture file.
        fflush(stderr);
        dup2(saved, 2);
        ::close(saved);
        // init would leave this plain file in place, and later tests could then not create their
        // log folder.
        QFile::remove(dir.path() + "/log");
        // The duplicated descriptor shares its position with the capture file, so the report has
        // moved it to the end.
        capture.seek(0);
        const QByteArray said = capture.readAll();
        QCOMPARE(said.count("the log file cannot be written"), 1);
        QVERIFY(said.contains(logFilePath(QDate::currentDate()).toLocal8Bit()));
    }

    void withoutDataFolderNothingGoesToRoot()
    {
        // With an empty data folder the path would start at "/log" in the file system root, where
        // a message sent before the folder is known must not land.
        appDataPath.clear();
        emitLine(QtDebugMsg, "void f()", "early line");
        QVERIFY(!QFileInfo::exists("/log/" + QDate::currentDate().toString("yyyy-MM-dd") + ".log"));
    }
};

QTEST_GUILESS_MAIN(TestLogging)
#include "tst_logging.moc"
