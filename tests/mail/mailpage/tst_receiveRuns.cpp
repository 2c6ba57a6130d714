// Receive runs of the mail page with scripted receivers: which receiver an
// account gets, the busy guard against timer ticks and button presses, the
// end of a run (progress window, folder list, lock list, announcement), the
// receive button's timer rule, the notices (failure, login data, TLS switch)
// and the start-up runs.

#include "mail/mailpage/MailInfoForm.h"
#include "mail/mailList/MailListController.h"
#include "mail/mailList/MailSortFilterProxyModel.h"
#include "mail/mailList/mailListFixture.h"
#include "mailPageSupport.h"
#include "platform/soundPlayer.h"
#include <QAbstractItemModelTester>
#include "public/MsgBox.h"
#include "public/installPaths.h"
#include "public/installSettings.h"
#include "public/progressDialog.h"

#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QTranslator>
#include <QTreeWidget>

using namespace mailPageTest;

class tst_ReceiveRuns : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void receiverByKind_data();
    void receiverByKind();
    void busyGuard();
    void endOfRun_data();
    void endOfRun();
    void receiveButtonKeepsTimerState_data();
    void receiveButtonKeepsTimerState();
    void failureToldOncePerAccount();
    void silentServerToldInTheUsersLanguage();
    void nextRunWaitsForTheEndingThread();
    void loginDataToldOnceAndProgressHidden();
    void tlsSwitchStoredAndToldOnce();
    void startUpRuns_data();
    void startUpRuns();
    void arrivalsInBatches();
    void arrivalsInSlicesBetweenTurns();
    void announcementAfterTheLastSlice();
    void arrivalsFollowTheBlacklist();

private:
    // Visible tip boxes whose text names the account.
    static int noticesFor(const QString& account)
    {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<MsgBox*>(w);
            if (!box || !box->isVisible())
                continue;
            for (QLabel* label : box->findChildren<QLabel*>())
                if (label->text().contains(account)) {
                    ++n;
                    break;
                }
        }
        return n;
    }
    static void closeNotices()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<MsgBox*>(w))
                w->close();
        settle();
    }
    // A store with a settings row and a password.
    static void account(const QString& address, const QString& type, bool settime = true, bool seccode = false,
                        const QString& interval = QStringLiteral("15"), const QString& password = QStringLiteral("pw"))
    {
        createStore({address, type, interval, settime, seccode});
        if (!password.isEmpty())
            storePassword(address, password);
    }

    QTemporaryDir* dir = nullptr;
    RecordingFactory* factory = nullptr;
    QStringList sounds;
    const QString pop = QStringLiteral("pop@x.org");
    const QString imap = QStringLiteral("imap@y.org");
    const QString gmail = QStringLiteral("user@gmail.com");
};

void tst_ReceiveRuns::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    appDataPath = dir->path();
    QDir(appDataPath).mkpath(QStringLiteral("Accounts"));
    QDir(appDataPath).mkpath(QStringLiteral("tmp"));
    factory = new RecordingFactory;
    WindowFactory::setInstance(factory);
    sounds.clear();
    platform::SoundPlayer::setHandler([this](const QString& path) { sounds << path; });
    writeConfig(QStringLiteral("GenaralSettings/NewMessageSound"), true);
    writeConfig(QStringLiteral("CheckVersion/NoRemind"), true);
    // Passwords are sealed with the installation's key.
    const QString ini = dir->filePath(QStringLiteral("installation.ini"));
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Keys]\nSettingKey=k3y!Tvx8\n");
    f.close();
    QVERIFY(InstallSettings::loadFromFile(ini));
}

void tst_ReceiveRuns::cleanup()
{
    closeNotices();
    platform::SoundPlayer::setHandler(nullptr);
    settle();
    WindowFactory::setInstance(nullptr);
    delete factory;
    factory = nullptr;
    for (const QString& name : QSqlDatabase::connectionNames())
        QSqlDatabase::removeDatabase(name);
    delete dir;
    dir = nullptr;
}

