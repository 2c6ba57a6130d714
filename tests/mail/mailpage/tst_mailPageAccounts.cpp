// The mail page's accounts over fixture stores: receive timers by the
// stored interval and settime, the account-server jobs each account starts
// (named account + job number), the version check, accounts added and
// removed while running, the running-job lists, and the account rules.

#include "mail/mailpage/MailInfoForm.h"
#include "mail/shared/accountKind.h"
#include "mail/shared/systemPopUpDialog.h"
#include "mail/mailList/MailListController.h"
#include "mail/mailList/mailListFixture.h"
#include "mailPageSupport.h"
#include "public/installPaths.h"

#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

using namespace mailPageTest;

// Tests the mail page from the outside. Each test writes an account list and stores into a
// temporary data directory, builds a MailInfoForm over them, and then compares its timers, tree
// and lists, and the jobs the recording factory was asked for, with the expected ones. The
// fixtures must be complete before the form is built, because its constructor already reads them
// and starts jobs. The later tests need no page and check the account rules directly.
class tst_MailPageAccounts : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void timerByStoredSettings_data();
    void timerByStoredSettings();
    void jobsOfEveryAccount();
    void versionCheck_data();
    void versionCheck();
    void autoStatusSwitch();
    void addAndRemoveAccounts();
    void publicJobListedUntilItsEnd();
    void gmailJobsStoppedByNameRule();
    void receivedMailShownOnlyInItsBox();
    void composeButtonOpensNewWindows();

    void accountKinds_data();
    void accountKinds();
    void intervalRule_data();
    void intervalRule();
    void shippedSoundAndIconFallback();

private:
    // Owned here: made in init() and deleted in cleanup(), so no store is carried from one data
    // row into the next.
    QTemporaryDir* dir = nullptr;
    // Shared by the tests and longer-lived than their forms, so records from an earlier test stay
    // in it until they are cleared.
    RecordingFactory factory;
    const QString pop = QStringLiteral("pop@x.org");
    const QString imap = QStringLiteral("imap@y.org");
    const QString gmail = QStringLiteral("user@gmail.com");
};

// Qt Test runs this before each test function and again for each data row. The factory is
// installed last but still ahead of any form, since a form asks it for jobs while being built.
void tst_MailPageAccounts::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    appDataPath = dir->path();
    QDir(appDataPath).mkpath(QStringLiteral("Accounts"));
    QDir(appDataPath).mkpath(QStringLiteral("tmp"));
    factory.jobs.clear();
    factory.tokenFetches.clear();
    factory.stallMsByMode.clear();
    WindowFactory::setInstance(&factory);
}

// Runs after the test function has returned, so a form on its stack is already destroyed. The
// database connections are dropped before the directory, so that the store files are let go before
// they are deleted.
void tst_MailPageAccounts::cleanup()
{
    settle();
    WindowFactory::setInstance(nullptr);
    for (const QString& name : QSqlDatabase::connectionNames())
        QSqlDatabase::removeDatabase(name);
    delete dir;
    dir = nullptr;
}

// A value that is too small or unreadable gives the default of 15 minutes and is not raised to the
// minimum: a stored 4 becomes 15, while 5 stays 5. The settime column decides only whether the
// timer runs, not whether it exists.
void tst_MailPageAccounts::timerByStoredSettings_data()
{
    QTest::addColumn<QVariant>("interval");
    QTest::addColumn<bool>("settime");
    QTest::addColumn<int>("minutes");
    QTest::newRow("stored 30, on") << QVariant("30") << true << 30;
    QTest::newRow("stored 30, off: made but idle") << QVariant("30") << false << 30;
    QTest::newRow("the minimum 5") << QVariant("5") << true << 5;
    QTest::newRow("below the minimum") << QVariant("4") << true << 15;
    QTest::newRow("zero") << QVariant("0") << true << 15;
    QTest::newRow("not a number") << QVariant("ten") << true << 15;
    QTest::newRow("NULL") << QVariant() << true << 15;
}

