// Single-mail windows opened by the mail page over fixture stores, with
// stand-in conversation views and workers: Delete in a window removes that
// window's mails of its own account, whatever the list shows or selects;
// replies and forwards reach the compose window; a pane's request for a
// message body runs one fetch per mail and every waiting window loads its
// view again; the double click and the new-mail pop-up open windows.
#include "viewerSupport.h"

#include <QAtomicInt>
#include <QItemSelectionModel>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

#include "mail/mailList/mailListFixture.h"
#include "mail/mailpage/mailPageSupport.h"
#include "mail/mailpage/MailInfoForm.h"
#include "mail/mailList/MailListController.h"
#include "mail/mailList/mailListColumns.h"
#include "mail/shared/systemPopUpDialog.h"
#include "public/MsgBox.h"
#include "public/dialogRunner.h"
#include "public/fontSubstitutes.h"
#include "public/installPaths.h"
#include "public/timerSource.h"
#include "thread/ThreadPublic.h"

using namespace viewerTest;

namespace {

// Both addresses are set anew by init(). Qt Test calls a _data function before the init() of its
// rows, so data rows cannot hold these values and name the account by a flag instead.
QString pop;
QString imap;

// Reaches no server: ends with "success", a message fetch once released.
class FakeJob : public ThreadPublic
{
public:
    // Without a hold the job ends as soon as it runs. The answer is used only by a message fetch;
    // other modes report success.
    FakeJob(const QString& account, int mode, QObject* parent, QAtomicInt* hold, QString answer)
        : ThreadPublic(account, mode, QString(), QString(), QString(), parent), m_account(account), m_mode(mode),
          m_hold(hold), m_answer(std::move(answer))
    {
    }
    // A QThread must not be destroyed while it runs. Waiting here, in the most derived destructor,
    // also keeps the members that run() reads alive until it has returned. A job whose hold is
    // never released would block at this point.
    ~FakeJob() override { wait(); }

protected:
    void run() override
    {
        // Polls every 5 ms until the test thread sets the value to 0; a null hold skips the loop.
        while (m_hold && m_hold->loadAcquire())
            msleep(5);
        // A fetch ends with a signal of its own that carries account, name and answer, while the
        // others report only name and result. The name is the object name given from outside; for
        // a fetch it is the mail id.
        if (m_mode == ModeFetchMessage)
            emit signalGetMailForImapOver(m_account, objectName(), m_answer);
        else
            emit signalThreadPublicProcessOver(objectName(), resultSuccess);
    }

private:
    QString m_account;
    int m_mode;
    // Not owned: it points to a variable of the test, which has to outlive the worker.
    QAtomicInt* m_hold;
    QString m_answer;
};

// Takes the place of the compose window and keeps what the page passed for it. Nothing here emits
// its two signals; they exist to be connected to.
class Compose : public QWidget
{
    Q_OBJECT
public:
    int mode = -1;
    QString mailId, box, account;
signals:
    void signalSendMailOver(QString account, bool ok, QStringList recipients);
    void signalSendDraft(QString account, QString draftId, QString oldMailId);
};

// Replaces what would reach a server or open a real compose window, and records each request. The
// makers of receiving threads, the contact thread and the version dialog return null, so the page
// gets none of these.
class BaseFactory : public WindowFactory
{
public:
    // Account and mode are copies, so a job can still be counted after its worker was deleted and
    // the pointer became null.
    struct Job {
        QString account;
        int mode;
        QPointer<FakeJob> worker;
    };
    QList<Job> jobs;
    // Read when a job is created, so a change affects only fetches started afterwards.
    QAtomicInt* fetchHold = nullptr;
    QString fetchAnswer = resultSuccess;
    QList<QPointer<Compose>> composed;

