// IMAP receive against the bed's Dovecot, measured against mbsync (isync)
// synchronising the same mailbox into a maildir, in one run.
//
//   bench_imapReceive [--inbox N] [--folder-mails N] [--folders N] [--runs N]
//                     [--peer-runs N] [--idle-runs N] [--peer-no-fsync] [--compare PROGRAM] [--keep]
//
// Needs the bed running and its environment (TAVIX_BED_DIR, TAVIX_TESTCA_DIR,
// TAVIX_BED_SH; run.sh beside this file sets them) and mbsync on the PATH.
// Two users get the same mails (INBOX plus archive folders), written straight
// into their maildirs and indexed by Dovecot before anything is timed; one is
// received by ThreadIMAP, the other synchronised by mbsync. Printed: the time
// of a first receive until every header is in the store, of an idle receive,
// of mbsync's first and no-change sync, their ratios, and the logins of each
// (Dovecot's log).
//
// --runs N repeats the first receive N times, each into a fresh store, and
// prints every run's time and peak resident size (VmHWM of this process,
// of a process that does only that receive) with the best and the median. With --peer-runs N
// (at most --runs) mbsync's first sync with "MaxSize 1k" (headers and small
// placeholders: the same work) runs after each of the first N receives,
// into a fresh maildir and state, and the paired ratios are printed. The
// store and the maildir live below TMPDIR: point it at a tmpfs or a disk.
// --compare PROGRAM: another build of this benchmark (an older receiver)
// receives into a fresh store after each run too, and the paired ratios of
// this build to that one are printed. --idle-runs N (1) idle receives of
// the last store, alternating with mbsync's no-change sync, each more than a
// second after the sync before it; best, median and paired ratios.
// --peer-no-fsync: mbsync with "FSync no" (on disk, the same durability as
// a store that syncs only its commits). Each receive also prints its
// process's CPU time, and the summary the time per header.
// TAVIX_BENCH_WRAPPER: a command put before each receiving process (a profiler).

#include "common/benchBed.h"
#include "common/benchMemory.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/allocatorTuning.h"
#include "public/mail_message.h"
#include "public/constants.h"
#include "public/installSettings.h"
#include "public/operateDB.h"
#include "thread/ThreadIMAP.h"

