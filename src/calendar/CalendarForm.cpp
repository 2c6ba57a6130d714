/*
 * Builds the calendar page in two stages and keeps it up to date afterwards. The constructor sets
 * up the widgets, the connections, the lunar engine and a filled grid; a single-shot timer then
 * runs slotInitCalandarForm for the menu, the accounts, today's mark and the locale. The account
 * functions keep the list widget and currentCalendarAccount in step. A timer armed anew after each
 * shot moves today's mark and recolours the grid once the clock's date has changed. Clicks on the
 * window and page buttons only go out as numbered signals, so the page itself does nothing to the
 * main window.
 */
#include "calendar/CalendarForm.h"

#include "ui_CalendarForm.h"

#include "calendar/CalendarItem.h"
#include "mail/shared/accountKind.h"
#include "public/clock.h"
#include "public/constants.h"
#include "public/getUserAccountInfo.h"
#include "public/timerSource.h"

#include <QCalendarWidget>
#include <QDebug>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QResizeEvent>
#include <QTextCharFormat>
#include <QToolButton>

#include <climits>

namespace {
const int initialisationDelayMs = 5000;
}

CalendarForm::CalendarForm(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::CalendarForm)
{
    ui->setupUi(this);
    // Has to run before the filters and the grid refresh, which loop over the calendarItems list
    // filled here. It also turns the mini calendar's page while no signal is connected yet;
    // afterwards that would refill the grid before the lunar engine exists.
    initWidgets();
    initConnections();
    // Dates and lunar texts from the start: a page switch, a month change
    // or Today in the first seconds shows a filled grid.
    initLunarCalendar();
    installItemEventFilters();
    updateYearMonthLabel();
    refreshCalendarItems();
    armMidnightTimer();
    // slotInitCalandarForm is public and checks its own flag, so if something else has called it
    // earlier, this shot does nothing.
    TimerSource::instance().singleShot(initialisationDelayMs, this, [this] { slotInitCalandarForm(); });
}

CalendarForm::~CalendarForm()
{
    // Frees only the struct of pointers. The widgets it points to are children of the page and go
    // with it in ~QWidget.
    delete ui;
}

void CalendarForm::initWidgets()
{
    // The digits in the names are row (1 to 6) and column (0 to 6), so the index is (row - 1) * 7
    // + column: calendarItem23 sits at 10. refreshCalendarItems pairs cells and dates by this
    // index, so the order must not change.
    calendarItems = {
        ui->calendarItem10, ui->calendarItem11, ui->calendarItem12, ui->calendarItem13, ui->calendarItem14,
        ui->calendarItem15, ui->calendarItem16, ui->calendarItem20, ui->calendarItem21, ui->calendarItem22,
        ui->calendarItem23, ui->calendarItem24, ui->calendarItem25, ui->calendarItem26, ui->calendarItem30,
        ui->calendarItem31, ui->calendarItem32, ui->calendarItem33, ui->calendarItem34, ui->calendarItem35,
        ui->calendarItem36, ui->calendarItem40, ui->calendarItem41, ui->calendarItem42, ui->calendarItem43,
        ui->calendarItem44, ui->calendarItem45, ui->calendarItem46, ui->calendarItem50, ui->calendarItem51,
        ui->calendarItem52, ui->calendarItem53, ui->calendarItem54, ui->calendarItem55, ui->calendarItem56,
        ui->calendarItem60, ui->calendarItem61, ui->calendarItem62, ui->calendarItem63, ui->calendarItem64,
        ui->calendarItem65, ui->calendarItem66,
    };
    // The grid's week runs from Sunday, whatever the system's locale says.
    ui->calendarWidget->setFirstDayOfWeek(Qt::Sunday);
    // The page's clock, not the system date the mini calendar starts on.
    const QDate today = Clock::now().date();
    ui->calendarWidget->setSelectedDate(today);
    ui->calendarWidget->setCurrentPage(today.year(), today.month());
}

