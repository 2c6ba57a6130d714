// Local store benchmark, run by hand:
//
//   bench_store [--mails N] [--imap-rows N] [--rounds n] [--dir folder] [--tmpfs folder]
//               [--runs n] [--sqlite3 path] [--keep] [--insert-only]
//
// Paired inserts, in rounds that alternate tmpfs and disk and the order of
// the two arms of each pair; best of the rounds and the per-round ratios
// with their spread:
// - N realistic mails (bodies of a few KB, one in a thousand of about 1 MB)
//   the way the POP3 receiver stores them (the batch committer with its
//   rule, a commit every 100 mails) against the same rows through SQLite's
//   C interface with the store's settings (write-ahead log,
//   synchronous=NORMAL);
// - IMAP header records committed every 10, in the store's write-ahead log
//   and in the rollback journal with full sync that stores used before.
// Then one box of N rows is loaded with the mail-list columns through the
// list-load class and its unread mails are counted, against the sqlite3
// shell running the same statements on the same file.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <sqlite3.h>

#include "public/mail_message.h"
#include "public/DatabaseManager.h"
#include "public/constants.h"
#include "public/operateDB.h"
#include "thread/BatchCommitter.h"
#include "thread/ThreadPOP.h"

namespace {

// The account name selects the store in createAccountStore, storeFilePath and
// releaseThreadConnection. kPopAccount is used again after the rounds for the store that the loads
// read, so each round has to drop its own copy first.
const QString kPopAccount = QStringLiteral("bench.pop@example.org");
const QString kImapAccount = QStringLiteral("bench.imap@example.org");
const QString kPeerAccount = QStringLiteral("bench.peer@example.org");

// The mail-list load of the mail-list form, with the box as a literal for
// the shell and as a bound value for the program.
const char listColumns[] =
    "SELECT mailid,readflag,starflag,attachmark,sendercomplete,subject,date,size,"
    "encryptedattachname,boxtype,mailid,islock,receiver,cc FROM mailInfoTable WHERE ";
// QString::arg puts plain text in place of %1, so a literal must bring its own quotes ('INBOX'),
// while the program passes a bare question mark and binds the value.
const char unreadCount[] =
    "SELECT count(*) FROM mailInfoTable WHERE boxtype = %1 AND readflag = 0";

// Output is buffered, hence the flushes before long steps. What is left when main returns is
// written as the stream is destroyed.
QTextStream out(stdout);

// The escaped entries are UTF-8 bytes of non-ASCII words, which pick() must decode as UTF-8. The
// apostrophe, percent sign and double quotes put characters that are special in SQL or in format
// strings into subjects and bodies.
const char* const words[] = {
    "meeting", "report", "invoice", "quarterly", "update", "project", "deadline", "review",
    "schedule", "budget", "contract", "proposal", "Re:", "Fwd:", "urgent", "draft", "minutes",
    "customer", "shipment", "order", "\xe4\xbc\x9a\xe8\xae\xae", "\xe6\x8a\xa5\xe5\x91\x8a",
    "\xe9\xa1\xb9\xe7\x9b\xae", "O'Brien", "100%", "\"final\""};
const char* const names[] = {"Ann Lee", "Bob Stone", "\xe7\x8e\x8b\xe4\xbc\x9f", "Chris O'Neil",
                             "Dana Fox", "Eve Park", "\xe6\x9d\x8e\xe5\xa8\x9c", "Frank Ma"};

// n is the number of entries and must be positive; bounded(n) yields 0 to n-1. Each call takes one
// draw from the generator.
QString pick(QRandomGenerator& rng, const char* const* list, int n)
{
    return QString::fromUtf8(list[rng.bounded(n)]);
}

QString sentence(QRandomGenerator& rng, int wordsCount)
{
    QStringList parts;
    for (int i = 0; i < wordsCount; ++i)
        parts << pick(rng, words, int(sizeof(words) / sizeof(words[0])));
    return parts.join(QLatin1Char(' '));
}

// A pool of distinct bodies; each mail takes one and gets a line of its own,
// so rows differ without building 100,000 bodies up front.
struct BodyPool
{
    // plain and html run in parallel: the same index holds the same sentences in both, once as
    // lines and once as paragraphs.
    QStringList plain;
    QStringList html;
    // Draws from the caller's generator, so the pool has to be built before the first makeMail()
    // and at the same point in both arms of a pair; otherwise the same seed no longer gives the
    // same rows.
    explicit BodyPool(QRandomGenerator& rng)
    {
        for (int i = 0; i < 512; ++i) {
            // 20 to 79 lines, each of 6 to 15 words.
            const int lines = 20 + rng.bounded(60);   // about 1-5 KB
            QString p, h = QStringLiteral("<html><body><div style=\"font-family:Arial\">");
            for (int l = 0; l < lines; ++l) {
                const QString s = sentence(rng, 6 + rng.bounded(10));
                p += s + QStringLiteral("\r\n");
                h += QStringLiteral("<p>") + s + QStringLiteral("</p>");
            }
            plain << p;
            html << h + QStringLiteral("</div></body></html>");
        }
    }
};

// Builds record i from the generator, the pool and i alone, so two arms that start from the same
// seed and call it for the same i in the same order write equal rows. An added, removed or
// conditional draw shifts all later records of that run, in every arm that uses the seed.
mail_message makeMail(QRandomGenerator& rng, const BodyPool& pool, int i, bool full)
{
    mail_message m;
    // The id is a random hexadecimal number followed by i padded to six digits: i = 42 ends in
    // 000042. Ids therefore differ for i below 1,000,000, and INSERT OR REPLACE has no equal ids
    // to replace. The reset comes before the assignments because fields not set below, such as BCC
    // and box type, keep what it leaves in them.
    resetMailMessageForReceive(m, QStringLiteral("%1%2")
                                      .arg(QString::number(rng.generate64(), 16))
                                      .arg(i, 6, 10, QLatin1Char('0')));
    const QString nick = pick(rng, names, int(sizeof(names) / sizeof(names[0])));
    m.qstrMailSenderNick = nick;
    m.qstrMailSenderComplete = nick + QStringLiteral("<user%1@example.com>").arg(rng.bounded(5000));
    m.qstrMailSubject = sentence(rng, 3 + rng.bounded(8));
    // Mails are five minutes apart: i = 288 is 86,400 seconds on, 2 January 2023 at 08:00. The
    // cast keeps the product from overflowing an int when i passes about 7 million.
    const QDateTime when = QDateTime(QDate(2023, 1, 1), QTime(8, 0)).addSecs(qint64(i) * 300);
    m.qstrMailDate = operateDB::formatMailDate(when);
    m.qstrMailReceiver = QStringLiteral("Me<me@example.org>; Team<team%1@example.org>").arg(i % 17);
    if (i % 3 == 0)
        m.qstrMailCC = QStringLiteral("Boss<boss@example.org>");
    m.qstrMailMessageID = QStringLiteral("%1.%2@mail.example.com").arg(i).arg(rng.generate());
    // Values 0 to 6 of ten count as read, so about 30% of the mails are left for the unread count
    // to find.
    m.bMailReadFlag = rng.bounded(10) < 7;
    m.bMailStarFlag = rng.bounded(50) == 0;
    m.bMailIsLock = rng.bounded(200) == 0;
    m.bMailIsEncrypt = rng.bounded(20) == 0;
    if (m.bMailIsEncrypt)
        m.qstrMailEncryptedAttachName = QString::number(rng.generate64(), 16);
    // A header record stops here, without body or attachments. Its size can't be computed from a
    // body, so it is drawn from 2 to 201 KB.
    if (!full) {
        m.bMailAttachmentDownload = false;
        m.qstrMailSize = QStringLiteral("%1KB").arg(2 + rng.bounded(200));
        return m;
    }
    // One index for both forms, so the plain text and the HTML of a mail say the same.
    const int k = rng.bounded(pool.plain.size());
    const QString own = QStringLiteral("Ref %1 %2\r\n").arg(i).arg(rng.generate());
    m.qstrMailTextPlain = own + pool.plain.at(k);
    m.qstrMailContent = QStringLiteral("<p>") + own + QStringLiteral("</p>") + pool.html.at(k);
    // Hits i = 500, 1500, 2500 and so on: 100 of 100,000 mails, and none in a run of 500 or fewer.
    // Only the HTML is replaced, the plain text stays small. Whole bodies are appended until a
    // million characters are reached, so the result overshoots by less than one body.
    if (i % 1000 == 500) {   // a few large ones
        QString big;
        while (big.size() < 1000000)
            big += pool.html.at(rng.bounded(pool.html.size()));
        m.qstrMailContent = big;
    }
    // The large mails never get here: 500 leaves a remainder of 4 when divided by 8, and the step
    // of 1000 between them is a multiple of 8. The paths are only text in the row; no such files
    // are created.
    if (i % 8 == 0) {
        m.bMailAttachMark = true;
        m.qstrMailAttachment = QStringLiteral("/home/u/.local/share/Tavix/Download/%1/report.pdf\r\n"
                                              "/home/u/.local/share/Tavix/Download/%1/photo.jpg")
                                   .arg(i);
    }
    // Counts UTF-16 characters, not bytes, and rounds down before adding one: 3000 characters give
    // 2 + 1 = 3KB. It has to follow the large-mail branch, which replaces the content.
    m.qstrMailSize = QStringLiteral("%1KB").arg((m.qstrMailContent.size() + m.qstrMailTextPlain.size()) / 1024 + 1);
    return m;
}

// If the store can't be created or opened, the insert functions return this with its defaults:
// zero seconds, nothing stored, no mode.
struct InsertResult
{
    double seconds = 0;
    int stored = 0;
    QString mode;   // the journal mode the file was written in
};

QString journalMode(QSqlDatabase db)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next() ? q.value(0).toString() : QStringLiteral("?");
}

