// Read and star changes the server has not taken yet: kept here until a
// flag job or the next receive of the account carries them over.
#include "public/operateDB.h"
#include "public/operateDB_p.h"

#include <QSqlQuery>

#include "public/constants.h"

namespace {

const QString pendingTable = QStringLiteral("pendingFlagTable");

bool ensurePendingTable(QSqlDatabase db)
{
    QSqlQuery q(db);
    return storeDetail::run(q,
                            QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (mailid TEXT NOT NULL, flag TEXT NOT NULL, "
                                           "value INTEGER NOT NULL, PRIMARY KEY (mailid, flag))")
                                .arg(pendingTable),
                            {}, nullptr);
}

} // namespace

bool operateDB::recordPendingFlags(const QString& address, const QStringList& mailIds, const QString& flag, bool set)
{
    QSqlDatabase db = getDatabase(address);
    if (mailIds.isEmpty() || !ensurePendingTable(db))
        return false;
    // The latest change of a mail's flag replaces an earlier one.
    bool ok = db.transaction();
    QSqlQuery q(db);
    for (const QString& id : mailIds)
        ok = storeDetail::run(
                 q, QStringLiteral("INSERT OR REPLACE INTO %1 (mailid, flag, value) VALUES (?,?,?)").arg(pendingTable),
                 {storeDetail::textValue(id), storeDetail::textValue(flag), set ? 1 : 0}, nullptr)
             && ok;
    return db.commit() && ok;
}

bool operateDB::clearPendingFlags(const QString& address, const QStringList& mailIds, const QString& flag, bool set)
{
    QSqlDatabase db = getDatabase(address);
    if (mailIds.isEmpty() || !ensurePendingTable(db))
        return false;
    bool ok = true;
    QSqlQuery q(db);
    // Only the change that was carried over: a newer one stays.
    for (const QStringList& chunk : storeDetail::chunked(mailIds)) {
        QVariantList values{storeDetail::textValue(flag), set ? 1 : 0};
        for (const QString& id : chunk)
            values << storeDetail::textValue(id);
        ok = storeDetail::run(q,
                              QStringLiteral("DELETE FROM %1 WHERE flag=? AND value=? AND mailid IN (%2)")
                                  .arg(pendingTable, placeholders(int(chunk.size()))),
                              values, nullptr)
             && ok;
    }
    return ok;
}

bool operateDB::readPendingFlags(const QString& address, QVector<PendingFlag>& out)
{
    out.clear();
    QSqlDatabase db = getDatabase(address);
    if (!ensurePendingTable(db))
        return false;
    QSqlQuery q(db);
    // Changes of mails no longer stored under their id (deleted, moved and
    // re-keyed) have nothing left to carry over.
    if (!storeDetail::run(q,
                          QStringLiteral("DELETE FROM %1 WHERE mailid NOT IN (SELECT mailid FROM %2)")
                              .arg(pendingTable, mailTableName),
                          {}, nullptr))
        return false;
    q.setForwardOnly(true);
    if (!storeDetail::run(q, QStringLiteral("SELECT mailid, flag, value FROM %1 ORDER BY mailid").arg(pendingTable), {},
                          nullptr))
        return false;
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toInt() != 0});
    return true;
}
