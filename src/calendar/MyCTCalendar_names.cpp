// The lunar engine's database and names: loading "lunar.db", the name
// lookups, and FillLunarDate, which puts the arithmetic and the names
// together for a day cell.
#include "calendar/MyCTCalendar.h"

#include <QDebug>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

namespace {

const char kDriver[] = "QSQLITE";
const char kFileName[] = "lunar.db";

const QString& termStatement()
{
    static const QString s = QStringLiteral("select VALUE from sterm where ID=?");
    return s;
}

const QString& numberStatement()
{
    static const QString s = QStringLiteral("select VALUE from cnumber where ID=?");
    return s;
}

const QString& festivalStatement()
{
    static const QString s = QStringLiteral("select VALUE from choliday where DATA=?");
    return s;
}

// Two digits each, so month 1, day 5 becomes "0105". The table is searched with this text, while
// the hash in memory uses the number 105.
QString festivalKey(int month, int day)
{
    return QStringLiteral("%1%2").arg(month, 2, 10, QLatin1Char('0')).arg(day, 2, 10, QLatin1Char('0'));
}

// "初一" ... "三十" from the number names.
template <typename Number>
QString composeDay(int day, Number number)
{
    // Also takes 0 and -1, the result of LunarDayOf without a new moon; number then yields an
    // empty text and only the prefix is left.
    if (day <= 10)
        return QStringLiteral("初") + number(day);
    if (day < 20)
        return QStringLiteral("十") + number(day % 10);
    if (day == 20)
        return QStringLiteral("二十");
    if (day < 30)
        return QStringLiteral("廿") + number(day % 10);
    return QStringLiteral("三十");
}

// The first month is "正月" whether or not it came through the leap-year
// correction (13); a leap month carries "闰".
template <typename Number>
QString composeMonth(int month, Number number)
{
    switch (month) {
    case -12: return QStringLiteral("闰十二月");
    case -11: return QStringLiteral("闰十一月");
    case -1: return QStringLiteral("闰正月");
    case 1:
    case 13: return QStringLiteral("正月");
    default: break;
    }
    // Month -4 becomes the leap prefix, the name of 4 and the month sign.
    if (month < 0)
        return QStringLiteral("闰") + number(-month) + QStringLiteral("月");
    return number(month) + QStringLiteral("月");
}

struct Date
{
    int y, m, d;
};

Date nextDay(int y, int m, int d)
{
    // Without this case 5 October would be rejected below and the date would jump to 1 November.
    if (y == 1582 && m == 10 && d == 4)
        return {1582, 10, 15};
    // DateCalendarKind decides where the month ends, so leap years need no handling here.
    if (MyCTCalendar::DateCalendarKind(y, m, d + 1) != -1)
        return {y, m, d + 1};
    if (m < 12)
        return {y, m + 1, 1};
    return {y + 1, 1, 1};
}

} // namespace

void MyCTCalendar::clearData()
{
    // With maxYear at 0, FillLunarDate answers "no data" for every year from 0 on until a row is
    // loaded. The composed day and month texts are not cleared, as InitConnection rewrites them
    // all.
    maxYear = 0;
    leapMonthData.clear();
    leapPrefix.clear();
    for (QString& s : terms)
        s.clear();
    for (QString& s : numbers)
        s.clear();
    festivals.clear();
}

bool MyCTCalendar::openDatabase()
{
    if (folder.isEmpty()) {
        // Never the working directory.
        qDebug() << "openlunarfailed: no folder given";
        return false;
    }
    // Reuses a connection registered under this name. The false argument stops database() from
    // opening it by itself, before the path and the read-only option are set.
    QSqlDatabase db = QSqlDatabase::contains(connectionName) ? QSqlDatabase::database(connectionName, false)
                                                             : QSqlDatabase::addDatabase(QLatin1String(kDriver), connectionName);
    if (db.isOpen())
        return true;
    db.setDatabaseName(QDir(folder).filePath(QLatin1String(kFileName)));
    // Read only: the file is never written, and a missing one stays missing
    // instead of appearing empty.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (db.open())
        return true;
    qDebug().noquote() << "openlunarfailed:" << db.lastError().text();
    return false;
}

void MyCTCalendar::closeDatabase()
{
    if (connectionName.isEmpty() || !QSqlDatabase::contains(connectionName))
        return;
    // The handle is a temporary, gone before removeDatabase. Queries on the connection must be
    // destroyed before this call too, or Qt warns that it is still in use.
    QSqlDatabase::database(connectionName, false).close();
    QSqlDatabase::removeDatabase(connectionName);
}