    ThreadPOP* createThreadPOP(QObject*) override { return nullptr; }
    ThreadIMAP* createThreadIMAP(QObject*) override { return nullptr; }
    QDialog* createCheckVersionDialog(QWidget*) override { return nullptr; }
    QThread* createThreadContact(const QString&, int, QObject*) override { return nullptr; }
    ThreadPublic* createThreadPublic(const QString& account, int mode, const QString&, const QString&, const QString&,
                                     QObject* parent) override
    {
        const bool fetch = mode == ThreadPublic::ModeFetchMessage;
        // Only fetches get the hold and the chosen answer. Other jobs run through, so a held fetch
        // does not stall them.
        auto* job = new FakeJob(account, mode, parent, fetch ? fetchHold : nullptr, fetch ? fetchAnswer : resultSuccess);
        jobs.append({account, mode, job});
        return job;
    }
    QWidget* createWriteMail(const QSqlRecord& mail, int mode, const QString& box, const QString& account,
                             QWidget*) override
    {
        auto* w = new Compose;
        // The window has no parent, so closing it is what frees it.
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->mode = mode;
        w->mailId = mail.value(QStringLiteral("mailid")).toString();
        w->box = box;
        w->account = account;
        composed << w;
        return w;
    }
    // Counts every job of the mode since the list was last cleared, finished ones included.
    int jobsOfMode(int mode) const
    {
        int n = 0;
        for (const Job& j : jobs)
            n += j.mode == mode;
        return n;
    }
};

// Drops each callback, so work the page delays through TimerSource never runs during a test.
class VirtualTimers : public TimerSource
{
public:
    void singleShot(int, QObject*, std::function<void()>) override {}
};

void addMail(const QString& account, const QString& id, const QString& box, bool noForward = false)
{
    mail_message m = mailListTest::mail(id, QStringLiteral("2020-01-06(Mon) 09:00:00"));
    m.qstrMailBoxType = box;
    m.bMailReadFlag = true;
    m.bMailIsDisableForwarding = noForward;
    QVERIFY(operateDB().insertMailIntoLocalDB(m, account, QStringLiteral("test insert")));
}

// The store has to exist before the insert, which goes into its settings table. Only the table
// name is put into the SQL text; the seven values are bound in the order of the columns.
void addAccount(const QString& account, const QString& type)
{
    operateDB db;
    QVERIFY(db.createAccountStore(account, false));
    QVERIFY(db.executeSqlQueryAction(
        account,
        QStringLiteral("INSERT INTO %1 (mailaddress,displayname,mailtype,settime,interval,havesetseccode,securitytimes) "
                       "VALUES (?,?,?,?,?,?,?)").arg(settingTableName),
        QStringLiteral("test settings row"), {account, "Box (" + type + ")", type, 0, 15, 1, QStringLiteral("5")}));
}

// A mail without a row gives "<gone>", which keeps erased for good apart from moved to another
// box.
QString boxOf(const QString& account, const QString& id)
{
    return operateDB()
        .getStringListBySql(account, QStringLiteral("SELECT boxtype FROM %1 WHERE mailid=?").arg(mailTableName), {id})
        .value(0, QStringLiteral("<gone>"));
}

// The tree keeps the account address in the whatsThis of a top-level item and the box name in the
// statusTip of its children; the visible text is not used. A box that is not found gives null,
// which show() tests for.
QTreeWidgetItem* boxItem(MailInfoForm* form, const QString& account, const QString& box)
{
    QTreeWidget* tree = form->folderTree();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* a = tree->topLevelItem(i);
        if (a->whatsThis(0) != account)
            continue;
        for (int j = 0; j < a->childCount(); ++j)
            if (a->child(j)->statusTip(0) == box)
                return a->child(j);
    }
    return nullptr;
}

using mailPageTest::closeAll;

} // namespace

