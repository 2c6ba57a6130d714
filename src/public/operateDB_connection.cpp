#include "public/operateDB.h"
#include "public/operateDB_p.h"

#include <algorithm>

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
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

// What one thread keeps of the store: the connections it opened (removed
// when it ends) and its prepared statements. Qt destroys it while the thread
// finishes (before QThread::wait returns), for Qt threads and adopted ones.
struct ThreadStoreState
{
    QSet<QString> names;
    QHash<QString, QHash<QString, QSqlQuery>> statements;   // connection -> sql -> query
    ~ThreadStoreState();
};

QThreadStorage<ThreadStoreState*>& threadState()
{
    static QThreadStorage<ThreadStoreState*> storage;
    return storage;
}

ThreadStoreState* localState()
{
    if (!threadState().hasLocalData())
        threadState().setLocalData(new ThreadStoreState);
    return threadState().localData();
}

void removeConnection(const QString& name)
{
    // Statements first: a connection is removed only when nothing uses it.
    if (threadState().hasLocalData())
        threadState().localData()->statements.remove(name);
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(name);
    QMutexLocker lock(&ownerMutex);
    connectionOwners().remove(name);
}

ThreadStoreState::~ThreadStoreState()
{
    statements.clear();
    for (const QString& name : qAsConst(names)) {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (db.isValid())
                db.close();
        }
        QSqlDatabase::removeDatabase(name);
        QMutexLocker lock(&ownerMutex);
        connectionOwners().remove(name);
    }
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
    if (!isApplicationThread())
        localState()->names.insert(name);
}

// Files whose list index this process has made sure of.
QMutex indexedFilesMutex;
QSet<QString>& indexedFiles()
{
    static QSet<QString> files;
    return files;
}

// Stores that were never upgraded lack the index of the counters; a new
// connection adds it once per file and process (a read when it is there).
void ensureIndexOnce(QSqlDatabase db)
{
    const QString file = db.databaseName();
    {
        QMutexLocker lock(&indexedFilesMutex);
        if (indexedFiles().contains(file))
            return;
    }
    QSqlQuery check(db);
    check.setForwardOnly(true);
    if (!check.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name='%1'")
                        .arg(mailTableName))
        || !check.next())
        return;   // no mail table yet (a store being created): try again later
    check.finish();
    if (storeDetail::createListIndexes(db)) {
        QMutexLocker lock(&indexedFilesMutex);
        indexedFiles().insert(file);
    }
}

// Readers no longer wait for a receiver's batch, and a commit appends to
// the log instead of syncing the whole file: write-ahead logging with
// synchronous=NORMAL (a commit that was not yet synced may be lost on a power
// cut, never torn). The mode is kept in the file, so an older store switches
// on its first open. Where the log cannot be made (a read-only file or
// folder) the store goes on in its old mode and stays fully synced.
void applyJournalMode(QSqlDatabase db)
{
    QString mode;
    QString error;
    {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) && q.next())
            mode = q.value(0).toString().toLower();
        else
            error = q.lastError().text();
    }
    if (mode != QLatin1String("wal")) {
        if (mode.isEmpty()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next())
                mode = q.value(0).toString().toLower();
        }
        qDebug().noquote() << QStringLiteral("store %1: write-ahead log not possible (%2), journal mode stays %3")
                                  .arg(db.databaseName(), error.isEmpty() ? QStringLiteral("refused") : error,
                                       mode.isEmpty() ? QStringLiteral("unknown") : mode);
        return;
    }
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA synchronous=NORMAL")))
        qDebug().noquote() << QStringLiteral("store %1: synchronous=NORMAL not set: %2")
                                  .arg(db.databaseName(), q.lastError().text());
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
    // A damaged store is never opened: whatever a window or worker wants of
    // it fails as if the store were gone, and the file stays as it is.
    if (!operateDB::storeProblem(address).isEmpty()) {
        static QSet<QString> told;
        static QMutex toldMutex;
        QMutexLocker lock(&toldMutex);
        if (!told.contains(address)) {
            told.insert(address);
            qDebug().noquote() << QStringLiteral("the store of %1 is not opened: it cannot be read").arg(address);
        }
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
    if (!db.isOpen()) {
        if (db.open()) {
            applyJournalMode(db);
            ensureIndexOnce(db);
        } else {
            qDebug() << openErrorLog << address << db.lastError().text();
        }
    }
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

QSqlQuery* preparedStatement(QSqlDatabase db, const QString& sql, QString* error)
{
    if (!db.isOpen()) {
        if (error)
            *error = db.isValid() ? db.lastError().text() : QStringLiteral("no connection");
        return nullptr;
    }
    QHash<QString, QSqlQuery>& mine = localState()->statements[db.connectionName()];
    auto it = mine.find(sql);
    // A connection removed and made again under the same name has a new driver.
    if (it != mine.end() && it->driver() != db.driver()) {
        mine.erase(it);
        it = mine.end();
    }
    if (it == mine.end()) {
        QSqlQuery query(db);
        if (!query.prepare(sql)) {
            if (error)
                *error = query.lastError().text();
            return nullptr;
        }
        it = mine.insert(sql, query);
    }
    return &it.value();
}

QString cLocaleText(const QDateTime& when, const QString& format)
{
    return QLocale::c().toString(when, format);
}

} // namespace storeDetail

operateDB::operateDB(QObject* parent) : QObject(parent) {}
operateDB::~operateDB() = default;

QString operateDB::accountFolderName(const QString& address)
{
    auto unsafe = [](QChar c) {
        return c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(0)
               || c == QLatin1Char('%');
    };
    const bool plain = !address.startsWith(QLatin1Char('.'))
                       && std::none_of(address.begin(), address.end(), unsafe);
    if (plain)
        return address;
    QString out;
    for (int i = 0; i < address.size(); ++i) {
        const QChar c = address.at(i);
        if (unsafe(c) || (i == 0 && c == QLatin1Char('.')))
            out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

QString operateDB::storeFilePath(const QString& address)
{
    return appDataPath + QStringLiteral("/Accounts/") + accountFolderName(address)
           + QStringLiteral("/AccountDB");
}

QStringList operateDB::storeSideFiles(const QString& storeFile)
{
    return {storeFile + QStringLiteral("-wal"), storeFile + QStringLiteral("-shm"),
            storeFile + QStringLiteral("-journal")};
}

bool operateDB::removeStoreFiles(const QString& storeFile)
{
    bool ok = true;
    for (const QString& file : QStringList{storeFile} + storeSideFiles(storeFile)) {
        if (QFileInfo::exists(file) && !QFile::remove(file)) {
            qDebug() << "store file cannot be removed:" << file;
            ok = false;
        }
    }
    return ok;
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
    if (threadState().hasLocalData())
        threadState().localData()->names.remove(name);
}

void operateDB::releaseThreadConnections()
{
    if (threadState().hasLocalData()) {
        const QSet<QString> names = threadState().localData()->names;
        threadState().localData()->names.clear();
        for (const QString& name : names)
            removeConnection(name);
    }
}

#include "moc_operateDB.cpp"
