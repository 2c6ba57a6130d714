// The arithmetic of the lunar engine: calendars, day counts, solar terms,
// new moons and the month number. Names and the database are in
// MyCTCalendar_names.cpp.
#include "calendar/MyCTCalendar.h"

#include "public/constants.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kOneThird = 0.3333333333333333;
constexpr int kFirstYear = -849;   // index 0 of the leap string
// February has its common length here; monthLength adds the leap day.
constexpr int kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool gregorianLeap(int y)
{
    return y % 400 == 0 || (y % 4 == 0 && y % 100 != 0);
}

// The Julian rule makes every fourth year a leap year: February 1500 has 29 days as a Julian month
// and would have 28 as a Gregorian one.
int monthLength(int y, int m, bool gregorian)
{
    if (m == 2 && (gregorian ? gregorianLeap(y) : y % 4 == 0))
        return 29;
    return kMonthLengths[m - 1];
}

bool validDate(int y, int m, int d, bool gregorian)
{
    // The month is tested first, since monthLength uses it as an array index.
    return m >= 1 && m <= 12 && d >= 1 && d <= monthLength(y, m, gregorian);
}

} // namespace

MyCTCalendar::MyCTCalendar(QObject* parent) : QObject(parent) {}

MyCTCalendar::~MyCTCalendar()
{
    // With names read per call the connection is still registered here. Qt keeps connections in a
    // global registry by name, so it would outlive the object.
    closeDatabase();
}

int MyCTCalendar::DateCalendarKind(int y, int m, int d)
{
    if (y > 1582)
        return validDate(y, m, d, true) ? 1 : -1;
    if (y == 1582 && m == 10) {
        if (d > 14)
            return d <= 31 ? 1 : -1;
        // 5 to 14 October 1582 do not exist: the 4th is followed by the 15th.
        if (d >= 5)
            return -1;
        return d >= 1 ? 0 : -1;
    }
    if (y == 1582 && m > 10)
        return validDate(y, m, d, true) ? 1 : -1;
    return validDate(y, m, d, false) ? 0 : -1;
}

int MyCTCalendar::DayOfYear(int y, int m, int d)
{
    const int kind = DateCalendarKind(y, m, d);
    int result = d;
    // Month 13 counts all twelve months: day 1 of it is the day after 31 December.
    for (int j = 1; j < m && j <= 12; ++j)
        result += monthLength(y, j, kind != 0);
    if (y == 1582) {
        // Takes out the ten skipped dates: 15 October is 273 + 15 - 10 = 278, one more than 4
        // October with 277.
        if (kind == 1)
            result -= 10;
        else if (kind == -1)
            result = -1;
    }
    return result;
}

int MyCTCalendar::SerialDay(int y, int m, int d)
{
    // 365 days a year plus the Julian leap days before year y; -367 only fixes the zero point.
    int result = DayOfYear(y, m, d) - 367 + (y - 1) / 4 + 365 * y;
    // Replaces the Julian leap days by the Gregorian ones and keeps the scale unbroken: 31
    // December 1582 is 577813 and 1 January 1583 is 577814.
    if (y > 1582)
        result += 2 + (y - 1) / 400 - (y - 1) / 100;
    return result;
}

int MyCTCalendar::MonthDayFromDayOfYear(int y, int x)
{
    for (int j = 1; j <= 12; ++j) {
        const int length = DayOfYear(y, j + 1, 1) - DayOfYear(y, j, 1);
        // Day 60 of 2024 leaves 29 after January and gives 229. December takes whatever remains,
        // so a day past the end of the year still returns: 366 in 2023 gives 1232.
        if (x <= length || j == 12)
            return 100 * j + x;
        x -= length;
    }
    return 0;
}

// Places term n on the Julian day scale, 15.218427 days per term, then subtracts the day before 1
// January to get a day of the year. The uncorrected value for term 1 of 2000 is about 6.44, that
// is 6 January.
double MyCTCalendar::SolarTermDay(int y, int n, bool corrected)
{
    const double Y = y;
    const double U = y - 100;
    const double base = Y * (365.2423112 - 6.4e-14 * (U * U) - 3.047e-8 * U) + 15.218427 * n + 1721050.71301;
    const double before = SerialDay(y, 1, 0);
    if (!corrected)
        return base - before - 1721425.0;
    const double theta = 0.0003 * Y - 0.372781384 - 0.2617913325 * n;
    // The corrections are periodic: a yearly swing with its second harmonic, and a much smaller
    // one.
    const double annual = (1.945 * std::sin(theta) - 0.01206 * std::sin(2.0 * theta)) * (1.048994 - 2.583e-5 * Y);
    const double lunar = -0.0018 * std::sin(2.313908653 * Y - 0.439822951 - 3.0443 * n);
    return annual + base + lunar - before - 1721425.0;
}

