#pragma once
// The calendar page of the main window: its own header (new appointment,
// window buttons, the drop-down menu), the mini calendar that decides the
// shown month, the account list, the page buttons and the month grid of
// 42 day cells with their lunar texts and festivals.
//
// The page can be used from the moment it is built: the lunar engine, the
// grid and the cells' filters come with the constructor. The delayed
// initialisation, 5 s later, adds the account list, the menu, the locale
// and today's mark.
//
// The implementation is split by concern:
//   CalendarForm.cpp          construction, the delayed initialisation, the
//                             window and page buttons, the account list,
//                             the maximise pictures, the resize, midnight
//   CalendarForm_grid.cpp     the month grid: dates, lunar and festival
//                             texts, colours and selection, focus and wheel,
//                             the month buttons, Today, the mini calendar's
//                             marks
//   CalendarForm_menus.cpp    the drop-down menu with its language submenu,
//                             the settings entries, help and about
//   CalendarForm_factory.cpp  the window factory's entry for the page

#include <QDate>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include "calendar/monthGrid.h"

class CalendarItem;
class MsgBox;
class MyCTCalendar;
class QCalendarWidget;
class QListWidgetItem;
class QMenu;

namespace Ui {
class CalendarForm;
}

class CalendarForm : public QWidget
{
    Q_OBJECT

public:
    explicit CalendarForm(QWidget* parent = nullptr);
    ~CalendarForm() override;

    // ---- the month grid (CalendarForm_grid.cpp)

    // Fills the 42 cells for the mini calendar's shown month: day number,
    // date (the tool tip, "yyyy-MM-dd") and right-hand text.
    void refreshCalendarItems();
    // The right-hand text of cell index for date: the Gregorian festival,
    // else the lunar festival, else the solar term (not a "小寒" in
    // December), else the lunar month name on the first lunar day and the
    // day name on other days. Nothing for a cell outside 0 ... 41 or an
    // invalid date.
    void setItemFestivalText(int index, const QDate& date);
    // The translated name of the date's Gregorian festival, or empty.
    QString getGregorianFestival(const QDate& date) const;
    // The engine's festival text ("、", "," and blanks between names) to
    // the translated lunar festival that its last matching part begins
    // with, or empty.
    QString getLunarFestival(const QString& names) const;
    // Year, the word for year, month and the word for month, over the grid
    // and over the mini calendar.
    void updateYearMonthLabel();
    // The first cell showing this date ("yyyy-MM-dd"), or -1.
    int getItemIndexByDate(const QString& date) const;
    // The first cell that has the keyboard focus itself or in one of its
    // parts, or -1.
    int getFocusItemIndex() const;
    // Selects the cell one of whose parts is watched; nothing for others.
    void selectItemOfWidget(QObject* watched);
    // Underlines date in the mini calendar (a day with appointments) or
    // takes the underline away; today's background stays.
    void markAppointmentDate(bool mark, const QDate& date);

    // The month table of the shown month, the dates of the cells in order.
    const QVector<QDate>& shownDates() const { return cellDates; }
    CalendarItem* calendarItem(int index) const;
    QCalendarWidget* miniCalendar() const;
    // The cell selected last (-1: none).
    int selectedItemIndex() const { return selectedIndex; }
    // The account new appointments are made for (empty without one).
    QString currentAccount() const { return currentCalendarAccount; }
    bool isInitialised() const { return initialised; }
    // The drop-down menu, once the initialisation has built it.
    QMenu* extraMenu() const { return menuExtra; }

signals:
    // 0 minimise, 1 maximise or restore, 2 close.
    void signalMainWindowButtonClicked(int button);
    // 0 the mail page, 1 the contacts page.
    void signalWidgetMainMenuClicked(int page);
    // The settings window's page, account row (-1 without an account) and
    // sub-page.
    void signalShowSystemSettingForm(int page, int account, int subPage);
    // A reminder's "Open": the main window shows this page at today.
    void signalOpenAppointment();

public slots:
    // Colours every cell, selects cell index (negative: today's cell, none
    // when today is not shown) and gives today's cell its header.
    void selectCalendarItem(int index);
    // Shows and selects the clock's today.
    void slotPushButtonTodayClicked();
    // normal: the main window is back to its normal size.
    void slotCalendarInfoFormMaximized(bool normal);
    // An account added (a row appended) or removed (its first row goes).
    void slotUpdateCalendarFormMailAccount(QString account, bool added);
    // The delayed part of the set-up; runs once.
    void slotInitCalandarForm();

    void slotPushButtonMainWindowMinimizeClicked();
    void slotPushButtonMainWindowMaximizeClicked();
    void slotPushButtonMainWindowCloseClicked();
    void slotPushButtonMainWindowMailClicked();
    void slotPushButtonMainWindowContactClicked();
    void slotListWidgetAccountItemClicked(QListWidgetItem* item);

    void slotCalendarWidgetCurrentPageChanged();
    void slotCalendarWidgetSelectionChanged();
    void slotPushButtonMonthPreClicked();
    void slotPushButtonMonthNextClicked();

    // ---- menus (CalendarForm_menus.cpp)
    void slotPushButtonMenuDropDownClicked();
    void slotMenuExternActionAccount();
    void slotMenuExternActionSet();
    void slotMenuExternActionHelp();
    void slotMenuExternActionAbout();
    void slotActionLanguageSubMenuEN();
    void slotActionLanguageSubMenuCH();
    void slotActionLanguageSubMenuTC();

protected:
    // Focus and wheel over the cells' parts; every event goes on.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void initWidgets();
    void initConnections();
    void initLunarCalendar();
    void installItemEventFilters();
    void initAccountList();
    void initMiniCalendarLocale();
    void initExtraMenu();
    void initLanguageMenu(class QAction* entry);
    void changeLanguage(const QString& code);
    // The month moves by steps (negative: back).
    void moveMonth(int steps);
    // The cell of the mini calendar's selection, chosen by the user there.
    void selectCellOfDate(const QDate& date);
    // Today's background in the mini calendar to today, from wherever it was.
    void markToday();
    void armMidnightTimer();
    void slotDayChanged();
    void addAccountRow(const QString& account);
    void setCurrentAccountRow(int row);

    Ui::CalendarForm* ui;
    QList<CalendarItem*> calendarItems;   // reading order, "calendarItem10" first
    QVector<QDate> cellDates;             // the month table of the shown month
    MyCTCalendar* lunarCalendar = nullptr;
    QStringList lunarFestivalNames;       // translated, table order
    monthGrid::WheelSteps wheelDeltaSum;
    QMenu* menuExtra = nullptr;
    QPointer<MsgBox> languageBox;         // the last language notice shown
    QString currentCalendarAccount;
    int selectedIndex = -1;
    QDate todayMarked;                    // the date with today's background
    QDate timerDay;                       // the day the midnight timer was armed on
    bool initialised = false;
    bool applyingSelection = false;       // the grid moves the selection itself
};