// The receivers' path: the batch committer on the store's own connection.
// Without the log the connection is put back into the old mode (rollback
// journal, full sync) that stores had before.
InsertResult insertMails(const QString& account, int count, const BatchCommitter::Rule& rule, bool full, bool wal)
{
    // Whole mails use seed 7, the same as insertMailsRaw(), so both write the same rows. Both
    // header arms share seed 11. The pool is built for header records too, although they take no
    // body from it.
    QRandomGenerator rng(full ? 7 : 11);
    const BodyPool pool(rng);
    operateDB store;
    InsertResult r;
    if (!store.createAccountStore(account, false))
        return r;
    QSqlDatabase db = store.getDatabase(account);
    // Set on the connection from getDatabase() before the first insert, since SQLite does not
    // switch into or out of the write-ahead log inside a transaction. The synchronous setting
    // belongs to the connection and not to the file.
    if (!wal) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        q.exec(QStringLiteral("PRAGMA synchronous=FULL"));
    }
    r.mode = journalMode(db);
    AccountStoreBatches batches(store, account, QStringLiteral("bench batch:"), QStringLiteral("bench alone:"));
    QElapsedTimer timer;
    qint64 generation = 0;
    timer.start();
    {
        // The block ends the committer's life before the timer is read, so work done in its
        // destructor is counted as well. It refers to batches, which is declared earlier and
        // outlives it.
        BatchCommitter committer(batches, rule, QStringLiteral("bench: "));
        for (int i = 0; i < count; ++i) {
            QElapsedTimer g;
            g.start();
            const mail_message m = makeMail(rng, pool, i, full);
            generation += g.nsecsElapsed();
            // Counts the records for which the committer reports success; the others leave stored
            // below count.
            if (committer.store(m))
                ++r.stored;
        }
        // Called while the timer still runs, because a count that is no multiple of the batch
        // leaves a part batch at the end: 250 mails at 100 a batch leave 50.
        committer.finish();
    }
    // Making the records is the receiver's parse, not the store's work.
    r.seconds = (timer.nsecsElapsed() - generation) / 1e9;
    return r;
}

