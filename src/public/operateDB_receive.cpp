// Rows the receivers compare with the server: a folder's read and star
// flags, the server's flags taken over, and the UIDVALIDITY of a folder's
// stored ids.
#include "public/operateDB.h"
#include "public/operateDB_p.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtDebug>

#include "public/constants.h"

// A false result also leaves out empty, so callers must look at the result before they take an
// empty list for a folder without mails. Rows come in no fixed order.
bool operateDB::readMailFlagsOfFolder(const QString& address, const QString& box, QVector<MailFlags>& out,
                                      QString* error)
{
    out.clear();
    QSqlQuery q(getDatabase(address));
    q.setForwardOnly(true);
    const QString sql = QStringLiteral("SELECT mailid,readflag,starflag FROM %1 WHERE boxtype=?").arg(mailTableName);
    if (!storeDetail::run(q, sql, {box}, error))
        return false;
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toBool(), q.value(2).toBool()});
    return true;
}

// Takes over four id lists in one transaction. The order decides for an id given in two opposite
// lists: unread is written after read, and starred after unstarred, so the later one holds.
bool operateDB::setReadAndStarFlags(const QString& address, const QStringList& read, const QStringList& unread,
                                    const QStringList& starred, const QStringList& unstarred)
{
    if (read.isEmpty() && unread.isEmpty() && starred.isEmpty() && unstarred.isEmpty())
        return true;
    QSqlDatabase db = getDatabase(address);
    // False when the caller already has a transaction open; the updates then join it and the
    // commit below is left to the caller.
    const bool own = db.transaction();
    const QString column = QStringLiteral("mailid");
    const QString logTag = QStringLiteral("the server's flags cannot be taken over: ");
    bool ok = updateLocalDBForIdList(address, mailTableName, QStringLiteral("readflag=1"), {}, column, read, logTag);
    ok = updateLocalDBForIdList(address, mailTableName, QStringLiteral("readflag=0"), {}, column, unread, logTag) && ok;
    ok = updateLocalDBForIdList(address, mailTableName, QStringLiteral("starflag=0"), {}, column, unstarred, logTag)
         && ok;
    ok = updateLocalDBForIdList(address, mailTableName, QStringLiteral("starflag=1"), {}, column, starred, logTag)
         && ok;
    if (own && !db.commit()) {
        qDebug().noquote() << logTag + db.lastError().text();
        db.rollback();
        ok = false;
    }
    return ok;
}

namespace {

// Called ahead of each read or write of the table, so stores made before it existed get it on
// first use, without an upgrade step.
bool ensureFolderStateTable(QSqlDatabase db, QString* error)
{
    QSqlQuery q(db);
    return storeDetail::run(
        q,
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (boxtype TEXT PRIMARY KEY, uidvalidity INTEGER NOT NULL)")
            .arg(folderStateTableName),
        {}, error);
}

// The value is bound as 64 bits because the upper half of the quint32 range does not fit a signed
// 32-bit integer; 4294967295 stays positive this way.
bool writeFolderUidValidity(QSqlDatabase db, const QString& box, quint32 value, QString* error)
{
    QSqlQuery q(db);
    return storeDetail::run(
        q, QStringLiteral("INSERT OR REPLACE INTO %1 (boxtype, uidvalidity) VALUES (?,?)").arg(folderStateTableName),
        {storeDetail::textValue(box), qint64(value)}, error);
}

} // namespace

// A folder with no recorded value is no error: the result is true and *known stays false. *value
// alone cannot show this, as it is 0 in that case.
bool operateDB::readFolderUidValidity(const QString& address, const QString& box, quint32* value, bool* known,
                                      QString* error)
{
    *value = 0;
    *known = false;
    QSqlDatabase db = getDatabase(address);
    if (!ensureFolderStateTable(db, error))
        return false;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!storeDetail::run(q, QStringLiteral("SELECT uidvalidity FROM %1 WHERE boxtype=?").arg(folderStateTableName),
                          {storeDetail::textValue(box)}, error))
        return false;
    if (q.next()) {
        *value = quint32(q.value(0).toLongLong());
        *known = true;
    }
    return true;
}

bool operateDB::recordFolderUidValidity(const QString& address, const QString& box, quint32 value, QString* error)
{
    QSqlDatabase db = getDatabase(address);
    return ensureFolderStateTable(db, error) && writeFolderUidValidity(db, box, value, error);
}

// Drops the given mails and records the new value as one step. A changed UIDVALIDITY means the
// server's old ids no longer hold, so old rows must not remain beside the new value. Rows are
// deleted by id without a look at boxtype; the caller has to pass ids of this folder.
bool operateDB::replaceFolderForUidValidity(const QString& address, const QString& box, const QStringList& mailIds,
                                            quint32 value, QString* error)
{
    QSqlDatabase db = getDatabase(address);
    if (!ensureFolderStateTable(db, error))
        return false;
    // This method does not join a caller's transaction, since its rollback would undo the caller's
    // work as well.
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    bool ok = true;
    for (const QStringList& chunk : storeDetail::chunked(mailIds)) {
        QSqlQuery q(db);
        QVariantList values;
        for (const QString& id : chunk)
            values << storeDetail::textValue(id);
        if (!storeDetail::run(q,
                              QStringLiteral("DELETE FROM %1 WHERE mailid IN (%2)")
                                  .arg(mailTableName, placeholders(chunk.size())),
                              values, error)) {
            ok = false;
            break;
        }
    }
    ok = ok && writeFolderUidValidity(db, box, value, error);
    if (ok && db.commit())
        return true;
    // If ok is still true here, the commit itself failed. Otherwise *error already holds the
    // failed statement's text and must not be overwritten.
    if (ok && error)
        *error = db.lastError().text();
    db.rollback();
    return false;
}
