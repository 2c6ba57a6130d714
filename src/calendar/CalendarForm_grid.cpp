// The month grid: the dates of the 42 cells from the shown month's table,
// their lunar and festival texts, colours and the selection, the focus and
// wheel over the cells, the month buttons, Today and the marks in the mini
// calendar.
#include "calendar/CalendarForm.h"

#include "ui_CalendarForm.h"

#include "calendar/CalendarItem.h"
#include "calendar/MyCTCalendar.h"
#include "public/clock.h"
#include "public/installPaths.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QScopedValueRollback>
#include <QTextCharFormat>
#include <QWheelEvent>

namespace {

// The cells' tool tips are written in this pattern and later compared as text with dates in the
// same pattern, so it has to be one constant for both sides.
const char* const dateFormat = "yyyy-MM-dd";

// The braced pair that QT_TRANSLATE_NOOP3 expands to. The macro only lets the translation tools
// find the texts; the translation itself happens when tr() is called with both members.
struct Identifier
{
    const char* source;
    const char* comment;
};

// Month and day, and the name.
struct GregorianFestival
{
    int month;
    int day;
    Identifier name;
};

// The search takes the first entry whose month and day match, so the order is free, but a second
// entry for the same day would not be shown.
const GregorianFestival gregorianFestivals[] = {
    {1, 1, QT_TRANSLATE_NOOP3("CalendarForm", "calendar_holiday_yuandan", "calendarHolidayYuandan")},
    {2, 14, QT_TRANSLATE_NOOP3("CalendarForm", "calendar_holiday_qingrenjie", "calendarHolidayQingRenJie")},
    {3, 8, QT_TRANSLATE_NOOP3("CalendarForm", "calendar_holiday_fuNvJie", "calendarHolidayFuNvJie")},
    {3, 12, QT_TRANSLATE_NOOP3("CalendarForm", "calendar_holiday_zhiShuJie", "calendarHolidayZhiShuJie")},
    {4, 1, QT_TRANSLATE_NOOP3("CalendarForm", "calendar_holiday_yuRenJie", "calendarHolidayYuRenJie")},
    {5, 1, QT_TRANSLATE_NOOP3("CalendarForm", "calendar_holiday_laoDongJie", "calendarHolidayLaoDongJie")},
    {5, 4, QT_TRANSLATE_NOOP3("CalendarForm", "calendar_holiday_qingNianJie", "calendarHolidayQingNianJie")},
    {6, 1, QT_TRANSLATE_NOOP3("CalendarForm", "calendar_holiday_erTongJie", "calendarHolidayErTongJie")},
    {7, 1, QT_TRANSLATE_NOOP3("CalendarForm", "calendar_holiday_jianDangJie", "calendarHolidayJianDangJie")},
    {8, 1, QT_TRANSLATE_NOOP3("CalendarForm", "calendar_holiday_jianJunJie", "calendarHolidayJianJunJie")},
    {9, 10, QT_TRANSLATE_NOOP3("CalendarForm", "calendar_holiday_jiaoShiJie", "calendarHolidayJiaoShiJie")},
    {10, 1, QT_TRANSLATE_NOOP3("CalendarForm", "calendar_holiday_guoQingJie", "calendarHolidayGuoQingJie")},
    {10, 31, QT_TRANSLATE_NOOP3("CalendarForm", "calendar_holiday_wanShengJie", "calendarHolidayWanShengJie")},
    {12, 24, QT_TRANSLATE_NOOP3("CalendarForm", "calendar_holiday_pingAnYe", "calendarHolidayPingAnYe")},
    {12, 25, QT_TRANSLATE_NOOP3("CalendarForm", "calendar_holiday_shengDanJie", "calendarHolidayShengDanJie")},
};

// In the order a festival text is matched against.
const Identifier lunarFestivals[] = {
    QT_TRANSLATE_NOOP3("CalendarForm", "calendar_holiday_laBaJie", "calendarHolidayLaBaJie"),
    QT_TRANSLATE_NOOP3("CalendarForm", "calendar_holiday_xiaoNian", "calendarHolidayXiaoNian"),
    QT_TRANSLATE_NOOP3("CalendarForm", "calendar_holiday_chuXi", "calendarHolidayChuXi"),
    QT_TRANSLATE_NOOP3("CalendarForm", "calendar_holiday_chunJie", "calendarHolidayChunJie"),
    QT_TRANSLATE_NOOP3("CalendarForm", "calendar_holiday_yuanXiaoJie", "calendarHolidayYuanXiaoJie"),
    QT_TRANSLATE_NOOP3("CalendarForm", "calendar_holiday_qingMingJie", "calendarHolidayQingMingJie"),
    QT_TRANSLATE_NOOP3("CalendarForm", "calendar_holiday_duanWuJie", "calendarHolidayDuanWuJie"),
    QT_TRANSLATE_NOOP3("CalendarForm", "calendar_holiday_qiXi", "calendarHolidayQiXi"),
    QT_TRANSLATE_NOOP3("CalendarForm", "calendar_holiday_zhongYuanJie", "calendarHolidayZhongYuanJie"),
    QT_TRANSLATE_NOOP3("CalendarForm", "calendar_holiday_zhongQiuJie", "calendarHolidayZhongQiuJie"),
    QT_TRANSLATE_NOOP3("CalendarForm", "calendar_holiday_chongYangJie", "calendarHolidayChongYangJie"),
    QT_TRANSLATE_NOOP3("CalendarForm", "calendar_holiday_dongZhi", "calendarHolidayDongZhi"),
};

// The four style texts of a cell: its colours in front of the borders.
const QString leftBase = QStringLiteral(
    "padding-left:3px;border:none;border-left:1px solid #cecece;border-top:1px solid #cecece;");
const QString middleBase = QStringLiteral("border:none;border-top:1px solid #cecece;");
const QString rightBase = QStringLiteral("padding-right:3px;border:none;border-top:1px solid #cecece;");
const QString listBase = QStringLiteral("border:none;border-left:1px solid #cecece;");

// One style text for each part of a cell: the three header labels and the list below them.
struct Scheme
{
    QString left, middle, right, list;
};

// The schemes are put together from the base texts, and objects in one source file are initialised
// in the order of their definition, so the bases have to stay above them.
const Scheme outsideScheme{QStringLiteral("background-color:#f7fafa;") + leftBase,
                           QStringLiteral("background-color:#f7fafa;color:#c2c2c2;") + middleBase,
                           QStringLiteral("background-color:#f7fafa;color:#c2c2c2;") + rightBase,
                           QStringLiteral("background-color:#f7fafa;") + listBase};
const Scheme selectedScheme{QStringLiteral("background-color:#e6edf3;") + leftBase,
                            QStringLiteral("background-color:#e6edf3;color:#8C8C8C;") + middleBase,
                            QStringLiteral("background-color:#e6edf3;color:#8C8C8C;") + rightBase,
                            QStringLiteral("background-color:#e6edf3;") + listBase};
const Scheme plainScheme{QStringLiteral("background-color:white;") + leftBase,
                         QStringLiteral("background-color:white;color:#8C8C8C;") + middleBase,
                         QStringLiteral("background-color:white;color:#8C8C8C;") + rightBase,
                         QStringLiteral("background-color:white;") + listBase};

// There is no list text for today: its list keeps the selected or plain scheme, which is how a
// selected today differs from one that is not.
const QString todayLeft = QStringLiteral(
    "background-color:#7bb3df;color:white;padding-left:3px;border:none;border-left:1px solid #cecece;"
    "border-top:1px solid #cecece;");
const QString todayMiddle = QStringLiteral("background-color:#7bb3df;border:none;border-top:1px solid #cecece;");
const QString todayRight = QStringLiteral(
    "background-color:#7bb3df;color:white;border:none;border-top:1px solid #cecece;padding-right:3px;");

// A style sheet set again re-polishes the widget even when nothing changed.
void applyStyle(QWidget* w, const QString& style)
{
    if (w->styleSheet() != style)
        w->setStyleSheet(style);
}

const QString winterSolarTerm = QStringLiteral("小寒");

// The right-hand label is narrow: a longer name (most English ones) ends
// in an ellipsis and is shown whole on hover.
void setFittedText(QLabel* label, const QString& text)
{
    // Measured against the label's maximum width, as its current width may not be settled before
    // the first layout. A maximum of 60 leaves 56 pixels for the text.
    const int padding = 4;
    const QString shown =
        label->fontMetrics().elidedText(text, Qt::ElideRight, label->maximumWidth() - padding);
    label->setText(shown);
    // A text that fits also clears the tool tip, or the one from the month shown before would
    // remain.
    label->setToolTip(shown == text ? QString() : text);
}

} // namespace

