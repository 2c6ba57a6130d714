// Receiving into the shown Inbox of an offscreen main window, against the
// receiver alone on the same mailbox, in one run.
//
//   bench_receiveGui [--mails N] [--preload N] [--runs N] [--big-share percent] [--protocol pop|imap|both]
//
// Needs the bed (run.sh beside this file starts it). Per protocol and run:
// two bed users with the same N inbox-like mails; two stores holding the
// same --preload Inbox rows already. The receiver alone (ThreadPOP or
// ThreadIMAP, started and waited for) receives into the first; the main
// window, showing the second account's Inbox with its preloaded rows,
// receives into the second, started through the account's receive timer as
// a tick would. Measured: the wall time of both (the window's until its last
// mail is listed) and, for the window, the longest gap between two ticks of
// a 1 ms precise timer of the GUI thread while the run went on, with every
// gap over 50 ms and when it came. Printed: per run, and the medians with
// their spread. The receive of the goal: --protocol imap --mails 30000.

#include "common/benchBed.h"
#include "common/benchMailbox.h"

#include "mail/mainwindow/MailClient.h"
#include "mail/mailpage/MailInfoForm.h"
#include "mail/mailList/MailListController.h"
#include "mail/mailList/TreeModel.h"
#include "public/constants.h"
#include "public/curlGlobal.h"
#include "public/getUserAccountInfo.h"
#include "public/installSettings.h"
#include "public/operateDB.h"
#include "public/windowFactory.h"
#include "thread/ThreadIMAP.h"
#include "thread/ThreadPOP.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

#include <curl/curl.h>