void tst_ReceiveRuns::receiverByKind_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("mailType");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("settingsRow");
    QTest::addColumn<QString>("receiver");   // "" for none

    QTest::newRow("pop") << pop << "pop" << "pw" << true << "pop";
    QTest::newRow("POP3") << pop << "POP3" << "pw" << true << "pop";
    QTest::newRow("Pop3 any case") << pop << "Pop3" << "pw" << true << "pop";
    QTest::newRow("IMAP") << imap << "IMAP" << "pw" << true << "imap";
    QTest::newRow("other type is IMAP") << imap << "exchange" << "pw" << true << "imap";
    QTest::newRow("empty type") << imap << "" << "pw" << true << "";
    QTest::newRow("empty password") << pop << "POP3" << "" << true << "";
    QTest::newRow("no settings row") << pop << "POP3" << "pw" << false << "";
    QTest::newRow("gmail suffix") << gmail << "" << "" << true << "gmail";
    // Domains know no case; a domain that only ends in the Gmail one is another.
    QTest::newRow("capital G is gmail") << QStringLiteral("user@Gmail.COM") << "" << "" << true << "gmail";
    QTest::newRow("notgmail is not gmail") << QStringLiteral("user@notgmail.com") << "" << "pw" << true << "";
}

void tst_ReceiveRuns::receiverByKind()
{
    QFETCH(QString, account);
    QFETCH(QString, mailType);
    QFETCH(QString, password);
    QFETCH(bool, settingsRow);
    QFETCH(QString, receiver);

    writeAccountList({account});
    if (settingsRow) {
        this->account(account, mailType, true, false, QStringLiteral("15"), password);
    } else {
        QVERIFY(operateDB().createAccountStore(account, false));
    }
    MailInfoForm form(false, nullptr);
    settle();
    QCOMPARE(factory->receiverKinds(), receiver.isEmpty() ? QStringList() : QStringList{receiver});
    if (receiver.isEmpty()) {
        QVERIFY(!form.isReceiverBusy(account));
        return;
    }
    QThread* r = factory->receiverOf(account);
    QVERIFY(r);
    QTRY_VERIFY(!form.isReceiverBusy(account));
    if (receiver == QLatin1String("pop"))
        QCOMPARE(static_cast<TestPop*>(r)->runs.load(), 1);
    if (receiver == QLatin1String("gmail"))
        QCOMPARE(static_cast<TestGmail*>(r)->runs.load(), 1);
}

void tst_ReceiveRuns::busyGuard()
{
    writeAccountList({imap});
    account(imap, QStringLiteral("IMAP"));
    factory->receiveScript.hold = true;
    MailInfoForm form(false, nullptr);
    auto* r = static_cast<TestImap*>(factory->receiverOf(imap));
    QVERIFY(r);
    QTRY_COMPARE(r->runs.load(), 1);
    QVERIFY(form.isReceiverBusy(imap));

    // Timer ticks and a button press during the run start nothing.
    QTimer* timer = form.receiveTimers().value(imap);
    QVERIFY(timer);
    timer->start(1);
    QTest::qWait(40);
    timer->stop();
    form.slotToolButtonMailInfoWindowMenuReceive();
    settle();
    QCOMPARE(r->runs.load(), 1);
    QCOMPARE(factory->receivers.size(), 1);

    // The run has ended in its thread, but its end signal is not handled
    // yet: still busy.
    r->release.release();
    QVERIFY(r->wait(5000));
    form.slotToolButtonMailInfoWindowMenuReceive();
    QCOMPARE(r->runs.load(), 1);
    QVERIFY(form.isReceiverBusy(imap));

    // Once the end is handled the same receiver runs again.
    QTRY_VERIFY(!form.isReceiverBusy(imap));
    form.slotToolButtonMailInfoWindowMenuReceive();
    QTRY_COMPARE(r->runs.load(), 2);
    QCOMPARE(factory->receivers.size(), 1);
    r->release.release();
    QTRY_VERIFY(!form.isReceiverBusy(imap));
}

void tst_ReceiveRuns::endOfRun_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("secCode");
    QTest::addColumn<int>("newCount");
    QTest::addColumn<int>("folderLists");
    QTest::addColumn<int>("lockLists");
    QTest::addColumn<int>("sounds");

    QTest::newRow("imap, new mail") << "IMAP" << true << false << 2 << 1 << 0 << 1;
    QTest::newRow("imap, nothing new") << "IMAP" << true << false << 0 << 1 << 0 << 0;
    QTest::newRow("imap, removed meanwhile") << "IMAP" << false << false << 2 << 0 << 0 << 0;
    QTest::newRow("imap, security code") << "IMAP" << true << true << 0 << 1 << 1 << 0;
    QTest::newRow("pop, new mail") << "POP3" << true << false << 1 << 0 << 0 << 1;
    QTest::newRow("pop, security code") << "POP3" << true << true << 1 << 0 << 1 << 1;
    QTest::newRow("pop, removed meanwhile") << "POP3" << false << true << 1 << 0 << 0 << 0;
}

