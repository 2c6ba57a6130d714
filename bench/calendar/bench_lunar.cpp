// FillLunarDate for every day from 1900-01-01 to 2099-12-31 (73,049 dates)
// with the names in memory, against the floor of the same arithmetic
// without any name: the solar-term search, the two lunation series and the
// leap-year count, no name looked up or composed. Goal: at most 1.3 times
// the floor. For information, the same engine reading every name from
// lunar.db through QueryLunarName on each call (the connection kept open,
// which the program never does).
//
//   bench_lunar [--runs n] [--folder dir]     (lunar.db from dir; default
//                                              the program's folder)
//
// Runs alternate engine and floor; best of n and the paired ratios
// (median, lowest, highest).

#include "calendar/MyCTCalendar.h"
#include "public/installPaths.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

struct Day
{
    int y, m, d;
};

std::vector<Day> allDays()
{
    std::vector<Day> out;
    for (QDate d(1900, 1, 1); d.year() < 2100; d = d.addDays(1))
        out.push_back({d.year(), d.month(), d.day()});
    return out;
}

// What FillLunarDate computes, without a name.
long long floorPass(const MyCTCalendar& engine, const std::vector<Day>& days)
{
    long long sink = 0;
    for (const Day& day : days) {
        const int target = 100 * day.m + day.d;
        int term = 0;
        for (int n = 1; n <= 24; ++n) {
            const int md = MyCTCalendar::MonthDayFromDayOfYear(
                day.y, static_cast<int>(std::trunc(MyCTCalendar::SolarTermDay(day.y, n, true))));
            if (md >= target) {
                term = md == target ? n : 0;
                break;
            }
        }
        sink += term + MyCTCalendar::LunarDayOf(day.y, day.m, day.d) + engine.LunarMonthOf(day.y, day.m, day.d);
    }
    return sink;
}

long long enginePass(MyCTCalendar& engine, const std::vector<Day>& days)
{
    long long sink = 0;
    for (const Day& day : days) {
        LunarDateInfo info;
        engine.FillLunarDate(day.y, day.m, day.d, info);
        sink += info.month + info.day + info.dayText.size() + info.monthText.size() + info.solarTermText.size()
                + info.festivalText.size();
    }
    return sink;
}

template <typename F>
double timedMs(F f, long long& sink)
{
    QElapsedTimer t;
    t.start();
    sink += f();
    return t.nsecsElapsed() / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 5;
    QString folder = installDir();
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs"))
            runs = qMax(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--folder"))
            folder = args[++i];
    }

    MyCTCalendar engine;
    if (!engine.InitConnection(folder, 2100) || engine.maxYearLoaded() != 2100) {
        std::fprintf(stderr, "no lunar.db with MaxYear 2100 in %s\n", qPrintable(folder));
        return 1;
    }
    const std::vector<Day> days = allDays();
    std::printf("%zu dates, %d runs, lunar.db from %s\n", days.size(), runs, qPrintable(folder));

    long long sink = 0;
    // Warm up both paths once.
    sink += floorPass(engine, days) + enginePass(engine, days);

    std::vector<double> engineMs, floorMs, ratios;
    for (int r = 0; r < runs; ++r) {
        // Alternate which goes first.
        double e, f;
        if (r % 2 == 0) {
            e = timedMs([&] { return enginePass(engine, days); }, sink);
            f = timedMs([&] { return floorPass(engine, days); }, sink);
        } else {
            f = timedMs([&] { return floorPass(engine, days); }, sink);
            e = timedMs([&] { return enginePass(engine, days); }, sink);
        }
        engineMs.push_back(e);
        floorMs.push_back(f);
        ratios.push_back(e / f);
        std::printf("run %d: engine %.1f ms, floor %.1f ms, ratio %.3f\n", r + 1, e, f, e / f);
    }
    const double bestEngine = *std::min_element(engineMs.begin(), engineMs.end());
    const double bestFloor = *std::min_element(floorMs.begin(), floorMs.end());
    std::printf("best: engine %.1f ms (%.2f us a date), floor %.1f ms; best/best %.3f\n", bestEngine,
                bestEngine * 1000 / days.size(), bestFloor, bestEngine / bestFloor);
    std::printf("paired ratio: median %.3f, lowest %.3f, highest %.3f (goal <= 1.3)\n", median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));

    // For information: every name read from the database on each call.
    MyCTCalendar perCall;
    perCall.setNamesReadPerCall(true);
    if (perCall.InitConnection(folder, 2100)) {
        std::vector<double> perCallMs;
        for (int r = 0; r < qMin(runs, 3); ++r)
            perCallMs.push_back(timedMs([&] { return enginePass(perCall, days); }, sink));
        const double best = *std::min_element(perCallMs.begin(), perCallMs.end());
        std::printf("names read per call: best %.1f ms (%.2f us a date), %.2f times the floor\n", best,
                    best * 1000 / days.size(), best / bestFloor);
    }
    std::printf("(checksum %lld)\n", sink);
    return 0;
}
