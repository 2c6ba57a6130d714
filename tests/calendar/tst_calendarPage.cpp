// The calendar page around its grid: the delayed initialisation on virtual
// time (accounts, locale, labels, the add button), the account list kept
// in step with the main window, the drop-down menu through the menu seam
// with its settings entries, help, about, quit and the language choice, the
// maximise pictures, the header frame after resizes, and today's marks
// moved at midnight.

#include "calendarPageSupport.h"

#include "login/loginSettings.h"
#include "mail/shared/accountKind.h"
#include "platform/urlOpener.h"
#include "public/MsgBox.h"
#include "public/menuRunner.h"
#include "public/windowFactory.h"

#include <QAction>
#include <QFrame>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCharFormat>
#include <QToolButton>
#include <QtTest>

using namespace calendartest;

namespace {

// Stands in for the program's window factory, so that picking About opens a plain widget and the
// number of requests can be checked. The widget is handed over without an owner; the About test
// expects the page to set Qt::WA_DeleteOnClose on it, which frees it when it closes.
class AboutFactory : public WindowFactory
{
public:
    // Counts every call, including one that gets no window back. The one factory serves the whole
    // run, so a test compares against the value it read beforehand.
    int abouts = 0;
    QWidget* createAbout(QWidget* parent) override
    {
        ++abouts;
        // A request with a parent gets null. The About test would then find no window, which is
        // how it insists on a window independent of the page.
        return parent ? nullptr : new QWidget;
    }
};

// Flattens a menu into one line, so that order, separators, submenus and ticks can be compared in
// a single check. A separator becomes "|", a submenu follows its entry in brackets, and a submenu
// entry with an icon gets "*". The English menu begins "Language[English*,简体中文,繁體中文],|,Accounts".
// Submenus are followed one level deep.
QString describe(const QMenu* menu)
{
    QStringList out;
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            out << QStringLiteral("|");
            continue;
        }
        QString text = a->text();
        if (a->menu()) {
            QStringList sub;
            for (const QAction* s : a->menu()->actions())
                sub << s->text() + (s->icon().isNull() ? QString() : QStringLiteral("*"));
            text += QLatin1Char('[') + sub.join(QLatin1Char(',')) + QLatin1Char(']');
        }
        out << text;
    }
    return out.join(QLatin1Char(','));
}

// Finds the first entry whose text matches exactly, without looking into submenus, and returns
// null when there is none. Texts are translated, so the name passed in must be in the language the
// page was built with. Several callers trigger the result directly and rely on the entry being
// there.
QAction* entry(const QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Hidden boxes are left out, so a notice that is closed but not yet deleted is not counted again.
QList<MsgBox*> openBoxes()
{
    QList<MsgBox*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<MsgBox*>(w))
            if (box->isVisible())
                out << box;
    return out;
}

// Runs after each language pick and in cleanup(), so that a notice left open by one step is not
// found by the next.
void closeBoxes()
{
    for (MsgBox* box : openBoxes())
        box->close();
    // A deferred deletion normally waits for control to return to the event loop, which does not
    // happen inside a test function. Sending these events here completes the deletions already
    // posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// QIcon has no comparison of its own, so icons are compared by their pixels at one fixed size. Two
// empty icons give equal null images, so a caller must also check that the picture is not null.
QImage picture(const QIcon& icon)
{
    return icon.pixmap(22, 22).toImage();
}

} // namespace

// Qt Test calls initTestCase() once, and init() and cleanup() around each test function, once for
// every data row. A slot ending in _data fills the table for the slot of the same name. The
// members below live through the whole run, so whatever a test changes in them has to be reset in
// init() or cleanup(), or be measured relative to its value at the start.
class tst_CalendarPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void initialisationOnVirtualTime_data();
    void initialisationOnVirtualTime();
    void accountListFollowsMainWindow();

    void dropDownMenu_data();
    void dropDownMenu();
    void settingsEntries_data();
    void settingsEntries();
    void helpAboutQuitAndPageButtons();
    void languageChoice_data();
    void languageChoice();

    void maximisePictures();
    void headerFrameAtRightEdge();
    void midnightMovesTodaysMarks();
    void midnightBeforeInitialisation();

