// The calendar page's month grid: the month table against the mini
// calendar's own days, the right-hand texts with the shipped lunar.db and
// without one, the lunar festival match, the wheel, the selection and
// today's header, Today on the page's clock, and what the page does before
// its delayed initialisation.

#include "calendarPageSupport.h"

#include "calendar/MyCTCalendar.h"
#include "calendar/monthGrid.h"

#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextCharFormat>
#include <QWheelEvent>
#include <QtTest>

using namespace calendartest;

namespace {

// A turn as the window system delivers it: to the widget under the
// pointer, then up its parents until one takes it (Qt passes a sent wheel
// event to its receiver only).
void wheel(QWidget* target, int delta)
{
    QPoint at(5, 5);
    for (QWidget* w = target; w; w = w->parentWidget()) {
        QWheelEvent event(QPointF(at), QPointF(w->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        event.ignore();
        QApplication::sendEvent(w, &event);
        if (event.isAccepted() || w->isWindow())
            break;
        at += w->pos();
    }
}

QList<int> parseDeltas(const QString& text)
{
    // "120x3,-40" : three deltas of 120, then one of -40.
    QList<int> out;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList times = part.split(QLatin1Char('x'));
        const int count = times.size() > 1 ? times.at(1).toInt() : 1;
        for (int i = 0; i < count; ++i)
            out << times.at(0).toInt();
    }
    return out;
}

int monthsBetween(const QDate& from, int year, int month)
{
    return (year - from.year()) * 12 + month - from.month();
}

} // namespace

class tst_CalendarGrid : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void monthTable_data();
    void monthTable();
    void pageFollowsMonthTable_data();
    void pageFollowsMonthTable();

    void rightHandText_data();
    void rightHandText();
    void withoutLunarDatabase();
    void invalidDateLeavesText();
    void lunarFestival_data();
    void lunarFestival();

    void wheelSteps_data();
    void wheelSteps();
    void wheelOverCells();

    void focusSelectsCell_data();
    void focusSelectsCell();
    void todayHeaderAtEveryPosition();
    void dayOutsideMonthLeavesMiniCalendar();
    void miniCalendarSelectionFocusesCell();
    void todayUsesPageClock();
    void usableBeforeInitialisation();

private:
    QTemporaryDir data;
    VirtualTimers timers;
    Language language;
};

void tst_CalendarGrid::initTestCase()
{
    QVERIFY(data.isValid());
    QVERIFY(setUp(data.path()));
    TimerSource::setInstance(&timers);
}

void tst_CalendarGrid::init()
{
    QVERIFY(language.use(QStringLiteral("lang_CH")));
    Clock::setNowForTests(QDateTime(QDate(2024, 10, 16), QTime(10, 0)));
}

void tst_CalendarGrid::cleanup()
{
    Clock::setNowForTests(QDateTime());
    setInstallDir(QString());
}

// ---- the month table

void tst_CalendarGrid::monthTable_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<QDate>("firstCell");
    QTest::addColumn<int>("daysBefore");   // cells of the month before
    QTest::addColumn<int>("daysInMonth");
    QTest::newRow("28-day February from a Sunday") << 2015 << 2 << QDate(2015, 1, 25) << 7 << 28;
    QTest::newRow("31 days from a Saturday") << 2020 << 8 << QDate(2020, 7, 26) << 6 << 31;
    QTest::newRow("30 days from a Sunday") << 2020 << 11 << QDate(2020, 10, 25) << 7 << 30;
    QTest::newRow("December into January") << 2023 << 12 << QDate(2023, 11, 26) << 5 << 31;
    QTest::newRow("first month of the range") << 1900 << 1 << QDate(1899, 12, 31) << 1 << 31;
    QTest::newRow("last month of the range") << 2100 << 1 << QDate(2099, 12, 27) << 5 << 31;
    QTest::newRow("leap February from a Thursday") << 2024 << 2 << QDate(2024, 1, 28) << 4 << 29;
}