// The peer: the same rows through SQLite's C interface, statement prepared
// once, texts bound as UTF-16 as the Qt driver binds them, same batches and
// the store's settings (write-ahead log, synchronous=NORMAL).
InsertResult insertMailsRaw(const QString& account, int count, int batch)
{
    // Seed, pool and then makeMail() with full set, in the same order as insertMails() for whole
    // mails. Changing one side alone makes the two arms write different rows.
    QRandomGenerator rng(7);
    const BodyPool pool(rng);
    InsertResult r;
    // The tables as the store makes them, then nothing of ours on the file.
    if (!operateDB().createAccountStore(account, false))
        return r;
    operateDB::releaseThreadConnection(account);
    sqlite3* db = nullptr;
    if (sqlite3_open(operateDB::storeFilePath(account).toUtf8().constData(), &db) != SQLITE_OK)
        return r;
    // If another connection holds a lock, SQLite keeps trying for up to 20 seconds before it
    // returns busy.
    sqlite3_busy_timeout(db, 20000);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    {
        // Reads the mode back from the file, as journalMode() does for the other arm. The
        // statement is finalized before the inserts begin, so it holds nothing open.
        sqlite3_stmt* mode = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &mode, nullptr);
        if (sqlite3_step(mode) == SQLITE_ROW)
            r.mode = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)));
        sqlite3_finalize(mode);
    }
    // The 28 question marks follow the order of the column list, and the bind calls in the loop
    // number them from 1. A new column needs a change in the list, in the marks and in the binds,
    // at the same position.
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = QByteArrayLiteral(
        "INSERT OR REPLACE INTO mailInfoTable (mailid,readflag,starflag,attachmark,sendernick,"
        "subject,date,size,isencrypt,receiver,cc,bcc,textplain,content,attachment,sendercomplete,"
        "isnormalmail,islock,boxtype,encryptedattachname,quickreplycontent,isdecryptfail,isburn,"
        "isdisableforwarding,messageid,inreplyto,referenceid,attachmentdownload) VALUES "
        "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
    // The length is in bytes, two for each UTF-16 unit: "report" is 6 units, so 12 bytes.
    // SQLITE_STATIC makes SQLite keep the pointer without copying, so the string must stay alive
    // and unchanged until the step is done. The mail m lives to the end of its loop pass, which is
    // long enough; a temporary string would not be.
    auto text = [&](int i, const QString& t) {
        sqlite3_bind_text16(stmt, i, t.utf16(), t.size() * 2, SQLITE_STATIC);
    };
    QElapsedTimer timer;
    qint64 generation = 0;
    timer.start();
    // Without an open transaction SQLite would commit after every INSERT, and the batch size would
    // mean nothing.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    // Value of r.stored at the last commit; the difference between the two is the number of rows
    // in the open batch.
    int committed = 0;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer g;
        g.start();
        const mail_message m = makeMail(rng, pool, i, true);
        generation += g.nsecsElapsed();
        text(1, m.qstrMailID);
        sqlite3_bind_int(stmt, 2, m.bMailReadFlag);
        sqlite3_bind_int(stmt, 3, m.bMailStarFlag);
        sqlite3_bind_int(stmt, 4, m.bMailAttachMark);
        text(5, m.qstrMailSenderNick);
        text(6, m.qstrMailSubject);
        text(7, m.qstrMailDate);
        text(8, m.qstrMailSize);
        sqlite3_bind_int(stmt, 9, m.bMailIsEncrypt);
        text(10, m.qstrMailReceiver);
        text(11, m.qstrMailCC);
        text(12, m.qstrMailBCC);
        text(13, m.qstrMailTextPlain);
        text(14, m.qstrMailContent);
        text(15, m.qstrMailAttachment);
        text(16, m.qstrMailSenderComplete);
        sqlite3_bind_int(stmt, 17, m.bMailIsNormalMail);
        sqlite3_bind_int(stmt, 18, m.bMailIsLock);
        text(19, m.qstrMailBoxType);
        text(20, m.qstrMailEncryptedAttachName);
        text(21, m.qstrMailQuickReplyContent);
        sqlite3_bind_int(stmt, 22, m.bMailIsDecryptFail);
        sqlite3_bind_int(stmt, 23, m.bMailIsBurn);
        sqlite3_bind_int(stmt, 24, m.bMailIsDisableForwarding);
        text(25, m.qstrMailMessageID);
        text(26, m.qstrMailInReplyTo);
        text(27, m.qstrMailReferenceID);
        sqlite3_bind_int(stmt, 28, m.bMailAttachmentDownload);
        // SQLITE_DONE is the result of an INSERT that went through. Another result leaves the row
        // out of stored and out of the batch count.
        if (sqlite3_step(stmt) == SQLITE_DONE)
            ++r.stored;
        // A stepped statement must be reset before new values can be bound to it. The old bindings
        // stay until they are overwritten, and each pass binds all 28 again.
        sqlite3_reset(stmt);
        // With a batch of 100 this commits at 100, 200 and so on, and opens the next transaction
        // at once.
        if (r.stored - committed >= batch) {
            committed = r.stored;
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        }
    }
    // Commits the part batch at the end: of 250 rows, 200 were committed in the loop and 50 are
    // committed here. When the count is a multiple of the batch, this closes an empty transaction.
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    r.seconds = (timer.nsecsElapsed() - generation) / 1e9;
    // Finalize comes first, because sqlite3_close() refuses to close while statements are left.
    // Both come after the time is taken, so a checkpoint of the log on closing is not counted.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return r;
}

