#pragma once
// Shared set-up of the calendar page's tests: skin, fonts, an isolated data
// folder, a chosen language, virtual timers and a fixed clock, and small
// readers of what a cell shows.

#include "calendar/CalendarForm.h"
#include "calendar/CalendarItem.h"
#include "mail/mainwindow/mainWindowSupport.h"
#include "public/clock.h"
#include "public/constants.h"
#include "public/installPaths.h"
#include "public/timerSource.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTranslator>

#include <memory>

namespace calendartest {

using mainwindowtest::VirtualTimers;

// One language in force: its compiled translations installed, and
// currentLanguage set as the program sets it at start.
class Language
{
public:
    bool use(const QString& lang)
    {
        if (translator)
            QCoreApplication::removeTranslator(translator.get());
        translator = std::make_unique<QTranslator>();
        currentLanguage = lang;
        if (!translator->load(installPath(QStringLiteral("language/%1").arg(lang))))
            return false;
        QCoreApplication::installTranslator(translator.get());
        return true;
    }

private:
    std::unique_ptr<QTranslator> translator;
};

inline void writeAccounts(const QStringList& accounts)
{
    QFile list(appDataPath + QStringLiteral("/loginAccount.txt"));
    if (list.open(QIODevice::WriteOnly | QIODevice::Truncate))
        list.write(accounts.join(QLatin1Char('\n')).toUtf8() + (accounts.isEmpty() ? "" : "\n"));
}

// What the right-hand label says: its text, or the whole text when the
// label shows it shortened.
inline QString rightText(const CalendarItem* item)
{
    const QLabel* label = item->labelHeaderRight();
    return label->toolTip().isEmpty() ? label->text() : label->toolTip();
}

// The page at the month of date, its cells filled.
inline void showMonth(CalendarForm& page, const QDate& date)
{
    page.miniCalendar()->setCurrentPage(date.year(), date.month());
}

inline int indexOf(const CalendarForm& page, const QDate& date)
{
    return page.getItemIndexByDate(date.toString(QStringLiteral("yyyy-MM-dd")));
}

// The colour schemes, by how a cell's list style begins, and today's header.
const char* const outsideBackground = "background-color:#f7fafa;";
const char* const selectedBackground = "background-color:#e6edf3;";
const char* const plainBackground = "background-color:white;";
const char* const todayLeft =
    "background-color:#7bb3df;color:white;padding-left:3px;border:none;border-left:1px solid #cecece;"
    "border-top:1px solid #cecece;";
const char* const todayMiddle = "background-color:#7bb3df;border:none;border-top:1px solid #cecece;";
const char* const todayRight =
    "background-color:#7bb3df;color:white;border:none;border-top:1px solid #cecece;padding-right:3px;";

inline bool hasTodayHeader(const CalendarItem* item)
{
    return item->labelHeaderLeft()->styleSheet() == QLatin1String(todayLeft)
           && item->labelHeaderMiddle()->styleSheet() == QLatin1String(todayMiddle)
           && item->labelHeaderRight()->styleSheet() == QLatin1String(todayRight);
}

// The scheme a cell's list shows: "outside", "selected", "plain" or "?".
inline QString schemeOf(const CalendarItem* item)
{
    const QString list = item->listWidget()->styleSheet();
    if (list.startsWith(QLatin1String(outsideBackground)))
        return QStringLiteral("outside");
    if (list.startsWith(QLatin1String(selectedBackground)))
        return QStringLiteral("selected");
    if (list.startsWith(QLatin1String(plainBackground)))
        return QStringLiteral("plain");
    return QStringLiteral("?");
}

inline bool setUp(const QString& dataFolder)
{
    return mainwindowtest::setUpGui(dataFolder);
}

} // namespace calendartest
