// The state of a folder after its last complete receive, so that a receive
// can pass over a folder in which neither the server nor the store changed.
#include "public/operateDB.h"
#include "public/operateDB_p.h"

#include <QSqlQuery>

#include "public/constants.h"

namespace {

const QString folderSyncTable = QStringLiteral("folderSync");

// Called first by each function that uses the table, so a store without it gains it on first use.
// The primary key keeps one row per folder, which the OR REPLACE in recordFolderSync relies on.
bool ensureFolderSyncTable(QSqlDatabase db)
{
    QSqlQuery q(db);
    return storeDetail::run(q,
                            QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (boxtype TEXT PRIMARY KEY, server TEXT NOT "
                                           "NULL, local TEXT NOT NULL)")
                                .arg(folderSyncTable),
                            {}, nullptr);
}

} // namespace

// True with both texts empty means nothing is recorded for the folder; false means the table could
// not be made or read. Both pointers must be set, as they are cleared without a check.
bool operateDB::readFolderSync(const QString& address, const QString& box, QString* server, QString* local)
{
    server->clear();
    local->clear();
    QSqlDatabase db = getDatabase(address);
    if (!ensureFolderSyncTable(db))
        return false;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!storeDetail::run(q, QStringLiteral("SELECT server, local FROM %1 WHERE boxtype=?").arg(folderSyncTable),
                          {storeDetail::textValue(box)}, nullptr))
        return false;
    if (q.next()) {
        *server = q.value(0).toString();
        *local = q.value(1).toString();
    }
    return true;
}

// Replaces the folder's earlier row as a whole. textValue matters here: the columns are NOT NULL,
// so a null string has to arrive as ''.
bool operateDB::recordFolderSync(const QString& address, const QString& box, const QString& server,
                                 const QString& local)
{
    QSqlDatabase db = getDatabase(address);
    QSqlQuery q(db);
    return ensureFolderSyncTable(db)
           && storeDetail::run(
               q, QStringLiteral("INSERT OR REPLACE INTO %1 (boxtype, server, local) VALUES (?,?,?)").arg(folderSyncTable),
               {storeDetail::textValue(box), storeDetail::textValue(server), storeDetail::textValue(local)}, nullptr);
}

// Afterwards readFolderSync succeeds with empty texts. Forgetting a folder that was never recorded
// is also a success.
bool operateDB::forgetFolderSync(const QString& address, const QString& box)
{
    QSqlDatabase db = getDatabase(address);
    QSqlQuery q(db);
    return ensureFolderSyncTable(db)
           && storeDetail::run(q, QStringLiteral("DELETE FROM %1 WHERE boxtype=?").arg(folderSyncTable),
                               {storeDetail::textValue(box)}, nullptr);
}

// Joins six aggregates with colons. Rows 3 and 5, with only row 3 read, no stars and mail ids of 4
// and 6 characters, give 2:5:8:3:0:10. If row 5 were the read one instead, the fourth part would
// be 5.
bool operateDB::folderRowsFingerprint(const QString& address, const QString& box, QString* fingerprint)
{
    fingerprint->clear();
    QSqlQuery q(getDatabase(address));
    q.setForwardOnly(true);
    // Weighted by the row id, so that two rows trading a flag still change it.
    const QString sql = QStringLiteral("SELECT count(*), max(rowid), total(rowid), total(readflag*rowid), "
                                       "total(starflag*rowid), total(length(mailid)) FROM %1 WHERE boxtype=?")
                            .arg(mailTableName);
    // Aggregates without GROUP BY yield one row even for an empty folder, so that case succeeds
    // too, with an empty second part because max is NULL there.
    if (!storeDetail::run(q, sql, {storeDetail::textValue(box)}, nullptr) || !q.next())
        return false;
    QStringList parts;
    for (int i = 0; i < 6; ++i)
        parts << q.value(i).toString();
    *fingerprint = parts.join(QLatin1Char(':'));
    return true;
}
