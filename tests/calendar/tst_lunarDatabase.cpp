// The engine with the shipped lunar.db beside the program: dates checked
// against published calendars, the festival table against the calendar
// page's wording, and a sweep of every day of 1900 ... 2099 for the shape
// of the month sequence.
#include "calendar/MyCTCalendar.h"

#include "public/installPaths.h"

#include <QDate>
#include <QFile>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QXmlStreamReader>
#include <QtTest>

#include <cmath>

namespace {

// Loads the lunar database into one engine and checks the complete records that FillLunarDate
// returns: month, day, their names, solar term and festival. Test functions go through fill(),
// which plants a marker in the festival field so that an untouched field can be told from one set
// to empty. initTestCase must succeed first, because the shared engine has no data until
// InitConnection has run. Fixed dates check individual cases, the translation file and the
// database are compared with each other, and a day-by-day walk checks that neighbouring records
// agree.
const QString kKept = QStringLiteral("kept");

LunarDateInfo fill(MyCTCalendar& engine, const QDate& date, int* result = nullptr)
{
    LunarDateInfo info;
    // The marker survives where the engine does not write the field, as in leap months and in
    // years without data. An ordinary day without a festival comes back with an empty string
    // instead.
    info.festivalText = kKept;
    const int r = engine.FillLunarDate(date.year(), date.month(), date.day(), info);
    // The return value is optional for callers: 1 means a lunar date was found, 0 that there is no
    // data for it.
    if (result)
        *result = r;
    return info;
}

QString u(const char* text)
{
    // Decodes the literal's bytes as UTF-8, so this file has to be compiled with UTF-8 as the
    // execution character set for the Chinese expectations to match.
    return QString::fromUtf8(text);
}

// The calendar page's festival names in a translation file: source -> wording.
QHash<QString, QString> festivalWording(const QString& tsFile)
{
    QHash<QString, QString> out;
    QFile f(tsFile);
    // A file that cannot be opened gives an empty hash, which the caller notices through its check
    // of the number of names.
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QXmlStreamReader xml(&f);
    // Both variables carry over between elements: a translation file names its context before the
    // messages and puts each source before its translation, so a translation belongs to the values
    // read last.
    QString context, source;
    // atEnd() also becomes true after an XML error, so a damaged file ends the loop with the names
    // gathered so far.
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("source"))
            source = xml.readElementText();
        else if (xml.name() == QLatin1String("translation") && context == QLatin1String("CalendarForm")
                 && source.startsWith(QLatin1String("calendar_holiday_")))
            out.insert(source, xml.readElementText());
    }
    return out;
}

} // namespace

// The engine is a member, so the connection and the loaded names serve all test functions. Qt Test
// runs initTestCase before them and skips them if it fails, so they may assume a loaded engine.
class TestLunarDatabase : public QObject
{
    Q_OBJECT
    MyCTCalendar engine;

private slots:
    void initTestCase()
    {
        QVERIFY(QFile::exists(installPath(QStringLiteral("lunar.db"))));
        QVERIFY(engine.InitConnection(installDir(), 2100));
        QCOMPARE(engine.maxYearLoaded(), 2100);
        // Ties the test to the database in use: a leap month string of another length fails here,
        // before any date is looked up.
        QCOMPARE(engine.leapMonthString().size(), 2949);
    }