namespace {

using bench::bedInfo;
using bench::env;
using bench::out;
using bench::runBed;

// Logins of a user so far.
int logins(const QString& logPath, const QString& address)
{
    QFile f(logPath);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return f.readAll().count("-login: Info: Login: user=<" + address.toUtf8() + ">");
}

// One inbox-like mail: relay lines, a multipart body of a few kilobytes.
QByteArray makeMail(int n, const QString& to, QRandomGenerator& rng)
{
    static const char* const words[] = {"quarterly", "report", "meeting", "invoice", "schedule", "project",
                                        "review", "update", "draft", "budget", "travel", "contract",
                                        "summary", "agenda", "release", "notes"};
    QByteArray subject;
    const int wc = 3 + int(rng.bounded(5));
    for (int i = 0; i < wc; ++i)
        subject += QByteArray(words[rng.bounded(16)]) + (i + 1 < wc ? " " : "");
    const QDateTime when = QDateTime(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC).addSecs(qint64(n) * 977);
    const QByteArray date = QLocale::c().toString(when, QStringLiteral("ddd, d MMM yyyy hh:mm:ss")).toLatin1() + " +0000";
    const QByteArray id = QByteArray::number(n) + "." + QByteArray::number(rng.generate(), 16);
    QByteArray m;
    m += "Return-Path: <sender" + QByteArray::number(n % 97) + "@example.test>\r\n";
    m += "Received: from mx" + QByteArray::number(n % 7) + ".example.test (mx.example.test [192.0.2.10])\r\n"
         "\tby mail.tavix.test with ESMTPS id " + id + "\r\n\tfor <" + to.toUtf8() + ">; " + date + "\r\n";
    m += "Received: from client.example.test by mx.example.test with ESMTPSA; " + date + "\r\n";
    m += "From: \"Sender " + QByteArray::number(n % 97) + "\" <sender" + QByteArray::number(n % 97) + "@example.test>\r\n";
    m += "To: " + to.toUtf8() + "\r\n";
    if (n % 3 == 0)
        m += "Cc: colleague@example.test, other@example.test\r\n";
    m += "Subject: " + subject + " #" + QByteArray::number(n) + "\r\n";
    m += "Date: " + date + "\r\n";
    m += "Message-ID: <" + id + "@example.test>\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: multipart/alternative; boundary=\"b" + id + "\"\r\n\r\n";
    QByteArray text;
    const int lines = 20 + int(rng.bounded(60));
    for (int i = 0; i < lines; ++i) {
        for (int w = 0; w < 10; ++w)
            text += QByteArray(words[rng.bounded(16)]) + ' ';
        text += "\r\n";
    }
    m += "--b" + id + "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + text;
    m += "--b" + id + "\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<html><body><p>" + text +
         "</p></body></html>\r\n";
    m += "--b" + id + "--\r\n";
    return m;
}

bool writeFolder(const QString& maildir, int count, int base, const QString& to, uid_t uid, gid_t gid)
{
    QRandomGenerator rng(quint32(base + 17));
    for (const char* sub : {"", "/cur", "/new", "/tmp"}) {
        const QString d = maildir + QLatin1String(sub);
        QDir().mkpath(d);
        if (::chown(QFile::encodeName(d).constData(), uid, gid) != 0)
            return false;
        ::chmod(QFile::encodeName(d).constData(), 0700);
    }
    for (int i = 0; i < count; ++i) {
        const QByteArray mail = makeMail(base + i, to, rng);
        // Every third mail read, every twentieth flagged.
        QString flags = QStringLiteral(":2,");
        if (i % 20 == 0)
            flags += QLatin1Char('F');
        if (i % 3 == 0)
            flags += QLatin1Char('S');
        const QString name = QStringLiteral("%1/cur/%2.M%3P1.bench,S=%4%5")
                                 .arg(maildir).arg(1700000000 + i).arg(i).arg(mail.size()).arg(flags);
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly) || f.write(mail) != mail.size())
            return false;
        f.close();
        if (::chown(QFile::encodeName(name).constData(), uid, gid) != 0)
            return false;
    }
    return true;
}

struct Bench
{
    int inbox = 10000;
    int folderMails = 2000;
    int folders = 4;
    int runs = 1;
    int peerRuns = -1;   // -1: as many as runs
    int idleRuns = 1;
    bool peerNoFsync = false;   // mbsync's "FSync no": for a store on disk that syncs only its commits
    QString compare;
    bool keep = false;
};

QStringList folderNames(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QStringLiteral("Archive/%1").arg(2024 - i);
    return out;
}

bool fillUser(const QString& address, const Bench& b, const QString& mailRoot)
{
    const QString home = mailRoot + QStringLiteral("/tavix.test/") + address.section(QLatin1Char('@'), 0, 0);
    const QFileInfo hi(home);
    if (!hi.exists())
        return false;
    const QString md = home + QStringLiteral("/Maildir");
    if (!writeFolder(md, b.inbox, 0, address, hi.ownerId(), hi.groupId()))
        return false;
    int base = b.inbox;
    for (const QString& f : folderNames(b.folders)) {
        // Parents of a fs-layout folder must be there too.
        const QString dir = md + QLatin1Char('/') + f;
        QString walk = md;
        for (const QString& part : f.split(QLatin1Char('/'))) {
            walk += QLatin1Char('/') + part;
            QDir().mkpath(walk);
            if (::chown(QFile::encodeName(walk).constData(), hi.ownerId(), hi.groupId()) != 0)
                return false;
        }
        if (!writeFolder(dir, b.folderMails, base, address, hi.ownerId(), hi.groupId()))
            return false;
        base += b.folderMails;
    }
    // Dovecot indexes every folder now, so neither client pays for it.
    if (runBed({QStringLiteral("doveadm"), QStringLiteral("force-resync"), QStringLiteral("-u"), address,
                QStringLiteral("*")}) != 0)
        return false;
    QByteArray status;
    runBed({QStringLiteral("doveadm"), QStringLiteral("mailbox"), QStringLiteral("status"), QStringLiteral("-u"), address,
            QStringLiteral("messages"), QStringLiteral("*")},
           &status);
    out() << "  " << address << ": " << QString::fromUtf8(status).simplified() << "\n";
    out().flush();
    return true;
}

