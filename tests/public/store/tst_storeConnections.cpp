// One connection per account and thread: naming, reuse, release when the
// thread ends, recycled thread ids, and a GUI write that waits for a
// receiver's open batch.
#include "storeTestSupport.h"

#include "public/DatabaseManager.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QThread>

#include <functional>
#include <pthread.h>

using namespace storeTest;

namespace {

const QString kAccount = QStringLiteral("conn@example.org");

// Runs a function in a fresh QThread and waits until the thread has ended.
void runInThread(const std::function<void()>& body)
{
    QThread* thread = QThread::create(body);
    thread->start();
    QVERIFY(thread->wait(20000));
    delete thread;
}

QStringList storeConnections()
{
    QStringList out;
    for (const QString& name : QSqlDatabase::connectionNames()) {
        if (name.startsWith(kAccount))
            out << name;
    }
    return out;
}

// Plain pthreads, so the same thread id comes back quickly (glibc reuses the
// stack of a joined thread, and the id is its address).
struct PthreadResult
{
    QString suffix;
    QString name;
    QVariant marker;   // what the connection says about the test's temp table
};

void* pthreadBody(void* arg)
{
    auto* result = static_cast<PthreadResult*>(arg);
    operateDB store;
    QSqlDatabase db = store.getDatabase(kAccount);
    result->suffix = operateDB::currentThreadSuffix();
    result->name = db.connectionName();
    // A TEMP table lives in one SQLite connection only: if a connection of
    // an ended thread were handed out again, the table would still be there.
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("SELECT count(*) FROM temp.sqlite_master WHERE name='mark'")) && q.next())
        result->marker = q.value(0);
    QSqlQuery(db).exec(QStringLiteral("CREATE TEMP TABLE mark (x)"));
    return nullptr;
}

} // namespace