// A store is written into a fresh file; afterwards the file and its side
// files go.
void dropStore(const QString& account)
{
    // The connection has to go before the files, or the next store for this account could meet a
    // connection still open on a deleted file.
    operateDB::releaseThreadConnection(account);
    operateDB::removeStoreFiles(operateDB::storeFilePath(account));
}

// One arm of a paired comparison: its run times, round by round.
struct Arm
{
    QString name;
    // One entry for each round, in round order; pairedRatios() relies on equal positions in two
    // arms belonging to the same round.
    QList<double> seconds;
    // Mode and stored are overwritten each round, so the summary shows those of the last one.
    QString mode;
    int stored = 0;
};

// Takes a copy because it sorts; the caller's list keeps its round order. The values 4, 1, 3, 2
// give (2 + 3) / 2 = 2.5, and an empty list gives 0.
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    const int n = v.size();
    return n == 0 ? 0 : (n % 2 ? v.at(n / 2) : (v.at(n / 2 - 1) + v.at(n / 2)) / 2);
}

// "a / b" of each round's pair: median, and min-max over the rounds.
QString pairedRatios(const Arm& a, const Arm& b, double* medianOut = nullptr)
{
    // Divides within a round, so a disturbance that slows both arms of one round largely cancels
    // out: 12 s against 10 s gives 1.20, and so does 18 s against 15 s.
    QList<double> ratios;
    for (int i = 0; i < std::min(a.seconds.size(), b.seconds.size()); ++i)
        ratios << a.seconds.at(i) / b.seconds.at(i);
    // With no pairs medianOut is left untouched, so the caller's starting value stands.
    if (ratios.isEmpty())
        return QStringLiteral("-");
    const double m = median(ratios);
    if (medianOut)
        *medianOut = m;
    // Listed in the order of the rounds, which makes a drift over time visible beside the spread.
    QStringList each;
    for (double r : ratios)
        each << QString::number(r, 'f', 2);
    return QStringLiteral("median %1, spread %2-%3 (rounds: %4)")
        .arg(m, 0, 'f', 2)
        .arg(*std::min_element(ratios.begin(), ratios.end()), 0, 'f', 2)
        .arg(*std::max_element(ratios.begin(), ratios.end()), 0, 'f', 2)
        .arg(each.join(QLatin1Char(' ')));
}

