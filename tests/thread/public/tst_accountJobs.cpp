// The account-server jobs of the multi-purpose worker (modes 15-22) against
// the HTTPS account-server fake, plus a small plain-HTTP server of the
// test's own for the network settings file: each with a reply that says
// success, one that says failure, and a server that is not there.

#include "common/fakeRequests.h"
#include "servers/fakeControl.h"
#include "thread/bedSupport.h"

#include "platform/desktopEnv.h"
#include "public/installSettings.h"
#include "thread/ThreadPublic.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One canned reply for every request; remembers what was asked.
class TinyHttpServer : public QObject
{
public:
    // Port 0 lets the system pick a free port, which origin() reads back. The server lives in the
    // test's thread, so it answers only while that thread runs its event loop, as runJob() does
    // while a job is working. The fields therefore need no lock.
    TinyHttpServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this]() {
            // Several connections can be waiting when the signal arrives, so the loop takes them
            // until none is left.
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s]() {
                    // A request can arrive in pieces, so the bytes are gathered per socket until
                    // the blank line that ends the headers. Until then the handler returns and
                    // waits for the next readyRead.
                    m_pending[s] += s->readAll();
                    const QByteArray& in = m_pending[s];
                    const int end = in.indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    // Keeps just the request line, for example "GET /Uploads/network.ini
                    // HTTP/1.1", which networkSettings() compares by its ending. Headers are
                    // dropped.
                    requests << QString::fromLatin1(in.left(in.indexOf("\r\n")));
                    // Status and body are read at the moment of the reply, so a test can set them
                    // before each job. Content-Length counts bytes, which is right for a
                    // QByteArray whatever the text holds.
                    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: text/plain\r\n"
                                     + "Content-Length: " + QByteArray::number(body.size())
                                     + "\r\nConnection: close\r\n\r\n" + body;
                    s->write(out);
                    // Closes only after the queued bytes are written, which matches the
                    // "Connection: close" header just sent.
                    s->disconnectFromHost();
                    // The reference "in" points into this hash entry, so it must not be used after
                    // this line. Without the removal, the entry would outlive the socket, whose
                    // address a later connection may reuse.
                    m_pending.remove(s);
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    // Ends with a slash because the value goes into the settings as WebHost, and the path asked
    // for is expected to be exactly /Uploads/network.ini.
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()); }

    // Status, body and requests carry over from one test row to the next; init() does not touch
    // them, so a test that uses them has to set or clear them itself.
    int status = 200;
    QByteArray body;
    QStringList requests;

private:
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

QString b64(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

// Looks through the request's "params", an array of [name, value] pairs, and returns the first
// match. A missing parameter gives a null string, which compares equal to an empty one, so a test
// can't tell the two apart through this helper.
QString param(const QJsonValue& request, const QString& name)
{
    for (const QJsonValue& p : request.toObject().value("params").toArray())
        if (p.toArray().at(0).toString() == name)
            return p.toArray().at(1).toString();
    return QString();
}

// What a job said, collected in the test's thread.
struct Outcome
{
    // Lists rather than single values, so a signal sent twice, or not at all, shows up in the
    // comparison. The part after the bar is empty when the key-pair job succeeded and holds the
    // reason when it failed.
    QStringList processOver;       // "first|second"
    QList<bool> newer;
    QList<QPair<QString, QStringList>> lockLists;
    // Stays false when the job outlasts the wait in runJob(). Tests whose job sends no other
    // signal check it to know that the job really ended.
    bool finished = false;
};

} // namespace

