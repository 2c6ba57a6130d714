// The tables of a new store, column by column, and the upgrade of a store
// written by an older version.
#include "storeTestSupport.h"

#include <QDir>
#include <QFile>

using namespace storeTest;

namespace {

// Order and spelling both count, because the result is compared as a whole list with what
// RawStore::tableInfo returns. Splitting at commas works only while no type contains one: an entry
// such as decimal(10,2) would be torn in two.
QStringList expected(const QString& columns)
{
    // "name type[ pk]" entries separated by commas
    QStringList out;
    for (const QString& part : columns.split(QLatin1Char(',')))
        out << part.trimmed();
    return out;
}

// The comparison is case-sensitive, so allowplain must stay BOOL here while the other flags are
// bool. Keep the comma at the end of a literal when adding a column, since adjacent literals are
// joined without a separator.
const char settingMail[] =
    "mailaddress varchar(30) pk, password varchar(100), displayname varchar(100),"
    "sendername varchar(100), settime bool, interval varchar(5), bindingaccount varchar(15),"
    "havesetseccode bool, securitytimes varchar(2), sendcodetime varchar(10),"
    "mailtype varchar(20), recserver varchar(30), recssl bool, recport varchar(10),"
    "sendserver varchar(100), sendssl bool, sendport varchar(10), enablesign bool,"
    "signstring varchar(30), archivefolder varchar(10), blacklist varchar(10),"
    "cloudid varchar(30), cloudtype varchar(30), accesstoken varchar(30),"
    "refreshtoken varchar(30), cloudusername varchar(30), allowplain BOOL";
// A Gmail store has no password, mail type, server or cloud account columns, and displayname and
// sendername are declared varchar(20) instead of varchar(100).
const char settingGmail[] =
    "mailaddress varchar(30) pk, accesstoken varchar(100), refreshtoken varchar(100),"
    "displayname varchar(20), sendername varchar(20), settime bool, interval varchar(5),"
    "bindingaccount varchar(15), havesetseccode bool, securitytimes varchar(2),"
    "sendcodetime varchar(10), enablesign bool, signstring varchar(30),"
    "archivefolder varchar(10), blacklist varchar(10), allowplain BOOL";
const char mailMail[] =
    "mailid varchar(30) pk, readflag bool, starflag bool, attachmark bool,"
    "sendernick varchar(20), subject varchar(40), date varchar(40), size varchar(40),"
    "isencrypt bool, receiver varchar(40), cc varchar(40), bcc varchar(40),"
    "textplain varchar(40), content varchar(40), attachment varchar(255),"
    "sendercomplete varchar(40), isnormalmail bool, islock bool, boxtype varchar(10),"
    "encryptedattachname varchar(10), quickreplycontent varchar(10), isdecryptfail bool,"
    "isburn bool, isdisableforwarding bool, messageid varchar(20), inreplyto varchar(20),"
    "referenceid varchar(20), attachmentdownload bool";
// Differs from mailMail by isimportant and attachmentid, and by messageid, which is varchar(10)
// and stands before isdecryptfail. A column in another place already fails the comparison.
const char mailGmail[] =
    "mailid varchar(30) pk, readflag bool, starflag bool, attachmark bool,"
    "sendernick varchar(20), subject varchar(40), date varchar(40), size varchar(40),"
    "isencrypt bool, receiver varchar(40), cc varchar(40), bcc varchar(40),"
    "textplain varchar(40), content varchar(40), attachment varchar(255),"
    "sendercomplete varchar(40), isnormalmail bool, islock bool, boxtype varchar(10),"
    "isimportant bool, encryptedattachname varchar(10), quickreplycontent varchar(10),"
    "attachmentid varchar(10), messageid varchar(10), isdecryptfail bool, isburn bool,"
    "isdisableforwarding bool, inreplyto varchar(20), referenceid varchar(20),"
    "attachmentdownload bool";
const char contacts[] =
    "dataid varchar(5) pk, important bool, friendnickname varchar(10), friendmail varchar(20),"
    "usermail varchar(20), portrait varchar(20), friendnamepinyin varchar(20)";
const char calendar[] =
    "appointmentid varchar(5) pk, startdate varchar(10), starttime varchar(10),"
    "remindcontent varchar(10), createtime varchar(10), mailid varchar(10), state bool,"
    "usermail varchar(10)";

// The store of an older version: legacy settings table name, fewer columns,
// numeric boxes. Written with plain SQL, as those versions did.
void writeOldStore(const QString& address, bool withBlacklist)
{
    // The folder must exist before RawStore opens the database, because SQLite creates a missing
    // file but not a missing directory. The address serves as the folder name unchanged, so pass
    // only one that accountFolderName would not alter.
    QDir().mkpath(appDataPath + "/Accounts/" + address);
    RawStore raw(address);
    // A failing QVERIFY returns from this helper only; the calling test is marked as failed but
    // runs on with a half-written store. The %1 takes the optional blacklist column or nothing,
    // and the statement is valid either way.
    QVERIFY(raw.exec(QStringLiteral(
        "create table systemSettingAccountSet (mailaddress varchar(30) primary key,"
        "password varchar(100),displayname varchar(100),sendername varchar(100),settime bool,"
        "interval varchar(5),bindingaccount varchar(15),havesetseccode bool,"
        "securitytimes varchar(2),sendcodetime varchar(10),mailtype varchar(20),"
        "recserver varchar(30),recssl bool,recport varchar(10),sendserver varchar(100),"
        "sendssl bool,sendport varchar(10),enablesign bool,signstring varchar(30)%1)")
                         .arg(withBlacklist ? ",blacklist varchar(10)" : "")));
    // textplain, isburn, messageid, inreplyto, referenceid, isdisableforwarding and
    // attachmentdownload are absent, and these are the columns olderStoreUpgraded looks for
    // afterwards. Adding one here would take away what that check proves.
    QVERIFY(raw.exec(
        "create table mailInfoTable (mailid varchar(30) primary key,readflag bool,starflag bool,"
        "attachmark bool,sendernick varchar(20),subject varchar(40),date varchar(40),"
        "size varchar(40),isencrypt bool,receiver varchar(40),cc varchar(40),bcc varchar(40),"
        "content varchar(40),attachment varchar(255),sendercomplete varchar(40),"
        "isnormalmail bool,islock bool,boxtype varchar(10),encryptedattachname varchar(10),"
        "quickreplycontent varchar(10),isdecryptfail bool)"));
    QVERIFY(raw.exec("create table contactInfoTable (dataid varchar(5) primary key,"
                     "important bool,friendnickname varchar(10),friendmail varchar(20),"
                     "usermail varchar(20),portrait varchar(20),friendnamepinyin varchar(20))"));
    QVERIFY(raw.exec("create table calendarInfoTable (appointmentid varchar(5) primary key,"
                     "startdate varchar(10),starttime varchar(10),remindcontent varchar(10),"
                     "createtime varchar(10),mailid varchar(10),state bool,usermail varchar(10))"));
    // olderStoreUpgraded reads recserver and mailtype back from settingInfoTable, so this row
    // shows whether the settings survive the rename of their table.
    QVERIFY(raw.exec("INSERT INTO systemSettingAccountSet (mailaddress,password,mailtype,"
                     "recserver) VALUES (?,?,?,?)",
                     {address, "c2VhbGVk", "POP", "pop.example.org"}));
    // The values are mail ID, read flag and box. Boxes 0, 2, 3 and 4 get a name in the upgrade,
    // while Archive and 7 must come through unchanged. The IDs sort in list order, which the
    // expected names in olderStoreUpgraded rely on.
    const QList<QVariantList> mails = {
        {"m0", 0, "0"}, {"m1", 1, "2"}, {"m2", 0, "3"}, {"m3", 1, "4"}, {"m4", 0, "Archive"},
        {"m5", 0, "7"}};
    for (const QVariantList& m : mails) {
        QVERIFY(raw.exec("INSERT INTO mailInfoTable (mailid,readflag,boxtype,sendercomplete,"
                         "subject,content) VALUES (?,?,?,?,?,?)",
                         {m[0], m[1], m[2], "a<a@x.org>", "old " + m[0].toString(), "<p>body</p>"}));
    }
}

} // namespace