CalendarItem* CalendarForm::calendarItem(int index) const
{
    // An index outside the grid gives nullptr, so callers can pass a -1 from a search and just
    // test the result.
    return index >= 0 && index < calendarItems.size() ? calendarItems.at(index) : nullptr;
}

QCalendarWidget* CalendarForm::miniCalendar() const
{
    return ui->calendarWidget;
}

void CalendarForm::initLunarCalendar()
{
    // A child of the page, so it is destroyed with it. The object stays even if InitConnection
    // fails, and setItemFestivalText goes on asking it for its texts.
    lunarCalendar = new MyCTCalendar(this);
    // Up to the mini calendar's last year: its pages end there.
    if (!lunarCalendar->InitConnection(installDir(), ui->calendarWidget->maximumDate().year()))
        qDebug() << "calendar: no lunar data in" << installDir() << "- the cells show the no-data texts";
    // Translated once, in table order. getLunarFestival uses these strings both as the beginnings
    // it looks for in the engine's text and as its result.
    lunarFestivalNames.clear();
    for (const Identifier& name : lunarFestivals)
        lunarFestivalNames << tr(name.source, name.comment);
}

void CalendarForm::updateYearMonthLabel()
{
    // Year and month are those of the page on view, which can differ from the selected date's:
    // after turning from March to April the label says 4, whatever day is selected.
    const QString text = QString::number(ui->calendarWidget->yearShown()) + tr("calendar_year", "calendarYear")
                         + QString::number(ui->calendarWidget->monthShown()) + tr("calendar_month", "calendarMonth");
    ui->labelYearMonth->setText(text);
    ui->labelCalendarHeader->setText(text);
}

