/*
 * Builds a small SQLite lunar database from rows held in memory, and reads the leap string out of
 * an existing one. A test fills the four lists and then calls write, which creates the tables and
 * inserts the rows in list order over a connection of its own. Both functions keep their database
 * objects in an inner block, so that these are gone before the named connection is removed.
 */
#pragma once
// Small "lunar.db" files made by a test: the four tables with the rows it
// names, nothing else.

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

// A list left empty still gets its table, just without rows; numbers() is not added by itself, so
// a test that wants the number names assigns it to cnumber.
struct LunarFixture
{
    QList<QPair<int, QByteArray>> lunar;   // MaxYear, leap string
    QList<QPair<int, QString>> sterm;
    QList<QPair<int, QString>> cnumber;
    QList<QPair<QString, QString>> choliday;

    // The number names 1 ... 12 as the engine composes them.
    static QList<QPair<int, QString>> numbers()
    {
        const QStringList names = QString::fromUtf8("一 二 三 四 五 六 七 八 九 十 十一 十二").split(QLatin1Char(' '));
        QList<QPair<int, QString>> out;
        // IDs start at 1 while the list starts at 0: index 10, the eleventh name, gets ID 11.
        for (int i = 0; i < names.size(); ++i)
            out.append({i + 1, names[i]});
        return out;
    }

    // Writes dir/lunar.db; empty text on success, else what failed.
    QString write(const QString& dir) const
    {
        // The folder is part of the connection name, so fixtures written to different folders do
        // not replace each other's connection.
        const QString name = QStringLiteral("fixture-") + dir;
        QString error;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(QDir(dir).filePath(QStringLiteral("lunar.db")));
            if (!db.open())
                return db.lastError().text();
            QSqlQuery q(db);
            // After the first failure the remaining calls do nothing, so error keeps the first
            // cause and not a later one that follows from it.
            auto run = [&](const QString& sql, const QVariantList& values) {
                if (!error.isEmpty())
                    return;
                if (!q.prepare(sql)) {
                    error = q.lastError().text();
                    return;
                }
                for (const QVariant& v : values)
                    q.addBindValue(v);
                if (!q.exec())
                    error = sql + QStringLiteral(": ") + q.lastError().text();
            };
            // A plain create fails when the table exists, so a second write into the same folder
            // returns an error text and inserts nothing.
            run(QStringLiteral("create table lunar (MaxYear integer, LeapMonths text)"), {});
            run(QStringLiteral("create table sterm (ID integer, VALUE text)"), {});
            run(QStringLiteral("create table cnumber (ID integer, VALUE text)"), {});
            run(QStringLiteral("create table choliday (DATA text, VALUE text)"), {});
            // Each byte of the leap string becomes the character with the same code, so no byte is
            // lost to decoding.
            for (const auto& r : lunar)
                run(QStringLiteral("insert into lunar values (?, ?)"), {r.first, QString::fromLatin1(r.second)});
            for (const auto& r : sterm)
                run(QStringLiteral("insert into sterm values (?, ?)"), {r.first, r.second});
            for (const auto& r : cnumber)
                run(QStringLiteral("insert into cnumber values (?, ?)"), {r.first, r.second});
            for (const auto& r : choliday)
                run(QStringLiteral("insert into choliday values (?, ?)"), {r.first, r.second});
            db.close();
        }
        // Qt warns that a connection is still in use if a QSqlDatabase or QSqlQuery on it is alive
        // here; the block above has ended both.
        QSqlDatabase::removeDatabase(name);
        return error;
    }
};

// The leap string of the shipped lunar.db (empty when it cannot be read).
inline QByteArray shippedLeapString(const QString& file)
{
    const QString name = QStringLiteral("shipped-leap");
    QByteArray leap;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        // Must be set before open. Read-only also means that a missing file makes open fail
        // instead of creating an empty database.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(QStringLiteral("select MaxYear, LeapMonths from lunar"), db);
            // Only the first row is looked at; if its MaxYear is not 2100, the result stays empty,
            // just as for an unreadable file.
            if (q.next() && q.value(0).toInt() == 2100)
                leap = q.value(1).toByteArray();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return leap;
}
