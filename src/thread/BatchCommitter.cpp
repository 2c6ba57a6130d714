/*
 * Groups received mails into store transactions and reports a mail as durable only after its
 * commit or its own insert has succeeded. BatchCommitter decides when to commit and keeps the
 * batch's rows for a retry; AccountStoreBatches carries the steps out on one account's database
 * connection. After finish() no batch opens, and further rows are stored singly.
 */
#include "thread/BatchCommitter.h"

#include <QSqlError>
#include <QtDebug>

#include "public/operateDB.h"

BatchCommitter::BatchCommitter(Store& store, const Rule& rule, const QString& logName, Clock clock)
    : m_store(store)
    , m_rule(rule)
    , m_logName(logName)
    , m_clock(std::move(clock))
{
    if (!m_clock) {
        m_timer.start();
        m_clock = [this]() { return m_timer.elapsed(); };
    }
    open();
}

// The last commit calls the store and the durable callback, so the store and whatever the callback
// uses must outlive this object.
BatchCommitter::~BatchCommitter()
{
    finish();
}

void BatchCommitter::open()
{
    m_open = m_store.begin();
    m_openedAt = m_clock();
}

bool BatchCommitter::store(const mail_message& row)
{
    if (m_open) {
        if (m_store.insertInBatch(row)) {
            m_rows.append(row);
            // Both conditions must hold: with 50 rows and 1000 ms, the 50th row at 400 ms commits
            // nothing, and the first row stored at 1000 ms or later commits them all.
            if (m_rows.size() >= m_rule.rows && m_clock() - m_openedAt >= m_rule.minOpenMs)
                commitAndReopen(true);
            return true;
        }
        // Keep what the batch holds before the row is tried on its own.
        commitAndReopen(false);
    }
    const bool stored = m_store.insertAlone(row);
    if (stored)
        madeDurable(row);
    // A batch that could not be opened is tried again with the next row.
    if (!m_finished)
        open();
    return stored;
}

// The callback must not call store(): during a commit the caller is still looping over m_rows,
// which store() could change.
void BatchCommitter::madeDurable(const mail_message& row)
{
    if (m_durable)
        m_durable(row);
}

void BatchCommitter::idle()
{
    // The time runs from begin(), not from the first row, so a batch opened long ago can be due as
    // soon as it holds one.
    if (m_open && !m_rows.isEmpty() && m_rule.idleCommitMs > 0 && m_clock() - m_openedAt >= m_rule.idleCommitMs)
        commitAndReopen(true);
}

void BatchCommitter::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_open)
        commitAndReopen(false);
}

void BatchCommitter::commitAndReopen(bool reopen)
{
    if (m_store.commit()) {
        for (const mail_message& row : qAsConst(m_rows))
            madeDurable(row);
    } else {
        qDebug().noquote() << m_logName + QStringLiteral("a batch commit failed, its mails are stored one by one");
        // Ends the failed transaction, so that the single inserts below do not become part of it.
        m_store.rollback();
        for (const mail_message& row : qAsConst(m_rows)) {
            if (m_store.insertAlone(row))
                madeDurable(row);
            else
                qDebug().noquote() << m_logName + QStringLiteral("a mail of the failed batch is not stored: ")
                                          + row.qstrMailID;
        }
    }
    m_rows.clear();
    m_open = false;
    if (reopen)
        open();
}

AccountStoreBatches::AccountStoreBatches(operateDB& store, const QString& account, const QString& batchLogTag,
                                         const QString& aloneLogTag)
    : m_store(store)
    , m_account(account)
    , m_batchLogTag(batchLogTag)
    , m_aloneLogTag(aloneLogTag)
    , m_db(store.getDatabase(account))
{
}

bool AccountStoreBatches::isUsable() const
{
    return m_db.isValid() && m_db.isOpen();
}

bool AccountStoreBatches::begin()
{
    return m_db.transaction();
}

bool AccountStoreBatches::commit()
{
    if (m_db.commit())
        return true;
    // The error is read here, before the rollback that follows a failed commit can replace it.
    qDebug().noquote() << QStringLiteral("Store of ") + m_account
                              + QStringLiteral(": the commit of received mails failed: ") + m_db.lastError().text();
    return false;
}

void AccountStoreBatches::rollback()
{
    m_db.rollback();
}

bool AccountStoreBatches::insertInBatch(const mail_message& row)
{
    return m_store.insertTransactionIntoLocalDB(m_db, row, m_batchLogTag);
}

bool AccountStoreBatches::insertAlone(const mail_message& row)
{
    return m_store.insertMailIntoLocalDB(row, m_account, m_aloneLogTag);
}
