/*
 * Writes, reads, updates and deletes mail rows in an account's database, and supplies the general
 * SQL helpers the store's other code builds on. Table and column names cannot be bound as
 * parameters, so the helpers that build a statement from names check them first and paste them in,
 * while data travels as bound values. Calls find their connection by account address, except the
 * transaction insert, which uses the one its caller passes. Long id lists are cut into chunks, so
 * one call may run several statements; unless a transaction is open, each of them takes effect by
 * itself.
 */
#include "public/operateDB.h"
#include "public/operateDB_p.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QtDebug>

#include "public/constants.h"

using storeDetail::textValue;

namespace {

// mailid is the primary key, so storing a known id again deletes the old row and writes a new one.
// Columns not named here fall back to their default then: in the Gmail layout these are
// isimportant and attachmentid.
const char insertMailSql[] =
    "INSERT OR REPLACE INTO %1 (mailid,readflag,starflag,attachmark,sendernick,subject,date,"
    "size,isencrypt,receiver,cc,bcc,textplain,content,attachment,sendercomplete,isnormalmail,"
    "islock,boxtype,encryptedattachname,quickreplycontent,isdecryptfail,isburn,"
    "isdisableforwarding,messageid,inreplyto,referenceid,attachmentdownload) "
    "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

// Leaves the read, star and lock marks, the box, the subject and the addresses alone, so filling
// in a downloaded body does not undo a flag changed since the row was stored.
const char updateMailContentSql[] =
    "UPDATE %1 SET attachmark=:attachmark,isencrypt=:isencrypt,textplain=:textplain,"
    "content=:content,attachment=:attachment,encryptedattachname=:encryptedattachname,"
    "isdecryptfail=:isdecryptfail,isburn=:isburn,isdisableforwarding=:isdisableforwarding,"
    "attachmentdownload=:attachmentdownload,size=:size WHERE mailid=:mailid";

// Accepts "mailid, subject", as pieces are trimmed, but refuses "*", "count(*)" and "a AS b". The
// split keeps empty pieces, so "" and "a,,b" fail too.
bool columnListIsPlain(const QString& columns)
{
    const QStringList parts = columns.split(QLatin1Char(','));
    for (const QString& part : parts) {
        if (!operateDB::isPlainIdentifier(part.trimmed()))
            return false;
    }
    return true;
}

void refuseName(const char* where, const QString& what)
{
    qDebug() << where << "refused a table or column name that is not a plain identifier:" << what;
}

} // namespace

// ---------------------------------------------------------------- mail rows