struct LoadResult
{
    double seconds = 0;
    int rows = 0;
    qint64 checksum = 0;
};

// Times the query together with reading and converting each row; constructing the DatabaseManager
// is outside the timer. The checksum adds up set flags and text lengths as the columns are read.
LoadResult loadBox(const QString& account, bool byName)
{
    DatabaseManager dm;
    LoadResult r;
    QElapsedTimer timer;
    timer.start();
    QSqlQuery q = dm.getDataFromDBByBoxType(account, operateDB::currentThreadSuffix(),
                                            QString::fromLatin1(listColumns) + QStringLiteral("boxtype = ?"),
                                            QStringLiteral("get mail from local db"), {mailboxInbox});
    if (byName) {
        // As the mail-list form reads its rows.
        while (q.next()) {
            ++r.rows;
            // Looks each column up by its name for every row, which is the extra cost over the
            // other branch. The select has mailid twice, and the lookup by name takes the first.
            r.checksum += q.value(QStringLiteral("readflag")).toBool() + q.value(QStringLiteral("starflag")).toBool()
                          + q.value(QStringLiteral("attachmark")).toBool() + q.value(QStringLiteral("islock")).toBool();
            r.checksum += q.value(QStringLiteral("encryptedattachname")).toString().size()
                          + q.value(QStringLiteral("sendercomplete")).toString().size()
                          + q.value(QStringLiteral("subject")).toString().size()
                          + q.value(QStringLiteral("date")).toString().size()
                          + q.value(QStringLiteral("size")).toString().size()
                          + q.value(QStringLiteral("mailid")).toString().size()
                          + q.value(QStringLiteral("receiver")).toString().size()
                          + q.value(QStringLiteral("cc")).toString().size();
        }
    } else {
        while (q.next()) {
            ++r.rows;
            // Positions in listColumns, counted from 0: 1, 2, 3 and 11 are the flags readflag,
            // starflag, attachmark and islock. They have to be changed here when the column list
            // changes.
            for (int c : {1, 2, 3, 11})
                r.checksum += q.value(c).toBool();
            // Position 10, the second mailid, is left out, and 9 is boxtype, which the branch by
            // name does not read. The two checksums therefore differ by the length of boxtype for
            // each row.
            for (int c : {0, 4, 5, 6, 7, 8, 9, 12, 13})
                r.checksum += q.value(c).toString().size();
        }
    }
    r.seconds = timer.nsecsElapsed() / 1e9;
    return r;
}

// Seconds per count, averaged over repeats (one count takes milliseconds).
double countUnread(const QString& account, int repeats, qint64* count)
{
    DatabaseManager dm;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < repeats; ++i) {
        *count = dm.getVariantFromDBBySql(account, operateDB::currentThreadSuffix(),
                                          QString::fromLatin1(unreadCount).arg(QStringLiteral("?")),
                                          {mailboxInbox})
                     .toLongLong();
    }
    // repeats must be above zero. The count handed back is that of the last repeat.
    return timer.nsecsElapsed() / 1e9 / repeats;
}

// The shell, output thrown away, started and timed by us; a run of ".quit"
// measures the start-up, which is taken off.
double shellRun(const QString& sqlite3, const QString& file, const QString& sql, QByteArray* output = nullptr)
{
    // Without an output buffer the shell writes to the null device, so passing rows through a pipe
    // is not part of the time. With one, QProcess collects the text.
    QProcess p;
    if (!output)
        p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    // The arguments go to the program as a list, so the quotes in the SQL need no escaping. The
    // file is opened read-only, which keeps the shell from changing the store under test.
    p.start(sqlite3, {QStringLiteral("-batch"), QStringLiteral("-readonly"), file, sql});
    // Waits without a time limit, so the measured time runs from the start of the process to its
    // end.
    p.waitForFinished(-1);
    const double s = timer.nsecsElapsed() / 1e9;
    if (output)
        *output = p.readAllStandardOutput();
    return s;
}

// The list must not be empty, since the result of min_element is dereferenced. Callers ensure this
// by skipping empty arms and by making at least one round and one run.
double best(const QList<double>& runs)
{
    return *std::min_element(runs.begin(), runs.end());
}

