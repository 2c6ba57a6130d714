// Contact fetch benchmark, run by hand through bench/contacts/run.sh:
//
//   bench_contactFetch [--entries N] [--runs n] [--dir folder] [--tmpfs folder]
//
// The account-server fake lists N contacts (half of them with Chinese
// names). One arm is the contact worker's whole fetch job (request, parse,
// pinyin, portrait, the store's transaction with the prune); the peer makes
// the same request through the same client, parses the reply with
// QJsonDocument, computes the pinyin and inserts the rows through SQLite's
// C interface in one transaction with the store's settings (write-ahead
// log, synchronous=NORMAL, busy time-out). Both on the same file system, in
// rounds that alternate the order of the arms; into an empty table
// ("first") and into a table that already holds the list ("again"). Best of
// the rounds, and the paired ratios with their spread. Log lines are
// dropped for both arms.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

#include <sqlite3.h>

#include "public/PinyinConverter.h"
#include "public/ServerUrls.h"
#include "public/constants.h"
#include "public/getUserAccountInfo.h"
#include "public/installSettings.h"
#include "public/jsonText.h"
#include "public/operateDB.h"
#include "servers/fakeControl.h"
#include "thread/ThreadContact.h"

namespace {

// One address ties the fixture together: it is the key the list is seeded under, the userMail of
// each contact, the line in loginAccount.txt and the account whose store is filled. If they
// differed, the two arms would not fetch the seeded list.
const QString kAccount = QStringLiteral("bench.contacts@example.org");
QTextStream out(stdout);

// Silences Qt's log output only; the results go to stdout through the stream above and still
// appear.
void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

// The generator has a fixed seed, so the same N gives the same list in each run and figures from
// separate runs can be compared. Even indexes get Chinese names and odd ones Latin names.
QJsonArray makeList(int entries)
{
    static const char* const first[] = {"Ann", "Bob", "Chris", "Dana", "Eve", "Frank", "Grace", "Hugo"};
    static const char* const last[] = {"Lee", "Stone", "O'Neil", "Fox", "Park", "Ma", "Smith", "Berg"};
    static const char* const family[] = {"\xe7\x8e\x8b", "\xe6\x9d\x8e", "\xe5\xbc\xa0", "\xe5\x88\x98",
                                         "\xe9\x99\x88", "\xe6\x9d\xa8", "\xe8\xb5\xb5", "\xe9\xbb\x84"};
    static const char* const given[] = {"\xe4\xbc\x9f", "\xe8\x8a\xb3", "\xe5\xa8\x9c", "\xe6\x95\x8f",
                                        "\xe9\x9d\x99", "\xe4\xb8\xbd", "\xe5\xbc\xba", "\xe7\xa3\x8a",
                                        "\xe5\x86\x9b", "\xe6\xb4\x8b", "\xe5\x8b\x87", "\xe8\x89\xb3"};
    QRandomGenerator rng(42);
    QJsonArray list;
    for (int i = 0; i < entries; ++i) {
        QString name;
        if (i % 2 == 0) {
            name = QString::fromUtf8(family[rng.bounded(8)]) + QString::fromUtf8(given[rng.bounded(12)]);
            // About half of the Chinese names get a second given-name character, so the pinyin
            // step sees names of two and of three characters.
            if (rng.bounded(2))
                name += QString::fromUtf8(given[rng.bounded(12)]);
        } else {
            name = QString::fromLatin1(first[rng.bounded(8)]) + QLatin1Char(' ') + QString::fromLatin1(last[rng.bounded(8)]);
        }
        // Every 97th contact, from index 0, has an address in another domain: 104 of the default
        // 10000.
        const QString mail = i % 97 == 0 ? QStringLiteral("service%1@icbc.com.cn").arg(i)
                                         : QStringLiteral("friend%1@example.com").arg(i);
        // dataId goes out as a JSON number and important as a string, so a reader has to convert
        // both. The ids are distinct, and the same ones return on each fetch, which is what makes
        // the "again" case a rewrite of existing rows.
        list.append(QJsonObject{{"dataId", 100000 + i},
                                {"important", i % 10 == 0 ? "1" : "0"},
                                {"friendNickName", name},
                                {"friendMail", mail},
                                {"userMail", kAccount}});
    }
    return list;
}

bool exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        out << "sqlite: " << error << "\n";
        sqlite3_free(error);
        return false;
    }
    return true;
}

// A store file of the program's schema, for the peer.
bool createPeerStore(const QString& file)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    bool ok = true;
    // exec stands before "&& ok" so that each statement runs, and prints its own error, even after
    // an earlier one failed; one failure still leaves ok false.
    for (const QString& sql : operateDB::createTableStatements(false))
        ok = exec(db, sql.toUtf8().constData()) && ok;
    // The write-ahead mode is recorded in the database file, so it outlasts this connection.
    ok = exec(db, "PRAGMA journal_mode=WAL") && ok;
    sqlite3_close(db);
    return ok;
}

