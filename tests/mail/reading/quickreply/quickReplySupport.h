/*
 * Writes fixture mails straight into an account's SQLite store and reads rows back for the checks.
 * A test starts from the column map of inboxMail, changes or adds columns, and passes it to
 * insertMail; after the view has acted, storedRow and rowsInBox show what the store holds. The
 * account's store and its mail table have to exist before the insert, since nothing here creates
 * them.
 */
#pragma once
// Stores with a settings row and hand-made mail rows for the conversation
// view's quick-reply and attachment tests.

#include "common/storeFile.h"
#include "public/constants.h"
#include "public/operateDB.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariantMap>
#include <QtTest>

namespace quickReplyTest {

// One row of mailInfoTable; the columns named in values, the rest default.
inline bool insertMail(const QString& account, const QVariantMap& values)
{
    // A fresh name for each call, so that the connection never replaces another one that is open
    // in Qt's global list.
    const QString name = QStringLiteral("fixture-") + QUuid::createUuid().toString();
    bool ok = false;
    {
        // The database handle and the query live in this inner block only: removeDatabase below
        // needs them gone, otherwise Qt warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(operateDB::storeFilePath(account));
        if (db.open()) {
            QStringList marks;
            for (int i = 0; i < values.size(); ++i)
                marks << QStringLiteral("?");
            QSqlQuery q(db);
            // Column names go into the text as they are; the values are bound. keys() and the loop
            // below walk the map in the same key order, so value n belongs to column n.
            q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(mailTableName, values.keys().join(','), marks.join(',')));
            for (const QVariant& v : values)
                q.addBindValue(v);
            ok = q.exec();
            if (!ok)
                qWarning() << "fixture mail:" << q.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// A received mail of the INBOX.
inline QVariantMap inboxMail(const QString& id, const QString& date, const QString& senderComplete,
                             const QString& subject)
{
    return {{"mailid", id},
            {"date", date},
            {"subject", subject},
            {"sendernick", senderComplete.section(QLatin1Char('<'), 0, 0).trimmed()},
            {"sendercomplete", senderComplete},
            {"receiver", QStringLiteral("me")},
            {"content", QStringLiteral("<p>") + subject.toHtmlEscaped() + QStringLiteral("</p>")},
            {"textplain", subject},
            {"boxtype", mailboxInbox},
            {"size", QStringLiteral("1KB")},
            {"readflag", true},
            {"attachmentdownload", true}};
}

// The stored row of mailId, empty when there is none.
inline QVariantMap storedRow(const QString& account, const QString& mailId)
{
    const QSqlRecord r = operateDB().getMailRecordByMailID(account, mailId);
    QVariantMap out;
    for (int i = 0; i < r.count(); ++i)
        out.insert(r.fieldName(i), r.value(i));
    return out;
}

// The rows whose boxtype equals box, sorted by mailid as text, so INBOX-uid-10 comes before
// INBOX-uid-2.
inline QList<QVariantMap> rowsInBox(const QString& account, const QString& box)
{
    return selectOnFile(operateDB::storeFilePath(account),
                        QStringLiteral("SELECT * FROM %1 WHERE boxtype=? ORDER BY mailid").arg(mailTableName), {box});
}

} // namespace quickReplyTest