QString addUser(const QString& stem, const QString& password)
{
    const QString address = QStringLiteral("bench-%1-%2@tavix.test").arg(stem).arg(QRandomGenerator::global()->bounded(1000000));
    if (runBed({QStringLiteral("adduser"), address, password}) != 0)
        return QString();
    for (int i = 0; i < 40; ++i) {
        if (runBed({QStringLiteral("doveadm"), QStringLiteral("user"), address}) == 0)
            return address;
        QThread::msleep(250);
    }
    return QString();
}

// The largest anonymous resident size seen while a receive ran (sampled
// every 20 ms): the process's own memory, without the mapped libraries.
long peakAnonKiB = 0;

double receiveOnce(const QString& address, const QString& password, const QString& port, int* stored)
{
    ThreadIMAP receiver;
    int count = -1;
    QObject::connect(&receiver, &ThreadIMAP::signalReceiveOverAllMails,
                     [&count](int, int n, QString, QString, QString) { count = n; });
    receiver.initLoginInfo(address, password, QStringLiteral("127.0.0.1"), port);
    QElapsedTimer t;
    t.start();
    receiver.start();
    // The GUI thread takes the queued rows meanwhile, as the mail list would.
    while (!receiver.wait(20)) {
        QCoreApplication::processEvents();
        peakAnonKiB = qMax(peakAnonKiB, bench::statusKiB("RssAnon:"));
    }
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    QCoreApplication::processEvents();
    *stored = count;
    return seconds;
}

double mbsyncOnce(const QString& config, bool* ok)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("mbsync"), {QStringLiteral("-c"), config, QStringLiteral("-q"), QStringLiteral("-a")});
    *ok = p.waitForStarted(10000) && p.waitForFinished(1800000) && p.exitStatus() == QProcess::NormalExit
          && p.exitCode() == 0;
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    if (!*ok)
        out() << "mbsync failed: " << QString::fromUtf8(p.readAll()) << "\n";
    return seconds;
}

