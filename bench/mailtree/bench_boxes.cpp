// The folder tree's statements on a large store: the two unread counters
// with a 50-entry blacklist, and the box switch's list query (Inbox with
// the blacklist, then Drafts), each against the sqlite3 shell running the
// same statements with the values written in, on the same file, warm,
// output thrown away. Runs alternate; the best of each is taken and the
// shell's start-up (a run of ".quit") is taken off.
//
//   bench_boxes [--mails N] [--dir folder] [--runs n] [--sqlite3 path]

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

#include "mail/mailpage/folderTreeRules.h"
#include "public/DatabaseManager.h"
#include "public/constants.h"
#include "public/operateDB.h"

namespace {

const QString kAccount = QStringLiteral("bench.tree@example.org");
QTextStream out(stdout);

// Returns wall-clock seconds from before the launch until the process has exited, so the shell's
// own start-up is included; main measures that separately and subtracts it.
double shellRun(const QString& sqlite3, const QString& file, const QString& sql)
{
    QProcess p;
    // Rows go straight to the null device, so no time is spent piping them back into this process.
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    p.start(sqlite3, {QStringLiteral("-batch"), QStringLiteral("-readonly"), file, sql});
    // The -1 removes the default 30 second limit, so a long statement is timed to its end.
    p.waitForFinished(-1);
    return timer.nsecsElapsed() / 1e9;
}

// The list must not be empty, because the result of min_element is dereferenced; main ensures this
// by doing at least one run.
double best(const QList<double>& runs)
{
    return *std::min_element(runs.begin(), runs.end());
}

// The statement with its "?" replaced by the values as SQL literals.
QString withLiterals(QString sql, const QVariantList& values)
{
    // Each value takes the leftmost "?" still in the text, so values must come in placeholder
    // order and must not contain a "?" themselves. Single quotes are doubled: o'spam3.example is
    // written as 'o''spam3.example'. Numbers would become quoted text too.
    for (const QVariant& v : values) {
        QString literal = v.toString();
        literal.replace(QLatin1Char('\''), QStringLiteral("''"));
        const int at = sql.indexOf(QLatin1Char('?'));
        sql.replace(at, 1, QLatin1Char('\'') + literal + QLatin1Char('\''));
    }
    return sql;
}

// Drops debug and info messages and sends warnings and worse to stderr, which keeps the report on
// stdout free of log lines.
void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        fprintf(stderr, "%s\n", qPrintable(msg));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quietHandler);
    QCommandLineParser parser;
    parser.addOption({"mails", "rows in the store (default 50000)", "N", "50000"});
    parser.addOption({"dir", "folder of the store (default a temporary one)", "folder"});
    parser.addOption({"runs", "runs of each statement, best taken (default 5)", "n", "5"});
    parser.addOption({"sqlite3", "the sqlite3 shell (default /usr/bin/sqlite3)", "path", "/usr/bin/sqlite3"});
    parser.process(app);
    const int mails = parser.value("mails").toInt();
    // Text that is not a number parses as 0; the lower bound of 1 keeps the timing lists from
    // being empty.
    const int runs = std::max(1, parser.value("runs").toInt());
    const QString sqlite3 = parser.value("sqlite3");
    // With --dir the store goes into a fresh subfolder whose XXXXXX is replaced by random letters.
    // The folder and the store in it are deleted when temp goes out of scope at the end of main.
    QTemporaryDir temp(parser.isSet("dir") ? parser.value("dir") + QStringLiteral("/bench-XXXXXX") : QString());
    // Set before the store is opened, so that paths built from it fall inside the temporary
    // folder.
    appDataPath = temp.path();
    QDir().mkpath(appDataPath + QStringLiteral("/Accounts"));

    operateDB store;
    if (!store.createAccountStore(kAccount, false))
        return 1;
    QStringList blacklist;
    // Entries 3, 13, 23, 33 and 43 contain an apostrophe, so both the bound values and the
    // written-in literals have to cope with quotes.
    for (int i = 0; i < 50; ++i)
        blacklist << (i % 10 == 3 ? QStringLiteral("o'spam%1.example").arg(i) : QStringLiteral("spam%1.example").arg(i));
    // The blacklist is stored as one comma-separated text. The rules further down are built from
    // the list in memory, not from this row.
    store.executeSqlQueryAction(kAccount,
                                QStringLiteral("INSERT INTO %1 (mailaddress,blacklist) VALUES (?,?)").arg(settingTableName),
                                QStringLiteral("bench settings"), {kAccount, blacklist.join(QLatin1Char(','))});
    {
        QSqlDatabase db = store.getDatabase(kAccount);
        // One transaction around all inserts, since SQLite would otherwise commit every row on its
        // own.
        db.transaction();
        QSqlQuery ins(db);
        // Prepared once and executed per row; the addBindValue calls below must keep the order of
        // this column list.
        ins.prepare(QStringLiteral("INSERT INTO %1 (mailid,boxtype,readflag,islock,sendercomplete,subject,date,size,receiver,cc) "
                                   "VALUES (?,?,?,?,?,?,?,?,?,?)").arg(mailTableName));
        for (int i = 0; i < mails; ++i) {
            // By the last digit of i, 70% of the rows are Inbox, 10% Drafts and 20% Work: 35000,
            // 5000 and 10000 of the default 50000.
            const QString box = i % 10 < 7 ? QStringLiteral("INBOX") : i % 10 == 7 ? QStringLiteral("Drafts") : QStringLiteral("Work");
            ins.addBindValue(QStringLiteral("%1-uid-%2").arg(box).arg(i));
            ins.addBindValue(box);
            // Every third row is unread and every seventeenth locked, so a row is both only when i
            // is a multiple of 51.
            ins.addBindValue(i % 3 == 0 ? 0 : 1);
            ins.addBindValue(i % 17 == 0 ? 1 : 0);
            // Multiples of 25 end in 0 or 5, so all blacklisted senders land in the Inbox, and i %
            // 50 yields just spam0.example and spam25.example.
            ins.addBindValue(i % 25 == 0 ? QStringLiteral("Spam <x@spam%1.example>").arg(i % 50)
                                         : QStringLiteral("Person %1 <p%1@mail.example>").arg(i % 997));
            ins.addBindValue(QStringLiteral("Subject number %1 about the quarterly report").arg(i));
            ins.addBindValue(QStringLiteral("2020-01-06(Mon) 09:%1:00").arg(i % 60, 2, 10, QLatin1Char('0')));
            ins.addBindValue(QStringLiteral("12KB"));
            ins.addBindValue(QStringLiteral("Me <me@example.org>"));
            ins.addBindValue(QString());
            ins.exec();
        }
        db.commit();
    }
    const QString file = operateDB::storeFilePath(kAccount);

    // The counters as updateUnreadCounters issues them.
    const folderTree::SqlRule hidden = folderTree::blacklistRule(blacklist);
    // The box comes first because "boxtype=?" precedes the blacklist's placeholders in both count
    // statements, which share this list.
    QVariantList countValues{folderTree::boxInbox};
    countValues += hidden.values;
    const QString countSql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE boxtype=? AND readflag=0 AND ").arg(mailTableName) + hidden.where;
    const QString lockSql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE boxtype=? AND readflag=0 AND islock=1 AND ").arg(mailTableName) + hidden.where;
    const folderTree::SqlRule inbox = folderTree::boxRule(folderTree::boxInbox, blacklist);
    const folderTree::SqlRule drafts = folderTree::boxRule(folderTree::boxDrafts, blacklist);
    const QString inboxSql = folderTree::listQuery(inbox);
    const QString draftsSql = folderTree::listQuery(drafts);

    // One shell argument holds all repeats; Linux caps an argument at 128 KiB.
    constexpr int countRepeats = 8;
    QString shellCounts;
    for (int i = 0; i < countRepeats; ++i)
        shellCounts += withLiterals(countSql, countValues) + QLatin1Char(';') + withLiterals(lockSql, countValues) + QLatin1Char(';');
    // Inbox before Drafts, the same order as ourSwitch.
    const QString shellSwitch = withLiterals(inboxSql, inbox.values) + QLatin1Char(';') + withLiterals(draftsSql, drafts.values) + QLatin1Char(';');

    DatabaseManager manager;
    qint64 counted = 0;
    // Runs the same statement pairs in the same order as shellCounts. The sum covers all repeats,
    // so it is divided by countRepeats when reported.
    const auto ourCounts = [&] {
        QElapsedTimer t;
        t.start();
        qint64 sum = 0;
        for (int i = 0; i < countRepeats; ++i) {
            sum += manager.getVariantFromDBBySql(kAccount, operateDB::currentThreadSuffix(), countSql, countValues).toLongLong();
            sum += manager.getVariantFromDBBySql(kAccount, operateDB::currentThreadSuffix(), lockSql, countValues).toLongLong();
        }
        counted = sum;
        return t.nsecsElapsed() / 1e9;
    };
    int listed = 0;
    const auto ourSwitch = [&] {
        QElapsedTimer t;
        t.start();
        // Reset on each call, so the report shows the rows of one switch rather than of all runs
        // together.
        listed = 0;
        for (const auto& [sql, rule] : {std::make_pair(inboxSql, inbox), std::make_pair(draftsSql, drafts)}) {
            QSqlQuery q = manager.getDataFromDBByBoxType(kAccount, operateDB::currentThreadSuffix(), sql, QStringLiteral("bench"), rule.values);
            while (q.next()) {
                // Reading the columns puts the cost of fetching values into our time, as printing
                // them is in the shell's.
                for (int c = 0; c < 14; ++c)
                    q.value(c);
                ++listed;
            }
        }
        return t.nsecsElapsed() / 1e9;
    };

    {
        // The shell must give the same counts, or the pairing is unfair.
        QProcess p;
        // Output is captured here instead of discarded. The comparison is by eye: the first two
        // numbers printed should add up to "counted per round" at the end.
        p.start(sqlite3, {QStringLiteral("-batch"), QStringLiteral("-readonly"), file,
                          shellCounts});
        p.waitForFinished(-1);
        QFile dump(QDir::tempPath() + QStringLiteral("/bench_boxes_counts.sql"));
        if (dump.open(QIODevice::WriteOnly))
            dump.write(shellCounts.toUtf8());
        // Two counts per repeat should give 16 lines; value() returns an empty entry instead of
        // failing when there are fewer.
        const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
        out << "sqlite3 counts: " << lines.size() << " lines, first " << lines.value(0) << " " << lines.value(1)
            << p.readAllStandardError().trimmed() << "\n";
    }
    // Warm both.
    ourCounts();
    ourSwitch();
    shellRun(sqlite3, file, shellCounts);
    shellRun(sqlite3, file, shellSwitch);
    QList<double> oc, sc, os, ss, startup;
    for (int r = 0; r < runs; ++r) {
        oc << ourCounts();
        sc << shellRun(sqlite3, file, shellCounts);
        os << ourSwitch();
        ss << shellRun(sqlite3, file, shellSwitch);
        startup << shellRun(sqlite3, file, QStringLiteral(".quit"));
    }
    // If the shell takes 50 ms and start-up 2 ms, one pair costs 48 / 8 = 6 ms. The floor keeps
    // the ratio's divisor positive when noise makes start-up look slower than the run.
    const double shellCount = std::max(1e-9, (best(sc) - best(startup)) / countRepeats);
    // No start-up is subtracted, because our statements run inside this process.
    const double oursCount = best(oc) / countRepeats;
    // Not divided by countRepeats, since each run performs a single box switch.
    const double shellList = std::max(1e-9, best(ss) - best(startup));
    const double oursList = best(os);
    out << mails << " rows, 50-entry blacklist, best of " << runs << ", store " << file << "\n";
    // A ratio above 1 means our code took longer than the shell.
    out << QStringLiteral("both counters:  ours %1 ms, sqlite3 %2 ms, ratio %3\n")
               .arg(oursCount * 1e3, 0, 'f', 3).arg(shellCount * 1e3, 0, 'f', 3).arg(oursCount / shellCount, 0, 'f', 2);
    // Each arg() fills the lowest-numbered marker left, so the row count for %4 is passed last
    // although it appears first.
    out << QStringLiteral("box switch (%4 rows): ours %1 ms, sqlite3 %2 ms, ratio %3\n")
               .arg(oursList * 1e3, 0, 'f', 2).arg(shellList * 1e3, 0, 'f', 2).arg(oursList / shellList, 0, 'f', 2).arg(listed);
    out << QStringLiteral("counted per round: %1\n").arg(counted / countRepeats);
    out << QStringLiteral("sqlite3 start-up taken off: %1 ms\n").arg(best(startup) * 1e3, 0, 'f', 2);
    return 0;
}
