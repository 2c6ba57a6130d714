// The login test of the sign-in wizard (mode 0) against the test bed's
// Dovecot: POP3 and IMAP, plain and TLS, right and wrong passwords, and the
// one retry over TLS.

#include "thread/bedSupport.h"

#include "public/installSettings.h"
#include "thread/ThreadPublic.h"
#include "thread/curlSupport.h"
#include "thread/mailFailure.h"

#include <QElapsedTimer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A POP3 greeting behind a certificate that the test CA did not sign.
class UntrustedPop3s : public QTcpServer
{
public:
    // Port 0 lets the system pick a free port, so parallel runs cannot collide. The test reads the
    // number back through serverPort().
    UntrustedPop3s() { listen(QHostAddress::LocalHost, 0); }
    // Counts handshakes that ran to completion, not connections. A client that rejects the
    // certificate leaves it at 0.
    int handshakes = 0;

protected:
    // Takes the raw descriptor so that the socket is a QSslSocket. It runs only while this
    // object's thread processes events.
    void incomingConnection(qintptr descriptor) override
    {
        auto* s = new QSslSocket(this);
        s->setSocketDescriptor(descriptor);
        const QString dir = bed::env("TAVIX_TESTCA_DIR") + "/untrusted/";
        s->setLocalCertificate(QSslCertificate::fromPath(dir + "server.pem").value(0));
        QFile key(dir + "server.key");
        key.open(QIODevice::ReadOnly);
        s->setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
        // The greeting waits for the encrypted signal, because POP3S speaks no plain text before
        // the handshake is complete.
        connect(s, &QSslSocket::encrypted, s, [this, s]() {
            ++handshakes;
            s->write("+OK ready\r\n");
        });
        connect(s, &QSslSocket::disconnected, s, &QObject::deleteLater);
        // Comes last: the descriptor, certificate and key must be in place before the server side
        // of the handshake begins.
        s->startServerEncryption();
    }
};

} // namespace

#include <curl/curl.h>

// Both tests run a ThreadPublic job in mode 0 and judge it by signalLoginAuthOver. They share one
// bed account and one temporary data directory, set up once in initTestCase.
class TestLoginTest : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    bed::User user;