// ---------------------------------------------------------------- texts

void CalendarForm::refreshCalendarItems()
{
    // The dates come from the month's own table, never from how the mini
    // calendar happens to colour its days.
    cellDates = monthGrid::monthTable(ui->calendarWidget->yearShown(), ui->calendarWidget->monthShown());
    // Cell i takes date i. Testing both sizes means that a table shorter than the grid is not read
    // past its end.
    for (int i = 0; i < calendarItems.size() && i < cellDates.size(); ++i) {
        CalendarItem* item = calendarItems.at(i);
        const QDate& date = cellDates.at(i);
        item->labelHeaderLeft()->setText(QString::number(date.day()));
        // More than a hint for the user: getItemIndexByDate and selectCalendarItem recognise a
        // cell's date by this text. Another text or format here would leave them without a match.
        item->setToolTip(date.toString(QLatin1String(dateFormat)));
        setItemFestivalText(i, date);
    }
}

void CalendarForm::setItemFestivalText(int index, const QDate& date)
{
    CalendarItem* item = calendarItem(index);
    if (!item || !date.isValid())
        return;
    QString text = getGregorianFestival(date);
    // The engine is asked only when the date has no Gregorian festival: 25 December already has
    // its name from the table and skips this block.
    if (text.isEmpty() && lunarCalendar) {
        LunarDateInfo info;
        lunarCalendar->FillLunarDate(date.year(), date.month(), date.day(), info);
        text = getLunarFestival(info.festivalText);
        // The engine names the next year's first term after December's
        // last one; that day is not a term day.
        if (text.isEmpty() && !(date.month() == 12 && info.solarTermText == winterSolarTerm))
            text = info.solarTermText;
        // Also reached when the December test has turned down a term: 30 December with "小寒" falls
        // through to the lunar day, while 5 January with the same term text has kept the term.
        if (text.isEmpty())
            text = info.day == 1 ? info.monthText : info.dayText;
    }
    setFittedText(item->labelHeaderRight(), text);
}