bool MyCTCalendar::InitConnection(const QString& directory, int year)
{
    // Must come before connectionName is reassigned, because the old connection can only be found
    // by its old name.
    closeDatabase();
    clearData();
    folder = directory;
    // "lunar" unless another engine keeps that connection open.
    connectionName = QStringLiteral("lunar");
    // Our own connection was removed above, so a taken name belongs to someone else; the object's
    // address makes this one unique.
    if (QSqlDatabase::contains(connectionName))
        connectionName += QStringLiteral("-%1").arg(reinterpret_cast<quintptr>(this), 0, 16);

    const bool opened = openDatabase();
    if (opened) {
        QSqlQuery query(QSqlDatabase::database(connectionName, false));
        query.setForwardOnly(true);
        if (query.prepare(QStringLiteral("select * from lunar where MaxYear=?"))) {
            query.addBindValue(year);
            if (query.exec()) {
                bool found = false;
                int lastMaxYear = 0;
                QByteArray lastLeap;
                while (query.next()) {   // the last matching row wins
                    found = true;
                    // The columns are read by position: first MaxYear, then the leap string.
                    lastMaxYear = query.value(0).toInt();
                    lastLeap = query.value(1).toByteArray();
                }
                if (found) {
                    maxYear = lastMaxYear;
                    leapMonthData = lastLeap;
                } else {
                    qDebug() << "lunar.db has no row for" << year;
                }
            }
        }
        // Runs also when no row matched, since solar terms are filled even without lunar data. The
        // connection is still open, so the several hundred lookups share it instead of opening the
        // file each time.
        loadNames();
    }

    // One entry more than the string, so entry 0 exists even when it is empty. The string "030"
    // gives 0, 0, 1, 1.
    leapPrefix.resize(leapMonthData.size() + 1);
    leapPrefix[0] = 0;
    for (int i = 0; i < leapMonthData.size(); ++i)
        leapPrefix[i + 1] = leapPrefix[i] + (leapMonthData.at(i) != '0' ? 1 : 0);
    // The last year with data, maxYear - 1, has index maxYear + 848. Loading still goes on; the
    // years beyond the string count as having no leap month.
    if (maxYear > 0 && leapMonthData.size() < maxYear + 849)
        qWarning() << "lunar.db: the leap string ends before" << maxYear;

    // Composed once from the numbers (empty without a file: the fixed parts stay).
    auto number = [this](int id) { return id >= 0 && id < 13 ? numbers[id] : QString(); };
    for (int day = 1; day <= 30; ++day)
        dayTexts[day] = composeDay(day, number);
    // The offset of 12 maps -12 to entry 0 and 13 to entry 25; month 0 does not exist and stays
    // empty.
    for (int month = -12; month <= 13; ++month)
        monthTexts[month + 12] = month == 0 ? QString() : composeMonth(month, number);

    if (!namesPerCall)
        closeDatabase();
    return opened;
}

QString MyCTCalendar::QueryLunarName(const QString& table, const QString& statement, const QVariant& key)
{
    Q_UNUSED(table)
    const bool openedHere = !connectionName.isEmpty() && !QSqlDatabase::contains(connectionName);
    if (connectionName.isEmpty() || !openDatabase()) {
        // openDatabase registers the connection before trying to open it, so a failed attempt has
        // to be removed as well.
        if (openedHere)
            closeDatabase();
        return QString();
    }
    QString value;
    {
        // The inner block destroys the query before closeDatabase removes its connection.
        QSqlQuery query(QSqlDatabase::database(connectionName, false));
        query.setForwardOnly(true);
        if (query.prepare(statement)) {
            query.addBindValue(key);
            if (query.exec() && query.next())
                value = query.value(0).toString();
        }
    }
    // A connection that was already there belongs to a caller such as InitConnection and is left
    // open.
    if (openedHere && !namesPerCall)
        closeDatabase();
    return value;
}