private:
    QTemporaryDir data;
    // Virtual time is not set back between tests, so they advance it by relative amounts. It is
    // separate from Clock: advancing it makes timers fire but leaves the date alone, and a test
    // that crosses midnight sets both.
    VirtualTimers timers;
    Language language;
    AboutFactory factory;
};

// The replacements are installed before the first page is built, so the pages' delays run on
// virtual time and About requests reach the counter. A failure here makes Qt Test skip the test
// functions.
void tst_CalendarPage::initTestCase()
{
    QVERIFY(data.isValid());
    QVERIFY(setUp(data.path()));
    TimerSource::setInstance(&timers);
    WindowFactory::setInstance(&factory);
}

// Restores the same start for each row: English, nothing saved as the next language, and two
// accounts in the list file. The fixed time, ten in the morning, is 14 hours from midnight, so the
// five seconds up to the initialisation stay far from the change of day.
void tst_CalendarPage::init()
{
    QVERIFY(language.use(QStringLiteral("lang_EN")));
    languageToSave.clear();
    Clock::setNowForTests(QDateTime(QDate(2024, 10, 16), QTime(10, 0)));
    writeAccounts({QStringLiteral("anna@example.org"), QStringLiteral("wang@example.cn")});
}

// Runs after a failed test too. The handlers hold references to local variables of the test that
// set them, so they must be gone before another page can call them.
void tst_CalendarPage::cleanup()
{
    MenuRunner::setHandler({});
    platform::UrlOpener::setHandler({});
    closeBoxes();
    Clock::setNowForTests(QDateTime());
}

// ---- the delayed initialisation

void tst_CalendarPage::initialisationOnVirtualTime_data()
{
    // The locale column does not tell the two Chinese rows apart, since both expect Chinese and
    // China. The text of the add button is what separates them.
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QLocale::Language>("locale");
    QTest::addColumn<QString>("addText");
    QTest::addColumn<QString>("yearMonth");
    QTest::newRow("English") << "lang_EN" << QLocale::English << "New\nAppointment" << "2024Y 10M";
    QTest::newRow("Simplified Chinese") << "lang_CH" << QLocale::Chinese << "新建约会" << "2024年10月";
    QTest::newRow("Traditional Chinese") << "lang_TC" << QLocale::Chinese << "新增約會" << "2024年10月";
}

