// The engine's database: loading, the name tables and their odd rows, the
// missing file, the folder it is read from, read-only access, the
// connection's lifetime, and the error log. Each case writes its own small
// lunar.db (leap string taken from the shipped file, so that the months are
// real).
#include "calendar/MyCTCalendar.h"
#include "common/logCapture.h"
#include "lunarFixture.h"

#include "public/constants.h"
#include "public/installPaths.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace {

// Marker text put into a result before the engine sees it, so a test can tell a festival field
// left alone from one set to an empty string.
const QString kKept = QStringLiteral("kept");

// Asks the engine for one date and returns the struct by value. The engine's return code goes to
// `result` if the caller passes a pointer: the tests below expect 1 for a date with lunar data and
// 0 for one without.
LunarDateInfo fill(MyCTCalendar& engine, int y, int m, int d, int* result = nullptr)
{
    LunarDateInfo info;
    info.festivalText = kKept;
    const int r = engine.FillLunarDate(y, m, d, info);
    if (result)
        *result = r;
    return info;
}

// Hidden entries are listed too, so a stray side file shows up as well. An empty folder gives an
// empty list.
QStringList folderEntries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

// QtTest runs the private slots as tests, with initTestCase once before them and cleanup after
// each. The tests share `leap`, which is set once and then read, while folders, fixtures and
// engines are local to a test and end with it.
class TestLunarNames : public QObject
{
    Q_OBJECT
    QByteArray leap;

    // Every name the dates below need, once each.
    LunarFixture standard() const
    {
        LunarFixture f;
        f.lunar = {{2100, leap}};
        // The IDs are the keys the engine looks up: 4 February 2024 is expected to give the name
        // stored under ID 2.
        f.sterm = {{0, QString::fromUtf8("小寒")}, {2, QString::fromUtf8("立春")}, {23, QString::fromUtf8("冬至")}};
        f.cnumber = LunarFixture::numbers();
        // The key is lunar month and day, two digits each: 10 February 2024 is month 1, day 1, so
        // it finds "0101".
        f.choliday = {{QStringLiteral("0101"), QString::fromUtf8("春节")}};
        return f;
    }

private slots:
    void initTestCase()
    {
        // If this fails, QtTest runs none of the tests, since each fixture with lunar data is
        // built from this string.
        leap = shippedLeapString(installPath(QStringLiteral("lunar.db")));
        // The length depends on the last year: 2949 is 2100 + 849, the same sum by which
        // maxYearDiffers cuts the string for 2050.
        QCOMPARE(leap.size(), 2949);
    }