void CalendarForm::initConnections()
{
    connect(ui->pushButtonMainWindowMinimize, &QPushButton::clicked, this,
            &CalendarForm::slotPushButtonMainWindowMinimizeClicked);
    connect(ui->pushButtonMainWindowMaximize, &QPushButton::clicked, this,
            &CalendarForm::slotPushButtonMainWindowMaximizeClicked);
    connect(ui->pushButtonMainWindowClose, &QPushButton::clicked, this,
            &CalendarForm::slotPushButtonMainWindowCloseClicked);
    connect(ui->pushButtonMenuDropDown, &QPushButton::clicked, this, &CalendarForm::slotPushButtonMenuDropDownClicked);
    connect(ui->pushButtonMainWindowMail, &QPushButton::clicked, this,
            &CalendarForm::slotPushButtonMainWindowMailClicked);
    connect(ui->pushButtonMainWindowContact, &QPushButton::clicked, this,
            &CalendarForm::slotPushButtonMainWindowContactClicked);

    // The mini calendar leads and the grid follows: whatever turns its page, be it a button, the
    // wheel or Today, the grid is refilled through this one signal.
    connect(ui->calendarWidget, &QCalendarWidget::currentPageChanged, this,
            &CalendarForm::slotCalendarWidgetCurrentPageChanged);
    connect(ui->calendarWidget, &QCalendarWidget::selectionChanged, this,
            &CalendarForm::slotCalendarWidgetSelectionChanged);
    // Both pairs of month buttons share the same two slots, which only turn the mini calendar's
    // page.
    connect(ui->pushButtonMonthPre, &QPushButton::clicked, this, &CalendarForm::slotPushButtonMonthPreClicked);
    connect(ui->pushButtonCalendarHeaderMonthPre, &QPushButton::clicked, this,
            &CalendarForm::slotPushButtonMonthPreClicked);
    connect(ui->pushButtonMonthNext, &QPushButton::clicked, this, &CalendarForm::slotPushButtonMonthNextClicked);
    connect(ui->pushButtonCalendarHeaderMonthNext, &QPushButton::clicked, this,
            &CalendarForm::slotPushButtonMonthNextClicked);
    connect(ui->pushButtonToday, &QPushButton::clicked, this, &CalendarForm::slotPushButtonTodayClicked);
    connect(ui->listWidgetAccount, &QListWidget::itemClicked, this, &CalendarForm::slotListWidgetAccountItemClicked);
}

void CalendarForm::slotInitCalandarForm()
{
    if (initialised)
        return;
    initialised = true;
    initExtraMenu();
    initAccountList();
    // From here on todayMarked is valid, which is how slotDayChanged knows that there is a mark to
    // move.
    markToday();
    initMiniCalendarLocale();
    updateYearMonthLabel();
    refreshCalendarItems();
    // Each blank becomes a line break, so a text of two words stands on two lines.
    ui->toolButtonAddNewApppointment->setText(
        tr("calendar_addNewAppointment", "calendarAddNewAppointment").replace(QLatin1Char(' '), QLatin1Char('\n')));
    wheelDeltaSum.reset();
}

void CalendarForm::initMiniCalendarLocale()
{
    // The test is case-sensitive, and any value that does not end in "EN", an empty one included,
    // gives the Chinese locale.
    const QLocale locale = currentLanguage.endsWith(QLatin1String("EN"))
                               ? QLocale(QLocale::English, QLocale::UnitedStates)
                               : QLocale(QLocale::Chinese, QLocale::China);
    ui->calendarWidget->setLocale(locale);
    // A locale change takes that locale's first day of the week from its
    // data; the grid's day names run from Sunday whatever they say.
    ui->calendarWidget->setFirstDayOfWeek(Qt::Sunday);
}

// ---------------------------------------------------------------- accounts

void CalendarForm::initAccountList()
{
    // An account added before the initialisation is in the list file too.
    ui->listWidgetAccount->clear();
    QStringList names;
    getUserAccountInfo().getUserNameList(names);
    for (const QString& name : names)
        addAccountRow(name);
    if (ui->listWidgetAccount->count() > 0)
        setCurrentAccountRow(0);
}

void CalendarForm::addAccountRow(const QString& account)
{
    // The two blanks that set the name off from the icon are part of the item's text, so code that
    // reads text() has to trim it before comparing or storing it. The list widget owns the item
    // once it is added.
    auto* item = new QListWidgetItem(QIcon(accountKind::accountIconPath(account)), QStringLiteral("  ") + account);
    ui->listWidgetAccount->addItem(item);
}

// Selects a row as a click would. setCurrentRow only moves the highlight; the itemClicked emitted
// by hand is what makes slotListWidgetAccountItemClicked store the name. A row that does not
// exist, such as row 0 of an emptied list, clears the account instead.
void CalendarForm::setCurrentAccountRow(int row)
{
    QListWidgetItem* item = ui->listWidgetAccount->item(row);
    if (!item) {
        currentCalendarAccount.clear();
        return;
    }
    ui->listWidgetAccount->setCurrentRow(row);
    emit ui->listWidgetAccount->itemClicked(item);
}

void CalendarForm::slotListWidgetAccountItemClicked(QListWidgetItem* item)
{
    if (item)
        currentCalendarAccount = item->text().trimmed();
}