// Pins the delay at exactly 5000 ms: after 4999 ms nothing has been set up, and one more
// millisecond completes it.
void tst_CalendarPage::initialisationOnVirtualTime()
{
    QFETCH(QString, lang);
    QFETCH(QLocale::Language, locale);
    QFETCH(QString, addText);
    QFETCH(QString, yearMonth);
    QVERIFY(language.use(lang));
    CalendarForm page;
    auto* accounts = page.findChild<QListWidget*>(QStringLiteral("listWidgetAccount"));
    auto* add = page.findChild<QToolButton*>(QStringLiteral("toolButtonAddNewApppointment"));
    auto* title = page.findChild<QLabel*>(QStringLiteral("labelYearMonth"));
    auto* header = page.findChild<QLabel*>(QStringLiteral("labelCalendarHeader"));
    QVERIFY(accounts && add && title && header);
    // Before: no accounts, no menu, the form's own texts; the grid's title
    // is already the month.
    timers.advance(4999);
    QVERIFY(!page.isInitialised());
    QCOMPARE(accounts->count(), 0);
    QVERIFY(!page.extraMenu());
    QVERIFY(page.currentAccount().isEmpty());
    QCOMPARE(title->text(), yearMonth);
    // A date without a brush carries no mark, so today is not yet highlighted in the mini
    // calendar.
    QCOMPARE(page.miniCalendar()->dateTextFormat(QDate(2024, 10, 16)).background().style(), Qt::NoBrush);

    timers.advance(1);
    QVERIFY(page.isInitialised());
    QCOMPARE(accounts->count(), 2);
    // The row text carries two leading spaces, while currentAccount() gives the bare address. Code
    // that compares the two has to allow for the prefix.
    QCOMPARE(accounts->item(0)->text(), QStringLiteral("  anna@example.org"));
    QCOMPARE(accounts->item(1)->text(), QStringLiteral("  wang@example.cn"));
    // No picture for these domains: the generic account picture.
    QCOMPARE(accountKind::accountIconPath(QStringLiteral("anna@example.org")), accountKind::genericAccountIcon);
    QCOMPARE(picture(accounts->item(0)->icon()), picture(QIcon(accountKind::genericAccountIcon)));
    // Without this check, two missing pictures would compare as equal and the line above would
    // pass.
    QVERIFY(!picture(accounts->item(0)->icon()).isNull());
    QCOMPARE(accounts->currentRow(), 0);
    QCOMPARE(page.currentAccount(), QStringLiteral("anna@example.org"));
    QCOMPARE(page.miniCalendar()->locale().language(), locale);
    QCOMPARE(page.miniCalendar()->locale().country(),
             locale == QLocale::English ? QLocale::UnitedStates : QLocale::China);
    QCOMPARE(page.miniCalendar()->firstDayOfWeek(), Qt::Sunday);
    QCOMPARE(title->text(), yearMonth);
    QCOMPARE(header->text(), yearMonth);
    QCOMPARE(add->text(), addText);
    QVERIFY(page.extraMenu());
    QCOMPARE(page.miniCalendar()->dateTextFormat(QDate(2024, 10, 16)).background().color(), QColor("#99caf2"));
    // It runs once.
    page.slotInitCalandarForm();
    // The list file still holds two accounts, so a second pass that filled the list again would
    // make four rows.
    QCOMPARE(accounts->count(), 2);
    // A click on a row makes its account the current one.
    emit accounts->itemClicked(accounts->item(1));
    // The signal was emitted by hand, which does not move the current row. The page must therefore
    // take the account from the clicked item, not from currentRow().
    QCOMPARE(page.currentAccount(), QStringLiteral("wang@example.cn"));
}

