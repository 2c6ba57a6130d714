// The mail page's teardown with a worker stalled in a transfer: the page
// waits for it, libcurl's clean-up runs once after the last worker ended,
// "tmp" is emptied only after that, and the close stays within its bound;
// a worker past the bound is logged and the clean-up is skipped.

#include "common/logCapture.h"
#include "mail/mailpage/MailInfoForm.h"
#include "mailPageSupport.h"
#include "public/curlGlobal.h"

#include <QElapsedTimer>

using namespace mailPageTest;

class tst_MailPageTeardown : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void waitsForStalledWorkerThenCleansUp();
    void workerPastTheBoundSkipsCleanUp();
    void cleanUpRunsOnce();

private:
    QTemporaryDir* dir = nullptr;
    RecordingFactory factory;
    const QString pop = QStringLiteral("pop@x.org");
    struct Seen {
        int calls = 0;
        bool workerEnded = false;
        bool tmpFileThere = false;
    } seen;
    QString tmpFile;
    QPointer<TestJob> stalled;
};

void tst_MailPageTeardown::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    appDataPath = dir->path();
    QDir(appDataPath).mkpath(QStringLiteral("Accounts"));
    QDir(appDataPath).mkpath(QStringLiteral("tmp"));
    tmpFile = appDataPath + QStringLiteral("/tmp/sending.eml");
    QFile f(tmpFile);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("From: a@x.org\r\n\r\nbody\r\n");
    f.close();

    factory.jobs.clear();
    factory.stallMsByMode.clear();
    WindowFactory::setInstance(&factory);
    seen = Seen();
    curlGlobal::setCleanupForTests([this]() {
        ++seen.calls;
        seen.workerEnded = TestJob::running() == 0;
        seen.tmpFileThere = QFile::exists(tmpFile);
    });
    writeAccountList({pop});
    createStore({pop, QStringLiteral("POP3"), QStringLiteral("15"), true, true});
}

void tst_MailPageTeardown::cleanup()
{
    MailInfoForm::setTeardownBoundForTests(0);
    curlGlobal::setCleanupForTests({});
    WindowFactory::setInstance(nullptr);
    for (const QString& name : QSqlDatabase::connectionNames())
        QSqlDatabase::removeDatabase(name);
    delete dir;
    dir = nullptr;
}

void tst_MailPageTeardown::waitsForStalledWorkerThenCleansUp()
{
    // The key-pair job hangs in its transfer for a while, deaf to stop.
    const int stallMs = 700;
    factory.stallMsByMode.insert(ThreadPublic::ModeKeyPair, stallMs);
    auto* form = new MailInfoForm(false, nullptr);
    QElapsedTimer sinceStart;
    sinceStart.start();
    QVERIFY(std::any_of(factory.jobs.begin(), factory.jobs.end(),
                        [](const RecordingFactory::Job& j) { return j.mode == ThreadPublic::ModeKeyPair && j.worker; }));

    QElapsedTimer closing;
    closing.start();
    delete form;
    const qint64 closeMs = closing.elapsed();

    QCOMPARE(seen.calls, 1);
    QVERIFY2(seen.workerEnded, "clean-up ran while the stalled worker was still in its run");
    QVERIFY2(seen.tmpFileThere, "tmp was emptied before the clean-up");
    QVERIFY(!QFile::exists(tmpFile));
    // It really waited for the stalled run, and finished within the bound.
    QVERIFY2(sinceStart.elapsed() >= stallMs - 50, qPrintable(QString::number(sinceStart.elapsed())));
    QVERIFY2(closeMs < MailInfoForm::teardownBoundMs, qPrintable(QString::number(closeMs)));
    // Every worker was released.
    for (const auto& job : factory.jobs)
        QVERIFY(!job.worker);
}

void tst_MailPageTeardown::workerPastTheBoundSkipsCleanUp()
{
    MailInfoForm::setTeardownBoundForTests(200);
    factory.stallMsByMode.insert(ThreadPublic::ModeKeyPair, 60000);
    auto* form = new MailInfoForm(false, nullptr);
    QPointer<TestJob> stuck;
    for (const auto& job : factory.jobs)
        if (job.mode == ThreadPublic::ModeKeyPair)
            stuck = job.worker;
    QVERIFY(stuck);

    LogCapture log;
    QElapsedTimer closing;
    closing.start();
    delete form;
    const qint64 closeMs = closing.elapsed();

    QVERIFY2(closeMs < 2000, qPrintable(QString::number(closeMs)));
    QCOMPARE(seen.calls, 0);
    QVERIFY(curlGlobal::forbidden());
    // With a transfer alive its work files stay too.
    QVERIFY(QFile::exists(tmpFile));
    const QString lines = log.all().join(QLatin1Char('\n'));
    QVERIFY2(lines.contains(QStringLiteral("still running")) && lines.contains(pop + QStringLiteral("15")),
             qPrintable(lines));
    QVERIFY2(lines.contains(QStringLiteral("libcurl clean-up skipped")), qPrintable(lines));

    // Later calls (main's way out) do not run it either.
    curlGlobal::cleanupOnce();
    QCOMPARE(seen.calls, 0);

    // The worker was let go, not destroyed under its run.
    QVERIFY(stuck && stuck->isRunning() && !stuck->parent());
    stuck->release.release();
    QVERIFY(stuck->wait(5000));
    delete stuck.data();
}

void tst_MailPageTeardown::cleanUpRunsOnce()
{
    // Two pages in one process (as in tests) and main's own call: once.
    delete new MailInfoForm(false, nullptr);
    delete new MailInfoForm(false, nullptr);
    curlGlobal::cleanupOnce();
    QCOMPARE(seen.calls, 1);
    QVERIFY(curlGlobal::cleanedUp());
}

QTEST_MAIN(tst_MailPageTeardown)
#include "tst_mailPageTeardown.moc"
