// Damaged stores: a look at a store file that writes nothing, and the list
// of stores found unreadable, which the connection rule refuses to open.

#include "public/operateDB.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QtDebug>

#include "public/constants.h"

namespace {

QMutex problemsMutex;
QHash<QString, QString>& problems()
{
    static QHash<QString, QString> map;
    return map;
}

quint32 bigEndian32(const QByteArray& bytes, int at)
{
    return (quint32(quint8(bytes.at(at))) << 24) | (quint32(quint8(bytes.at(at + 1))) << 16)
           | (quint32(quint8(bytes.at(at + 2))) << 8) | quint32(quint8(bytes.at(at + 3)));
}

// The file's own header against the file: the SQLite mark, a page size
// SQLite can have, and, when the header's page count is valid and no
// write-ahead log holds newer pages, a length of at least that many pages.
QString headerProblem(const QString& file, bool logHoldsPages)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("the file cannot be opened (%1)").arg(f.errorString());
    const qint64 size = f.size();
    if (size == 0)
        return logHoldsPages ? QString() : QStringLiteral("the file is empty");
    const QByteArray header = f.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return QStringLiteral("the file is no SQLite store");
    quint32 pageSize = (quint32(quint8(header.at(16))) << 8) | quint8(header.at(17));
    if (pageSize == 1)
        pageSize = 65536;
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
        return QStringLiteral("the file's header is damaged");
    const quint32 pages = bigEndian32(header, 28);
    const bool countValid = pages > 0 && bigEndian32(header, 24) == bigEndian32(header, 92);
    if (!logHoldsPages && countValid && size < qint64(pages) * pageSize)
        return QStringLiteral("the file is cut off (%1 of %2 bytes)").arg(size).arg(qint64(pages) * pageSize);
    return QString();
}

// SQLite's own verdict on the parts every start reads. Only a damaged
// file (SQLITE_CORRUPT, SQLITE_NOTADB) counts; a busy or locked store is
// not damaged.
QString sqlProblem(const QString& address, const QString& file, bool logHoldsPages)
{
    const QString name = QStringLiteral("storeCheck-") + address + operateDB::currentThreadSuffix();
    QString problem;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        if (logHoldsPages) {
            // The log's pages are part of the store: read through it.
            db.setDatabaseName(file);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
        } else {
            // No log: the file alone is the store, read without locks or
            // side files.
            db.setDatabaseName(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)
                               + QStringLiteral("?immutable=1"));
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        }
        const auto damaged = [](const QSqlError& e) {
            const int code = e.nativeErrorCode().toInt() & 0xff;
            return code == 11 || code == 26;
        };
        if (!db.open()) {
            if (damaged(db.lastError()))
                problem = db.lastError().text();
        } else {
            QSqlQuery q(db);
            QStringList tables;
            if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'"))) {
                if (damaged(q.lastError()))
                    problem = q.lastError().text();
            } else {
                while (q.next())
                    tables << q.value(0).toString();
            }
            QStringList reads;
            if (tables.contains(settingTableName))
                reads << QStringLiteral("SELECT * FROM %1").arg(settingTableName);
            if (tables.contains(mailTableName))
                reads << QStringLiteral("SELECT max(rowid), count(*) FROM %1").arg(mailTableName);
            for (const QString& sql : qAsConst(reads)) {
                if (!problem.isEmpty())
                    break;
                QSqlQuery r(db);
                r.setForwardOnly(true);
                bool ok = r.exec(sql);
                while (ok && r.next()) {
                }
                if (ok && r.lastError().isValid())
                    ok = false;
                if (!ok && damaged(r.lastError()))
                    problem = r.lastError().text();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return problem;
}

} // namespace

bool operateDB::checkStoreReadable(const QString& address, QString* why)
{
    if (why)
        why->clear();
    if (address.isEmpty())
        return true;
    const QString file = storeFilePath(address);
    if (!QFileInfo(file).isFile())
        return true;
    const QFileInfo log(storeSideFiles(file).first());
    const bool logHoldsPages = log.isFile() && log.size() > 0;
    QString problem = headerProblem(file, logHoldsPages);
    if (problem.isEmpty())
        problem = sqlProblem(address, file, logHoldsPages);
    if (problem.isEmpty())
        return true;
    qWarning().noquote() << QStringLiteral("the store of %1 cannot be read, it stays untouched: %2 (%3)")
                                .arg(address, problem, file);
    {
        QMutexLocker lock(&problemsMutex);
        problems().insert(address, problem);
    }
    // Connections this thread may have opened before go now.
    releaseThreadConnection(address);
    if (why)
        *why = problem;
    return false;
}

QString operateDB::storeProblem(const QString& address)
{
    QMutexLocker lock(&problemsMutex);
    return problems().value(address);
}

void operateDB::forgetStoreProblems()
{
    QMutexLocker lock(&problemsMutex);
    problems().clear();
}