void tst_MailPageAccounts::timerByStoredSettings()
{
    QFETCH(QVariant, interval);
    QFETCH(bool, settime);
    QFETCH(int, minutes);
    writeAccountList({pop});
    createStore({pop, QStringLiteral("POP3"), interval, settime, true});

    MailInfoForm form(false, nullptr);
    QCOMPARE(form.receiveTimers().keys(), QStringList{pop});
    QTimer* timer = form.receiveTimers().value(pop);
    QCOMPARE(timer->objectName(), pop);
    // The timer counts in milliseconds: a stored 30 gives 30 * 60000 = 1800000.
    QCOMPARE(timer->interval(), minutes * 60000);
    QCOMPARE(timer->isActive(), settime);
    QCOMPARE(form.shownAccount(), pop);
}

// The expected jobs follow the order of the account list, and within an account the order in which
// the page starts them, so a reordering in either place fails the comparison.
void tst_MailPageAccounts::jobsOfEveryAccount()
{
    writeAccountList({pop, imap, gmail});
    // The last field tells whether a security code is known to be set. It is false here and for
    // the Gmail account, which therefore get job 17; it is true for the IMAP account, whose jobs
    // begin with 19.
    createStore({pop, QStringLiteral("POP3"), QStringLiteral("15"), true, false});
    createStore({imap, QStringLiteral("IMAP"), QStringLiteral("20"), false, true});
    createStore({gmail, QString(), QStringLiteral("10"), true, false});

    {
        // The page lives in an inner block so that it is torn down before the workers are checked
        // below; a worker still alive then was not released.
        MailInfoForm form(false, nullptr);
        // Security-code query only where no code is known to be set; then
        // blacklist and key pair; one version check at the end.
        const QStringList expected = {
            pop + ":17", pop + ":19", pop + ":15",
            imap + ":19", imap + ":15",
            gmail + ":17", gmail + ":19", gmail + ":15",
            ":16",
        };
        QCOMPARE(factory.jobKeys(), expected);
        // Named by the job-name rule: account directly followed by the job
        // (read before the event loop lets the ended jobs go).
        QStringList names;
        for (const auto& job : factory.jobs)
            if (RecordingFactory::isSetUpJob(job.mode))
                names << job.account + QString::number(job.mode);
        QCOMPARE(factory.jobNames(), names);
        settle();
        // Of the three accounts only the Gmail one asks for a refresh token.
        QCOMPARE(factory.tokenFetches, QStringList{gmail});
        QCOMPARE(form.receiveTimers().size(), 3);
        QVERIFY(form.receiveTimers().value(pop)->isActive());
        QVERIFY(!form.receiveTimers().value(imap)->isActive());
        QCOMPARE(form.receiveTimers().value(gmail)->interval(), 10 * 60000);
    }
    // Every one-shot job ran and was released by the page.
    for (const auto& job : factory.jobs)
        QVERIFY2(!job.worker, qPrintable(job.account + QString::number(job.mode)));
}

// A missing setting counts the same as false; only a stored true holds the check back.
void tst_MailPageAccounts::versionCheck_data()
{
    QTest::addColumn<QVariant>("noRemind");
    QTest::addColumn<bool>("started");
    QTest::newRow("absent") << QVariant() << true;
    QTest::newRow("false") << QVariant(false) << true;
    QTest::newRow("no remind") << QVariant(true) << false;
}

void tst_MailPageAccounts::versionCheck()
{
    QFETCH(QVariant, noRemind);
    QFETCH(bool, started);
    writeConfig(QStringLiteral("CheckVersion/NoRemind"), noRemind);
    // Without any account the check still runs.
    MailInfoForm form(false, nullptr);
    // The key has nothing before the colon because the version check belongs to no account.
    QCOMPARE(factory.jobKeys(), started ? QStringList{QStringLiteral(":16")} : QStringList());
    QVERIFY(form.receiveTimers().isEmpty());
    QVERIFY(form.shownAccount().isEmpty());
}

