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

QByteArray randomText(QRandomGenerator& rng, int bytes)
{
    static const char* const words[] = {"the", "quarterly", "report", "meeting", "budget", "please", "review",
                                        "attached", "schedule", "customer", "project", "update", "thanks", "regards",
                                        "delivery", "invoice", "team", "next", "week", "figures"};
    QByteArray text;
    text.reserve(bytes + 80);
    int column = 0;
    while (text.size() < bytes) {
        const char* w = words[rng.bounded(20)];
        text += w;
        column += int(qstrlen(w)) + 1;
        if (column > 68) {
            text += "\r\n";
            column = 0;
        } else {
            text += ' ';
        }
    }
    return text + "\r\n";
}

// A mail like those of a real inbox: text and HTML alternatives, and for the
// big ones an attachment in Base64.
QByteArray makeMail(QRandomGenerator& rng, int index, const QString& to, int targetBytes, bool big)
{
    const QByteArray boundary = "=_b" + QByteArray::number(index) + "_alt";
    QByteArray m;
    m += "Return-Path: <sender" + QByteArray::number(index % 37) + "@example.org>\r\n";
    m += "Received: from mx.example.org (mx.example.org [192.0.2.7])\r\n\tby mail.tavix.test with ESMTPS id "
         + QByteArray::number(index) + "\r\n\tfor <" + to.toUtf8() + ">; Tue, 5 Mar 2024 14:07:09 +0800\r\n";
    m += "From: Sender " + QByteArray::number(index % 37) + " <sender" + QByteArray::number(index % 37)
         + "@example.org>\r\n";
    m += "To: " + to.toUtf8() + "\r\n";
    m += "Subject: =?utf-8?B?" + QString::fromUtf8("Bench mail %1 \xe5\xad\xa3\xe5\xba\xa6").arg(index).toUtf8().toBase64()
         + "?=\r\n";
    m += "Date: Tue, 5 Mar 2024 14:07:09 +0800\r\n";
    m += "Message-ID: <bench." + QByteArray::number(index) + "@example.org>\r\n";
    m += "MIME-Version: 1.0\r\n";
    const QByteArray mixed = "=_b" + QByteArray::number(index) + "_mix";
    if (big)
        m += "Content-Type: multipart/mixed; boundary=\"" + mixed + "\"\r\n\r\n--" + mixed + "\r\n";
    m += "Content-Type: multipart/alternative; boundary=\"" + boundary + "\"\r\n\r\n";
    const int textBytes = big ? 3000 : qMax(1000, targetBytes * 2 / 5);
    const QByteArray text = randomText(rng, textBytes);
    m += "--" + boundary + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
    m += text;
    m += "--" + boundary + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
    m += "<html><body><p>" + text + "</p></body></html>\r\n";
    m += "--" + boundary + "--\r\n";
    if (big) {
        QByteArray data(targetBytes * 3 / 4, '\0');
        for (int i = 0; i < data.size(); i += 4) {
            const quint32 v = rng.generate();
            memcpy(data.data() + i, &v, size_t(qMin(4, data.size() - i)));
        }
        m += "--" + mixed + "\r\nContent-Type: application/pdf; name=\"report" + QByteArray::number(index)
             + ".pdf\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"report"
             + QByteArray::number(index) + ".pdf\"\r\n\r\n";
        const QByteArray b64 = data.toBase64();
        for (int i = 0; i < b64.size(); i += 76)
            m += b64.mid(i, 76) + "\r\n";
        m += "--" + mixed + "--\r\n";
    }
    return m;
}

QString addUser(const QString& prefix, QString& password)
{
    const QString tag = QString::number(QRandomGenerator::global()->generate() % 100000000u);
    const QString address = QStringLiteral("bench-%1-%2@tavix.test").arg(prefix, tag);
    password = QStringLiteral("Pw-%1").arg(tag);
    for (int attempt = 0; attempt < 5; ++attempt) {
        runBed({QStringLiteral("adduser"), address, password});
        for (int i = 0; i < 8; ++i) {
            if (runBed({QStringLiteral("doveadm"), QStringLiteral("user"), address}) == 0)
                return address;
            QThread::msleep(250);
        }
    }
    return QString();
}

// The mails into the user's maildir, then Dovecot indexes them and their
// sizes, so that neither client pays for that.
bool fillMailbox(const QString& address, const QList<QByteArray>& mails)
{
    const QString home = bedInfo().value("dir").toString() + QStringLiteral("/mail/tavix.test/")
                         + address.section(QLatin1Char('@'), 0, 0);
    const QFileInfo hi(home);
    if (!hi.exists())
        return false;
    const QString md = home + QStringLiteral("/Maildir");
    for (const char* sub : {"", "/cur", "/new", "/tmp"}) {
        const QString d = md + QLatin1String(sub);
        QDir().mkpath(d);
        if (::chown(QFile::encodeName(d).constData(), hi.ownerId(), hi.groupId()) != 0)
            return false;
    }
    for (int i = 0; i < mails.size(); ++i) {
        const QString name = QStringLiteral("%1/new/%2.M%3P1.bench").arg(md).arg(1600000000 + i).arg(i);
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly) || f.write(mails.at(i)) != mails.at(i).size())
            return false;
        f.close();
        if (::chown(QFile::encodeName(name).constData(), hi.ownerId(), hi.groupId()) != 0)
            return false;
    }
    QByteArray status;
    runBed({QStringLiteral("doveadm"), QStringLiteral("mailbox"), QStringLiteral("status"), QStringLiteral("-u"),
            address, QStringLiteral("messages vsize"), QStringLiteral("INBOX")},
           &status);
    out() << "  dovecot: " << status.trimmed() << "\n";
    out().flush();
    return status.contains("messages=" + QByteArray::number(mails.size()));
}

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
    QRandomGenerator rng(20240305);
    QList<QByteArray> inbox;
    qint64 total = 0;
    const int bigEvery = bigShare > 0 ? qMax(1, int(100.0 / bigShare)) : 0;
    for (int i = 0; i < mails; ++i) {
        const bool big = bigEvery > 0 && i % bigEvery == bigEvery / 2;
        const int size = big ? 1024 * 1024 + int(rng.bounded(4 * 1024 * 1024)) : 5 * 1024 + int(rng.bounded(45 * 1024));
        inbox << makeMail(rng, i, QStringLiteral("reader@tavix.test"), size, big);
        total += inbox.last().size();
    }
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