double MyCTCalendar::MeanAngle(double x, double t, double c, double a0, double a2, double a3)
{
    // Whole turns are dropped before the conversion to radians; only the fraction of a turn
    // matters to the sines.
    return 2.0 * kPi * FractionOf(c * x) + a0 - a2 * (t * t) - a3 * (t * t * t);
}

int MyCTCalendar::LunarDayOf(int y, int m, int d)
{
    const double t = (y - 1899.5) / 100.0;
    const double k0 = std::floor((y - 1900) * 12.3685);   // lunations from 1900 to the year
    // The mean phase, shifted by a third of a day to Beijing time.
    const double c0 = 0.75933 - 0.0002172 * (t * t) - 1.55e-7 * (t * t * t) + 0.53058868 * k0 - 0.000837 * t
                      + kOneThird + 0.5;
    const double cS = 0.1734 - 0.000393 * t;
    const double S = MeanAngle(k0, t, 0.08084821133, 6.2696450428426145, 5.811946409141118e-7,
                               6.056292504420323e-8);
    const double M = MeanAngle(k0, t, 0.07171366128, 5.3411490794034036, -0.00018728430071450353,
                               -2.1572269554649913e-7);
    const double F = MeanAngle(k0, t, 0.08519585128, 0.3716922988217204, 2.884680187696228e-5,
                               4.171336912266447e-8);
    const int D = SerialDay(y, m, d);
    int result = -1;
    // A later lunation overwrites an earlier one: the count runs from the
    // last new moon on or before the date.
    for (int k = -1; k <= 13; ++k) {
        // The month length of 29.53058868 days is split: 28 * k here and 1.53058868 * k in the sum
        // below, just as k0 is split into 29 and 0.53058868.
        const int s = 28 * k;
        const double Sk = S + 0.507984293 * k;
        const double Mk = M + 6.73377553 * k;
        const double Fk = F + 6.818486628 * k;
        const double v = cS * std::sin(Sk) + (1.53058868 * k + c0) - 0.4068 * std::sin(Mk)
                         + 0.0021 * std::sin(2.0 * Sk) + 0.0161 * std::sin(2.0 * Mk) + 0.0104 * std::sin(2.0 * Fk)
                         - 0.0074 * std::sin(Sk - Mk) - 0.0051 * std::sin(Mk + Sk) + (s + 29.0 * k0 + 693595.0);
        // Rounding down to the day of the new moon makes that day itself difference 0, lunar day
        // 1; difference 29 is day 30.
        const double diff = D - std::floor(v);
        if (diff >= 0 && diff <= 29)
            result = static_cast<int>(diff) + 1;
    }
    return result;
}

int MyCTCalendar::LeapMonthOf(int y) const
{
    const int i = y - kFirstYear;
    // A year outside the string looks the same as a year without a leap month.
    if (i < 0 || i >= leapMonthData.size())
        return 0;
    const char c = leapMonthData.at(i);
    switch (c) {
    case 'a': return 10;
    case 'b': return 11;
    case 'c': return 12;
    default: return c - '0';
    }
}

int MyCTCalendar::leapYearsThrough(int y) const
{
    // Entry end covers the years from -849 through y inclusive. Past the end of the string the
    // last total is kept.
    const int end = y - kFirstYear + 1;
    if (end <= 0 || leapPrefix.isEmpty())
        return 0;
    return leapPrefix.at(qMin(end, leapPrefix.size() - 1));
}