bool operateDB::insertTransactionIntoLocalDB(QSqlDatabase db, const mail_message& mail,
                                             const QString& logTag)
{
    const QString& sender = mail.qstrMailSenderComplete;
    // A row without an id cannot be told from another: all of them would share the empty key and
    // replace each other. Such mails and those without a usable sender are turned away before the
    // database is touched.
    if (sender.isEmpty() || sender == QLatin1String("<>") || sender == QLatin1String("unknown")
        || mail.qstrMailID.isEmpty()) {
        // What made it abnormal, without the mail's addresses.
        const QString shown = sender.isEmpty() || sender == QLatin1String("<>") || sender == QLatin1String("unknown")
                                  ? sender
                                  : QStringLiteral("(given)");
        // "(given)" in this log line means the sender was fine and the empty id was the reason.
        qDebug().noquote() << QStringLiteral("receive abnormal email: uid: ") + mail.qstrMailID
                                  + QStringLiteral(", sender: ") + shown;
        return false;
    }

    // Positional values in column order; the statement is prepared once per
    // connection, since receivers store whole batches through it.
    QString error;
    // The query belongs to the statement cache and must not be deleted here. The cache works per
    // thread, so db has to be the calling thread's own connection.
    QSqlQuery* query = storeDetail::preparedStatement(
        db, QString::fromLatin1(insertMailSql).arg(mailTableName), &error);
    bool ok = query != nullptr;
    if (ok) {
        // The order must match the column list of insertMailSql, since binding goes by position. A
        // new column needs its name there, one more question mark and its value at the same place
        // here; a swapped pair would be stored without an error.
        const QVariant values[] = {
            textValue(mail.qstrMailID),
            mail.bMailReadFlag,
            mail.bMailStarFlag,
            mail.bMailAttachMark,
            textValue(mail.qstrMailSenderNick),
            textValue(mail.qstrMailSubject),
            textValue(mail.qstrMailDate),
            textValue(mail.qstrMailSize),
            mail.bMailIsEncrypt,
            textValue(mail.qstrMailReceiver),
            textValue(mail.qstrMailCC),
            textValue(mail.qstrMailBCC),
            textValue(mail.qstrMailTextPlain),
            textValue(mail.qstrMailContent),
            textValue(mail.qstrMailAttachment),
            textValue(mail.qstrMailSenderComplete),
            mail.bMailIsNormalMail,
            mail.bMailIsLock,
            textValue(mail.qstrMailBoxType),
            textValue(mail.qstrMailEncryptedAttachName),
            textValue(mail.qstrMailQuickReplyContent),
            mail.bMailIsDecryptFail,
            mail.bMailIsBurn,
            mail.bMailIsDisableForwarding,
            textValue(mail.qstrMailMessageID),
            textValue(mail.qstrMailInReplyTo),
            textValue(mail.qstrMailReferenceID),
            mail.bMailAttachmentDownload,
        };
        int i = 0;
        // The reused statement still holds the previous mail's values, so each position is bound
        // again for each mail.
        for (const QVariant& value : values)
            query->bindValue(i++, value);
        ok = query->exec();
        if (!ok)
            error = query->lastError().text();
        // Resets the statement but keeps it prepared for the next mail. The error text is taken
        // before this, because finish() may clear it.
        query->finish();
    }
    if (!ok)
        qDebug().noquote() << logTag + error;
    return ok;
}

// The same insert for a caller that has just the account's address. An empty address is refused
// without a log line.
bool operateDB::insertMailIntoLocalDB(const mail_message& mail, const QString& address,
                                      const QString& logTag)
{
    if (address.isEmpty())
        return false;
    return insertTransactionIntoLocalDB(getDatabase(address), mail, logTag);
}

// The row is chosen by the mailId argument, not by the id inside mail. An id that is not stored
// changes nothing and is not reported; a statement that fails shows up in the log alone.
void operateDB::updateLocalMail(const QString& address, const QString& mailId,
                                const mail_message& mail)
{
    QSqlDatabase db = getDatabase(address);
    if (!db.isValid())
        return;
    QSqlQuery query(db);
    bool ok = query.prepare(QString::fromLatin1(updateMailContentSql).arg(mailTableName));
    if (ok) {
        query.bindValue(QStringLiteral(":attachmark"), mail.bMailAttachMark);
        query.bindValue(QStringLiteral(":isencrypt"), mail.bMailIsEncrypt);
        query.bindValue(QStringLiteral(":textplain"), textValue(mail.qstrMailTextPlain));
        query.bindValue(QStringLiteral(":content"), textValue(mail.qstrMailContent));
        query.bindValue(QStringLiteral(":attachment"), textValue(mail.qstrMailAttachment));
        query.bindValue(QStringLiteral(":encryptedattachname"),
                        textValue(mail.qstrMailEncryptedAttachName));
        query.bindValue(QStringLiteral(":isdecryptfail"), mail.bMailIsDecryptFail);
        query.bindValue(QStringLiteral(":isburn"), mail.bMailIsBurn);
        query.bindValue(QStringLiteral(":isdisableforwarding"), mail.bMailIsDisableForwarding);
        query.bindValue(QStringLiteral(":attachmentdownload"), mail.bMailAttachmentDownload);
        query.bindValue(QStringLiteral(":size"), textValue(mail.qstrMailSize));
        query.bindValue(QStringLiteral(":mailid"), textValue(mailId));
        ok = query.exec();
    }
    if (!ok)
        qDebug().noquote() << QStringLiteral("imap update local db failed after dl content:")
                                  + query.lastError().text();
}

