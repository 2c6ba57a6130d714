// The main window: frameless move and resize, the minimise and close
// settings with and without a tray, the ways out and what they save, the
// tray menu, and the pages that come through the window factory (the
// program's own calendar page among them).

#include "mainWindowSupport.h"

#include "calendar/CalendarForm.h"
#include "calendar/CalendarItem.h"
#include "mail/mainwindow/MailClient.h"
#include "mail/mailpage/MailInfoForm.h"
#include "mail/mainwindow/SystemTray.h"
#include "platform/trayAvailability.h"
#include "public/dialogRunner.h"
#include "public/clock.h"
#include "public/getUserAccountInfo.h"
#include "public/startup.h"
#include "public/windowFactory.h"

#include <QAction>
#include <QCalendarWidget>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QScreen>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using mainwindowtest::quitsWhile;
using mainwindowtest::writeConfig;

// Stand-ins that only record what reaches them, to see the wiring.
class FakeContactsPage : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Each slot appends one line, so a test can compare the whole list and catch extra, missing or
    // reordered calls. Tests clear it between phases.
    QStringList calls;
signals:
    // The window receives this page as a plain QWidget, so it can reach these signals and the
    // slots below only by name through the meta-object system. Names and argument lists must
    // therefore stay exactly as the window spells them.
    void signalMainWindowButtonClicked(int);
    void signalWidgetMainMenuClicked(int);
    void signalGetAllMailByFillter(QString, QString);
    void signalShowSystemSettingForm(int, int, int);
    void signalSendMailOverFromContact(QString, bool, QStringList);
    void signalSendDraftFromContact(QString, QString, QString);
    void signalDraftMailIdChanged(QString, QString, QString);
public slots:
    void slotContactInfoFormMaximized(bool r) { calls << QStringLiteral("maximized %1").arg(r ? "true" : "false"); }
    void slotTreeWidgetItemClicked() { calls << QStringLiteral("itemClicked"); }
    void slotUpdateTreeWidgetContactFormMailAccountNoSignal(QString a, bool added)
    {
        calls << QStringLiteral("account %1 %2").arg(a, added ? "true" : "false");
    }
};

// Records the calls to the calendar page in one list, in the order they arrive, so that selecting
// a cell and loading appointments can be checked as a sequence.
class FakeCalendarPage : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    QStringList calls;
signals:
    void signalMainWindowButtonClicked(int);
    void signalWidgetMainMenuClicked(int);
    void signalShowSystemSettingForm(int, int, int);
    void signalOpenAppointment();
public slots:
    void slotCalendarInfoFormMaximized(bool r) { calls << QStringLiteral("maximized %1").arg(r ? "true" : "false"); }
    void slotUpdateCalendarFormMailAccount(QString a, bool added)
    {
        calls << QStringLiteral("account %1 %2").arg(a, added ? "true" : "false");
    }
    // A page switch arrives here as cell -1. The same switch on the program's own page ends with
    // today's cell selected, see calendarPageShowsToday().
    void selectCalendarItem(int cell) { calls << QStringLiteral("select %1").arg(cell); }
    void getAllAppointmentFromServer() { calls << QStringLiteral("appointments"); }
    void slotPushButtonTodayClicked() { calls << QStringLiteral("today"); }
};

// Keeps the arguments it was created with and the account updates that come back to it.
// settingsDialogRelays() uses it to follow an account change from the dialog to the window and
// back.
class FakeSettings : public QDialog
{
    Q_OBJECT
public:
    FakeSettings(int page, int account, int subPage)
        : indexes{page, account, subPage}
    {
    }
    QList<int> indexes;
    QStringList updates;
signals:
    void signalShowLoginForm();
    void signalUserAccountNumChanged(QString, bool);
    void signalAutoReceiveMail(QString, bool);
public slots:
    // Closes itself while the signal that led here is still being emitted, so the window must not
    // delete the dialog directly; settingsDialogRelays() checks that it goes away later.
    void slotUpdateUserAccountList(QString a, bool added)
    {
        updates << QStringLiteral("%1 %2").arg(a, added ? "true" : "false");
        close();
    }
};

// Decides through its flags what the window gets for each page and dialog. With all flags false
// the pages and the wizard are nullptr, and only the settings dialog is made.
class TestFactory : public WindowFactory
{
public:
    // Turns null by itself once the dialog is deleted, which lets a test see the deletion without
    // touching freed memory.
    QPointer<FakeSettings> settings;
    QDialog* createSystemSetting(int page, int account, int subPage, QWidget* parent) override
    {
        // A window that passed a parent would get no dialog, and settingsDialogRelays() would stop
        // at its check of the pointer.
        if (parent)
            return nullptr;   // the dialog has no parent
        return settings = new FakeSettings(page, account, subPage);
    }

    bool pages = false;
    bool realCalendar = false;   // the program's own calendar page
    bool wizard = false;
    int wizardsMade = 0;
    // Not owning: the pages are created with the parent handed in and die with it. init() does not
    // clear these pointers, so use them only while the window of the current test lives.
    FakeContactsPage* contacts = nullptr;
    FakeCalendarPage* calendar = nullptr;

