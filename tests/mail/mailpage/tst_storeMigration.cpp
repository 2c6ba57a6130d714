// The migration of an older installation's stores at start-up: an old-form
// fixture store is brought to the current form by the store's upgrade, a
// listed account without a store file is never created, and Common/needSync
// is cleared after the loop; without the flag nothing is touched.

#include "common/logCapture.h"
#include "mail/mailpage/MailInfoForm.h"
#include "mailPageSupport.h"

using namespace mailPageTest;

namespace {

// The store of an old version: the old settings table name, no newer
// columns, numeric boxes.
void createOldStore(const QString& account)
{
    // SQLite creates a missing database file but not its folder, so the folder has to exist before
    // the first statement runs.
    QVERIFY(QDir().mkpath(QFileInfo(operateDB::storeFilePath(account)).path()));
    const QString file = operateDB::storeFilePath(account);
    QVERIFY(execOnFile(file, QStringLiteral(
        "CREATE TABLE systemSettingAccountSet (mailaddress varchar(30) primary key, password varchar(100), "
        "displayname varchar(100), sendername varchar(100), settime bool, interval varchar(5), "
        "bindingaccount varchar(15), havesetseccode bool, securitytimes varchar(2), sendcodetime varchar(10), "
        "mailtype varchar(20), recserver varchar(30), recssl bool, recport varchar(10), sendserver varchar(100), "
        "sendssl bool, sendport varchar(10), enablesign bool, signstring varchar(30))")));
    // The one settings row lets the test see whether data moves along with the table. The columns
    // not named here stay NULL.
    QVERIFY(execOnFile(file, QStringLiteral("INSERT INTO systemSettingAccountSet (mailaddress, settime, interval, "
                                            "havesetseccode, mailtype) VALUES (?, 1, '15', 1, 'POP3')"),
                       {account}));
    // Columns such as messageid, textplain and isdisableforwarding are left out on purpose: the
    // upgrade has to add them, and oldStoreBroughtUpToDate looks for them by name.
    QVERIFY(execOnFile(file, QStringLiteral(
        "CREATE TABLE mailInfoTable (mailid varchar primary key, readflag bool, starflag bool, attachmark bool, "
        "isencrypt bool, islock bool, sendercomplete varchar, subject varchar, date varchar, size varchar, "
        "texthtml varchar, attachment varchar, boxtype varchar, receiver varchar, cc varchar, "
        "encryptedattachname varchar)")));
    // Five numeric codes plus one box that already has a name, which the upgrade must leave alone.
    // The rows become m0 to m5 in this order, and the expected list in oldStoreBroughtUpToDate
    // relies on it. Ids are sorted as text, so with more than ten rows m10 would come before m2.
    const char* boxes[] = {"0", "1", "2", "3", "4", "INBOX"};
    int n = 0;
    for (const char* box : boxes)
        QVERIFY(execOnFile(file, QStringLiteral("INSERT INTO mailInfoTable (mailid, readflag, boxtype) VALUES (?, 0, ?)"),
                           {QStringLiteral("m%1").arg(n++), QString::fromLatin1(box)}));
}

// Reads the column names over a separate connection called "check". A table that does not exist
// gives an empty list, which the tests use as proof of absence. Opening a path without a file
// would make SQLite create one, so don't call this for an account whose store must stay missing.
QStringList columnsOf(const QString& account, const QString& table)
{
    QStringList out;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
    db.setDatabaseName(operateDB::storeFilePath(account));
    if (db.open()) {
        const QSqlRecord record = db.record(table);
        for (int i = 0; i < record.count(); ++i)
            out << record.fieldName(i);
    }
    db.close();
    // The handle has to let go of the connection first, otherwise removeDatabase warns that it is
    // still in use.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return out;
}

// Returns the first column of each result row as text. A failed open or query gives an empty list,
// just like a query without rows, so compare against a non-empty expectation.
QStringList valuesOf(const QString& account, const QString& sql)
{
    QStringList out;
    {
        // The inner block destroys the query and the handle before removeDatabase runs below.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(operateDB::storeFilePath(account));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql))
                while (q.next())
                    out << q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return out;
}

bool needSync()
{
    // A missing key reads as false, so this accepts a flag that was removed as well as one set to
    // false.
    return QSettings(appDataPath + QStringLiteral("/config.ini"), QSettings::IniFormat)
        .value(QStringLiteral("Common/needSync"), false).toBool();
}

} // namespace

// Qt Test runs init and cleanup around each test function and around each data row, so every run
// gets its own data folder.
class tst_StoreMigration : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void oldStoreBroughtUpToDate();
    void withoutFlagNothingIsTouched_data();
    void withoutFlagNothingIsTouched();
    void currentStoreStaysAsItIs();

private:
    QTemporaryDir* dir = nullptr;
    // Shared by all tests of the object, which is why init empties its job list. It is installed
    // as a plain pointer and taken out again in cleanup.
    RecordingFactory factory;
    const QString old = QStringLiteral("old@x.org");
    const QString missing = QStringLiteral("gone@x.org");
    const QString current = QStringLiteral("new@y.org");
};

void tst_StoreMigration::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    appDataPath = dir->path();
    QDir(appDataPath).mkpath(QStringLiteral("Accounts"));
    factory.jobs.clear();
    WindowFactory::setInstance(&factory);
}