    // Against published calendars.
    void publishedDates_data()
    {
        QTest::addColumn<QDate>("date");
        // Months are 1 to 12, negative for a leap month, so -4 is the leap month after the fourth.
        // The value 13 is a second code for the first month.
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("monthText");
        QTest::addColumn<QString>("dayText");
        QTest::addColumn<QString>("festival");   // kKept: left as passed

        const QString spring = u("春节");
        // New Year: the first month is "正月" also without a leap month in the year (1).
        QTest::newRow("2020-01-25 new year") << QDate(2020, 1, 25) << 13 << 1 << u("正月") << u("初一") << spring;
        // In these rows 13 appears in years that have a leap month, here the second of 2023, and 1
        // in years without one. Code comparing months has to treat 13 and 1 as equal.
        QTest::newRow("2023-01-22 new year") << QDate(2023, 1, 22) << 13 << 1 << u("正月") << u("初一") << spring;
        QTest::newRow("2024-02-10 new year") << QDate(2024, 2, 10) << 1 << 1 << u("正月") << u("初一") << spring;
        QTest::newRow("2025-01-29 new year") << QDate(2025, 1, 29) << 13 << 1 << u("正月") << u("初一") << spring;
        QTest::newRow("2026-02-17 new year") << QDate(2026, 2, 17) << 1 << 1 << u("正月") << u("初一") << spring;
        QTest::newRow("2020-02-08 lantern") << QDate(2020, 2, 8) << 13 << 15 << u("正月") << u("十五")
                                            << u("元宵节、上元节");
        // Leap months.
        QTest::newRow("1917-03-23 闰二月") << QDate(1917, 3, 23) << -2 << 1 << u("闰二月") << u("初一") << kKept;
        QTest::newRow("1987-07-26 闰六月") << QDate(1987, 7, 26) << -6 << 1 << u("闰六月") << u("初一") << kKept;
        QTest::newRow("2020-05-23 闰四月") << QDate(2020, 5, 23) << -4 << 1 << u("闰四月") << u("初一") << kKept;
        QTest::newRow("2023-03-22 闰二月") << QDate(2023, 3, 22) << -2 << 1 << u("闰二月") << u("初一") << kKept;
        QTest::newRow("2025-07-25 闰六月") << QDate(2025, 7, 25) << -6 << 1 << u("闰六月") << u("初一") << kKept;
        QTest::newRow("2033-12-22 闰十一月") << QDate(2033, 12, 22) << -11 << 1 << u("闰十一月") << u("初一") << kKept;
        // The leap month that began on 22 December 2033 reaches its day 29 here, 28 days later. In
        // January the engine must therefore still use the leap month of the year before.
        QTest::newRow("2034-01-19 still 闰十一月") << QDate(2034, 1, 19) << -11 << 29 << u("闰十一月") << u("廿九")
                                                << kKept;
        // The twelfth month follows the leap eleventh, and the festival field is written again,
        // now as empty.
        QTest::newRow("2034-01-20 十二月") << QDate(2034, 1, 20) << 12 << 1 << u("十二月") << u("初一") << QString();
        // Festivals.
        QTest::newRow("2024-06-10 端午") << QDate(2024, 6, 10) << 5 << 5 << u("五月") << u("初五") << u("端午节");
        QTest::newRow("2024-09-17 中秋") << QDate(2024, 9, 17) << 8 << 15 << u("八月") << u("十五") << u("中秋节");
        QTest::newRow("2020-10-01 中秋") << QDate(2020, 10, 1) << 8 << 15 << u("八月") << u("十五") << u("中秋节");
        // New Year's Eve on the 29th, the last day of a short twelfth month.
        QTest::newRow("2025-01-28 除夕") << QDate(2025, 1, 28) << 12 << 29 << u("十二月") << u("廿九") << u("除夕");
        QTest::newRow("2024-02-09 除夕") << QDate(2024, 2, 9) << 12 << 30 << u("十二月") << u("三十") << u("除夕");
        QTest::newRow("2024-01-18 腊八") << QDate(2024, 1, 18) << 12 << 8 << u("十二月") << u("初八") << u("腊八节");
        // Days the index of this year's leap month would wrongly make leap months.
        QTest::newRow("2033-01-01 十二月") << QDate(2033, 1, 1) << 12 << 1 << u("十二月") << u("初一") << QString();
        QTest::newRow("2033-01-30 十二月") << QDate(2033, 1, 30) << 12 << 30 << u("十二月") << u("三十") << u("除夕");
        QTest::newRow("2033-01-31 new year") << QDate(2033, 1, 31) << 13 << 1 << u("正月") << u("初一") << spring;
        // 1984 has its leap tenth month in November, but these January days belong to the lunar
        // year before, so the eleventh month must run its 30 days without being taken for a leap
        // month.
        QTest::newRow("1984-01-01 十一月") << QDate(1984, 1, 1) << 11 << 29 << u("十一月") << u("廿九") << QString();
        QTest::newRow("1984-01-02 十一月") << QDate(1984, 1, 2) << 11 << 30 << u("十一月") << u("三十") << QString();
        QTest::newRow("1984-01-03 十二月") << QDate(1984, 1, 3) << 12 << 1 << u("十二月") << u("初一") << QString();
        QTest::newRow("1984-11-23 闰十月") << QDate(1984, 11, 23) << -10 << 1 << u("闰十月") << u("初一") << kKept;
        // Day names.
        QTest::newRow("2024-02-19 初十") << QDate(2024, 2, 19) << 1 << 10 << u("正月") << u("初十") << QString();
        QTest::newRow("2024-02-20 十一") << QDate(2024, 2, 20) << 1 << 11 << u("正月") << u("十一") << QString();
        QTest::newRow("2024-02-29 二十") << QDate(2024, 2, 29) << 1 << 20 << u("正月") << u("二十") << QString();
        QTest::newRow("2024-03-01 廿一") << QDate(2024, 3, 1) << 1 << 21 << u("正月") << u("廿一") << QString();
        // The day names change form through the month: 初 up to the tenth, 十 for the teens, and 廿
        // after the twentieth, with 二十 and 三十 written out.
        QTest::newRow("2024-02-04 廿五") << QDate(2024, 2, 4) << 12 << 25 << u("十二月") << u("廿五") << QString();
    }
    void publishedDates()
    {
        QFETCH(QDate, date);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(QString, monthText);
        QFETCH(QString, dayText);
        QFETCH(QString, festival);
        // Starting from -1, which is neither of the two results the tests expect, shows that
        // fill() really wrote the value.
        int result = -1;
        const LunarDateInfo info = fill(engine, date, &result);
        QCOMPARE(result, 1);
        QCOMPARE(info.month, month);
        QCOMPARE(info.day, day);
        QCOMPARE(info.monthText, monthText);
        QCOMPARE(info.dayText, dayText);
        QCOMPARE(info.festivalText, festival);
    }