void tst_CalendarGrid::monthTable()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(QDate, firstCell);
    QFETCH(int, daysBefore);
    QFETCH(int, daysInMonth);
    const QVector<QDate> table = monthGrid::monthTable(year, month);
    QCOMPARE(table.size(), 42);
    QCOMPARE(table.first(), firstCell);
    QCOMPARE(table.first().dayOfWeek(), 7);   // a Sunday
    for (int i = 1; i < 42; ++i)
        QCOMPARE(table.at(i), table.at(i - 1).addDays(1));
    QCOMPARE(table.at(daysBefore), QDate(year, month, 1));
    QCOMPARE(table.at(daysBefore + daysInMonth - 1), QDate(year, month, daysInMonth));
    QVERIFY(table.at(daysBefore - 1).month() != month);
    QVERIFY(table.at(daysBefore + daysInMonth).month() != month);
    QVERIFY(42 - daysBefore - daysInMonth >= 4);
    QVERIFY(monthGrid::monthTable(year, 13).isEmpty());
}

void tst_CalendarGrid::pageFollowsMonthTable_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    // "before": the page not yet initialised, on a system whose weeks start
    // on Monday.
    for (const char* lang : {"lang_CH", "lang_EN", "before"}) {
        const struct { int y, m; const char* name; } months[] = {
            {2015, 2, "February from a Sunday"}, {2020, 8, "31 days from a Saturday"},
            {2020, 11, "30 days from a Sunday"}, {2023, 12, "December into January"},
            {1900, 1, "first month"}, {2100, 1, "last month"},
        };
        for (const auto& m : months)
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(lang), QLatin1String(m.name))))
                << QString::fromLatin1(lang) << m.y << m.m;
    }
}

// Each cell's day number and date follow the month table, and so does the
// mini calendar's own view (row i / 7 + 1, column i % 7), whatever the
// locale's data say about the first day of the week.
void tst_CalendarGrid::pageFollowsMonthTable()
{
    QFETCH(QString, lang);
    QFETCH(int, year);
    QFETCH(int, month);
    const bool before = lang == QLatin1String("before");
    const QLocale system;
    if (before)
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QVERIFY(language.use(before ? QStringLiteral("lang_CH") : lang));
    CalendarForm page;
    QLocale::setDefault(system);
    if (before) {
        QCOMPARE(page.miniCalendar()->locale().firstDayOfWeek(), Qt::Monday);
    } else {
        page.slotInitCalandarForm();
        QCOMPARE(page.miniCalendar()->locale().language(),
                 lang == QLatin1String("lang_EN") ? QLocale::English : QLocale::Chinese);
    }
    QCOMPARE(page.miniCalendar()->firstDayOfWeek(), Qt::Sunday);
    page.miniCalendar()->setCurrentPage(year, month);
    const QVector<QDate> table = monthGrid::monthTable(year, month);
    QCOMPARE(page.shownDates(), table);
    auto* view = page.miniCalendar()->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    QVERIFY(view);
    page.selectCalendarItem(-1);
    for (int i = 0; i < 42; ++i) {
        const CalendarItem* item = page.calendarItem(i);
        QCOMPARE(item->labelHeaderLeft()->text(), QString::number(table.at(i).day()));
        QCOMPARE(item->toolTip(), table.at(i).toString(QStringLiteral("yyyy-MM-dd")));
        QCOMPARE(view->model()->index(i / 7 + 1, i % 7).data().toInt(), table.at(i).day());
        // Days of other months wear the outside colours.
        QCOMPARE(schemeOf(item) == QLatin1String("outside"), table.at(i).month() != month);
    }
}

// ---- the right-hand texts

void tst_CalendarGrid::rightHandText_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("text");
    QTest::newRow("Gregorian over lunar festival") << "lang_CH" << QDate(2020, 10, 1) << "国庆节";
    QTest::newRow("Gregorian festival in English") << "lang_EN" << QDate(2020, 10, 1) << "National";
    QTest::newRow("mid-autumn") << "lang_CH" << QDate(2024, 9, 17) << "中秋节";
    QTest::newRow("mid-autumn, English: the day") << "lang_EN" << QDate(2024, 9, 17) << "十五";
    QTest::newRow("mid-autumn, traditional: the day") << "lang_TC" << QDate(2024, 9, 17) << "十五";
    QTest::newRow("spring festival") << "lang_CH" << QDate(2024, 2, 10) << "春节";
    QTest::newRow("new year's eve of a 29-day month") << "lang_CH" << QDate(2024, 2, 9) << "除夕";
    QTest::newRow("solar term") << "lang_CH" << QDate(2024, 2, 4) << "立春";
    QTest::newRow("minor cold in January") << "lang_CH" << QDate(2024, 1, 6) << "小寒";
    QTest::newRow("minor cold named in December") << "lang_CH" << QDate(2024, 12, 27) << "廿七";
    QTest::newRow("first lunar day: the month") << "lang_CH" << QDate(2024, 3, 10) << "二月";
    QTest::newRow("second lunar day") << "lang_CH" << QDate(2024, 3, 11) << "初二";
    QTest::newRow("past the engine's years") << "lang_CH" << QDate(2100, 1, 2) << "未知";
    QTest::newRow("past the engine's years, English") << "lang_EN" << QDate(2100, 1, 2) << "Unknown";
    QTest::newRow("festival on the last day of the range") << "lang_CH" << QDate(2100, 1, 1) << "元旦";
}