// Follows one list through additions and removals, checking the rows and the current account
// together. The account slot is called directly, with true to add and false to remove.
void tst_CalendarPage::accountListFollowsMainWindow()
{
    writeAccounts({});
    CalendarForm page;
    auto* accounts = page.findChild<QListWidget*>(QStringLiteral("listWidgetAccount"));
    // An account added before the initialisation is in the list file by
    // then; it is listed once.
    page.slotUpdateCalendarFormMailAccount(QStringLiteral("early@example.org"), true);
    // Written after the slot call and before the initialisation, which reads the file. If the
    // early call had also left a row of its own, the count below would be 2.
    writeAccounts({QStringLiteral("early@example.org")});
    page.slotInitCalandarForm();
    QCOMPARE(accounts->count(), 1);
    QCOMPARE(page.currentAccount(), QStringLiteral("early@example.org"));

    page.slotUpdateCalendarFormMailAccount(QStringLiteral("b@example.org"), true);
    page.slotUpdateCalendarFormMailAccount(QStringLiteral("c@example.org"), true);
    page.slotUpdateCalendarFormMailAccount(QStringLiteral("b@example.org"), true);
    // Adding does not filter duplicates. The rows are now early, b, c, b, and the current account
    // has not moved.
    QCOMPARE(accounts->count(), 4);
    QCOMPARE(accounts->item(3)->text(), QStringLiteral("  b@example.org"));
    QCOMPARE(page.currentAccount(), QStringLiteral("early@example.org"));
    // Removal takes the first matching row only.
    page.slotUpdateCalendarFormMailAccount(QStringLiteral("b@example.org"), false);
    // The b in row 1 went and the one at the end stayed, leaving early, c, b.
    QCOMPARE(accounts->count(), 3);
    QCOMPARE(accounts->item(1)->text(), QStringLiteral("  c@example.org"));
    QCOMPARE(accounts->item(2)->text(), QStringLiteral("  b@example.org"));
    page.slotUpdateCalendarFormMailAccount(QStringLiteral("nobody@example.org"), false);
    // Removing an address that is not listed changes nothing.
    QCOMPARE(accounts->count(), 3);
    // The current account going leaves the first remaining one current.
    page.slotUpdateCalendarFormMailAccount(QStringLiteral("early@example.org"), false);
    QCOMPARE(page.currentAccount(), QStringLiteral("c@example.org"));
    QCOMPARE(accounts->currentRow(), 0);
    page.slotUpdateCalendarFormMailAccount(QStringLiteral("c@example.org"), false);
    page.slotUpdateCalendarFormMailAccount(QStringLiteral("b@example.org"), false);
    QCOMPARE(accounts->count(), 0);
    // With the last row gone, the current account is an empty string and not the address removed
    // last.
    QVERIFY(page.currentAccount().isEmpty());
    // The first account of an empty list becomes the current one.
    page.slotUpdateCalendarFormMailAccount(QStringLiteral("d@example.org"), true);
    QCOMPARE(page.currentAccount(), QStringLiteral("d@example.org"));
}

// ---- the drop-down menu

void tst_CalendarPage::dropDownMenu_data()
{
    // The expected menus are written in the form describe() produces. The names of the three
    // languages stay the same in each row; the other texts are translated, and the tick moves to
    // the language in use.
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("entries");
    QTest::newRow("English")
        << "lang_EN" << "Language[English*,简体中文,繁體中文],|,Accounts,|,Settings,|,Help,About,|,Quit";
    QTest::newRow("Simplified Chinese")
        << "lang_CH" << "切换语言[English,简体中文*,繁體中文],|,账户管理,|,设置,|,帮助,关于,|,退出";
    QTest::newRow("Traditional Chinese")
        << "lang_TC" << "切換語言[English,简体中文,繁體中文*],|,帳戶管理,|,設定,|,說明,關於,|,結束";
}

// The menu button runs the page's one menu through the seam, from the
// initialisation on.
void tst_CalendarPage::dropDownMenu()
{
    QFETCH(QString, lang);
    QFETCH(QString, entries);
    QVERIFY(language.use(lang));
    CalendarForm page;
    QList<QMenu*> shown;
    // Returning null stands for closing the menu without a choice. The handler records which menu
    // was run, so nothing has to appear on screen.
    MenuRunner::setHandler([&shown](QMenu* menu) -> QAction* {
        shown << menu;
        return nullptr;
    });
    auto* button = page.findChild<QPushButton*>(QStringLiteral("pushButtonMenuDropDown"));
    QVERIFY(button);
    button->click();
    // Before the initialisation there is no menu, and a click on the button has no effect.
    QVERIFY(shown.isEmpty());
    page.slotInitCalandarForm();
    button->click();
    button->click();
    QCOMPARE(shown.size(), 2);
    // The same object both times: the menu is kept between clicks, not rebuilt.
    QCOMPARE(shown.at(0), shown.at(1));
    QCOMPARE(shown.at(0), page.extraMenu());
    // As a child of the page, the menu is destroyed along with it.
    QCOMPARE(shown.at(0)->parent(), &page);
    QCOMPARE(shown.at(0)->size(), QSize(160, 195));
    QCOMPARE(describe(shown.at(0)), entries);
    QMenu* languages = shown.at(0)->actions().first()->menu();
    QVERIFY(languages);
    QVERIFY(languages->styleSheet().endsWith(QLatin1String("QMenu::icon{left:5px;}")));
    // A missing resource gives a null pixmap, so this proves that the tick picture is built in and
    // can be loaded.
    QVERIFY(!QPixmap(QStringLiteral(":/Skin/brelmond_tck_gouxuan.png")).isNull());
}