// Looks up a list of ids separated by semicolons and returns one row: the first the database
// yields from the earliest chunk with a match, not necessarily the first id named. With 600 ids,
// the second chunk of 100 is read only if the first 500 match nothing. A record without fields
// means the connection or a statement failed; one with field names but null values means no mail
// was found.
QSqlRecord operateDB::getMailRecordByMailID(const QString& address, const QString& mailIds)
{
    QSqlDatabase db = getDatabase(address);
    if (!db.isValid())
        return QSqlRecord();
    const QStringList ids = storeDetail::splitIds(mailIds, QLatin1Char(';'));
    QSqlRecord empty;
    for (const QStringList& chunk : storeDetail::chunked(ids)) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        const QString sql = QStringLiteral("SELECT * FROM %1 WHERE mailid IN (%2)")
                                .arg(mailTableName, placeholders(chunk.size()));
        QVariantList values;
        // A null id bound as NULL would match nothing in an IN list, so ids are bound as texts.
        for (const QString& id : chunk)
            values << textValue(id);
        if (!storeDetail::run(query, sql, values, nullptr))
            return QSqlRecord();
        if (query.next())
            return query.record();
        empty = query.record();   // the column names with null values
    }
    return empty;
}

// Deletes in chunks: 1200 ids run as 500, 500 and 200. The first failure ends the loop, and chunks
// already deleted stay deleted unless the caller has a transaction open that it rolls back.
void operateDB::deleteLocalMailByMailID(const QString& address, const QStringList& mailIds)
{
    if (address.isEmpty() || mailIds.isEmpty())
        return;
    QSqlDatabase db = getDatabase(address);
    for (const QStringList& chunk : storeDetail::chunked(mailIds)) {
        QSqlQuery query(db);
        const QString sql = QStringLiteral("DELETE FROM %1 WHERE mailid IN (%2)")
                                .arg(mailTableName, placeholders(chunk.size()));
        QVariantList values;
        for (const QString& id : chunk)
            values << textValue(id);
        QString error;
        if (!storeDetail::run(query, sql, values, &error)) {
            qDebug().noquote() << QStringLiteral("dellocmailfailed:") + error;
            return;
        }
    }
}

// Makes the local lock marks follow the server's list by clearing them first and then setting the
// named ones. With A and B locked here and B and C on the list, B and C end up locked. Mails are
// matched by encryptedattachname, not by mail id, and an empty list leaves no mail locked.
bool operateDB::updateLockStateByServerList(const QString& address, const QStringList& lockedNames)
{
    if (address.isEmpty())
        return false;
    QSqlDatabase db = getDatabase(address);
    if (!db.isOpen())
        return false;

    // Empty names must be dropped: mails without an encrypted attachment name hold an empty text
    // in that column, so an empty entry would lock all of them.
    QStringList names;
    for (const QString& name : lockedNames) {
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    }

    // One transaction, so that the list never shows the in-between state of
    // every mail unlocked; inside a caller's transaction the statements join it.
    const bool ownTransaction = db.transaction();
    // The helper fetches its connection again by address; the transaction covers this statement
    // only because that is the same connection as db. The clause carries its own WHERE, which the
    // helper allows.
    bool ok = updateLocalDB(address, mailTableName, QStringLiteral("islock=0 WHERE islock<>0"),
                            QStringLiteral("modlockallfail:"));
    if (!names.isEmpty()) {
        ok = updateLocalDBForIdList(address, mailTableName, QStringLiteral("islock=1"), {},
                                    QStringLiteral("encryptedattachname"), names,
                                    QStringLiteral("modlockfail:"))
             && ok;
    }
    // SQLite does not nest transactions, so inside a caller's transaction ownTransaction is false,
    // and commit or rollback stays with that caller.
    if (ownTransaction && !db.commit()) {
        qDebug().noquote() << QStringLiteral("modlockfail:") + db.lastError().text();
        db.rollback();
        ok = false;
    }
    return ok;
}

