// The batch-commit rule of the receivers: commit after N rows (and T ms), or
// after T ms while the caller waits; a failed commit stores the rows one by
// one; a row refused in the batch is tried on its own after the batch is
// kept. The store is a small model of one transaction that fails on demand;
// time is virtual.
#include "thread/BatchCommitter.h"

#include <QtTest>

namespace {

// What is durable (committed or stored alone) and what the open
// transaction holds.
class FakeStore : public BatchCommitter::Store
{
public:
    QStringList durable;
    QStringList pending;
    bool inTransaction = false;
    int commits = 0;
    QSet<int> failingCommits;        // 1-based numbers of commit calls that fail
    QSet<QString> refusedInBatch;    // rows the transaction refuses
    QSet<QString> refusedAlways;     // rows refused in the batch and alone
    bool beginFails = false;
    // A full disk: the transaction takes rows (they sit in memory) but
    // neither a commit nor a row on its own reaches the file.
    bool full = false;

    bool begin() override
    {
        if (beginFails || inTransaction)
            return false;
        inTransaction = true;
        return true;
    }
    bool commit() override
    {
        if (!inTransaction || failingCommits.contains(++commits) || full)
            return false;
        durable << pending;
        pending.clear();
        inTransaction = false;
        return true;
    }
    void rollback() override
    {
        pending.clear();
        inTransaction = false;
    }
    bool insertInBatch(const mail_message& row) override
    {
        if (!inTransaction)
            return insertAlone(row);
        if (refusedInBatch.contains(row.qstrMailID) || refusedAlways.contains(row.qstrMailID))
            return false;
        pending << row.qstrMailID;
        return true;
    }
    bool insertAlone(const mail_message& row) override
    {
        // Alone means outside a transaction: a committer that forgot to
        // close its batch would have the row vanish with a roll-back.
        if (refusedAlways.contains(row.qstrMailID) || (full && !inTransaction))
            return false;
        (inTransaction ? pending : durable) << row.qstrMailID;
        return true;
    }
};

mail_message row(const QString& id)
{
    mail_message m;
    m.qstrMailID = id;
    return m;
}

} // namespace

Q_DECLARE_METATYPE(BatchCommitter::Rule)

class TestBatchCommitter : public QObject
{
    Q_OBJECT

private slots:
    // Steps: "<row>@<ms>" stores a row at that time, "idle@<ms>" waits,
    // "end@<ms>" finishes. After every step: how many rows are durable.
    void rule_data()
    {
        QTest::addColumn<BatchCommitter::Rule>("rule");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<int>>("durableAfter");

        QTest::newRow("after N rows")
            << BatchCommitter::Rule{3, 0, 0} << QStringList{"a@0", "b@0", "c@0", "d@0", "e@0", "f@0", "g@0", "end@0"}
            << QList<int>{0, 0, 3, 3, 3, 6, 6, 7};
        // Enough rows are not enough while the batch is young; the next
        // batch is timed from its own opening.
        QTest::newRow("N rows and T ms")
            << BatchCommitter::Rule{2, 200, 0}
            << QStringList{"a@0", "b@50", "c@150", "d@200", "e@250", "f@300", "g@399", "end@460"}
            << QList<int>{0, 0, 0, 4, 4, 4, 4, 7};
        QTest::newRow("waiting commits an old batch")
            << BatchCommitter::Rule{100, 0, 5000}
            << QStringList{"a@0", "idle@4999", "b@4999", "idle@5000", "c@6000", "idle@9999", "idle@10000", "idle@20000"}
            << QList<int>{0, 0, 0, 2, 2, 2, 3, 3};
        QTest::newRow("waiting never commits without an idle time")
            << BatchCommitter::Rule{100, 0, 0} << QStringList{"a@0", "idle@100000", "end@100000"}
            << QList<int>{0, 0, 1};
        QTest::newRow("nothing to commit") << BatchCommitter::Rule{1, 0, 5000} << QStringList{"idle@9000", "end@9000"}
                                           << QList<int>{0, 0};
    }
    void rule()
    {
        QFETCH(BatchCommitter::Rule, rule);
        QFETCH(QStringList, steps);
        QFETCH(QList<int>, durableAfter);
        FakeStore store;
        qint64 now = 0;
        BatchCommitter batch(store, rule, QStringLiteral("test"), [&now]() { return now; });
        QList<int> seen;
        for (const QString& step : steps) {
            const QString what = step.section('@', 0, 0);
            now = step.section('@', 1).toLongLong();
            if (what == "idle")
                batch.idle();
            else if (what == "end")
                batch.finish();
            else
                QVERIFY(batch.store(row(what)));
            seen << store.durable.size();
        }
        QCOMPARE(seen, durableAfter);
        // Every row stored exactly once, in order, nothing left open.
        QStringList rows;
        for (const QString& step : steps)
            if (!step.startsWith("idle") && !step.startsWith("end"))
                rows << step.section('@', 0, 0);
        if (steps.last().startsWith("end")) {
            QCOMPARE(store.durable, rows);
            QVERIFY(!store.inTransaction);
        }
    }