void tst_CalendarGrid::rightHandText()
{
    QFETCH(QString, lang);
    QFETCH(QDate, date);
    QFETCH(QString, text);
    QVERIFY(language.use(lang));
    CalendarForm page;
    showMonth(page, date);
    const int index = indexOf(page, date);
    QVERIFY(index >= 0);
    QCOMPARE(rightText(page.calendarItem(index)), text);
    if (date == QDate(2024, 12, 27)) {
        // The row is worth something only while the engine names the term.
        MyCTCalendar engine;
        QVERIFY(engine.InitConnection(installDir(), 2100));
        LunarDateInfo info;
        engine.FillLunarDate(2024, 12, 27, info);
        QCOMPARE(info.solarTermText, QStringLiteral("小寒"));
    }
    // A shortened name still fits its label, and says it is shortened.
    const QLabel* label = page.calendarItem(index)->labelHeaderRight();
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
    if (label->text() != text)
        QVERIFY(label->text().endsWith(QChar(0x2026)));
}

// An install folder without lunar.db: every cell without a Gregorian
// festival shows the engine's no-data day name.
void tst_CalendarGrid::withoutLunarDatabase()
{
    QTemporaryDir empty;
    setInstallDir(empty.path());
    CalendarForm page;
    setInstallDir(QString());
    QVERIFY(!QFile::exists(empty.filePath(QStringLiteral("lunar.db"))));   // nothing made there
    for (const QDate& month : {QDate(2024, 1, 1), QDate(2024, 10, 1)}) {
        showMonth(page, month);
        for (int i = 0; i < 42; ++i) {
            const QDate date = page.shownDates().at(i);
            const QString festival = page.getGregorianFestival(date);
            QCOMPARE(rightText(page.calendarItem(i)), festival.isEmpty() ? QStringLiteral("未知") : festival);
        }
        QCOMPARE(rightText(page.calendarItem(indexOf(page, month))), month.month() == 1 ? "元旦" : "国庆节");
    }
}

void tst_CalendarGrid::invalidDateLeavesText()
{
    CalendarForm page;
    const QString before = page.calendarItem(3)->labelHeaderRight()->text();
    QVERIFY(!before.isEmpty());
    page.setItemFestivalText(3, QDate());
    page.setItemFestivalText(42, QDate(2024, 10, 1));
    page.setItemFestivalText(-1, QDate(2024, 10, 1));
    QCOMPARE(page.calendarItem(3)->labelHeaderRight()->text(), before);
    QVERIFY(page.getGregorianFestival(QDate()).isEmpty());
    QCOMPARE(page.getGregorianFestival(QDate(1999, 12, 25)), QStringLiteral("圣诞节"));
    QVERIFY(page.getGregorianFestival(QDate(2024, 12, 26)).isEmpty());
}

void tst_CalendarGrid::lunarFestival_data()
{
    QTest::addColumn<QString>("names");
    QTest::addColumn<QString>("festival");
    QTest::newRow("empty") << "" << "";
    QTest::newRow("one name") << "中秋节" << "中秋节";
    QTest::newRow("a part that begins with a name") << "中秋节夜" << "中秋节";
    QTest::newRow("no name") << "团圆" << "";
    QTest::newRow("name not at the start") << "团圆中秋节" << "";
    QTest::newRow("enumeration comma, last decides") << "腊八节、小年" << "小年";
    QTest::newRow("comma") << "除夕,春节" << "春节";
    QTest::newRow("blank") << "春节 元宵节" << "元宵节";
    QTest::newRow("empty parts") << "  中秋节,, 、" << "中秋节";
    QTest::newRow("a later part without a name keeps the result") << "七夕、牛郎织女" << "七夕";
    QTest::newRow("two matching parts") << "七夕,中元节" << "中元节";
    QTest::newRow("only separators") << "、, ," << "";
    QTest::newRow("traditional wording is not the page's") << "中秋節" << "";
}

