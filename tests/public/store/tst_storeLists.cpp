// List loads: the mail list of a box, the contact list and the counters.
#include "storeTestSupport.h"

#include "public/DatabaseManager.h"

using namespace storeTest;

namespace {
const QString kAccount = QStringLiteral("lists@example.org");

const char mailListSql[] =
    "SELECT mailid,readflag,starflag,attachmark,sendercomplete,subject,date,size,"
    "encryptedattachname,boxtype,mailid,islock,receiver,cc FROM mailInfoTable WHERE boxtype = ?";
const char unreadSql[] =
    "SELECT count(*) FROM mailInfoTable WHERE boxtype = ? AND readflag = 0";
const char unreadLockedSql[] =
    "SELECT count(*) FROM mailInfoTable WHERE boxtype = ? AND readflag = 0 AND islock = 1";

void addMail(const QString& id, const QString& box, bool read, bool lock,
             const QString& sender = QStringLiteral("Ann<ann@x.org>"))
{
    mail_message m;
    resetMailMessageForReceive(m, id);
    m.qstrMailBoxType = box;
    m.bMailReadFlag = read;
    m.bMailIsLock = lock;
    m.qstrMailSenderComplete = sender;
    m.qstrMailSubject = "S " + id;
    QVERIFY(operateDB().insertMailIntoLocalDB(m, kAccount, "f:"));
}
} // namespace

class TestStoreLists : public QObject
{
    Q_OBJECT
    std::unique_ptr<LogCapture> m_log;   // what the store logs during one test function
    QTemporaryDir m_dir;
    DatabaseManager dm;
    QString suffix;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        appDataPath = m_dir.path();
        suffix = operateDB::currentThreadSuffix();
        QVERIFY(operateDB().createAccountStore(kAccount, false));
        addMail("i1", "INBOX", false, false);
        addMail("i2", "INBOX", true, false);
        addMail("i3", "INBOX", false, true);
        addMail("i4", "INBOX", false, true, "Spam O'Hara<spam@x.org>");
        addMail("w1", "Work 'quoted'", false, false);
        addMail("d1", "Drafts", false, false);
    }
    void init()
    {
        m_log = std::make_unique<LogCapture>();
    }
    void cleanup() { m_log.reset(); }

    void mailListOfBox_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("inbox") << "INBOX" << QStringList{"i1", "i2", "i3", "i4"};
        QTest::newRow("folder with quote") << "Work 'quoted'" << QStringList{"w1"};
        QTest::newRow("pasted condition does not match") << "x' OR '1'='1" << QStringList{};
        QTest::newRow("empty box") << "&XfJSIJZk-" << QStringList{};
    }
    void mailListOfBox()
    {
        QFETCH(QString, box);
        QFETCH(QStringList, ids);
        QSqlQuery q = dm.getDataFromDBByBoxType(kAccount, suffix, mailListSql,
                                                "get mail from local db", {box});
        QStringList got;
        while (q.next()) {
            got << q.value("mailid").toString();
            QCOMPARE(q.value("boxtype").toString(), box);
            QCOMPARE(q.value("subject").toString(), "S " + q.value("mailid").toString());
            QVERIFY(q.value("sendercomplete").toString().contains('<'));
            QCOMPARE(q.value("islock").toBool(), got.last() == "i3" || got.last() == "i4");
        }
        got.sort();
        QCOMPARE(got, ids);
        QVERIFY(!m_log->any("error"));
    }

    void contactList()
    {
        RawStore raw(kAccount);
        QVERIFY(raw.exec("INSERT INTO contactInfoTable (dataid,friendnickname,friendmail,friendnamepinyin)"
                         " VALUES ('2','Bo','bo@x.org','bo'),('1','Al','al@x.org','al')"));
        QSqlQuery q = dm.getDataFromDBByBoxType(
            kAccount, suffix,
            "SELECT dataid,friendnickname,friendmail,friendnamepinyin FROM contactInfoTable "
            "ORDER BY friendnamepinyin",
            "get contacts from local db");
        QStringList order;
        while (q.next())
            order << q.value("friendnamepinyin").toString() + "=" + q.value("dataid").toString();
        QCOMPARE(order, (QStringList{"al=1", "bo=2"}));
    }

    void malformedStatementYieldsNoRows()
    {
        QSqlQuery q = dm.getDataFromDBByBoxType(kAccount, suffix, "SELECT nosuch FROM mailInfoTable",
                                                "get mail from local db");
        QVERIFY(!q.next());
        QVERIFY(m_log->any("get mail from local db error: "));
        m_log->clear();
        QSqlQuery none = dm.getDataFromDBByBoxType(QString(), suffix, mailListSql, "lt", {"INBOX"});
        QVERIFY(!none.next());
        QVERIFY(m_log->any("dm empty sql connection name."));
        QVERIFY(m_log->any("lt error: "));
    }

    void counters()
    {
        QVariant unread = dm.getVariantFromDBBySql(kAccount, suffix, unreadSql, {"INBOX"});
        QCOMPARE(unread, QVariant(qlonglong(3)));
        QCOMPARE(dm.getVariantFromDBBySql(kAccount, suffix, unreadLockedSql, {"INBOX"}).toInt(), 2);
        // Blocked senders, bound like any other value.
        const QString filtered = QString::fromLatin1(unreadSql) + " AND sendercomplete NOT LIKE ?";
        QCOMPARE(dm.getVariantFromDBBySql(kAccount, suffix, filtered, {"INBOX", "%<spam@x.org>%"}).toInt(), 2);
        const QVariant empty = dm.getVariantFromDBBySql(kAccount, suffix, unreadSql, {"&XfJSIJZk-"});
        QVERIFY(empty.isValid());
        QCOMPARE(empty.toInt(), 0);
    }

    // The counters run after every receive: they must not read the rows.
    void countersUseTheIndex()
    {
        for (const char* sql : {unreadSql, unreadLockedSql}) {
            QSqlQuery q = dm.getDataFromDBByBoxType(kAccount, suffix,
                                                    QStringLiteral("EXPLAIN QUERY PLAN ") + sql,
                                                    "plan", {"INBOX"});
            QString plan;
            while (q.next())
                plan += q.value("detail").toString() + ';';
            QVERIFY2(plan.contains("COVERING INDEX mailInfoTable_box_read"), qPrintable(plan));
        }
    }

    void valueLoadArgumentsChecked()
    {
        QVERIFY(!dm.getVariantFromDBBySql(kAccount, suffix, QString()).isValid());
        QVERIFY(!dm.getVariantFromDBBySql(QString(), suffix, unreadSql, {"INBOX"}).isValid());
        QVERIFY(!dm.getVariantFromDBBySql(kAccount, QString(), unreadSql, {"INBOX"}).isValid());
        QVERIFY(!dm.getVariantFromDBBySql(kAccount, suffix, "SELECT nosuch FROM mailInfoTable").isValid());
        // An empty address never opened a connection.
        for (const QString& name : QSqlDatabase::connectionNames())
            QVERIFY(name != suffix);
    }
};

QTEST_GUILESS_MAIN(TestStoreLists)
#include "tst_storeLists.moc"
