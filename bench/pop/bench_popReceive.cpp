// POP3 receive against the bed's Dovecot, measured against Debian's mpop
// (and fetchmail when it is installed) fetching the same mailbox, in one run.
//
//   bench_popReceive [--mails N] [--big-share percent] [--known N] [--keep] [--tavix-only]
//
// Needs the bed running and its environment (TAVIX_BED_DIR, TAVIX_TESTCA_DIR,
// TAVIX_BED_SH; run.sh beside this file sets them) and mpop on the PATH.
// Each client gets a user of its own holding the same mails, written
// straight into the maildir and indexed by Dovecot (sizes included) before
// anything is timed. Timed: ThreadPOP's first receive into an empty store
// (until its end signal), its idle receive (nothing new; the known ids read
// from the store plus --known extra ids), the curl program fetching every
// mail into nothing over one connection (the floor: the same libcurl without
// parse or store), and mpop's first and idle fetch into a maildir, all over
// pop3s. Printed: the times and their ratios.

#include "common/benchBed.h"
#include "common/benchMailbox.h"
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
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

#include <curl/curl.h>

#include "public/mail_message.h"
#include "public/constants.h"
#include "public/getUserAccountInfo.h"
#include "public/installSettings.h"
#include "public/operateDB.h"
#include "thread/ThreadPOP.h"

namespace {

using bench::bedInfo;
using bench::env;
using bench::out;
using bench::runBed;
using bench::addUser;
using bench::fillMailbox;

struct PopRun
{
    double seconds = 0;
    int stored = 0;
    bool ended = false;
};

PopRun tavixReceive(const QString& address, const QString& password, const QString& port,
                    const QStringList& known)
{
    PopRun r;
    ThreadPOP pop;
    pop.initLoginInfo(address, password, QStringLiteral("127.0.0.1"), port, known);
    QObject::connect(&pop, &ThreadPOP::signalReceiveOverAllMails, &pop,
                     [&r](int, int count, QString, QString, QString) {
                         r.stored = count;
                         r.ended = true;
                     },
                     Qt::DirectConnection);
    QElapsedTimer t;
    t.start();
    pop.start();
    pop.wait();
    r.seconds = double(t.nsecsElapsed()) / 1e9;
    return r;
}

double runTimed(const QString& program, const QStringList& args, QByteArray* output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForStarted(10000) || !p.waitForFinished(1800000))
        return -1;
    const double s = double(t.nsecsElapsed()) / 1e9;
    if (output)
        *output = p.readAll();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        out() << "  " << program << " failed (" << p.exitCode() << "): " << (output ? *output : p.readAll()).left(400)
              << "\n";
        return -1;
    }
    return s;
}

