// The lunar engine's arithmetic without a database: the change of calendars
// in 1582, day counts, solar terms and new moons of 2024, and the helpers
// nothing else calls.
#include "calendar/MyCTCalendar.h"

#include <QCalendar>
#include <QDate>
#include <QtTest>

#include <cmath>

// Compares the static functions of MyCTCalendar with fixed expectations and, where Qt has an
// equivalent, with Qt's own calendars. They are called without an object, so nothing has to be
// loaded first and the tests depend on neither order nor shared state. Table tests come in pairs:
// Qt Test calls the function ending in _data to fill rows, then runs its partner once for each
// row. The expectations build on one another, from which dates exist, through the day of the year
// and the continuous day number, to solar terms, lunar days and the sexagenary year.
class TestLunarArithmetic : public QObject
{
    Q_OBJECT

private slots:
    void dateCalendarKind_data()
    {
        // QFETCH looks columns up by these names and types, so a renamed or retyped column must
        // change here, in the rows and in the partner function together.
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("m");
        QTest::addColumn<int>("d");
        // The expected kind is 0 for a date of the Julian calendar, 1 for one of the Gregorian and
        // -1 for a date that does not exist.
        QTest::addColumn<int>("kind");
        // The rows close in on the gap from both sides: 4 October is still kind 0, 5 to 14 October
        // are no dates, and 15 October is kind 1. The month's outer limits, days 0 and 32, are
        // rejected as well.
        QTest::newRow("1582-10-04 last Julian day") << 1582 << 10 << 4 << 0;
        QTest::newRow("1582-10-01") << 1582 << 10 << 1 << 0;
        QTest::newRow("1582-10-00") << 1582 << 10 << 0 << -1;
        QTest::newRow("1582-10-05 dropped") << 1582 << 10 << 5 << -1;
        QTest::newRow("1582-10-10 dropped") << 1582 << 10 << 10 << -1;
        QTest::newRow("1582-10-14 dropped") << 1582 << 10 << 14 << -1;
        QTest::newRow("1582-10-15 first Gregorian day") << 1582 << 10 << 15 << 1;
        QTest::newRow("1582-10-31") << 1582 << 10 << 31 << 1;
        QTest::newRow("1582-10-32") << 1582 << 10 << 32 << -1;
        QTest::newRow("1582-09-30 Julian") << 1582 << 9 << 30 << 0;
        QTest::newRow("1582-11-30") << 1582 << 11 << 30 << 1;
        QTest::newRow("1582-11-31") << 1582 << 11 << 31 << -1;
        // 1500 is a leap year under the Julian rule, where division by 4 is enough. 1700 and 1900
        // fail the Gregorian century rule, while 1600 and 2000 pass it because 400 divides them.
        QTest::newRow("1500-02-29 Julian leap") << 1500 << 2 << 29 << 0;
        QTest::newRow("1700-02-29 no such day") << 1700 << 2 << 29 << -1;
        QTest::newRow("1600-02-29") << 1600 << 2 << 29 << 1;
        QTest::newRow("1900-02-29") << 1900 << 2 << 29 << -1;
        QTest::newRow("2000-02-29") << 2000 << 2 << 29 << 1;
        QTest::newRow("2023-02-29") << 2023 << 2 << 29 << -1;
        QTest::newRow("2024-02-29") << 2024 << 2 << 29 << 1;
        // The year is a signed number with leap years at multiples of 4 below zero too, so -848
        // has a 29 February and -849 has none.
        QTest::newRow("-848-02-29 Julian leap") << -848 << 2 << 29 << 0;
        QTest::newRow("-849-02-29") << -849 << 2 << 29 << -1;
        QTest::newRow("-849-08-31") << -849 << 8 << 31 << 0;
        QTest::newRow("1582-08-31") << 1582 << 8 << 31 << 0;
        QTest::newRow("2023-08-31") << 2023 << 8 << 31 << 1;
        QTest::newRow("2024-09-31") << 2024 << 9 << 31 << -1;
        // A month outside 1 to 12 gives -1 as well, so month 13 is not carried into the next year
        // here, unlike in DayOfYear.
        QTest::newRow("2024-13-01") << 2024 << 13 << 1 << -1;
        QTest::newRow("2024-00-01") << 2024 << 0 << 1 << -1;
    }
    void dateCalendarKind()
    {
        QFETCH(int, y);
        QFETCH(int, m);
        QFETCH(int, d);
        QFETCH(int, kind);
        QCOMPARE(MyCTCalendar::DateCalendarKind(y, m, d), kind);
    }