void tst_MailPageAccounts::autoStatusSwitch()
{
    writeAccountList({pop});
    // Stored with settime off, so the page makes the timer but leaves it idle for the switch below
    // to start.
    createStore({pop, QStringLiteral("POP3"), QStringLiteral("20"), false, true});
    MailInfoForm form(false, nullptr);
    QTimer* timer = form.receiveTimers().value(pop);
    QVERIFY(!timer->isActive());

    form.slotUpdateThreadAutoStatus(pop, true);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 20 * 60000);

    // A changed interval while it runs waits for the next start.
    QVERIFY(execOnFile(operateDB::storeFilePath(pop), QStringLiteral("UPDATE settingInfoTable SET interval='45'")));
    // Switching on a timer that already runs leaves it alone, so it keeps 20 minutes although the
    // store now says 45. Restarting it here would also begin the running wait anew.
    form.slotUpdateThreadAutoStatus(pop, true);
    QCOMPARE(timer->interval(), 20 * 60000);
    form.slotUpdateThreadAutoStatus(pop, false);
    QVERIFY(!timer->isActive());
    // Only a start from the stopped state reads the store again: 45 * 60000 = 2700000.
    form.slotUpdateThreadAutoStatus(pop, true);
    QCOMPARE(timer->interval(), 45 * 60000);

    // Unknown and empty accounts change nothing.
    form.slotUpdateThreadAutoStatus(QStringLiteral("nobody@x.org"), false);
    form.slotUpdateThreadAutoStatus(QString(), false);
    QVERIFY(timer->isActive());
}

void tst_MailPageAccounts::addAndRemoveAccounts()
{
    writeAccountList({pop});
    createStore({pop, QStringLiteral("POP3"), QStringLiteral("15"), true, true});
    MailInfoForm form(false, nullptr);
    QCOMPARE(form.receiveTimers().keys(), QStringList{pop});
    auto* tree = form.findChild<QTreeWidget*>(QStringLiteral("treeWidgetMailFormBoxInfo"));
    QCOMPARE(tree->topLevelItemCount(), 1);
    // The account item of a box: its what's-this is the address.
    auto shownTreeAccount = [tree]() {
        QTreeWidgetItem* item = tree->currentItem();
        while (item && item->parent())
            item = item->parent();
        return item ? item->whatsThis(0) : QString();
    };

    // The store has to exist before the slot is called, because the new timer takes its 25 minutes
    // from it.
    createStore({imap, QStringLiteral("IMAP"), QStringLiteral("25"), true, false});
    // Forgets the jobs of the page's construction, so the comparison below sees only those of the
    // added account. It also shows that adding an account does not repeat version check 16.
    factory.jobs.clear();
    form.slotUpdateTreeWidgetMailFormBoxNoSignal(imap, true);
    // The keys come out sorted, imap before pop, while the tree further down keeps the order of
    // adding and has imap last.
    QCOMPARE(form.receiveTimers().keys(), (QStringList{imap, pop}));
    QCOMPARE(form.receiveTimers().value(imap)->interval(), 25 * 60000);
    QCOMPARE(factory.jobKeys(), (QStringList{imap + ":17", imap + ":19", imap + ":15"}));
    // The new account is the last item, and its first box is selected.
    QCOMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(tree->topLevelItem(1)->whatsThis(0), imap);
    QCOMPARE(tree->currentItem(), tree->topLevelItem(1)->child(0));

    // The pointer turns null once the timer is destroyed. The entry must be gone from the timers
    // at once, but the object is checked only after settle(), which leaves room for a deferred
    // deletion.
    QPointer<QTimer> popTimer = form.receiveTimers().value(pop);
    form.slotUpdateTreeWidgetMailFormBoxNoSignal(pop, false);
    QCOMPARE(form.receiveTimers().keys(), QStringList{imap});
    settle();
    QVERIFY(!popTimer);
    QCOMPARE(tree->topLevelItem(0)->whatsThis(0), imap);
    // The removed account stood first in the tree, so the selection must end up on a box of the
    // one that is left.
    QCOMPARE(shownTreeAccount(), imap);

    // An empty address must remove nothing; the one remaining timer stays.
    form.slotUpdateTreeWidgetMailFormBoxNoSignal(QString(), false);
    QCOMPARE(form.receiveTimers().size(), 1);

    form.slotUpdateTreeWidgetMailFormBoxNoSignal(imap, false);
    QVERIFY(form.receiveTimers().isEmpty());
    QCOMPARE(tree->topLevelItemCount(), 0);
    // No account left: nothing shown, the blank page.
    QVERIFY(form.shownAccount().isEmpty());
    auto* stack = form.findChild<QStackedWidget*>(QStringLiteral("stackedWidgetDetailedMailInfoForm"));
    QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("pageBlank"));
}