// ---------------------------------------------------------- generic statements

QString operateDB::placeholders(int count)
{
    // Starts with one mark, so a count of 0 or 1 gives "?" and 3 gives "?,?,?". The count has to
    // equal the number of values bound for the list.
    QString out = QStringLiteral("?");
    for (int i = 1; i < count; ++i)
        out += QLatin1String(",?");
    return out;
}

// Guards names that are pasted into SQL text. "boxtype" and "_a1" pass; "", "1a", "a.b" and "a b"
// do not. It checks the form alone, not whether such a table or column exists.
bool operateDB::isPlainIdentifier(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

// Reads one column of whichever row comes first; with no WHERE or ORDER BY this is well defined
// only for a table holding a single row. An invalid QVariant stands for refused arguments, a
// failed statement and an empty table alike.
QVariant operateDB::getVariantFromLocalDB(const QString& address, const QString& table,
                                          const QString& column)
{
    if (address.isEmpty() || table.isEmpty() || column.isEmpty()) {
        qDebug() << "empty sql connection : " << address << table << column;
        return QVariant();
    }
    if (!isPlainIdentifier(table) || !isPlainIdentifier(column)) {
        refuseName("getVariantFromLocalDB", table + QLatin1Char('.') + column);
        return QVariant();
    }
    QSqlQuery query(getDatabase(address));
    query.setForwardOnly(true);
    if (!storeDetail::run(query, QStringLiteral("SELECT %1 FROM %2").arg(column, table), {},
                          nullptr)
        || !query.next())
        return QVariant();
    return query.value(0);
}

// Returns the values in one flat list, row after row: two columns and three rows give six entries,
// the second row starting at index 2. Callers step through it by the number of columns they asked
// for. A failure and an empty table both give an empty list.
QList<QVariant> operateDB::getMultiValueFromDB(const QString& address, const QString& table,
                                               const QString& columns)
{
    QList<QVariant> out;
    if (address.isEmpty()) {
        qDebug() << "empty sql connection name: " << table << columns;
        return out;
    }
    if (!isPlainIdentifier(table) || !columnListIsPlain(columns)) {
        refuseName("getMultiValueFromDB", table + QLatin1Char(':') + columns);
        return out;
    }
    // Two commas mean three columns. This holds because the check above admits bare names only, so
    // no comma can belong to a function call.
    const int count = columns.count(QLatin1Char(',')) + 1;
    QSqlQuery query(getDatabase(address));
    query.setForwardOnly(true);
    if (!storeDetail::run(query, QStringLiteral("SELECT %1 FROM %2").arg(columns, table), {},
                          nullptr))
        return out;
    while (query.next()) {
        for (int i = 0; i < count; ++i)
            out << query.value(i);
    }
    return out;
}

// Runs the caller's complete SELECT as given, with no name check, so data belongs in values and
// not in the text. Columns after the first are ignored, and a failed statement looks the same as
// no rows.
QStringList operateDB::getStringListBySql(const QString& address, const QString& sql,
                                          const QVariantList& values)
{
    QStringList out;
    QSqlDatabase db = getDatabase(address);
    if (!db.isValid() || sql.isEmpty())
        return out;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!storeDetail::run(query, sql, values, nullptr))
        return out;
    while (query.next())
        out << query.value(0).toString();
    return out;
}

// setClause is pasted in unchecked after SET and may end in its own WHERE; without one, every row
// of the table changes. values fill the question marks from left to right. True says that the
// statement ran, not that it found a row.
bool operateDB::updateLocalDB(const QString& address, const QString& table,
                              const QString& setClause, const QString& logTag,
                              const QVariantList& values)
{
    if (address.isEmpty() || table.isEmpty() || setClause.isEmpty())
        return false;
    if (!isPlainIdentifier(table)) {
        refuseName("updateLocalDB", table);
        return false;
    }
    QSqlQuery query(getDatabase(address));
    QString error;
    if (!storeDetail::run(query, QStringLiteral("UPDATE %1 SET %2").arg(table, setClause), values,
                          &error)) {
        qDebug().noquote() << logTag + error;
        return false;
    }
    return true;
}