void tst_ReceiveRuns::endOfRun()
{
    QFETCH(QString, type);
    QFETCH(bool, listed);
    QFETCH(bool, secCode);
    QFETCH(int, newCount);
    QFETCH(int, folderLists);
    QFETCH(int, lockLists);
    QFETCH(int, sounds);

    const QString account = type == QLatin1String("IMAP") ? imap : pop;
    writeAccountList({account});
    this->account(account, type, true, secCode);
    factory->receiveScript.hold = true;
    factory->receiveScript.newCount = newCount;
    // The start-up run shows its window (as after the sign-in wizard).
    MailInfoForm form(true, nullptr);
    QThread* r = factory->receiverOf(account);
    QVERIFY(r);
    auto* progress = form.findChild<progressDialog*>(account);
    QVERIFY(!progress);   // no parent: looked up among the windows
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == account && qobject_cast<progressDialog*>(w))
            progress = static_cast<progressDialog*>(w);
    QVERIFY(progress);
    QVERIFY(progress->isVisible());

    // The set-up's folder list has ended (a second one would wait for it).
    if (type == QLatin1String("IMAP"))
        form.slotThreadPublicGetUIDListOver(account + QString::number(ThreadPublic::ModeFolderList), QString());
    const int folderBefore = factory->modeCount(ThreadPublic::ModeFolderList, account);
    const int lockBefore = factory->modeCount(ThreadPublic::ModeLockList, account);
    if (!listed)
        writeAccountList({});
    if (type == QLatin1String("IMAP"))
        static_cast<TestImap*>(r)->release.release();
    else
        static_cast<TestPop*>(r)->release.release();
    QTRY_VERIFY(!form.isReceiverBusy(account));
    settle();

    QVERIFY(!progress->isVisible());
    QCOMPARE(factory->modeCount(ThreadPublic::ModeFolderList, account) - folderBefore, folderLists);
    QCOMPARE(factory->modeCount(ThreadPublic::ModeLockList, account) - lockBefore, lockLists);
    QCOMPARE(this->sounds.size(), sounds);
}

void tst_ReceiveRuns::receiveButtonKeepsTimerState_data()
{
    QTest::addColumn<bool>("settime");
    QTest::newRow("automatic receiving on") << true;
    QTest::newRow("automatic receiving off") << false;
}

void tst_ReceiveRuns::receiveButtonKeepsTimerState()
{
    QFETCH(bool, settime);
    writeAccountList({pop});
    account(pop, QStringLiteral("POP3"), settime, false, QStringLiteral("30"));
    MailInfoForm form(false, nullptr);
    QTRY_VERIFY(!form.isReceiverBusy(pop));
    QTimer* timer = form.receiveTimers().value(pop);
    QVERIFY(timer);
    QCOMPARE(timer->isActive(), settime);
    if (settime)
        timer->start(1000000);   // far off, to see the restart
    form.slotToolButtonMailInfoWindowMenuReceive();
    QCOMPARE(timer->isActive(), settime);
    if (settime) {
        QCOMPARE(timer->interval(), 30 * 60000);
        QVERIFY(timer->remainingTime() > 29 * 60000);
    }
    QTRY_COMPARE(static_cast<TestPop*>(factory->receiverOf(pop))->runs.load(), 2);
}