void tst_CalendarGrid::lunarFestival()
{
    QFETCH(QString, names);
    QFETCH(QString, festival);
    CalendarForm page;
    QCOMPARE(page.getLunarFestival(names), festival);
}

// ---- the wheel

void tst_CalendarGrid::wheelSteps_data()
{
    QTest::addColumn<QString>("deltas");
    QTest::addColumn<int>("months");   // forward positive
    QTest::newRow("one notch up") << "120" << 0;
    QTest::newRow("two notches up") << "120x2" << -1;
    QTest::newRow("three notches up") << "120x3" << -1;
    QTest::newRow("four notches up") << "120x4" << -2;
    QTest::newRow("two notches down") << "-120x2" << 1;
    QTest::newRow("up then down (changed: nothing)") << "120,-120" << 0;
    QTest::newRow("up, then two down") << "120,-120x2" << 1;
    QTest::newRow("three up, turn, one down") << "120x3,-120" << -1;
    QTest::newRow("smooth: 8 x 30") << "30x8" << -1;
    QTest::newRow("smooth: 7 x 30") << "30x7" << 0;
    QTest::newRow("smooth down: 32 x -15") << "-15x32" << 2;
    QTest::newRow("smooth, wavering") << "30x7,-30,30x8" << -1;
    QTest::newRow("one big turn keeps the rest") << "600,120" << -3;
    QTest::newRow("zero") << "0x5" << 0;
}

void tst_CalendarGrid::wheelSteps()
{
    QFETCH(QString, deltas);
    QFETCH(int, months);
    monthGrid::WheelSteps steps;
    int moved = 0;
    for (int d : parseDeltas(deltas))
        moved += steps.add(d);
    QCOMPARE(moved, months);

    // The page: the same turns over a cell's parts.
    CalendarForm page;
    page.slotInitCalandarForm();
    const QDate start(2024, 10, 1);
    const CalendarItem* item = page.calendarItem(17);
    QWidget* parts[] = {item->labelHeaderLeft(), item->labelHeaderMiddle(), item->labelHeaderRight(),
                        item->listWidget()->viewport()};
    int n = 0;
    for (int d : parseDeltas(deltas))
        wheel(parts[n++ % 4], d);
    QCOMPARE(monthsBetween(start, page.miniCalendar()->yearShown(), page.miniCalendar()->monthShown()), months);
}

// A turn over a list reaches the list too when its viewport leaves it
// unused; it counts once. Every turn goes on to the cell.
void tst_CalendarGrid::wheelOverCells()
{
    CalendarForm page;
    page.slotInitCalandarForm();
    QListWidget* list = page.calendarItem(20)->listWidget();
    wheel(list->viewport(), -120);
    QCOMPARE(page.miniCalendar()->monthShown(), 10);
    wheel(list->viewport(), -120);
    QCOMPARE(page.miniCalendar()->monthShown(), 11);
    // The new month's cells are filled at once.
    QCOMPARE(page.shownDates(), monthGrid::monthTable(2024, 11));
    QCOMPARE(rightText(page.calendarItem(indexOf(page, QDate(2024, 11, 1)))), QStringLiteral("十月"));
    // A turn over the cell itself, not one of its parts, is not the grid's.
    wheel(page.calendarItem(20), -120);
    wheel(page.calendarItem(20), -120);
    QCOMPARE(page.miniCalendar()->monthShown(), 11);
}

// ---- selection

void tst_CalendarGrid::focusSelectsCell_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("part");   // 0 left, 1 middle, 2 right, 3 list
    QTest::addColumn<QString>("scheme");
    // October 2024: cells 0 and 1 are September, 33 on November.
    QTest::newRow("first cell, list") << 0 << 3 << "outside";
    QTest::newRow("month's first day, left") << 2 << 0 << "selected";
    QTest::newRow("mid month, middle") << 20 << 1 << "selected";
    QTest::newRow("last of the month, right") << 32 << 2 << "selected";
    QTest::newRow("last cell, list") << 41 << 3 << "outside";
}