    // A commit that fails loses nothing: the batch's rows go in one by one,
    // and the next batch works as before.
    void failedCommitStoresRowsOneByOne_data()
    {
        QTest::addColumn<QSet<int>>("failingCommits");
        QTest::newRow("commit by the rule fails") << QSet<int>{1};
        QTest::newRow("closing commit fails") << QSet<int>{2};
        QTest::newRow("every commit fails") << QSet<int>{1, 2, 3};
    }
    void failedCommitStoresRowsOneByOne()
    {
        QFETCH(QSet<int>, failingCommits);
        FakeStore store;
        store.failingCommits = failingCommits;
        {
            BatchCommitter batch(store, {3, 0, 0}, QStringLiteral("test"), []() { return qint64(0); });
            for (const char* id : {"a", "b", "c", "d", "e"})
                QVERIFY(batch.store(row(id)));
            QCOMPARE(batch.uncommittedRows(), 2);
            if (failingCommits.contains(1))
                QCOMPARE(store.durable, (QStringList{"a", "b", "c"}));
        }   // the destructor closes the last batch
        QCOMPARE(store.durable, (QStringList{"a", "b", "c", "d", "e"}));
        QVERIFY(!store.inTransaction);
    }

    // A row the batch refuses: what the batch held is kept first, then the
    // row is tried alone; refused alone too, it is reported and the rows
    // after it go on in a new batch.
    void refusedRowInBatch_data()
    {
        QTest::addColumn<bool>("refusedAlone");
        QTest::addColumn<bool>("commitFails");
        QTest::addColumn<QStringList>("durable");
        QTest::newRow("stored alone") << false << false << QStringList{"a", "b", "x", "c", "d"};
        QTest::newRow("refused alone too") << true << false << QStringList{"a", "b", "c", "d"};
        QTest::newRow("keeping the batch fails") << false << true << QStringList{"a", "b", "x", "c", "d"};
    }
    void refusedRowInBatch()
    {
        QFETCH(bool, refusedAlone);
        QFETCH(bool, commitFails);
        QFETCH(QStringList, durable);
        FakeStore store;
        (refusedAlone ? store.refusedAlways : store.refusedInBatch).insert("x");
        if (commitFails)
            store.failingCommits = {1};
        BatchCommitter batch(store, {100, 0, 0}, QStringLiteral("test"), []() { return qint64(0); });
        QVERIFY(batch.store(row("a")));
        QVERIFY(batch.store(row("b")));
        QCOMPARE(batch.store(row("x")), !refusedAlone);
        // a and b are safe before anything else happens.
        QCOMPARE(store.durable.mid(0, 2), (QStringList{"a", "b"}));
        QVERIFY(batch.store(row("c")));
        QVERIFY(batch.store(row("d")));
        QCOMPARE(batch.uncommittedRows(), 2);
        batch.finish();
        QCOMPARE(store.durable, durable);
    }

    // What the caller hears of (and counts, and lists) is exactly what the
    // store holds, at every step: a row of a batch only once it committed,
    // none of a batch lost to a full disk.
    void durableRowsAreWhatTheStoreHolds_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("durable");
        const QStringList all{"a", "b", "c", "d", "e", "f", "g"};
        QTest::newRow("none") << "" << all;
        QTest::newRow("a commit fails, the rows go alone") << "commit" << all;
        QTest::newRow("disk full after the first batch") << "full" << QStringList{"a", "b", "c"};
        QTest::newRow("a row refused in the batch") << "refused" << QStringList{"a", "b", "c", "e", "f", "g"};
        QTest::newRow("no transaction") << "begin" << all;
    }
    void durableRowsAreWhatTheStoreHolds()
    {
        QFETCH(QString, fault);
        QFETCH(QStringList, durable);
        FakeStore store;
        if (fault == QLatin1String("commit"))
            store.failingCommits = {1};
        if (fault == QLatin1String("refused"))
            store.refusedAlways.insert("d");
        if (fault == QLatin1String("begin"))
            store.beginFails = true;
        QStringList heard;
        {
            BatchCommitter batch(store, {3, 0, 0}, QStringLiteral("test"), []() { return qint64(0); });
            batch.setDurable([&heard](const mail_message& r) { heard << r.qstrMailID; });
            for (const char* id : {"a", "b", "c", "d", "e", "f", "g"}) {
                batch.store(row(id));
                QCOMPARE(heard, store.durable);
                if (fault == QLatin1String("full") && store.durable.size() == 3)
                    store.full = true;
            }
            batch.finish();
            QCOMPARE(heard, store.durable);
        }
        QCOMPARE(heard, durable);
    }

    // A store that cannot open a transaction: every row goes in alone, and
    // a transaction is tried again with the next row.
    void noTransaction()
    {
        FakeStore store;
        store.beginFails = true;
        BatchCommitter batch(store, {2, 0, 0}, QStringLiteral("test"), []() { return qint64(0); });
        QVERIFY(batch.store(row("a")));
        QCOMPARE(store.durable, QStringList{"a"});
        store.beginFails = false;
        QVERIFY(batch.store(row("b")));
        QCOMPARE(store.durable, (QStringList{"a", "b"}));
        QVERIFY(store.inTransaction);
        QVERIFY(batch.store(row("c")));
        QCOMPARE(store.durable, (QStringList{"a", "b"}));
        batch.finish();
        QCOMPARE(store.durable, (QStringList{"a", "b", "c"}));
        QCOMPARE(store.commits, 1);
        // Finished: a late row is stored alone, no batch opens again.
        QVERIFY(batch.store(row("d")));
        QVERIFY(!store.inTransaction);
        QCOMPARE(store.durable.last(), QStringLiteral("d"));
    }
};

QTEST_APPLESS_MAIN(TestBatchCommitter)
#include "tst_batchCommitter.moc"
