// POP3 receive against the bed's Dovecot, measured against mpop (with and
// without pipelining) and against a plain libcurl floor over one connection
// (bench_popCurlFloor beside this program), on the same mailbox.
//
//   bench_popReceive [--mails N] [--big-share percent] [--runs N] [--known N]
//                    [--keep] [--tavix-only]
//
// Needs the bed running and its environment (TAVIX_BED_DIR, TAVIX_TESTCA_DIR,
// TAVIX_BED_SH; run.sh beside this file sets them) and mpop on the PATH.
// Two users hold the same mails, written straight into their maildirs and
// indexed by Dovecot (sizes included) before anything is timed. ThreadPOP
// and the floor read one of them, mpop the other (keep on, so nothing
// changes on the server).
//
// Every round (--runs, default 5) times, in an order that alternates from
// round to round: ThreadPOP's first receive into a fresh store (in a process
// of its own, whose peak resident size is printed), mpop's first fetch into a
// fresh maildir with "pipelining off" and with pipelining on, and the floor.
// Then idle runs, alternated as well and each more than a second after the
// previous one: ThreadPOP with the stored ids plus --known extra ids, mpop
// with its uid file holding the same count. Printed: every run, best and
// median of each, and the paired ratios (median and spread). The store and
// the maildirs live below TMPDIR: TMPDIR=/dev/shm for tmpfs, a disk folder
// for disk.

#include "common/benchBed.h"
#include "common/benchMailbox.h"
#include "common/benchMemory.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

#include <curl/curl.h>

#include "platform/allocatorTuning.h"
#include "public/mail_message.h"
#include "public/constants.h"
#include "public/getUserAccountInfo.h"
#include "public/installSettings.h"
#include "public/operateDB.h"
#include "thread/ThreadPOP.h"

namespace {

using bench::addUser;
using bench::bedInfo;
using bench::env;
using bench::fillMailbox;
using bench::out;

struct Timed
{
    double seconds = -1;
    int count = -1;
    long peakKiB = -1;
    long anonKiB = -1;
    long startKiB = -1;   // the receiving process before the receive
    long fileKiB = -1;    // its mapped files (libraries) at the end
};

// The child side: one receive with the known ids of a file (one a line),
// the GUI thread taking the queued rows meanwhile as the mail list would.
int receiveOnce(const QStringList& args)
{
    // --receive-once ADDRESS PASSWORD PORT WORKDIR KNOWN-FILE
    // The allocator as the program sets it up.
    platform::tuneAllocator();
    bench::overrideArenas();
    appDataPath = args.at(5) + QStringLiteral("/appdata");
    InstallSettings::loadFromFile(args.at(5) + QStringLiteral("/installation.ini"));
    curl_global_init(CURL_GLOBAL_ALL);
    registerMailMessageMetaType();
    QStringList known;
    {
        QFile f(args.at(6));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& line : f.readAll().split('\n'))
                if (!line.isEmpty())
                    known << QString::fromLatin1(line);
    }
    ThreadPOP pop;
    int stored = -1;
    QObject::connect(&pop, &ThreadPOP::signalReceiveOverAllMails,
                     [&stored](int, int count, QString, QString, QString) { stored = count; });
    pop.initLoginInfo(args.at(2), args.at(3), QStringLiteral("127.0.0.1"), args.at(4), known);
    known.clear();
    long anon = 0;
    const long startKiB = bench::statusKiB("VmRSS:");
    bench::dumpMappings("before");
    QElapsedTimer t;
    t.start();
    pop.start();
    while (!pop.wait(20)) {
        QCoreApplication::processEvents();
        anon = qMax(anon, bench::statusKiB("RssAnon:"));
    }
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    QCoreApplication::processEvents();
    bench::dumpMappings("after");
    std::printf("RESULT %.6f %d %ld %ld %ld %ld\n", seconds, stored, bench::statusKiB("VmHWM:"), anon, startKiB,
                bench::statusKiB("RssFile:"));
    curl_global_cleanup();
    return 0;
}

