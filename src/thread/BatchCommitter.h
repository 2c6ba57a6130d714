#pragma once
// The receivers' batch-commit rule: new mails go into the store in
// transactions, because a commit waits for the disk; a batch is committed
// once it holds enough rows and has been open long enough, or when the
// caller waits and the batch has been open too long (a GUI write waits for
// it). A row is handed to the caller's durable() only once it is in the
// store for good (its batch committed, or stored on its own), so that a
// list and a count made from those calls never hold more than the store:
// when a commit fails, the batch's rows are stored one by one; when a row
// is refused inside the batch, the batch is committed first and the row is
// tried on its own.

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

#include <functional>

#include "public/mail_message.h"

class operateDB;

class BatchCommitter
{
public:
    // When an open batch is committed. Each receiver names its own.
    struct Rule
    {
        int rows;              // after a store: a batch of this many rows ...
        qint64 minOpenMs;      // ... that has been open at least this long
        qint64 idleCommitMs;   // while the caller waits: a batch open this long; 0: never
    };

    // The store under the batches: one transaction at a time.
    class Store
    {
    public:
        virtual ~Store() = default;
        virtual bool begin() = 0;
        virtual bool commit() = 0;
        virtual void rollback() = 0;
        virtual bool insertInBatch(const mail_message& row) = 0;
        virtual bool insertAlone(const mail_message& row) = 0;
    };

    // Milliseconds of a monotonic clock; tests hand in their own.
    using Clock = std::function<qint64()>;
    // A row now in the store for good, in the order the rows were stored.
    using Durable = std::function<void(const mail_message& row)>;

    // logName starts the log lines ("POP3 receive for a@x.org: "). Opens
    // the first batch.
    BatchCommitter(Store& store, const Rule& rule, const QString& logName, Clock clock = Clock());
    void setDurable(Durable durable) { m_durable = std::move(durable); }
    // Commits what is still open (as finish()).
    ~BatchCommitter();
    BatchCommitter(const BatchCommitter&) = delete;
    BatchCommitter& operator=(const BatchCommitter&) = delete;

    // Stores one row and commits when the rule says so; false when the
    // store refused the row (in the batch and on its own). A row taken into
    // a batch reaches durable() with the batch's commit, or not at all when
    // neither the commit nor its own insert after it succeeds.
    bool store(const mail_message& row);
    // The caller waits (for a download, say): commits an open, non-empty
    // batch that has been open idleCommitMs.
    void idle();
    // Commits what is open; no batch is opened again.
    void finish();

    int uncommittedRows() const { return m_rows.size(); }

private:
    void commitAndReopen(bool reopen);
    void open();
    void madeDurable(const mail_message& row);

    Store& m_store;
    Rule m_rule;
    QString m_logName;
    Clock m_clock;
    Durable m_durable;
    QElapsedTimer m_timer;
    bool m_open = false;
    bool m_finished = false;
    qint64 m_openedAt = 0;
    QVector<mail_message> m_rows;   // of the open batch, kept for a failed commit
};

// The batches on the calling thread's connection to an account's store.
class AccountStoreBatches : public BatchCommitter::Store
{
public:
    // The log tags go to the store's own failure lines.
    AccountStoreBatches(operateDB& store, const QString& account, const QString& batchLogTag,
                        const QString& aloneLogTag);
    bool isUsable() const;
    bool begin() override;
    bool commit() override;
    void rollback() override;
    bool insertInBatch(const mail_message& row) override;
    bool insertAlone(const mail_message& row) override;

private:
    operateDB& m_store;
    QString m_account;
    QString m_batchLogTag;
    QString m_aloneLogTag;
    QSqlDatabase m_db;
};