QString CalendarForm::getGregorianFestival(const QDate& date) const
{
    if (!date.isValid())
        return {};
    // Translated at each call, unlike lunarFestivalNames, which is filled once, so the result
    // follows the translator installed at that moment.
    for (const GregorianFestival& f : gregorianFestivals)
        if (f.month == date.month() && f.day == date.day())
            return tr(f.name.source, f.name.comment);
    return {};
}

QString CalendarForm::getLunarFestival(const QString& names) const
{
    // All separators become blanks, so that a single split is enough. Two in a row leave an empty
    // part, which the loop skips.
    QString spaced = names;
    spaced.replace(QStringLiteral("、"), QStringLiteral(" ")).replace(QLatin1Char(','), QLatin1Char(' '));
    QString found;
    // The last part that begins with a name decides.
    for (const QString& part : spaced.split(QLatin1Char(' '))) {
        if (part.isEmpty())
            continue;
        for (const QString& name : lunarFestivalNames) {
            // Within one part the first matching name in table order wins; across the parts a
            // later match replaces an earlier one. With names A and B, "Ax、B" first finds A and
            // then returns B. Empty names are left out because every text starts with an empty
            // string.
            if (!name.isEmpty() && part.startsWith(name)) {
                found = name;
                break;
            }
        }
    }
    return found;
}

// ------------------------------------------------------------- selection

int CalendarForm::getItemIndexByDate(const QString& date) const
{
    // Knows only the dates written by the last refreshCalendarItems. Days of the neighbouring
    // months that fill up the grid are found as well.
    for (int i = 0; i < calendarItems.size(); ++i)
        if (calendarItems.at(i)->toolTip() == date)
            return i;
    return -1;
}

int CalendarForm::getFocusItemIndex() const
{
    for (int i = 0; i < calendarItems.size(); ++i) {
        const CalendarItem* item = calendarItems.at(i);
        // Each part is asked by itself, as hasFocus() on the cell does not report a focus held by
        // one of its children.
        if (item->hasFocus() || item->labelHeaderLeft()->hasFocus() || item->labelHeaderMiddle()->hasFocus()
            || item->labelHeaderRight()->hasFocus() || item->listWidget()->hasFocus())
            return i;
    }
    return -1;
}

void CalendarForm::selectItemOfWidget(QObject* watched)
{
    for (int i = 0; i < calendarItems.size(); ++i) {
        const CalendarItem* item = calendarItems.at(i);
        // The list's viewport carries the event filter too but is not compared here, so passing it
        // in selects nothing.
        if (watched == item->labelHeaderLeft() || watched == item->labelHeaderMiddle()
            || watched == item->labelHeaderRight() || watched == item->listWidget()) {
            selectCalendarItem(i);
            return;
        }
    }
}

