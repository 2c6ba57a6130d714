// A real server that stops in the middle of a receive: every process of a
// Dovecot of this test's own (the shared bed serves other tests at the same
// time) is stopped with SIGSTOP while the POP3 or IMAP receiver is at work.
// The receiver reports a failure within the stall limit plus 2 s and its
// thread ends within 5 s after that; after SIGCONT the next run of the same
// receiver brings the rest: every mail once, none of them cut short. The
// stall limit is 6 s here, longer than those 5 s, so that a goodbye that
// waited on the stopped server would show.

#include "thread/bedSupport.h"

#include "public/installSettings.h"
#include "thread/ThreadIMAP.h"
#include "thread/ThreadPOP.h"

#include <QDateTime>
#include <QDirIterator>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QtTest>

#include <atomic>

#include <curl/curl.h>
#include <signal.h>

namespace {

// The test fills a mailbox, starts a receiver and freezes the server's processes as soon as enough
// mails are stored. The connection stays open but no answer comes, so the receiver has to notice
// the silence by its own limit. Watch records the worker's signals in the worker's thread while
// the test's thread polls the stored count and later checks the stamps. After the processes go on,
// the same receiver runs again, and the store is compared with the mails that were written. The
// processes must be continued before the second run and before the bed is stopped.
constexpr int stallMs = 6000;

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The bed's Dovecot master and every process below it, master first.
QList<pid_t> dovecotProcesses()
{
    QFile pidFile(bed::info().value("dir").toString() + QStringLiteral("/dovecot/run/master.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return {};
    const pid_t master = pid_t(pidFile.readAll().trimmed().toInt());
    // An unreadable number becomes 0. It must not reach kill(), where 0 addresses the test's own
    // process group and -1 nearly every process the user may signal.
    if (master <= 0)
        return {};
    // Maps a parent's id to the ids of its children, built from one pass over /proc.
    QMultiHash<pid_t, pid_t> children;
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        bool isPid = false;
        const pid_t pid = pid_t(it.next().section(QLatin1Char('/'), -1).toInt(&isPid));
        // /proc also holds entries that are not processes, such as "sys", and their names do not
        // convert to a number.
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process can end between the listing and this open, which is no error here.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": the name may hold blanks and brackets.
        const QByteArray text = stat.readAll();
        // For "412 (imap-login) S 400 ..." the cut starts two characters after the last bracket
        // and leaves "S 400 ...". Item 0 is then the state and item 1 the parent, 400.
        const QList<QByteArray> rest = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1)
            children.insert(pid_t(rest.at(1).toInt()), pid);
    }
    QList<pid_t> out{master};
    // The list grows while it is walked, so children of children are found too. With 400 as
    // master, 410 and 411 below it and 420 below 410, the result is 400, 410, 411, 420.
    for (int i = 0; i < out.size(); ++i)
        out += children.values(out.at(i));
    return out;
}

// Returns how many processes took the signal. The test compares this with the length of the list,
// so a process that has vanished in the meantime shows up.
int signalAll(const QList<pid_t>& pids, int sig)
{
    int n = 0;
    for (const pid_t p : pids)
        n += ::kill(p, sig) == 0 ? 1 : 0;   // the bed's own processes, by their ids
    return n;
}

struct Watch : public QObject
{
    QMutex mutex;
    // Atomic because the test's thread reads it in a tight polling loop without taking the mutex.
    // The other fields are guarded by the mutex.
    std::atomic<int> stored{0};
    qint64 failure = 0;
    QStringList reasons;
    int silentMs = 0;
    qint64 end = 0;
    qint64 finished = 0;

    void listenTo(MailReceiver& r)
    {
        // Direct connections, here and below, because the test's thread sleeps or waits and runs
        // no event loop that could deliver queued signals.
        connect(&r, &MailReceiver::signalUpdateMailList, this, [this](QString, QString, MailMessage) { ++stored; },
                Qt::DirectConnection);
        connect(&r, &MailReceiver::signalReceiveServerSilent, this, [this](QString, int ms) {
            QMutexLocker l(&mutex);
            silentMs = ms;
        }, Qt::DirectConnection);
        connect(&r, &MailReceiver::signalReceiveMailFailed, this, [this](QString, QString why) {
            QMutexLocker l(&mutex);
            if (!failure)
                failure = now();
            reasons << why;
        }, Qt::DirectConnection);
        connect(&r, &MailReceiver::signalReceiveOverAllMails, this, [this](int, int, QString, QString, QString) {
            QMutexLocker l(&mutex);
            end = now();
        }, Qt::DirectConnection);
        connect(&r, &QThread::finished, this, [this]() {
            QMutexLocker l(&mutex);
            finished = now();
        }, Qt::DirectConnection);
    }
    // Called between the two runs, while no worker is running. The connections made by listenTo
    // stay in force.
    void clear()
    {
        QMutexLocker l(&mutex);
        stored = 0;
        failure = end = finished = 0;
        silentMs = 0;
        reasons.clear();
    }
};

QString endMarker(int i)
{
    // The closing full stop matters: without it the marker of mail 1 would also be found in the
    // text of mail 12.
    return QStringLiteral("End of mail %1.").arg(i);
}

} // namespace