void tst_ReceiveRuns::failureToldOncePerAccount()
{
    writeAccountList({pop, imap});
    account(pop, QStringLiteral("POP3"));
    account(imap, QStringLiteral("IMAP"));
    factory->receiveScript.failure = QStringLiteral("the server cannot be reached");
    MailInfoForm form(false, nullptr);
    QTRY_VERIFY(!form.isReceiverBusy(pop) && !form.isReceiverBusy(imap));
    QCOMPARE(noticesFor(pop), 1);
    QCOMPARE(noticesFor(imap), 1);

    // Automatic runs that keep failing add nothing, for either account.
    auto* popReceiver = static_cast<TestPop*>(factory->receiverOf(pop));
    for (int i = 0; i < 3; ++i) {
        form.receiveMailForAccount(pop, false);
        QTRY_VERIFY(!form.isReceiverBusy(pop));
    }
    QTRY_COMPARE(popReceiver->runs.load(), 4);
    QCOMPARE(noticesFor(pop), 1);

    // A run that goes through; the next failure is told again.
    closeNotices();
    popReceiver->script.failure.clear();
    form.receiveMailForAccount(pop, false);
    QTRY_COMPARE(popReceiver->runs.load(), 5);
    QTRY_VERIFY(!form.isReceiverBusy(pop));
    QCOMPARE(noticesFor(pop), 0);
    popReceiver->script.failure = QStringLiteral("login refused");
    form.receiveMailForAccount(pop, false);
    QTRY_COMPARE(noticesFor(pop), 1);
    QTRY_VERIFY(!form.isReceiverBusy(pop));
    form.receiveMailForAccount(pop, false);
    QTRY_COMPARE(popReceiver->runs.load(), 7);
    QTRY_VERIFY(!form.isReceiverBusy(pop));
    settle();
    QCOMPARE(noticesFor(pop), 1);
}

void tst_ReceiveRuns::silentServerToldInTheUsersLanguage()
{
    QTranslator english;
    QVERIFY(english.load(installPath(QStringLiteral("language/lang_EN.qm"))));
    QCoreApplication::installTranslator(&english);
    const auto untranslate = qScopeGuard([&] { QCoreApplication::removeTranslator(&english); });
    writeAccountList({pop});
    account(pop, QStringLiteral("POP3"));
    factory->receiveScript.silentMs = 30000;
    factory->receiveScript.failure = QStringLiteral("the server stopped answering: nothing came for 30 s");
    MailInfoForm form(false, nullptr);
    QTRY_VERIFY(!form.isReceiverBusy(pop));
    settle();
    // One notice, the silence in words of the user's language instead of
    // the generic failure with the worker's English reason.
    QCOMPARE(noticesFor(pop), 1);
    QStringList texts;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<MsgBox*>(w))
            for (QLabel* label : box->findChildren<QLabel*>())
                if (box->isVisible() && label->text().contains(pop))
                    texts << label->text();
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.first().contains(QLatin1String("did not answer for 30 seconds")), qPrintable(texts.first()));
    QVERIFY2(!texts.first().contains(QLatin1String("nothing came for 30 s")), qPrintable(texts.first()));

    // The next run that goes through lets a later silence be told again.
    closeNotices();
    auto* r = static_cast<TestPop*>(factory->receiverOf(pop));
    r->script = ReceiveScript();
    form.receiveMailForAccount(pop, false);
    QTRY_COMPARE(r->runs.load(), 2);
    QTRY_VERIFY(!form.isReceiverBusy(pop));
    r->script.silentMs = 2000;
    r->script.failure = QStringLiteral("silent");
    form.receiveMailForAccount(pop, false);
    QTRY_COMPARE(noticesFor(pop), 1);
}

void tst_ReceiveRuns::nextRunWaitsForTheEndingThread()
{
    writeAccountList({imap});
    account(imap, QStringLiteral("IMAP"));
    // The thread is still on its last lines when its end signal is handled.
    factory->receiveScript.lingerMs = 400;
    MailInfoForm form(false, nullptr);
    auto* r = static_cast<TestImap*>(factory->receiverOf(imap));
    QVERIFY(r);
    QTRY_VERIFY(!form.isReceiverBusy(imap));
    QVERIFY(r->isRunning());
    // A run asked for now is not lost: it starts once the thread has ended,
    // and its end frees the account for the next one.
    form.receiveMailForAccount(imap, false);
    QVERIFY(form.isReceiverBusy(imap));
    QTRY_COMPARE(r->runs.load(), 2);
    QTRY_VERIFY(!form.isReceiverBusy(imap));
    QVERIFY(r->wait(5000));
}

void tst_ReceiveRuns::loginDataToldOnceAndProgressHidden()
{
    writeAccountList({pop});
    account(pop, QStringLiteral("POP3"), true, false, QStringLiteral("15"), QString());
    MailInfoForm form(false, nullptr);
    settle();
    QCOMPARE(noticesFor(pop), 1);
    // The button shows the window; nothing will end this run, so it goes.
    for (int i = 0; i < 3; ++i)
        form.slotToolButtonMailInfoWindowMenuReceive();
    settle();
    QCOMPARE(noticesFor(pop), 1);
    QVERIFY(factory->receivers.isEmpty());
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<progressDialog*>(w))
            QVERIFY(!w->isVisible());
}

