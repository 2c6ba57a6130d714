// Contact rows: what the contact worker reads and writes of an account's
// contact table.
#include "public/operateDB.h"
#include "public/operateDB_p.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QtDebug>

#include "public/constants.h"

using storeDetail::textValue;

namespace {

// The table name fills %1 before the statement is prepared, since a bound value cannot stand for a
// table. OR REPLACE deletes a row that clashes on a unique key and inserts a new one, so columns
// not named here fall back to their defaults.
const char insertContactSql[] =
    "INSERT OR REPLACE INTO %1 (dataid,important,friendnickname,friendmail,usermail,portrait,friendnamepinyin) "
    "VALUES (:dataid,:important,:friendnickname,:friendmail,:usermail,:portrait,:friendnamepinyin)";

// The rows whose dataid none of the kept ids holds, deleted in chunks.
bool pruneContacts(QSqlDatabase db, const QSet<QString>& kept, int* removed, QString* error)
{
    // The ids are gathered first and deleted after the reading query has gone out of scope, so no
    // DELETE changes the table while the SELECT still steps through it.
    QStringList gone;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!storeDetail::run(q, QStringLiteral("SELECT dataid FROM %1").arg(contactTableName), {}, error))
            return false;
        while (q.next()) {
            const QString id = q.value(0).toString();
            if (!kept.contains(id))
                gone << id;
        }
    }
    // Chunks bound the number of values in one statement. An empty list gives no chunk, so no
    // DELETE runs.
    for (const QStringList& chunk : storeDetail::chunked(gone)) {
        QSqlQuery q(db);
        QVariantList values;
        for (const QString& id : chunk)
            values << textValue(id);
        // When a later chunk fails, the earlier ones are already deleted; the caller has to roll
        // back its transaction to restore them.
        if (!storeDetail::run(q,
                              QStringLiteral("DELETE FROM %1 WHERE dataid IN (%2)")
                                  .arg(contactTableName, operateDB::placeholders(chunk.size())),
                              values, error))
            return false;
    }
    *removed = gone.size();
    return true;
}

} // namespace

// Gives the friendmail of each contact row, repeats included and in no set order. An empty list
// means either no contacts or a failed read, and only ok tells the two apart.
QStringList operateDB::getLocalContactMails(const QString& address, bool* ok)
{
    QStringList mails;
    if (ok)
        *ok = false;
    // The connection is invalid for an empty address or a store that cannot be read, and valid but
    // closed when opening failed, hence both checks.
    QSqlDatabase db = getDatabase(address);
    if (!db.isValid() || !db.isOpen())
        return mails;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    QString error;
    if (!storeDetail::run(q, QStringLiteral("SELECT friendmail FROM %1").arg(contactTableName), {}, &error)) {
        qDebug().noquote() << QStringLiteral("the contacts of %1 cannot be read: %2").arg(address, error);
        return mails;
    }
    while (q.next())
        mails << q.value(0).toString();
    if (ok)
        *ok = true;
    return mails;
}

// Returns one word per contact, in input order. With three contacts of which the second is
// refused, the caller gets success, error, success. If pruning or the commit fails, the rows are
// rolled back and all three words are errors. An empty input returns before prune is looked at, so
// it deletes nothing.
QStringList operateDB::insertContactInfoListToLocalDB(const QString& address, const QVector<contact_info>& contacts,
                                                      bool prune)
{
    QStringList words;
    const QString failed = QString::fromLatin1(resultError);
    if (contacts.isEmpty())
        return words;
    // Throws away the words gathered so far, because after a rollback a success word would speak
    // of a row that is not stored.
    auto allFailed = [&](const QString& why) {
        qDebug().noquote() << QStringLiteral("td insert contact failed:") + why + QStringLiteral(",user:") + address;
        words.clear();
        for (int i = 0; i < contacts.size(); ++i)
            words << failed;
        return words;
    };
    QSqlDatabase db = getDatabase(address);
    if (!db.isValid() || !db.isOpen())
        return allFailed(db.lastError().text());
    // The inserts and the pruning share one transaction, so a failed pruning also takes back the
    // new rows.
    if (!db.transaction())
        return allFailed(db.lastError().text());

    QSet<QString> kept;
    {
        // One prepared statement serves all rows, and the block destroys it before the pruning and
        // the commit.
        QSqlQuery q(db);
        const bool prepared = q.prepare(QString::fromLatin1(insertContactSql).arg(contactTableName));
        for (const contact_info& c : contacts) {
            // Recorded before the insert is tried, so a contact whose new row is refused still
            // counts as kept and pruning leaves its older row alone.
            kept.insert(c.dataid);
            bool done = prepared;
            if (done) {
                // textValue turns a null string into an empty one, so the column gets '' and not
                // NULL.
                q.bindValue(QStringLiteral(":dataid"), textValue(c.dataid));
                q.bindValue(QStringLiteral(":important"), c.important ? 1 : 0);
                q.bindValue(QStringLiteral(":friendnickname"), textValue(c.friendnickname));
                q.bindValue(QStringLiteral(":friendmail"), textValue(c.friendmail));
                q.bindValue(QStringLiteral(":usermail"), textValue(c.usermail));
                q.bindValue(QStringLiteral(":portrait"), textValue(c.portrait));
                q.bindValue(QStringLiteral(":friendnamepinyin"), textValue(c.friendnamepinyin));
                done = q.exec();
            }
            // One refused row does not cost the others theirs.
            if (!done)
                qDebug().noquote() << QStringLiteral("td insert contact failed:") + q.lastError().text()
                                          + QStringLiteral(",user:") + c.usermail;
            words << (done ? resultSuccess : failed);
        }
    }

    // Runs after the inserts and goes by dataid. If the table held 1, 2 and 3 and the input is 2
    // and 4, rows 1 and 3 are deleted and removed becomes 2.
    if (prune) {
        int removed = 0;
        QString error;
        if (!pruneContacts(db, kept, &removed, &error)) {
            db.rollback();
            return allFailed(QStringLiteral(" removing contacts gone from the server: ") + error);
        }
        if (removed > 0)
            qDebug().noquote() << QStringLiteral("contacts gone from the server removed: %1, user:%2")
                                      .arg(removed)
                                      .arg(address);
    }
    if (!db.commit()) {
        // The text is taken before the rollback, which can overwrite the connection's last error.
        const QString error = db.lastError().text();
        // A commit that fails, on a busy store for instance, can leave the transaction open. The
        // thread goes on using this connection, so it must be ended here.
        db.rollback();
        return allFailed(error);
    }
    return words;
}