    void solarTerms2024()
    {
        const QStringList names = u("小寒 大寒 立春 雨水 惊蛰 春分 清明 谷雨 立夏 小满 芒种 夏至 "
                                    "小暑 大暑 立秋 处暑 白露 秋分 寒露 霜降 立冬 小雪 大雪 冬至")
                                      .split(QLatin1Char(' '));
        const QList<int> dates{106, 120, 204, 219, 305, 320, 404, 419, 505, 520, 605, 621,
                               706, 722, 807, 822, 907, 922, 1008, 1023, 1107, 1122, 1206, 1221};
        QStringList seen;
        QDate last;
        // The walk stops at the last term, 21 December, because the days after it carry a term
        // name too and would add extra entries to the list.
        for (QDate d(2024, 1, 1); d <= QDate(2024, 12, 21); d = d.addDays(1)) {
            const QString term = fill(engine, d).solarTermText;
            if (!term.isEmpty()) {
                // A term name on a wrong day fails here, and a missing or misplaced one fails in
                // the ordered comparison after the loop.
                QVERIFY2(dates.contains(d.month() * 100 + d.day()), qPrintable(d.toString(Qt::ISODate)));
                seen << term;
            }
        }
        QCOMPARE(seen, names);
        // After the last term of the year: the name of ID 0, also in 2100.
        QCOMPARE(fill(engine, QDate(2024, 12, 22)).solarTermText, u("小寒"));
        QCOMPARE(fill(engine, QDate(2024, 12, 31)).solarTermText, u("小寒"));
        // Between two terms the field is empty: the first term of 2024 falls on 6 January, so the
        // 5th has none.
        QCOMPARE(fill(engine, QDate(2024, 1, 5)).solarTermText, QString());
    }

    // Past the table: the no-data record, the solar term still filled.
    void year2100()
    {
        int result = -1;
        // InitConnection was given 2100, yet that year has no lunar data while 31 December 2099
        // still has. The limit therefore works as an exclusive end for lunar dates.
        LunarDateInfo info = fill(engine, QDate(2100, 1, 1), &result);
        QCOMPARE(result, 0);
        QCOMPARE(info.month, 0);
        QCOMPARE(info.day, 0);
        // Expecting the text through the engine's own tr() keeps the check valid whether or not a
        // translation is installed.
        QCOMPARE(info.dayText, MyCTCalendar::tr("unknown"));
        QCOMPARE(info.monthText, MyCTCalendar::tr("no data"));
        QCOMPARE(info.festivalText, kKept);
        // Calculates the date of the first term instead of fixing it here. The packed result is
        // taken apart below: 106, for example, would give month 1 and day 6.
        const int first = MyCTCalendar::MonthDayFromDayOfYear(
            2100, static_cast<int>(std::trunc(MyCTCalendar::SolarTermDay(2100, 1, true))));
        info = fill(engine, QDate(2100, first / 100, first % 100), &result);
        QCOMPARE(result, 0);
        QCOMPARE(info.solarTermText, u("小寒"));
        // fill() runs inside this check and overwrites result, which the next line then tests, so
        // the two lines must stay in this order.
        QCOMPARE(fill(engine, QDate(2099, 12, 31), &result).day > 0, true);
        QCOMPARE(result, 1);
    }

