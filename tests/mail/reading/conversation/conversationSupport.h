/*
 * Builds fixed sample mails as plain structs and stores them as rows in the SQLite file of one
 * test account, so that code reading a conversation meets known data. The mails pass through
 * toRecord, which maps struct members to columns, on their way into a store that writeStore
 * recreates on each call. Installing the page templates is independent of that. A failed QVERIFY
 * in these helpers leaves only the helper, so the calling test goes on unless it checks for the
 * failure.
 */
#pragma once
// Fixture mails of a conversation, among them one whose every text is
// hostile to a page script (quotes, backslashes, line breaks, U+2028, a
// closing script tag, an event handler).

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include "public/constants.h"
#include "public/operateDB.h"

namespace conversationTest {

inline const QString& account()
{
    static const QString a = QStringLiteral("anna@example.org");
    return a;
}

inline QString hostile()
{
    return QStringLiteral("a\"b'c\\d\r\ne\u2028f\u2029g</script><img src=x onerror=\"alert(1)\">%%%Content%%%");
}

struct Mail {
    QString id, date, subject, sender, senderComplete, receiver, content, textPlain, box = QStringLiteral("INBOX");
    QString attachment, quickReply, cc;
    bool read = true, star = false, lock = false, encrypt = false, noForward = false;
};

inline QSqlRecord toRecord(const Mail& m)
{
    QSqlRecord r;
    // The order here becomes the column order of the INSERT. Strings left unset are null and are
    // stored as SQL NULL, not as empty text; flags become 0 or 1.
    const QList<QPair<QString, QVariant>> values{
        {"mailid", m.id},          {"date", m.date},
        {"subject", m.subject},    {"sendernick", m.sender},
        {"sendercomplete", m.senderComplete}, {"receiver", m.receiver},
        {"cc", m.cc},              {"bcc", QString()},
        {"size", QStringLiteral("12 KB")}, {"content", m.content},
        {"textplain", m.textPlain}, {"boxtype", m.box},
        {"attachment", m.attachment}, {"quickreplycontent", m.quickReply},
        {"readflag", m.read},      {"starflag", m.star},
        {"islock", m.lock},        {"isencrypt", m.encrypt},
        {"isdisableforwarding", m.noForward},
    };
    for (const auto& v : values) {
        // The field must exist first, since setting a value by an unknown name does nothing.
        r.append(QSqlField(v.first, v.second.type()));
        r.setValue(v.first, v.second);
    }
    return r;
}

// Three mails, oldest first; the middle one is the hostile one.
inline QList<Mail> threeMails()
{
    Mail a;
    a.id = QStringLiteral("INBOX-uid-1");
    a.date = QStringLiteral("2020-05-04(Mon) 09:07:33");
    a.subject = QStringLiteral("Plans for May");
    a.sender = QStringLiteral("Bo");
    a.senderComplete = QStringLiteral("Bo <bo@example.com>");
    a.receiver = QStringLiteral("Anna <anna@example.org>");
    a.content = QStringLiteral("<p>First <a href=\"https://example.com/plan\">plan</a> "
                               "<a href=\"file:///etc/passwd\">local</a></p>");
    a.textPlain = QStringLiteral("First plan");
    a.encrypt = true;
    // Copies start from a, so each flag or text that should differ has to be reset, such as
    // encrypt.
    Mail b = a;
    b.id = QStringLiteral("INBOX-uid-2");
    b.date = QStringLiteral("2020-05-05(Tue) 10:00:00");
    b.subject = hostile();
    b.sender = hostile();
    b.senderComplete = QStringLiteral("\"Eve\" <eve@example.com>");
    b.receiver = hostile();
    // Only the hostile text is escaped; the markup after it stays live. parent.hacked tells which
    // part ran: 1 the script, 2 the image error, 3 the mouse handler.
    b.content = QStringLiteral("<p id=\"hostile\">") + hostile().toHtmlEscaped()
                + QStringLiteral("</p><script>parent.hacked = 1; parent.callBridge('javascriptCallQtOperation', "
                                 "parent.userName, 'INBOX-uid-2', 'Delete');</script>"
                                 "<img src=\"x\" onerror=\"parent.hacked = 2\">"
                                 "<div onmouseover=\"parent.hacked = 3\">over</div>");
    b.textPlain = hostile();
    b.encrypt = false;
    b.read = false;
    // Taken from a, not b, so no hostile text carries over.
    Mail c = a;
    c.id = QStringLiteral("INBOX-uid-3");
    c.date = QStringLiteral("2020-05-06(Wed) 11:30:00");
    c.content = QStringLiteral("<p>Third</p>");
    c.quickReply = QStringLiteral("OK");
    c.encrypt = false;
    return {a, b, c};
}

inline QStringList ids(const QList<Mail>& mails)
{
    QStringList out;
    for (const Mail& m : mails)
        out << m.id;
    return out;
}

// The account's store with these mails.
inline void writeStore(const QList<Mail>& mails)
{
    // Comes before the removal, as an open connection would keep using the deleted file or, on
    // Windows, block its deletion.
    operateDB::releaseThreadConnection(account());
    QFile::remove(operateDB::storeFilePath(account()));
    QVERIFY(operateDB().createAccountStore(account(), false));
    {
        // The inner block destroys the database handle and queries before removeDatabase, which
        // needs the connection to be out of use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(operateDB::storeFilePath(account()));
        QVERIFY(db.open());
        for (const Mail& m : mails) {
            const QSqlRecord r = toRecord(m);
            QStringList names, marks;
            for (int i = 0; i < r.count(); ++i) {
                names << r.fieldName(i);
                marks << QStringLiteral("?");
            }
            QSqlQuery q(db);
            // Column names cannot be bound, so they go into the text, while the 19 values are
            // bound and keep quotes and line breaks intact.
            q.prepare(QStringLiteral("INSERT INTO mailInfoTable (%1) VALUES (%2)").arg(names.join(','), marks.join(',')));
            for (int i = 0; i < r.count(); ++i)
                q.addBindValue(r.value(i));
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
}

// The installed templates in the data folder, as start-up copies them.
inline void installTemplates()
{
    const QString from = QStringLiteral(TAVIX_BIN_DIR "/template/emd");
    const QString to = appDataPath + QStringLiteral("/template/emd");
    QVERIFY(QDir().mkpath(to));
    for (const QString& name : {QStringLiteral("dataSource.js"), QStringLiteral("mainSource.js"),
                                QStringLiteral("detailedSource.html")}) {
        // QFile::copy refuses to overwrite, so a copy from an earlier run has to go first.
        QFile::remove(to + '/' + name);
        QVERIFY2(QFile::copy(from + '/' + name, to + '/' + name), qPrintable(name));
    }
}

} // namespace conversationTest