    void dayOfYear_data()
    {
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("m");
        QTest::addColumn<int>("d");
        QTest::addColumn<int>("result");
        // The ten dropped dates are not counted: 4 October is 273 + 4 = 277, and 15 October
        // follows as 273 + 15 - 10 = 278. The year therefore ends on day 355.
        QTest::newRow("1582-10-04") << 1582 << 10 << 4 << 277;
        QTest::newRow("1582-10-15") << 1582 << 10 << 15 << 278;
        QTest::newRow("1582-12-31") << 1582 << 12 << 31 << 355;
        // In 1582 a day or month out of range yields -1, whereas the 2024 rows below expect the
        // count simply to run on past the ends of the year.
        QTest::newRow("1582 day 0") << 1582 << 1 << 0 << -1;
        QTest::newRow("1582-13-01") << 1582 << 13 << 1 << -1;
        // 31 + 29 + 1 = 61 with the Julian leap day; 1700 has none, so the same date there is day
        // 60.
        QTest::newRow("1500-03-01 Julian leap") << 1500 << 3 << 1 << 61;
        QTest::newRow("1700-03-01") << 1700 << 3 << 1 << 60;
        QTest::newRow("2024-12-31") << 2024 << 12 << 31 << 366;
        QTest::newRow("2023-12-31") << 2023 << 12 << 31 << 365;
        // Outside 1582 the arguments are not checked: month 13 continues after day 366, day 0 of
        // January gives 0, and day 0 of March is 31 + 29 = 60, the last of February. Code relying
        // on DayOfYear must validate dates itself.
        QTest::newRow("2024 day after 31 December") << 2024 << 13 << 1 << 367;
        QTest::newRow("2024 day before 1 January") << 2024 << 1 << 0 << 0;
        QTest::newRow("2024-03-00") << 2024 << 3 << 0 << 60;
    }
    void dayOfYear()
    {
        QFETCH(int, y);
        QFETCH(int, m);
        QFETCH(int, d);
        QFETCH(int, result);
        QCOMPARE(MyCTCalendar::DayOfYear(y, m, d), result);
    }