void tst_MailPageAccounts::publicJobListedUntilItsEnd()
{
    // Only a store is written and no account list, so the page starts no account jobs of its own
    // that could mix with the ones below.
    createStore({imap, QStringLiteral("IMAP"), QStringLiteral("15"), true, true});
    MailInfoForm form(false, nullptr);
    // Set before the job is created, so that its worker is still in its run when the end signal
    // arrives.
    factory.stallMsByMode.insert(ThreadPublic::ModeCreateFolder, 10000);
    ThreadPublic* job = factory.createThreadPublic(imap, ThreadPublic::ModeCreateFolder, {}, {}, {}, nullptr);
    // The last record is taken because the page's own version check is already in the list.
    QPointer<TestJob> worker = factory.jobs.last().worker;
    form.startPublicJob(job, imap + QStringLiteral("10"));
    QVERIFY(form.isPublicWorkerRunning(imap + QStringLiteral("10")));
    QVERIFY(!form.isPublicWorkerRunning(imap + QStringLiteral("1")));
    QVERIFY(!form.isPublicWorkerRunning(imap));

    // The end signal names the job by its key, not the object name.
    emit job->signalThreadPublicProcessOver(imap + QStringLiteral("10New folder"), QStringLiteral("success"));
    settle();
    QVERIFY(!form.isPublicWorkerRunning(imap + QStringLiteral("10")));
    QVERIFY(worker);   // still running: released only after its run
    // Ends the stall early. QTRY_VERIFY gives up after 5 seconds by default, sooner than the 10000
    // ms set above.
    worker->release.release();
    QTRY_VERIFY(!worker);

    // removePublicWorker drops the first entry of exactly that name.
    factory.stallMsByMode.clear();
    ThreadPublic* a = factory.createThreadPublic(imap, 2, {}, {}, {}, nullptr);
    ThreadPublic* b = factory.createThreadPublic(imap, 2, {}, {}, {}, nullptr);
    form.startPublicJob(a, imap + QStringLiteral("2x"));
    form.startPublicJob(b, imap + QStringLiteral("2x"));
    form.removePublicWorker(imap + QStringLiteral("2"));
    QCOMPARE(form.runningPublicJobs().size(), 2);
    form.removePublicWorker(imap + QStringLiteral("2x"));
    QCOMPARE(form.runningPublicJobs(), QList<ThreadPublic*>{b});
}

void tst_MailPageAccounts::gmailJobsStoppedByNameRule()
{
    writeAccountList({gmail});
    createStore({gmail, QString(), QStringLiteral("15"), true, true});
    const QString other = QStringLiteral("auser@gmail.com");
    MailInfoForm form(false, nullptr);

    QPointer<TestGmailJob> labels = new TestGmailJob;
    QPointer<TestGmailJob> move = new TestGmailJob;
    QPointer<TestGmailJob> foreign = new TestGmailJob;
    form.startGmailJob(labels, gmail + QStringLiteral("2") + QStringLiteral("m1,m2"));
    form.startGmailJob(move, gmail + QStringLiteral("5m3"));
    form.startGmailJob(foreign, other + QStringLiteral("2m4"));

    form.slotUpdateTreeWidgetMailFormBoxNoSignal(gmail, false);
    QCOMPARE(form.runningGmailJobs().size(), 1);
    QCOMPARE(form.runningGmailJobs().first()->objectName(), other + QStringLiteral("2m4"));
    // Both jobs of the account were asked to stop and are released after.
    QTRY_VERIFY(!labels);
    QTRY_VERIFY(!move);
    QVERIFY(foreign && foreign->isRunning());
}