// A program's time and, through GNU time when present, its peak size.
Timed runTimed(const QString& program, const QStringList& args, QByteArray* output = nullptr)
{
    Timed r;
    static const QString gnuTime = QStringLiteral("/usr/bin/time");
    const bool viaTime = QFileInfo(gnuTime).isExecutable();
    const QString peakFile = QDir::tempPath() + QStringLiteral("/tavix-bench-pop-peak");
    QProcess p;
    QElapsedTimer t;
    t.start();
    if (viaTime)
        p.start(gnuTime, QStringList{QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("-o"), peakFile, program}
                             + args);
    else
        p.start(program, args);
    if (!p.waitForStarted(10000) || !p.waitForFinished(1800000))
        return r;
    const double s = double(t.nsecsElapsed()) / 1e9;
    const QByteArray printed = p.readAllStandardOutput();
    if (output)
        *output = printed;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        out() << "  " << program << " failed (" << p.exitCode() << "): " << p.readAllStandardError().left(400) << "\n";
        return r;
    }
    r.seconds = s;
    if (viaTime) {
        QFile f(peakFile);
        if (f.open(QIODevice::ReadOnly))
            r.peakKiB = f.readAll().trimmed().split('\n').last().toLong();
    }
    return r;
}

int filesIn(const QString& maildir)
{
    return QDir(maildir + "/new").entryList(QDir::Files).size() + QDir(maildir + "/cur").entryList(QDir::Files).size();
}

struct Series
{
    QVector<double> t;
    QVector<long> peak;
    void add(const Timed& r)
    {
        t << r.seconds;
        peak << r.peakKiB;
    }
    double best() const { return *std::min_element(t.begin(), t.end()); }
    double median() const
    {
        QVector<double> s = t;
        std::sort(s.begin(), s.end());
        return s.at(s.size() / 2);
    }
    long medianPeak() const
    {
        QVector<long> s = peak;
        std::sort(s.begin(), s.end());
        return s.at(s.size() / 2);
    }
};