// Empties the whole contact table of the account, not a single contact. An already empty table
// also gives true.
bool operateDB::deleteContactFromLocalDB(const QString& address)
{
    QSqlDatabase db = getDatabase(address);
    QSqlQuery q(db);
    QString error;
    if (!db.isValid() || !db.isOpen()) {
        qDebug().noquote() << QStringLiteral("delcontactfail:") + db.lastError().text();
        return false;
    }
    if (!storeDetail::run(q, QStringLiteral("DELETE FROM %1").arg(contactTableName), {}, &error)) {
        qDebug().noquote() << QStringLiteral("delcontactfail:") + error;
        return false;
    }
    return true;
}

// ------------------------------------------------------ the contacts page

QVector<contact_info> operateDB::loadContactList(const QString& address, bool* ok)
{
    QVector<contact_info> rows;
    // False from the start, so every failing path leaves it so; it turns true only after the rows
    // were read.
    if (ok)
        *ok = false;
    QSqlDatabase db = getDatabase(address);
    QString error;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!db.isValid() || !db.isOpen()) {
        error = db.isValid() ? db.lastError().text() : QStringLiteral("no connection");
    } else if (storeDetail::run(q,
                                QStringLiteral("SELECT dataid,friendnickname,friendmail,friendnamepinyin FROM %1 "
                                               "ORDER BY friendnamepinyin")
                                    .arg(contactTableName),
                                {}, &error)) {
        // Only the selected columns and usermail are filled; important and portrait keep whatever
        // a new contact_info holds.
        while (q.next()) {
            contact_info c;
            c.dataid = q.value(0).toString();
            c.friendnickname = q.value(1).toString();
            c.friendmail = q.value(2).toString();
            c.friendnamepinyin = q.value(3).toString();
            c.usermail = address;
            rows.append(c);
        }
        if (ok)
            *ok = true;
        return rows;
    }
    qDebug().noquote() << QStringLiteral("get contacts from local db error: ") + error;
    return rows;
}

// True means the statement ran, even when no row has this dataId. The columns important and
// usermail stay as they are.
bool operateDB::updateContactRow(const QString& address, const QString& dataId, const QString& nickname,
                                 const QString& mail, const QString& portrait, const QString& pinyin)
{
    QSqlDatabase db = getDatabase(address);
    QString error = db.isValid() ? db.lastError().text() : QStringLiteral("no connection");
    if (db.isValid() && db.isOpen()) {
        QSqlQuery q(db);
        // The values are bound by position, so their order must follow the question marks, with
        // dataId last for the WHERE clause.
        if (storeDetail::run(q,
                             QStringLiteral("UPDATE %1 SET friendnickname=?,friendmail=?,portrait=?,friendnamepinyin=? "
                                            "WHERE dataid=?")
                                 .arg(contactTableName),
                             {textValue(nickname), textValue(mail), textValue(portrait), textValue(pinyin),
                              textValue(dataId)},
                             &error))
            return true;
    }
    qDebug().noquote() << QStringLiteral("contactInfoForm mod contact error:") + error;
    return false;
}

// Deletes all the ids or none, however many chunks they take. Ids without a row do no harm, and an
// empty list succeeds without opening the store.
bool operateDB::deleteContactsByDataIds(const QString& address, const QStringList& dataIds)
{
    if (dataIds.isEmpty())
        return true;
    QSqlDatabase db = getDatabase(address);
    QString error = db.isValid() ? db.lastError().text() : QStringLiteral("no connection");
    if (db.isValid() && db.isOpen() && db.transaction()) {
        bool done = true;
        for (const QStringList& chunk : storeDetail::chunked(dataIds)) {
            QSqlQuery q(db);
            QVariantList values;
            for (const QString& id : chunk)
                values << textValue(id);
            if (!storeDetail::run(q,
                                  QStringLiteral("DELETE FROM %1 WHERE dataid IN (%2)")
                                      .arg(contactTableName, placeholders(chunk.size())),
                                  values, &error)) {
                done = false;
                break;
            }
        }
        // A failed chunk skips the commit; a failed commit falls through to the same rollback and
        // log line.
        if (done && db.commit())
            return true;
        if (done)
            error = db.lastError().text();
        db.rollback();
    }
    qDebug().noquote() << QStringLiteral("contactForm delcontactfail:") + error;
    return false;
}