void tst_MailPageAccounts::receivedMailShownOnlyInItsBox()
{
    writeAccountList({pop, imap});
    createStore({pop, QStringLiteral("POP3"), QStringLiteral("15"), true, true});
    createStore({imap, QStringLiteral("IMAP"), QStringLiteral("15"), true, true});
    MailInfoForm form(false, nullptr);
    QTest::qWait(150);   // the first box is selected after the window shows
    const QAbstractItemModel* model = form.mailListController()->model();
    auto mailIds = [model]() {
        // The top rows of the model are groups and the mails lie beneath them, so the ids are
        // gathered group by group.
        QStringList ids;
        for (int g = 0; g < model->rowCount(); ++g)
            ids << mailListTest::idsOfGroup(model, model->index(g, 0));
        return ids;
    };
    QCOMPARE(mailIds(), QStringList());

    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("(Mon) 10:00:00");
    // Three near misses: the right account with another box, the right box name with another
    // account, and the right box in other letter case.
    form.slotUpdateMailList(pop, QStringLiteral("Drafts"), mailListTest::mail(QStringLiteral("other-box"), today));
    form.slotUpdateMailList(imap, QStringLiteral("INBOX"), mailListTest::mail(QStringLiteral("other-account"), today));
    form.slotUpdateMailList(pop, QStringLiteral("inbox"), mailListTest::mail(QStringLiteral("box-case"), today));
    // Delivers a waiting batch at once. Without it the empty list below could merely mean that the
    // batch had not come round yet.
    form.flushArrivedMails();
    QCOMPARE(mailIds(), QStringList());
    // Arrivals go into the list in batches, a moment later; twice the same
    // mail (a reload between) is listed once.
    form.slotUpdateMailList(pop, QStringLiteral("INBOX"), mailListTest::mail(QStringLiteral("shown"), today));
    form.slotUpdateMailList(pop, QStringLiteral("INBOX"), mailListTest::mail(QStringLiteral("shown"), today));
    QCOMPARE(mailIds(), QStringList());
    QTRY_COMPARE(mailIds(), QStringList{QStringLiteral("shown")});
    // The two arrivals above met within one batch; this one comes when the mail is already listed
    // and must not add a second row either.
    form.slotUpdateMailList(pop, QStringLiteral("INBOX"), mailListTest::mail(QStringLiteral("shown"), today));
    form.flushArrivedMails();
    QCOMPARE(mailIds(), QStringList{QStringLiteral("shown")});
    auto* view = form.findChild<QTreeView*>(QStringLiteral("treeViewMailList"));
    QVERIFY(view->isExpanded(view->model()->index(0, 0)));
}

void tst_MailPageAccounts::composeButtonOpensNewWindows()
{
    writeAccountList({pop, imap});
    createStore({pop, QStringLiteral("POP3"), QStringLiteral("15"), true, true});
    createStore({imap, QStringLiteral("IMAP"), QStringLiteral("15"), true, true});
    MailInfoForm form(false, nullptr);
    QTest::qWait(150);
    // init() does not clear this list, so windows from earlier would spoil the count of two.
    factory.composeWindows.clear();
    auto* write = form.findChild<QToolButton*>(QStringLiteral("toolButtonMailInfoWindowMenuWrite"));
    QVERIFY(write);
    write->click();
    write->click();
    // Each press a window of its own, empty, for the shown account and box,
    // its results wired back to the page.
    QCOMPARE(factory.composeWindows.size(), 2);
    for (const auto& w : factory.composeWindows) {
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->mode, 0);
        QVERIFY(w->emptyRecord);
        QCOMPARE(w->account, pop);
        QCOMPARE(w->box, QStringLiteral("INBOX"));
        // Both results of a window must have a listener; with fewer the page would miss one of
        // them.
        QCOMPARE(w->resultListeners(), 2);
        w->close();
    }
}

