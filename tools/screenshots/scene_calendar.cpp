// The calendar page: a month with Gregorian and lunar festivals, solar
// terms and today; the Spring Festival month; the drop-down menu and its
// language submenu; the restore picture of the maximise button.

#include "scenes.h"

#include "calendar/CalendarForm.h"
#include "public/clock.h"
#include "public/constants.h"

#include <QCalendarWidget>
#include <QDateTime>
#include <QFile>
#include <QMenu>

namespace shots {

void calendarPage()
{
    {
        QFile list(appDataPath + QStringLiteral("/loginAccount.txt"));
        if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            ++failed;
            return;
        }
        list.write(QByteArray(popFixture().address) + "\n" + QByteArray(imapFixture().address) + "\n");
    }
    // October 2024: National Day, Halloween, the Double Ninth, two terms.
    Clock::setNowForTests(QDateTime(QDate(2024, 10, 16), QTime(9, 30)));
    {
        CalendarForm page(nullptr);
        page.setGeometry(20, 20, 1290, 800);
        page.show();
        page.slotInitCalandarForm();
        page.selectCalendarItem(-1);
        save(&page, QStringLiteral("calendar_page"));

        // The Spring Festival month, a day of it selected.
        page.miniCalendar()->setCurrentPage(2024, 2);
        page.miniCalendar()->setSelectedDate(QDate(2024, 2, 10));
        save(&page, QStringLiteral("calendar_spring_festival"));

        page.slotCalendarInfoFormMaximized(false);
        page.slotPushButtonTodayClicked();
        save(&page, QStringLiteral("calendar_restore_button"));
        page.slotCalendarInfoFormMaximized(true);

        QMenu* menu = page.extraMenu();
        if (!menu || menu->actions().isEmpty()) {
            std::fprintf(stderr, "the calendar page has no drop-down menu\n");
            ++failed;
        } else {
            menu->popup(QPoint(200, 200));
            save(menu, QStringLiteral("calendar_menu"));
            QMenu* languages = menu->actions().first()->menu();
            if (languages) {
                languages->popup(QPoint(360, 200));
                save(languages, QStringLiteral("calendar_menu_language"));
                languages->hide();
            } else {
                std::fprintf(stderr, "the calendar menu has no language submenu\n");
                ++failed;
            }
            menu->hide();
        }
    }
    Clock::setNowForTests(QDateTime());
}

} // namespace shots