// Counts the months since a fixed start, takes off the leap months, and reduces the rest to 1 ...
// 12. The comparisons at the end then settle whether the date is in a leap month or one month off.
int MyCTCalendar::LunarMonthOf(int y, int m, int d) const
{
    const int ld = LunarDayOf(y, m, d);
    const double ld0 = ld - std::floor(ld / 100.0) * 100;
    const int L = leapYearsThrough(y);
    const int E0 = SerialDay(-849, 1, 21);
    // Subtracting the lunar day goes back to the start of the month, so the quotient lies near a
    // whole number and rounding gives the months elapsed.
    const double n = std::floor((SerialDay(y, m, d) - E0 - ld0) / 29.530588 + 0.5);
    int m0 = static_cast<int>(std::trunc(n - L));
    // Historical calendar reforms.
    if (y <= 240)
        m0 += 1;
    // These offsets add up: year 238 gets +1, year 100 gets 1 - 1 = 0, and year -300 gets 3 in
    // total.
    if (y <= 237)
        m0 -= 1;
    if (y <= 23)
        m0 += 1;
    if (y <= 8)
        m0 -= 1;
    if (y <= -255)
        m0 += 1;
    if (y <= -256)
        m0 += 2;
    if (y <= -722)
        m0 += 1;
    // Wraps to 1 ... 12: m0 = 3 gives 1 and m0 = 2 gives 12. Adding 0.5 before rounding down
    // absorbs the error of the division.
    const int mm = static_cast<int>(std::trunc(std::floor(FractionOf((m0 - 3) / 12.0) * 12 + 1 + 0.5)));

    const int leapThisYear = LeapMonthOf(y);
    // A January date still in last year's leap month.
    if (mm == LeapMonthOf(y - 1) && m == 1 && d < ld0)
        return -mm;
    // The count already includes this year's leap month, so a date early in
    // the year whose index equals it lies in the month before the new year,
    // not in the leap month; that is decided below.
    if (mm == leapThisYear && m >= mm)
        return -mm;
    // L already contains this year's leap month, so before that month is reached the count is one
    // short: with leap month 6, an mm of 4 means month 5.
    if (mm < leapThisYear)
        return mm + 1;
    // At the start of the year the date still belongs to the old lunar year and is one short for
    // the same reason: an mm of 11 in January means month 12.
    if (m < mm && leapThisYear != 0)
        return mm + 1;   // 13 stands for the first month
    return mm;
}

int MyCTCalendar::WeekdayOf(int y, int m, int d)
{
    // 15 October 1582 has serial day 577736, which leaves 5, a Friday.
    return SerialDay(y, m, d) % 7;
}

double MyCTCalendar::JulianDayOf(int y, int m, int d, double hour, double minute, double second, double zone)
{
    // Julian days begin at noon, hence -0.5; zone is in hours and brings local time back to
    // universal time. Noon of 1 January 2000 in zone 0 gives 2451545.
    return SerialDay(y, m, d) + 1721425 + (hour + (minute + second / 60) / 60) / 24 - 0.5 - zone / 24;
}

int MyCTCalendar::CycleYearIndex(int y, int m, int d, double hour)
{
    // The cycle year changes at the third term (the beginning of spring).
    const int year = SolarTermDay(y, 3, true) - 1 > DayOfYear(y, m, d) + hour / 24 ? y - 1 : y;
    // 1983 gives 0 and 1984 gives 1. The added 0.5 keeps a fraction just below a whole number from
    // losing one.
    return static_cast<int>(std::floor(FractionOf((year - 3) / 60.0) * 60 + 0.5));
}

double MyCTCalendar::FractionOf(double x)
{
    // Not negative for negative x either: -0.25 gives 0.75.
    return x - std::floor(x);
}

double MyCTCalendar::RoundOf(double x)
{
    // Halves go up, also below zero: -2.5 gives -2.
    return std::floor(x + 0.5);
}

double MyCTCalendar::RemainderOf(double x, double w)
{
    return FractionOf(x / w) * w;
}

int MyCTCalendar::Mod10Of(int x)
{
    // Keeps the sign of x, unlike RemainderOf: -3 gives -3.
    return x % 10;
}

int MyCTCalendar::Mod12Of(int x)
{
    return x % 12;
}

int MyCTCalendar::DaysBeforeYear(int y)
{
    // Year 1 gives 0; year 5 gives 4 * 365 + 1 = 1461.
    int result = 365 * y - 365 + (y - 1) / 4;
    if (y > 1582)
        result += (y - 1) / 400 - (y - 1) / 100;
    return result;
}

void MyCTCalendar::WriteErrorLog(const QString& first, const QString& second)
{
    // Logging is best effort: without a data folder, or when the file cannot be opened, the entry
    // is dropped silently.
    if (appDataPath.isEmpty())
        return;
    const QString dir = QDir(appDataPath).filePath(QStringLiteral("log"));
    QDir().mkpath(dir);
    QFile file(QDir(dir).filePath(QStringLiteral("mycalendar.log")));
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
        return;
    QTextStream out(&file);
    out.setCodec("UTF-8");
    out << "Error time: " << QDateTime::currentDateTime().toString(Qt::TextDate) << '\n'
        << first << '\n'
        << second << '\n';
}