void tst_CalendarPage::settingsEntries_data()
{
    QTest::addColumn<bool>("withAccounts");
    QTest::addColumn<int>("row");
    // The row column is the account row the settings window is told about: 0 for the first
    // account, -1 when the list is empty.
    QTest::newRow("with accounts") << true << 0;
    QTest::newRow("without an account") << false << -1;
}

// Both entries emit the same signal and differ in its first argument: 1 for Accounts, 0 for
// Settings. The second argument is the current account row. With accounts, picking Accounts gives
// (1, 0, 0); without, it gives (1, -1, 0).
void tst_CalendarPage::settingsEntries()
{
    QFETCH(bool, withAccounts);
    QFETCH(int, row);
    if (!withAccounts)
        writeAccounts({});
    CalendarForm page;
    page.slotInitCalandarForm();
    QSignalSpy settings(&page, &CalendarForm::signalShowSystemSettingForm);
    // The entries as a user picks them from the open menu.
    for (const char* text : {"Accounts", "Settings"}) {
        // The handler triggers the entry and also returns it, as an open menu does when the user
        // picks something. The total of two signals below shows that the page does not act a
        // second time on the returned action.
        MenuRunner::setHandler([text](QMenu* menu) {
            QAction* a = entry(menu, QString::fromLatin1(text));
            if (a)
                a->trigger();
            return a;
        });
        page.findChild<QPushButton*>(QStringLiteral("pushButtonMenuDropDown"))->click();
    }
    QCOMPARE(settings.count(), 2);
    QCOMPARE(settings.at(0), (QVariantList{1, row, 0}));
    QCOMPARE(settings.at(1), (QVariantList{0, row, 0}));
}

void tst_CalendarPage::helpAboutQuitAndPageButtons()
{
    CalendarForm page;
    page.slotInitCalandarForm();
    QList<QUrl> opened;
    // Takes the address instead of a browser and reports success, so the test can compare it
    // without leaving the process.
    platform::UrlOpener::setHandler([&opened](const QUrl& u) {
        opened << u;
        return true;
    });
    QSignalSpy buttons(&page, &CalendarForm::signalMainWindowButtonClicked);
    QSignalSpy pages(&page, &CalendarForm::signalWidgetMainMenuClicked);
    // Earlier tests share this factory, so the check looks at the increase and not at the total.
    const int aboutsBefore = factory.abouts;

    entry(page.extraMenu(), QStringLiteral("Help"))->trigger();
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first(), QUrl(LoginSettings::current().helpUrl));
    QVERIFY(opened.first().scheme().startsWith(QLatin1String("http")));
    entry(page.extraMenu(), QStringLiteral("About"))->trigger();
    QCOMPARE(factory.abouts, aboutsBefore + 1);
    QWidget* about = nullptr;
    // The About window has no name to look for, so it is found by exclusion: a visible window
    // without a parent that is neither the page nor a menu.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->parent() && !qobject_cast<CalendarForm*>(w) && !qobject_cast<QMenu*>(w))
            about = w;
    QVERIFY(about);
    QVERIFY(about->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!about->isModal());
    // The window is set to delete itself on closing, so the pointer must not be used after this.
    about->close();

    entry(page.extraMenu(), QStringLiteral("Quit"))->trigger();
    for (const char* name : {"pushButtonMainWindowMinimize", "pushButtonMainWindowMaximize", "pushButtonMainWindowClose"})
        page.findChild<QPushButton*>(QLatin1String(name))->click();
    // One signal for Quit and one for each of the three window buttons. Quit sends 2, the same
    // value as the close button, while minimise sends 0 and maximise 1.
    QCOMPARE(buttons.count(), 4);
    QCOMPARE(buttons.at(0).at(0).toInt(), 2);
    QCOMPARE(buttons.at(1).at(0).toInt(), 0);
    QCOMPARE(buttons.at(2).at(0).toInt(), 1);
    QCOMPARE(buttons.at(3).at(0).toInt(), 2);

    for (const char* name : {"pushButtonMainWindowMail", "pushButtonMainWindowContact", "pushButtonMainWindowCalendar"})
        page.findChild<QPushButton*>(QLatin1String(name))->click();
    // Three clicks give two signals: Mail sends 0 and Contact sends 1, while the button of the
    // calendar page itself emits nothing.
    QCOMPARE(pages.count(), 2);
    QCOMPARE(pages.at(0).at(0).toInt(), 0);
    QCOMPARE(pages.at(1).at(0).toInt(), 1);
}