    QWidget* createContactsPage(QWidget* parent) override
    {
        return pages ? (contacts = new FakeContactsPage(parent)) : nullptr;
    }
    QWidget* createCalendarPage(QWidget* parent) override
    {
        // Takes precedence over the pages flag, and leaves the calendar pointer untouched because
        // the base class builds the page.
        if (realCalendar)
            return WindowFactory::createCalendarPage(parent);
        return pages ? (calendar = new FakeCalendarPage(parent)) : nullptr;
    }
    QDialog* createLoginWizard(QWidget* parent) override
    {
        if (!wizard)
            return nullptr;
        ++wizardsMade;
        // The parent is passed on unchanged, so that the answerer in signInWizard() can see
        // whether the window gave one.
        return new QDialog(parent);
    }
};

// init() and cleanup() run around every data row, not just around every test function, so each row
// starts from the same settings, tray state and factory flags. Each test builds its own windows.
class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void resizeRegion_data();
    void resizeRegion();
    void enteringThePagesEndsTheBorderCursor();
    void dragMovesWindow();
    void resizeByBorder_data();
    void resizeByBorder();

    void minimiseAndClose_data();
    void minimiseAndClose();
    void everyWayOutSavesSettings_data();
    void everyWayOutSavesSettings();
    void geometryRoundTrip();
    void tmpStaysUntilTheProgramEnds();

    void trayMenuActions();
    void trayIconActivation_data();
    void trayIconActivation();
    void trayActionsReachWindow();
    void maximiseToggles();

    void pagesMissingStayEmpty();
    void pagesFromFactoryAreWired();
    void calendarPageShowsToday();
    void settingsDialogRelays();
    void signInWizard_data();
    void signInWizard();

private:
    // The default rectangle is what the absolute points in resizeByBorder_data() are worked out
    // from; changing it means recalculating those rows.
    std::unique_ptr<MailClient> makeWindow(const QRect& geometry = QRect(100, 100, 1000, 700));
    // Takes global coordinates, because a drag moves the window under the pointer and local ones
    // would shift with it.
    static void mouse(QWidget* w, QEvent::Type type, const QPoint& global, Qt::MouseButton button,
                      Qt::MouseButtons buttons);
    static void hover(QWidget* w, const QPoint& global)
    {
        mouse(w, QEvent::MouseMove, global, Qt::NoButton, Qt::NoButton);
    }

    // Holds the files of the whole run and is removed with the test object, after the last window
    // is gone.
    QTemporaryDir data;
    TestFactory factory;
};

void tst_MainWindow::initTestCase()
{
    QVERIFY(data.isValid());
    QVERIFY(mainwindowtest::setUpGui(data.path()));
    // Installed once for all tests. They steer it through its flags, which must be set before the
    // window is made if they concern the pages.
    WindowFactory::setInstance(&factory);
}

void tst_MainWindow::init()
{
    QFile::remove(appDataPath + QStringLiteral("/config.ini"));
    // This store holds the saved window geometry. Left in place, it could give a later window the
    // size of an earlier test.
    QSettings(QStringLiteral("Morvane"), QStringLiteral("Tavix")).clear();
    // Forced on, so that the results do not depend on whether the desktop running the tests has a
    // tray. Rows without a tray switch it off themselves.
    platform::TrayAvailability::setAvailable(true);
    factory.pages = factory.wizard = factory.realCalendar = false;
    factory.wizardsMade = 0;
    // A global that everyWayOutSavesSettings() fills. geometryRoundTrip() counts on it being empty
    // when it expects no language file.
    languageToSave.clear();
    // The answerer set in signInWizard() captures that function's locals by reference, so it must
    // not survive into the next row.
    DialogRunner::setAnswerer({});
}

void tst_MainWindow::cleanup()
{
    // cleanup() also runs after a failed check, so neither the tray override nor the fixed time of
    // calendarPageShowsToday() leaks into the next test.
    platform::TrayAvailability::reset();
    Clock::setNowForTests(QDateTime());
}

std::unique_ptr<MailClient> tst_MainWindow::makeWindow(const QRect& geometry)
{
    auto w = std::make_unique<MailClient>(false, nullptr);
    // Set after construction, so it overrides any size the constructor restored or took from the
    // screen.
    w->setGeometry(geometry);
    w->show();
    // Only a warning, since QVERIFY returns without a value and cannot be used in a function that
    // returns a pointer. The checks of the calling test then show the effect.
    if (!QTest::qWaitForWindowExposed(w.get()))
        qWarning("main window not exposed");
    return w;
}

void tst_MainWindow::mouse(QWidget* w, QEvent::Type type, const QPoint& global, Qt::MouseButton button,
                           Qt::MouseButtons buttons)
{
    // Worked out anew for each event: after the window has moved, the same global point has
    // another local position.
    const QPointF local = w->mapFromGlobal(global);
    // The local point also serves as the position within the window, which holds because the tests
    // send these events to the top-level window itself.
    QMouseEvent event(type, local, local, global, button, buttons, Qt::NoModifier);
    // Delivered directly and synchronously: the window has handled the event when this returns, so
    // callers can check its state on the next line.
    QApplication::sendEvent(w, &event);
}

// ---- frameless move and resize