void tst_ReceiveRuns::tlsSwitchStoredAndToldOnce()
{
    writeAccountList({pop});
    account(pop, QStringLiteral("POP3"));
    factory->receiveScript.tlsNotices = 3;   // three mails fetched over TLS
    MailInfoForm form(false, nullptr);
    QTRY_VERIFY(!form.isReceiverBusy(pop));
    settle();
    const QList<QVariant> stored =
        operateDB().getMultiValueFromDB(pop, settingTableName, QStringLiteral("recssl,recport"));
    QCOMPARE(stored.value(0).toInt(), 1);
    QCOMPARE(stored.value(1).toString(), QStringLiteral("995"));
    QCOMPARE(noticesFor(pop), 1);
    // A later run that still reports it tells nothing more.
    form.receiveMailForAccount(pop, false);
    QTRY_COMPARE(static_cast<TestPop*>(factory->receiverOf(pop))->runs.load(), 2);
    QTRY_VERIFY(!form.isReceiverBusy(pop));
    settle();
    QCOMPARE(noticesFor(pop), 1);
}

void tst_ReceiveRuns::startUpRuns_data()
{
    QTest::addColumn<bool>("cameFromLogin");
    QTest::newRow("after the sign-in wizard") << true;
    QTest::newRow("ordinary start") << false;
}

void tst_ReceiveRuns::startUpRuns()
{
    QFETCH(bool, cameFromLogin);
    writeAccountList({pop, imap, gmail});
    account(pop, QStringLiteral("POP3"));
    account(imap, QStringLiteral("IMAP"));
    account(gmail, QString(), true, false, QStringLiteral("15"), QString());
    factory->receiveScript.hold = true;
    MailInfoForm form(cameFromLogin, nullptr);
    QCOMPARE(factory->receiverKinds(), (QStringList{QStringLiteral("pop"), QStringLiteral("imap"),
                                                    QStringLiteral("gmail")}));
    QCOMPARE(factory->modeCount(ThreadPublic::ModeNetworkSettings), 1);
    int shown = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<progressDialog*>(w) && w->isVisible())
            ++shown;
    QCOMPARE(shown, cameFromLogin ? 3 : 0);
    auto* g = static_cast<TestGmail*>(factory->receiverOf(gmail));
    QVERIFY(g);
    static_cast<TestPop*>(factory->receiverOf(pop))->release.release();
    static_cast<TestImap*>(factory->receiverOf(imap))->release.release();
    g->release.release();
    QTRY_VERIFY(!form.isReceiverBusy(pop) && !form.isReceiverBusy(imap) && !form.isReceiverBusy(gmail));
}

void tst_ReceiveRuns::arrivalsInBatches()
{
    writeAccountList({pop});
    account(pop, QStringLiteral("POP3"));
    MailInfoForm form(false, nullptr);
    QTest::qWait(150);   // the Inbox is shown
    QTRY_VERIFY(!form.isReceiverBusy(pop));
    auto* receiver = static_cast<TestPop*>(factory->receiverOf(pop));
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("(Mon) 10:00:00");
    for (int i = 0; i < 50; ++i)
        receiver->script.mails.append({QStringLiteral("INBOX"), mailListTest::mail(QString::number(i), today)});
    receiver->script.mails.append({QStringLiteral("Sent"), mailListTest::mail(QStringLiteral("sent"), today)});
    receiver->script.newCount = 51;
    receiver->script.hold = true;
    form.slotToolButtonMailInfoWindowMenuReceive();

    const QAbstractItemModel* model = form.mailListController()->model();
    auto count = [model]() {
        int n = 0;
        for (int g = 0; g < model->rowCount(); ++g)
            n += model->rowCount(model->index(g, 0));
        return n;
    };
    // Shown while the run is still under way; the Sent mail is not an
    // Inbox mail.
    QTRY_COMPARE(count(), 50);
    QVERIFY(form.isReceiverBusy(pop));
    receiver->release.release();
    QTRY_VERIFY(!form.isReceiverBusy(pop));
    QCOMPARE(count(), 50);
}

