#pragma once
// Statements on a store file through a connection of the test's own,
// outside the program's connections. Header-only.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QUuid>
#include <QVariantMap>
#include <QVariantList>
#include <QtDebug>

inline bool execOnFile(const QString& file, const QString& sql, const QVariantList& values = {})
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(sql);
            for (const QVariant& v : values)
                q.addBindValue(v);
            ok = q.exec();
            if (!ok)
                qWarning() << sql << q.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    return ok;
}

// The rows a SELECT gives, each as column name to value; empty when the
// file does not open. The connection's name is unique, so workers' threads
// may read at the same time.
inline QList<QVariantMap> selectOnFile(const QString& file, const QString& sql, const QVariantList& values = {})
{
    QList<QVariantMap> out;
    const QString name = QStringLiteral("check-") + QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(sql);
            for (const QVariant& v : values)
                q.addBindValue(v);
            q.exec();
            while (q.next()) {
                QVariantMap row;
                for (int i = 0; i < q.record().count(); ++i)
                    row.insert(q.record().fieldName(i), q.value(i));
                out << row;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}