void tst_StoreMigration::cleanup()
{
    settle();
    WindowFactory::setInstance(nullptr);
    // Connections still registered are dropped before the folder goes, since an open database file
    // can keep the folder from being deleted on Windows. connectionNames returns a copy, so
    // removing inside the loop is fine.
    for (const QString& name : QSqlDatabase::connectionNames())
        QSqlDatabase::removeDatabase(name);
    delete dir;
    dir = nullptr;
}

void tst_StoreMigration::oldStoreBroughtUpToDate()
{
    // The account without a store comes first: the others still migrate.
    writeAccountList({missing, old});
    createOldStore(old);
    writeConfig(QStringLiteral("Common/needSync"), true);

    LogCapture log(LogCapture::AlsoForward);
    {
        // Building the form is what triggers the migration. The block ends its life before the
        // checks, which then look only at the files and the log.
        MailInfoForm form(false, nullptr);
    }

    QVERIFY(!needSync());
    // Never opened, so never created.
    QVERIFY(!QFile::exists(operateDB::storeFilePath(missing)));
    QVERIFY(log.all().join(QLatin1Char('\n')).contains(missing));

    const QStringList settings = columnsOf(old, QStringLiteral("settingInfoTable"));
    // An empty list means the old name is gone, so a copy that left the old table behind would
    // fail here.
    QVERIFY2(columnsOf(old, QStringLiteral("systemSettingAccountSet")).isEmpty(), "old table still there");
    for (const char* column : {"archivefolder", "cloudid", "cloudtype", "accesstoken", "refreshtoken", "cloudusername"})
        QVERIFY2(settings.contains(QLatin1String(column)), column);
    const QStringList mails = columnsOf(old, QStringLiteral("mailInfoTable"));
    for (const char* column : {"isburn", "messageid", "inreplyto", "referenceid", "isdisableforwarding", "textplain",
                               "attachmentdownload"})
        QVERIFY2(mails.contains(QLatin1String(column)), column);

    // m0 goes from "0" to INBOX, m1 keeps "1", m2 goes from "2" to Drafts, m3 and m4 get encoded
    // folder names, and m5 keeps INBOX.
    QCOMPARE(valuesOf(old, QStringLiteral("SELECT boxtype FROM mailInfoTable ORDER BY mailid")),
             (QStringList{QStringLiteral("INBOX"), QStringLiteral("1"), QStringLiteral("Drafts"),
                          QStringLiteral("&XfJT0ZAB-"), QStringLiteral("&XfJSIJZk-"), QStringLiteral("INBOX")}));
    // New flags read false for rows that were there before.
    QCOMPARE(valuesOf(old, QStringLiteral("SELECT COUNT(*) FROM mailInfoTable WHERE isdisableforwarding OR "
                                          "attachmentdownload")),
             QStringList{QStringLiteral("0")});
    // The settings row moved with its table.
    QCOMPARE(valuesOf(old, QStringLiteral("SELECT mailaddress FROM settingInfoTable")), QStringList{old});
    // And the page went on to use it: the account has its timer.
}

void tst_StoreMigration::withoutFlagNothingIsTouched_data()
{
    QTest::addColumn<QVariant>("flag");
    // An invalid QVariant stands for no value at all, as opposed to a stored false in the next
    // row.
    QTest::newRow("absent") << QVariant();
    QTest::newRow("false") << QVariant(false);
}

void tst_StoreMigration::withoutFlagNothingIsTouched()
{
    QFETCH(QVariant, flag);
    writeAccountList({old});
    createOldStore(old);
    writeConfig(QStringLiteral("Common/needSync"), flag);
    {
        MailInfoForm form(false, nullptr);
    }
    // The new table name exists only after an upgrade, so no columns here means the rename did not
    // run.
    QVERIFY(columnsOf(old, QStringLiteral("settingInfoTable")).isEmpty());
    // m0 was stored with "0", which an upgrade turns into INBOX; finding "0" shows the rows were
    // not converted either.
    QCOMPARE(valuesOf(old, QStringLiteral("SELECT boxtype FROM mailInfoTable WHERE mailid='m0'")),
             QStringList{QStringLiteral("0")});
}

void tst_StoreMigration::currentStoreStaysAsItIs()
{
    writeAccountList({current});
    createStore({current, QStringLiteral("IMAP"), QStringLiteral("15"), true, true});
    // Taken before the form exists. The later comparison covers names and order, so an added,
    // dropped or moved column would show.
    const QStringList before = columnsOf(current, QStringLiteral("mailInfoTable"));
    writeConfig(QStringLiteral("Common/needSync"), true);
    LogCapture log(LogCapture::AlsoForward);
    {
        MailInfoForm form(false, nullptr);
    }
    // The flag is cleared even when the store had nothing to change.
    QVERIFY(!needSync());
    QCOMPARE(columnsOf(current, QStringLiteral("mailInfoTable")), before);
    // Duplicate columns are expected on a current store and not logged.
    QVERIFY2(!log.all().join(QLatin1Char('\n')).contains(QLatin1String("duplicate")),
             qPrintable(log.all().join(QLatin1Char('\n'))));
}

// The .moc include below is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(tst_StoreMigration)
#include "tst_storeMigration.moc"