void tst_MainWindow::resizeRegion_data()
{
    // anchor: the corner the offset is taken from (offsets point inwards)
    QTest::addColumn<QString>("anchor");
    // Distance inwards on each axis: 0/0 is the outermost pixel of the corner, and for a bottom or
    // right anchor the value is subtracted.
    QTest::addColumn<QPoint>("inset");
    // Region and cursor travel as int, which needs no metatype for the enums; resizeRegion() casts
    // the actual values the same way.
    QTest::addColumn<int>("region");
    QTest::addColumn<int>("cursor");
    const int diag = Qt::SizeFDiagCursor, bdiag = Qt::SizeBDiagCursor, hor = Qt::SizeHorCursor,
              ver = Qt::SizeVerCursor, arrow = Qt::ArrowCursor;
    // The band covers insets 0 to 5 on each side. Both axes within it give a corner, one gives
    // that edge, none gives None: 5/5 is TopLeft, 6/5 is only near the top, 6/6 is inside.
    QTest::newRow("top-left corner pixel") << "tl" << QPoint(0, 0) << int(MailClient::TopLeft) << diag;
    QTest::newRow("top-left 5/5 is the corner") << "tl" << QPoint(5, 5) << int(MailClient::TopLeft) << diag;
    QTest::newRow("top-left 6/6 is inside") << "tl" << QPoint(6, 6) << int(MailClient::None) << arrow;
    QTest::newRow("top-left 6/5 is the top edge") << "tl" << QPoint(6, 5) << int(MailClient::Top) << ver;
    QTest::newRow("top-left 5/6 is the left edge") << "tl" << QPoint(5, 6) << int(MailClient::Left) << hor;
    QTest::newRow("bottom-right corner pixel") << "br" << QPoint(0, 0) << int(MailClient::BottomRight) << diag;
    QTest::newRow("bottom-right 5/5 is the corner") << "br" << QPoint(5, 5) << int(MailClient::BottomRight) << diag;
    QTest::newRow("bottom-right 6/6 is inside") << "br" << QPoint(6, 6) << int(MailClient::None) << arrow;
    QTest::newRow("bottom-right 5/6 is the right edge") << "br" << QPoint(5, 6) << int(MailClient::Right) << hor;
    QTest::newRow("bottom-right 6/5 is the bottom edge") << "br" << QPoint(6, 5) << int(MailClient::Bottom) << ver;
    // The two corners on this diagonal need the other diagonal cursor, so mixing up the corner
    // pairs shows in the cursor column.
    QTest::newRow("left and bottom bands: bottom-left") << "bl" << QPoint(5, 5) << int(MailClient::BottomLeft) << bdiag;
    QTest::newRow("bottom-left 6/6 is inside") << "bl" << QPoint(6, 6) << int(MailClient::None) << arrow;
    QTest::newRow("right and top bands: top-right") << "tr" << QPoint(5, 5) << int(MailClient::TopRight) << bdiag;
    QTest::newRow("top-right 5/6 is the right edge") << "tr" << QPoint(5, 6) << int(MailClient::Right) << hor;
    QTest::newRow("middle") << "mid" << QPoint(0, 0) << int(MailClient::None) << arrow;
}

void tst_MainWindow::resizeRegion()
{
    QFETCH(QString, anchor);
    QFETCH(QPoint, inset);
    QFETCH(int, region);
    QFETCH(int, cursor);
    auto w = makeWindow();
    // The inclusive corner pixels: for the default window tl is (100, 100) and br is (1099, 799),
    // as QRect::bottomRight() is left + width - 1 and top + height - 1.
    const QPoint tl = w->mapToGlobal(w->rect().topLeft());
    const QPoint br = w->mapToGlobal(w->rect().bottomRight());
    QPoint p;
    if (anchor == QLatin1String("tl"))
        p = tl + inset;
    else if (anchor == QLatin1String("br"))
        p = br - inset;
    else if (anchor == QLatin1String("bl"))
        p = QPoint(tl.x() + inset.x(), br.y() - inset.y());
    else if (anchor == QLatin1String("tr"))
        p = QPoint(br.x() - inset.x(), tl.y() + inset.y());
    else
        p = (tl + br) / 2;
    hover(w.get(), w->mapToGlobal(w->rect().center()));   // start from no region
    hover(w.get(), p);
    // The region is what a later press would act on, the cursor what the user sees. Both are
    // checked because they could get out of step.
    QCOMPARE(int(w->resizeRegion()), region);
    QCOMPARE(int(w->cursor().shape()), cursor);
}

void tst_MainWindow::enteringThePagesEndsTheBorderCursor()
{
    auto w = makeWindow();
    // Local x is 998 of 0 to 999, so one pixel in from the right edge, and half the height keeps
    // it clear of the corners.
    hover(w.get(), w->mapToGlobal(QPoint(w->width() - 2, w->height() / 2)));
    QCOMPARE(w->resizeRegion(), MailClient::Right);
    auto* stack = w->findChild<QStackedWidget*>(QStringLiteral("stackedWidgetMainWindow"));
    QVERIFY(stack);
    // Once the pointer is over the pages, the window itself may get no more mouse moves. The Enter
    // event of the stack is what must clear the region, or the resize cursor would stay on over
    // the pages.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(stack, &enter);
    QCOMPARE(w->resizeRegion(), MailClient::None);
    QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
}