void CalendarForm::slotUpdateCalendarFormMailAccount(QString account, bool added)
{
    // Compared with trimmed row texts below, so it is trimmed as well; a name made of blanks alone
    // counts as empty and is ignored.
    account = account.trimmed();
    if (account.isEmpty())
        return;
    if (added) {
        addAccountRow(account);
        // The first account of an empty list is the one new appointments
        // are for.
        if (currentCalendarAccount.isEmpty())
            setCurrentAccountRow(ui->listWidgetAccount->count() - 1);
        return;
    }
    for (int row = 0; row < ui->listWidgetAccount->count(); ++row) {
        if (ui->listWidgetAccount->item(row)->text().trimmed() == account) {
            // takeItem ends the list's ownership, so the item is deleted here. The loop stops at
            // once, as the rows behind it have moved up by one.
            delete ui->listWidgetAccount->takeItem(row);
            break;
        }
    }
    // Never an account that is gone: the first remaining one, or none.
    if (currentCalendarAccount == account)
        setCurrentAccountRow(0);
}

// ------------------------------------------------ window and page buttons

void CalendarForm::slotPushButtonMainWindowMinimizeClicked()
{
    emit signalMainWindowButtonClicked(0);
}

void CalendarForm::slotPushButtonMainWindowMaximizeClicked()
{
    emit signalMainWindowButtonClicked(1);
}

void CalendarForm::slotPushButtonMainWindowCloseClicked()
{
    emit signalMainWindowButtonClicked(2);
}

void CalendarForm::slotPushButtonMainWindowMailClicked()
{
    emit signalWidgetMainMenuClicked(0);
}

void CalendarForm::slotPushButtonMainWindowContactClicked()
{
    emit signalWidgetMainMenuClicked(1);
}

void CalendarForm::slotCalendarInfoFormMaximized(bool normal)
{
    // Back to normal size offers "maximise" again; maximised offers "restore".
    const QString set = QStringLiteral(":/Skin/brelmond_") + (normal ? "magnify" : "maximum");
    // The pictures 01, 02 and 03 are for the idle, hovered and pressed button; with normal true
    // the idle one is ":/Skin/brelmond_magnify01.png".
    ui->pushButtonMainWindowMaximize->setStyleSheet(
        QStringLiteral("QPushButton{border-image:url(%1);}QPushButton:hover{border-image:url(%2);}"
                       "QPushButton:pressed{border-image:url(%3);}")
            .arg(set + "01.png", set + "02.png", set + "03.png"));
}

void CalendarForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    QFrame* frame = ui->frameCalendarWindowExtended;
    // Keeps the frame at the right edge: a page 1000 wide and a frame 200 wide give x = 800. The
    // height it stands at does not change.
    frame->move(event->size().width() - frame->width(), frame->y());
}

// ---------------------------------------------------------------- midnight

void CalendarForm::armMidnightTimer()
{
    // Read once, so that timerDay and the delay belong to the same moment even right at midnight.
    const QDateTime now = Clock::now();
    timerDay = now.date();
    const QDateTime midnight(now.date().addDays(1), QTime(0, 0));
    // At 23:59:30 this is 30000 ms. The lower bound rules out a zero or negative delay, the upper
    // one keeps the value within the int it is cast to.
    const qint64 ms = qBound<qint64>(1, now.msecsTo(midnight), INT_MAX);
    TimerSource::instance().singleShot(int(ms), this, [this] { slotDayChanged(); });
}

// Any date other than timerDay counts as a change, so a clock set back or moved by several days is
// noticed too. Arming again comes last because it overwrites timerDay, and it happens in both
// cases because the timer fires only once.
void CalendarForm::slotDayChanged()
{
    // A timer may fire a little early; then it is only armed again.
    if (Clock::now().date() != timerDay) {
        // The mini calendar's mark comes with the initialisation.
        if (todayMarked.isValid())
            markToday();
        // The same index again: the selection stays on its cell while today's header colours move
        // on. With -1 it goes to today's cell, if that is shown.
        selectCalendarItem(selectedIndex);
    }
    armMidnightTimer();
}

void CalendarForm::markToday()
{
    QCalendarWidget* calendar = ui->calendarWidget;
    const QDate today = Clock::now().date();
    if (todayMarked.isValid() && todayMarked != today) {
        // Only the background goes; an underline set by markAppointmentDate stays on the old day.
        QTextCharFormat old = calendar->dateTextFormat(todayMarked);
        old.clearBackground();
        calendar->setDateTextFormat(todayMarked, old);
    }
    // The day's other marks (the appointments' underline) stay.
    QTextCharFormat format = calendar->dateTextFormat(today);
    format.setBackground(QColor(QStringLiteral("#99caf2")));
    calendar->setDateTextFormat(today, format);
    todayMarked = today;
}

#include "moc_CalendarForm.cpp"
