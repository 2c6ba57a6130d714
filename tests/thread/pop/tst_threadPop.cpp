// The POP3 receiver against the real Dovecot of the test bed: order, known
// ids, commit points, stopping, big mails, the retry over TLS, refused
// logins, a server that goes away mid-run, a batch that rolls back, and an
// 8-bit mail.

#include "thread/bedSupport.h"

#include "common/fileSizeLimit.h"

#include "mail/message/MimeParse.h"
#include "public/installSettings.h"
#include "thread/ThreadPOP.h"
#include "thread/curlSupport.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <atomic>

#include <curl/curl.h>

namespace {

// What a run reported, collected in the test's thread (queued).
class Recorder : public QObject
{
public:
    explicit Recorder(ThreadPOP& pop)
    {
        connect(&pop, &ThreadPOP::signalUpdateMailList, this,
                [this](QString account, QString box, MailMessage m) {
                    accounts << account;
                    boxes << box;
                    records << m;
                });
        connect(&pop, &ThreadPOP::signalReceiveOverAllMails, this,
                [this](int a, int count, QString account, QString id, QString box) {
                    end = {a, count, account, id, box};
                    ++ends;
                });
        connect(&pop, &ThreadPOP::signalUpdateProgressBarTotalNum, this, [this](int n, QString) { totals << n; });
        connect(&pop, &ThreadPOP::signalUpdateProgressBarStepByStep, this, [this](QString) { ++steps; });
        connect(&pop, &ThreadPOP::signalNotifyChangeToSSL, this, [this](QString a) { sslNotices << a; });
        connect(&pop, &ThreadPOP::signalReceiveMailFailed, this, [this](QString, QString r) { failures << r; });
        connect(&pop, &ThreadPOP::signalDownloadSingleMailProgress, this, [this](int p) { progress << p; });
    }

    QStringList subjects() const
    {
        QStringList s;
        for (const mail_message& m : records)
            s << m.qstrMailSubject;
        return s;
    }
    QStringList ids() const
    {
        QStringList s;
        for (const mail_message& m : records)
            s << m.qstrMailID;
        return s;
    }

    QStringList accounts, boxes, sslNotices, failures;
    QList<mail_message> records;
    QVariantList end;
    int ends = 0;
    QList<int> totals;
    QList<int> progress;
    int steps = 0;
};

// Starts the run and waits for its end signal (and the thread).
bool receive(ThreadPOP& pop, Recorder& rec, int timeoutMs = 90000)
{
    pop.start();
    QElapsedTimer t;
    t.start();
    while (rec.ends == 0 && t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    const bool finished = pop.wait(20000);
    QCoreApplication::processEvents();
    return rec.ends == 1 && finished;
}

QByteArray lfCopy(QByteArray raw)
{
    raw.replace("\r\n", "\n");
    return raw + '\n';
}

} // namespace

class TestThreadPop : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

    static QString pop3() { return bed::port("pop3"); }
    static QString pop3s() { return bed::port("pop3s"); }