    // Runs once a test function has returned, also after a failed check, and after each row of a
    // data-driven test. The function's engines are destroyed by then, so a connection still
    // registered here was left behind by one of them.
    void cleanup()
    {
        // Nothing of an engine outlives it or its load.
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("lunar")));
    }

    void loadsFromTheGivenFolder()
    {
        QTemporaryDir dir;
        // write() hands back a text that is empty on success, so comparing it with an empty string
        // prints the reason when the fixture could not be written.
        QCOMPARE(standard().write(dir.path()), QString());
        MyCTCalendar engine;
        QVERIFY(engine.InitConnection(dir.path(), 2100));
        QCOMPARE(engine.maxYearLoaded(), 2100);
        QCOMPARE(engine.leapMonthString(), leap);
        // Closed and removed once loaded: names come from memory.
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("lunar")));
        // Starts at -1, which is neither of the two expected codes, so a result that was not
        // stored cannot pass for one.
        int result = -1;
        const LunarDateInfo info = fill(engine, 2024, 2, 10, &result);
        QCOMPARE(result, 1);
        QCOMPARE(info.month, 1);
        QCOMPARE(info.day, 1);
        QCOMPARE(info.monthText, QString::fromUtf8("正月"));
        QCOMPARE(info.dayText, QString::fromUtf8("初一"));
        QCOMPARE(info.festivalText, QString::fromUtf8("春节"));
        QCOMPARE(fill(engine, 2024, 2, 4).solarTermText, QString::fromUtf8("立春"));
        QCOMPARE(fill(engine, 2024, 2, 5).solarTermText, QString());
    }

    // No file: logged, the no-data texts, no names, and no file made.
    void missingFile()
    {
        QTemporaryDir dir;
        MyCTCalendar engine;
        LogCapture log;
        QVERIFY(!engine.InitConnection(dir.path(), 2100));
        QVERIFY(log.any(QStringLiteral("openlunarfailed:")));
        QCOMPARE(engine.maxYearLoaded(), 0);
        // The first two dates have a solar term and a festival in the standard fixture, so here
        // they show that no name turns up without the file.
        for (const QDate& date : {QDate(2024, 2, 4), QDate(2024, 2, 10), QDate(2024, 12, 25), QDate(1900, 1, 1)}) {
            int result = -1;
            const LunarDateInfo info = fill(engine, date.year(), date.month(), date.day(), &result);
            QCOMPARE(result, 0);
            QCOMPARE(info.month, 0);
            QCOMPARE(info.day, 0);
            QCOMPARE(info.dayText, MyCTCalendar::tr("unknown"));
            QCOMPARE(info.monthText, MyCTCalendar::tr("no data"));
            QCOMPARE(info.solarTermText, QString());
            // Without a lunar date the festival field is not written, so the caller's text is
            // still there.
            QCOMPARE(info.festivalText, kKept);
        }
        QCOMPARE(engine.QueryLunarName(QStringLiteral("sterm"), QStringLiteral("select VALUE from sterm where ID=?"), 0),
                 QString());
        // Opening a database can create a file that does not exist, so the folder has to be as
        // empty as before the load.
        QCOMPARE(folderEntries(dir.path()), QStringList());
    }

    // The working directory is never where the file comes from.
    void workingDirectoryIsNotRead()
    {
        QTemporaryDir cwd, given;
        LunarFixture inCwd = standard();
        // This name differs from the one in the given folder further down, so the text that comes
        // back tells which file was read.
        inCwd.sterm = {{2, QStringLiteral("from the working directory")}};
        QCOMPARE(inCwd.write(cwd.path()), QString());
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(cwd.path()));
        // Restores the process-wide directory even when a failed check returns early. Being
        // declared after `cwd`, the guard runs before that folder is removed, so the process does
        // not stand in a folder being deleted.
        auto back = qScopeGuard([&] { QDir::setCurrent(before); });

        MyCTCalendar empty;
        {
            LogCapture log;
            // An empty path is the tricky case: QDir takes it as the working directory, where a
            // readable lunar.db lies at this moment. The load has to fail all the same.
            QVERIFY(!empty.InitConnection(QString(), 2100));
            QVERIFY(log.any(QStringLiteral("openlunarfailed:")));
        }
        QCOMPARE(fill(empty, 2024, 2, 4).solarTermText, QString());
        QCOMPARE(empty.maxYearLoaded(), 0);

        LunarFixture inGiven = standard();
        inGiven.sterm = {{2, QStringLiteral("from the given folder")}};
        QCOMPARE(inGiven.write(given.path()), QString());
        MyCTCalendar engine;
        QVERIFY(engine.InitConnection(given.path(), 2100));
        QCOMPARE(fill(engine, 2024, 2, 4).solarTermText, QStringLiteral("from the given folder"));
        // This lookup comes after the load and goes to the file again, so it checks that the
        // folder is remembered while the working directory still holds the other file.
        QCOMPARE(engine.QueryLunarName(QStringLiteral("sterm"), QStringLiteral("select VALUE from sterm where ID=?"), 2),
                 QStringLiteral("from the given folder"));
    }

    // A row for another range is not loaded; the solar term still is.
    void maxYearDiffers()
    {
        QTemporaryDir dir;
        LunarFixture f = standard();
        // Cuts the string to the length that belongs to 2050: 2050 + 849 = 2899 bytes.
        f.lunar = {{2050, leap.left(2050 + 849)}};
        QCOMPARE(f.write(dir.path()), QString());
        MyCTCalendar engine;
        // Success here means that the file was read, not that lunar data was found. Callers learn
        // that from maxYearLoaded(), which stays 0 when no row has the requested year.
        QVERIFY(engine.InitConnection(dir.path(), 2100));
        QCOMPARE(engine.maxYearLoaded(), 0);
        QVERIFY(engine.leapMonthString().isEmpty());
        int result = -1;
        const LunarDateInfo info = fill(engine, 2024, 2, 4, &result);
        QCOMPARE(result, 0);
        QCOMPARE(info.month, 0);
        QCOMPARE(info.dayText, MyCTCalendar::tr("unknown"));
        // The term's name is found without the leap string, so it is filled in although the call
        // returns 0.
        QCOMPARE(info.solarTermText, QString::fromUtf8("立春"));

        MyCTCalendar other;
        QVERIFY(other.InitConnection(dir.path(), 2050));
        QCOMPARE(other.maxYearLoaded(), 2050);
        QCOMPARE(fill(other, 2024, 2, 10).dayText, QString::fromUtf8("初一"));
        // The loaded year is an exclusive bound: with 2050, the first day of 2050 has no data and
        // 31 December 2049 is the last day that has.
        QCOMPARE(fill(other, 2050, 1, 1, &result).month, 0);
        QCOMPARE(result, 0);
        QCOMPARE(fill(other, 2049, 12, 31, &result).day > 0, true);
        QCOMPARE(result, 1);
    }

    // Several rows of one MaxYear: the last is loaded.
    void lastLunarRowWins()
    {
        QTemporaryDir dir;
        LunarFixture f = standard();
        // Has the same length as the real string, so the rows differ in content alone and a length
        // check could not pick the right one for the engine.
        QByteArray noLeap(leap.size(), '0');
        // The wanted row comes last, after one for the same year and one for a neighbouring year.
        // Taking the first match would load `noLeap` and fail the comparison below.
        f.lunar = {{2100, noLeap}, {2099, noLeap}, {2100, leap}};
        QCOMPARE(f.write(dir.path()), QString());
        MyCTCalendar engine;
        QVERIFY(engine.InitConnection(dir.path(), 2100));
        QCOMPARE(engine.leapMonthString(), leap);
        QCOMPARE(engine.LeapMonthOf(2023), 2);
        QCOMPARE(engine.LeapMonthOf(2033), 11);
        // A leap month is given as a negative number: this date lies in the leap month after the
        // second month, hence -2.
        QCOMPARE(fill(engine, 2023, 3, 22).month, -2);
    }

    // For a name the first row of its ID or key wins, as a lookup of the
    // first row gives it.
    void firstNameRowWins()
    {
        QTemporaryDir dir;
        LunarFixture f = standard();
        f.sterm = {{2, QString::fromUtf8("立春")}, {2, QStringLiteral("second")}};
        // Day 1 is composed of a fixed "初" and the name with ID 1, so if the later row won,
        // dayText would end in "second".
        f.cnumber = {{1, QString::fromUtf8("一")}, {1, QStringLiteral("second")}};
        f.choliday = {{QStringLiteral("0101"), QString::fromUtf8("春节")}, {QStringLiteral("0101"), QStringLiteral("second")}};
        QCOMPARE(f.write(dir.path()), QString());
        MyCTCalendar engine;
        QVERIFY(engine.InitConnection(dir.path(), 2100));
        QCOMPARE(fill(engine, 2024, 2, 4).solarTermText, QString::fromUtf8("立春"));
        const LunarDateInfo info = fill(engine, 2024, 2, 10);
        QCOMPARE(info.dayText, QString::fromUtf8("初一"));
        QCOMPARE(info.festivalText, QString::fromUtf8("春节"));
    }

    // The splitting of a festival value is the page's.
    void festivalValueWhole()
    {
        QTemporaryDir dir;
        LunarFixture f = standard();
        f.choliday = {{QStringLiteral("0101"), QString::fromUtf8("春节、元日,新年")}};
        QCOMPARE(f.write(dir.path()), QString());
        MyCTCalendar engine;
        QVERIFY(engine.InitConnection(dir.path(), 2100));
        // The value contains both kinds of separator, and the engine has to return it uncut.
        QCOMPARE(fill(engine, 2024, 2, 10).festivalText, QString::fromUtf8("春节、元日,新年"));
        // A day without a festival row gets empty text, a leap month keeps the caller's.
        QCOMPARE(fill(engine, 2024, 2, 11).festivalText, QString());
        QCOMPARE(fill(engine, 2023, 3, 22).festivalText, kKept);
    }

    // Missing names leave only the fixed parts of the composed texts.
    void missingNames()
    {
        QTemporaryDir dir;
        // Only the lunar row is set, so dates can still be converted while each name lookup finds
        // nothing.
        LunarFixture f;
        f.lunar = {{2100, leap}};
        QCOMPARE(f.write(dir.path()), QString());
        MyCTCalendar engine;
        QVERIFY(engine.InitConnection(dir.path(), 2100));
        LunarDateInfo info = fill(engine, 2024, 2, 10);
        QCOMPARE(info.dayText, QString::fromUtf8("初"));
        // The first month's text is fixed and needs no number name, unlike the second month's
        // below, which shrinks to "月".
        QCOMPARE(info.monthText, QString::fromUtf8("正月"));
        QCOMPARE(info.festivalText, QString());
        info = fill(engine, 2024, 3, 11);   // the second month, day 2
        QCOMPARE(info.dayText, QString::fromUtf8("初"));
        QCOMPARE(info.monthText, QString::fromUtf8("月"));
        QCOMPARE(fill(engine, 2024, 2, 4).solarTermText, QString());
        // The leap eleventh month also comes out whole without a number name.
        QCOMPARE(fill(engine, 2033, 12, 22).monthText, QString::fromUtf8("闰十一月"));
    }

    // Bound keys: a key that reads as SQL is only a key, and the file is
    // opened read only.
    void lookupsAreBoundAndReadOnly()
    {
        QTemporaryDir dir;
        QCOMPARE(standard().write(dir.path()), QString());
        const QString file = QDir(dir.path()).filePath(QStringLiteral("lunar.db"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A copy of the file's bytes, compared at the end to show that none of the statements,
        // loads or reloads changed it.
        const QByteArray bytes = f.readAll();
        f.close();

        MyCTCalendar engine;
        // Set before InitConnection, which either leaves the connection open or closes it after
        // loading depending on this mode.
        engine.setNamesReadPerCall(true);   // keeps the connection open
        QVERIFY(engine.InitConnection(dir.path(), 2100));
        const QString festival = QStringLiteral("select VALUE from choliday where DATA=?");
        QCOMPARE(engine.QueryLunarName(QStringLiteral("choliday"), festival, QStringLiteral("0101")),
                 QString::fromUtf8("春节"));
        // Pasted into the statement, this key would read DATA='x' or '1'='1', which is true for
        // every row, and 春节 would come back. As a bound value it matches no key.
        QCOMPARE(engine.QueryLunarName(QStringLiteral("choliday"), festival, QStringLiteral("x' or '1'='1")),
                 QString());
        QCOMPARE(engine.QueryLunarName(QStringLiteral("sterm"), QStringLiteral("insert into sterm values (?, 'x')"), 7),
                 QString());
        // Shows that the insert above added nothing. The lookup returns the first column as text,
        // so the count arrives as "0".
        QCOMPARE(engine.QueryLunarName(QStringLiteral("sterm"), QStringLiteral("select count(*) from sterm where ID=?"), 7),
                 QStringLiteral("0"));
        QCOMPARE(engine.QueryLunarName(QStringLiteral("sterm"), QStringLiteral("delete from sterm where ID=?"), 0),
                 QString());
        // The expected name stands in the row with ID 0, the one the delete statement named, so
        // that row must still be there.
        QCOMPARE(fill(engine, 2024, 12, 25).solarTermText, QString::fromUtf8("小寒"));
        QVERIFY(QSqlDatabase::contains(QStringLiteral("lunar")));

        // Two engines at once: the second gets a connection of its own.
        MyCTCalendar second;
        // The first engine still holds the name "lunar". Adding a connection under a name in use
        // makes Qt drop the old one, so sharing it would break the first engine, which is queried
        // again below.
        QVERIFY(second.InitConnection(dir.path(), 2100));
        QCOMPARE(fill(second, 2024, 2, 10).festivalText, QString::fromUtf8("春节"));
        QCOMPARE(fill(engine, 2024, 2, 10).festivalText, QString::fromUtf8("春节"));

        engine.InitConnection(dir.path(), 2100);   // a reload keeps working
        QCOMPARE(fill(engine, 2024, 2, 4).solarTermText, QString::fromUtf8("立春"));
        engine.setNamesReadPerCall(false);
        engine.InitConnection(dir.path(), 2100);
        // Back in the default mode, the reload has to close the connection that the earlier mode
        // kept open, though the engine itself is still alive.
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("lunar")));
        QCOMPARE(fill(engine, 2024, 2, 4).solarTermText, QString::fromUtf8("立春"));

        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
        // Checked while both engines exist, so a journal or other side file next to the database
        // would be seen.
        QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("lunar.db")});
    }

    // After the load, a lookup opens the file for that one statement.
    void queryAfterLoad()
    {
        QTemporaryDir dir;
        QCOMPARE(standard().write(dir.path()), QString());
        MyCTCalendar engine;
        QCOMPARE(engine.QueryLunarName(QStringLiteral("sterm"), QStringLiteral("select VALUE from sterm where ID=?"), 0),
                 QString());   // no folder yet
        QVERIFY(engine.InitConnection(dir.path(), 2100));
        QCOMPARE(engine.QueryLunarName(QStringLiteral("sterm"), QStringLiteral("select VALUE from sterm where ID=?"), 23),
                 QString::fromUtf8("冬至"));
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("lunar")));
    }

    // The no-data texts are translated.
    void noDataTranslated_data()
    {
        // QtTest pairs this function with noDataTranslated by the _data suffix and runs that test
        // once per row. QFETCH finds the columns by these names, so both places must agree.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("unknown");
        QTest::addColumn<QString>("noData");
        QTest::newRow("lang_CH") << "lang_CH" << QString::fromUtf8("未知") << QString::fromUtf8("无数据");
        QTest::newRow("lang_TC") << "lang_TC" << QString::fromUtf8("未知") << QString::fromUtf8("無資料");
        // The capitals differ from the source texts "unknown" and "no data", so this row too fails
        // if no translation is in effect.
        QTest::newRow("lang_EN") << "lang_EN" << "Unknown" << "No data";
    }
    void noDataTranslated()
    {
        QFETCH(QString, language);
        QFETCH(QString, unknown);
        QFETCH(QString, noData);
        QTranslator translator;
        QVERIFY(translator.load(installPath(QStringLiteral("language/") + language)));
        QCoreApplication::installTranslator(&translator);
        // Takes the translator out before it is destroyed, also after a failed check, so that
        // later tests get the untranslated texts.
        auto remove = qScopeGuard([&] { QCoreApplication::removeTranslator(&translator); });
        QTemporaryDir dir;
        QCOMPARE(standard().write(dir.path()), QString());
        MyCTCalendar engine;
        QVERIFY(engine.InitConnection(dir.path(), 2100));
        // The file loads normally, but 2100 is the exclusive bound, so this date gets the no-data
        // texts.
        const LunarDateInfo info = fill(engine, 2100, 1, 1);
        QCOMPARE(info.dayText, unknown);
        QCOMPARE(info.monthText, noData);
    }

    // The error log lies in the log folder below the data folder.
    void errorLog()
    {
        QTemporaryDir data, cwd;
        // The data path and the working directory belong to the whole process, so both are saved
        // here and put back by the guard.
        const QString savedData = appDataPath;
        const QString savedCwd = QDir::currentPath();
        appDataPath = data.path();
        QVERIFY(QDir::setCurrent(cwd.path()));
        auto back = qScopeGuard([&] {
            appDataPath = savedData;
            QDir::setCurrent(savedCwd);
        });
        MyCTCalendar::WriteErrorLog(QStringLiteral("first"), QString::fromUtf8("二"));
        // The second call checks that entries are appended and that the first one survives.
        MyCTCalendar::WriteErrorLog(QStringLiteral("again"), QStringLiteral("and again"));
        QFile log(QDir(data.path()).filePath(QStringLiteral("log/mycalendar.log")));
        // The test does not create the log folder, so a successful open also shows that
        // WriteErrorLog made it.
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'));
        // Two entries of three lines each, the time and the two texts, plus the empty piece that
        // split() yields after the last line break.
        QCOMPARE(lines.size(), 7);
        QVERIFY(lines[0].startsWith(QStringLiteral("Error time: ")));
        // "Error time: " is 12 characters long, so the rest of the line is the time stamp.
        const QString stamp = lines[0].mid(12);
        QVERIFY2(QDateTime::fromString(stamp, Qt::TextDate).isValid(), qPrintable(stamp));
        QCOMPARE(lines[1], QStringLiteral("first"));
        QCOMPARE(lines[2], QString::fromUtf8("二"));
        QVERIFY(lines[3].startsWith(QStringLiteral("Error time: ")));
        QCOMPARE(lines[4], QStringLiteral("again"));
        QCOMPARE(lines[5], QStringLiteral("and again"));
        QCOMPARE(lines[6], QString());
        // A log written by a relative path would have landed in the working directory.
        QCOMPARE(folderEntries(cwd.path()), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestLunarNames)
#include "tst_lunarNames.moc"