void tst_MailPageAccounts::accountKinds_data()
{
    using K = accountKind::Kind;
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("mailType");
    QTest::addColumn<int>("kind");
    QTest::newRow("gmail") << "a@gmail.com" << "" << int(K::Gmail);
    QTest::newRow("gmail wins over a type") << "a@gmail.com" << "POP3" << int(K::Gmail);
    QTest::newRow("Gmail in other letter case") << "a@Gmail.COM" << "IMAP" << int(K::Gmail);
    QTest::newRow("a domain ending in the Gmail one") << "a@notgmail.com" << "IMAP" << int(K::Imap);
    QTest::newRow("the domain without the at sign") << "gmail.com" << "" << int(K::Unknown);
    QTest::newRow("POP3") << "a@x.org" << "POP3" << int(K::Pop3);
    QTest::newRow("pop in any case") << "a@x.org" << "pOp" << int(K::Pop3);
    QTest::newRow("IMAP") << "a@x.org" << "IMAP" << int(K::Imap);
    QTest::newRow("imap lower case") << "a@x.org" << "imap" << int(K::Imap);
    QTest::newRow("any other type is IMAP") << "a@x.org" << "Exchange" << int(K::Imap);
    QTest::newRow("empty type") << "a@x.org" << "" << int(K::Unknown);
}

void tst_MailPageAccounts::accountKinds()
{
    QFETCH(QString, account);
    QFETCH(QString, mailType);
    QFETCH(int, kind);
    QCOMPARE(int(accountKind::kindOf(account, mailType)), kind);
}

// Only whole numbers count. "7.5" is not cut to 7 but falls back to 15, while blanks around a
// number are accepted.
void tst_MailPageAccounts::intervalRule_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("minutes");
    QTest::newRow("15") << QVariant("15") << 15;
    QTest::newRow("5") << QVariant("5") << 5;
    QTest::newRow("4") << QVariant("4") << 15;
    QTest::newRow("-30") << QVariant("-30") << 15;
    QTest::newRow("padded") << QVariant(" 60 ") << 60;
    QTest::newRow("decimal") << QVariant("7.5") << 15;
    QTest::newRow("text") << QVariant("abc") << 15;
    QTest::newRow("empty") << QVariant("") << 15;
    QTest::newRow("invalid") << QVariant() << 15;
    QTest::newRow("int value") << QVariant(90) << 90;
}

void tst_MailPageAccounts::intervalRule()
{
    QFETCH(QVariant, stored);
    QFETCH(int, minutes);
    QCOMPARE(accountKind::receiveIntervalMinutes(stored), minutes);
}

// An empty sound setting must lead to the shipped file, and an address without a known domain, or
// without any at sign, to the generic icon.
void tst_MailPageAccounts::shippedSoundAndIconFallback()
{
    // The shipped sound is a real WAV file beside the program.
    const QString sound = resolveNewMailSoundPath(QString());
    QCOMPARE(sound, QDir::cleanPath(installPath(QStringLiteral("sound/newmail.wav"))));
    QFile wav(sound);
    QVERIFY(wav.open(QIODevice::ReadOnly));
    // A WAV file begins with "RIFF", a four-byte length and "WAVE", which makes 12 bytes; the
    // length in the middle is left unchecked.
    const QByteArray head = wav.read(12);
    QVERIFY(head.startsWith("RIFF") && head.endsWith("WAVE"));
    QVERIFY(wav.size() > 1000);

    // The file is loaded as a Qt resource collection despite its extension, and before the icon
    // checks that follow it.
    QVERIFY(QResource::registerResource(installPath(QStringLiteral("image.dll"))));
    QCOMPARE(accountKind::accountIconPath(QStringLiteral("a@unknown-domain.example")), accountKind::genericAccountIcon);
    QCOMPARE(accountKind::accountIconPath(QStringLiteral("no-at-sign")), accountKind::genericAccountIcon);
    QVERIFY(QFile::exists(accountKind::genericAccountIcon));
}

QTEST_MAIN(tst_MailPageAccounts)
#include "tst_mailPageAccounts.moc"