// Brings a store to the round's state, outside the timing.
bool prepare(const QString& file, bool empty)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    sqlite3_busy_timeout(db, operateDB::busyTimeoutMs);
    // With empty false the DELETE is skipped and ok starts out true, so the "again" case keeps its
    // rows.
    bool ok = !empty || exec(db, "DELETE FROM contactInfoTable");
    // Moves the log's content into the database and cuts the log to zero length. Otherwise a round
    // could pay for the pages the previous one, or the DELETE above, left in the log.
    ok = exec(db, "PRAGMA wal_checkpoint(TRUNCATE)") && ok;
    sqlite3_close(db);
    return ok;
}

// Gives -1 when the file can't be opened or the query fails, which can't be mistaken for an empty
// table.
int rowCount(const QString& file)
{
    sqlite3* db = nullptr;
    int n = -1;
    if (sqlite3_open(file.toUtf8().constData(), &db) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM contactInfoTable", -1, &st, nullptr) == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int(st, 0);
        // st is still null when the prepare failed; finalizing a null statement does nothing.
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return n;
}

// The time covers creating the thread object, running it and destroying it, since the clock is
// read after the inner scope closes. A failed fetch is printed, but its time is returned like any
// other.
double runWorker()
{
    QElapsedTimer t;
    t.start();
    QString word;
    {
        ThreadContact job(kAccount, ContactActionFetch);
        // The direct connection runs the lambda in the thread that emits. A queued call would need
        // this thread's event loop, which is blocked in wait() below, and would be lost with job.
        // word is read only after wait() has returned, so the two threads don't touch it at once.
        QObject::connect(&job, &ThreadContact::signalThreadContactProcessOver, &job,
                         [&word](QString, QString w) { word = w; }, Qt::DirectConnection);
        job.start();
        job.wait();
    }
    const double ms = t.nsecsElapsed() / 1e6;
    if (word != resultSuccess)
        out << "worker fetch gave " << word << "\n";
    return ms;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is gone when this
// returns. A null QString is stored as empty text, not as NULL.
void bindText(sqlite3_stmt* st, int column, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(st, column, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
}

// The whole sequence is timed, from the request to the closing of the database. A reply that isn't
// the expected JSON yields an empty list, so the loop is skipped and an empty transaction is
// committed.
double runPeer(const QString& file)
{
    QElapsedTimer t;
    t.start();
    int status = 0;
    QByteArray body;
    getUserAccountInfo().postInfoToServerSynchronously(ServerUrls::fill(ServerUrls::selectFriendUrl(), {kAccount}),
                                                       status, body);
    const QJsonArray list = QJsonDocument::fromJson(body).object().value(QLatin1String("friendList")).toArray();
    // Built anew in each run, so its set-up counts in the peer's time.
    PinyinConverter pinyin;
    sqlite3* db = nullptr;
    // Without the CREATE flag a missing file is an error instead of a new database without tables,
    // so createPeerStore must have run.
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db, operateDB::busyTimeoutMs);
    exec(db, "PRAGMA journal_mode=WAL");
    // Unlike the journal mode, this setting belongs to the connection and has to be given again
    // after each open.
    exec(db, "PRAGMA synchronous=NORMAL");
    // One transaction spans all the rows; without it each INSERT would commit by itself. The
    // journal mode is set before this because it can't be changed inside a transaction.
    exec(db, "BEGIN");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT OR REPLACE INTO contactInfoTable (dataid,important,friendnickname,friendmail,usermail,"
                       "portrait,friendnamepinyin) VALUES (?,?,?,?,?,?,?)",
                       -1, &st, nullptr);
    for (const QJsonValue& v : list) {
        const QJsonObject o = v.toObject();
        const QString name = jsonToText(o.value(QLatin1String("friendNickName")));
        bindText(st, 1, jsonToText(o.value(QLatin1String("dataId"))));
        sqlite3_bind_int(st, 2, jsonIsTrue(o.value(QLatin1String("important"))) ? 1 : 0);
        bindText(st, 3, name);
        bindText(st, 4, jsonToText(o.value(QLatin1String("friendMail"))));
        bindText(st, 5, jsonToText(o.value(QLatin1String("userMail"))));
        bindText(st, 6, QString());
        // The pinyin comes from the lower-cased name, while column 3 keeps the name as the server
        // sent it.
        bindText(st, 7, pinyin.getPinyin(name.toLower()));
        if (sqlite3_step(st) != SQLITE_DONE)
            out << "peer insert failed: " << sqlite3_errmsg(db) << "\n";
        // Makes the statement ready for the next row. Old bindings survive a reset, but all seven
        // are bound again on each pass.
        sqlite3_reset(st);
    }
    // Comes before the close, because sqlite3_close refuses while a statement is still open.
    sqlite3_finalize(st);
    exec(db, "COMMIT");
    sqlite3_close(db);
    return t.nsecsElapsed() / 1e6;
}

// Times in milliseconds. The same index in the three lists means the same round, and ratio is
// worker divided by peer.
struct Figures
{
    QVector<double> worker, peer, ratio;
};

// The two bests may come from different rounds, while each ratio is taken within one. Worker 30
// and 20 against peer 10 and 10 gives best/best 2.00 and ratios 2.00 and 3.00; the median is the
// element at size/2, here index 1, so 3.00. The lists must not be empty.
void report(const QString& label, const Figures& f)
{
    QVector<double> r = f.ratio;
    std::sort(r.begin(), r.end());
    const double bestWorker = *std::min_element(f.worker.cbegin(), f.worker.cend());
    const double bestPeer = *std::min_element(f.peer.cbegin(), f.peer.cend());
    out << QStringLiteral("%1  worker best %2 ms, peer best %3 ms, best/best %4x, paired median %5x (%6x .. %7x)\n")
               .arg(label, -14)
               .arg(bestWorker, 0, 'f', 1)
               .arg(bestPeer, 0, 'f', 1)
               .arg(bestWorker / bestPeer, 0, 'f', 2)
               .arg(r.at(r.size() / 2), 0, 'f', 2)
               .arg(r.first(), 0, 'f', 2)
               .arg(r.last(), 0, 'f', 2);
    out.flush();
}

bool runLocation(const QString& label, const QString& base, int runs)
{
    QTemporaryDir dir(base + QStringLiteral("/contacts-bench-XXXXXX"));
    if (!dir.isValid()) {
        out << label << ": no folder below " << base << "\n";
        return false;
    }
    // Set before the account file and the store are created, since the shared program code works
    // from this global. Each location replaces it with its own folder.
    appDataPath = dir.path();
    QDir().mkpath(dir.filePath("Accounts"));
    QFile accounts(dir.filePath("loginAccount.txt"));
    if (!accounts.open(QIODevice::WriteOnly))
        return false;
    accounts.write(kAccount.toUtf8() + "\r\n");
    accounts.close();
    if (!operateDB().createAccountStore(kAccount, false))
        return false;
    operateDB::releaseThreadConnection(kAccount);
    const QString workerFile = operateDB::storeFilePath(kAccount);
    const QString peerFile = dir.filePath("peer.db");
    if (!createPeerStore(peerFile))
        return false;

    for (bool empty : {true, false}) {
        Figures f;
        // One untimed fetch per arm fills both tables, so even the first measured round of "again"
        // meets a full list.
        if (!empty) {   // the state "again" starts from
            runWorker();
            runPeer(peerFile);
        }
        for (int round = 0; round < runs; ++round) {
            // Both stores are prepared before either arm is timed, so the second arm doesn't start
            // right after its own clean-up while the first did not.
            if (!prepare(workerFile, empty) || !prepare(peerFile, empty))
                return false;
            double w = 0;
            double p = 0;
            if (round % 2 == 0) {
                w = runWorker();
                p = runPeer(peerFile);
            } else {
                p = runPeer(peerFile);
                w = runWorker();
            }
            f.worker << w;
            f.peer << p;
            f.ratio << w / p;
        }
        // Counted once, after the last round. A difference is printed as a warning, but it doesn't
        // stop the run or change the exit code.
        const int stored = rowCount(workerFile);
        const int peerStored = rowCount(peerFile);
        if (stored != peerStored)
            out << "rows differ: worker " << stored << ", peer " << peerStored << "\n";
        report(label + (empty ? QStringLiteral(" first") : QStringLiteral(" again")), f);
    }
    return true;
}

} // namespace

// Exit code 2 means the set-up failed before anything was measured, 1 that at least one location
// could not be measured, 0 that both were.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{"entries", "contacts the server lists", "N", "10000"},
                       {"runs", "rounds per case", "n", "5"},
                       {"dir", "disk folder", "folder", QDir::tempPath()},
                       {"tmpfs", "tmpfs folder", "folder", "/dev/shm"}});
    parser.process(app);
    const int entries = parser.value("entries").toInt();
    // At least one round, because report takes the minimum and the median of the lists. Text that
    // isn't a number converts to 0 and so also ends up as 1.
    const int runs = qMax(1, parser.value("runs").toInt());

    if (fakes::accountPort().isEmpty()) {
        out << "no account-server fake: run through bench/contacts/run.sh\n";
        return 2;
    }
    QTemporaryDir settings;
    const QString ini = settings.filePath("installation.ini");
    if (!fakes::writeInstallationIni(ini, fakes::accountBase(), "[Network]\nAccountServerTimeoutMs=60000")
        || !InstallSettings::loadFromFile(ini))
        return 2;
    if (!fakes::accountReset()
        || !fakes::accountSeed(QJsonObject{{kAccount, QJsonObject{{"friends", makeList(entries)}}}})) {
        out << "the fake does not take the list\n";
        return 2;
    }
    // Installed only now, so Qt's messages about a failing set-up still reach the user.
    qInstallMessageHandler(dropMessages);
    out << entries << " contacts, " << runs << " rounds\n";
    bool ok = runLocation(QStringLiteral("tmpfs"), parser.value("tmpfs"), runs);
    // runLocation stands before "&& ok" so that the disk is measured even when the tmpfs folder
    // failed.
    ok = runLocation(QStringLiteral("disk"), parser.value("dir"), runs) && ok;
    return ok ? 0 : 1;
}