// init() builds a new page over new stores for each data row, while the factory, the timers and
// the dialog answers are installed once. A test opens windows through the page and then looks at
// the stores, the recorded jobs and the panes.
class tst_ViewerMailPage : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    PaneFactory<BaseFactory> m_factory;
    VirtualTimers m_timers;
    QWidget* m_host = nullptr;
    MailInfoForm* m_form = nullptr;
    int m_run = 0;
    // Class names of the dialogs the page asked for, in order; m_answer is the result each of them
    // gets.
    QStringList m_dialogs;
    int m_answer = QDialog::Accepted;

    QTreeView* view() const { return m_form->findChild<QTreeView*>(QStringLiteral("treeViewMailList")); }

    // Making the item current has to switch the list at once, since both checks follow without a
    // wait.
    void show(const QString& account, const QString& box)
    {
        QTreeWidgetItem* item = boxItem(m_form, account, box);
        QVERIFY2(item, qPrintable(box));
        m_form->folderTree()->setCurrentItem(item);
        QCOMPARE(m_form->shownBox(), box);
        QCOMPARE(m_form->shownAccount(), account);
    }

    // Gives an invalid index when the list does not show the mail.
    QModelIndex rowOf(const QString& id, int column = mailList::ColSubject) const
    {
        return mailPageTest::mailIndex(view()->model(), id, column);
    }

    void select(const QString& id)
    {
        mailPageTest::selectMails(view(), {id});
        QCOMPARE(m_form->getSelectedMailIds(), QStringList{id});
    }

    // Null when no window was opened or when the last one is already deleted.
    ViewMail* lastViewer() const { return m_factory.viewers.isEmpty() ? nullptr : m_factory.viewers.last().data(); }

    // Waits up to five seconds with the event loop running. A finished thread is not enough: its
    // end signal may still be queued, so the page's own list of running jobs has to be empty as
    // well. A worker already deleted counts as finished.
    bool jobsSettled()
    {
        return QTest::qWaitFor([this] {
            for (const auto& j : qAsConst(m_factory.jobs))
                if (j.worker && !j.worker->isFinished())
                    return false;
            return m_form->runningPublicJobs().isEmpty();
        }, 5000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        installDialogFontSubstitutes();
        QVERIFY(QResource::registerResource(installPath(QStringLiteral("image.dll"))));
        QVERIFY(mailListTest::installEnglish());
        // Factory and timers have to be in place before init() builds the page.
        WindowFactory::setInstance(&m_factory);
        TimerSource::setInstance(&m_timers);
        MailInfoForm::setLockBoxGate([](const QString&) { return true; });
        // No modal dialog is run, as that would block the test. The name is noted and the answer
        // returned at once; deleteLater() leaves the dialog alive for a caller that still reads
        // from it. m_answer is read at each call, so a test can change it at any time before.
        DialogRunner::setAnswerer([this](QDialog* d) {
            m_dialogs << QString::fromLatin1(d->metaObject()->className());
            d->deleteLater();
            return m_answer;
        });
    }

    void cleanupTestCase()
    {
        // Windows and page go first, while the factory and timers they may use are still
        // installed. The answerer has to be cleared because it captures this object.
        closeAll<ViewMail>();
        delete m_host;
        WindowFactory::setInstance(nullptr);
        TimerSource::setInstance(nullptr);
        DialogRunner::setAnswerer({});
        MailInfoForm::setLockBoxGate({});
    }

    void init()
    {
        closeAll<ViewMail>();
        closeAll<MsgBox>();
        delete m_host;
        m_host = nullptr;
        // Database connections of this thread belong to the previous run's directory, so they are
        // released after the page is gone and before appDataPath changes.
        operateDB::releaseThreadConnections();
        m_factory.jobs.clear();
        m_factory.viewers.clear();
        m_factory.panes.clear();
        m_factory.composed.clear();
        // It may still point to a local variable of the previous test.
        m_factory.fetchHold = nullptr;
        m_factory.fetchAnswer = resultSuccess;
        m_dialogs.clear();
        m_answer = QDialog::Accepted;
        // A new directory and new addresses for each run keep one row's stores from showing up in
        // the next.
        appDataPath = m_dir.path() + QStringLiteral("/run") + QString::number(++m_run);
        for (const char* sub : {"Accounts", "eml", "tmp", "log"})
            QVERIFY(QDir().mkpath(appDataPath + QLatin1Char('/') + QLatin1String(sub)));
        pop = QStringLiteral("pop%1@viewer.test").arg(m_run);
        imap = QStringLiteral("imap%1@viewer.test").arg(m_run);
        addAccount(pop, QStringLiteral("POP3"));
        // The same id in both accounts: only the window's account may lose it.
        addMail(pop, "INBOX-uid-3", "INBOX");
        addMail(pop, "u1", "INBOX");
        addAccount(imap, QStringLiteral("IMAP"));
        addMail(imap, "INBOX-uid-1", "INBOX");
        addMail(imap, "INBOX-uid-2", "INBOX", true);
        addMail(imap, "INBOX-uid-3", "INBOX");
        // The box name itself ends in a dash, hence the two dashes before "uid".
        addMail(imap, "&XfJSIJZk--uid-4", "&XfJSIJZk-");
        addMail(imap, "Drafts-uid-5", "Drafts");
        // Both accounts need their login lines before the page is built from them.
        QVERIFY(mailPageTest::writeLoginLines({pop, imap}));

        m_host = new QWidget;
        m_form = mailPageTest::showMailPage(m_host);
        QVERIFY(QTest::qWaitForWindowExposed(m_host));
        QVERIFY(mailPageTest::waitForStartBox(m_form));
        // Jobs started with the page have to end first. They stay in the recorded list, so later
        // counts rely on there being no move or fetch among them.
        QVERIFY(jobsSettled());
        // A notice left from the start would spoil the count of visible message boxes in the fetch
        // test.
        closeAll<MsgBox>();
    }

    // The list shows and selects other mails; the window's mails go, each
    // from the box it is stored in, and nothing else does.
    void deleteTakesTheWindowsOwnMails_data()
    {
        // True picks the IMAP account, false the POP3 one.
        QTest::addColumn<bool>("ofImap");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("boxesAfter");   // of ids, in order
        QTest::addColumn<int>("confirmations");
        const QString deleted = QStringLiteral("&XfJSIJZk-");
        QTest::newRow("shown account, one mail") << true << QStringList{"INBOX-uid-3"} << int(QDialog::Accepted)
                                                 << QStringList{deleted} << 0;
        // The INBOX mail moves to the Deleted box without a question; the one already there is
        // erased for good, and only that asks. Two mails therefore give one confirmation and the
        // results deleted, "<gone>".
        QTest::newRow("two mails, one in Deleted: confirmed")
            << true << QStringList{"INBOX-uid-3", "&XfJSIJZk--uid-4"} << int(QDialog::Accepted)
            << QStringList{deleted, "<gone>"} << 1;
        // Declining leaves the mail where it was, so the box afterwards equals the one before.
        QTest::newRow("the Deleted one declined") << true << QStringList{"&XfJSIJZk--uid-4"} << int(QDialog::Rejected)
                                                  << QStringList{deleted} << 1;
        QTest::newRow("another account's window") << false << QStringList{"INBOX-uid-3"} << int(QDialog::Accepted)
                                                   << QStringList{deleted} << 0;
    }
    void deleteTakesTheWindowsOwnMails()
    {
        QFETCH(bool, ofImap);
        QFETCH(QStringList, ids);
        QFETCH(int, answer);
        QFETCH(QStringList, boxesAfter);
        QFETCH(int, confirmations);
        // The list stands on another mail of the IMAP account, so a delete that went by the
        // selection would take INBOX-uid-1 and fail the checks below.
        show(imap, QStringLiteral("INBOX"));
        select(QStringLiteral("INBOX-uid-1"));
        const QString account = ofImap ? imap : pop;
        const QString untouched = ofImap ? pop : imap;
        // INBOX is passed even for the mail stored in Deleted, so the right outcome depends on the
        // stored box and not on this argument.
        m_form->openViewMailWindow(account, ids, QStringLiteral("INBOX"));
        QPointer<ViewMail> v = lastViewer();
        QVERIFY(v);
        // Set before the click, because a confirmation is answered while the click is being
        // handled.
        m_answer = answer;
        QTest::mouseClick(v->findChild<QToolButton*>("toolButtonViewMailDelete"), Qt::LeftButton);
        QTRY_VERIFY(v.isNull());
        QCOMPARE(m_dialogs.size(), confirmations);
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(boxOf(account, ids.at(i)), boxesAfter.at(i));
        // The selected mail and the other account's mail of the same id stay.
        QCOMPARE(boxOf(imap, "INBOX-uid-1"), QStringLiteral("INBOX"));
        QCOMPARE(boxOf(untouched, "INBOX-uid-3"), QStringLiteral("INBOX"));
        QVERIFY(rowOf("INBOX-uid-1").isValid());
        // The list shows the IMAP account, so its INBOX-uid-3 disappears only if the window was of
        // that account and held this mail. After the POP3 window's delete the row has to stay.
        QCOMPARE(rowOf("INBOX-uid-3").isValid(), !ofImap || !ids.contains(QStringLiteral("INBOX-uid-3")));
        // One move job even with two mails: the one already in Deleted is erased, not moved.
        if (ofImap && ids.first() == QLatin1String("INBOX-uid-3"))
            QCOMPARE(m_factory.jobsOfMode(ThreadPublic::ModeMove), 1);
        // Lets the workers end before the next init() deletes the page.
        QVERIFY(jobsSettled());
    }

    // Replies go to the compose window with the window's record; a
    // forward of a mail whose sender forbade it is refused by the page.
    void answersReachTheComposeWindow_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("mode");   // -1: no window
        QTest::newRow("reply") << "INBOX-uid-3" << "toolButtonViewMailReply" << 1;
        QTest::newRow("reply all") << "INBOX-uid-3" << "toolButtonViewMailReplyAll" << 2;
        QTest::newRow("forward") << "INBOX-uid-3" << "toolButtonViewMailForward" << 3;
        // This mail was stored with its forwarding flag set, so both ways of asking have to end
        // without a compose window.
        QTest::newRow("forward refused") << "INBOX-uid-2" << "toolButtonViewMailForward" << -1;
    }
    void answersReachTheComposeWindow()
    {
        QFETCH(QString, id);
        QFETCH(QString, button);
        QFETCH(int, mode);
        show(imap, QStringLiteral("INBOX"));
        select(QStringLiteral("INBOX-uid-1"));
        m_form->openViewMailWindow(imap, {id}, QStringLiteral("INBOX"));
        QPointer<ViewMail> v = lastViewer();
        QTest::mouseClick(v->findChild<QToolButton*>(button), Qt::LeftButton);
        // The window goes away even when the page refuses the forward.
        QTRY_VERIFY(v.isNull());
        // The same answer chosen in a pane's own menu.
        const QSqlRecord record = operateDB().getMailRecordByMailID(imap, id);
        // The code for the menu comes from the button's name, not from mode, which is -1 in the
        // refused row and so cannot serve as the request.
        const int asked = button.endsWith(QLatin1String("ReplyAll")) ? 2 : button.endsWith(QLatin1String("Reply")) ? 1 : 3;
        m_form->slotActionFromChatForm(imap, record, asked);
        if (mode < 0) {
            QVERIFY(m_factory.composed.isEmpty());
            return;
        }
        // One window from the button and one from the menu, both with the same arguments.
        QCOMPARE(m_factory.composed.size(), 2);
        for (const Compose* c : qAsConst(m_factory.composed)) {
            QCOMPARE(c->mode, mode);
            QCOMPARE(c->mailId, id);
            QCOMPARE(c->account, imap);
            QCOMPARE(c->box, QStringLiteral("INBOX"));
        }
        // init() only clears the list of compose windows, so they have to be closed here.
        closeAll<Compose>();
    }

    // One fetch per mail however many windows ask; each waiting window
    // loads its view again when it succeeded, none when it failed.
    void bodyRequestsShareOneFetch_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("success") << resultSuccess;
        QTest::newRow("failure") << QStringLiteral("fail");
    }
    void bodyRequestsShareOneFetch()
    {
        QFETCH(QString, answer);
        // Keeps the first fetch running while the second window asks; without it the job could end
        // in between and a second fetch would be right.
        QAtomicInt hold(1);
        m_factory.fetchHold = &hold;
        m_factory.fetchAnswer = answer;
        m_form->openViewMailWindow(imap, {"INBOX-uid-3"}, QStringLiteral("INBOX"));
        m_form->openViewMailWindow(imap, {"INBOX-uid-3"}, QStringLiteral("INBOX"));
        // Shows another mail and asks for nothing, so its view must keep its single load.
        m_form->openViewMailWindow(imap, {"INBOX-uid-1"}, QStringLiteral("INBOX"));
        QCOMPARE(m_factory.viewers.size(), 3);
        StandInPane* a = paneOf(m_factory.viewers.at(0));
        StandInPane* b = paneOf(m_factory.viewers.at(1));
        StandInPane* c = paneOf(m_factory.viewers.at(2));
        a->askForBody(imap, "INBOX-uid-3");
        b->askForBody(imap, "INBOX-uid-3");
        QCOMPARE(m_factory.jobsOfMode(ThreadPublic::ModeFetchMessage), 1);
        // The page names the worker after the mail, and the end signal returns that name.
        QCOMPARE(m_factory.jobs.last().worker->objectName(), QStringLiteral("INBOX-uid-3"));
        QCOMPARE(m_factory.jobs.last().account, imap);
        hold = 0;
        QVERIFY(jobsSettled());
        // Opening gave the first load, so success makes 2 and failure leaves 1. The check waits
        // because the end signal arrives through the event loop.
        QTRY_COMPARE(a->loads.size(), answer == resultSuccess ? 2 : 1);
        QCOMPARE(b->loads.size(), a->loads.size());
        QCOMPARE(c->loads.size(), 1);
        QCOMPARE(a->loads.last(), (QPair<QString, QStringList>(imap, {"INBOX-uid-3"})));
        // A failure is told once.
        int tips = 0;
        // A bool adds as 0 or 1, so this counts the message boxes now visible: one after a failure
        // although two windows waited.
        for (QWidget* w : QApplication::topLevelWidgets())
            tips += qobject_cast<MsgBox*>(w) && w->isVisible();
        QCOMPARE(tips, answer == resultSuccess ? 0 : 1);
        // The request after the end is a new fetch.
        m_factory.fetchHold = nullptr;
        // Without a hold this fetch ends by itself. The count of 2 includes the finished one, so
        // it proves that the page forgot the first request when it ended.
        a->askForBody(imap, "INBOX-uid-3");
        QCOMPARE(m_factory.jobsOfMode(ThreadPublic::ModeFetchMessage), 2);
        QVERIFY(jobsSettled());
    }

    // The pane talks to the page like the page's own: flag changes both ways.
    void paneIsWiredToThePage()
    {
        show(imap, QStringLiteral("INBOX"));
        m_form->openViewMailWindow(imap, {"INBOX-uid-1"}, QStringLiteral("INBOX"));
        StandInPane* pane = paneOf(lastViewer());
        QVERIFY(pane);
        // From page to pane: the pane notes id and state as "id:1".
        emit m_form->signalChangeMailReadStateToView(QStringLiteral("INBOX-uid-1"), true);
        QCOMPARE(pane->readChanges, QStringList{"INBOX-uid-1:1"});
        // Created after the first emission, so it counts only what the pane's report causes.
        QSignalSpy toView(m_form, &MailInfoForm::signalChangeMailReadStateToView);
        pane->reportRead(imap, {"INBOX-uid-3"}, true);
        QTRY_COMPARE(toView.size(), 1);
        QCOMPARE(toView.first().first().toString(), QStringLiteral("INBOX-uid-3"));
        QVERIFY(jobsSettled());
    }

    // The double click opens a window for the row's mail, or the compose
    // window for a draft; the new-mail pop-up opens one for its mail.
    void doubleClickAndPopUpOpenWindows()
    {
        show(imap, QStringLiteral("INBOX"));
        // The slot is called directly with an index, so no double click has to be simulated.
        m_form->slotTreeViewMailListDoubleClicked(rowOf("INBOX-uid-3"));
        QCOMPARE(m_factory.viewers.size(), 1);
        QCOMPARE(lastViewer()->mailIds(), QStringList{"INBOX-uid-3"});
        QCOMPARE(lastViewer()->account(), imap);
        // The page remembers the mail opened from the list.
        QCOMPARE(m_form->openedMailId(), QStringLiteral("INBOX-uid-3"));
        // A date-group row opens nothing.
        m_form->slotTreeViewMailListDoubleClicked(view()->model()->index(0, 0));
        QCOMPARE(m_factory.viewers.size(), 1);

        show(imap, QStringLiteral("Drafts"));
        m_form->slotTreeViewMailListDoubleClicked(rowOf("Drafts-uid-5"));
        // A draft goes to the compose window with mode 4, and the number of viewer windows stays
        // at 1.
        QCOMPARE(m_factory.viewers.size(), 1);
        QCOMPARE(m_factory.composed.size(), 1);
        QCOMPARE(m_factory.composed.first()->mode, 4);
        QCOMPARE(m_factory.composed.first()->mailId, QStringLiteral("Drafts-uid-5"));
        closeAll<Compose>();

        // The list still shows the IMAP drafts, so account, box and mail of this window come from
        // the arguments alone.
        m_form->slotShowViewMailForm(pop, QStringLiteral("u1"), QStringLiteral("INBOX"));
        QCOMPARE(m_factory.viewers.size(), 2);
        QCOMPARE(lastViewer()->account(), pop);
        QCOMPARE(lastViewer()->mailIds(), QStringList{"u1"});
        QVERIFY(lastViewer()->isVisible());
        QVERIFY(jobsSettled());
    }
};

// Compose and the test class declare Q_OBJECT in a source file, so the moc output has to be
// included below.
QTEST_MAIN(tst_ViewerMailPage)
#include "tst_viewerMailPage.moc"