private slots:
    void initTestCase()
    {
        QVERIFY2(!bed::env("TAVIX_BED_DIR").isEmpty(), "run through ctest: the bed's environment is missing");
        QVERIFY(dir.isValid());
        appDataPath = dir.path();
        QVERIFY(bed::useBedInstallSettings(dir.path()));
        // Called before any job starts, since libcurl's global setup is not guaranteed to be
        // thread-safe in every build.
        curl_global_init(CURL_GLOBAL_ALL);
        user = bed::addUser("login");
    }
    void cleanupTestCase() { curl_global_cleanup(); }

    // Verification stays on: a certificate from no trusted CA is refused.
    void untrustedCertificateRefused()
    {
        UntrustedPop3s server;
        QVERIFY(server.isListening());
        ThreadPublic job(user.address, ThreadPublic::ModeLoginTest, user.password, "pop3s://127.0.0.1",
                         QString::number(server.serverPort()));
        QString result;
        // With this as context, a signal emitted on the worker's thread is queued to the test's
        // thread, so result is written there without a lock.
        connect(&job, &ThreadPublic::signalLoginAuthOver, this, [&result](QString, QString r, bool, bool) { result = r; });
        job.start();
        QElapsedTimer t;
        t.start();
        // The server lives in this thread, so a plain wait() would stop it from accepting the
        // connection and the job could not get its answer. Events are pumped until the job ends or
        // 30 seconds pass.
        while (!job.isFinished() && t.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QVERIFY(job.wait(5000));
        // The result may still be queued when the thread ends; this delivers it before the
        // comparisons.
        QCoreApplication::processEvents();
        QCOMPARE(result, mailFailureReason(CURLE_PEER_FAILED_VERIFICATION));
        QCOMPARE(mailFailureOfText(result), MailFailure::CertificateNotTrusted);
        QCOMPARE(server.handshakes, 0);
    }

    // Each row is one run of outcomes(). Values must follow the column order, as QFETCH looks them
    // up by column name and type.
    void outcomes_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("port");       // bed port name, or "closed"
        QTest::addColumn<bool>("rightPassword");
        QTest::addColumn<bool>("trySsl");
        QTest::addColumn<QString>("retryPort");  // bed port name, "" = none
        QTest::addColumn<QString>("result");     // "success" or the failure's words and libcurl's text
        QTest::addColumn<bool>("tlsUsed");
        QTest::addColumn<int>("kind");           // what the text tells the wizard

        QTest::newRow("pop3 right") << "pop3://127.0.0.1" << "pop3" << true << false << "" << "success" << false << int(MailFailure::None);
        QTest::newRow("pop3 wrong") << "pop3://127.0.0.1" << "pop3" << false << false << "" << mailFailureReason(CURLE_LOGIN_DENIED) << false << int(MailFailure::LoginRefused);
        QTest::newRow("pop3s right") << "pop3s://127.0.0.1" << "pop3s" << true << true << "" << "success" << true << int(MailFailure::None);
        // A retry port and the flag are both set, yet no retry is expected: the first attempt
        // already used TLS.
        QTest::newRow("pop3s wrong, no retry") << "pop3s://127.0.0.1" << "pop3s" << false << true << "pop3s"
                                               << mailFailureReason(CURLE_LOGIN_DENIED) << true << int(MailFailure::LoginRefused);
        QTest::newRow("imap right") << "imap://127.0.0.1" << "imap" << true << false << "" << "success" << false << int(MailFailure::None);
        QTest::newRow("imap wrong") << "imap://127.0.0.1" << "imap" << false << false << "" << mailFailureReason(CURLE_LOGIN_DENIED) << false << int(MailFailure::LoginRefused);
        // trySsl is false but tlsUsed is true: the scheme alone turns TLS on, and the flag matters
        // only for the retry.
        QTest::newRow("imaps right by name") << "imaps://localhost" << "imaps" << true << false << "" << "success"
                                             << true << int(MailFailure::None);
        QTest::newRow("imaps wrong") << "imaps://127.0.0.1" << "imaps" << false << false << "" << mailFailureReason(CURLE_LOGIN_DENIED)
                                     << true << int(MailFailure::LoginRefused);
        // The plain port does not answer; the retry over TLS does.
        QTest::newRow("imap retried over imaps") << "imap://localhost" << "closed" << true << true << "imaps"
                                                 << "success" << true << int(MailFailure::None);
        QTest::newRow("pop3 retried over pop3s") << "pop3://127.0.0.1" << "closed" << true << true << "pop3s"
                                                 << "success" << true << int(MailFailure::None);
        QTest::newRow("no retry without the flag") << "imap://127.0.0.1" << "closed" << true << false << "imaps"
                                                   << mailFailureReason(CURLE_COULDNT_CONNECT) << false << int(MailFailure::Unreachable);
        // Both attempts refused: the retry's text.
        QTest::newRow("retry fails too") << "pop3://127.0.0.1" << "pop3" << false << true << "pop3s"
                                         << mailFailureReason(CURLE_LOGIN_DENIED) << true << int(MailFailure::LoginRefused);
        // The port answers and a retry is allowed, but the address is refused first, so neither
        // attempt happens and tlsUsed stays false.
        QTest::newRow("not a mail scheme") << "file://127.0.0.1" << "pop3" << true << true << "pop3s"
                                           << "unsupported server address" << false << int(MailFailure::Other);
        QTest::newRow("host with a path") << "imap://127.0.0.1/INBOX" << "imap" << true << false << ""
                                          << "unsupported server address" << false << int(MailFailure::Other);
    }
    void outcomes()
    {
        QFETCH(QString, server);
        QFETCH(QString, port);
        QFETCH(bool, rightPassword);
        QFETCH(bool, trySsl);
        QFETCH(QString, retryPort);
        QFETCH(QString, result);
        QFETCH(bool, tlsUsed);
        QFETCH(int, kind);

        const QString p = port == "closed" ? bed::closedPort() : bed::port(port.toLatin1().constData());
        ThreadPublic job(user.address, ThreadPublic::ModeLoginTest,
                         rightPassword ? user.password : user.password + "x", server, p);
        job.setLoginTrySSL(trySsl);
        if (!retryPort.isEmpty())
            job.setTlsRetryPort(bed::port(retryPort.toLatin1().constData()));
        QList<QVariantList> got;
        connect(&job, &ThreadPublic::signalLoginAuthOver, this,
                [&got](QString a, QString r, bool t, bool u) { got << QVariantList{a, r, t, u}; });
        // Created before start() so that it sees the worker's lines from the first one on.
        LogCapture log(LogCapture::AlsoForward);
        job.start();
        // Blocking is fine here, because the bed's server does not depend on this thread's event
        // loop. The queued signal is then delivered by processEvents().
        QVERIFY(job.wait(60000));
        QCoreApplication::processEvents();
        // Comparing the whole list also proves that the signal came exactly once. Its third value
        // echoes the trySsl flag, and the fourth tells whether TLS was used.
        QCOMPARE(got, (QList<QVariantList>{{user.address, result, trySsl, tlsUsed}}));
        // The text names its kind for the wizard.
        QCOMPARE(int(mailFailureOfText(got.value(0).value(1).toString())), kind);
        const QString prefix = "Login test for " + user.address + ": ";
        // A retry shows in the log in two ways: its own failure line, or a failed first login
        // followed by success. A failed login alone, as in "pop3 wrong", does not count.
        const bool retried = log.contains(prefix + "the retry over TLS failed: ")
                             || (result == resultSuccess && log.contains(prefix + "the login failed: "));
        // TLS on a plain scheme can only come from the retry. For "imap" with tlsUsed true this
        // expects a retry; for "pop3s" the trailing s makes it false.
        QCOMPARE(retried, tlsUsed && !server.section("://", 0, 0).endsWith('s'));
        // The wrong password is the right one plus "x", so this search finds either of them in a
        // log line.
        for (const QString& line : log.all())
            QVERIFY2(!line.contains(user.password), qPrintable(line));
    }
};

// Runs on a QCoreApplication, which gives the event loop the queued signals need without a
// display.
QTEST_GUILESS_MAIN(TestLoginTest)
#include "tst_loginTest.moc"