void tst_CalendarGrid::focusSelectsCell()
{
    QFETCH(int, index);
    QFETCH(int, part);
    QFETCH(QString, scheme);
    CalendarForm page;
    page.slotInitCalandarForm();
    page.show();
    QApplication::setActiveWindow(&page);
    QVERIFY(QTest::qWaitForWindowActive(&page));
    page.selectCalendarItem(-1);
    const QDate selectedBefore = page.miniCalendar()->selectedDate();
    CalendarItem* item = page.calendarItem(index);
    QWidget* parts[] = {item->labelHeaderLeft(), item->labelHeaderMiddle(), item->labelHeaderRight(),
                        item->listWidget()};
    parts[part]->setFocus(Qt::MouseFocusReason);
    QCOMPARE(page.selectedItemIndex(), index);
    QCOMPARE(page.getFocusItemIndex(), index);
    QCOMPARE(schemeOf(item), scheme);
    // A day of the month becomes the mini calendar's; another month's
    // day moves nothing there.
    QCOMPARE(page.miniCalendar()->selectedDate(),
             scheme == QLatin1String("selected") ? page.shownDates().at(index) : selectedBefore);
    QCOMPARE(page.miniCalendar()->monthShown(), 10);
    // Exactly one cell is selected, and today keeps its header.
    int selected = 0;
    for (int i = 0; i < 42; ++i)
        selected += schemeOf(page.calendarItem(i)) == QLatin1String("selected");
    QCOMPARE(selected, scheme == QLatin1String("selected") ? 1 : 0);
    QVERIFY(hasTodayHeader(page.calendarItem(indexOf(page, QDate(2024, 10, 16)))));
    page.selectItemOfWidget(&page);   // not a cell's part: nothing
    QCOMPARE(page.selectedItemIndex(), index);
}

// Today's header goes to whichever cell shows today, the first included,
// also when that day lies outside the shown month.
void tst_CalendarGrid::todayHeaderAtEveryPosition()
{
    CalendarForm page;
    showMonth(page, QDate(2024, 9, 1));   // September 2024 starts on a Sunday
    const QVector<QDate> dates = page.shownDates();
    QCOMPARE(dates.first(), QDate(2024, 8, 25));
    for (int i = 0; i < 42; ++i) {
        Clock::setNowForTests(QDateTime(dates.at(i), QTime(12, 0)));
        page.selectCalendarItem(-1);
        QCOMPARE(page.selectedItemIndex(), i);
        for (int j = 0; j < 42; ++j)
            QCOMPARE(hasTodayHeader(page.calendarItem(j)), j == i);
        QCOMPARE(schemeOf(page.calendarItem(i)), dates.at(i).month() == 9 ? "selected" : "outside");
    }
    // Today not shown: no cell selected, no header.
    Clock::setNowForTests(QDateTime(QDate(2030, 1, 1), QTime(12, 0)));
    page.selectCalendarItem(-1);
    QCOMPARE(page.selectedItemIndex(), -1);
    for (int j = 0; j < 42; ++j) {
        QVERIFY(!hasTodayHeader(page.calendarItem(j)));
        QVERIFY(schemeOf(page.calendarItem(j)) != QLatin1String("selected"));
    }
}

void tst_CalendarGrid::dayOutsideMonthLeavesMiniCalendar()
{
    CalendarForm page;
    page.selectCalendarItem(20);
    const QDate selected = page.miniCalendar()->selectedDate();
    QCOMPARE(selected, page.shownDates().at(20));
    page.selectCalendarItem(40);   // 8 November
    QCOMPARE(page.shownDates().at(40), QDate(2024, 11, 8));
    QCOMPARE(schemeOf(page.calendarItem(40)), QStringLiteral("outside"));
    QCOMPARE(schemeOf(page.calendarItem(20)), QStringLiteral("plain"));
    QCOMPARE(page.miniCalendar()->selectedDate(), selected);
    QCOMPARE(page.miniCalendar()->monthShown(), 10);
    QCOMPARE(page.shownDates(), monthGrid::monthTable(2024, 10));
}

