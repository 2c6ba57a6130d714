// Rows that the IMAP folder and draft jobs change after the server did.

#include "public/operateDB.h"
#include "public/operateDB_p.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtDebug>

#include "public/constants.h"
#include "public/mailUid.h"

// Each folder is handled on its own, without a common transaction: a failure is logged and the
// loop goes on, so false can mean that some folders are gone and others are not. An empty list
// gives true.
bool operateDB::deleteMailsOfFolders(const QString& address, const QStringList& boxes)
{
    if (address.isEmpty())
        return false;
    bool allDone = true;
    QSqlDatabase db = getDatabase(address);
    for (const QString& box : boxes) {
        QSqlQuery query(db);
        QString error;
        if (!storeDetail::run(query, QStringLiteral("DELETE FROM %1 WHERE boxtype=?").arg(mailTableName), {box},
                              &error)) {
            qDebug().noquote() << QStringLiteral("Removing the mails of a folder gone from the server failed for %1: %2")
                                      .arg(address, error);
            allDone = false;
        }
        // A folder made again under the name starts with a value of its own.
        QSqlQuery state(db);
        // A store without the state table has no state to remove, so that one error does not count
        // as a failure.
        if (!storeDetail::run(state, QStringLiteral("DELETE FROM %1 WHERE boxtype=?").arg(folderStateTableName),
                              {box}, &error)
            && !error.contains(QLatin1String("no such table"), Qt::CaseInsensitive)) {
            qDebug().noquote() << QStringLiteral("Removing the state of a folder gone from the server failed for %1: %2")
                                      .arg(address, error);
            allDone = false;
        }
    }
    return allDone;
}

// Runs three updates and tries each one even when an earlier one failed. They share no transaction
// here, so false can leave the rename partly done.
bool operateDB::renameFolderRows(const QString& address, const QString& oldBox, const QString& newBox)
{
    const QString tag = QStringLiteral("Moving the mails of a renamed folder failed for %1: ").arg(address);
    // The mail ids carry the folder too: they follow it, so that the next
    // receive knows the mails.
    const QString oldPrefix = mailuid::prefixOf(oldBox);
    // Must come before the update of the remaining rows, because it finds its rows by the old
    // boxtype. substr counts from 1: with an old prefix of 6 characters, the first 6 must equal it
    // and the text from position 7 on is put behind the new prefix.
    const bool idsMoved = executeSqlQueryAction(
        address,
        QStringLiteral("UPDATE OR REPLACE %1 SET boxtype=?, mailid=? || substr(mailid, ?) "
                       "WHERE boxtype=? AND substr(mailid, 1, ?)=?")
            .arg(mailTableName),
        tag, {newBox, mailuid::prefixOf(newBox), oldPrefix.size() + 1, oldBox, oldPrefix.size(), oldPrefix});
    // Rows of the old folder that are not server mails keep their ids.
    const bool restMoved =
        updateLocalDB(address, mailTableName, QStringLiteral("boxtype=? WHERE boxtype=?"), tag, {newBox, oldBox});
    // The UIDVALIDITY the ids belong to follows them; when the server gave
    // the renamed folder a new one, the next receive sees the change.
    QSqlQuery state(getDatabase(address));
    QString error;
    bool stateMoved = storeDetail::run(
        state, QStringLiteral("UPDATE OR REPLACE %1 SET boxtype=? WHERE boxtype=?").arg(folderStateTableName),
        {newBox, oldBox}, &error);
    // Without a state table there is nothing to move, which counts as done.
    if (!stateMoved && error.contains(QLatin1String("no such table"), Qt::CaseInsensitive))
        stateMoved = true;
    if (!stateMoved)
        qDebug().noquote() << tag + error;
    return idsMoved && restMoved && stateMoved;
}

// Sets the id and the folder in one statement, so the draft never stands under its server id in
// the wrong folder. The other columns keep their values.
bool operateDB::takeServerIdForDraft(const QString& address, const QString& localId, const QString& serverId,
                                     const QString& box)
{
    // A row the receiver stored meanwhile under the server's id gives way.
    return executeSqlQueryAction(
        address, QStringLiteral("UPDATE OR REPLACE %1 SET mailid=?, boxtype=? WHERE mailid=?").arg(mailTableName),
        QStringLiteral("Giving an uploaded draft its server id failed for %1: ").arg(address),
        {serverId, box, localId});
}

// Here box is a condition and not a new value: the row must already be filed under it. False
// covers both a failed statement, which is logged, and no matching row, which is not.
bool operateDB::rekeyMovedMail(const QString& address, const QString& oldId, const QString& newId,
                               const QString& box)
{
    QSqlDatabase db = getDatabase(address);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE OR REPLACE %1 SET mailid=? WHERE mailid=? AND boxtype=?").arg(mailTableName));
    // Bound by position: the new id belongs to SET, the old id and the folder to WHERE.
    q.addBindValue(newId);
    q.addBindValue(oldId);
    q.addBindValue(box);
    if (!q.exec()) {
        qDebug().noquote() << QStringLiteral("Re-keying a moved mail failed for %1: ").arg(address) + q.lastError().text();
        return false;
    }
    return q.numRowsAffected() > 0;
}

// Matches the folder as well as the id, so a row with this id filed under another folder stays.
bool operateDB::dropMovedMail(const QString& address, const QString& mailId, const QString& box)
{
    return executeSqlQueryAction(address,
                                 QStringLiteral("DELETE FROM %1 WHERE mailid=? AND boxtype=?").arg(mailTableName),
                                 QStringLiteral("Dropping a moved mail failed for %1: ").arg(address), {mailId, box});
}

// Copies a row column by column as the table has them, changing only the id and the folder. It
// uses a plain INSERT, so a clash on a unique key makes the copy fail and leaves the existing row
// alone. A missing source row gives false.
bool operateDB::copyMailRow(const QString& address, const QString& mailId, const QString& newId, const QString& box)
{
    const QSqlRecord record = getMailRecordByMailID(address, mailId);
    if (record.isEmpty())
        return false;
    QStringList columns;
    QVariantList values;
    for (int i = 0; i < record.count(); ++i) {
        const QString name = record.fieldName(i);
        // Column names become part of the SQL text, where they cannot be bound, so one that is not
        // a plain identifier ends the copy before anything is written.
        if (!isPlainIdentifier(name))
            return false;
        // Name and value are added in the same turn, which keeps the two lists in step. Columns
        // mailid, boxtype and readflag give newId, box and the old flag, with three placeholders.
        columns << name;
        if (name == QLatin1String("mailid"))
            values << newId;
        else if (name == QLatin1String("boxtype"))
            values << box;
        else
            values << record.value(i);
    }
    return executeSqlQueryAction(
        address,
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(mailTableName, columns.join(QLatin1Char(',')), placeholders(columns.size())),
        QStringLiteral("Copying a mail row failed for %1: ").arg(address), values);
}