void tst_MainWindow::dragMovesWindow()
{
    auto w = makeWindow();
    const QPoint start = w->pos();
    const QPoint from = w->mapToGlobal(QPoint(400, 300));
    hover(w.get(), from);
    // The region found by hovering decides what a press starts: with None the drag moves the
    // window instead of resizing it.
    QCOMPARE(w->resizeRegion(), MailClient::None);
    mouse(w.get(), QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // Two moves, both measured from the press point. The window must end at the last offset (37,
    // -22); adding up the steps would give (47, -17).
    mouse(w.get(), QEvent::MouseMove, from + QPoint(10, 5), Qt::NoButton, Qt::LeftButton);
    mouse(w.get(), QEvent::MouseMove, from + QPoint(37, -22), Qt::NoButton, Qt::LeftButton);
    // In a release the button that changed is passed, while the set of buttons still held is
    // already empty.
    mouse(w.get(), QEvent::MouseButtonRelease, from + QPoint(37, -22), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(w->pos(), start + QPoint(37, -22));
    QCOMPARE(w->size(), QSize(1000, 700));
    // After the release a move without the button only hovers.
    hover(w.get(), from + QPoint(80, 80));
    QCOMPARE(w->pos(), start + QPoint(37, -22));
}

void tst_MainWindow::resizeByBorder_data()
{
    // The window starts at (100, 100), 1000 x 700; its minimum is 900 x 680.
    // press: point on the border band; to: where the pointer is released.
    // A right or bottom edge follows the pointer as width p.x - tl.x and
    // height p.y - tl.y.
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QRect>("expected");
    // Width is 1140 - 100 = 1040. The edge goes to the pointer itself; the distance between the
    // press point and the edge is not kept.
    QTest::newRow("right edge out") << QPoint(1097, 400) << QPoint(1140, 400) << QRect(100, 100, 1040, 700);
    QTest::newRow("bottom edge out") << QPoint(600, 797) << QPoint(600, 850) << QRect(100, 100, 1000, 750);
    // The right edge stays at x 1099, so the width becomes 1099 - 150 + 1 = 950.
    QTest::newRow("left edge in") << QPoint(102, 400) << QPoint(150, 400) << QRect(150, 100, 950, 700);
    // br.x is 1099: at x 199 the width would be 900, not more than the minimum
    QTest::newRow("left edge stops at the minimum") << QPoint(102, 400) << QPoint(199, 400) << QRect(100, 100, 1000, 700);
    // 1099 - 198 = 901 is more than 900, so the edge moves. The resulting width is 902, because
    // both end pixels count.
    QTest::newRow("left edge one short of it") << QPoint(102, 400) << QPoint(198, 400) << QRect(198, 100, 902, 700);
    // The bottom pixel is at y 799, and 799 - 119 = 680 is not more than the minimum height, so
    // the whole move is ignored and not cut down to the limit.
    QTest::newRow("top edge stops at the minimum") << QPoint(600, 102) << QPoint(600, 119) << QRect(100, 100, 1000, 700);
    // Both axes pass their check: 1099 - 130 = 969 is above 900 and 799 - 110 = 689 is above 680.
    // Counting both end pixels gives 970 x 690.
    QTest::newRow("top-left in") << QPoint(102, 102) << QPoint(130, 110) << QRect(130, 110, 970, 690);
    // no stop: the left edge follows, the window's minimum size still holds
    QTest::newRow("bottom-left has no stop") << QPoint(102, 797) << QPoint(300, 797) << QRect(300, 100, 900, 697);
    // Mixes the two rules: the width follows the pointer as 1150 - 100 = 1050, while the top edge
    // moves to 60 and keeps the bottom at 799, giving a height of 740.
    QTest::newRow("top-right out") << QPoint(1097, 102) << QPoint(1150, 60) << QRect(100, 60, 1050, 740);
}

void tst_MainWindow::resizeByBorder()
{
    QFETCH(QPoint, press);
    QFETCH(QPoint, to);
    QFETCH(QRect, expected);
    auto w = makeWindow();
    // The rows hold absolute screen points, so a window placed elsewhere would make them miss the
    // border. Checked first to keep such a failure apart from a wrong resize.
    QCOMPARE(w->geometry(), QRect(100, 100, 1000, 700));
    hover(w.get(), press);
    // The hover must come before the press, because it sets the region; without one the press
    // would begin a move of the window.
    QVERIFY(w->resizeRegion() != MailClient::None);
    mouse(w.get(), QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    mouse(w.get(), QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    mouse(w.get(), QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(w->geometry(), expected);
    // The release ends the resize whatever lies under the pointer. In "left edge in" it is let go
    // at x 150, right on the new edge, and the region is still None.
    QCOMPARE(w->resizeRegion(), MailClient::None);
    QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
}

// ---- minimise, close and the ways out

void tst_MainWindow::minimiseAndClose_data()
{
    // button: 0 minimise, 2 close (page buttons), -1 a close request of the
    // window itself (window manager, session)
    QTest::addColumn<QVariant>("minimize");
    // QVariant rather than bool, since a setting has three states here: true, false and not there
    // at all.
    QTest::addColumn<QVariant>("close");
    QTest::addColumn<bool>("tray");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("minimized");
    QTest::addColumn<bool>("quits");
    // An invalid value stands for a key that is not set, which must behave as the defaults do.
    const QVariant absent;
    QTest::newRow("absent: minimise hides") << absent << absent << true << 0 << false << false << false;
    QTest::newRow("absent: close button hides") << absent << absent << true << 2 << false << false << false;
    QTest::newRow("absent: close request hides") << absent << absent << true << -1 << false << false << false;
    // Qt counts a minimised window as visible, so minimising gives true/true and hiding gives
    // false/false.
    QTest::newRow("Minimize true minimises") << QVariant(true) << absent << true << 0 << true << true << false;
    QTest::newRow("Minimize false hides") << QVariant(false) << absent << true << 0 << false << false << false;
    QTest::newRow("Close true quits") << absent << QVariant(true) << true << 2 << false << false << true;
    QTest::newRow("Close true, close request quits") << absent << QVariant(true) << true << -1 << false << false << true;
    // This row and the next cross the two settings, so that reading the wrong key for a button
    // shows up.
    QTest::newRow("Close does not govern minimise") << absent << QVariant(true) << true << 0 << false << false << false;
    QTest::newRow("Minimize does not govern close") << QVariant(true) << absent << true << 2 << false << false << false;
    QTest::newRow("no tray: minimise minimises") << absent << absent << false << 0 << true << true << false;
    QTest::newRow("no tray: close quits") << absent << absent << false << 2 << false << false << true;
    // Close is explicitly false, yet without a tray the window must not hide, as no icon would be
    // left to bring it back.
    QTest::newRow("no tray: close request quits") << absent << QVariant(false) << false << -1 << false << false << true;
}

void tst_MainWindow::minimiseAndClose()
{
    QFETCH(QVariant, minimize);
    QFETCH(QVariant, close);
    QFETCH(bool, tray);
    QFETCH(int, button);
    QFETCH(bool, visible);
    QFETCH(bool, minimized);
    QFETCH(bool, quits);
    // The group name must be spelled exactly like this in the key; a corrected spelling would be a
    // different setting.
    writeConfig(QStringLiteral("GenaralSettings/Minimize"), minimize);
    writeConfig(QStringLiteral("GenaralSettings/Close"), close);
    // Set before the window is made, so the window meets the same tray state during construction
    // and afterwards.
    platform::TrayAvailability::setAvailable(tray);
    auto w = makeWindow();

    // Yields whether the action led to a request to quit, which is compared with the row instead
    // of ending the test run.
    const bool quit = quitsWhile([&] {
        // close() goes through the window's close event, as a request from outside does. The other
        // branch emits the page's signal and so tests the connection without looking for a button.
        if (button < 0)
            w->close();
        else
            emit w->mailPage()->signalMainWindowButtonClicked(button);
    });
    QCOMPARE(quit, quits);
    QCOMPARE(w->isVisible(), visible);
    QCOMPARE(w->isMinimized(), minimized);
}

void tst_MainWindow::everyWayOutSavesSettings_data()
{
    // Used twice in the test: for the setup a way needs and for the switch that takes it. A new
    // row needs an entry in both places.
    QTest::addColumn<int>("way");
    QTest::newRow("close button, Close true") << 0;
    QTest::newRow("tray quit") << 1;
    QTest::newRow("close without a tray") << 2;
    QTest::newRow("application quit (SIGTERM, session end)") << 3;
}

void tst_MainWindow::everyWayOutSavesSettings()
{
    QFETCH(int, way);
    // Two ways only quit under conditions: the close button needs Close set to true, and a plain
    // close needs the tray gone. With neither, both would just hide the window.
    if (way == 0)
        writeConfig(QStringLiteral("GenaralSettings/Close"), true);
    if (way == 2)
        platform::TrayAvailability::setAvailable(false);
    // Removed so that the file of an earlier row cannot satisfy the language check below.
    QFile::remove(getUserAccountInfo::userLanguageIniPath());
    languageToSave = QStringLiteral("lang_TC");
    // Differs from the default rectangle and lies above the 900 x 680 minimum, so the stored
    // geometry can only match if it came from this window.
    auto w = makeWindow(QRect(140, 120, 1010, 690));
    // Taken while the window is still shown. The saved bytes must equal this state, even for the
    // ways that hide the window as they quit.
    const QByteArray geometry = w->saveGeometry();

    QVERIFY(quitsWhile([&] {
        switch (way) {
        case 0: emit w->mailPage()->signalMainWindowButtonClicked(2); break;
        case 1: w->tray()->slotQuitWindow(); break;
        case 2: w->close(); break;
        // Nothing touches the window here, so it has to notice the end of the application by
        // itself in order to save.
        default: QCoreApplication::quit(); break;
        }
    }));
    // A second QSettings object in the same process sees the values at once, so no sync is needed
    // before reading.
    QCOMPARE(QSettings(QStringLiteral("Morvane"), QStringLiteral("Tavix")).value(QStringLiteral("mainWindow/geometry")).toByteArray(),
             geometry);
    QCOMPARE(QSettings(getUserAccountInfo::userLanguageIniPath(), QSettings::IniFormat)
                 .value(QStringLiteral("Default/ActiveLang")).toString(),
             QStringLiteral("lang_TC"));
}

void tst_MainWindow::geometryRoundTrip()
{
    {
        auto w = makeWindow(QRect(123, 77, 1111, 701));
        w->saveWindowSettings();
    }
    // Neither placed nor shown, so this geometry can only come from the constructor restoring what
    // was saved.
    auto again = std::make_unique<MailClient>(false, nullptr);
    QCOMPARE(again->geometry(), QRect(123, 77, 1111, 701));

    // Unreadable data leaves the size taken from the screen.
    QSettings(QStringLiteral("Morvane"), QStringLiteral("Tavix")).setValue(QStringLiteral("mainWindow/geometry"), QByteArray("junk"));
    auto fresh = std::make_unique<MailClient>(false, nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Three quarters of the screen, but at least the minimum on each axis: a 1920 x 1080 screen
    // gives 1440 x 810, an 800 x 600 one gives 900 x 680.
    QCOMPARE(fresh->size(), QSize(qMax(900, int(screen.width() * 0.75)), qMax(680, int(screen.height() * 0.75))));
    // Nothing chosen: no language file is written.
    QFile::remove(getUserAccountInfo::userLanguageIniPath());
    // languageToSave is still empty from init(), and saving must then leave the language alone
    // instead of writing an empty choice.
    fresh->saveWindowSettings();
    QVERIFY(!QFile::exists(getUserAccountInfo::userLanguageIniPath()));
}

void tst_MainWindow::tmpStaysUntilTheProgramEnds()
{
    const QString tmp = appDataPath + QStringLiteral("/tmp");
    // Creates tmp as well as the subfolder, so the files below have a place to go.
    QDir(tmp).mkpath(QStringLiteral("keep"));
    for (const char* name : {"/42.eml", "/draft.eml"}) {
        QFile f(tmp + QLatin1String(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    writeConfig(QStringLiteral("GenaralSettings/Close"), true);
    {
        auto w = makeWindow();
        emit w->mailPage()->signalMainWindowButtonClicked(2);   // hides
        writeConfig(QStringLiteral("GenaralSettings/Close"), QVariant());
        w->show();
        emit w->mailPage()->signalMainWindowButtonClicked(2);
        QVERIFY(quitsWhile([&] { w->tray()->slotQuitWindow(); }));
        // Quitting by itself must leave the work files in place, even though the window has
        // already saved and is on its way out.
        QVERIFY(QFile::exists(tmp + QStringLiteral("/42.eml")));
    }
    // main's last step, after the window is gone
    emptyTmpFolder();
    QVERIFY(!QFile::exists(tmp + QStringLiteral("/42.eml")));
    QVERIFY(!QFile::exists(tmp + QStringLiteral("/draft.eml")));
    // Only the files directly in tmp go; a subfolder survives the clearing.
    QVERIFY(QDir(tmp + QStringLiteral("/keep")).exists());
}

// ---- tray

void tst_MainWindow::trayMenuActions()
{
    auto w = makeWindow();
    QMenu* menu = w->tray()->menu();
    // The window as parent owns the menu, so both go away together.
    QCOMPARE(menu->parent(), w.get());
    QCOMPARE(menu->size(), QSize(180, 99));
    QList<QAction*> actions;
    // Separators are actions too: three entries with two separators between them make the five
    // counted below.
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            actions << a;
    QCOMPARE(actions.size(), 3);
    QCOMPARE(menu->actions().size(), 5);   // separators between them
    // Listens next to the window's own connection, so triggering the actions also runs the
    // window's real handling.
    QSignalSpy spy(w->tray(), &SystemTray::signalToNotifyMainWindow);
    for (QAction* a : actions) {
        QVERIFY(!a->text().isEmpty());
        a->trigger();
    }
    // Triggered in menu order, the entries send 0, 1 and 2. The numbers are the contract with
    // slotProcessSystemTrayIconClicked(), so reordering the menu must not renumber them.
    QCOMPARE(spy.size(), 3);
    QCOMPARE(spy.at(0).at(0).toInt(), 0);
    QCOMPARE(spy.at(1).at(0).toInt(), 1);
    QCOMPARE(spy.at(2).at(0).toInt(), 2);
}

void tst_MainWindow::trayIconActivation_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("shows");
    QTest::newRow("single click") << int(QSystemTrayIcon::Trigger) << true;
    QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << true;
    QTest::newRow("right click") << int(QSystemTrayIcon::Context) << false;
    QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << false;
}

void tst_MainWindow::trayIconActivation()
{
    QFETCH(int, reason);
    QFETCH(bool, shows);
    auto w = makeWindow();
    // Hidden first, so that being visible afterwards can only be the effect of the click.
    w->hide();
    // Emitting the icon's own signal stands for the click, so no real tray is needed. The reason
    // came through the table as an int and is cast back here.
    emit w->tray()->icon()->activated(QSystemTrayIcon::ActivationReason(reason));
    QCOMPARE(w->isVisible(), shows);
}

void tst_MainWindow::trayActionsReachWindow()
{
    auto w = makeWindow();
    // With no Minimize setting the tray action hides the window, as the page button does.
    w->tray()->slotMinimizeWindow();
    QVERIFY(!w->isVisible());
    w->tray()->slotShowMainWindow();
    QVERIFY(w->isVisible());
    w->slotProcessSystemTrayIconClicked(7);   // unknown: nothing
    QVERIFY(w->isVisible());
    QVERIFY(quitsWhile([&] { w->tray()->slotQuitWindow(); }));
}

void tst_MainWindow::maximiseToggles()
{
    auto w = makeWindow();
    QSignalSpy spy(w.get(), &MailClient::signalNotifyMaximized);
    // Button 1 is the toggle between 0 (minimise) and 2 (close): the same number maximises first
    // and restores the next time.
    emit w->mailPage()->signalMainWindowButtonClicked(1);
    QVERIFY(w->isMaximized());
    emit w->mailPage()->signalMainWindowButtonClicked(1);
    QVERIFY(!w->isMaximized());
    QCOMPARE(spy.size(), 2);
    // The signal carries the opposite of the new state: false after the click that maximised, true
    // after the one that restored. The pages receive the value in this sense.
    QCOMPARE(spy.at(0).at(0).toBool(), false);
    QCOMPARE(spy.at(1).at(0).toBool(), true);
}

// ---- pages and the factory

void tst_MainWindow::pagesMissingStayEmpty()
{
    auto w = makeWindow();
    auto* stack = w->findChild<QStackedWidget*>(QStringLiteral("stackedWidgetMainWindow"));
    QCOMPARE(stack->count(), 6);   // the form's three unused pages, then ours
    QCOMPARE(stack->currentWidget(), w->mailPage());
    // The factory returned nullptr, so the window filled the place with an empty widget. That
    // keeps contacts at index 4 and calendar at 5 whether or not a page exists.
    QCOMPARE(w->contactsPage()->objectName(), QStringLiteral("widgetContactsPageEmpty"));
    QCOMPARE(w->calendarPage()->objectName(), QStringLiteral("widgetCalendarPageEmpty"));
    QCOMPARE(stack->indexOf(w->contactsPage()), 4);
    QCOMPARE(stack->indexOf(w->calendarPage()), 5);
    // An empty page has no page buttons to come back with: the mail page stays.
    emit w->mailPage()->signalWidgetMainMenuClicked(1);
    QCOMPARE(stack->currentWidget(), w->mailPage());
    emit w->mailPage()->signalWidgetMainMenuClicked(2);
    QCOMPARE(stack->currentWidget(), w->mailPage());
    // The reminder's way to the calendar bypasses the page menu, so it needs the same refusal for
    // an empty page.
    w->slotOpenAppointment();
    QCOMPARE(stack->currentWidget(), w->mailPage());
    emit w->mailPage()->signalWidgetMainMenuClicked(0);
    QCOMPARE(stack->currentWidget(), w->mailPage());
}

void tst_MainWindow::pagesFromFactoryAreWired()
{
    // Must be set before makeWindow(): the pages are asked for while the window is being built.
    factory.pages = true;
    auto w = makeWindow();
    FakeContactsPage* contacts = factory.contacts;
    FakeCalendarPage* calendar = factory.calendar;
    QVERIFY(contacts && calendar);
    QCOMPARE(w->contactsPage(), contacts);
    auto* stack = w->findChild<QStackedWidget*>(QStringLiteral("stackedWidgetMainWindow"));
    QCOMPARE(stack->indexOf(contacts), 4);
    QCOMPARE(stack->indexOf(calendar), 5);

    // The number names the target page: 0 mail, 1 contacts, 2 calendar. It is sent from the
    // contacts page, as every page carries the menu and each must be wired.
    emit contacts->signalWidgetMainMenuClicked(2);
    QCOMPARE(stack->currentWidget(), calendar);
    // Both the calls and their order are fixed: the cell is selected before the appointments are
    // requested.
    QCOMPARE(calendar->calls, (QStringList{"select -1", "appointments"}));
    emit calendar->signalWidgetMainMenuClicked(1);
    QCOMPARE(stack->currentWidget(), contacts);
    QCOMPARE(contacts->calls, QStringList{"itemClicked"});
    // A search started from a contact has its results on the mail page, so the window must switch
    // there.
    emit contacts->signalGetAllMailByFillter(QStringLiteral("a@x.org"), QStringLiteral("bob"));
    QCOMPARE(stack->currentWidget(), w->mailPage());
    emit calendar->signalOpenAppointment();
    QCOMPARE(stack->currentWidget(), calendar);
    // Only the last call is compared, since switching to the page may add calls of its own before
    // this one.
    QCOMPARE(calendar->calls.last(), QStringLiteral("today"));

    contacts->calls.clear();
    calendar->calls.clear();
    // One page maximises and the other restores, yet both lists must hold both changes. The state
    // belongs to the window, and a page that missed a change would show the wrong one.
    emit calendar->signalMainWindowButtonClicked(1);
    emit contacts->signalMainWindowButtonClicked(1);
    QCOMPARE(contacts->calls, (QStringList{"maximized false", "maximized true"}));
    QCOMPARE(calendar->calls, (QStringList{"maximized false", "maximized true"}));

    contacts->calls.clear();
    calendar->calls.clear();
    // Emitted on the window itself, the common point through which account changes reach the
    // pages.
    emit w->signalUpdateUserAccountList(QStringLiteral("new@x.org"), true);
    QCOMPARE(contacts->calls, QStringList{"account new@x.org true"});
    QCOMPARE(calendar->calls, QStringList{"account new@x.org true"});

    // A draft's server id reaches the compose windows the contacts page opened.
    QSignalSpy draftIds(contacts, SIGNAL(signalDraftMailIdChanged(QString,QString,QString)));
    emit w->mailPage()->signalDraftMailIdChanged(QStringLiteral("a@x.org"), QStringLiteral("local"),
                                                 QStringLiteral("Drafts-uid-3"));
    QCOMPARE(draftIds.size(), 1);
    QCOMPARE(draftIds.first(), (QList<QVariant>{"a@x.org", "local", "Drafts-uid-3"}));

    // the page's close button goes through the same setting
    emit contacts->signalMainWindowButtonClicked(2);
    // No Close setting is written and a tray is available, so the click hides the window and does
    // not quit.
    QVERIFY(!w->isVisible());
}

// The program's calendar page: the page switch selects today's cell on the
// window's clock, and a reminder's Open comes back to today from another
// month.
void tst_MainWindow::calendarPageShowsToday()
{
    factory.realCalendar = true;
    const QDate today(2027, 3, 9);
    // The clock must be fixed before the window is made, because the calendar page may already
    // build its month from it.
    Clock::setNowForTests(QDateTime(today, QTime(11, 0)));
    auto w = makeWindow(QRect(50, 50, 1200, 800));
    auto* page = qobject_cast<CalendarForm*>(w->calendarPage());
    QVERIFY(page);
    auto* stack = w->findChild<QStackedWidget*>(QStringLiteral("stackedWidgetMainWindow"));
    emit w->mailPage()->signalWidgetMainMenuClicked(2);
    QCOMPARE(stack->currentWidget(), page);
    // The cell is looked up by date instead of by a fixed number, as its place depends on how the
    // month falls in the grid. A negative index means the date is not shown.
    const int index = page->getItemIndexByDate(QStringLiteral("2027-03-09"));
    QVERIFY(index >= 0);
    QCOMPARE(page->selectedItemIndex(), index);
    QCOMPARE(page->miniCalendar()->selectedDate(), today);
    // Compared as an exact string, so a change to the look of this header has to be repeated here.
    QCOMPARE(page->calendarItem(index)->labelHeaderLeft()->styleSheet(),
             QStringLiteral("background-color:#7bb3df;color:white;padding-left:3px;border:none;"
                            "border-left:1px solid #cecece;border-top:1px solid #cecece;"));
    // Its own buttons reach the window.
    emit page->signalWidgetMainMenuClicked(0);
    QCOMPARE(stack->currentWidget(), w->mailPage());
    // Turns the small calendar to December 2026 without changing the selected date. Only a real
    // return to today brings month 3 back.
    page->miniCalendar()->setCurrentPage(2026, 12);
    emit page->signalOpenAppointment();
    QCOMPARE(stack->currentWidget(), page);
    QCOMPARE(page->miniCalendar()->monthShown(), 3);
    QCOMPARE(page->selectedItemIndex(), index);
}

void tst_MainWindow::settingsDialogRelays()
{
    auto w = makeWindow();
    emit w->mailPage()->signalShowSystemSettingForm(1, 2, 2);
    // A guarded copy, which the last check needs in order to see that the dialog was deleted.
    QPointer<FakeSettings> dialog = factory.settings;
    QVERIFY(dialog);
    // The three numbers must arrive unchanged in the order page, account, subPage.
    QCOMPARE(dialog->indexes, (QList<int>{1, 2, 2}));
    QVERIFY(dialog->isVisible());
    // Not modal, so the main window stays usable while the settings are open.
    QVERIFY(!dialog->isModal());

    QSignalSpy auto_(w.get(), &MailClient::signalAutoReceiveMail);
    emit dialog->signalAutoReceiveMail(QStringLiteral("a@x.org"), false);
    QCOMPARE(auto_.size(), 1);
    QCOMPARE(auto_.at(0), (QList<QVariant>{"a@x.org", false}));

    // An account deleted in the dialog reaches every page, and the dialog
    // closes on the change (and goes away).
    QSignalSpy accounts(w.get(), &MailClient::signalUpdateUserAccountList);
    emit dialog->signalUserAccountNumChanged(QStringLiteral("b@y.org"), false);
    QCOMPARE(accounts.size(), 1);
    // The full round trip: the dialog reports the change, the window announces it, and the dialog
    // gets it back once and closes. Reading the dialog here works because its deletion is
    // deferred.
    QCOMPARE(dialog->updates, QStringList{"b@y.org false"});
    QVERIFY(!dialog->isVisible());
    // No event loop runs inside the test, so the pending deletion has to be delivered by hand
    // before the pointer can turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!dialog);
}

void tst_MainWindow::signInWizard_data()
{
    QTest::addColumn<bool>("wizard");
    QTest::addColumn<int>("answer");
    // Raw contents of the account list file, one address per line, so that blank lines can be
    // tested too.
    QTest::addColumn<QByteArray>("accounts");
    QTest::addColumn<QString>("emitted");   // empty: nothing
    QTest::newRow("accepted: the last account") << true << int(QDialog::Accepted)
                                                << QByteArray("a@x.org\n\nb@y.org\n") << "b@y.org";
    QTest::newRow("cancelled") << true << int(QDialog::Rejected) << QByteArray("a@x.org\n") << QString();
    QTest::newRow("accepted, empty list") << true << int(QDialog::Accepted) << QByteArray("\n") << QString();
    // The answer is Accepted and the list has an account, so this row shows that without a wizard
    // nothing is announced at all.
    QTest::newRow("no wizard in this build") << false << int(QDialog::Accepted) << QByteArray("a@x.org\n") << QString();
}

void tst_MainWindow::signInWizard()
{
    QFETCH(bool, wizard);
    QFETCH(int, answer);
    QFETCH(QByteArray, accounts);
    QFETCH(QString, emitted);
    factory.wizard = wizard;
    QFile list(appDataPath + QStringLiteral("/loginAccount.txt"));
    QVERIFY(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
    list.write(accounts);
    list.close();
    int asked = 0;
    bool parentless = true;
    // Called in place of running the dialog, and its return value becomes the dialog's result.
    // That way no test waits for a user.
    DialogRunner::setAnswerer([&](QDialog* d) {
        ++asked;
        // Gathers over all dialogs and stays true if none was asked, so the check below also holds
        // for the row without a wizard.
        parentless &= d->parent() == nullptr;
        return answer;
    });
    auto w = makeWindow();
    // Attached after the window is up, so only signals that follow the sign-in request are
    // counted.
    QSignalSpy spy(w.get(), &MailClient::signalUpdateUserAccountList);
    emit w->mailPage()->signalShowLoginForm();
    QCOMPARE(asked, wizard ? 1 : 0);
    QVERIFY(parentless);
    if (emitted.isEmpty()) {
        QCOMPARE(spy.size(), 0);
    } else {
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), emitted);
        // The flag tells an added account from a removed one, the same pair the settings dialog
        // sends with false.
        QCOMPARE(spy.at(0).at(1).toBool(), true);
    }
}

// Builds a full QApplication, which the widgets need. The moc file is included below because the
// Q_OBJECT classes are declared in this source file.
QTEST_MAIN(tst_MainWindow)
#include "tst_mainWindow.moc"
