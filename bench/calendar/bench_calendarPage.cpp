// 24 month switches in a row on the offscreen calendar page, through the
// mini calendar as the month buttons do (dates, lunar and festival texts,
// colours, the repaint), against the floor of the same 42 cells given the
// same texts, tool tips and style sheets computed beforehand, each set only
// when it changed as the page does it, and the same repaint. Goal: at most
// 1.5 times the floor. Also the longest single switch of the page.
//
//   bench_calendarPage [--runs n]
//
// Runs alternate page and floor; best of n and the paired ratios (median,
// lowest, highest). lunar.db and the translations from the program's
// folder; the page in Simplified Chinese, so lunar festivals show.

#include "calendar/CalendarForm.h"
#include "calendar/CalendarItem.h"
#include "public/clock.h"
#include "public/constants.h"
#include "public/fontSubstitutes.h"
#include "public/installPaths.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QResource>
#include <QTemporaryDir>
#include <QTranslator>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const int switches = 24;
const QDate startMonth(2024, 10, 1);

struct CellState
{
    QString left, tip, right, rightTip;
    QString styles[4];   // left, middle, right, list
};
using MonthState = std::vector<CellState>;

QWidget* part(CalendarItem* item, int i)
{
    switch (i) {
    case 0: return item->labelHeaderLeft();
    case 1: return item->labelHeaderMiddle();
    case 2: return item->labelHeaderRight();
    default: return item->listWidget();
    }
}

MonthState capture(const CalendarForm& page)
{
    MonthState state;
    for (int i = 0; i < 42; ++i) {
        CalendarItem* item = page.calendarItem(i);
        CellState c{item->labelHeaderLeft()->text(), item->toolTip(), item->labelHeaderRight()->text(),
                    item->labelHeaderRight()->toolTip(), {}};
        for (int p = 0; p < 4; ++p)
            c.styles[p] = part(item, p)->styleSheet();
        state.push_back(c);
    }
    return state;
}

void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void toStart(CalendarForm& page)
{
    page.miniCalendar()->setCurrentPage(startMonth.year(), startMonth.month());
    page.selectCalendarItem(-1);
    settle();
}

// Milliseconds of the whole sequence; the longest switch into `longest`.
double pageRun(CalendarForm& page, double& longest)
{
    toStart(page);
    QElapsedTimer all, one;
    longest = 0;
    all.start();
    for (int s = 0; s < switches; ++s) {
        one.start();
        page.miniCalendar()->showNextMonth();
        settle();
        longest = std::max(longest, one.nsecsElapsed() / 1e6);
    }
    return all.nsecsElapsed() / 1e6;
}

void apply(QWidget* w, const QString& style)
{
    if (w->styleSheet() != style)
        w->setStyleSheet(style);
}

double floorRun(CalendarForm& page, const std::vector<MonthState>& months)
{
    toStart(page);
    QElapsedTimer all;
    all.start();
    for (const MonthState& month : months) {
        for (int i = 0; i < 42; ++i) {
            CalendarItem* item = page.calendarItem(i);
            const CellState& c = month[size_t(i)];
            item->labelHeaderLeft()->setText(c.left);
            item->setToolTip(c.tip);
            item->labelHeaderRight()->setText(c.right);
            item->labelHeaderRight()->setToolTip(c.rightTip);
            for (int p = 0; p < 4; ++p)
                apply(part(item, p), c.styles[p]);
            item->listWidget()->scrollToTop();
            item->listWidget()->clearSelection();
        }
        settle();
    }
    return all.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 5;
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--runs") == 0)
            runs = std::max(1, QByteArray(argv[i + 1]).toInt());

    QTemporaryDir data;
    appDataPath = data.path();
    QResource::registerResource(installPath(QStringLiteral("image.dll")));
    if (!installDialogFontSubstitutes().isEmpty())
        QApplication::setFont(QFont(QLatin1String(dialogFontFamily)));
    currentLanguage = QStringLiteral("lang_CH");
    QTranslator translator;
    if (!translator.load(installPath(QStringLiteral("language/lang_CH")))) {
        std::fprintf(stderr, "no translation beside the program\n");
        return 2;
    }
    QApplication::installTranslator(&translator);
    if (!QFile::exists(installPath(QStringLiteral("lunar.db")))) {
        std::fprintf(stderr, "no lunar.db beside the program\n");
        return 2;
    }
    Clock::setNowForTests(QDateTime(QDate(2024, 10, 16), QTime(10, 0)));

    CalendarForm page;
    page.setGeometry(0, 0, 1290, 800);
    page.show();
    page.slotInitCalandarForm();
    settle();

    // The floor's texts and styles: what the page shows after each switch.
    std::vector<MonthState> months;
    toStart(page);
    for (int s = 0; s < switches; ++s) {
        page.miniCalendar()->showNextMonth();
        months.push_back(capture(page));
    }
    // Warm-up of both.
    double longest = 0;
    pageRun(page, longest);
    floorRun(page, months);

    std::vector<double> pageTimes, floorTimes, ratios;
    double worstSwitch = 0;
    for (int r = 0; r < runs; ++r) {
        const double p = pageRun(page, longest);
        const double f = floorRun(page, months);
        worstSwitch = std::max(worstSwitch, longest);
        pageTimes.push_back(p);
        floorTimes.push_back(f);
        ratios.push_back(p / f);
    }
    std::sort(ratios.begin(), ratios.end());
    const double bestPage = *std::min_element(pageTimes.begin(), pageTimes.end());
    const double bestFloor = *std::min_element(floorTimes.begin(), floorTimes.end());
    std::printf("%d month switches, %d runs\n", switches, runs);
    std::printf("page : best %.2f ms (%.3f ms a switch), longest single switch %.2f ms\n", bestPage,
                bestPage / switches, worstSwitch);
    std::printf("floor: best %.2f ms (%.3f ms a switch)\n", bestFloor, bestFloor / switches);
    std::printf("ratio page/floor: best-of %.2f, paired median %.2f (lowest %.2f, highest %.2f); goal <= 1.5\n",
                bestPage / bestFloor, ratios[ratios.size() / 2], ratios.front(), ratios.back());
    Clock::setNowForTests(QDateTime());
    return 0;
}
