/*
 * Runs SQL text from the caller on an account's store and returns either the running query or just
 * its first value. Both ways get their connection from storeDetail::connectionFor, so the same
 * address and suffix used in one thread share one connection with operateDB.
 */
#include "public/DatabaseManager.h"
#include "public/operateDB_p.h"

#include <QSqlError>
#include <QtDebug>

DatabaseManager::DatabaseManager(QObject* parent) : QObject(parent) {}
DatabaseManager::~DatabaseManager() = default;

QSqlDatabase DatabaseManager::getDatabaseByConnectionName(const QString& address,
                                                          const QString& suffix)
{
    return storeDetail::connectionFor(address, suffix, "dm empty sql connection name.",
                                      "open db error: ");
}

// On success the query stands before its first row, so the caller starts with next(). On failure
// the reason is only logged and a query that was never run comes back, which looks like an empty
// result.
QSqlQuery DatabaseManager::getDataFromDBByBoxType(const QString& address, const QString& suffix,
                                                  const QString& sql, const QString& logTag,
                                                  const QVariantList& values)
{
    QSqlDatabase db = getDatabaseByConnectionName(address, suffix);
    QSqlQuery query(db);
    // The lists are read once, front to back: no row cache.
    query.setForwardOnly(true);
    QString error;
    if (!db.isValid()) {
        error = QStringLiteral("no connection");
    } else if (storeDetail::run(query, sql, values, &error)) {
        return query;
    }
    qDebug().noquote() << logTag + QStringLiteral(" error: ") + error;
    return QSqlQuery(db);
}

// An invalid QVariant stands for an empty argument, a failed query and no row alike.
QVariant DatabaseManager::getVariantFromDBBySql(const QString& address, const QString& suffix,
                                                const QString& sql, const QVariantList& values)
{
    if (address.isEmpty() || suffix.isEmpty() || sql.isEmpty())
        return QVariant();
    QSqlQuery query(getDatabaseByConnectionName(address, suffix));
    query.setForwardOnly(true);
    if (!storeDetail::run(query, sql, values, nullptr) || !query.next())
        return QVariant();
    return query.value(0);
}

#include "moc_DatabaseManager.cpp"