class tst_stoppedDovecot : public QObject
{
    Q_OBJECT
    QTemporaryDir m_data;
    bool m_bedStarted = false;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void stoppedMidReceive_data();
    void stoppedMidReceive();
};

void tst_stoppedDovecot::initTestCase()
{
    const QByteArray bedDir = qgetenv("TAVIX_STALL_BED_DIR");
    QVERIFY2(!bedDir.isEmpty() && !bed::env("TAVIX_BED_SH").isEmpty(), "run through ctest: the bed's environment is missing");
    // A bed of this test's own: its Dovecot is stopped, others' is not.
    qputenv("TAVIX_BED_DIR", bedDir);
    // The start gets a second try, and the test run gives up after that one fails as well.
    bed::Result started = bed::run({QStringLiteral("start")}, QByteArray(), 120000);
    if (started.code != 0) {
        qWarning() << "the bed did not start, once more:" << started.code << started.out;
        started = bed::run({QStringLiteral("start")}, QByteArray(), 120000);
    }
    QVERIFY2(started.code == 0, started.out.constData());
    m_bedStarted = true;
    QVERIFY(!bed::info().isEmpty());
    // Shows early that the process list can be read. An empty list would later make the stop a
    // no-op that still passes its count check.
    QVERIFY(!dovecotProcesses().isEmpty());

    bed::useBedDataFolder(m_data);
    const QString ini = m_data.filePath(QStringLiteral("installation.ini"));
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Keys]\nSettingKey=k3y!Tvx8\n[Tls]\nExtraCaBundle=" + bed::caFile().toUtf8()
            + "\n[Network]\nTransferStallTimeoutMs=" + QByteArray::number(stallMs) + "\n");
    f.close();
    QVERIFY(InstallSettings::loadFromFile(ini));
    applyInstallationCaToQtDefaults();
    curl_global_init(CURL_GLOBAL_ALL);
}

void tst_stoppedDovecot::cleanupTestCase()
{
    if (m_bedStarted) {
        // A test that failed between SIGSTOP and SIGCONT leaves the processes frozen. A stopped
        // process does not act on a normal termination signal until it is continued, so this comes
        // before the stop command.
        signalAll(dovecotProcesses(), SIGCONT);
        bed::run({QStringLiteral("stop")});
    }
    curl_global_cleanup();
}

void tst_stoppedDovecot::stoppedMidReceive_data()
{
    QTest::addColumn<bool>("pop");
    QTest::addColumn<int>("mails");
    QTest::addColumn<int>("stopAfter");   // stored mails before the SIGSTOP
    // The thresholds lie far below the mailbox sizes, so plenty of mails are still to come when
    // the server is stopped.
    QTest::newRow("POP3 over TLS") << true << 600 << 40;
    QTest::newRow("IMAP over TLS") << false << 2000 << 150;
}