namespace {
// Counts the passes of the event loop over posted events: it posts itself
// again each time, and what a pass posts waits for the next one.
struct TurnCounter : QObject
{
    int turns = 0;
    bool running = true;
    TurnCounter() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++turns;
        if (running)
            QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        return true;
    }
};

int listedRows(const QAbstractItemModel* model)
{
    int n = 0;
    for (int g = 0; g < model->rowCount(); ++g)
        n += model->rowCount(model->index(g, 0));
    return n;
}
} // namespace

// Thousands of mails announced at once go into the list in several slices,
// one insertion per date group each, with the event loop running between
// two slices: the window never waits for the whole flood.
void tst_ReceiveRuns::arrivalsInSlicesBetweenTurns()
{
    writeAccountList({pop});
    account(pop, QStringLiteral("POP3"));
    MailInfoForm form(false, nullptr);
    QTRY_COMPARE(form.shownAccount(), pop);
    QTRY_VERIFY(!form.isReceiverBusy(pop));
    settle();
    // No model tester here: it walks the whole model at every signal, which
    // thousands of rows make too slow (arrivalsFollowTheBlacklist and the
    // model's own tests run the same insertions under it).
    const QAbstractItemModel* model = form.mailListController()->model();

    // The turn of the event loop each insertion came in.
    TurnCounter turn;
    // (turn, group): a group's rows, or a new group (the root's row).
    QList<QPair<int, QString>> insertions;
    connect(model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex& parent, int first, int last) {
        QCOMPARE(parent.isValid() ? 0 : last - first, 0);
        insertions << qMakePair(turn.turns, parent.isValid() ? QStringLiteral("rows of %1").arg(parent.row())
                                                             : QStringLiteral("group at %1").arg(first));
    });

    const QDate today = QDate::currentDate();
    const int count = 6000;
    for (int i = 0; i < count; ++i) {
        // Two groups: today and long ago.
        const QDate day = i % 2 ? today : today.addYears(-2);
        const QString date = day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("(Mon) ")
                             + QTime(0, 0).addSecs(i % 86400).toString(QStringLiteral("hh:mm:ss"));
        form.slotUpdateMailList(pop, QStringLiteral("INBOX"), mailListTest::mail(QStringLiteral("m%1").arg(i), date));
    }
    QCOMPARE(listedRows(model), 0);
    QTRY_COMPARE_WITH_TIMEOUT(listedRows(model), count, 20000);
    turn.running = false;
    QCOMPARE(form.arrivedMailsWaiting(), 0);

    // Slices: the first makes the two groups (one insertion each, with
    // their mails), every later one inserts once into each group it has
    // mails for; no two slices share a turn of the event loop.
    QCOMPARE(insertions.value(0).second, QStringLiteral("group at 0"));
    QCOMPARE(insertions.value(1).second, QStringLiteral("group at 1"));
    QVector<int> sliceTurns;
    for (const auto& insertion : qAsConst(insertions))
        if (sliceTurns.isEmpty() || sliceTurns.last() != insertion.first)
            sliceTurns << insertion.first;
    QVERIFY2(sliceTurns.size() > 1, "all mails went in at once");
    for (int t : qAsConst(sliceTurns)) {
        QStringList inTurn;
        for (const auto& insertion : qAsConst(insertions))
            if (insertion.first == t)
                inTurn << insertion.second;
        QVERIFY2(inTurn.size() <= 2 && inTurn.removeDuplicates() == 0, qPrintable(inTurn.join(", ")));
    }
    // Both groups open with their counts.
    const QAbstractItemModel* proxy = form.mailListController()->proxy();
    auto* view = form.findChild<QTreeView*>(QStringLiteral("treeViewMailList"));
    QCOMPARE(proxy->rowCount(), 2);
    for (int g = 0; g < 2; ++g) {
        QVERIFY(view->isExpanded(proxy->index(g, 0)));
        QVERIFY(proxy->index(g, 0).data().toString().endsWith(QStringLiteral("(%1)").arg(count / 2)));
    }
}