void tst_CalendarPage::languageChoice_data()
{
    // The choices are picked in order, separated by commas. The other columns give the number of
    // notices shown in total and the language code left to be saved at the end.
    QTest::addColumn<QString>("choices");
    QTest::addColumn<int>("notices");
    QTest::addColumn<QString>("saved");
    QTest::newRow("the language in use does nothing") << "EN" << 0 << "";
    QTest::newRow("CH") << "CH" << 1 << "lang_CH";
    QTest::newRow("TC twice") << "TC,TC" << 2 << "lang_TC";
    // The running language is still English after CH is picked, so picking EN counts as the
    // language in use: it shows no notice and lang_CH stays saved.
    QTest::newRow("CH, then back to EN") << "CH,EN" << 1 << "lang_CH";
}

// The choice is kept for the next start; the running language stays.
void tst_CalendarPage::languageChoice()
{
    QFETCH(QString, choices);
    QFETCH(int, notices);
    QFETCH(QString, saved);
    CalendarForm page;
    page.slotInitCalandarForm();
    // The language submenu hangs on the first entry of the drop-down menu.
    QMenu* languages = page.extraMenu()->actions().first()->menu();
    int shown = 0;
    for (const QString& code : choices.split(QLatin1Char(','))) {
        const QString text = code == QLatin1String("EN") ? "English" : code == QLatin1String("CH") ? "简体中文" : "繁體中文";
        entry(languages, text)->trigger();
        for (MsgBox* box : openBoxes()) {
            // A modeless box lets trigger() return at once, so the loop can look at the box and
            // close it.
            QVERIFY(!box->isModal());
            QVERIFY(!box->parent());
            const QList<QLabel*> labels = box->findChildren<QLabel*>();
            const bool says = std::any_of(labels.begin(), labels.end(), [](const QLabel* l) {
                return l->text() == QLatin1String("The language has been changed. It takes effect the next time Tavix starts.");
            });
            // Adds 1 for a box that carries the notice and 0 for one that does not.
            shown += says;
        }
        // Closed after each pick so that a notice is counted once. With "TC,TC" the first box
        // would otherwise still be open at the second pick, giving 1 + 2 = 3 instead of 2.
        closeBoxes();
    }
    QCOMPARE(shown, notices);
    QCOMPARE(languageToSave, saved);
    // Picking a language must not touch the one in use, since the texts already on the page were
    // made in it.
    QCOMPARE(currentLanguage, QStringLiteral("lang_EN"));
}

// ---- the header