// Paired ratios a[i] / b[i]: "median (spread low-high)".
QString pairedRatio(const Series& a, const Series& b)
{
    QVector<double> r;
    for (int i = 0; i < qMin(a.t.size(), b.t.size()); ++i)
        if (a.t.at(i) > 0 && b.t.at(i) > 0)
            r << a.t.at(i) / b.t.at(i);
    if (r.isEmpty())
        return QStringLiteral("n/a");
    std::sort(r.begin(), r.end());
    return QString::asprintf("%.2f (spread %.2f-%.2f, %d pairs)", r.at(r.size() / 2), r.first(), r.last(),
                             int(r.size()));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The receiver and the parser log per mail; that would flood the terminal.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const QStringList args = app.arguments();
    if (args.size() == 7 && args.at(1) == QLatin1String("--receive-once"))
        return receiveOnce(args);

    int mails = 2000;
    double bigShare = 3.0;
    int extraKnown = 0;
    int runs = 5;
    bool keep = false;
    bool tavixOnly = false;   // no peers: for profiling the receiver alone
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == "--mails" && i + 1 < args.size())
            mails = args.at(++i).toInt();
        else if (args.at(i) == "--big-share" && i + 1 < args.size())
            bigShare = args.at(++i).toDouble();
        else if (args.at(i) == "--known" && i + 1 < args.size())
            extraKnown = args.at(++i).toInt();
        else if (args.at(i) == "--runs" && i + 1 < args.size())
            runs = qMax(1, args.at(++i).toInt());
        else if (args.at(i) == "--keep")
            keep = true;
        else if (args.at(i) == "--tavix-only")
            tavixOnly = true;
    }
    const QJsonObject bed = bedInfo();
    if (bed.isEmpty()) {
        out() << "no test bed: start it and set TAVIX_BED_DIR (run.sh does)\n";
        return 2;
    }
    const QString mpop = QStandardPaths::findExecutable(QStringLiteral("mpop"));
    if (mpop.isEmpty() && !tavixOnly) {
        out() << "mpop is missing: apt-get install mpop\n";
        return 2;
    }
    const QString floorTool = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_popCurlFloor");
    const QString port = QString::number(bed.value("ports").toObject().value("pop3s").toInt());
    const QString ca = env("TAVIX_TESTCA_DIR") + QStringLiteral("/ca.pem");

    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/tavix-bench-pop-XXXXXX"));
    work.setAutoRemove(!keep);
    appDataPath = work.path() + QStringLiteral("/appdata");
    QDir().mkpath(appDataPath);
    {
        QFile ini(work.path() + QStringLiteral("/installation.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write("[Hosts]\nAccountServer=https://127.0.0.1:1/MailServer/\n[Keys]\nSettingKey=k3y!Tvx8\n[Tls]\nExtraCaBundle="
                  + ca.toUtf8() + "\n");
    }
    InstallSettings::loadFromFile(work.path() + QStringLiteral("/installation.ini"));
    registerMailMessageMetaType();

    out() << "POP3 receive benchmark: " << mails << " mails, " << bigShare << "% of them 1-5 MB, pop3s on 127.0.0.1:"
          << port << ", " << runs << " rounds, data below " << QDir::tempPath() << "\n";
    qint64 total = 0;
    {
        QList<QByteArray> inbox = bench::makeInbox(mails, bigShare, 20240305, &total);
        out() << QString::asprintf("  mailbox: %.1f MB in total\n", double(total) / 1048576.0);
        out().flush();
        QString p1, p2;
        const QString u1 = addUser("tavix", p1);
        const QString u2 = tavixOnly ? QString() : addUser("mpop", p2);
        if (u1.isEmpty() || !fillMailbox(u1, inbox) || (!tavixOnly && (u2.isEmpty() || !fillMailbox(u2, inbox)))) {
            out() << "mailbox set-up failed\n";
            return 1;
        }
        qputenv("TAVIX_BENCH_U1", u1.toUtf8());
        qputenv("TAVIX_BENCH_P1", p1.toUtf8());
        qputenv("TAVIX_BENCH_U2", u2.toUtf8());
        qputenv("TAVIX_BENCH_P2", p2.toUtf8());
    }
    const QString tavixUser = env("TAVIX_BENCH_U1"), tavixPassword = env("TAVIX_BENCH_P1");
    const QString mpopUser = env("TAVIX_BENCH_U2"), mpopPassword = env("TAVIX_BENCH_P2");

    auto freshStore = [&]() {
        operateDB::releaseThreadConnection(tavixUser);
        QDir(appDataPath + QStringLiteral("/Accounts")).removeRecursively();
        QDir(appDataPath + QStringLiteral("/eml")).removeRecursively();
        operateDB store;
        store.createAccountStore(tavixUser, false);
        store.executeSqlQueryAction(
            tavixUser,
            QStringLiteral("INSERT INTO %1 (mailaddress, password, recserver, recport, recssl) VALUES (?,?,?,?,?)")
                .arg(settingTableName),
            QStringLiteral("bench"),
            {tavixUser, getUserAccountInfo::encryptSettingValue(tavixPassword), QStringLiteral("127.0.0.1"), port, 1});
        operateDB::releaseThreadConnection(tavixUser);
    };
    const QString knownFile = work.path() + QStringLiteral("/known-ids");
    auto writeKnown = [&](const QStringList& ids) {
        QFile f(knownFile);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (const QString& id : ids)
            f.write(id.toLatin1() + '\n');
    };
    auto tavix = [&]() {
        Timed r;
        QProcess p;
        QStringList command{QCoreApplication::applicationFilePath(), QStringLiteral("--receive-once"), tavixUser,
                            tavixPassword, port, work.path(), knownFile};
        // A profiler around the receiving process, e.g. "heaptrack -o /dev/shm/pop" or
        // "perf record -g -o /dev/shm/pop.perf --".
        const QString wrapper = env("TAVIX_BENCH_WRAPPER");
        if (!wrapper.isEmpty())
            command = wrapper.split(QLatin1Char(' '), Qt::SkipEmptyParts) + command;
        p.start(command.takeFirst(), command);
        if (!p.waitForStarted(10000) || !p.waitForFinished(1800000))
            return r;
        for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> w = line.split(' ');
            if (w.size() == 7 && w.at(0) == "RESULT") {
                r.startKiB = w.at(5).toLong();
                r.fileKiB = w.at(6).toLong();
                r.seconds = w.at(1).toDouble();
                r.count = w.at(2).toInt();
                r.peakKiB = w.at(3).toLong();
                r.anonKiB = w.at(4).toLong();
            }
        }
        return r;
    };

    // mpop: one configuration per pipelining setting, each with its maildir.
    const QString uidls = work.path() + QStringLiteral("/mpop-uidls");
    auto mpopConf = [&](bool pipelining) {
        const QString dir = work.path() + (pipelining ? QStringLiteral("/mpop-pipe") : QStringLiteral("/mpop-nopipe"));
        const QString conf = dir + QStringLiteral(".rc");
        QFile f(conf);
        f.open(QIODevice::WriteOnly);
        QTextStream s(&f);
        s << "defaults\ntls on\ntls_starttls off\ntls_trust_file " << ca << "\nkeep on\nonly_new on\n"
          << "received_header off\nuidls_file " << uidls << "\npipelining " << (pipelining ? "on" : "off") << "\n\n"
          << "account bench\nhost 127.0.0.1\nport " << port << "\nuser " << mpopUser << "\npassword " << mpopPassword
          << "\nauth user\ndelivery maildir " << dir << "\n";
        s.flush();
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return conf;
    };
    const QString confOff = tavixOnly ? QString() : mpopConf(false);
    const QString confOn = tavixOnly ? QString() : mpopConf(true);
    auto mpopFirst = [&](bool pipelining, int* files) {
        const QString dir = work.path() + (pipelining ? QStringLiteral("/mpop-pipe") : QStringLiteral("/mpop-nopipe"));
        QDir(dir).removeRecursively();
        for (const char* sub : {"/cur", "/new", "/tmp"})
            QDir().mkpath(dir + QLatin1String(sub));
        QFile::remove(uidls);
        const Timed r = runTimed(mpop, {QStringLiteral("--file=") + (pipelining ? confOn : confOff), QStringLiteral("bench")});
        *files = filesIn(dir);
        return r;
    };
    auto floorRun = [&]() {
        QByteArray printed;
        Timed r = runTimed(floorTool, {QStringLiteral("127.0.0.1"), port, tavixUser, tavixPassword, ca}, &printed);
        const QList<QByteArray> w = printed.trimmed().split(' ');
        r.count = w.size() == 4 ? w.at(2).toInt() : -1;
        return r;
    };

    Series tFirst, mOff, mOn, floorS;
    int stored = -1, offFiles = 0, onFiles = 0, floorCount = -1;
    QVector<long> anon;
    for (int round = 0; round < runs; ++round) {
        QString line = QStringLiteral("round %1:").arg(round + 1);
        // Alternate the order so that no client always runs on a warm or cold server.
        QList<int> order{0, 1, 2, 3};
        if (round % 2)
            std::reverse(order.begin(), order.end());
        for (int which : order) {
            if (tavixOnly && which != 0)
                continue;
            if (which == 0) {
                freshStore();
                writeKnown({});
                const Timed r = tavix();
                tFirst.add(r);
                anon << r.anonKiB;
                stored = r.count;
                line += QString::asprintf(" Tavix %.3f s (%d, peak %.1f MiB, anonymous %.1f MiB, before the receive "
                                          "%.1f MiB, mapped files %.1f MiB);",
                                          r.seconds, r.count, r.peakKiB / 1024.0, r.anonKiB / 1024.0,
                                          r.startKiB / 1024.0, r.fileKiB / 1024.0);
            } else if (which == 1 || which == 2) {
                int files = 0;
                const Timed r = mpopFirst(which == 2, &files);
                (which == 2 ? mOn : mOff).add(r);
                (which == 2 ? onFiles : offFiles) = files;
                line += QString::asprintf(" mpop %s %.3f s (%d, peak %.1f MiB);", which == 2 ? "pipelining" : "no pipelining",
                                          r.seconds, files, r.peakKiB / 1024.0);
            } else {
                const Timed r = floorRun();
                floorS.add(r);
                floorCount = r.count;
                line += QString::asprintf(" curl floor %.3f s (%d, peak %.1f MiB);", r.seconds, r.count, r.peakKiB / 1024.0);
            }
        }
        out() << line << "\n";
        out().flush();
    }

    // Idle: the last first receive's store and mpop's last uid file (the
    // pipelining one ran last or first; either holds every mail), the same
    // count of known ids on both sides.
    QStringList known;
    {
        operateDB store;
        known = store.getStringListBySql(tavixUser, QStringLiteral("SELECT mailid FROM %1").arg(mailTableName));
        operateDB::releaseThreadConnection(tavixUser);
    }
    for (int i = 0; i < extraKnown; ++i)
        known << QStringLiteral("%1deadbeef").arg(i, 8, 16, QLatin1Char('0'));
    writeKnown(known);
    if (!tavixOnly && extraKnown > 0) {
        // mpop's uid file: comment lines, then per account a line
        // " count host user" and its uids in ascending order, one a line.
        QFile f(uidls);
        if (f.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = f.readAll().split('\n');
            f.close();
            QList<QByteArray> head, ids;
            QByteArray account;
            for (const QByteArray& line : lines) {
                if (line.startsWith('#'))
                    head << line;
                else if (line.startsWith(' '))
                    account = line.trimmed().split(' ').mid(1).join(' ');
                else if (!line.isEmpty())
                    ids << line;
            }
            for (int k = 0; k < extraKnown; ++k)
                ids << QStringLiteral("%1deadbeef").arg(k, 8, 16, QLatin1Char('0')).toLatin1();
            std::sort(ids.begin(), ids.end());
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write(head.join('\n') + "\n " + QByteArray::number(ids.size()) + ' ' + account + '\n' + ids.join('\n')
                    + '\n');
            out() << "  known ids for the idle runs: Tavix " << known.size() << ", mpop " << ids.size() << "\n";
        }
    }
    Series tIdle, mIdleOff, mIdleOn;
    for (int round = 0; round < runs; ++round) {
        QList<int> order{0, 1, 2};
        if (round % 2)
            std::reverse(order.begin(), order.end());
        QString line = QStringLiteral("idle %1:").arg(round + 1);
        for (int which : order) {
            if (tavixOnly && which != 0)
                continue;
            QThread::msleep(1100);
            if (which == 0) {
                const Timed r = tavix();
                tIdle.add(r);
                line += QString::asprintf(" Tavix %.3f s (%d new, peak %.1f MiB);", r.seconds, r.count, r.peakKiB / 1024.0);
            } else {
                const Timed r =
                    runTimed(mpop, {QStringLiteral("--file=") + (which == 2 ? confOn : confOff), QStringLiteral("bench")});
                (which == 2 ? mIdleOn : mIdleOff).add(r);
                line += QString::asprintf(" mpop %s %.3f s;", which == 2 ? "pipelining" : "no pipelining", r.seconds);
            }
        }
        out() << line << "\n";
        out().flush();
    }

    QVector<long> a = anon;
    std::sort(a.begin(), a.end());
    out() << "\n";
    out() << QString::asprintf("Tavix first receive      : best %7.3f s, median %7.3f s; %d stored; peak RSS median %.1f MiB "
                               "(anonymous %.1f MiB)\n",
                               tFirst.best(), tFirst.median(), stored, tFirst.medianPeak() / 1024.0,
                               a.at(a.size() / 2) / 1024.0);
    out() << QString::asprintf("Tavix idle receive       : best %7.3f s, median %7.3f s; %d known ids\n", tIdle.best(),
                               tIdle.median(), int(known.size()));
    if (!tavixOnly) {
        out() << QString::asprintf("mpop no pipelining first : best %7.3f s, median %7.3f s; %d mails; peak RSS %.1f MiB\n",
                                   mOff.best(), mOff.median(), offFiles, mOff.medianPeak() / 1024.0);
        out() << QString::asprintf("mpop pipelining first    : best %7.3f s, median %7.3f s; %d mails; peak RSS %.1f MiB\n",
                                   mOn.best(), mOn.median(), onFiles, mOn.medianPeak() / 1024.0);
        out() << QString::asprintf("curl floor (one conn.)   : best %7.3f s, median %7.3f s; %d mails; peak RSS %.1f MiB\n",
                                   floorS.best(), floorS.median(), floorCount, floorS.medianPeak() / 1024.0);
        out() << QString::asprintf("mpop idle                : no pipelining best %7.3f s, median %7.3f s; pipelining "
                                   "best %7.3f s, median %7.3f s\n",
                                   mIdleOff.best(), mIdleOff.median(), mIdleOn.best(), mIdleOn.median());
        out() << "paired ratios (median, spread):\n";
        out() << "  first Tavix / mpop no pipelining : " << pairedRatio(tFirst, mOff) << "  (goal <= 1.0)\n";
        out() << "  first Tavix / curl floor         : " << pairedRatio(tFirst, floorS) << "  (goal <= 1.1)\n";
        out() << "  first Tavix / mpop pipelining    : " << pairedRatio(tFirst, mOn) << "\n";
        out() << "  idle Tavix / mpop no pipelining  : " << pairedRatio(tIdle, mIdleOff) << "  (goal <= 0.8)\n";
        out() << "  idle Tavix / mpop pipelining     : " << pairedRatio(tIdle, mIdleOn) << "\n";
    }
    out() << QString::asprintf("time per mail, first receive: %.3f ms (best)\n", tFirst.best() * 1000.0 / qMax(1, mails));
    out().flush();
    const bool ok = stored == mails && (tavixOnly || (offFiles == mails && onFiles == mails && floorCount == mails));
    return ok ? 0 : 1;
}