// The end of a run with its mails still going in: the announcement (here
// the sound) comes once they are all listed.
void tst_ReceiveRuns::announcementAfterTheLastSlice()
{
    writeAccountList({pop});
    account(pop, QStringLiteral("POP3"));
    MailInfoForm form(false, nullptr);
    QTRY_COMPARE(form.shownAccount(), pop);
    QTRY_VERIFY(!form.isReceiverBusy(pop));
    settle();
    const QAbstractItemModel* model = form.mailListController()->model();
    int listedAtSound = -1;
    platform::SoundPlayer::setHandler([&](const QString& path) {
        sounds << path;
        listedAtSound = listedRows(model);
    });
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("(Mon) 10:00:00");
    const int count = 3000;
    for (int i = 0; i < count; ++i)
        form.slotUpdateMailList(pop, QStringLiteral("INBOX"), mailListTest::mail(QStringLiteral("n%1").arg(i), today));
    form.slotReceiveOverAllMails(0, count, pop, QStringLiteral("n2999"), QStringLiteral("INBOX"));
    QVERIFY(sounds.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(sounds.size(), 1, 20000);
    QCOMPARE(listedAtSound, count);

    // Nothing waiting: told at once.
    form.slotReceiveOverAllMails(0, 1, pop, QStringLiteral("n1"), QStringLiteral("INBOX"));
    QCOMPARE(sounds.size(), 2);
    // Another box shown meanwhile: the mails are in the store, told at once.
    for (int i = 0; i < 10; ++i)
        form.slotUpdateMailList(pop, QStringLiteral("INBOX"), mailListTest::mail(QStringLiteral("late%1").arg(i), today));
    form.slotReceiveOverAllMails(0, 10, pop, QStringLiteral("late9"), QStringLiteral("INBOX"));
    QCOMPARE(sounds.size(), 2);
    QTreeWidget* tree = form.folderTree();
    QTreeWidgetItem* drafts = nullptr;
    for (int b = 0; b < tree->topLevelItem(0)->childCount(); ++b)
        if (tree->topLevelItem(0)->child(b)->statusTip(0) == QLatin1String("Drafts"))
            drafts = tree->topLevelItem(0)->child(b);
    QVERIFY(drafts);
    tree->setCurrentItem(drafts);
    QCOMPARE(sounds.size(), 3);
    QCOMPARE(form.arrivedMailsWaiting(), 0);
}

// Arrivals in the Inbox are held to its blacklist, as the next load would
// hold them; the account item, which lists blacklisted senders, shows them.
void tst_ReceiveRuns::arrivalsFollowTheBlacklist()
{
    writeAccountList({pop});
    account(pop, QStringLiteral("POP3"));
    QVERIFY(execOnFile(operateDB::storeFilePath(pop), QStringLiteral("UPDATE settingInfoTable SET blacklist = ?"),
                       {QStringLiteral("spam.example,,Promo")}));
    MailInfoForm form(false, nullptr);
    QTRY_COMPARE(form.shownAccount(), pop);
    QTRY_VERIFY(!form.isReceiverBusy(pop));
    settle();
    QAbstractItemModel* model = form.mailListController()->model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester proxyTester(form.mailListController()->proxy(),
                                         QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto ids = [model] {
        QStringList out;
        for (int g = 0; g < model->rowCount(); ++g)
            out << mailListTest::idsOfGroup(model, model->index(g, 0));
        out.sort();
        return out;
    };
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("(Mon) 10:00:00");
    auto announce = [&] {
        form.slotUpdateMailList(pop, QStringLiteral("INBOX"),
                                mailListTest::mail(QStringLiteral("spam"), today, QStringLiteral("X<x@SPAM.Example>")));
        form.slotUpdateMailList(pop, QStringLiteral("INBOX"),
                                mailListTest::mail(QStringLiteral("promo"), today, QStringLiteral("promo<p@y.org>")));
        form.slotUpdateMailList(pop, QStringLiteral("INBOX"),
                                mailListTest::mail(QStringLiteral("ok"), today, QStringLiteral("Ann<ann@y.org>")));
        form.flushArrivedMails();
    };
    announce();
    // ASCII letters in either case, as the store's LIKE compares them.
    QCOMPARE(ids(), QStringList{"ok"});
    // The account item shows the whole Inbox.
    QTreeWidget* tree = form.folderTree();
    tree->setCurrentItem(tree->topLevelItem(0));
    QCOMPARE(ids(), QStringList());
    announce();
    QCOMPARE(ids(), (QStringList{"ok", "promo", "spam"}));
}

QTEST_MAIN(tst_ReceiveRuns)
#include "tst_receiveRuns.moc"