// Runs each worker mode as a real thread and compares its signals, the local store, the shared
// account data and the requests the servers saw. Qt Test calls init() before every data row, and
// the _data functions supply those rows. A typical test prepares old local values, arranges the
// server's answer, calls runJob() and then checks what changed. The old values matter: they show
// whether a failed job left things alone.
class TestAccountJobs : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    TinyHttpServer web;
    QString account = QStringLiteral("jobs@tavix.test");

    // Rewrites the one settings file and loads it again, so hosts can change between rows. A
    // failed check in here marks the test as failed but returns only from this helper, not from
    // the test that called it.
    void loadIni(const QString& accountServer, const QString& updateHost, const QString& webHost)
    {
        const QString path = dir.filePath("installation.ini");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QTextStream out(&f);
        out << "[Hosts]\nAccountServer=" << accountServer << "\nUpdateHost=" << updateHost << "\nWebHost=" << webHost
            << "\nFileServer=http://127.0.0.1:1/\n[Keys]\nSettingKey=k3y!Tvx8\nFileServerSigningKey=x\n"
            << "[Tls]\nExtraCaBundle=" << fakes::caBundle() << "\n[Network]\nAccountServerTimeoutMs=3000\n";
        // The text stream still holds its text in a buffer; closing the file makes it flush first,
        // so the loader below finds the complete file.
        f.close();
        QVERIFY(InstallSettings::loadFromFile(path));
    }
    QString deadBase() const { return QStringLiteral("https://127.0.0.1:%1/MailServer/").arg(bed::closedPort()); }
    // The update host is the account fake as well, so the version file of mode 16 is served and
    // counted there, while the web host is the small plain-HTTP server.
    void liveIni() { loadIni(fakes::accountBase(), fakes::accountBase(), web.origin()); }
    // Makes all three hosts unreachable. It has to be called before the job starts, and the next
    // init() puts the live hosts back.
    void deadIni() { loadIni(deadBase(), deadBase(), QStringLiteral("http://127.0.0.1:%1/").arg(bed::closedPort())); }

    // Starts one job and keeps the test's event loop turning until the job has finished or 30
    // seconds have passed. The optional callback runs before the start, so parameters are in place
    // when the thread begins.
    Outcome runJob(int mode, const std::function<void(ThreadPublic&)>& configure = {})
    {
        Outcome o;
        ThreadPublic job(account, mode, QStringLiteral("unused"), QString(), QString());
        if (configure)
            configure(job);
        // With "this" as context, signals sent from the worker thread are queued and the lambdas
        // run in the test's thread, so the outcome needs no lock. The finished signal is sent
        // after run() returns and is therefore delivered behind those sent during the run.
        connect(&job, &ThreadPublic::signalThreadPublicProcessOver, this,
                [&o](QString a, QString b) { o.processOver << a + "|" + b; });
        connect(&job, &ThreadPublic::signalCheckNewVersionOver, this, [&o](bool n) { o.newer << n; });
        connect(&job, &ThreadPublic::signalGetSecurityListOver, this,
                [&o](QString a, QStringList names) { o.lockLists << qMakePair(a, names); });
        connect(&job, &QThread::finished, this, [&o]() { o.finished = true; });
        job.start();
        QElapsedTimer t;
        t.start();
        // A plain wait() here would block this thread, and with it both the queued signals and the
        // local HTTP server that the network settings job is waiting for.
        while (!o.finished && t.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The finished signal comes shortly before the thread has really ended, and a QThread must
        // not be destroyed while it is still running, so this waits before the job goes out of
        // scope.
        job.wait(5000);
        QCoreApplication::processEvents();
        return o;
    }

    // Reads one column of the account's settings through a fresh database object, so tests see
    // what the job stored rather than a copy of their own.
    QVariant setting(const QString& column)
    {
        return operateDB().getVariantFromLocalDB(account, settingTableName, column);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!fakes::accountPort().isEmpty(), "run through ctest: the fake's info file is missing");
        // Its own fake, never another run's on the same machine: what is counted there is this run's.
        QVERIFY(fakes::accountIsOwn());
        QVERIFY(dir.isValid());
        // Must be set before any test writes config.ini, since the path is built from this
        // variable. It keeps that file inside the temporary directory, which is removed at the
        // end.
        appDataPath = dir.path();
        liveIni();
        QVERIFY(bed::makeStore(account, QStringLiteral("pw"), QStringLiteral("127.0.0.1"), QStringLiteral("110"),
                               false));
    }

    // Undoes a previous deadIni() and clears the fake, which the tests rely on when they expect
    // exactly one request. Local state such as the store, the key data and the proxy is not reset
    // here, so each test sets its own starting values.
    void init()
    {
        liveIni();
        QVERIFY(fakes::accountReset());
    }

    // Mode 15: the pair, the login data and the bound phone from the reply;
    // the device identifier goes with the request.
    void keyPair_data()
    {
        // The column is a raw JSON value, so a row can also send a string where a number belongs.
        QTest::addColumn<QJsonValue>("time");
        QTest::addColumn<bool>("withPublicKey");
        QTest::addColumn<QString>("seconds");
        // Milliseconds become seconds by cutting, not rounding: 1700000000999 gives 1700000000,
        // where rounding would give 1700000001. In the same way 999 gives 0, and text that is no
        // number gives 0 too.
        QTest::newRow("milliseconds") << QJsonValue(1700000000999.0) << true << "1700000000";
        QTest::newRow("999 ms") << QJsonValue(999) << true << "0";
        QTest::newRow("1000 ms") << QJsonValue(1000) << true << "1";
        QTest::newRow("not a number") << QJsonValue("soon") << true << "0";
        QTest::newRow("no public key") << QJsonValue(5000) << false << "5";
    }
    void keyPair()
    {
        QFETCH(QJsonValue, time);
        QFETCH(bool, withPublicKey);
        QFETCH(QString, seconds);
        // The line breaks inside the keys are there on purpose: the stored pair must come out
        // without them, so "...8A\r\nPUBLIC" is expected as "...8APUBLIC".
        const QString pub = QStringLiteral("MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8A\r\nPUBLIC");
        const QString priv = QStringLiteral("MIIEowIBAAKCAQEA\r\nPRIVATE\r\n");
        const QJsonObject values{{"publicKey", b64(pub)}, {"privateKey", b64(priv)}, {"phone", "13800001111"},
                                 {"time", time}};
        if (withPublicKey) {
            QVERIFY(fakes::accountSeed(QJsonObject{{account, values}}));
        } else {
            // In these replies isSuccess false means the request succeeded, and true means it was
            // refused. This reply is therefore a success that merely lacks the public key, and the
            // job is expected to store an empty one.
            QJsonObject reply{{"isSuccess", false}, {"privateKey", b64(priv)}, {"phone", "13800001111"},
                              {"time", time}};
            QVERIFY(fakes::accountOverride(QJsonObject{{"endpoint", "userLogin"}, {"json", reply}}));
        }
        // Old values that the job has to replace. The setter takes the private key before the
        // public one and the seconds before the login key, while the copies read back below come
        // in the reverse order.
        setAccountKeyData(account, {"old private", "old public"}, {"1", "old"});
        const Outcome o = runJob(ThreadPublic::ModeKeyPair);
        QCOMPARE(o.processOver, QStringList{account + "|"});
        const QString expectedPub = withPublicKey ? QStringLiteral("MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8APUBLIC") : QString();
        QCOMPARE(accountKeyPairsCopy(account), (QStringList{expectedPub, "MIIEowIBAAKCAQEAPRIVATE"}));
        // The login data keeps the private key in its base64 form as received, line breaks
        // included, unlike the cleaned key in the pair.
        QCOMPARE(accountLoginDataCopy(account), (QStringList{b64(priv), seconds}));
        QCOMPARE(setting("bindingaccount").toString(), QStringLiteral("13800001111"));
        const QJsonArray requests = requestsTo("userLogin");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(param(requests.at(0), "userMail"), account);
        QCOMPARE(param(requests.at(0), "userDeviceId"), platform::deviceIdentifier());
    }

    // A refusal or no server leaves the earlier pair and login data; the
    // end signal says why no keys came.
    void keyPairFailure_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::newRow("refused") << "refused" << "refused";
        QTest::newRow("status 500") << "500" << "serverError";
        QTest::newRow("no JSON") << "html" << "notKeys";
        // Valid JSON of the wrong shape counts the same as no JSON at all: both end with
        // "notKeys".
        QTest::newRow("JSON, not an object") << "array" << "notKeys";
        QTest::newRow("no server") << "dead" << "unreachable";
    }
    void keyPairFailure()
    {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        if (kind == "refused")
            QVERIFY(fakes::accountOverride(
                QJsonObject{{"endpoint", "userLogin"}, {"json", QJsonObject{{"isSuccess", true}, {"returnValue", "no"}}}}));
        if (kind == "500")
            QVERIFY(fakes::accountOverride(QJsonObject{{"endpoint", "userLogin"}, {"status", 500}}));
        if (kind == "html")
            QVERIFY(fakes::accountOverride(QJsonObject{{"endpoint", "userLogin"}, {"body", "<html>busy</html>"}}));
        if (kind == "array")
            QVERIFY(fakes::accountOverride(QJsonObject{{"endpoint", "userLogin"}, {"body", "[1,2]"}}));
        if (kind == "dead")
            deadIni();
        // A value different from the phone number that keyPair() stores, so a leftover from there
        // can't pass for an untouched field.
        operateDB().updateLocalDBForSingleField(account, settingTableName, "bindingaccount", "kept");
        setAccountKeyData(account, {"old private", "old public"}, {"1", "old"});
        const Outcome o = runJob(ThreadPublic::ModeKeyPair);
        QCOMPARE(o.processOver, QStringList{account + "|" + why});
        QCOMPARE(accountKeyPairsCopy(account), (QStringList{"old public", "old private"}));
        QCOMPARE(accountLoginDataCopy(account), (QStringList{"old", "1"}));
        QCOMPARE(setting("bindingaccount").toString(), QStringLiteral("kept"));
    }

    // Mode 16 reads "Version=" of the file fetched with one GET.
    void versionCheck_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("configured");
        QTest::addColumn<bool>("newer");
        QTest::newRow("newer") << "file" << "Product=Tavix\r\nVersion=2.0.1\r\n" << "2.0.0" << true;
        QTest::newRow("same") << "file" << "Product=Tavix\r\nVersion=2.0.0\r\n" << "2.0.0" << false;
        QTest::newRow("older") << "file" << "Version=1.9\r\n" << "2.0.0" << false;
        QTest::newRow("no Version line") << "file" << "Product=Tavix\r\nBuild=7\r\n" << "2.0.0" << false;
        QTest::newRow("empty file") << "file" << "" << "2.0.0" << false;
        QTest::newRow("status 500") << "500" << "" << "2.0.0" << false;
        QTest::newRow("no server") << "dead" << "" << "2.0.0" << false;
    }
    void versionCheck()
    {
        QFETCH(QString, kind);
        QFETCH(QString, body);
        QFETCH(QString, configured);
        QFETCH(bool, newer);
        {
            // The inner block matters: the destructor of QSettings writes the file, so the
            // configured version is on disk before the job starts.
            QSettings config(appDataPath + "/config.ini", QSettings::IniFormat);
            config.setValue("CheckVersion/Version", configured);
        }
        if (kind == "file")
            QVERIFY(fakes::accountOverride(QJsonObject{{"endpoint", "pc/personal_version.ini"}, {"body", body}}));
        else if (kind == "500")
            QVERIFY(fakes::accountOverride(QJsonObject{{"endpoint", "pc/personal_version.ini"}, {"status", 500}}));
        else
            deadIni();
        const Outcome o = runJob(ThreadPublic::ModeVersionCheck);
        // Exactly one signal is expected in every row. A failed fetch still reports, with false,
        // so a listener gets an answer either way.
        QCOMPARE(o.newer, QList<bool>{newer});
        // Without a server the fake saw no request, so there is nothing to count.
        if (kind != "dead") {
            const QJsonArray r = requestsTo("pc/personal_version.ini");
            QCOMPARE(r.size(), 1);
            QCOMPARE(r.at(0).toObject().value("method").toString(), QStringLiteral("GET"));
        }
    }

    // Mode 17 only ever sets the flag.
    void securityCodeFlag_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("expected");
        QTest::newRow("code set") << "set" << 1;
        QTest::newRow("no code") << "none" << 0;
        QTest::newRow("status 500") << "500" << 0;
        QTest::newRow("no server") << "dead" << 0;
    }
    void securityCodeFlag()
    {
        QFETCH(QString, kind);
        QFETCH(int, expected);
        // Starting from 0 shows that the "set" row's 1 was written by this job. In the other rows
        // 0 means the flag was left alone.
        operateDB().updateLocalDBForSingleField(account, settingTableName, "havesetseccode", 0);
        if (kind == "set")
            QVERIFY(fakes::accountSeed(QJsonObject{{account, QJsonObject{{"safeCode", "2468"}}}}));
        if (kind == "500")
            QVERIFY(fakes::accountOverride(
                QJsonObject{{"endpoint", "lockMailManager/isHaveSafeCode"}, {"status", 500},
                            {"json", QJsonObject{{"isSuccess", false}}}}));
        if (kind == "dead")
            deadIni();
        const Outcome o = runJob(ThreadPublic::ModeSecurityCodeFlag);
        QVERIFY(o.finished);
        QVERIFY(o.processOver.isEmpty());
        QCOMPARE(setting("havesetseccode").toInt(), expected);
        if (kind != "dead")
            QCOMPARE(param(requestsTo("lockMailManager/isHaveSafeCode").at(0), "userMail"), account);
    }

    // Mode 18: duplicates once, first occurrences in order; the lock marks
    // follow the list; nothing happens for an empty list or a failure.
    void lockList_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("emitted");
        QTest::addColumn<QStringList>("locked");
        QTest::newRow("list") << "list" << QStringList{"n2", "n1"} << QStringList{"n1", "n2"};
        QTest::newRow("empty list") << "empty" << QStringList() << QStringList{"n3"};
        QTest::newRow("refused") << "refused" << QStringList() << QStringList{"n3"};
        QTest::newRow("no server") << "dead" << QStringList() << QStringList{"n3"};
    }
    void lockList()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, emitted);
        QFETCH(QStringList, locked);
        operateDB store;
        // Starts from exactly three mails, n1 and n2 unlocked and n3 locked. For the server list
        // n2, n1, n2 the signal carries n2, n1, and the store ends with n1 and n2 locked and n3
        // released.
        store.executeSqlQueryAction(account, QStringLiteral("DELETE FROM %1").arg(mailTableName), "test");
        for (const QString name : {"n1", "n2", "n3"}) {
            mail_message m;
            resetMailMessageForReceive(m, QStringLiteral("id-") + name);
            m.qstrMailSenderComplete = QStringLiteral("s<s@example.org>");
            m.qstrMailEncryptedAttachName = name;
            m.bMailIsLock = name == QLatin1String("n3");
            QVERIFY(store.insertMailIntoLocalDB(m, account, "test"));
        }
        if (kind == "list")
            QVERIFY(fakes::accountSeed(QJsonObject{{account, QJsonObject{{"lockMailList", QJsonArray{"n2", "n1", "n2"}}}}}));
        // The refusal also carries a list with n1. A job that read the list without looking at
        // isSuccess would lock n1 and release n3.
        if (kind == "refused")
            QVERIFY(fakes::accountOverride(QJsonObject{{"endpoint", "lockMailManager.action"}, {"op", "list"},
                                                       {"json", QJsonObject{{"isSuccess", true},
                                                                            {"lockMailList", QJsonArray{"n1"}}}}}));
        if (kind == "dead")
            deadIni();
        const Outcome o = runJob(ThreadPublic::ModeLockList);
        // No names expected means no signal at all, not a signal with an empty list.
        if (emitted.isEmpty()) {
            QVERIFY(o.lockLists.isEmpty());
        } else {
            QCOMPARE(o.lockLists.size(), 1);
            QCOMPARE(o.lockLists.first().first, account);
            QCOMPARE(o.lockLists.first().second, emitted);
        }
        QStringList nowLocked;
        for (const QVariantMap& row : bed::storedMails(account))
            if (row.value("islock").toBool())
                nowLocked << row.value("encryptedattachname").toString();
        // Sorted so that the comparison doesn't depend on the order in which the store returns its
        // rows.
        nowLocked.sort();
        QCOMPARE(nowLocked, locked);
    }

    // Mode 19: the server's list replaces the local one; "no blacklist"
    // empties it; no answer leaves it.
    void blacklist_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("list") << "list" << "x@a.org,y@b.org";
        QTest::newRow("entry without address") << "hole" << "x@a.org,";
        QTest::newRow("none on the server") << "none" << "";
        QTest::newRow("status 500") << "500" << "kept@c.org";
        QTest::newRow("no server") << "dead" << "kept@c.org";
    }
    void blacklist()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        // The kept address tells "emptied" from "left alone": with no blacklist on the server it
        // must vanish, while with status 500 or no server it must survive.
        operateDB().saveBlackListToLocalDB(account, "kept@c.org");
        if (kind == "list")
            QVERIFY(fakes::accountSeed(QJsonObject{{account, QJsonObject{{"blacklist", QJsonArray{"x@a.org", "y@b.org"}}}}}));
        if (kind == "hole")
            QVERIFY(fakes::accountOverride(QJsonObject{
                {"endpoint", "friendManager.action"}, {"op", "select"},
                {"json", QJsonObject{{"isSuccess", false},
                                     {"friendList", QJsonArray{QJsonObject{{"friendMail", "x@a.org"}}, QJsonObject{}}}}}}));
        if (kind == "500")
            QVERIFY(fakes::accountOverride(QJsonObject{{"endpoint", "friendManager.action"}, {"status", 500}}));
        if (kind == "dead")
            deadIni();
        const Outcome o = runJob(ThreadPublic::ModeBlacklist);
        QVERIFY(o.finished);
        QCOMPARE(setting("blacklist").toString(), expected);
    }

    // Mode 20: the local copy changes only when the server says it did.
    void blacklistUpdate_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("add");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");
        QTest::newRow("add") << "ok" << true << "z@c.org" << "x@a.org,y@b.org,z@c.org";
        QTest::newRow("add a present one") << "ok" << true << "x@a.org" << "x@a.org,y@b.org";
        QTest::newRow("remove") << "ok" << false << "x@a.org" << "y@b.org,x@a.org";
        QTest::newRow("remove an absent one") << "okjson" << false << "q@c.org" << "x@a.org,y@b.org";
        // On a failure the text must stay the same to the letter, empty parts and repeat included,
        // so not even the tidying may happen.
        QTest::newRow("refused") << "refused" << true << "z@c.org" << ",x@a.org,,y@b.org,x@a.org";
        QTest::newRow("status 500") << "500" << true << "z@c.org" << ",x@a.org,,y@b.org,x@a.org";
        QTest::newRow("not JSON") << "html" << true << "z@c.org" << ",x@a.org,,y@b.org,x@a.org";
        QTest::newRow("no server") << "dead" << true << "z@c.org" << ",x@a.org,,y@b.org,x@a.org";
    }
    void blacklistUpdate()
    {
        QFETCH(QString, kind);
        QFETCH(bool, add);
        QFETCH(QString, address);
        QFETCH(QString, expected);
        // Empty parts and a repeat, as older copies may hold them.
        operateDB().saveBlackListToLocalDB(account, ",x@a.org,,y@b.org,x@a.org");
        const QString ep = QStringLiteral("friendManager.action");
        // A removal that the fake is to carry out needs the address on its own list first. The
        // "okjson" row instead gets a ready-made success for an address that isn't there.
        if (kind == "ok" && !add)
            QVERIFY(fakes::accountSeed(QJsonObject{{account, QJsonObject{{"blacklist", QJsonArray{address}}}}}));
        if (kind == "okjson")
            QVERIFY(fakes::accountOverride(QJsonObject{{"endpoint", ep}, {"op", "updateBlacklist"},
                                                       {"json", QJsonObject{{"isSuccess", false}}}}));
        if (kind == "refused")
            QVERIFY(fakes::accountOverride(QJsonObject{{"endpoint", ep}, {"op", "updateBlacklist"},
                                                       {"json", QJsonObject{{"isSuccess", true}}}}));
        if (kind == "500")
            QVERIFY(fakes::accountOverride(QJsonObject{{"endpoint", ep}, {"op", "updateBlacklist"}, {"status", 500},
                                                       {"json", QJsonObject{{"isSuccess", false}}}}));
        if (kind == "html")
            QVERIFY(fakes::accountOverride(
                QJsonObject{{"endpoint", ep}, {"op", "updateBlacklist"}, {"body", "<html>maintenance</html>"}}));
        if (kind == "dead")
            deadIni();
        const Outcome o = runJob(ThreadPublic::ModeBlacklistUpdate,
                                 [&](ThreadPublic& j) { j.setBlackListPara(address, add); });
        QVERIFY(o.finished);
        QCOMPARE(setting("blacklist").toString(), expected);
        if (kind == "ok") {
            // The last request to the endpoint is the one that matters here; its operation is "1"
            // for adding and "0" for removing.
            const QJsonArray r = requestsTo(ep);
            QCOMPARE(param(r.last(), "friendMail"), address);
            QCOMPARE(param(r.last(), "operation"), add ? QStringLiteral("1") : QStringLiteral("0"));
        }
    }

    // Mode 21: only a well-formed host and port becomes the proxy.
    void networkSettings_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("plain");     // sealed into the body; "!raw:" = body as it is
        QTest::addColumn<QString>("expected");
        QTest::newRow("host and port") << 200 << "proxy.example.org:8080" << "proxy.example.org:8080";
        QTest::newRow("address and port") << 200 << "10.1.2.3:1080" << "10.1.2.3:1080";
        // Together with the next row this fixes the port range: 0 and 65536 are both refused, and
        // the old proxy stays.
        QTest::newRow("port 0") << 200 << "proxy.example.org:0" << "old.example.org:3128";
        QTest::newRow("port too big") << 200 << "proxy.example.org:65536" << "old.example.org:3128";
        QTest::newRow("no port") << 200 << "proxy.example.org" << "old.example.org:3128";
        QTest::newRow("two colons") << 200 << "a:b:80" << "old.example.org:3128";
        QTest::newRow("path") << 200 << "evil.example/x:80" << "old.example.org:3128";
        QTest::newRow("user part") << 200 << "u@evil.example:80" << "old.example.org:3128";
        QTest::newRow("not sealed") << 200 << "!raw:proxy.example.org:8080" << "old.example.org:3128";
        // The body is sealed properly here, so the status alone has to stop it from being used.
        QTest::newRow("status 500") << 500 << "proxy.example.org:8080" << "old.example.org:3128";
    }
    void networkSettings()
    {
        QFETCH(int, status);
        QFETCH(QString, plain);
        QFETCH(QString, expected);
        setProxyAddress("old.example.org:3128");
        web.status = status;
        // Cleared by hand because init() resets the account fake but not this server, and exactly
        // one request is expected below.
        web.requests.clear();
        if (plain.startsWith("!raw:")) {
            // Skips the five characters of "!raw:" and sends the rest unsealed. The text would be
            // a valid host and port, so it is refused for the missing seal alone.
            web.body = plain.mid(5).toUtf8();
        } else {
            bool ok = false;
            web.body = getUserAccountInfo::encryptSettingValue(plain, &ok).toUtf8();
            QVERIFY(ok);
        }
        // Has to exist before the job starts, or the line about ignored settings would be missed.
        LogCapture log(LogCapture::AlsoForward);
        const Outcome o = runJob(ThreadPublic::ModeNetworkSettings);
        QVERIFY(o.finished);
        QCOMPARE(proxyAddressCopy(), expected);
        QCOMPARE(web.requests.size(), 1);
        QVERIFY(web.requests.first().endsWith(" /Uploads/network.ini HTTP/1.1"));
        // Applies to answers that arrived with status 200 but were not accepted; the status 500
        // row is left out of this log check.
        if (status == 200 && expected != plain)
            QVERIFY(log.contains("network settings ignored"));
    }

    void networkSettingsNoServer()
    {
        deadIni();
        setProxyAddress("old.example.org:3128");
        const Outcome o = runJob(ThreadPublic::ModeNetworkSettings);
        QVERIFY(o.finished);
        QCOMPARE(proxyAddressCopy(), QStringLiteral("old.example.org:3128"));
    }

    // Mode 22 rests on the login data of the key-pair job; nothing of the
    // password digest or the token reaches the log.
    void accountToken()
    {
        const QJsonObject seeded{{"publicKey", b64("pub")}, {"privateKey", b64("priv")}, {"time", 1712345678901.0}};
        QVERIFY(fakes::accountSeed(QJsonObject{{account, seeded}}));
        {
            QSettings config(appDataPath + "/config.ini", QSettings::IniFormat);
            config.setValue("CheckVersion/Version", "3.1.4");
        }

        // No key job yet: no request at all.
        setAccountKeyData(account, {}, {});
        // This thread is never started: getTokenForUser() is called directly, in the test's own
        // thread, so its result and token can be checked. Mode 22 itself sends no signal that
        // would carry them.
        ThreadPublic direct(account, ThreadPublic::ModeAccountToken, "unused", QString(), QString());
        QString token;
        QVERIFY(!direct.getTokenForUser(token));
        QVERIFY(requestsTo("token/getToken").isEmpty());

        // The token request needs the login data that this job stores, so it has to run first. The
        // seeded time 1712345678901 is kept as the seconds 1712345678.
        runJob(ThreadPublic::ModeKeyPair);
        QCOMPARE(accountLoginDataCopy(account).last(), QStringLiteral("1712345678"));

        // Begins after the key-pair job, so the lines checked at the end come from the two token
        // requests, the direct one and the one made by the job.
        LogCapture log(LogCapture::AlsoForward);
        QVERIFY(direct.getTokenForUser(token));
        // The token is read from the fake's own record, so the comparison shows that the caller
        // received exactly what the server issued.
        const QString issued = fakes::accountState().value("accounts").toObject().value(account).toObject()
                                   .value("token").toString();
        QVERIFY(!issued.isEmpty());
        QCOMPARE(token, issued);
        const QJsonArray r = requestsTo("token/getToken");
        QCOMPARE(r.size(), 1);
        QCOMPARE(param(r.at(0), "versionNumber"), QStringLiteral("3.1.4"));
        const QString digest = param(r.at(0), "mailPassword");
        // A missing parameter would arrive as an empty string, so the length also proves that the
        // digest was sent before the log is searched for it.
        QCOMPARE(digest.size(), 32);

        // The same through the job itself (no signal: check the server).
        const Outcome o = runJob(ThreadPublic::ModeAccountToken);
        QVERIFY(o.finished);
        QVERIFY(o.processOver.isEmpty());
        // The count covers the whole test: one request from the direct call and one from the job.
        // The call made before there was login data added none.
        QCOMPARE(requestsTo("token/getToken").size(), 2);
        for (const QString& line : log.all()) {
            QVERIFY2(!line.contains(digest), qPrintable(line));
            QVERIFY2(!line.contains(issued), qPrintable(line));
            QVERIFY2(!line.contains("1712345678"), qPrintable(line));
        }
    }

    void accountTokenFailure_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("wrong login data") << "refused";
        QTest::newRow("not JSON") << "html";
        QTest::newRow("no server") << "dead";
    }
    void accountTokenFailure()
    {
        QFETCH(QString, kind);
        QVERIFY(fakes::accountSeed(QJsonObject{{account, QJsonObject{{"privateKey", b64("p")}, {"time", 5000}}}}));
        // Seconds the server does not expect.
        setAccountKeyData(account, {"priv", "pub"}, {"999999", "p"});
        if (kind == "html")
            QVERIFY(fakes::accountOverride(QJsonObject{{"endpoint", "token/getToken"}, {"body", "<html/>"}}));
        if (kind == "dead")
            deadIni();
        ThreadPublic direct(account, ThreadPublic::ModeAccountToken, "unused", QString(), QString());
        QString token;
        QVERIFY(!direct.getTokenForUser(token));
        // A failed call must also leave the token empty, so that a caller can't pick up part of an
        // unusable answer.
        QVERIFY(token.isEmpty());
    }
};

// Supplies a main with a QCoreApplication and no GUI, which is enough for the sockets and event
// processing used here. The moc include after it is needed because the Q_OBJECT class is defined
// in this source file.
QTEST_GUILESS_MAIN(TestAccountJobs)
#include "tst_accountJobs.moc"