void CalendarForm::selectCalendarItem(int index)
{
    const QString today = Clock::now().date().toString(QLatin1String(dateFormat));
    if (index < 0)
        index = getItemIndexByDate(today);
    // Has to come after the test for negative values: the other way round, an index past the grid
    // would become -1 and then select today instead of nothing.
    if (index >= calendarItems.size())
        index = -1;
    const int shownMonth = ui->calendarWidget->monthShown();
    int todayIndex = -1;
    bool selectedInMonth = false;
    for (int i = 0; i < calendarItems.size() && i < cellDates.size(); ++i) {
        CalendarItem* item = calendarItems.at(i);
        QListWidget* list = item->listWidget();
        // The month number alone is enough, as 42 days in a row cannot reach the same month of
        // another year.
        const bool outside = cellDates.at(i).month() != shownMonth;
        // Outside the month comes first, so such a cell keeps its grey colours even when it is the
        // chosen index; selectedIndex and the focus still go to it.
        const Scheme& scheme = outside ? outsideScheme : i == index ? selectedScheme : plainScheme;
        // Lists of the other cells go back to their first row. Only the selected cell of the shown
        // month keeps its scroll position.
        if (i == index && !outside)
            selectedInMonth = true;
        else
            list->scrollToTop();
        applyStyle(item->labelHeaderLeft(), scheme.left);
        applyStyle(item->labelHeaderMiddle(), scheme.middle);
        applyStyle(item->labelHeaderRight(), scheme.right);
        applyStyle(list, scheme.list);
        list->clearSelection();
        if (item->toolTip() == today)
            todayIndex = i;
    }
    // Painted after the loop, because today's colours replace whatever scheme the three labels
    // have just been given. When today is not shown, todayIndex is still -1 and there is no item.
    if (CalendarItem* item = calendarItem(todayIndex)) {
        applyStyle(item->labelHeaderLeft(), todayLeft);
        applyStyle(item->labelHeaderMiddle(), todayMiddle);
        applyStyle(item->labelHeaderRight(), todayRight);
    }
    // Stored before the calls below, which can come back into the page through signals and focus
    // events and then already meet the new index.
    selectedIndex = index;

    // A day of the shown month becomes the mini calendar's selection; a
    // day outside it moves nothing. The keyboard focus follows the
    // selection while the page is shown, so the focused cell is the
    // selected one.
    QScopedValueRollback<bool> guard(applyingSelection, true);
    // While applyingSelection is set, the selectionChanged and FocusIn raised from here on do not
    // select again; without it this method would call itself. The date lies in the shown month, so
    // the page does not turn. The rollback restores the flag on every way out.
    if (selectedInMonth)
        ui->calendarWidget->setSelectedDate(cellDates.at(index));
    // A hidden page ends here: its colours and selectedIndex are set, but the keyboard focus stays
    // where it is.
    if (!isVisible())
        return;
    // A focus already inside the chosen cell, for example on a header label, is left there and not
    // pulled to the list. In the last branch focusWidget() cannot be null, since one of the cells
    // has just reported the focus.
    const int focused = getFocusItemIndex();
    if (index >= 0 && focused != index)
        calendarItems.at(index)->listWidget()->setFocus(Qt::OtherFocusReason);
    else if (index < 0 && focused >= 0)
        QApplication::focusWidget()->clearFocus();
}

void CalendarForm::selectCellOfDate(const QDate& date)
{
    const int index = getItemIndexByDate(date.toString(QLatin1String(dateFormat)));
    // Tested here because selectCalendarItem takes -1 as a request for today, so a date that is
    // not in the grid would move the selection there.
    if (index >= 0)
        selectCalendarItem(index);
}

void CalendarForm::slotCalendarWidgetSelectionChanged()
{
    // Changes made by selectCalendarItem or Today arrive with the flag set and end here; the
    // others are carried over to the grid.
    if (applyingSelection)
        return;
    selectCellOfDate(ui->calendarWidget->selectedDate());
}

// ---------------------------------------------------------- focus, wheel