void tst_stoppedDovecot::stoppedMidReceive()
{
    QFETCH(bool, pop);
    QFETCH(int, mails);
    QFETCH(int, stopAfter);
    const bed::User user = bed::addUser(pop ? QStringLiteral("stop-pop") : QStringLiteral("stop-imap"));
    QList<QByteArray> raw;
    // Each mail carries its number in the sender, the subject and the last line of the body, which
    // is what the checks at the end go by.
    for (int i = 1; i <= mails; ++i)
        raw << bed::mail(QStringLiteral("sender%1@tavix.test").arg(i), user.address, QStringLiteral("Mail %1").arg(i),
                         bed::filler(pop ? 12000 : 600, char('a' + i % 26)) + endMarker(i).toUtf8() + "\r\n");
    QVERIFY(bed::writeMaildir(user, raw));
    const QString port = bed::port(pop ? "pop3s" : "imaps");
    QVERIFY(bed::makeStore(user.address, user.password, bed::host(), port, true));

    std::unique_ptr<MailReceiver> receiver;
    // Used for both runs. The known ids reach the POP3 receiver alone, as the IMAP login takes no
    // such list.
    auto start = [&](const QStringList& known) {
        if (pop)
            static_cast<ThreadPOP*>(receiver.get())->initLoginInfo(user.address, user.password, bed::host(), port, known);
        else
            static_cast<ThreadIMAP*>(receiver.get())->initLoginInfo(user.address, user.password, bed::host(), port);
        receiver->start();
    };
    if (pop)
        receiver.reset(new ThreadPOP);
    else
        receiver.reset(new ThreadIMAP);
    Watch watch;
    watch.listenTo(*receiver);
    start({});

    // Dovecot stops while mails are still coming.
    QElapsedTimer waited;
    waited.start();
    // Ends when enough mails are stored, when the run is over, or after 60 s. The check below
    // rules out the second case.
    while (watch.stored < stopAfter && receiver->isRunning() && waited.elapsed() < 60000)
        QThread::msleep(2);
    QVERIFY2(receiver->isRunning(), "the run ended before Dovecot could be stopped");
    // Read at this moment rather than at the start, so that processes the server has created for
    // this connection are included.
    const QList<pid_t> processes = dovecotProcesses();
    // Taken before the signals go out, so the measured delay is not made shorter than it was.
    const qint64 stoppedAt = now();
    QCOMPARE(signalAll(processes, SIGSTOP), processes.size());
    const bool ended = receiver->wait(60000);
    // The server goes on before the result of the wait is checked, so a receiver that hung does
    // not leave it frozen.
    QCOMPARE(signalAll(processes, SIGCONT), processes.size());
    QVERIFY2(ended, "the run never ended");
    {
        QMutexLocker l(&watch.mutex);
        QVERIFY2(watch.failure > 0, "no failure was reported");
        QVERIFY2(watch.reasons.first().contains(QLatin1String("stopped answering")), qPrintable(watch.reasons.first()));
        QCOMPARE(watch.silentMs, stallMs);
        // With the limit of 6000 ms the failure may come up to 8000 ms after the stop.
        QVERIFY2(watch.failure - stoppedAt <= stallMs + 2000,
                 qPrintable(QStringLiteral("failure %1 ms after the stop").arg(watch.failure - stoppedAt)));
        QVERIFY2(watch.finished - watch.failure <= 5000,
                 qPrintable(QStringLiteral("thread ended %1 ms after the failure").arg(watch.finished - watch.failure)));
    }
    const int firstRun = bed::storedIds(user.address).size();
    qInfo("stopped after %d stored mails, told %lld ms after the stop, thread ended %lld ms after that", firstRun,
          watch.failure - stoppedAt, watch.finished - watch.failure);
    // The lower bound confirms that the mails already reported were really stored, the upper one
    // that the second run has work left.
    QVERIFY2(firstRun >= stopAfter && firstRun < mails, qPrintable(QString::number(firstRun)));

    // Dovecot goes on: the next run of the same object brings the rest.
    watch.clear();
    if (pop)
        static_cast<ThreadPOP*>(receiver.get())->resetReceiveState();
    else
        static_cast<ThreadIMAP*>(receiver.get())->resetReceiveState();
    // The ids are read from the store after the first run, so the POP3 receiver knows which mails
    // it already has.
    start(bed::storedIds(user.address));
    QVERIFY2(receiver->wait(120000), "the second run never ended");
    {
        QMutexLocker l(&watch.mutex);
        QVERIFY2(watch.reasons.isEmpty(), qPrintable(watch.reasons.join(QStringLiteral("; "))));
        QVERIFY(watch.end > 0);
    }

    // Every mail once, each whole.
    const QList<QVariantMap> rows = bed::storedMails(user.address);
    QCOMPARE(rows.size(), mails);
    QSet<QString> ids, subjects;
    static const QRegularExpression number(QStringLiteral("^Mail (\\d+)$"));
    for (const QVariantMap& row : rows) {
        ids.insert(row.value("mailid").toString());
        const QString subject = row.value("subject").toString();
        subjects.insert(subject);
        const QRegularExpressionMatch m = number.match(subject);
        QVERIFY2(m.hasMatch(), qPrintable(subject));
        // The POP3 text must reach its end marker. For IMAP the sender is compared instead, and
        // the "@" after the number keeps sender1 from matching sender12.
        if (pop)
            QVERIFY2(row.value("textplain").toString().contains(endMarker(m.captured(1).toInt())),
                     qPrintable(subject + QStringLiteral(" is cut short")));
        else
            QVERIFY2(row.value("sendercomplete").toString().contains(QStringLiteral("sender%1@tavix.test").arg(m.captured(1))),
                     qPrintable(subject + QStringLiteral(": ") + row.value("sendercomplete").toString()));
    }
    // Together with the row count this excludes doubles: 600 rows with 600 different ids and 600
    // different subjects leave no room for a repeated or missing mail.
    QCOMPARE(ids.size(), mails);
    QCOMPARE(subjects.size(), mails);
}

QTEST_GUILESS_MAIN(tst_stoppedDovecot)
#include "tst_stoppedDovecot.moc"