    // One day apart across the change of calendars, the turn of 1582 and a
    // 1 January's day 0.
    void serialDayWithoutGap_data()
    {
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<QList<int>>("after");
        QTest::addColumn<int>("apart");
        // The number is continuous over the reform: the two dates are neighbours although their
        // day numbers in the month differ by 11.
        QTest::newRow("4 to 15 October 1582") << QList<int>{1582, 10, 4} << QList<int>{1582, 10, 15} << 1;
        QTest::newRow("1582 to 1583") << QList<int>{1582, 12, 31} << QList<int>{1583, 1, 1} << 1;
        QTest::newRow("1581 to 1582") << QList<int>{1581, 12, 31} << QList<int>{1582, 1, 1} << 1;
        QTest::newRow("2024 day 0") << QList<int>{2024, 1, 0} << QList<int>{2024, 1, 1} << 1;
        QTest::newRow("2023 to 2024") << QList<int>{2023, 12, 31} << QList<int>{2024, 1, 1} << 1;
        // The difference is 2 because day 0 of 1582 counts as -1 and not as 0, the same special
        // value that dayOfYear expects for it.
        QTest::newRow("1582 day 0 is one less") << QList<int>{1582, 1, 0} << QList<int>{1582, 1, 1} << 2;
        QTest::newRow("-849 to -848") << QList<int>{-849, 12, 31} << QList<int>{-848, 1, 1} << 1;
        // Divisions truncate toward zero also before the year 1, so the
        // scale repeats a day after the leap year -4 and skips one after -3
        // (the epoch of the month count lies there).
        QTest::newRow("-4 to -3") << QList<int>{-4, 12, 31} << QList<int>{-3, 1, 1} << 0;
        // The two odd steps, 0 and 2, add up to the 2 that a pair of ordinary year ends would
        // give, so the slip does not carry on to later years.
        QTest::newRow("-3 to -2") << QList<int>{-3, 12, 31} << QList<int>{-2, 1, 1} << 2;
    }
    void serialDayWithoutGap()
    {
        QFETCH(QList<int>, before);
        QFETCH(QList<int>, after);
        QFETCH(int, apart);
        QCOMPARE(MyCTCalendar::SerialDay(after[0], after[1], after[2])
                     - MyCTCalendar::SerialDay(before[0], before[1], before[2]),
                 apart);
    }

    // Every day of the years 1 ... 2100 against Qt's own Julian and
    // Gregorian calendars: the scale is the Julian Day Number less 1721425.
    void serialDayIsJulianDayNumber()
    {
        // DateCalendarKind chooses which of these two calendars builds the QDate, so a date put in
        // the wrong calendar shows up as a wrong Julian Day Number.
        const QCalendar julian(QCalendar::System::Julian);
        const QCalendar gregorian(QCalendar::System::Gregorian);
        int checked = 0;
        for (int y = 1; y <= 2100; ++y)
            for (int m = 1; m <= 12; ++m)
                for (int d = 1; d <= 31; ++d) {
                    const int kind = MyCTCalendar::DateCalendarKind(y, m, d);
                    // Trying days up to 31 in each month and skipping the rejected ones tests
                    // DateCalendarKind in both directions: an accepted date that Qt does not know
                    // fails isValid(), and a real date wrongly rejected makes the final count too
                    // small.
                    if (kind < 0)
                        continue;
                    const QDate date(y, m, d, kind == 0 ? julian : gregorian);
                    QVERIFY2(date.isValid(), qPrintable(QStringLiteral("%1-%2-%3").arg(y).arg(m).arg(d)));
                    // A plain comparison with QFAIL names the offending date, which a bare
                    // QCOMPARE of two day numbers would not show.
                    if (MyCTCalendar::SerialDay(y, m, d) + 1721425 != date.toJulianDay())
                        QFAIL(qPrintable(QStringLiteral("%1-%2-%3").arg(y).arg(m).arg(d)));
                    ++checked;
                }
        QCOMPARE(checked, 767011);   // every day of 1 ... 2100 (the ten dropped dates are no days)
    }

    void monthDayFromDayOfYear_data()
    {
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("result");
        // The result packs the date as month * 100 + day, so 229 is 29 February. In 2023 the same
        // day 60 is 1 March, 301.
        QTest::newRow("day 60 of 2024") << 2024 << 60 << 229;
        QTest::newRow("day 60 of 2023") << 2023 << 60 << 301;
        QTest::newRow("day 1") << 2024 << 1 << 101;
        QTest::newRow("day 31") << 2024 << 31 << 131;
        QTest::newRow("day 32") << 2024 << 32 << 201;
        QTest::newRow("day 366 of 2024") << 2024 << 366 << 1231;
        QTest::newRow("day 365 of 2023") << 2023 << 365 << 1231;
        QTest::newRow("day 60 of 1500 (Julian)") << 1500 << 60 << 229;
    }
    void monthDayFromDayOfYear()
    {
        QFETCH(int, y);
        QFETCH(int, x);
        QFETCH(int, result);
        QCOMPARE(MyCTCalendar::MonthDayFromDayOfYear(y, x), result);
    }