// The store's debug lines would drown the figures.
void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    // Warnings and errors still get through, on stderr, so they don't mix with the figures on
    // stdout.
    if (type != QtDebugMsg && type != QtInfoMsg)
        fprintf(stderr, "%s\n", qPrintable(msg));
}

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(quietHandler);
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"mails", "number of mails (default 100000)", "N", "100000"});
    parser.addOption({"imap-rows", "IMAP header rows of the with/without-log pair (default 20000)", "N", "20000"});
    parser.addOption({"rounds", "rounds of the paired inserts, best taken (default 5)", "n", "5"});
    parser.addOption({"dir", "folder on disk for the stores (default: a temporary folder)", "folder"});
    parser.addOption({"tmpfs", "folder on tmpfs for the stores (default /dev/shm; empty: none)", "folder",
                      "/dev/shm"});
    parser.addOption({"runs", "runs of each load, best taken (default 3)", "n", "3"});
    parser.addOption({"sqlite3", "the sqlite3 shell (default /usr/bin/sqlite3)", "path", "/usr/bin/sqlite3"});
    parser.addOption({"keep", "keep the stores afterwards"});
    parser.addOption({"insert-only", "only the POP3 insert (for profiling)"});
    parser.addOption({"pop-journal", "also the whole mails in the old rollback-journal mode"});
    // Ends the program by itself for --help and for unknown options.
    parser.process(app);
    const bool popJournal = parser.isSet("pop-journal");
    // Text that is no number becomes 0 here; only rounds and runs are raised to at least 1, so
    // that best() has a value to return.
    const int mails = parser.value("mails").toInt();
    const int imapRows = parser.value("imap-rows").toInt();
    const int rounds = std::max(1, parser.value("rounds").toInt());
    const int runs = std::max(1, parser.value("runs").toInt());
    const QString sqlite3 = parser.value("sqlite3");

    // With an empty template QTemporaryDir picks a folder of its own in the system's temporary
    // place.
    QTemporaryDir tmp(parser.isSet("dir") ? parser.value("dir") + "/bench_store-XXXXXX" : QString());
    // Applies to the disk folder only; the one on tmpfs is removed at the end even with --keep.
    tmp.setAutoRemove(!parser.isSet("keep"));
    const QString tmpfsBase = parser.value("tmpfs");
    std::unique_ptr<QTemporaryDir> mem;
    // If the folder is missing or the option is empty, mem stays null and the rounds run on disk
    // alone.
    if (!tmpfsBase.isEmpty() && QFileInfo(tmpfsBase).isDir())
        mem.reset(new QTemporaryDir(tmpfsBase + "/bench_store-XXXXXX"));
    struct Location
    {
        QString name;
        QString dir;
        // Each location has its own set of arms, so times from tmpfs and disk are never paired
        // with each other.
        Arm store{QStringLiteral("operateDB, batch committer"), {}, {}};
        Arm peer{QStringLiteral("SQLite C interface"), {}, {}};
        Arm storeOld{QStringLiteral("operateDB, rollback journal"), {}, {}};
        Arm imapWal{QStringLiteral("IMAP headers, write-ahead log"), {}, {}};
        Arm imapOld{QStringLiteral("IMAP headers, rollback journal"), {}, {}};
    };
    QList<Location> locations;
    if (mem && mem->isValid())
        locations.append(Location{QStringLiteral("tmpfs"), mem->path()});
    locations.append(Location{QStringLiteral("disk"), tmp.path()});
    for (const Location& l : qAsConst(locations))
        out << "stores on " << l.name << " in " << l.dir << "\n";

    // The receivers' rules: the POP3 receiver commits every 100 mails; the
    // IMAP header rule's batch of 10, without its minimum open time, which
    // would let a fast loop make its batches as large as it likes.
    const BatchCommitter::Rule popRule = ThreadPOP::batchRule;
    const BatchCommitter::Rule imapRule{10, 0, 0};

    if (!parser.isSet("insert-only")) {
        out << "\n-- paired inserts: " << rounds << " rounds, locations alternated and the arms of each pair"
            << " alternated; making the records is not counted\n";
        out << "   " << mails << " whole mails, commit every " << popRule.rows << "; " << imapRows
            << " IMAP header records, commit every " << imapRule.rows << "\n";
        out.flush();
        for (int round = 0; round < rounds; ++round) {
            for (int k = 0; k < locations.size(); ++k) {
                // Even rounds take tmpfs and then disk, odd rounds the reverse. With one location
                // both forms give index 0.
                Location& l = locations[round % 2 ? locations.size() - 1 - k : k];
                // The stores are made under this global path, so it has to be set before the first
                // one of the location. dropStore() has by then released the connections to the
                // previous place.
                appDataPath = l.dir;
                auto record = [](Arm& arm, const InsertResult& r) {
                    arm.seconds << r.seconds;
                    arm.mode = r.mode;
                    arm.stored = r.stored;
                };
                for (int step = 0; step < 3; ++step) {
                    // Rotates the three slots. Round 0 runs store, peer, journal; round 1 peer,
                    // journal, store; round 2 journal, store, peer; then it repeats. So the store
                    // goes before the peer in rounds 0 and 2 and after it in round 1.
                    switch ((step + round) % 3) {
                    case 0:
                        record(l.store, insertMails(kPopAccount, mails, popRule, true, true));
                        dropStore(kPopAccount);
                        break;
                    case 1:
                        record(l.peer, insertMailsRaw(kPeerAccount, mails, popRule.rows));
                        dropStore(kPeerAccount);
                        break;
                    default:
                        // Without the option this slot does nothing, but it still takes part in
                        // the rotation.
                        if (popJournal) {
                            record(l.storeOld, insertMails(kPopAccount, mails, popRule, true, false));
                            dropStore(kPopAccount);
                        }
                    }
                }
                for (int step = 0; step < 2; ++step) {
                    // The log goes first in even rounds and the journal first in odd ones.
                    const bool wal = (step + round) % 2 == 0;
                    record(wal ? l.imapWal : l.imapOld, insertMails(kImapAccount, imapRows, imapRule, false, wal));
                    dropStore(kImapAccount);
                }
                // The arg() calls fill the markers by number, not by place in the text, so %7 in
                // the middle takes the last call. The conditional also keeps last() from being
                // called on storeOld when that list is empty.
                out << QString("round %1 %2: store %3 s, peer %4 s%7; IMAP log %5 s, journal %6 s\n")
                           .arg(round + 1).arg(l.name, -5)
                           .arg(l.store.seconds.last(), 0, 'f', 2).arg(l.peer.seconds.last(), 0, 'f', 2)
                           .arg(l.imapWal.seconds.last(), 0, 'f', 2).arg(l.imapOld.seconds.last(), 0, 'f', 2)
                           .arg(popJournal ? QString(", store in journal mode %1 s").arg(l.storeOld.seconds.last(), 0, 'f', 2)
                                           : QString());
                out.flush();
            }
        }
        for (const Location& l : qAsConst(locations)) {
            out << "\n" << l.name << ":\n";
            for (const Arm* arm : {&l.store, &l.peer, &l.storeOld, &l.imapWal, &l.imapOld}) {
                // Holds for the journal arm of whole mails when --pop-journal was not given.
                if (arm->seconds.isEmpty())
                    continue;
                out << QString("  %1 (%2): best %3 s, median %4 s, %5 rows\n")
                           .arg(arm->name, -32).arg(arm->mode)
                           .arg(best(arm->seconds), 0, 'f', 2).arg(median(arm->seconds), 0, 'f', 2)
                           .arg(arm->stored);
            }
            double storeRatio = 0;
            out << "  ratio operateDB / C interface: best " << QString::number(best(l.store.seconds) / best(l.peer.seconds), 'f', 2)
                << "; paired " << pairedRatios(l.store, l.peer, &storeRatio) << "; goal <= 1.2: "
                << (storeRatio <= 1.2 ? "met" : "MISSED") << "\n";
            // The condition is needed because storeOld has no times without the option, and best()
            // can't take an empty list.
            if (popJournal)
                out << "  whole mails, journal / log: best "
                    << QString::number(best(l.storeOld.seconds) / best(l.store.seconds), 'f', 2) << "; paired "
                    << pairedRatios(l.storeOld, l.store) << "\n";
            out << "  IMAP headers, journal / log: best "
                << QString::number(best(l.imapOld.seconds) / best(l.imapWal.seconds), 'f', 2) << "; paired "
                << pairedRatios(l.imapOld, l.imapWal) << "\n";
        }
        out.flush();
    }

    // The store the loads below read, written once more on disk.
    appDataPath = tmp.path();
    out << "\n-- insert into the store the loads read (disk)\n";
    // Not dropped afterwards, since the loads read it. It goes with the temporary folder unless
    // --keep was given.
    const InsertResult pop = insertMails(kPopAccount, mails, popRule, true, true);
    // Size of the main file only; pages still in the write-ahead log's side file are not in it.
    const qint64 fileSize = QFileInfo(operateDB::storeFilePath(kPopAccount)).size();
    // Scales to 100,000 mails: 20,000 in 1.5 s give 7.5 s. The lower bound of 1 avoids dividing by
    // zero when nothing was stored.
    const double per100k = pop.seconds * 100000.0 / std::max(1, pop.stored);
    out << QString("POP3, whole mails, commit every 100 (%5):  %1 mails in %2 s  (%3 mails/s, file %4 MB)\n")
               .arg(pop.stored).arg(pop.seconds, 0, 'f', 2).arg(pop.stored / pop.seconds, 0, 'f', 0)
               .arg(fileSize / 1048576.0, 0, 'f', 0).arg(pop.mode);
    out << QString("  for 100,000 mails: %1 s%2; goal < 10 s: %3\n")
               .arg(per100k, 0, 'f', 1).arg(mails == 100000 ? "" : " (scaled)")
               .arg(per100k < 10 ? "met" : "MISSED");
    out.flush();
    if (parser.isSet("insert-only"))
        return 0;

    const QString file = operateDB::storeFilePath(kPopAccount);
    const QString shellList = QString::fromLatin1(listColumns) + QStringLiteral("boxtype = 'INBOX'");
    const QString shellCount = QString::fromLatin1(unreadCount).arg(QStringLiteral("'INBOX'"));
    // The count is repeated in one shell run so that the process start does not drown it.
    const int countRepeats = 200;
    // Joins 200 copies of the count into one argument, each ended by a semicolon.
    QString shellCounts;
    for (int i = 0; i < countRepeats; ++i)
        shellCounts += shellCount + QStringLiteral(";");

    // Same rows both ways?
    QByteArray shellCountText;
    // Run once with its output kept, for the comparison with the program's count at the end.
    shellRun(sqlite3, file, shellCount, &shellCountText);

    // Warm the page cache for both, then take the best of the runs.
    loadBox(kPopAccount, false);
    shellRun(sqlite3, file, shellList);
    QList<double> ours, oursByName, shell, startup, countOurs, countShell;
    LoadResult lastLoad;
    qint64 unread = 0;
    // The kinds of load take turns within each run, so a slow spell of the machine does not fall
    // on one kind alone.
    for (int r = 0; r < runs; ++r) {
        lastLoad = loadBox(kPopAccount, false);
        ours << lastLoad.seconds;
        oursByName << loadBox(kPopAccount, true).seconds;
        shell << shellRun(sqlite3, file, shellList);
        startup << shellRun(sqlite3, file, QStringLiteral(".quit"));
        countOurs << countUnread(kPopAccount, countRepeats, &unread);
        countShell << shellRun(sqlite3, file, shellCounts);
    }
    // With 0.250 s for the load and 0.010 s for the start, 0.240 s remain. The lower bound keeps
    // the divisor of the ratios positive when the difference vanishes in noise.
    const double shellLoad = std::max(1e-6, best(shell) - best(startup));
    // One process start is taken off the whole batch before dividing: (0.410 - 0.010) / 200 is
    // 0.002 s a count.
    const double shellCnt = std::max(1e-9, (best(countShell) - best(startup)) / countRepeats);

    out << "\n-- load of one box (" << lastLoad.rows << " rows, mail-list columns), best of " << runs << "\n";
    out << QString("operateDB list load, columns by index: %1 s\n").arg(best(ours), 0, 'f', 3);
    out << QString("operateDB list load, columns by name:  %1 s\n").arg(best(oursByName), 0, 'f', 3);
    out << QString("sqlite3 shell, same SELECT:            %1 s  (process start %2 s taken off)\n")
               .arg(shellLoad, 0, 'f', 3).arg(best(startup), 0, 'f', 3);
    // Only the load by index is held against the goal; the one by name is shown for information.
    out << QString("ratio load / shell: %1 by index, %2 by name  goal <= 1.5: %3\n")
               .arg(best(ours) / shellLoad, 0, 'f', 2).arg(best(oursByName) / shellLoad, 0, 'f', 2)
               .arg(best(ours) / shellLoad <= 1.5 ? "met" : "MISSED");

    out << "\n-- unread count of the box (average of " << countRepeats << " counts)\n";
    out << QString("operateDB count: %1 unread in %2 ms; sqlite3 shell: %3 in %4 ms; ratio %5\n")
               .arg(unread).arg(best(countOurs) * 1000, 0, 'f', 2)
               .arg(QString::fromUtf8(shellCountText).trimmed()).arg(shellCnt * 1000, 0, 'f', 2)
               .arg(best(countOurs) / shellCnt, 0, 'f', 2);
    // Compared as text, with the shell's line end trimmed. If the shell could not run, its text is
    // empty and this reports a mismatch too.
    if (QString::number(unread) != QString::fromUtf8(shellCountText).trimmed())
        out << "COUNT MISMATCH between the program and the shell\n";
    // Shows up when records failed to store or when stored rows are not in the box that the load
    // selects.
    if (lastLoad.rows != mails)
        out << "ROW COUNT MISMATCH: " << lastLoad.rows << " rows for " << mails << " mails\n";
    // Missed goals and mismatches are only printed; the exit status stays 0, so a script has to
    // read the output.
    return 0;
}