// Qt Test runs the private slots in the order of declaration, and a slot ending in _data supplies
// the rows for its namesake. The directory is shared by the whole run, so a new test needs an
// address of its own to get a fresh store.
class TestStoreSchema : public QObject
{
    Q_OBJECT
    std::unique_ptr<LogCapture> m_log;   // what the store logs during one test function
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        appDataPath = m_dir.path();
    }
    // Runs before each test function and again before each data row, so a message found in m_log
    // was logged by the current row and not by an earlier one.
    void init()
    {
        m_log = std::make_unique<LogCapture>();
    }
    // Ends the capture before the next init. Without it the assignment there would build the new
    // capture while the old one was still alive.
    void cleanup() { m_log.reset(); }

    // The four rows of a store kind use the same address, so from the second one on
    // createAccountStore meets a store that already exists and must still succeed and log its
    // message.
    void newStoreTables_data()
    {
        QTest::addColumn<bool>("gmail");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("columns");
        QTest::newRow("pop/imap settings") << false << settingTableName << settingMail;
        QTest::newRow("pop/imap mails") << false << mailTableName << mailMail;
        QTest::newRow("pop/imap contacts") << false << contactTableName << contacts;
        QTest::newRow("pop/imap calendar") << false << calendarTableName << calendar;
        QTest::newRow("gmail settings") << true << settingTableName << settingGmail;
        QTest::newRow("gmail mails") << true << mailTableName << mailGmail;
        QTest::newRow("gmail contacts") << true << contactTableName << contacts;
        QTest::newRow("gmail calendar") << true << calendarTableName << calendar;
    }
    void newStoreTables()
    {
        QFETCH(bool, gmail);
        QFETCH(QString, table);
        QFETCH(QString, columns);
        const QString address = gmail ? QStringLiteral("someone@gmail.com")
                                      : QStringLiteral("someone@example.org");
        QVERIFY(operateDB().createAccountStore(address, gmail));
        QVERIFY(QFile::exists(appDataPath + "/Accounts/" + address + "/AccountDB"));
        QVERIFY(m_log->any("create AccountDB success"));
        RawStore raw(address);
        QCOMPARE(raw.tableInfo(table), expected(columns));
        // Exactly the four tables.
        QCOMPARE(raw.value("SELECT count(*) FROM sqlite_master WHERE type='table'").toInt(), 4);
    }

    // The position in the list is checked as well as the text: settings come first and the
    // calendar last. The SQL says primary key where tableInfo reports pk.
    void createStatementsText()
    {
        const QStringList statements = operateDB::createTableStatements(false);
        QCOMPARE(statements.size(), 4);
        QVERIFY(statements[0].startsWith("create table settingInfoTable (mailaddress varchar(30) primary key,password varchar(100),"));
        QVERIFY(statements[3].startsWith("create table calendarInfoTable ("));
    }

    // The second call passes the opposite store kind. The mail table must keep the rows and
    // columns of the first call, so neither a fresh table nor Gmail columns such as isimportant
    // may appear.
    void creatingTwiceKeepsRows()
    {
        const QString address = QStringLiteral("twice@example.org");
        operateDB store;
        QVERIFY(store.createAccountStore(address, false));
        RawStore raw(address);
        QVERIFY(raw.exec("INSERT INTO settingInfoTable (mailaddress, interval) VALUES (?, '7')",
                         {address}));
        QVERIFY(raw.exec("INSERT INTO mailInfoTable (mailid, subject) VALUES ('k', 'kept')"));
        QVERIFY(store.createAccountStore(address, true));   // even with the other kind
        QCOMPARE(raw.value("SELECT interval FROM settingInfoTable").toString(), QStringLiteral("7"));
        QCOMPARE(raw.value("SELECT subject FROM mailInfoTable").toString(), QStringLiteral("kept"));
        QCOMPARE(raw.tableInfo(mailTableName), expected(mailMail));
    }

    // Works in an empty subfolder because m_dir already holds the stores of earlier tests.
    // AllEntries also lists directories, so even an empty Accounts folder would be noticed.
    void emptyAddressCreatesNothing()
    {
        appDataPath = m_dir.filePath("nothing");
        QDir().mkpath(appDataPath);
        QVERIFY(!operateDB().createAccountStore(QString(), false));
        QVERIFY(QDir(appDataPath).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
        appDataPath = m_dir.path();
    }

    // Slash, backslash and percent are encoded, and so is a dot at the very start. For ../../etc
    // the first dot becomes %2E, the second stays, both slashes become %2F and the inner dots
    // stay, which gives %2E.%2F..%2Fetc.
    void accountFolderName_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("folder");
        QTest::newRow("ordinary") << "first.last+tag@example.org" << "first.last+tag@example.org";
        QTest::newRow("unicode and blanks") << QString::fromUtf8("\xe7\x8e\x8b x@example.cn")
                                            << QString::fromUtf8("\xe7\x8e\x8b x@example.cn");
        QTest::newRow("slash") << "a/b@x.org" << "a%2Fb@x.org";
        QTest::newRow("percent") << "a%2Fb@x.org" << "a%252Fb@x.org";
        QTest::newRow("parent") << "../../etc" << "%2E.%2F..%2Fetc";
        QTest::newRow("dot dot") << ".." << "%2E.";
        QTest::newRow("backslash") << "a\\b@x.org" << "a%5Cb@x.org";
    }
    void accountFolderName()
    {
        QFETCH(QString, address);
        QFETCH(QString, folder);
        QCOMPARE(operateDB::accountFolderName(address), folder);
    }

    void unsafeAddressStaysInsideAccounts()
    {
        const QString address = QStringLiteral("../escape@x.org");
        QVERIFY(operateDB().createAccountStore(address, false));
        QVERIFY(!QFile::exists(appDataPath + "/escape@x.org"));
        QVERIFY(QFile::exists(appDataPath + "/Accounts/%2E.%2Fescape@x.org/AccountDB"));
        // The store and, while it is open, its log and log index.
        QCOMPARE(QDir(appDataPath + "/Accounts/%2E.%2Fescape@x.org").entryList(QDir::Files, QDir::Name),
                 (QStringList{"AccountDB", "AccountDB-shm", "AccountDB-wal"}));
    }

    // SQLite does not enforce the length in varchar(n). The content is 5007 characters, 5000 plus
    // the two p tags, in a column declared varchar(40), and 300 characters go into a varchar(10);
    // both must come back uncut.
    void longValueStoredWhole()
    {
        const QString address = QStringLiteral("long@example.org");
        operateDB store;
        QVERIFY(store.createAccountStore(address, false));
        mail_message m;
        resetMailMessageForReceive(m, QStringLiteral("long-1"));
        m.qstrMailSenderComplete = QStringLiteral("a<a@x.org>");
        m.qstrMailContent = QStringLiteral("<p>%1</p>").arg(QString(5000, QChar('x')));
        m.qstrMailEncryptedAttachName = QString(300, QChar('e'));   // declared varchar(10)
        QVERIFY(store.insertMailIntoLocalDB(m, address, "insert failed:"));
        const QSqlRecord r = store.getMailRecordByMailID(address, "long-1");
        QCOMPARE(r.value("content").toString(), m.qstrMailContent);
        QCOMPARE(r.value("encryptedattachname").toString(), m.qstrMailEncryptedAttachName);
    }

    // Follows one old store through the upgrade and then uses it normally. The blacklist column is
    // missing at the start, so the list saved near the end needs it to be added on the way.
    void olderStoreUpgraded()
    {
        const QString address = QStringLiteral("old@example.org");
        writeOldStore(address, false);
        operateDB store;
        store.upgradeLocalStore(address);
        QVERIFY(m_log->any("enter add new field"));
        QVERIFY(m_log->any("exit add new field"));

        RawStore raw(address);
        // The settings table under its current name, with its row and the new columns.
        QCOMPARE(raw.value("SELECT count(*) FROM sqlite_master WHERE name='systemSettingAccountSet'").toInt(), 0);
        QCOMPARE(raw.value("SELECT recserver FROM settingInfoTable").toString(),
                 QStringLiteral("pop.example.org"));
        // Columns added by the upgrade have a type without a length, such as cloudid varchar,
        // where a new store has cloudid varchar(30). The call to contains compares whole entries,
        // so the strings below must match that spelling exactly.
        const QStringList settings = raw.tableInfo(settingTableName);
        for (const char* c : {"archivefolder varchar", "cloudid varchar", "cloudtype varchar",
                              "accesstoken varchar", "refreshtoken varchar", "cloudusername varchar",
                              "allowplain BOOL"})
            QVERIFY2(settings.contains(QLatin1String(c)), c);
        // No consent to an unencrypted connection for an upgraded account,
        // until the user gives it.
        QCOMPARE(raw.value("SELECT allowplain FROM settingInfoTable"), QVariant(0));
        QVERIFY(!store.allowsUnencryptedConnection(address));
        QVERIFY(store.setAllowUnencryptedConnection(address, true));
        QVERIFY(store.allowsUnencryptedConnection(address));
        QVERIFY(store.setAllowUnencryptedConnection(address, false));
        QVERIFY(!store.allowsUnencryptedConnection(address));
        const QStringList mails = raw.tableInfo(mailTableName);
        for (const char* c : {"isburn bool", "messageid varchar", "inreplyto varchar",
                              "referenceid varchar", "isdisableforwarding BOOL", "textplain varchar",
                              "attachmentdownload BOOL"})
            QVERIFY2(mails.contains(QLatin1String(c)), c);
        // Added at the end, so old columns keep their place.
        QCOMPARE(mails.first(), QStringLiteral("mailid varchar(30) pk"));
        QCOMPARE(mails.last(), QStringLiteral("attachmentdownload BOOL"));

        // Numeric boxes renamed; others untouched.
        const QList<QVariantList> rows =
            raw.rows("SELECT mailid, boxtype, isdisableforwarding, attachmentdownload, textplain,"
                     " subject FROM mailInfoTable ORDER BY mailid");
        QCOMPARE(rows.size(), 6);
        // Expected names by position, matching m0 to m5 through the ORDER BY above. Box 0 becomes
        // INBOX and box 2 becomes Drafts; 3 and 4 become the two names that start with an
        // ampersand.
        const QStringList boxes = {"INBOX", "Drafts", "&XfJT0ZAB-", "&XfJSIJZk-", "Archive", "7"};
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i][1].toString(), boxes[i]);
            QCOMPARE(rows[i][2], QVariant(0));          // defaults of the two added flags
            QCOMPARE(rows[i][3], QVariant(0));
            QVERIFY(rows[i][4].isNull());
            QCOMPARE(rows[i][5].toString(), "old " + rows[i][0].toString());
        }

        // The upgraded store takes today's operations.
        mail_message m;
        resetMailMessageForReceive(m, QStringLiteral("new-1"));
        m.qstrMailSenderComplete = QStringLiteral("b<b@x.org>");
        m.qstrMailTextPlain = QStringLiteral("plain");
        QVERIFY(store.insertMailIntoLocalDB(m, address, "insert failed:"));
        store.saveBlackListToLocalDB(address, QStringLiteral("spam@x.org,junk@y.org"));
        QCOMPARE(store.getVariantFromLocalDB(address, settingTableName, "blacklist").toString(),
                 QStringLiteral("spam@x.org,junk@y.org"));
        QCOMPARE(store.getVariantFromLocalDB(address, settingTableName, "mailtype").toString(),
                 QStringLiteral("POP"));
    }

    // A store the upgrade never ran on still gets the counters' index, and
    // the index leaves the tables as they were.
    void neverUpgradedStoreGetsCounterIndex()
    {
        // There is no call to upgradeLocalStore here. The ordinary read through the store is what
        // brings the index, so the raw checks have to stay on either side of that read.
        const QString address = QStringLiteral("plain-old@example.org");
        writeOldStore(address, true);
        RawStore raw(address);
        const QStringList before = raw.tableInfo(mailTableName);
        QCOMPARE(raw.value("SELECT count(*) FROM sqlite_master WHERE type='index' AND name='mailInfoTable_box_read'").toInt(), 0);
        operateDB store;
        QCOMPARE(store.getStringListBySql(address, "SELECT mailid FROM mailInfoTable WHERE boxtype=?", {"0"}),
                 QStringList{"m0"});
        QCOMPARE(raw.value("SELECT count(*) FROM sqlite_master WHERE type='index' AND name='mailInfoTable_box_read'").toInt(), 1);
        QCOMPARE(raw.tableInfo(mailTableName), before);
    }

    void upgradeTwiceChangesNothingMore()
    {
        const QString address = QStringLiteral("again@example.org");
        writeOldStore(address, true);
        operateDB store;
        store.upgradeLocalStore(address);
        RawStore raw(address);
        const QStringList mails = raw.tableInfo(mailTableName);
        const QStringList settings = raw.tableInfo(settingTableName);
        // Drops the messages of the first run, which would otherwise be counted below.
        m_log->clear();
        store.upgradeLocalStore(address);
        QCOMPARE(raw.tableInfo(mailTableName), mails);
        QCOMPARE(raw.tableInfo(settingTableName), settings);
        // Existing columns are silent; only the missing legacy table is reported.
        int failures = 0;
        // A matching line adds 1, another adds 0. The one expected failure concerns
        // systemSettingAccountSet, which the first run already renamed; a higher count would mean
        // that more than this is reported.
        for (const QString& line : m_log->all())
            failures += line.contains("queryfailed:");
        QCOMPARE(failures, 1);
    }

    // A new store already has the columns the upgrade adds, with lengths such as cloudid
    // varchar(30). Comparing the full lists shows that none is added twice, moved or given another
    // type.
    void upgradeOnCurrentStoreKeepsSchema()
    {
        const QString address = QStringLiteral("current@example.org");
        operateDB store;
        QVERIFY(store.createAccountStore(address, false));
        store.upgradeLocalStore(address);
        RawStore raw(address);
        QCOMPARE(raw.tableInfo(mailTableName), expected(mailMail));
        QCOMPARE(raw.tableInfo(settingTableName), expected(settingMail));
    }

    // Renaming the table by hand gives a store with the current table name but no blacklist
    // column. The first write then fails and logs setlocdbfail--, yet the value must be there
    // after this single call.
    void blacklistColumnAddedOnFirstWrite()
    {
        const QString address = QStringLiteral("noblack@example.org");
        writeOldStore(address, false);
        RawStore raw(address);
        QVERIFY(raw.exec("ALTER TABLE systemSettingAccountSet RENAME TO settingInfoTable"));
        QVERIFY(!raw.tableInfo(settingTableName).join(',').contains("blacklist"));
        operateDB().saveBlackListToLocalDB(address, QStringLiteral("a@b.c"));
        QVERIFY(m_log->any("setlocdbfail--"));
        QCOMPARE(raw.value("SELECT blacklist FROM settingInfoTable").toString(),
                 QStringLiteral("a@b.c"));
    }
};

// Starts a QCoreApplication, so the test needs no display. The moc file is included after the
// class because Q_OBJECT is used in a source file, not in a header.
QTEST_GUILESS_MAIN(TestStoreSchema)
#include "tst_storeSchema.moc"