    void solarTerms2024()
    {
        // Two terms fall in each month, packed as month * 100 + day like the results of
        // MonthDayFromDayOfYear.
        const QList<int> expected{106, 120, 204, 219, 305, 320, 404, 419, 505, 520, 605, 621,
                                  706, 722, 807, 822, 907, 922, 1008, 1023, 1107, 1122, 1206, 1221};
        QList<int> got;
        // SolarTermDay gives a fractional day of the year counted from 1, so cutting off the
        // fraction leaves the calendar day. Term 3 is at 35.684, which becomes day 35, then 31 +
        // 4, so 204.
        for (int n = 1; n <= 24; ++n)
            got << MyCTCalendar::MonthDayFromDayOfYear(
                2024, static_cast<int>(std::trunc(MyCTCalendar::SolarTermDay(2024, n, true))));
        QCOMPARE(got, expected);
    }

    void solarTermFractions_data()
    {
        QTest::addColumn<int>("term");
        QTest::addColumn<int>("thousandths");
        // 6199 stands for day 6.199, that is 6 January at about 04:46. Comparing in thousandths
        // pins the moment to within about a minute and a half, which the dates in solarTerms2024
        // cannot do.
        QTest::newRow("term 1") << 1 << 6199;
        QTest::newRow("term 3") << 3 << 35684;
        QTest::newRow("term 24") << 24 << 356720;
    }
    void solarTermFractions()
    {
        QFETCH(int, term);
        QFETCH(int, thousandths);
        const double day = MyCTCalendar::SolarTermDay(2024, term, true);
        QCOMPARE(static_cast<int>(std::floor(day * 1000)), thousandths);
        // The periodic corrections move the term by at most about two days.
        const double mean = MyCTCalendar::SolarTermDay(2024, term, false);
        QVERIFY(mean != day);
        QVERIFY(std::fabs(mean - day) < 2.1);
    }

    void newMoons2024()
    {
        QList<QDate> expected{{2024, 1, 11}, {2024, 2, 10}, {2024, 3, 10}, {2024, 4, 9},  {2024, 5, 8},
                              {2024, 6, 6},  {2024, 7, 6},  {2024, 8, 4},  {2024, 9, 3},  {2024, 10, 3},
                              {2024, 11, 1}, {2024, 12, 1}, {2024, 12, 31}};
        QList<QDate> got;
        // Walking through the whole year finds the new moons as the days whose lunar day is 1. A
        // missed, doubled or shifted month start changes the list, and the range check catches a
        // count running beyond 30.
        for (QDate d(2024, 1, 1); d.year() == 2024; d = d.addDays(1)) {
            const int day = MyCTCalendar::LunarDayOf(d.year(), d.month(), d.day());
            QVERIFY2(day >= 1 && day <= 30, qPrintable(d.toString(Qt::ISODate)));
            if (day == 1)
                got << d;
        }
        QCOMPARE(got, expected);
    }