class TestStoreConnections : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        appDataPath = m_dir.path();
        QVERIFY(operateDB().createAccountStore(kAccount, false));
    }

    void nameIsAddressAndThreadId()
    {
        operateDB store;
        const QString suffix =
            QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()), 10);
        QCOMPARE(operateDB::currentThreadSuffix(), suffix);
        QSqlDatabase db = store.getDatabaseByConnectionName(kAccount, suffix);
        QVERIFY(db.isOpen());
        QCOMPARE(db.connectionName(), kAccount + suffix);
        QCOMPARE(db.driverName(), QStringLiteral("QSQLITE"));
        QCOMPARE(QFileInfo(db.databaseName()).absoluteFilePath(),
                 QFileInfo(appDataPath + "/Accounts/" + kAccount + "/AccountDB").absoluteFilePath());
    }

    void sameThreadSameConnection()
    {
        operateDB a, b;
        DatabaseManager lists;
        QSqlDatabase one = a.getDatabase(kAccount);
        QSqlDatabase two = b.getDatabase(kAccount);
        QSqlDatabase three =
            lists.getDatabaseByConnectionName(kAccount, operateDB::currentThreadSuffix());
        QCOMPARE(one.connectionName(), two.connectionName());
        QCOMPARE(one.connectionName(), three.connectionName());
        // One connection: a temp table made through one is seen through the others.
        QVERIFY(QSqlQuery(one).exec("CREATE TEMP TABLE IF NOT EXISTS sameconn (x)"));
        QVERIFY(QSqlQuery(two).exec("SELECT * FROM temp.sameconn"));
        QVERIFY(QSqlQuery(three).exec("SELECT * FROM temp.sameconn"));
    }

    void twoThreadsTwoConnections()
    {
        const QString mine = operateDB().getDatabase(kAccount).connectionName();
        QString theirs;
        bool sawMyTemp = true;
        runInThread([&] {
            QSqlDatabase db = operateDB().getDatabase(kAccount);
            theirs = db.connectionName();
            sawMyTemp = QSqlQuery(db).exec("SELECT * FROM temp.sameconn");
        });
        QVERIFY(!theirs.isEmpty());
        QVERIFY(theirs != mine);
        QVERIFY(theirs.startsWith(kAccount));
        QVERIFY(!sawMyTemp);
    }

    void endedThreadsConnectionIsRemoved()
    {
        QString name;
        runInThread([&] {
            name = operateDB().getDatabase(kAccount).connectionName();
            QVERIFY(QSqlDatabase::connectionNames().contains(name));
        });
        QVERIFY(!name.isEmpty());
        // Removed while the thread finished, before wait() returned.
        QVERIFY(!QSqlDatabase::connectionNames().contains(name));
        // The GUI thread's connection stays.
        QVERIFY(QSqlDatabase::connectionNames().contains(operateDB::connectionName(
            kAccount, operateDB::currentThreadSuffix())));
    }

    void explicitRelease()
    {
        QString name;
        bool listedAfterRelease = true;
        runInThread([&] {
            name = operateDB().getDatabase(kAccount).connectionName();
            operateDB::releaseThreadConnections();
            listedAfterRelease = QSqlDatabase::connectionNames().contains(name);
        });
        QVERIFY(!listedAfterRelease);
    }

    // The insert statement is kept per connection; a connection released
    // and made again must not be handed the old one.
    void insertAfterRelease()
    {
        bool first = false, second = false, third = false;
        runInThread([&] {
            operateDB store;
            mail_message m;
            resetMailMessageForReceive(m, QStringLiteral("rel-1"));
            m.qstrMailSenderComplete = QStringLiteral("a<a@x.org>");
            first = store.insertMailIntoLocalDB(m, kAccount, "f:");
            operateDB::releaseThreadConnection(kAccount);
            m.qstrMailID = QStringLiteral("rel-2");
            second = store.insertMailIntoLocalDB(m, kAccount, "f:");
            // Removed behind the store's back, as a dialog might do.
            const QString name = store.getDatabase(kAccount).connectionName();
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
            m.qstrMailID = QStringLiteral("rel-3");
            third = store.insertMailIntoLocalDB(m, kAccount, "f:");
        });
        QVERIFY(first);
        QVERIFY(second);
        QVERIFY(third);
        RawStore raw(kAccount);
        QCOMPARE(raw.value("SELECT count(*) FROM mailInfoTable WHERE mailid LIKE 'rel-%'").toInt(), 3);
    }

    void recycledThreadIdGetsFreshConnection()
    {
        // Find two consecutive pthreads with the same id; glibc gives the
        // same one back almost always, a few tries make it certain enough.
        bool sameIdSeen = false;
        for (int attempt = 0; attempt < 20 && !sameIdSeen; ++attempt) {
            PthreadResult first, second;
            pthread_t t;
            QCOMPARE(pthread_create(&t, nullptr, pthreadBody, &first), 0);
            pthread_join(t, nullptr);
            QCOMPARE(pthread_create(&t, nullptr, pthreadBody, &second), 0);
            pthread_join(t, nullptr);
            QCOMPARE(first.marker.toInt(), 0);
            if (first.suffix != second.suffix)
                continue;
            sameIdSeen = true;
            QCOMPARE(second.name, first.name);
            // Fresh connection: the first thread's temp table is not there.
            QVERIFY(second.marker.isValid());
            QCOMPARE(second.marker.toInt(), 0);
        }
        if (!sameIdSeen)
            QSKIP("the system never reused a thread id");
        QVERIFY(storeConnections().size() == 1);   // only the GUI thread's
    }

    void emptyAddressGivesInvalidHandle()
    {
        appDataPath = m_dir.filePath(QStringLiteral("elsewhere"));
        QDir().mkpath(appDataPath);
        const int before = QSqlDatabase::connectionNames().size();
        QSqlDatabase db = operateDB().getDatabaseByConnectionName(QString(),
                                                                  operateDB::currentThreadSuffix());
        QVERIFY(!db.isValid());
        QCOMPARE(QSqlDatabase::connectionNames().size(), before);
        QVERIFY(QDir(appDataPath).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
        appDataPath = m_dir.path();
    }

    void unopenableStoreFailsQuietly()
    {
        // No folder for this address: the open fails, operations report it.
        operateDB store;
        const QString ghost = QStringLiteral("ghost@example.org");
        QVERIFY(!store.getDatabase(ghost).isOpen());
        QVERIFY(!store.getVariantFromLocalDB(ghost, settingTableName, "password").isValid());
        QVERIFY(!store.updateLocalDBForSingleField(ghost, settingTableName, "password", "x"));
        QVERIFY(!QFileInfo::exists(operateDB::storeFilePath(ghost)));
    }

    // A receiver holds a write transaction open; a GUI write waits for it
    // instead of failing with "database is locked".
    void guiWriteWaitsForReceiverBatch()
    {
        operateDB store;
        RawStore raw(kAccount);
        QVERIFY(raw.exec("DELETE FROM settingInfoTable"));
        QVERIFY(raw.exec("INSERT INTO settingInfoTable (mailaddress, interval) VALUES (?, '5')",
                         {kAccount}));

        QAtomicInt batchOpen(0);
        QAtomicInt release(0);
        QThread* receiver = QThread::create([&] {
            QSqlDatabase db = operateDB().getDatabase(kAccount);
            db.transaction();
            mail_message m;
            resetMailMessageForReceive(m, QStringLiteral("busy-1"));
            m.qstrMailSenderComplete = QStringLiteral("a<a@x.org>");
            operateDB().insertTransactionIntoLocalDB(db, m, "insert failed:");
            batchOpen = 1;
            while (!release.loadAcquire())
                QThread::msleep(10);
            QThread::msleep(300);   // still holding the lock when the GUI writes
            db.commit();
        });
        receiver->start();
        QTRY_VERIFY(batchOpen.loadAcquire());
        release = 1;
        QVERIFY(store.updateLocalDBForSingleField(kAccount, settingTableName, "interval", "15"));
        QVERIFY(receiver->wait(20000));
        delete receiver;
        QCOMPARE(raw.value("SELECT interval FROM settingInfoTable").toString(), QStringLiteral("15"));
        QCOMPARE(raw.value("SELECT count(*) FROM mailInfoTable WHERE mailid='busy-1'").toInt(), 1);
    }
};

QTEST_GUILESS_MAIN(TestStoreConnections)
#include "tst_storeConnections.moc"
