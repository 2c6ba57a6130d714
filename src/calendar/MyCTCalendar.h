#pragma once
// The lunar calendar engine: a Gregorian date to its Chinese lunar date and
// the short texts of a day cell. New moons and solar terms come from
// mean-motion series; leap months from the one-character-per-year string of
// "lunar.db", which also holds every name.
//
// MyCTCalendar.cpp holds the arithmetic, MyCTCalendar_names.cpp the
// database, the names in memory and FillLunarDate.
//
// Years are astronomical (the year before 1 is 0). Dates up to 4 October
// 1582 are Julian, from 15 October 1582 on Gregorian. Integer divisions
// truncate toward zero and % keeps the dividend's sign, as in C++; the
// results of the series depend on that and on the order of every sum, so
// the arithmetic is written as the formulas are.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>

// The lunar date of one Gregorian day; the caller owns it.
struct LunarDateInfo
{
    // 1 ... 12; 13 = the first month reached through the leap-year
    // correction (named "正月"); -k = the leap month after month k; 0 = no data.
    int month = 0;
    int day = 0;                // 1 ... 30; 0 = no data
    QString monthText;          // "正月", "闰二月", "十一月", ...
    QString dayText;            // "初一" ... "三十"
    QString solarTermText;      // the term of the date; after the year's last term the name of ID 0
    QString festivalText;       // left as passed for leap months and when there is no data
};

class MyCTCalendar : public QObject
{
    Q_OBJECT

public:
    explicit MyCTCalendar(QObject* parent = nullptr);
    ~MyCTCalendar() override;

    // Loads maxYear, the leap string and the names from directory/lunar.db
    // (read only) for the row whose MaxYear is year, then closes the
    // connection. False when the file cannot be opened.
    bool InitConnection(const QString& directory, int year);
    // The first row's first column of statement, with key bound to its one
    // placeholder, from the folder given to InitConnection; empty when
    // there is none. table is a label only.
    QString QueryLunarName(const QString& table, const QString& statement, const QVariant& key);

    // 1 when info was filled; 0 for a year at or past maxYear (the no-data
    // texts; the solar term is still filled).
    int FillLunarDate(int year, int month, int day, LunarDateInfo& info);

    // 1 Gregorian date, 0 Julian date, -1 no such date.
    static int DateCalendarKind(int year, int month, int day);
    // 1 January = 1; month 13 day 1 and day 0 are accepted.
    static int DayOfYear(int year, int month, int day);
    // Days on one continuous scale across the change of calendars.
    static int SerialDay(int year, int month, int day);
    // month * 100 + day of the month.
    static int MonthDayFromDayOfYear(int year, int dayOfYear);
    // Day of the year, with fraction, of term 1 ... 24 (1 = early January).
    static double SolarTermDay(int year, int term, bool corrected);
    // Lunar day 1 ... 30, or -1 when no new moon of the series lies 0 ... 29
    // days before the date.
    static int LunarDayOf(int year, int month, int day);
    // The year's leap month 0 ... 12 from the leap string.
    int LeapMonthOf(int year) const;
    // As LunarDateInfo::month.
    int LunarMonthOf(int year, int month, int day) const;

    // Offered without callers in the program.
    static int WeekdayOf(int year, int month, int day);   // 0 = Sunday
    static double JulianDayOf(int year, int month, int day, double hour, double minute, double second,
                              double zone);
    static double MeanAngle(double x, double t, double c, double a0, double a2, double a3);
    static int CycleYearIndex(int year, int month, int day, double hour);   // 0 ... 59
    static double FractionOf(double x);
    static double RoundOf(double x);
    static double RemainderOf(double x, double w);
    static int Mod10Of(int x);
    static int Mod12Of(int x);
    static int DaysBeforeYear(int year);
    // Appends the time and both texts to "mycalendar.log" in the log folder.
    static void WriteErrorLog(const QString& first, const QString& second);

    int maxYearLoaded() const { return maxYear; }
    const QByteArray& leapMonthString() const { return leapMonthData; }

    // Looks every name up in the database on every FillLunarDate call, with
    // the connection kept open, instead of from memory. Set before
    // InitConnection; the program never does (the benchmark measures it).
    void setNamesReadPerCall(bool perCall) { namesPerCall = perCall; }

private:
    QString termName(int id);
    QString numberName(int id);
    QString festivalName(int month, int day);
    QString dayName(int lunarDay);
    QString monthName(int lunarMonth);
    int leapYearsThrough(int year) const;
    void loadNames();
    void clearData();
    bool openDatabase();
    void closeDatabase();

    QByteArray leapMonthData;   // index year + 849; "0" none, "1"-"9", "a"-"c" leap after month 1-12
    int maxYear = 0;            // first year without data
    QVector<int> leapPrefix;    // leapPrefix[i]: non-"0" characters among the first i

    QString folder;             // given to InitConnection
    QString connectionName;
    bool namesPerCall = false;

    // Names in memory, read once at load; composed texts made from them.
    QString terms[24];
    QString numbers[13];
    QHash<int, QString> festivals;   // month * 100 + day
    QString dayTexts[31];            // 1 ... 30
    QString monthTexts[26];          // month + 12, for -12 ... 13
};
