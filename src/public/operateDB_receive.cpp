// Rows the receivers compare with the server: a folder's read and star
// flags, and the server's flags taken over.
#include "public/operateDB.h"
#include "public/operateDB_p.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtDebug>

#include "public/constants.h"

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

bool operateDB::setReadAndStarFlags(const QString& address, const QStringList& read, const QStringList& unread,
                                    const QStringList& starred, const QStringList& unstarred)
{
    if (read.isEmpty() && unread.isEmpty() && starred.isEmpty() && unstarred.isEmpty())
        return true;
    QSqlDatabase db = getDatabase(address);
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