int filesIn(const QString& maildir)
{
    return QDir(maildir + "/new").entryList(QDir::Files).size() + QDir(maildir + "/cur").entryList(QDir::Files).size();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int mails = 2000;
    double bigShare = 3.0;
    int extraKnown = 28000;
    bool keep = false;
    bool tavixOnly = false;   // no peers: for profiling the receiver alone
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == "--mails" && i + 1 < args.size())
            mails = args.at(++i).toInt();
        else if (args.at(i) == "--big-share" && i + 1 < args.size())
            bigShare = args.at(++i).toDouble();
        else if (args.at(i) == "--known" && i + 1 < args.size())
            extraKnown = args.at(++i).toInt();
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
    if (mpop.isEmpty()) {
        out() << "mpop is missing: apt-get install mpop\n";
        return 2;
    }
    const QString fetchmail =
        tavixOnly ? QString() : QStandardPaths::findExecutable(QStringLiteral("fetchmail"));
    const QString port = QString::number(bed.value("ports").toObject().value("pop3s").toInt());
    const QString ca = env("TAVIX_TESTCA_DIR") + QStringLiteral("/ca.pem");

    QTemporaryDir work;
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
    curl_global_init(CURL_GLOBAL_ALL);
    registerMailMessageMetaType();
    // Quiet: the receiver and the parser log per mail.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    out() << "POP3 receive benchmark: " << mails << " mails, " << bigShare << "% of them 1-5 MB, pop3s on 127.0.0.1:"
          << port << "\n";
    qint64 total = 0;
    QList<QByteArray> inbox = bench::makeInbox(mails, bigShare, 20240305, &total);
    out() << QString::asprintf("  mailbox: %.1f MB in total\n", double(total) / 1048576.0);

    QString tavixPassword, mpopPassword, fetchPassword;
    const QString tavixUser = addUser("tavix", tavixPassword);
    const QString mpopUser = addUser("mpop", mpopPassword);
    const QString fetchUser = fetchmail.isEmpty() ? QString() : addUser("fetchmail", fetchPassword);
    if (tavixUser.isEmpty() || mpopUser.isEmpty() || !fillMailbox(tavixUser, inbox)
        || (!tavixOnly && !fillMailbox(mpopUser, inbox))
        || (!fetchUser.isEmpty() && !fillMailbox(fetchUser, inbox))) {
        out() << "mailbox set-up failed\n";
        return 1;
    }
    inbox.clear();

    // Tavix: first receive into an empty store, then an idle one.
    operateDB store;
    store.createAccountStore(tavixUser, false);
    store.executeSqlQueryAction(
        tavixUser,
        QStringLiteral("INSERT INTO %1 (mailaddress, password, recserver, recport, recssl) VALUES (?,?,?,?,?)")
            .arg(settingTableName),
        QStringLiteral("bench"),
        {tavixUser, getUserAccountInfo::encryptSettingValue(tavixPassword), QStringLiteral("127.0.0.1"), port, 1});
    const PopRun first = tavixReceive(tavixUser, tavixPassword, port, {});
    QElapsedTimer idsTimer;
    idsTimer.start();
    QStringList known = store.getStringListBySql(tavixUser, QStringLiteral("SELECT mailid FROM %1").arg(mailTableName));
    const double idsSeconds = double(idsTimer.nsecsElapsed()) / 1e9;
    const int stored = known.size();
    for (int i = 0; i < extraKnown; ++i)
        known << QStringLiteral("%1%2").arg(i, 8, 16, QLatin1Char('0')).arg(QStringLiteral("deadbeef"));
    const PopRun idle = tavixReceive(tavixUser, tavixPassword, port, known);

    // The floor: the curl program fetching every mail over one connection
    // into nothing (the same libcurl, no parse, no store).
    double floorSeconds = -1;
    const QString curlTool = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (!curlTool.isEmpty()) {
        QFile netrc(work.path() + QStringLiteral("/netrc"));
        netrc.open(QIODevice::WriteOnly);
        netrc.write("machine 127.0.0.1 login " + tavixUser.toUtf8() + " password " + tavixPassword.toUtf8() + "\n");
        netrc.close();
        floorSeconds = runTimed(curlTool, {QStringLiteral("-s"), QStringLiteral("--cacert"), ca, QStringLiteral("--netrc-file"),
                                           netrc.fileName(),
                                           QStringLiteral("pop3s://127.0.0.1:%1/[1-%2]").arg(port).arg(mails),
                                           QStringLiteral("-o"), QStringLiteral("/dev/null")});
    }

    // mpop into a maildir, then idle.
    const QString maildir = work.path() + QStringLiteral("/mpop-maildir");
    for (const char* sub : {"/cur", "/new", "/tmp"})
        QDir().mkpath(maildir + QLatin1String(sub));
    const QString conf = work.path() + QStringLiteral("/mpoprc");
    {
        QFile f(conf);
        f.open(QIODevice::WriteOnly);
        QTextStream s(&f);
        s << "defaults\ntls on\ntls_starttls off\ntls_trust_file " << ca << "\nkeep on\nonly_new on\n"
          << "received_header off\nuidls_file " << work.path() << "/mpop-uidls\n\n"
          << "account bench\nhost 127.0.0.1\nport " << port << "\nuser " << mpopUser << "\npassword " << mpopPassword
          << "\nauth user\ndelivery maildir " << maildir << "\n";
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    const double mFirst = tavixOnly ? -1 : runTimed(mpop, {QStringLiteral("--file=") + conf, QStringLiteral("bench")});
    const int mpopFiles = tavixOnly ? mails : filesIn(maildir);
    const double mIdle = tavixOnly ? -1 : runTimed(mpop, {QStringLiteral("--file=") + conf, QStringLiteral("bench")});

    // fetchmail, when present: its MDA writes each mail into a folder.
    double fFirst = -1, fIdle = -1;
    int fetchFiles = 0;
    const QString fetchDir = work.path() + QStringLiteral("/fetchmail-out");
    if (!fetchUser.isEmpty()) {
        QDir().mkpath(fetchDir);
        const QString rc = work.path() + QStringLiteral("/fetchmailrc");
        QFile f(rc);
        f.open(QIODevice::WriteOnly);
        QTextStream s(&f);
        s << "set no syslog\npoll 127.0.0.1 protocol pop3 port " << port << " uidl\n  user \"" << fetchUser
          << "\" password \"" << fetchPassword << "\" keep ssl sslcertck sslcommonname localhost sslcertfile \"" << ca << "\"\n"
          << "  mda \"/bin/sh -c 'cat > " << fetchDir << "/$$'\"\n";
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QStringList fa{QStringLiteral("-f"), rc, QStringLiteral("--idfile"), work.path() + "/fetchids",
                             QStringLiteral("--nodetach"), QStringLiteral("--silent")};
        fFirst = runTimed(fetchmail, fa);
        fetchFiles = QDir(fetchDir).entryList(QDir::Files).size();
        QProcess p;
        p.start(fetchmail, fa);
        QElapsedTimer t;
        t.start();
        p.waitForFinished(600000);
        fIdle = double(t.nsecsElapsed()) / 1e9;   // exit code 1: no new mail
    }

    out() << "\n";
    out() << QString::asprintf("Tavix ThreadPOP first receive : %8.3f s, %d mails stored (end signal %s)\n",
                               first.seconds, stored, first.ended ? "seen" : "missing");
    out() << QString::asprintf("Tavix ThreadPOP idle receive  : %8.3f s (+ %.3f s to read %d ids from the store; %d known ids given)\n",
                               idle.seconds, idsSeconds, stored, known.size());
    if (floorSeconds > 0)
        out() << QString::asprintf("floor: curl RETR 1-%d, no parse: %8.3f s\n", mails, floorSeconds);
    out() << QString::asprintf("mpop first fetch              : %8.3f s, %d mails in the maildir\n", mFirst, mpopFiles);
    out() << QString::asprintf("mpop idle fetch               : %8.3f s\n", mIdle);
    if (fFirst >= 0)
        out() << QString::asprintf("fetchmail first fetch (MDA)   : %8.3f s, %d mails\nfetchmail idle fetch          : %8.3f s\n",
                                   fFirst, fetchFiles, fIdle);
    if (mFirst > 0 && mIdle > 0) {
        out() << QString::asprintf("\nratio first receive Tavix/mpop: %.2f (goal <= 1.0)\n", first.seconds / mFirst);
        out() << QString::asprintf("ratio idle receive  Tavix/mpop: %.2f (goal <= 1.0; with the id read %.2f)\n",
                                   idle.seconds / mIdle, (idle.seconds + idsSeconds) / mIdle);
    }
    if (fFirst > 0)
        out() << QString::asprintf("ratio first receive Tavix/fetchmail: %.2f\n", first.seconds / fFirst);
    out().flush();
    curl_global_cleanup();
    return stored == mails && mpopFiles == mails ? 0 : 1;
}