void tst_CalendarGrid::miniCalendarSelectionFocusesCell()
{
    CalendarForm page;
    page.show();
    QApplication::setActiveWindow(&page);
    QVERIFY(QTest::qWaitForWindowActive(&page));
    // A day of the shown month, then one of the next month as a click on
    // its grey number does it: the page turns first.
    for (const QDate& date : {QDate(2024, 10, 24), QDate(2024, 11, 2)}) {
        page.miniCalendar()->setSelectedDate(date);
        const int index = indexOf(page, date);
        QVERIFY(index >= 0);
        QCOMPARE(page.miniCalendar()->monthShown(), date.month());
        QCOMPARE(page.selectedItemIndex(), index);
        QVERIFY(page.calendarItem(index)->listWidget()->hasFocus());
        QCOMPARE(schemeOf(page.calendarItem(index)), QStringLiteral("selected"));
    }
}

// Today shows and selects the day of the page's clock, not the system's.
void tst_CalendarGrid::todayUsesPageClock()
{
    CalendarForm page;
    page.slotInitCalandarForm();
    const QDate day(2031, 5, 20);
    QVERIFY(day.year() != QDate::currentDate().year());
    Clock::setNowForTests(QDateTime(day, QTime(8, 0)));
    page.miniCalendar()->setCurrentPage(2012, 3);
    page.slotPushButtonTodayClicked();
    QCOMPARE(page.miniCalendar()->yearShown(), 2031);
    QCOMPARE(page.miniCalendar()->monthShown(), 5);
    QCOMPARE(page.miniCalendar()->selectedDate(), day);
    QCOMPARE(page.selectedItemIndex(), indexOf(page, day));
    QVERIFY(hasTodayHeader(page.calendarItem(indexOf(page, day))));
    QCOMPARE(page.findChild<QLabel*>(QStringLiteral("labelYearMonth"))->text(), QStringLiteral("2031年5月"));
    // Today on the same month moves the selection back to today.
    page.selectCalendarItem(indexOf(page, QDate(2031, 5, 3)));
    page.findChild<QPushButton*>(QStringLiteral("pushButtonToday"))->click();
    QCOMPARE(page.selectedItemIndex(), indexOf(page, day));
    QCOMPARE(page.miniCalendar()->selectedDate(), day);
}

// Before the delayed initialisation the grid already works: dates and
// lunar texts at once, the page switch, the month buttons, the wheel and
// Today.
void tst_CalendarGrid::usableBeforeInitialisation()
{
    CalendarForm page;
    QVERIFY(!page.isInitialised());
    QCOMPARE(page.shownDates(), monthGrid::monthTable(2024, 10));
    for (int i = 0; i < 42; ++i)
        QVERIFY(!rightText(page.calendarItem(i)).isEmpty());
    QCOMPARE(rightText(page.calendarItem(indexOf(page, QDate(2024, 10, 11)))), QStringLiteral("重阳节"));

    page.selectCalendarItem(-1);   // the main window's page switch
    QVERIFY(hasTodayHeader(page.calendarItem(indexOf(page, QDate(2024, 10, 16)))));

    page.findChild<QPushButton*>(QStringLiteral("pushButtonMonthNext"))->click();
    QCOMPARE(page.shownDates(), monthGrid::monthTable(2024, 11));
    QCOMPARE(rightText(page.calendarItem(indexOf(page, QDate(2024, 11, 7)))), QStringLiteral("立冬"));
    page.findChild<QPushButton*>(QStringLiteral("pushButtonCalendarHeaderMonthPre"))->click();
    page.findChild<QPushButton*>(QStringLiteral("pushButtonMonthPre"))->click();
    QCOMPARE(page.shownDates(), monthGrid::monthTable(2024, 9));
    QCOMPARE(rightText(page.calendarItem(indexOf(page, QDate(2024, 9, 17)))), QStringLiteral("中秋节"));

    wheel(page.calendarItem(10)->labelHeaderRight(), -120);
    wheel(page.calendarItem(10)->labelHeaderRight(), -120);
    QCOMPARE(page.miniCalendar()->monthShown(), 10);

    page.miniCalendar()->setCurrentPage(2025, 1);
    page.slotPushButtonTodayClicked();
    QCOMPARE(page.shownDates(), monthGrid::monthTable(2024, 10));
    QCOMPARE(page.selectedItemIndex(), indexOf(page, QDate(2024, 10, 16)));
    QVERIFY(!page.isInitialised());
}

QTEST_MAIN(tst_CalendarGrid)
#include "tst_calendarGrid.moc"
