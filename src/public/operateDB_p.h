#pragma once
// Helpers shared by the store's source files; not for other components.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace storeDetail {

// Ids bound in one IN (...) list; far below SQLite's variable limit.
constexpr int idChunkSize = 500;

// The connection rule shared by operateDB and DatabaseManager; the log
// lines differ between the two.
QSqlDatabase connectionFor(const QString& address, const QString& suffix,
                           const char* emptyAddressLog, const char* openErrorLog);

// A null text would be bound as SQL NULL; the store writes texts as texts.
QVariant boundValue(const QVariant& value);
QVariant textValue(const QString& text);

void bindAll(QSqlQuery& query, const QVariantList& values);

// Prepares, binds and runs one statement. On failure *error holds the
// driver's text.
bool run(QSqlQuery& query, const QString& sql, const QVariantList& values, QString* error);

// A prepared statement of the calling thread's connection, kept for reuse
// (a receiver inserts thousands of rows per run); nullptr with *error set
// when it does not prepare. Bind, exec, then finish() it.
QSqlQuery* preparedStatement(QSqlDatabase db, const QString& sql, QString* error);

// The additive indexes of the list loads; true when they exist afterwards.
bool createListIndexes(QSqlDatabase db);

// "a;b" -> pieces, empty pieces kept (an empty text is one empty id).
QStringList splitIds(const QString& ids, QChar separator);
QList<QStringList> chunked(const QStringList& ids, int size = idChunkSize);

// The English day name the stored date texts use.
QString cLocaleText(const QDateTime& when, const QString& format);

} // namespace storeDetail
