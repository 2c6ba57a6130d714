// The single-mail window offscreen, with a stand-in conversation view: its
// buttons name the window's own account, box and mails (the record of the
// first one), the title-bar close asks for nothing, the geometry is kept
// between windows, and a finished fetch of one of its mails loads the view
// again.
#include "viewerSupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "mail/mailList/mailListFixture.h"
#include "public/constants.h"
#include "public/installPaths.h"
#include "public/operateDB.h"

using namespace viewerTest;

Q_DECLARE_METATYPE(QSqlRecord)

namespace {
// Both accounts get a mail with the id INBOX-uid-5 but with opposite forwarding flags, so the flag
// tells from which store a record was read.
const QString account = QStringLiteral("vera@viewer.test");
const QString other = QStringLiteral("otto@viewer.test");

// A failing QVERIFY in here returns from this helper only; the calling function goes on, with the
// failure recorded.
void addMail(const QString& address, const QString& id, bool noForward)
{
    mail_message m = mailListTest::mail(id, QStringLiteral("2020-01-06(Mon) 09:00:00"));
    m.bMailIsDisableForwarding = noForward;
    QVERIFY(operateDB().insertMailIntoLocalDB(m, address, QStringLiteral("test insert")));
}

// QSettings cannot be copied, so returning one by value relies on the C++17 rule that builds it
// directly in the caller. The tests read the geometry back through it after a window has closed.
QSettings settings()
{
    return QSettings(QStringLiteral("Morvane"), QStringLiteral("Tavix"));
}
} // namespace