    // Every festival value begins with the calendar page's Chinese wording
    // of one of its names, and each lunar festival of the page has a row.
    void festivalsMatchThePage()
    {
        // The source directory macro has to be defined by the build as a string literal, since it
        // is joined to the path at compile time.
        const QHash<QString, QString> wording =
            festivalWording(QStringLiteral(TAVIX_SOURCE_DIR "/resources/language/lang_CH/lunar.ts"));
        QCOMPARE(wording.size(), 12);
        // Starts with all 12 wordings. Two are removed as solar terms and each database row
        // strikes out its match, so with 10 rows the set becomes empty only if each row matches a
        // different festival.
        QSet<QString> unmatched;
        for (const QString& w : wording)
            unmatched.insert(w);
        // These two are solar terms on the page, not lunar dates.
        QVERIFY(unmatched.remove(wording.value(QStringLiteral("calendar_holiday_qingMingJie"))));
        QVERIFY(unmatched.remove(wording.value(QStringLiteral("calendar_holiday_dongZhi"))));

        // A connection name of its own keeps this check from replacing another connection, such as
        // the default one.
        const QString name = QStringLiteral("festivals-check");
        {
            // The braces end the life of the database handle and the query before removeDatabase
            // is called; Qt warns about a connection still in use otherwise.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(installPath(QStringLiteral("lunar.db")));
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            QVERIFY(db.open());
            QSqlQuery q(QStringLiteral("select DATA, VALUE from choliday"), db);
            int rows = 0;
            while (q.next()) {
                ++rows;
                const QString key = q.value(0).toString();
                const QString value = q.value(1).toString();
                // Keys are four digits, month then day, such as 0505. Day 31 is refused because a
                // lunar month has at most 30 days.
                QVERIFY2(QRegularExpression(QStringLiteral("^(0[1-9]|1[0-2])(0[1-9]|[12][0-9]|30)$")).match(key).hasMatch(),
                         qPrintable(key));
                QString begins;
                for (const QString& w : wording)
                    if (value.startsWith(w))
                        begins = w;
                QVERIFY2(!begins.isEmpty(), qPrintable(value));
                unmatched.remove(begins);
            }
            QCOMPARE(rows, 10);
            QCOMPARE(q.exec(QStringLiteral("select VALUE from sterm where ID=0")), true);
            // A query stands before its first row after exec(), so next() has to succeed before
            // value() can be read.
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), u("小寒"));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        QCOMPARE(unmatched, QSet<QString>());
        QCOMPARE(fill(engine, QDate(2024, 12, 21)).solarTermText, wording.value(QStringLiteral("calendar_holiday_dongZhi")));
        // The term table says 清明 while the page says 清明节, so the suffix is added before comparing.
        QCOMPARE(fill(engine, QDate(2024, 4, 4)).solarTermText + u("节"),
                 wording.value(QStringLiteral("calendar_holiday_qingMingJie")));
    }

    // Every day of 1900 ... 2099: a day 1 ... 30, names, and a month
    // sequence that changes only on a day 1, to the next month or to the leap
    // month of the one before, each leap month once, in the year and after
    // the month the string names; New Year's Eve on each last day of the
    // twelfth month.
    void sweep()
    {
        // Folds the second code of the first month into 1 and leaves leap months negative, so
        // callers that want the bare number still need the absolute value.
        auto plain = [](int month) { return month == 13 ? 1 : month; };
        QSet<int> leapYears;
        int eves = 0;
        LunarDateInfo previous;
        QDate previousDate;
        for (QDate d(1900, 1, 1); d.year() < 2100; d = d.addDays(1)) {
            const QString at = d.toString(Qt::ISODate);
            int result = -1;
            const LunarDateInfo info = fill(engine, d, &result);
            QVERIFY2(result == 1, qPrintable(at));
            QVERIFY2(info.day >= 1 && info.day <= 30, qPrintable(at));
            QVERIFY2((info.month >= 1 && info.month <= 13) || (info.month >= -12 && info.month <= -1), qPrintable(at));
            QVERIFY2(info.dayText.size() >= 2 && info.monthText.size() >= 2 && info.monthText.endsWith(u("月")),
                     qPrintable(at));
            // The marker and the prefix 闰 must agree with the sign of the month: leap months leave
            // the festival field alone, other months overwrite it, even if only with an empty
            // string.
            if (info.month < 0)
                QVERIFY2(info.festivalText == kKept && info.monthText.startsWith(u("闰")), qPrintable(at));
            else
                QVERIFY2(info.festivalText != kKept && !info.monthText.startsWith(u("闰")), qPrintable(at));

            // 1 January 1900 has no predecessor, so the comparisons with the day before start on
            // the second day.
            if (previousDate.isValid()) {
                if (info.day == 1) {
                    QVERIFY2(previous.day == 29 || previous.day == 30, qPrintable(at));
                    const int before = plain(previous.month);
                    if (info.month < 0) {
                        // A leap month comes directly after the ordinary month it repeats, so -4
                        // may only follow 4.
                        QVERIFY2(before == -info.month, qPrintable(at));
                        const int k = -info.month;
                        // A leap month starting in January may belong to the year before. If the
                        // current year does not name this month, the previous one must, and the
                        // next check allows that for January alone.
                        const int year = engine.LeapMonthOf(d.year()) == k ? d.year() : d.year() - 1;
                        QVERIFY2(engine.LeapMonthOf(year) == k && (year == d.year() || d.month() == 1), qPrintable(at));
                        QVERIFY2(!leapYears.contains(year), qPrintable(at));
                        leapYears.insert(year);
                    } else {
                        // The absolute value lets a leap month lead on like its ordinary month: 12
                        // goes to 1, 4 or -4 to 5, and -11 to 12.
                        QVERIFY2(plain(info.month) == std::abs(before) % 12 + 1, qPrintable(at));
                    }
                    if (plain(info.month) == 1) {
                        QVERIFY2(previous.festivalText == u("除夕"), qPrintable(previousDate.toString(Qt::ISODate)));
                        ++eves;
                    }
                } else {
                    QVERIFY2(info.day == previous.day + 1 && info.month == previous.month, qPrintable(at));
                    // The reverse check: a day named New Year's Eve must not be followed by
                    // another day of the same month.
                    if (previous.festivalText == u("除夕"))
                        QFAIL(qPrintable(previousDate.toString(Qt::ISODate) + QStringLiteral(" is no last day")));
                }
            }
            previous = info;
            previousDate = d;
        }
        QSet<int> named;
        for (int y = 1900; y <= 2099; ++y)
            if (engine.LeapMonthOf(y) != 0)
                named.insert(y);
        // The years whose leap month turned up in the walk must equal those the engine names, so a
        // leap month that is announced but does not appear fails as well.
        QCOMPARE(leapYears, named);
        // One New Year falls in each of the 200 years, and each adds one eve.
        QCOMPARE(eves, 200);
    }

    // Read per call from the database, the engine gives the same record.
    void namesPerCallGiveTheSame()
    {
        MyCTCalendar perCall;
        // Set before InitConnection, so the second engine is in this mode from its first access to
        // the database.
        perCall.setNamesReadPerCall(true);
        QVERIFY(perCall.InitConnection(installDir(), 2100));
        // This stretch holds the difficult cases close together: the leap eleventh month running
        // across 1 January 2034, the New Year on either side of it and both codes for ordinary and
        // leap months.
        for (QDate d(2033, 1, 1); d <= QDate(2034, 2, 28); d = d.addDays(1)) {
            const LunarDateInfo a = fill(engine, d);
            const LunarDateInfo b = fill(perCall, d);
            const QString at = d.toString(Qt::ISODate);
            QVERIFY2(a.month == b.month && a.day == b.day, qPrintable(at));
            QVERIFY2(a.monthText == b.monthText && a.dayText == b.dayText, qPrintable(at));
            QVERIFY2(a.solarTermText == b.solarTermText && a.festivalText == b.festivalText, qPrintable(at));
        }
    }
};

// The macro creates the QCoreApplication before the test object, so the engine member is
// constructed when the application already exists.
QTEST_GUILESS_MAIN(TestLunarDatabase)
#include "tst_lunarDatabase.moc"