int countRows(const QString& address)
{
    QSqlQuery q(operateDB().getDatabase(address));
    q.exec(QStringLiteral("SELECT count(*) FROM %1").arg(mailTableName));
    return q.next() ? q.value(0).toInt() : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The receiver's debug lines would flood the terminal and cost time.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const QStringList args = app.arguments();
    // One receive in a process of its own, so that its peak resident size
    // is the receiver's and not the mailbox generation's:
    //   --receive-once ADDRESS PASSWORD PORT WORKDIR
    if (args.size() == 6 && args.at(1) == QLatin1String("--receive-once")) {
        bench::dumpMappings("start");
        // The allocator as the program sets it up.
        platform::tuneAllocator();
        bench::overrideArenas();
        appDataPath = args.at(5) + QStringLiteral("/Tavix");
        InstallSettings::loadFromFile(args.at(5) + QStringLiteral("/installation.ini"));
        applyInstallationCaToQtDefaults();
        registerMailMessageMetaType();
        int stored = -1;
        const long beforeKiB = bench::statusKiB("VmRSS:");
        bench::dumpMappings("before");
        const double t = receiveOnce(args.at(2), args.at(3), args.at(4), &stored);
        bench::dumpMappings("after");
        // The CPU time of the whole process (all its threads): steadier than
        // the wall time on a loaded machine.
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        printf("RESULT %.6f %d %ld %d %ld %ld %.6f\n", t, stored, bench::statusKiB("VmHWM:"), countRows(args.at(2)),
               peakAnonKiB, beforeKiB, cpu);
        return 0;
    }
    Bench b;
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--inbox") && i + 1 < args.size())
            b.inbox = args.at(++i).toInt();
        else if (args.at(i) == QLatin1String("--folder-mails") && i + 1 < args.size())
            b.folderMails = args.at(++i).toInt();
        else if (args.at(i) == QLatin1String("--folders") && i + 1 < args.size())
            b.folders = args.at(++i).toInt();
        else if (args.at(i) == QLatin1String("--runs") && i + 1 < args.size())
            b.runs = qMax(1, args.at(++i).toInt());
        else if (args.at(i) == QLatin1String("--peer-runs") && i + 1 < args.size())
            b.peerRuns = qMax(0, args.at(++i).toInt());
        else if (args.at(i) == QLatin1String("--idle-runs") && i + 1 < args.size())
            b.idleRuns = qMax(1, args.at(++i).toInt());
        else if (args.at(i) == QLatin1String("--compare") && i + 1 < args.size())
            b.compare = args.at(++i);
        else if (args.at(i) == QLatin1String("--peer-no-fsync"))
            b.peerNoFsync = true;
        else if (args.at(i) == QLatin1String("--keep"))
            b.keep = true;
    }
    const QJsonObject info = bedInfo();
    if (info.isEmpty() || env("TAVIX_BED_SH").isEmpty()) {
        fprintf(stderr, "the bed is not running or its environment is not set (use run.sh)\n");
        return 2;
    }
    const QString caFile = info.value(QStringLiteral("ca_file")).toString();
    const QString log = info.value(QStringLiteral("logs")).toObject().value(QStringLiteral("dovecot")).toString();
    const QString imapsPort = QString::number(info.value(QStringLiteral("ports")).toObject().value(QStringLiteral("imaps")).toInt());
    const QString mailRoot = info.value(QStringLiteral("dir")).toString() + QStringLiteral("/mail");

    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/tavix-bench-imap-XXXXXX"));
    work.setAutoRemove(!b.keep);
    appDataPath = work.path() + QStringLiteral("/Tavix");
    QDir().mkpath(appDataPath);
    {
        QFile ini(work.path() + QStringLiteral("/installation.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write("[Keys]\nSettingKey=Bench-01\n[Tls]\nExtraCaBundle=" + caFile.toUtf8() + "\n");
        ini.close();
        InstallSettings::loadFromFile(ini.fileName());
        applyInstallationCaToQtDefaults();
    }
    registerMailMessageMetaType();

    const QString password = QStringLiteral("bench-Pw-1");
    out() << "filling two mailboxes: INBOX " << b.inbox << " mails, " << b.folders << " folders of " << b.folderMails
          << "\n";
    out().flush();
    const QString ours = addUser(QStringLiteral("tavix"), password);
    const QString peer = addUser(QStringLiteral("mbsync"), password);
    if (ours.isEmpty() || peer.isEmpty() || !fillUser(ours, b, mailRoot) || !fillUser(peer, b, mailRoot)) {
        fprintf(stderr, "could not set up the bench users\n");
        return 1;
    }
    const int total = b.inbox + b.folders * b.folderMails;

    if (b.peerRuns < 0 || b.peerRuns > b.runs)
        b.peerRuns = b.runs;

    auto freshStore = [&]() {
        operateDB::releaseThreadConnection(ours);
        QDir(appDataPath + QStringLiteral("/Accounts")).removeRecursively();
        QDir(appDataPath + QStringLiteral("/eml")).removeRecursively();
        operateDB store;
        store.createAccountStore(ours, false);
        store.executeSqlQueryAction(
            ours, QStringLiteral("INSERT INTO %1 (mailaddress,recserver,recssl,recport) VALUES (?,?,?,?)").arg(settingTableName),
            QStringLiteral("bench settings"), {ours, QStringLiteral("127.0.0.1"), 1, imapsPort});
    };

    const QString maildir = work.path() + QStringLiteral("/mbsync-maildir");
    auto writeRc = [&](const QString& path, bool headersOnly) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        QTextStream s(&f);
        if (b.peerNoFsync)
            s << "FSync no\n\n";
        s << "IMAPAccount bench\nHost localhost\nPort " << imapsPort << "\nUser " << peer << "\nPass " << password
          << "\nSSLType IMAPS\nCertificateFile " << caFile << "\nAuthMechs LOGIN\n\n"
          << "IMAPStore bench-far\nAccount bench\n\n"
          << "MaildirStore bench-near\nPath " << maildir << "/\nInbox " << maildir << "/INBOX\nSubFolders Verbatim\n\n"
          << "Channel bench\nFar :bench-far:\nNear :bench-near:\nPatterns *\nCreate Near\nSync Pull\nSyncState *\n";
        if (headersOnly)
            s << "MaxSize 1k\n";
    };
    const QString rc = work.path() + QStringLiteral("/mbsyncrc");
    const QString rcHeaders = work.path() + QStringLiteral("/mbsyncrc-headers");
    writeRc(rc, false);
    writeRc(rcHeaders, true);
    auto freshMaildir = [&]() {
        QDir(maildir).removeRecursively();
        QDir().mkpath(maildir);
    };

    // --- first receives, alternating with mbsync's header sync
    QVector<double> times, peerTimes, ratios, cpuTimes;
    QVector<long> peaks, anonPeaks;
    QVector<double> otherTimes, otherRatios;
    QVector<long> otherPeaks, otherAnon;
    int stored = 0;
    int rows = 0;
    int l0 = 0, l1 = 0;
    bool peerOk = true;
    struct Child
    {
        double seconds = 0;
        int stored = -1;
        long peakKiB = -1;
        int rows = -1;
        long peakAnonKiB = -1;
        long beforeKiB = -1;   // the receiving process before the receive
        double cpuSeconds = -1;   // user and system time of the receiving process
    };
    auto receiveInChild = [&](const QString& program) {
        Child c;
        operateDB::releaseThreadConnection(ours);
        QProcess p;
        QStringList command{program, QStringLiteral("--receive-once"), ours, password, imapsPort, work.path()};
        // A profiler around the receiving process, e.g.
        // "perf record -g -o /dev/shm/imap.perf --" or "heaptrack -o /dev/shm/imap".
        const QString wrapper = env("TAVIX_BENCH_WRAPPER");
        if (!wrapper.isEmpty())
            command = wrapper.split(QLatin1Char(' '), Qt::SkipEmptyParts) + command;
        p.start(command.takeFirst(), command);
        if (p.waitForStarted(10000) && p.waitForFinished(1800000)) {
            for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
                const QList<QByteArray> w = line.split(' ');
                // An older build prints no CPU time.
                if (w.size() >= 7 && w.at(0) == "RESULT") {
                    if (w.size() >= 8)
                        c.cpuSeconds = w.at(7).toDouble();
                    c.beforeKiB = w.at(6).toLong();
                    c.peakAnonKiB = w.at(5).toLong();
                    c.seconds = w.at(1).toDouble();
                    c.stored = w.at(2).toInt();
                    c.peakKiB = w.at(3).toLong();
                    c.rows = w.at(4).toInt();
                }
            }
        }
        return c;
    };
    for (int r = 0; r < b.runs; ++r) {
        freshStore();
        l0 = logins(log, ours);
        const Child c = receiveInChild(QCoreApplication::applicationFilePath());
        const double t = c.seconds;
        stored = c.stored;
        const long peak = c.peakKiB;
        l1 = logins(log, ours);
        rows = c.rows;
        times << t;
        peaks << peak;
        anonPeaks << c.peakAnonKiB;
        cpuTimes << c.cpuSeconds;
        out() << QString::asprintf("run %d: ThreadIMAP first receive %7.3f s (CPU %.3f s), %d stored, peak RSS %.1f MiB "
                                   "(anonymous %.1f MiB; %.1f MiB before the receive)",
                                   r + 1, t, c.cpuSeconds, stored, peak / 1024.0, c.peakAnonKiB / 1024.0,
                                   c.beforeKiB / 1024.0);
        if (!b.compare.isEmpty()) {
            freshStore();
            const Child o = receiveInChild(b.compare);
            otherTimes << o.seconds;
            otherPeaks << o.peakKiB;
            otherAnon << o.peakAnonKiB;
            otherRatios << t / o.seconds;
            out() << QString::asprintf("; compared build %7.3f s, %d stored, peak RSS %.1f MiB (anonymous %.1f MiB); "
                                       "ratio %.2f",
                                       o.seconds, o.stored, o.peakKiB / 1024.0, o.peakAnonKiB / 1024.0, t / o.seconds);
        }
        if (r < b.peerRuns) {
            freshMaildir();
            bool ok = false;
            const double m = mbsyncOnce(rcHeaders, &ok);
            peerOk = peerOk && ok;
            peerTimes << m;
            ratios << t / m;
            out() << QString::asprintf("; mbsync MaxSize 1k %7.3f s%s; ratio %.2f", m, ok ? "" : " (FAILED)", t / m);
        }
        out() << "\n";
        out().flush();
    }

    // --- mbsync full sync, then idle runs alternating with mbsync's
    // no-change sync, each more than a second after the sync before it
    freshMaildir();
    bool ok1 = false, ok2 = true;
    const int m0 = logins(log, peer);
    const double mFirst = mbsyncOnce(rc, &ok1);
    const int m1 = logins(log, peer);
    QVector<double> idleTimes, peerIdleTimes, idleRatios;
    int idleStored = 0;
    int idleLogins = 0, peerIdleLogins = 0;
    for (int r = 0; r < b.idleRuns; ++r) {
        QThread::msleep(1100);
        const int lIdle = logins(log, ours);
        const Child idleRun = receiveInChild(QCoreApplication::applicationFilePath());
        idleStored = idleRun.stored;
        idleLogins = logins(log, ours) - lIdle;
        QThread::msleep(1100);
        const int mBefore = logins(log, peer);
        bool ok = false;
        const double m = mbsyncOnce(rc, &ok);
        ok2 = ok2 && ok;
        peerIdleLogins = logins(log, peer) - mBefore;
        idleTimes << idleRun.seconds;
        peerIdleTimes << m;
        idleRatios << idleRun.seconds / m;
        out() << QString::asprintf("idle %d: ThreadIMAP %7.3f s, %d stored; mbsync no-change %7.3f s%s; ratio %.2f\n",
                                   r + 1, idleRun.seconds, idleRun.stored, m, ok ? "" : " (FAILED)",
                                   idleRun.seconds / m);
        out().flush();
    }
    int files = 0;
    {
        QProcess p;
        p.start(QStringLiteral("find"), {maildir, QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("("),
                                         QStringLiteral("-path"), QStringLiteral("*/cur/*"), QStringLiteral("-o"),
                                         QStringLiteral("-path"), QStringLiteral("*/new/*"), QStringLiteral(")")});
        p.waitForFinished(120000);
        files = p.readAll().count('\n');
    }

    auto sorted = [](QVector<double> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    const QVector<double> st = sorted(times);
    QVector<long> sp = peaks;
    std::sort(sp.begin(), sp.end());
    QVector<long> sa = anonPeaks;
    std::sort(sa.begin(), sa.end());
    const double first = st.first();

    out() << "\nmails on the server: " << total << "; store below " << QDir::tempPath() << "\n";
    out() << QString::asprintf("ThreadIMAP first receive : best %7.3f s, median %7.3f s, worst %7.3f s of %d; "
                               "%d headers stored (%d rows), %d logins\n",
                               first, st.at(st.size() / 2), st.last(), int(st.size()), stored, rows, l1 - l0);
    {
        const QVector<double> sc = sorted(cpuTimes);
        out() << QString::asprintf("ThreadIMAP CPU time      : best %7.3f s, median %7.3f s; per header: wall best %.4f ms, "
                                   "median %.4f ms, CPU median %.4f ms\n",
                                   sc.first(), sc.at(sc.size() / 2), 1000.0 * first / qMax(1, total),
                                   1000.0 * st.at(st.size() / 2) / qMax(1, total),
                                   1000.0 * sc.at(sc.size() / 2) / qMax(1, total));
    }
    out() << QString::asprintf("ThreadIMAP peak RSS      : lowest %.1f MiB, median %.1f MiB, highest %.1f MiB\n",
                               sp.first() / 1024.0, sp.at(sp.size() / 2) / 1024.0, sp.last() / 1024.0);
    out() << QString::asprintf("ThreadIMAP peak anonymous: lowest %.1f MiB, median %.1f MiB, highest %.1f MiB "
                               "(RSS less the mapped libraries)\n",
                               sa.first() / 1024.0, sa.at(sa.size() / 2) / 1024.0, sa.last() / 1024.0);
    const QVector<double> sIdle = sorted(idleTimes);
    const QVector<double> sPeerIdle = sorted(peerIdleTimes);
    const QVector<double> sIdleRatios = sorted(idleRatios);
    const double idle = sIdle.first();
    const double mIdle = sPeerIdle.first();
    out() << QString::asprintf("ThreadIMAP idle receive  : best %7.3f s, median %7.3f s of %d, %d stored, %d logins\n",
                               idle, sIdle.at(sIdle.size() / 2), int(sIdle.size()), idleStored, idleLogins);
    if (!otherTimes.isEmpty()) {
        const QVector<double> ot = sorted(otherTimes);
        const QVector<double> orr = sorted(otherRatios);
        QVector<long> op = otherPeaks, oa = otherAnon;
        std::sort(op.begin(), op.end());
        std::sort(oa.begin(), oa.end());
        out() << QString::asprintf("compared build receive   : best %7.3f s, median %7.3f s; peak RSS median %.1f MiB, "
                                   "anonymous median %.1f MiB\n",
                                   ot.first(), ot.at(ot.size() / 2), op.at(op.size() / 2) / 1024.0,
                                   oa.at(oa.size() / 2) / 1024.0);
        out() << QString::asprintf("paired ratio this build / compared build: median %.2f (spread %.2f-%.2f)\n",
                                   orr.at(orr.size() / 2), orr.first(), orr.last());
    }
    if (!peerTimes.isEmpty()) {
        const QVector<double> pt = sorted(peerTimes);
        const QVector<double> rt = sorted(ratios);
        out() << QString::asprintf("mbsync MaxSize 1k sync   : best %7.3f s, median %7.3f s of %d%s\n", pt.first(),
                                   pt.at(pt.size() / 2), int(pt.size()), peerOk ? "" : " (FAILED)");
        out() << QString::asprintf("paired ratio receive / mbsync MaxSize 1k: median %.2f (spread %.2f-%.2f)\n",
                                   rt.at(rt.size() / 2), rt.first(), rt.last());
    }
    out() << QString::asprintf("mbsync first sync        : %7.3f s, %d mails in the maildir, %d logins%s\n", mFirst,
                               files, m1 - m0, ok1 ? "" : " (FAILED)");
    out() << QString::asprintf("mbsync no-change sync    : best %7.3f s, median %7.3f s of %d, %d logins%s\n", mIdle,
                               sPeerIdle.at(sPeerIdle.size() / 2), int(sPeerIdle.size()), peerIdleLogins,
                               ok2 ? "" : " (FAILED)");
    out() << QString::asprintf("paired ratio idle / mbsync no-change: median %.2f (spread %.2f-%.2f)\n",
                               sIdleRatios.at(sIdleRatios.size() / 2), sIdleRatios.first(), sIdleRatios.last());
    out() << QString::asprintf("best first receive / mbsync first sync = %.2f\n", first / mFirst);
    out() << QString::asprintf("best idle receive / best mbsync no-change = %.2f\n", idle / mIdle);
    out().flush();
    return (ok1 && ok2 && peerOk && rows == total) ? 0 : 1;
}