void MyCTCalendar::loadNames()
{
    for (int id = 0; id < 24; ++id)
        terms[id] = QueryLunarName(QStringLiteral("sterm"), termStatement(), id);
    for (int id = 1; id <= 12; ++id)
        numbers[id] = QueryLunarName(QStringLiteral("day"), numberStatement(), id);
    for (int month = 1; month <= 12; ++month)
        for (int day = 1; day <= 30; ++day) {
            const QString value = QueryLunarName(QStringLiteral("choliday"), festivalStatement(), festivalKey(month, day));
            // Days without a festival are not stored; the lookup returns an empty text for a
            // missing key anyway.
            if (!value.isEmpty())
                festivals.insert(month * 100 + day, value);
        }
}

QString MyCTCalendar::termName(int id)
{
    // The database path needs no range check: an ID without a row gives an empty text, as the
    // check below does for the array.
    if (namesPerCall)
        return QueryLunarName(QStringLiteral("sterm"), termStatement(), id);
    return id >= 0 && id < 24 ? terms[id] : QString();
}

QString MyCTCalendar::numberName(int id)
{
    if (namesPerCall)
        return QueryLunarName(QStringLiteral("day"), numberStatement(), id);
    return id >= 0 && id < 13 ? numbers[id] : QString();
}

QString MyCTCalendar::festivalName(int month, int day)
{
    if (namesPerCall)
        return QueryLunarName(QStringLiteral("choliday"), festivalStatement(), festivalKey(month, day));
    return festivals.value(month * 100 + day);
}

QString MyCTCalendar::dayName(int lunarDay)
{
    if (namesPerCall)
        return composeDay(lunarDay, [this](int id) { return numberName(id); });
    // A day out of range is composed with empty names, which matches what the database path gives
    // when a row is missing.
    return lunarDay >= 1 && lunarDay <= 30 ? dayTexts[lunarDay] : composeDay(lunarDay, [](int) { return QString(); });
}

QString MyCTCalendar::monthName(int lunarMonth)
{
    if (namesPerCall)
        return composeMonth(lunarMonth, [this](int id) { return numberName(id); });
    return lunarMonth >= -12 && lunarMonth <= 13 ? monthTexts[lunarMonth + 12] : QString();
}

// Fills the solar term first, then the lunar day and month, and last the festival, whose key
// depends on both. The festival text is written only for regular months, so the caller should pass
// info with the text it wants to keep otherwise.
int MyCTCalendar::FillLunarDate(int y, int m, int d, LunarDateInfo& info)
{
    // The solar term comes first, for every year.
    const int target = 100 * m + d;
    bool found = false;
    for (int n = 1; n <= 24 && !found; ++n) {
        const int md = MonthDayFromDayOfYear(y, static_cast<int>(std::trunc(SolarTermDay(y, n, true))));
        // Terms come in date order, so the first one not before the date decides. With terms on 6
        // and 20 January, 106 matches the first, while 110 stops at 120 and gets an empty text.
        if (md >= target) {
            found = true;
            // Read per call, the name is looked up before the date test.
            info.solarTermText = md == target || namesPerCall ? termName(n - 1) : QString();
            if (md != target)
                info.solarTermText.clear();
        }
    }
    // After the year's last term: the name of ID 0, which the page leaves
    // out in December.
    if (!found)
        info.solarTermText = termName(0);

    // Also the path taken when nothing was loaded, as maxYear is then 0.
    if (y >= maxYear) {
        info.month = 0;
        info.day = 0;
        info.dayText = tr("unknown");
        info.monthText = tr("no data");
        return 0;
    }

    info.day = LunarDayOf(y, m, d);
    info.dayText = dayName(info.day);
    info.month = LunarMonthOf(y, m, d);
    info.monthText = monthName(info.month);

    // Leap months are negative and have no festivals.
    if (info.month > 0) {
        // Month 13 is the first month under another number and shares its festivals.
        const int keyMonth = info.month == 13 ? 1 : info.month;
        int keyDay = info.day;
        // New Year's Eve is the last day of the twelfth month, also when
        // that month has 29 days.
        if (keyMonth == 12 && keyDay == 29) {
            const Date next = nextDay(y, m, d);
            // Day 1 tomorrow means that this month ends today with 29 days. The month check is
            // needed too: if a leap twelfth month follows (-12), today is not the eve and the key
            // stays at day 29.
            if (LunarDayOf(next.y, next.m, next.d) == 1) {
                const int nextMonth = LunarMonthOf(next.y, next.m, next.d);
                if (nextMonth == 1 || nextMonth == 13)
                    keyDay = 30;
            }
        }
        info.festivalText = festivalName(keyMonth, keyDay);
    }
    return 1;
}