void tst_CalendarPage::maximisePictures()
{
    CalendarForm page;
    auto* button = page.findChild<QPushButton*>(QStringLiteral("pushButtonMainWindowMaximize"));
    // Style sheets are compared as whole strings, so a change in spacing or in the order of the
    // rules fails the test as well.
    const QString restore = QStringLiteral(
        "QPushButton{border-image:url(:/Skin/brelmond_maximum01.png);}"
        "QPushButton:hover{border-image:url(:/Skin/brelmond_maximum02.png);}"
        "QPushButton:pressed{border-image:url(:/Skin/brelmond_maximum03.png);}");
    const QString maximise = QStringLiteral(
        "QPushButton{border-image:url(:/Skin/brelmond_magnify01.png);}"
        "QPushButton:hover{border-image:url(:/Skin/brelmond_magnify02.png);}"
        "QPushButton:pressed{border-image:url(:/Skin/brelmond_magnify03.png);}");
    QCOMPARE(button->styleSheet(), maximise);
    page.slotCalendarInfoFormMaximized(false);
    // The argument false selects the "maximum" pictures, and true brings back the "magnify" set
    // the page starts with.
    QCOMPARE(button->styleSheet(), restore);
    page.slotCalendarInfoFormMaximized(true);
    QCOMPARE(button->styleSheet(), maximise);
    // A style sheet that names a missing picture is accepted without an error, so each of the six
    // is loaded separately.
    for (const char* n : {"maximum01", "maximum02", "maximum03", "magnify01", "magnify02", "magnify03"})
        QVERIFY2(!QPixmap(QStringLiteral(":/Skin/brelmond_%1.png").arg(QLatin1String(n))).isNull(), n);
}

// The frame is 372 wide and must end at the right edge of the page, so its x is the page width
// less 372: 928 at a width of 1300, 528 at 900.
void tst_CalendarPage::headerFrameAtRightEdge()
{
    CalendarForm page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* frame = page.findChild<QFrame*>(QStringLiteral("frameCalendarWindowExtended"));
    QVERIFY(frame);
    QCOMPARE(frame->size(), QSize(372, 71));
    const int y = frame->y();
    // The widths go down, up and down again, so the frame has to follow both shrinking and
    // growing.
    for (int width : {1300, 900, 1600, 1024}) {
        page.resize(width, 800);
        // Lets pending resize and layout events run before the positions are read.
        QCoreApplication::processEvents();
        QCOMPARE(page.width(), width);
        QCOMPARE(frame->x(), width - 372);
        QCOMPARE(frame->y(), y);
    }
    // The page is never narrower than its header.
    page.resize(600, 800);
    QCoreApplication::processEvents();
    QVERIFY(page.width() >= 882);
    // Measured against the width the page really has, not the 600 asked for. At the minimum of
    // 882, x would be 510.
    QCOMPARE(frame->x(), page.width() - 372);
}

// ---- midnight