    void lunarDays_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("day");
        // The lunar month began on 11 January, so 4 February is its day 25 and 9 February its day
        // 30, and the count restarts at 1 on the 10th.
        QTest::newRow("2024-02-04") << QDate(2024, 2, 4) << 25;
        QTest::newRow("2024-02-09") << QDate(2024, 2, 9) << 30;
        QTest::newRow("2024-02-10") << QDate(2024, 2, 10) << 1;
        QTest::newRow("2024-02-11") << QDate(2024, 2, 11) << 2;
    }
    void lunarDays()
    {
        QFETCH(QDate, date);
        QFETCH(int, day);
        QCOMPARE(MyCTCalendar::LunarDayOf(date.year(), date.month(), date.day()), day);
    }

    // The series' own new moons minutes from midnight, where the true ones
    // fall on the other side (1924-03-05 23:57 and 2018-11-08 00:02 in
    // UTC+8): the day follows the series, so its constants and sums show.
    void seriesNearMidnight_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("day");
        // The true new moon would make 5 March day 1, but the series places it after midnight, so
        // the 5th is still day 30. In 2018 it errs the other way and the month starts a day early,
        // on 7 November.
        QTest::newRow("1924-03-05") << QDate(1924, 3, 5) << 30;
        QTest::newRow("1924-03-06") << QDate(1924, 3, 6) << 1;
        QTest::newRow("2018-11-07") << QDate(2018, 11, 7) << 1;
        QTest::newRow("2018-11-08") << QDate(2018, 11, 8) << 2;
    }
    void seriesNearMidnight()
    {
        QFETCH(QDate, date);
        QFETCH(int, day);
        QCOMPARE(MyCTCalendar::LunarDayOf(date.year(), date.month(), date.day()), day);
    }

    void weekday()
    {
        // 10 February 2024 was a Saturday, number 6, with Sunday as 0. That is why the loop below
        // reduces Qt's value modulo 7, turning its Sunday from 7 into 0.
        QCOMPARE(MyCTCalendar::WeekdayOf(2024, 2, 10), 6);
        // Qt counts Monday 1 ... Sunday 7.
        for (QDate d(1900, 1, 1); d.year() < 2100; d = d.addDays(1))
            if (MyCTCalendar::WeekdayOf(d.year(), d.month(), d.day()) != d.dayOfWeek() % 7)
                QFAIL(qPrintable(d.toString(Qt::ISODate)));
    }

    void julianDay_data()
    {
        QTest::addColumn<QList<double>>("when");   // y, m, d, hour, minute, second, zone
        QTest::addColumn<double>("jd");
        QTest::newRow("J2000.0") << QList<double>{2000, 1, 1, 12, 0, 0, 0} << 2451545.0;
        // The zone is subtracted from the clock time: 20:00 at zone 8 is noon at zone 0, the same
        // instant as the row above.
        QTest::newRow("J2000.0 in UTC+8") << QList<double>{2000, 1, 1, 20, 0, 0, 8} << 2451545.0;
        QTest::newRow("midnight") << QList<double>{2000, 1, 1, 0, 0, 0, 0} << 2451544.5;
        // Julian Days begin at noon, so 18:36 is 6.6 hours into the day and 6.6 / 24 = 0.275.
        // Midnight lies half a day earlier, hence the .5 in the row before.
        QTest::newRow("18:36:00") << QList<double>{2000, 1, 1, 18, 36, 0, 0} << 2451545.275;
        QTest::newRow("1582-10-15") << QList<double>{1582, 10, 15, 12, 0, 0, 0} << 2299161.0;
        QTest::newRow("1582-10-04") << QList<double>{1582, 10, 4, 12, 0, 0, 0} << 2299160.0;
    }
    void julianDay()
    {
        QFETCH(QList<double>, when);
        QFETCH(double, jd);
        const double got = MyCTCalendar::JulianDayOf(int(when[0]), int(when[1]), int(when[2]), when[3], when[4],
                                                     when[5], when[6]);
        // At this size neighbouring doubles lie about 4.7e-10 apart, so the tolerance allows
        // roughly two steps of rounding, less than a tenth of a millisecond.
        QVERIFY2(std::fabs(got - jd) < 1e-9, qPrintable(QString::number(got, 'f', 9)));
    }

    // The sexagenary year, 1-based from the year 4 (its first year), turns at
    // the beginning of spring (4 February 2024).
    void cycleYear_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<double>("hour");
        QTest::addColumn<int>("index");
        // (2024 - 4) modulo 60 is 40, plus 1 gives 41.
        QTest::newRow("2024-06-01") << QDate(2024, 6, 1) << 0.0 << 41;
        QTest::newRow("2024-01-15 still the year before") << QDate(2024, 1, 15) << 0.0 << 40;
        QTest::newRow("2024-02-03") << QDate(2024, 2, 3) << 12.0 << 40;
        // The whole day of the term counts as the new year, even at hour 0, although the term
        // itself falls at 35.684, in the afternoon.
        QTest::newRow("2024-02-04 the term's day") << QDate(2024, 2, 4) << 0.0 << 41;
        QTest::newRow("2024-02-05") << QDate(2024, 2, 5) << 0.0 << 41;
        QTest::newRow("1984-03-01 first of the cycle") << QDate(1984, 3, 1) << 0.0 << 1;
        // The last year of a cycle comes out as 0, not 60, so a lookup by this index must treat 0
        // as the sixtieth entry.
        QTest::newRow("1983-03-01 last of the cycle") << QDate(1983, 3, 1) << 0.0 << 0;
    }
    void cycleYear()
    {
        QFETCH(QDate, date);
        QFETCH(double, hour);
        QFETCH(int, index);
        QCOMPARE(MyCTCalendar::CycleYearIndex(date.year(), date.month(), date.day(), hour), index);
    }

    void helpers()
    {
        // FractionOf measures up from the next lower integer, so -1.25 is 0.75 above -2 and the
        // result is not negative.
        QCOMPARE(MyCTCalendar::FractionOf(-1.25), 0.75);
        QCOMPARE(MyCTCalendar::FractionOf(2.5), 0.5);
        // Halves go up, toward positive infinity: 2.5 becomes 3 but -2.5 becomes -2, unlike
        // std::round, which would give -3.
        QCOMPARE(MyCTCalendar::RoundOf(2.5), 3.0);
        QCOMPARE(MyCTCalendar::RoundOf(-2.5), -2.0);
        QCOMPARE(MyCTCalendar::RoundOf(-2.6), -3.0);
        // RemainderOf takes the divisor's sign, so -1 wraps to 11, while the Mod functions below
        // keep a negative result. The two are not interchangeable for negative input.
        QCOMPARE(MyCTCalendar::RemainderOf(-1, 12), 11.0);
        QCOMPARE(MyCTCalendar::RemainderOf(30, 12), 6.0);
        // The dividend's sign.
        QCOMPARE(MyCTCalendar::Mod10Of(-13), -3);
        QCOMPARE(MyCTCalendar::Mod10Of(13), 3);
        QCOMPARE(MyCTCalendar::Mod12Of(-13), -1);
        QCOMPARE(MyCTCalendar::Mod12Of(25), 1);
        const double angle = MyCTCalendar::MeanAngle(3, 2, 0.25, 1, 0.5, 0.25);
        QVERIFY(std::fabs(angle - (2 * 3.141592653589793 * 0.75 + 1 - 2 - 2)) < 1e-12);
    }

    void daysBeforeYear_data()
    {
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("length");   // of the year y
        QTest::newRow("1500 Julian leap") << 1500 << 366;
        QTest::newRow("1700") << 1700 << 365;
        QTest::newRow("1900") << 1900 << 365;
        QTest::newRow("2000") << 2000 << 366;
        QTest::newRow("2023") << 2023 << 365;
        QTest::newRow("2024") << 2024 << 366;
    }
    void daysBeforeYear()
    {
        QFETCH(int, y);
        QFETCH(int, length);
        // The difference of two neighbouring years gives the length of the earlier one.
        // Differences alone would miss a constant offset, so the next check fixes the start at 0
        // for year 1.
        QCOMPARE(MyCTCalendar::DaysBeforeYear(y + 1) - MyCTCalendar::DaysBeforeYear(y), length);
        QCOMPARE(MyCTCalendar::DaysBeforeYear(1), 0);
    }
};

// Supplies a main() with a QCoreApplication, so no display is needed. The moc file included after
// it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestLunarArithmetic)
#include "tst_lunarArithmetic.moc"
