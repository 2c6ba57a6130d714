#include "public/operateDB.h"
#include "public/operateDB_p.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSqlError>
#include <QThread>
#include <QThreadStorage>
#include <QtDebug>

#include "public/constants.h"

namespace {

// Every thread gets its own token; the owner map below tells which thread
// made a connection, so a later thread that reuses a dead thread's id (and
// so its connection name) never inherits the dead thread's connection.
QAtomicInteger<quint64> nextThreadToken(1);

quint64 currentThreadToken()
{
    thread_local quint64 token = nextThreadToken.fetchAndAddRelaxed(1);
    return token;
}

QMutex ownerMutex;
QHash<QString, quint64>& connectionOwners()
{
    static QHash<QString, quint64> owners;
    return owners;
}

void removeConnection(const QString& name)
{
    {
        // A closed handle in this scope only; it must be gone before removal.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(name);
    QMutexLocker lock(&ownerMutex);
    connectionOwners().remove(name);
}

// The connections one thread opened. Qt destroys it while the thread
// finishes (before QThread::wait returns), for Qt threads and for adopted
// ones alike.
struct ThreadConnections
{
    QSet<QString> names;
    ~ThreadConnections()
    {
        for (const QString& name : qAsConst(names))
            removeConnection(name);
    }
};

QThreadStorage<ThreadConnections*>& threadConnections()
{
    static QThreadStorage<ThreadConnections*> storage;
    return storage;
}

bool isApplicationThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

void rememberForThread(const QString& name)
{
    {
        QMutexLocker lock(&ownerMutex);
        connectionOwners().insert(name, currentThreadToken());
    }
    // The GUI thread keeps its connections until the program ends.
    if (isApplicationThread())
        return;
    if (!threadConnections().hasLocalData())
        threadConnections().setLocalData(new ThreadConnections);
    threadConnections().localData()->names.insert(name);
}

} // namespace

namespace storeDetail {

QSqlDatabase connectionFor(const QString& address, const QString& suffix,
                           const char* emptyAddressLog, const char* openErrorLog)
{
    if (address.isEmpty()) {
        qDebug() << emptyAddressLog;
        return QSqlDatabase();
    }
    const QString name = operateDB::connectionName(address, suffix);

    QSqlDatabase db;
    if (QSqlDatabase::contains(name)) {
        quint64 owner = 0;
        {
            QMutexLocker lock(&ownerMutex);
            owner = connectionOwners().value(name, 0);
        }
        if (owner != 0 && owner != currentThreadToken()) {
            // Left behind by an ended thread whose id this thread now has.
            qDebug() << "store connection of an ended thread replaced:" << name;
            removeConnection(name);
        } else {
            // Ours, or made under the same name by another component of
            // this thread (the sign-in wizard does that): the same connection.
            db = QSqlDatabase::database(name, false);
            if (!db.isValid()) {
                qDebug() << "store connection of another thread replaced:" << name;
                removeConnection(name);
            } else if (owner == 0) {
                rememberForThread(name);
            }
        }
    }
    if (!db.isValid()) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(operateDB::storeFilePath(address));
        // A GUI write during a receive waits for the receiver's batch
        // instead of failing at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(operateDB::busyTimeoutMs));
        rememberForThread(name);
    }
    if (!db.isOpen() && !db.open())
        qDebug() << openErrorLog << address << db.lastError().text();
    return db;
}

QVariant boundValue(const QVariant& value)
{
    if (value.type() == QVariant::String && value.isNull())
        return QVariant(QString(QLatin1String("")));
    return value;
}

QVariant textValue(const QString& text)
{
    return text.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(text);
}

void bindAll(QSqlQuery& query, const QVariantList& values)
{
    for (const QVariant& value : values)
        query.addBindValue(boundValue(value));
}

bool run(QSqlQuery& query, const QString& sql, const QVariantList& values, QString* error)
{
    bool ok = query.prepare(sql);
    if (ok) {
        bindAll(query, values);
        ok = query.exec();
    }
    if (!ok && error)
        *error = query.lastError().text();
    return ok;
}

QStringList splitIds(const QString& ids, QChar separator)
{
    return ids.split(separator, Qt::KeepEmptyParts);
}

QList<QStringList> chunked(const QStringList& ids, int size)
{
    QList<QStringList> out;
    for (int i = 0; i < ids.size(); i += size)
        out.append(ids.mid(i, size));
    return out;
}

QString cLocaleText(const QDateTime& when, const QString& format)
{
    return QLocale::c().toString(when, format);
}

} // namespace storeDetail

operateDB::operateDB(QObject* parent) : QObject(parent) {}
operateDB::~operateDB() = default;

QString operateDB::storeFilePath(const QString& address)
{
    return appDataPath + QStringLiteral("/Accounts/%1/AccountDB").arg(address);
}

QString operateDB::currentThreadSuffix()
{
    return QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()), 10);
}

QString operateDB::connectionName(const QString& address, const QString& suffix)
{
    return address + suffix;
}

QSqlDatabase operateDB::getDatabaseByConnectionName(const QString& address, const QString& suffix)
{
    return storeDetail::connectionFor(address, suffix, "public get empty sql connection name.",
                                      "public open db failed:");
}

QSqlDatabase operateDB::getDatabase(const QString& address)
{
    return getDatabaseByConnectionName(address, currentThreadSuffix());
}

void operateDB::releaseThreadConnection(const QString& address)
{
    if (address.isEmpty())
        return;
    const QString name = connectionName(address, currentThreadSuffix());
    {
        QMutexLocker lock(&ownerMutex);
        if (connectionOwners().value(name, 0) != currentThreadToken())
            return;
    }
    removeConnection(name);
    if (threadConnections().hasLocalData())
        threadConnections().localData()->names.remove(name);
}

void operateDB::releaseThreadConnections()
{
    if (threadConnections().hasLocalData()) {
        const QSet<QString> names = threadConnections().localData()->names;
        threadConnections().localData()->names.clear();
        for (const QString& name : names)
            removeConnection(name);
    }
}