    // A user with a store of their own whose settings say plain or TLS.
    bed::User account(const QString& prefix, bool tls, const QString& recPort = QString())
    {
        const bed::User u = bed::addUser(prefix);
        const QString p = recPort.isEmpty() ? (tls ? pop3s() : pop3()) : recPort;
        if (!bed::makeStore(u.address, u.password, bed::host(), p, tls))
            qWarning() << "store set-up failed for" << u.address;
        return u;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!bed::env("TAVIX_BED_DIR").isEmpty(), "run through ctest: the bed's environment is missing");
        QVERIFY(!bed::info().isEmpty());
        QVERIFY(dir.isValid());
        appDataPath = dir.path();
        QVERIFY(bed::useBedInstallSettings(dir.path()));
        curl_global_init(CURL_GLOBAL_ALL);
        registerMailMessageMetaType();
    }

    void cleanupTestCase() { curl_global_cleanup(); }

    // Newest first, every one announced for INBOX, stored with its raw copy;
    // a plain account is upgraded with STARTTLS.
    void receiveOrder_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("pop3 with STARTTLS") << false;
        QTest::newRow("pop3s") << true;
    }
    void receiveOrder()
    {
        QFETCH(bool, tls);
        const bed::User u = account("order", tls);
        QList<QByteArray> raws;
        for (int i = 1; i <= 3; ++i) {
            raws << bed::mail(QStringLiteral("Sender %1 <s%1@example.org>").arg(i), u.address,
                              QStringLiteral("mail %1").arg(i), "Body of mail " + QByteArray::number(i) + "\r\n");
            QVERIFY(bed::saveMail(u, raws.last()));
        }

        ThreadPOP pop;
        pop.initLoginInfo(u.address, u.password, bed::host(), tls ? pop3s() : pop3(), {});
        Recorder rec(pop);
        QVERIFY(receive(pop, rec));

        QCOMPARE(rec.subjects(), (QStringList{"mail 3", "mail 2", "mail 1"}));
        QCOMPARE(rec.boxes, (QStringList{"INBOX", "INBOX", "INBOX"}));
        QCOMPARE(rec.accounts, (QStringList{u.address, u.address, u.address}));
        QCOMPARE(rec.totals, QList<int>{3});
        QCOMPARE(rec.steps, 4);   // one per stored mail, one at the end
        QVERIFY(rec.failures.isEmpty());
        QCOMPARE(rec.end, (QVariantList{0, 3, u.address, rec.records.last().qstrMailID, "INBOX"}));

        QStringList stored = bed::storedIds(u.address);
        QStringList announced = rec.ids();
        stored.sort();
        announced.sort();
        QCOMPARE(stored, announced);
        for (int i = 0; i < 3; ++i) {
            const mail_message& m = rec.records.at(2 - i);
            QCOMPARE(m.qstrMailBoxType, QStringLiteral("INBOX"));
            QCOMPARE(m.qstrMailTextPlain.trimmed(), QStringLiteral("Body of mail %1").arg(i + 1));
            QVERIFY(!m.qstrMailSize.isEmpty());
            QFile copy(MimeParse::storedCopyPath(u.address, m.qstrMailID));
            QVERIFY2(copy.open(QIODevice::ReadOnly), qPrintable(copy.fileName()));
            QCOMPARE(copy.readAll(), lfCopy(raws.at(i)));
        }

        // Every login of the run was protected, also the plain scheme's.
        const QStringList logins = bed::dovecotLines(u.address).filter(QStringLiteral("Login: user=<"));
        QVERIFY(!logins.isEmpty());
        for (const QString& l : logins)
            QVERIFY2(l.contains(QLatin1String("TLS")), qPrintable(l));
        // One connection serves the listing and the downloads.
        QCOMPARE(logins.size(), 1);
    }

    // Known ids are skipped by exact comparison; a run with everything known
    // downloads nothing and says so.
    void knownIdsSkipped()
    {
        const bed::User u = account("known", false);
        for (int i = 1; i <= 4; ++i)
            QVERIFY(bed::saveMail(u, bed::mail("a@example.org", u.address, QStringLiteral("k%1").arg(i), "x")));

        ThreadPOP first;
        first.initLoginInfo(u.address, u.password, bed::host(), pop3(), {});
        Recorder all(first);
        QVERIFY(receive(first, all));
        QCOMPARE(all.subjects(), (QStringList{"k4", "k3", "k2", "k1"}));
        const QString id2 = all.records.at(2).qstrMailID;
        const QString id3 = all.records.at(1).qstrMailID;
        // Dovecot's ids are hex; the rare one without letters has no other case.
        const QString variant = id3.toUpper() != id3 ? id3.toUpper() : id3.toLower();
        if (variant == id3)
            QWARN("the mailbox's ids hold no letters: the letter-case check says nothing this time");

        // A fresh store: k2 known, k3 known only in another letter case.
        operateDB().deleteLocalMailByMailID(u.address, all.ids());
        QVERIFY(bed::storedIds(u.address).isEmpty());
        ThreadPOP second;
        second.initLoginInfo(u.address, u.password, bed::host(), pop3(), {id2, variant});
        Recorder some(second);
        QVERIFY(receive(second, some));
        const QStringList expected = variant != id3 ? QStringList{"k4", "k3", "k1"} : QStringList{"k4", "k1"};
        QCOMPARE(some.subjects(), expected);
        QCOMPARE(some.totals, QList<int>{expected.size()});

        // Everything known: no download, no total, count 0 and empty texts.
        ThreadPOP idle;
        idle.initLoginInfo(u.address, u.password, bed::host(), pop3(), all.ids());
        Recorder none(idle);
        QVERIFY(receive(idle, none));
        QVERIFY(none.records.isEmpty());
        QVERIFY(none.totals.isEmpty());
        QVERIFY(none.failures.isEmpty());
        QCOMPARE(none.end, (QVariantList{0, 0, u.address, QString(), QString()}));
    }

    // 250 mails: the batch is committed after the 100th and the 200th and at
    // the end, and its mails are announced once it is. What another
    // connection sees while each mail is announced shows where the commits
    // were: every mail's whole batch, never less than the mail itself.
    void commitPoints()
    {
        const bed::User u = account("commit", false);
        QList<QByteArray> mails;
        for (int i = 0; i < 250; ++i)
            mails << bed::mail("c@example.org", u.address, QStringLiteral("c%1").arg(i), "commit point\r\n");
        QVERIFY(bed::writeMaildir(u, mails));

        ThreadPOP pop;
        pop.initLoginInfo(u.address, u.password, bed::host(), pop3(), {});
        QVector<int> visible;
        const QString file = operateDB::storeFilePath(u.address);
        connect(
            &pop, &ThreadPOP::signalUpdateMailList, &pop,
            [&visible, file](QString, QString, MailMessage) {
                const QString name = QStringLiteral("peek-") + QUuid::createUuid().toString();
                int n = -1;
                {
                    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
                    db.setDatabaseName(file);
                    if (db.open()) {
                        QSqlQuery q(db);
                        if (q.exec(QStringLiteral("SELECT count(*) FROM mailInfoTable")) && q.next())
                            n = q.value(0).toInt();
                    }
                    db.close();
                }
                QSqlDatabase::removeDatabase(name);
                visible << n;
            },
            Qt::DirectConnection);
        Recorder rec(pop);
        QVERIFY(receive(pop, rec));
        QCOMPARE(rec.end.value(1).toInt(), 250);
        QCOMPARE(visible.size(), 250);
        for (int k = 1; k <= 250; ++k)
            QVERIFY2(visible.at(k - 1) == qMin(250, (k + 99) / 100 * 100),
                     qPrintable(QStringLiteral("mail %1: %2 rows visible").arg(k).arg(visible.at(k - 1))));
        QCOMPARE(bed::storedIds(u.address).size(), 250);
        // Newest first: the file order is the mailbox order.
        QCOMPARE(rec.records.first().qstrMailSubject, QStringLiteral("c249"));
        QCOMPARE(rec.records.last().qstrMailSubject, QStringLiteral("c0"));
    }

    // Stop pressed during the 5th of 10 downloads: the four mails before it
    // are stored and committed, nothing after; the next run takes the rest.
    void stopBetweenMails()
    {
        const bed::User u = account("stop", false);
        QList<QByteArray> mails;
        for (int i = 0; i < 10; ++i)
            mails << bed::mail("s@example.org", u.address, QStringLiteral("s%1").arg(i),
                               i == 5 ? bed::filler(30 * 1024 * 1024) : QByteArray("short\r\n"));
        QVERIFY(bed::writeMaildir(u, mails));

        ThreadPOP pop;
        pop.initLoginInfo(u.address, u.password, bed::host(), pop3(), {});
        // Only the big mail shows figures between its first and last byte.
        connect(
            &pop, &ThreadPOP::signalDownloadSingleMailProgress, &pop,
            [&](int percent) {
                if (percent >= 5 && percent <= 95)
                    pop.slotManualStopReceiveMail();
            },
            Qt::DirectConnection);
        Recorder rec(pop);
        QVERIFY(receive(pop, rec));
        QCOMPARE(rec.subjects(), (QStringList{"s9", "s8", "s7", "s6"}));
        QCOMPARE(rec.end.value(1).toInt(), 4);
        QCOMPARE(bed::storedIds(u.address).size(), 4);
        QVERIFY(rec.steps >= 4 + 1);

        // The next run after resetReceiveState takes the rest.
        pop.resetReceiveState();
        pop.initLoginInfo(u.address, u.password, bed::host(), pop3(), bed::storedIds(u.address));
        pop.disconnect(&pop);
        Recorder rest(pop);
        QVERIFY(receive(pop, rest));
        QCOMPARE(rest.subjects(), (QStringList{"s5", "s4", "s3", "s2", "s1", "s0"}));
        QCOMPARE(bed::storedIds(u.address).size(), 10);
    }

    // Stop while a big mail flows: the transfer is aborted, nothing stored.
    void stopDuringDownload()
    {
        const bed::User u = account("stopdl", true);
        QVERIFY(bed::saveMail(u, bed::mail("o@example.org", u.address, "older", "small\r\n")));
        QVERIFY(bed::saveMail(u, bed::mail("b@example.org", u.address, "big", bed::filler(30 * 1024 * 1024))));

        ThreadPOP pop;
        pop.initLoginInfo(u.address, u.password, bed::host(), pop3s(), {});
        connect(
            &pop, &ThreadPOP::signalDownloadSingleMailProgress, &pop,
            [&](int percent) {
                if (percent >= 1)
                    pop.slotManualStopReceiveMail();
            },
            Qt::DirectConnection);
        Recorder rec(pop);
        QElapsedTimer t;
        t.start();
        QVERIFY(receive(pop, rec));
        QVERIFY(t.elapsed() < 20000);
        QVERIFY(rec.records.isEmpty());
        QCOMPARE(rec.end, (QVariantList{0, 0, u.address, rec.end.value(3), "INBOX"}));
        QVERIFY(!rec.end.value(3).toString().isEmpty());
        QVERIFY(rec.steps >= 1);
        QVERIFY(!rec.progress.isEmpty());
        QVERIFY(rec.progress.last() < 100);
        QVERIFY(bed::storedIds(u.address).isEmpty());
    }

    // Exactly the limit is fetched whole; one byte more gives the header
    // only, through a TOP that Dovecot accepts.
    void bigMailHeaderOnly()
    {
        const bed::User u = account("big", true);
        const QByteArray head = bed::mail("h@example.org", u.address, "exact", QByteArray());
        QByteArray exact = head + bed::filler(ThreadPOP::headerOnlyLimit - head.size());
        QCOMPARE(qint64(exact.size()), ThreadPOP::headerOnlyLimit);
        const QByteArray head2 = bed::mail("h@example.org", u.address, "over", QByteArray());
        QByteArray over = head2 + bed::filler(ThreadPOP::headerOnlyLimit + 1 - head2.size(), 'q');
        QCOMPARE(qint64(over.size()), ThreadPOP::headerOnlyLimit + 1);
        QVERIFY(bed::saveMail(u, exact));
        QVERIFY(bed::saveMail(u, over));
        exact.clear();
        over.clear();

        ThreadPOP pop;
        pop.initLoginInfo(u.address, u.password, bed::host(), pop3s(), {});
        Recorder rec(pop);
        LogCapture log(LogCapture::AlsoForward);
        QVERIFY(receive(pop, rec, 240000));
        QCOMPARE(rec.subjects(), (QStringList{"over", "exact"}));
        const mail_message& top = rec.records.at(0);
        QVERIFY(top.qstrMailTextPlain.trimmed().isEmpty());
        QCOMPARE(top.qstrMailSize, QStringLiteral("50.0MB"));
        const mail_message& whole = rec.records.at(1);
        QVERIFY(whole.qstrMailTextPlain.size() > 50000000);
        const QString prefix = QStringLiteral("POP3 receive for ") + u.address + QStringLiteral(": ");
        QCOMPARE(log.count(prefix + QStringLiteral("a mail above the size limit, header only: ")), 1);
        QVERIFY(log.contains(prefix + QStringLiteral("a mail above the size limit, header only: 2 52428801")));
        QVERIFY(!log.contains(prefix + QStringLiteral("a mail download failed")));
    }

    // A plain server that stops answering while the same host answers over
    // TLS: the mail comes over pop3s on the TLS port, the form hears of it
    // once, the rest of the run stays on TLS.
    void tlsRetry()
    {
        const bed::User u = bed::addUser("tlsretry");
        for (int i = 1; i <= 3; ++i)
            QVERIFY(bed::saveMail(u, bed::mail("t@example.org", u.address, QStringLiteral("t%1").arg(i),
                                               bed::filler(100000, char('a' + i)))));
        bed::Relay relay(quint16(pop3().toUInt()), 40000, true);
        QVERIFY(bed::makeStore(u.address, u.password, bed::host(), relay.port(), false));

        ThreadPOP pop;
        pop.initLoginInfo(u.address, u.password, bed::host(), relay.port(), {});
        pop.setTlsRetryPort(pop3s());
        Recorder rec(pop);
        LogCapture log(LogCapture::AlsoForward);
        QVERIFY(receive(pop, rec));
        QCOMPARE(rec.subjects(), (QStringList{"t3", "t2", "t1"}));
        QCOMPARE(rec.sslNotices, QStringList{u.address});
        const QString failedFirst =
            QStringLiteral("POP3 receive for ") + u.address + QStringLiteral(": a mail download failed: ");
        QVERIFY(log.contains(failedFirst));
        QCOMPARE(log.count(failedFirst), 1);
        // The retry went to the TLS port, not back to the plain one.
        QCOMPARE(relay.connections(), 1);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(rec.records.at(i).qstrMailTextPlain, QString::fromLatin1(bed::filler(100000, char('a' + 3 - i))));
        // The stored setting is left alone.
        QCOMPARE(operateDB().getVariantFromLocalDB(u.address, settingTableName, "recssl").toInt(), 0);
    }

    // A wrong password is a clear failure and stores nothing.
    void wrongPassword_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("pop3") << false;
        QTest::newRow("pop3s") << true;
    }
    void wrongPassword()
    {
        QFETCH(bool, tls);
        const bed::User u = account("wrongpw", tls);
        QVERIFY(bed::saveMail(u, bed::mail("w@example.org", u.address, "w", "x")));
        ThreadPOP pop;
        pop.initLoginInfo(u.address, u.password + "-wrong", bed::host(), tls ? pop3s() : pop3(), {});
        Recorder rec(pop);
        LogCapture log(LogCapture::AlsoForward);
        QVERIFY(receive(pop, rec));
        QCOMPARE(rec.failures, QStringList{mailFailureReason(CURLE_LOGIN_DENIED)});
        QVERIFY(rec.failures.first().contains(QLatin1String("refused the login")));
        QCOMPARE(rec.end, (QVariantList{0, 0, u.address, QString(), QString()}));
        QVERIFY(rec.records.isEmpty());
        QVERIFY(rec.totals.isEmpty());
        QVERIFY(bed::storedIds(u.address).isEmpty());
        QVERIFY(log.contains(QStringLiteral("POP3 receive for ") + u.address
                             + QStringLiteral(": the mail list (LIST) failed: ")
                             + mailFailureReason(CURLE_LOGIN_DENIED)));
        for (const QString& l : log.all())
            QVERIFY2(!l.contains(u.password), qPrintable(l));
    }

    // No password: the run ends at once, but it does end with its signal.
    void emptyPassword()
    {
        const QString address = QStringLiteral("nopw@tavix.test");
        ThreadPOP pop;
        pop.initLoginInfo(address, QString(), bed::host(), bed::closedPort(), {});
        Recorder rec(pop);
        QVERIFY(receive(pop, rec, 10000));
        QCOMPARE(rec.end, (QVariantList{0, 0, address, QString(), QString()}));
        QCOMPARE(rec.failures.size(), 1);
    }

    // The server goes away in the middle of the second mail: no half mail is
    // stored, the run gives up instead of trying every mail, and the next
    // run completes the mailbox without duplicates.
    void droppedConnection()
    {
        const bed::User u = bed::addUser("drop");
        QList<QByteArray> raws;
        for (int i = 1; i <= 5; ++i) {
            raws << bed::mail("d@example.org", u.address, QStringLiteral("d%1").arg(i),
                              bed::filler(100000, char('a' + i)));
            QVERIFY(bed::saveMail(u, raws.last()));
        }
        bed::Relay relay(quint16(pop3().toUInt()), 150000, true);
        QVERIFY(bed::makeStore(u.address, u.password, bed::host(), relay.port(), false));

        ThreadPOP pop;
        pop.initLoginInfo(u.address, u.password, bed::host(), relay.port(), {});
        pop.setTlsRetryPort(bed::closedPort());
        Recorder rec(pop);
        QElapsedTimer t;
        t.start();
        QVERIFY(receive(pop, rec));
        QVERIFY2(t.elapsed() < 30000, "a dead server must not be tried mail by mail");
        QCOMPARE(rec.subjects(), QStringList{"d5"});
        QCOMPARE(rec.end.value(1).toInt(), 1);
        QCOMPARE(rec.failures.size(), 1);
        QVERIFY(rec.sslNotices.isEmpty());
        const QList<QVariantMap> rows = bed::storedMails(u.address);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value("subject").toString(), QStringLiteral("d5"));
        QCOMPARE(rows.first().value("textplain").toString(), QString::fromLatin1(bed::filler(100000, 'a' + 5)));

        // Next run, server back: the four others, each once.
        ThreadPOP next;
        next.initLoginInfo(u.address, u.password, bed::host(), pop3(), bed::storedIds(u.address));
        Recorder rest(next);
        QVERIFY(receive(next, rest));
        QCOMPARE(rest.subjects(), (QStringList{"d4", "d3", "d2", "d1"}));
        QStringList ids = bed::storedIds(u.address);
        QCOMPARE(ids.size(), 5);
        ids.removeDuplicates();
        QCOMPARE(ids.size(), 5);
        for (const QVariantMap& row : bed::storedMails(u.address)) {
            const int n = row.value("subject").toString().mid(1).toInt();
            QCOMPARE(row.value("textplain").toString(), QString::fromLatin1(bed::filler(100000, char('a' + n))));
        }
    }

    // While the run waits for a slow download, what it stored is committed,
    // so the batch does not keep a write of the GUI waiting.
    void batchCommittedWhileDownloadWaits()
    {
        const bed::User u = bed::addUser("hold");
        QVERIFY(bed::saveMail(u, bed::mail("h@example.org", u.address, "h1", bed::filler(400000, 'q'))));
        QVERIFY(bed::saveMail(u, bed::mail("h@example.org", u.address, "h2", "second\r\n")));
        QVERIFY(bed::saveMail(u, bed::mail("h@example.org", u.address, "h3", "third\r\n")));
        bed::Relay relay(quint16(pop3().toUInt()));
        relay.holdAfter(100000, 9000);   // only the oldest mail, fetched last, is that big
        QVERIFY(bed::makeStore(u.address, u.password, bed::host(), relay.port(), false));

        ThreadPOP pop;
        pop.initLoginInfo(u.address, u.password, bed::host(), relay.port(), {});
        Recorder rec(pop);
        pop.start();
        QTRY_VERIFY_WITH_TIMEOUT(relay.holding(), 20000);
        QVERIFY(bed::storedMails(u.address).size() < 3);
        QTRY_COMPARE_WITH_TIMEOUT(bed::storedMails(u.address).size(), 2, 8000);
        QVERIFY(relay.holding());   // the commit came while the download waited
        QTRY_COMPARE_WITH_TIMEOUT(rec.ends, 1, 60000);
        // The relay lives in this thread: keep serving it while the run says
        // goodbye to the server.
        QTRY_VERIFY_WITH_TIMEOUT(pop.isFinished(), 30000);
        QCOMPARE(rec.subjects(), (QStringList{"h3", "h2", "h1"}));
        QCOMPARE(bed::storedMails(u.address).size(), 3);
    }

    // The disk fills during the run: the mails announced, the run's count
    // and the store agree; no mail is shown that the store does not hold.
    void fullDiskAnnouncesWhatIsStored()
    {
        const bed::User u = account("full", false);
        QList<QByteArray> mails;
        for (int i = 1; i <= 300; ++i)
            mails << bed::mail(QStringLiteral("f@example.org"), u.address, QStringLiteral("full %1").arg(i),
                               bed::filler(600, char('a' + i % 26)));
        QVERIFY(bed::writeMaildir(u, mails));
        const QString file = operateDB::storeFilePath(u.address);
        // Room for the first batch of the log, not for all of them.
        const qint64 room = QFileInfo(file).size() + 256 * 1024;

        ThreadPOP pop;
        pop.initLoginInfo(u.address, u.password, bed::host(), pop3(), {});
        Recorder rec(pop);
        {
            FileSizeLimit full{rlim_t(room)};
            QVERIFY(full.active());
            QVERIFY(receive(pop, rec, 180000));
        }
        operateDB::releaseThreadConnections();
        QStringList stored = bed::storedIds(u.address);
        QStringList announced = rec.ids();
        QVERIFY2(stored.size() < mails.size(), "the disk never filled");
        QVERIFY(!stored.isEmpty());
        stored.sort();
        announced.sort();
        QCOMPARE(announced, stored);
        QCOMPARE(rec.end.value(1).toInt(), stored.size());
        // The run's last mail is one the store holds.
        QVERIFY(stored.contains(rec.end.value(3).toString()));
    }

    // A mail the store refuses in the middle of a batch: the mails announced
    // before it in that batch are still in the store afterwards.
    void rolledBackBatchStaysStored()
    {
        const bed::User u = account("rollback", false);
        QList<QByteArray> mails;
        for (int i = 1; i <= 5; ++i)
            mails << bed::mail(i == 3 ? QString() : QStringLiteral("r@example.org"), u.address,
                               QStringLiteral("r%1").arg(i), "x\r\n");
        QVERIFY(bed::writeMaildir(u, mails));

        ThreadPOP pop;
        pop.initLoginInfo(u.address, u.password, bed::host(), pop3(), {});
        Recorder rec(pop);
        QVERIFY(receive(pop, rec));
        QCOMPARE(rec.subjects(), (QStringList{"r5", "r4", "r2", "r1"}));
        QStringList stored = bed::storedIds(u.address);
        QStringList announced = rec.ids();
        stored.sort();
        announced.sort();
        QCOMPARE(stored, announced);
        QCOMPARE(rec.end.value(1).toInt(), 4);
    }

    // A store that cannot be used ends the run before the server is asked:
    // no download, no plain fallback for an unreadable settings row, and a
    // reason that names the store.
    void unusableStore_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("corrupt file") << "corrupt";
        QTest::newRow("settings table gone") << "notable";
        QTest::newRow("no settings row") << "norow";
    }
    void unusableStore()
    {
        QFETCH(QString, fault);
        const bed::User u = account("badstore", true);
        QVERIFY(bed::saveMail(u, bed::mail("s@example.org", u.address, "s1", "x")));
        operateDB store;
        if (fault == "corrupt") {
            operateDB::releaseThreadConnection(u.address);
            QFile f(operateDB::storeFilePath(u.address));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(8192, 'z'));
        } else {
            QVERIFY(store.executeSqlQueryAction(
                u.address, QString(fault == "notable" ? "DROP TABLE %1" : "DELETE FROM %1").arg(settingTableName),
                "test damage"));
        }
        operateDB::releaseThreadConnection(u.address);

        ThreadPOP pop;
        pop.initLoginInfo(u.address, u.password, bed::host(), pop3s(), {});
        Recorder rec(pop);
        QVERIFY(receive(pop, rec));
        QCOMPARE(rec.failures.size(), 1);
        QVERIFY2(rec.failures.first().contains(operateDB::storeFilePath(u.address)), qPrintable(rec.failures.first()));
        QVERIFY(rec.records.isEmpty());
        QVERIFY(rec.totals.isEmpty());   // not even the listing was asked for
        QFile log(bed::dovecotLog());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(!log.readAll().contains("Login: user=<" + u.address.toUtf8() + ">"));
    }

    // Raw copies that cannot be written: those mails get no row (the next
    // run fetches them), and the run ends after the second such mail.
    void rawCopyUnwritable()
    {
        const bed::User u = account("rawcopy", false);
        QList<QByteArray> mails;
        for (int i = 1; i <= 6; ++i)
            mails << bed::mail("c@example.org", u.address, QStringLiteral("c%1").arg(i), "x\r\n");
        QVERIFY(bed::writeMaildir(u, mails));

        ThreadPOP pop;
        pop.initLoginInfo(u.address, u.password, bed::host(), pop3(), {});
        const QString folder = QFileInfo(MimeParse::storedCopyPath(u.address, "x")).absolutePath();
        QVERIFY(QDir(folder).removeRecursively());
        {
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        Recorder rec(pop);
        QVERIFY(receive(pop, rec));
        QCOMPARE(rec.failures.size(), 1);
        QVERIFY2(rec.failures.first().contains("raw copy"), qPrintable(rec.failures.first()));
        QVERIFY(rec.records.isEmpty());
        QVERIFY(bed::storedIds(u.address).isEmpty());
        QCOMPARE(rec.end.value(1).toInt(), 0);

        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().mkpath(folder));
        ThreadPOP again;
        again.initLoginInfo(u.address, u.password, bed::host(), pop3(), {});
        Recorder rec2(again);
        QVERIFY(receive(again, rec2));
        QVERIFY(rec2.failures.isEmpty());
        QCOMPARE(rec2.subjects(), (QStringList{"c6", "c5", "c4", "c3", "c2", "c1"}));
        for (const QString& id : bed::storedIds(u.address))
            QVERIFY(QFileInfo::exists(MimeParse::storedCopyPath(u.address, id)));
    }

    // An 8-bit GBK body reaches the parser as the bytes that came, so it
    // is read in its own charset.
    void eightBitMail()
    {
        const bed::User u = account("gbk", false);
        QTextCodec* gbk = QTextCodec::codecForName("GBK");
        const QString text = QString::fromUtf8("\xe5\xad\xa3\xe5\xba\xa6\xe6\x8a\xa5\xe5\x91\x8a\xe5\xb7\xb2\xe5\x8f\x91");
        QVERIFY(bed::saveMail(u, bed::mail("g@example.org", u.address, "=?gbk?B?" + gbk->fromUnicode(text).toBase64() + "?=",
                                           gbk->fromUnicode(text) + "\r\n",
                                           "Content-Type: text/plain; charset=gbk\r\nContent-Transfer-Encoding: 8bit\r\n")));
        ThreadPOP pop;
        pop.initLoginInfo(u.address, u.password, bed::host(), pop3(), {});
        Recorder rec(pop);
        QVERIFY(receive(pop, rec));
        QCOMPARE(rec.records.size(), 1);
        QCOMPARE(rec.records.first().qstrMailSubject, text);
        QCOMPARE(rec.records.first().qstrMailTextPlain.trimmed(), text);
    }
};

QTEST_GUILESS_MAIN(TestThreadPop)
#include "tst_threadPop.moc"