// Each test opens its windows through m_factory, holds them in a QPointer and waits for that to
// become null, since a window deletes itself some time after it is closed.
class tst_ViewMail : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Installed as the global factory in initTestCase() and taken out in cleanupTestCase(),
    // because the global pointer must not outlive this member.
    PaneFactory<WindowFactory> m_factory;

    // The window gets no parent, so nothing but its own close frees it; a test has to close it or
    // click a button that does.
    ViewMail* open(const QStringList& ids, const QString& box = QStringLiteral("INBOX"), const QString& who = account)
    {
        auto* v = qobject_cast<ViewMail*>(m_factory.createViewMail(ids, who, box, nullptr));
        v->show();
        return v;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Set before the first store is created, so that the account databases of this run land in
        // the temporary directory.
        appDataPath = m_dir.path();
        QDir(appDataPath).mkpath(QStringLiteral("Accounts"));
        QResource::registerResource(installPath(QStringLiteral("image.dll")));
        WindowFactory::setInstance(&m_factory);
        qRegisterMetaType<QSqlRecord>();
        for (const QString& a : {account, other})
            QVERIFY(operateDB().createAccountStore(a, false));
        addMail(account, QStringLiteral("INBOX-uid-5"), true);
        addMail(account, QStringLiteral("INBOX-uid-4"), false);
        addMail(other, QStringLiteral("INBOX-uid-5"), false);
    }
    // Runs before each data row too, so no window starts with the geometry an earlier one stored
    // on closing.
    void init() { settings().remove(QStringLiteral("viewMail")); }
    void cleanupTestCase() { WindowFactory::setInstance(nullptr); }

    void buttonsNameTheWindowsOwnMails_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("action");
        QTest::newRow("reply") << "toolButtonViewMailReply" << 1;
        QTest::newRow("reply all") << "toolButtonViewMailReplyAll" << 2;
        // Forward asks although the sender forbade it: the mail list decides.
        QTest::newRow("forward of a no-forward mail") << "toolButtonViewMailForward" << 3;
        // The 0 is no action code: it picks the branch that expects the delete signal and no
        // compose signal.
        QTest::newRow("delete") << "toolButtonViewMailDelete" << 0;
    }
    void buttonsNameTheWindowsOwnMails()
    {
        QFETCH(QString, button);
        QFETCH(int, action);
        const QStringList ids{"INBOX-uid-5", "INBOX-uid-4"};
        // The box differs from the default of open(), so the signals below can have it only from
        // what this window was given.
        QPointer<ViewMail> v = open(ids, QStringLiteral("&XfJSIJZk-"));
        // Opening alone has to load the view once, with the ids in the order given.
        QCOMPARE(paneOf(v)->loads.size(), 1);
        QCOMPARE(paneOf(v)->loads.first().first, account);
        QCOMPARE(paneOf(v)->loads.first().second, ids);
        // The spies keep copies of the arguments, so these can be read even if the window is
        // deleted meanwhile.
        QSignalSpy write(v.data(), &ViewMail::signalShowWriteMailWindow);
        QSignalSpy remove(v.data(), &ViewMail::signalDeleteCurrentRecord);
        QTest::mouseClick(v->findChild<QToolButton*>(button), Qt::LeftButton);
        if (action) {
            QCOMPARE(write.size(), 1);
            QCOMPARE(remove.size(), 0);
            // An answer concerns one mail: of the two ids the record is that of the first, and its
            // forwarding flag of true is the one stored in this account.
            const QSqlRecord r = write.first().at(0).value<QSqlRecord>();
            QCOMPARE(r.value("mailid").toString(), ids.first());
            QCOMPARE(r.value("isdisableforwarding").toBool(), true);
            QCOMPARE(write.first().at(1).toInt(), action);
            QCOMPARE(write.first().at(2).toString(), QStringLiteral("&XfJSIJZk-"));
            QCOMPARE(write.first().at(3).toString(), account);
        } else {
            QCOMPARE(write.size(), 0);
            QCOMPARE(remove.size(), 1);
            QCOMPARE(remove.first().at(0).toString(), account);
            // Delete, unlike an answer, names both mails of the window.
            QCOMPARE(remove.first().at(1).toStringList(), ids);
            QCOMPARE(remove.first().at(2).toString(), QStringLiteral("&XfJSIJZk-"));
        }
        // The window closes itself after any of the four buttons, but the deletion needs the event
        // loop, hence the waiting check.
        QTRY_VERIFY(v.isNull());
    }

    // The record is the one of the window's account, not a mail of the
    // same id elsewhere.
    void recordComesFromTheWindowsAccount()
    {
        QPointer<ViewMail> v = open({"INBOX-uid-5"}, QStringLiteral("INBOX"), other);
        QCOMPARE(v->mailRecord().value("isdisableforwarding").toBool(), false);
        QPointer<ViewMail> w = open({"INBOX-uid-5"});
        QCOMPARE(w->mailRecord().value("isdisableforwarding").toBool(), true);
        // An id without a stored mail still opens a window; its record just has no mail id. No
        // pointer is kept to this window, so the loop below closes it along with the others.
        QVERIFY(open({"INBOX-uid-99"})->mailRecord().value("mailid").toString().isEmpty());
        // topLevelWidgets() returns a list of its own, so closing windows inside the loop does not
        // disturb it.
        for (QWidget* t : QApplication::topLevelWidgets())
            if (qobject_cast<ViewMail*>(t))
                t->close();
        QTRY_VERIFY(v.isNull() && w.isNull());
    }

    void titleCloseAsksForNothing()
    {
        QPointer<ViewMail> v = open({"INBOX-uid-5"});
        QSignalSpy write(v.data(), &ViewMail::signalShowWriteMailWindow);
        QSignalSpy remove(v.data(), &ViewMail::signalDeleteCurrentRecord);
        // Watched separately to show that the pane dies with its window.
        QPointer<StandInPane> pane = paneOf(v);
        QTest::mouseClick(v->findChild<QPushButton*>("pushButtonViewMailClose"), Qt::LeftButton);
        QTRY_VERIFY(v.isNull());
        QVERIFY(pane.isNull());
        QCOMPARE(write.size() + remove.size(), 0);
    }

    void geometryIsKeptBetweenWindows()
    {
        QPointer<ViewMail> first = open({"INBOX-uid-5"});
        // Without a stored geometry: as wide as the screen allows, up to 1000.
        const int available = QGuiApplication::primaryScreen()->availableGeometry().width();
        QCOMPARE(first->width(), qMin(1000, available));
        QCOMPARE(first->height(), 600);
        // Differs from the default height of 600, so a restored window cannot be mistaken for one
        // opened without stored geometry.
        const QRect placed(40, 30, 700, 480);
        first->setGeometry(placed);
        // Closing is what stores the geometry; the settings are read only after the window is
        // gone.
        first->close();
        QTRY_VERIFY(first.isNull());
        QVERIFY(!settings().value(QStringLiteral("viewMail/geometry")).toByteArray().isEmpty());

        QPointer<ViewMail> second = open({"INBOX-uid-4"});
        QCOMPARE(second->geometry().size(), placed.size());
        QCOMPARE(second->geometry().topLeft(), placed.topLeft());
        // The slot is a toggle. The first call maximizes and gives the button one image, the
        // second restores the window and gives it the other.
        second->slotPushButtonViewMailMaximizeClicked();
        QVERIFY(second->isMaximized());
        QVERIFY(second->findChild<QPushButton*>("pushButtonViewMailMaximize")->styleSheet().contains("brelmond_maximum01"));
        second->slotPushButtonViewMailMaximizeClicked();
        QVERIFY(!second->isMaximized());
        QVERIFY(second->findChild<QPushButton*>("pushButtonViewMailMaximize")->styleSheet().contains("brelmond_magnify01"));
        // Going to maximized and back must not cost the window its frameless and stay-on-top
        // flags.
        QVERIFY(second->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(second->windowFlags() & Qt::WindowStaysOnTopHint);
        second->close();
        QTRY_VERIFY(second.isNull());
    }

    // What the view asks for reaches the mail list through the window, and
    // only a success for one of the window's own mails loads it again.
    void fetchResultsLoadTheViewAgain_data()
    {
        // True sends the row through the body request and the window's slot, false through the
        // pane's own download report.
        QTest::addColumn<bool>("body");
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<bool>("reloads");
        QTest::newRow("body fetched") << true << account << "INBOX-uid-4" << QByteArray("success") << true;
        QTest::newRow("body failed") << true << account << "INBOX-uid-4" << QByteArray("fail") << false;
        QTest::newRow("download done") << false << account << "INBOX-uid-5" << QByteArray("success") << true;
        QTest::newRow("download failed") << false << account << "INBOX-uid-5" << QByteArray("fail") << false;
        // The window shows a mail with this id, but of its own account: id and account have to
        // match together.
        QTest::newRow("another account's mail") << false << other << "INBOX-uid-5" << QByteArray("success") << false;
        QTest::newRow("a mail not shown") << true << account << "INBOX-uid-9" << QByteArray("success") << false;
    }
    void fetchResultsLoadTheViewAgain()
    {
        QFETCH(bool, body);
        QFETCH(QString, who);
        QFETCH(QString, id);
        QFETCH(QByteArray, result);
        QFETCH(bool, reloads);
        QPointer<ViewMail> v = open({"INBOX-uid-5", "INBOX-uid-4"});
        StandInPane* pane = paneOf(v);
        QSignalSpy asked(v.data(), &ViewMail::signalGetImapBodyText);
        if (body) {
            pane->askForBody(who, id);
            QCOMPARE(asked.size(), 1);
            QCOMPARE(asked.first(), (QVariantList{who, id}));
            // No mail page runs in this test, so the test itself delivers the answer the page
            // would give.
            v->slotImapBodyTextOver(who, id, QString::fromLatin1(result));
        } else {
            pane->reportDownload(who, id, result);
        }
        // The first load comes from opening, so 2 means loaded again and 1 means left alone.
        QCOMPARE(pane->loads.size(), reloads ? 2 : 1);
        // A reload passes both ids of the window, not just the one that was fetched.
        QCOMPARE(pane->loads.last().second, (QStringList{"INBOX-uid-5", "INBOX-uid-4"}));
        v->close();
        QTRY_VERIFY(v.isNull());
    }
};

QTEST_MAIN(tst_ViewMail)
#include "tst_viewMail.moc"