// Nothing else runs at midnight, but today's marks move with the day: the
// mini calendar's background and the grid's header, each date keeping its
// appointment underline.
void tst_CalendarPage::midnightMovesTodaysMarks()
{
    const qint64 start = timers.now;
    // Thirty seconds before midnight, so the initialisation after five seconds still falls on 31
    // October.
    Clock::setNowForTests(QDateTime(QDate(2024, 10, 31), QTime(23, 59, 30)));
    CalendarForm page;
    timers.advance(5000);
    QVERIFY(page.isInitialised());
    page.selectCalendarItem(-1);
    // Both days lie in the same week, so 1 November already has a cell in the October grid and the
    // two headers can be compared without changing the month.
    const QDate first(2024, 10, 31), second(2024, 11, 1);
    page.markAppointmentDate(true, first);
    page.markAppointmentDate(true, second);
    QCalendarWidget* mini = page.miniCalendar();
    QCOMPARE(mini->dateTextFormat(first).background().color(), QColor("#99caf2"));
    QVERIFY(mini->dateTextFormat(first).fontUnderline());
    QVERIFY(hasTodayHeader(page.calendarItem(indexOf(page, first))));

    // A timer that fires before the day has changed moves nothing.
    Clock::setNowForTests(QDateTime(first, QTime(23, 59, 58)));
    // With the 5 s advanced earlier this makes 30 s, so the midnight timer fires while the clock
    // still says 23:59:58. The page must check the date itself and wait again for the remaining
    // two seconds.
    timers.advance(25000);   // due at 23:59:30 + 30 s, fired "early"
    QVERIFY(hasTodayHeader(page.calendarItem(indexOf(page, first))));

    Clock::setNowForTests(QDateTime(second, QTime(0, 0, 0)));
    // Two seconds are enough only if the early firing armed the timer again for the rest of the
    // day.
    timers.advance(2000);
    QCOMPARE(mini->dateTextFormat(first).background().style(), Qt::NoBrush);
    QVERIFY(mini->dateTextFormat(first).fontUnderline());
    QCOMPARE(mini->dateTextFormat(second).background().color(), QColor("#99caf2"));
    QVERIFY(mini->dateTextFormat(second).fontUnderline());
    QVERIFY(!hasTodayHeader(page.calendarItem(indexOf(page, first))));
    QVERIFY(hasTodayHeader(page.calendarItem(indexOf(page, second))));
    // The user's selection stays where it was.
    QCOMPARE(page.selectedItemIndex(), indexOf(page, first));

    // Armed again for the next midnight.
    Clock::setNowForTests(QDateTime(second.addDays(1), QTime(0, 0, 1)));
    // The timer armed at 00:00:00 runs for a full day, 86,400,000 ms, which still fits in an int.
    // The clock has to be set first, because the page reads the date when the timer fires.
    timers.advance(24 * 3600 * 1000);
    QCOMPARE(mini->dateTextFormat(second).background().style(), Qt::NoBrush);
    QVERIFY(mini->dateTextFormat(second).fontUnderline());
    QCOMPARE(mini->dateTextFormat(second.addDays(1)).background().color(), QColor("#99caf2"));
    // No appointment was marked on 2 November, so it gains the background without an underline.
    QVERIFY(!mini->dateTextFormat(second.addDays(1)).fontUnderline());

    // Taking the underline away leaves today's background.
    page.markAppointmentDate(false, second.addDays(1));
    QCOMPARE(mini->dateTextFormat(second.addDays(1)).background().color(), QColor("#99caf2"));
    page.markAppointmentDate(false, second);
    QVERIFY(!mini->dateTextFormat(second).fontUnderline());
    QVERIFY(timers.now > start);
}

// The header follows the day also in the first seconds; the mini
// calendar's mark waits for the initialisation, which puts it on the day.
void tst_CalendarPage::midnightBeforeInitialisation()
{
    const QDate first(2025, 3, 31), second(2025, 4, 1);
    // One second before midnight puts the change of day at 1 s and the initialisation at 5 s,
    // which is the order this test needs.
    Clock::setNowForTests(QDateTime(first, QTime(23, 59, 59)));
    CalendarForm page;
    page.selectCalendarItem(-1);
    QVERIFY(hasTodayHeader(page.calendarItem(indexOf(page, first))));
    Clock::setNowForTests(QDateTime(second, QTime(0, 0, 0)));
    timers.advance(1000);
    QVERIFY(!page.isInitialised());
    // The grid's header has moved to the new day, although the page is not initialised yet.
    QVERIFY(!hasTodayHeader(page.calendarItem(indexOf(page, first))));
    QVERIFY(hasTodayHeader(page.calendarItem(indexOf(page, second))));
    QCOMPARE(page.miniCalendar()->dateTextFormat(first).background().style(), Qt::NoBrush);
    // Completes the 5000 ms since the page was built. The initialisation must use the date at this
    // moment; a date remembered from construction would mark 31 March.
    timers.advance(4000);
    QVERIFY(page.isInitialised());
    QCOMPARE(page.miniCalendar()->dateTextFormat(second).background().color(), QColor("#99caf2"));
    QCOMPARE(page.miniCalendar()->dateTextFormat(first).background().style(), Qt::NoBrush);
}

// Supplies a main() that creates the QApplication these widgets need and then runs the class.
QTEST_MAIN(tst_CalendarPage)
#include "tst_calendarPage.moc"