// Builds the clause from column and value pairs, so the caller writes no SET text. Pairs for a and
// b with the condition "c=?" become "a=?,b=? WHERE c=?". An empty condition updates the whole
// table, and one refused column name cancels the update before anything runs.
bool operateDB::updateLocalDB(const QString& address, const QString& table,
                              const SqlAssignments& assignments, const QString& where,
                              const QVariantList& whereValues, const QString& logTag)
{
    if (assignments.isEmpty())
        return false;
    QStringList parts;
    QVariantList values;
    for (const auto& assignment : assignments) {
        if (!isPlainIdentifier(assignment.first)) {
            refuseName("updateLocalDB", assignment.first);
            return false;
        }
        parts << assignment.first + QLatin1String("=?");
        values << assignment.second;
    }
    QString clause = parts.join(QLatin1Char(','));
    if (!where.isEmpty())
        clause += QLatin1String(" WHERE ") + where;
    // The condition's values go last because its question marks come last in the statement.
    values += whereValues;
    return updateLocalDB(address, table, clause, logTag, values);
}

// Applies one change to many rows by id. setClause must not hold a WHERE here, as this method adds
// it. Chunks run as separate statements, so a caller that needs them to take effect together opens
// a transaction around the call.
bool operateDB::updateLocalDBForIdList(const QString& address, const QString& table,
                                       const QString& setClause, const QVariantList& values,
                                       const QString& idColumn, const QStringList& ids,
                                       const QString& logTag)
{
    // No ids means nothing to do, which counts as success.
    if (ids.isEmpty())
        return true;
    if (!isPlainIdentifier(idColumn)) {
        refuseName("updateLocalDBForIdList", idColumn);
        return false;
    }
    bool ok = true;
    for (const QStringList& chunk : storeDetail::chunked(ids)) {
        // The SET values are repeated for each chunk, ahead of its ids: one value x and the ids 7
        // and 8 bind as x, 7, 8.
        QVariantList all = values;
        for (const QString& id : chunk)
            all << textValue(id);
        const QString clause = QStringLiteral("%1 WHERE %2 IN (%3)")
                                   .arg(setClause, idColumn, placeholders(chunk.size()));
        // The call stands left of "&& ok", so later chunks still run after one has failed, while
        // the result stays false.
        ok = updateLocalDB(address, table, clause, logTag, all) && ok;
    }
    return ok;
}

// Sets the field in every row of the table, as there is no condition; it suits tables with a
// single row.
bool operateDB::updateLocalDBForSingleField(const QString& address, const QString& table,
                                            const QString& field, const QVariant& value)
{
    if (address.isEmpty() || table.isEmpty() || field.isEmpty())
        return false;
    if (!isPlainIdentifier(field)) {
        refuseName("updateLocalDBForSingleField", field);
        return false;
    }
    QVariant bound = value;
    if (!bound.isValid() || bound.isNull())
        bound = QString(QLatin1String(""));   // an empty value is an empty text
    return updateLocalDB(address, table, field + QLatin1String("=?"),
                         QStringLiteral("setlocdbfail--"), {bound});
}

// Runs a complete statement from the caller, without a name check. Rows it may produce are
// dropped, and true does not tell whether it changed anything.
bool operateDB::executeSqlQueryAction(const QString& address, const QString& sql,
                                      const QString& logTag, const QVariantList& values)
{
    if (address.isEmpty() || sql.isEmpty())
        return false;
    QSqlQuery query(getDatabase(address));
    QString error;
    if (!storeDetail::run(query, sql, values, &error)) {
        qDebug().noquote() << logTag + error;
        return false;
    }
    return true;
}