void CalendarForm::installItemEventFilters()
{
    // Needs the list filled by initWidgets. The filter goes on a cell's parts and not on the cell
    // widget itself, so a focus on the bare cell does not select it.
    for (CalendarItem* item : calendarItems) {
        item->labelHeaderLeft()->installEventFilter(this);
        item->labelHeaderMiddle()->installEventFilter(this);
        item->labelHeaderRight()->installEventFilter(this);
        item->listWidget()->installEventFilter(this);
        // A turn over the list reaches its viewport, not the list.
        item->listWidget()->viewport()->installEventFilter(this);
    }
}

bool CalendarForm::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        // Focus that enters a part of a cell from elsewhere, by mouse or keyboard, selects that
        // cell.
        if (!applyingSelection)
            selectItemOfWidget(watched);
        break;
    case QEvent::Wheel: {
        // The list passes a turn its viewport left unused on to itself:
        // counted once, at the viewport.
        if (qobject_cast<QListWidget*>(watched))
            break;
        // angleDelta() counts in eighths of a degree, so one notch of a usual mouse wheel is 120.
        // The result of add() is taken as a number of months with its sign as the direction; 0
        // moves nothing.
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        moveMonth(wheelDeltaSum.add(delta));
        break;
    }
    default:
        break;
    }
    // The base class returns false, so the event is not used up and the watched widget still
    // handles it, a wheel turn included.
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------- the month

void CalendarForm::moveMonth(int steps)
{
    // At most one of the two loops runs, as the first leaves steps at 0. Pages turn one by one and
    // each turn refills the grid, so -2 means two refills. At the ends of the mini calendar's date
    // range the calls have no effect.
    for (; steps < 0; ++steps)
        ui->calendarWidget->showPreviousMonth();
    for (; steps > 0; --steps)
        ui->calendarWidget->showNextMonth();
}

void CalendarForm::slotPushButtonMonthPreClicked()
{
    ui->calendarWidget->showPreviousMonth();
}

void CalendarForm::slotPushButtonMonthNextClicked()
{
    ui->calendarWidget->showNextMonth();
}

void CalendarForm::slotPushButtonTodayClicked()
{
    // The page's clock, not the system date that showToday() reads.
    const QDate today = Clock::now().date();
    // The page goes first: if it turns, currentPageChanged refills the cells, and today's cell can
    // be found below. If today's month is already shown, no signal comes and the cells are right
    // as they are.
    ui->calendarWidget->setCurrentPage(today.year(), today.month());
    {
        // Keeps selectionChanged from selecting the cell on its own. The inner block ends the
        // guard before selectCalendarItem sets its own.
        QScopedValueRollback<bool> guard(applyingSelection, true);
        ui->calendarWidget->setSelectedDate(today);
    }
    // Needed even when the page has not turned, to bring the selection back from another day of
    // the same month.
    selectCalendarItem(-1);
}

void CalendarForm::slotCalendarWidgetCurrentPageChanged()
{
    updateYearMonthLabel();
    // Before the selection, which reads the dates and tool tips written here; in the other order
    // the cells would be coloured by the old month's dates.
    refreshCalendarItems();
    selectCalendarItem(-1);
    for (CalendarItem* item : calendarItems) {
        QListWidget* list = item->listWidget();
        // The rows belong to the dates the cells had before. Going from the last row to the first
        // keeps the remaining row numbers valid, and each item taken out has to be deleted here.
        // Rows for the new month can only be added after this slot has run.
        for (int row = list->count() - 1; row >= 0; --row)
            delete list->takeItem(row);
    }
}

void CalendarForm::markAppointmentDate(bool mark, const QDate& date)
{
    if (!date.isValid())
        return;
    // Only the underline changes: today's background stays with its day.
    QTextCharFormat format = ui->calendarWidget->dateTextFormat(date);
    // The format is read, changed and written back whole, as a new one would wipe out the
    // background set by markToday. Formats are kept by date, so days outside the shown month can
    // be marked too.
    format.setFontUnderline(mark);
    ui->calendarWidget->setDateTextFormat(date, format);
}
