#pragma once
// Shared pieces of the store tests: a private appDataPath, the log capture
// and a raw look at the file through a connection of the test's own.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariant>
#include <QtTest>

#include <memory>

#include "common/logCapture.h"
#include "public/constants.h"
#include "public/operateDB.h"

namespace storeTest {

// Runs a statement on a connection of its own (not the store's), so that
// what the test reads does not depend on the code under test.
class RawStore
{
public:
    explicit RawStore(const QString& address)
        : m_name(QStringLiteral("raw-") + QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(operateDB::storeFilePath(address));
        db.open();
    }
    ~RawStore()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

    bool exec(const QString& sql, const QVariantList& values = QVariantList())
    {
        QSqlQuery q(db());
        if (!q.prepare(sql))
            return false;
        for (const QVariant& v : values)
            q.addBindValue(v);
        return q.exec();
    }
    // Every row, every column, as a list of rows.
    QList<QVariantList> rows(const QString& sql, const QVariantList& values = QVariantList())
    {
        QList<QVariantList> out;
        QSqlQuery q(db());
        q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!q.exec())
            return out;
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
            out << row;
        }
        return out;
    }
    // The first row as a record (every column by name).
    QSqlRecord record(const QString& sql, const QVariantList& values = QVariantList())
    {
        QSqlQuery q(db());
        q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!q.exec() || !q.next())
            return QSqlRecord();
        return q.record();
    }
    QVariant value(const QString& sql, const QVariantList& values = QVariantList())
    {
        const QList<QVariantList> r = rows(sql, values);
        return r.isEmpty() || r.first().isEmpty() ? QVariant() : r.first().first();
    }
    // (name, declared type, pk) of every column, in table order.
    QStringList tableInfo(const QString& table)
    {
        QStringList out;
        for (const QVariantList& row : rows(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
            out << row.at(1).toString() + QLatin1Char(' ') + row.at(2).toString()
                       + (row.at(5).toInt() ? QStringLiteral(" pk") : QString());
        return out;
    }

private:
    QString m_name;
};

} // namespace storeTest
