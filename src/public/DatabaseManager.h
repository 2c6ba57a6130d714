#pragma once
// The store entry for list loads: it hands the executed query back so that
// the caller walks the rows itself. Same connections as operateDB.

#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

class DatabaseManager : public QObject
{
    Q_OBJECT
public:
    explicit DatabaseManager(QObject* parent = nullptr);
    ~DatabaseManager() override;

    QSqlDatabase getDatabaseByConnectionName(const QString& address, const QString& suffix);

    // Runs the caller's SELECT (values for its "?" placeholders, in order)
    // and returns the forward-only query positioned before its first row;
    // on failure a query that yields no rows.
    QSqlQuery getDataFromDBByBoxType(const QString& address, const QString& suffix,
                                     const QString& sql, const QString& logTag,
                                     const QVariantList& values = QVariantList());

    // First column of the first row; invalid when an argument is empty, no
    // row comes back or the statement fails.
    QVariant getVariantFromDBBySql(const QString& address, const QString& suffix,
                                   const QString& sql,
                                   const QVariantList& values = QVariantList());
};