namespace {

using bench::out;

struct Account
{
    QString address;
    QString password;
};

// An account's store with its settings row and `rows` older Inbox mails.
bool prepareStore(const Account& a, bool imap, const QString& port, int rows)
{
    operateDB store;
    if (!store.createAccountStore(a.address, false))
        return false;
    if (!store.executeSqlQueryAction(
            a.address,
            QStringLiteral("INSERT INTO %1 (mailaddress, password, mailtype, recserver, recport, recssl, settime, "
                           "interval) VALUES (?,?,?,?,?,?,?,?)")
                .arg(settingTableName),
            QStringLiteral("bench"),
            {a.address, getUserAccountInfo::encryptSettingValue(a.password), imap ? "IMAP" : "POP3",
             QStringLiteral("127.0.0.1"), port, 1, 1, 15}))
        return false;
    QSqlDatabase db = store.getDatabase(a.address);
    db.transaction();
    const QDateTime now = QDateTime::currentDateTime();
    for (int j = 0; j < rows; ++j) {
        mail_message m;
        // Ids no server gives, so the receivers fetch every server mail.
        resetMailMessageForReceive(m, QStringLiteral("pre%1").arg(j, 7, 10, QLatin1Char('0')));
        m.qstrMailSenderComplete = QStringLiteral("Sender %1<s%1@example.org>").arg(j % 97);
        m.qstrMailSubject = QStringLiteral("Earlier mail %1 about the budget").arg(j);
        m.qstrMailDate = operateDB::formatMailDate(now.addSecs(-qint64(j + 1) * 3000));
        m.qstrMailReceiver = QStringLiteral("Me<me@example.org>");
        m.qstrMailSize = QStringLiteral("12KB");
        m.bMailReadFlag = j % 4 != 0;
        if (!store.insertTransactionIntoLocalDB(db, m, "bench:"))
            return false;
    }
    return db.commit();
}

// The receiver alone, as bench/pop and bench/imap run it.
double receiverAlone(const Account& a, bool imap, const QString& port)
{
    const QStringList known =
        operateDB().getStringListBySql(a.address, QStringLiteral("SELECT mailid FROM ") + mailTableName);
    QElapsedTimer t;
    if (imap) {
        ThreadIMAP r;
        r.initLoginInfo(a.address, a.password, QStringLiteral("127.0.0.1"), port);
        t.start();
        r.start();
        r.wait();
    } else {
        ThreadPOP r;
        r.initLoginInfo(a.address, a.password, QStringLiteral("127.0.0.1"), port, known);
        t.start();
        r.start();
        r.wait();
    }
    return double(t.nsecsElapsed()) / 1e9;
}

int listedMails(MailInfoForm* page)
{
    const TreeModel* model = page->mailListController()->model();
    int n = 0;
    for (int g = 0; g < model->rowCount(); ++g)
        n += model->rowCount(model->index(g, 0));
    return n;
}

struct GuiRun
{
    double seconds = -1;
    double endSeconds = -1;   // the run's end handled by the window
    double longestGapMs = 0;
    int listed = 0;
    QStringList longGaps;   // the gaps over 50 ms, in order
};

// The window over the account; its start-up run finds an empty mailbox,
// then the mails arrive and a timer tick starts the measured run.
GuiRun receiveInWindow(const Account& a, const QList<QByteArray>& inbox, int preload)
{
    GuiRun r;
    {
        QFile list(appDataPath + QStringLiteral("/loginAccount.txt"));
        list.open(QIODevice::WriteOnly);
        list.write("\n" + a.address.toUtf8() + "\r\n");
    }
    MailClient window(false, nullptr);
    window.setGeometry(0, 0, 1290, 800);
    window.show();
    MailInfoForm* page = window.mailPage();
    QElapsedTimer wait;
    wait.start();
    while ((page->isReceiverBusy(a.address) || listedMails(page) < preload) && wait.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!bench::fillMailbox(a.address, inbox))
        return r;

    QTimer* tick = page->receiveTimers().value(a.address);
    if (!tick)
        return r;
    QElapsedTimer gapClock;
    qint64 lastTick = 0;
    qint64 longest = 0;
    QVector<qint64> gaps;   // (end of gap, length) pairs of the gaps over 50 ms
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&]() {
        const qint64 now = gapClock.nsecsElapsed();
        longest = std::max(longest, now - lastTick);
        if (now - lastTick > 50000000)
            gaps << now << now - lastTick;
        lastTick = now;
    });
    QElapsedTimer t;
    gapClock.start();
    probe.start();
    t.start();
    // As the account's timer would: the slot reads the account from it.
    QMetaObject::invokeMethod(tick, "timeout", Qt::DirectConnection);
    // Until the run has ended and its last mails are in the list.
    while (page->isReceiverBusy(a.address) && t.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    r.endSeconds = double(t.nsecsElapsed()) / 1e9;
    while (page->arrivedMailsWaiting() > 0 && t.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    r.seconds = double(t.nsecsElapsed()) / 1e9;
    probe.stop();
    r.longestGapMs = double(longest) / 1e6;
    r.listed = listedMails(page);
    for (int i = 0; i + 1 < gaps.size(); i += 2)
        r.longGaps << QString::asprintf("%.0f ms at %.1f s", gaps.at(i + 1) / 1e6, gaps.at(i) / 1e9);
    return r;
}

double median(QVector<double> v)
{
    if (v.isEmpty())
        return -1;
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int mails = 2000;
    int preload = 10000;
    int runs = 3;
    double bigShare = 3.0;
    QString protocol = QStringLiteral("both");
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == "--mails")
            mails = args.at(++i).toInt();
        else if (args.at(i) == "--preload")
            preload = args.at(++i).toInt();
        else if (args.at(i) == "--runs")
            runs = args.at(++i).toInt();
        else if (args.at(i) == "--big-share")
            bigShare = args.at(++i).toDouble();
        else if (args.at(i) == "--protocol")
            protocol = args.at(++i);
    }
    const QJsonObject bed = bench::bedInfo();
    if (bed.isEmpty()) {
        out() << "no test bed: start it and set TAVIX_BED_DIR (run.sh does)\n";
        return 2;
    }
    const QString ca = bench::env("TAVIX_TESTCA_DIR") + QStringLiteral("/ca.pem");
    QTemporaryDir work;
    appDataPath = work.path() + QStringLiteral("/appdata");
    QDir().mkpath(appDataPath + QStringLiteral("/tmp"));
    {
        QFile ini(work.path() + QStringLiteral("/installation.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write("[Hosts]\nAccountServer=https://127.0.0.1:1/MailServer/\n[Keys]\nSettingKey=k3y!Tvx8\n[Tls]\nExtraCaBundle="
                  + ca.toUtf8() + "\n");
    }
    InstallSettings::loadFromFile(work.path() + QStringLiteral("/installation.ini"));
    applyInstallationCaToQtDefaults();
    {
        QSettings config(appDataPath + QStringLiteral("/config.ini"), QSettings::IniFormat);
        config.setValue(QStringLiteral("CheckVersion/NoRemind"), true);
    }
    curl_global_init(CURL_GLOBAL_ALL);
    // One libcurl for all the windows of the run: their teardowns leave it.
    curlGlobal::forbid();
    registerMailMessageMetaType();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    qint64 total = 0;
    const QList<QByteArray> inbox = bench::makeInbox(mails, bigShare, 20240305, &total);
    out() << "Receiving into the shown Inbox: " << mails << " mails (" << QString::number(double(total) / 1048576.0, 'f', 1)
          << " MB), " << preload << " rows shown already, " << runs << " runs\n";

    const QStringList kinds = protocol == QLatin1String("both") ? QStringList{"pop", "imap"} : QStringList{protocol};
    for (const QString& kind : kinds) {
        const bool imap = kind == QLatin1String("imap");
        const QString port = QString::number(bed.value("ports").toObject().value(imap ? "imaps" : "pop3s").toInt());
        QVector<double> gaps, ratios;
        for (int run = 0; run < runs; ++run) {
            Account alone, shown;
            alone.address = bench::addUser(kind + QStringLiteral("-alone"), alone.password);
            shown.address = bench::addUser(kind + QStringLiteral("-shown"), shown.password);
            if (alone.address.isEmpty() || shown.address.isEmpty() || !prepareStore(alone, imap, port, preload)
                || !prepareStore(shown, imap, port, preload) || !bench::fillMailbox(alone.address, inbox)) {
                out() << "set-up failed\n";
                return 1;
            }
            // Alternate which one goes first.
            double aloneSeconds = 0;
            GuiRun gui;
            if (run % 2 == 0) {
                aloneSeconds = receiverAlone(alone, imap, port);
                gui = receiveInWindow(shown, inbox, preload);
            } else {
                gui = receiveInWindow(shown, inbox, preload);
                aloneSeconds = receiverAlone(alone, imap, port);
            }
            const int aloneRows = operateDB()
                                      .getStringListBySql(alone.address, QStringLiteral("SELECT mailid FROM ") + mailTableName)
                                      .size();
            out() << QString::asprintf("  %s run %d: receiver alone %.2f s (%d rows), window %.2f s (run ended "
                                       "%.2f s, %d listed), ratio %.2f, longest GUI gap %.1f ms\n",
                                       qPrintable(kind), run + 1, aloneSeconds, aloneRows, gui.seconds,
                                       gui.endSeconds, gui.listed, gui.seconds / aloneSeconds, gui.longestGapMs);
            if (!gui.longGaps.isEmpty())
                out() << "    gaps over 50 ms: " << gui.longGaps.join(QStringLiteral(", ")) << "\n";
            out().flush();
            gaps << gui.longestGapMs;
            ratios << gui.seconds / aloneSeconds;
        }
        const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
        const auto [glo, ghi] = std::minmax_element(gaps.begin(), gaps.end());
        out() << QString::asprintf("%s: longest GUI gap median %.1f ms (%.1f-%.1f; goal <= 50), window/receiver "
                                   "median %.2fx (%.2f-%.2f; goal <= 1.2)\n",
                                   qPrintable(kind), median(gaps), *glo, *ghi, median(ratios), *lo, *hi);
        out().flush();
    }
    return 0;
}
