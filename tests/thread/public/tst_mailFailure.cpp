// The kinds of mail-transfer failures: every text a worker makes from a
// libcurl code gives that code's kind back, and texts of other making are
// no kind the user could act on.

#include "public/constants.h"
#include "thread/curlSupport.h"
#include "thread/mailFailure.h"

#include <QtTest>

class TestMailFailure : public QObject
{
    Q_OBJECT

private slots:
    // Over every code libcurl has: what the sign-in wizard and the mail
    // page read from the text is what the worker meant.
    void textGivesTheCodesKind()
    {
        int classified = 0;
        for (int c = 1; c < CURL_LAST; ++c) {
            const auto code = CURLcode(c);
            const QString text = mailFailureReason(code);
            QCOMPARE(int(mailFailureOfText(text)), int(mailFailureOf(code)));
            if (mailFailureOf(code) != MailFailure::Other)
                ++classified;
        }
        QVERIFY(classified >= 10);
    }

    void kinds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::newRow("success") << resultSuccess << int(MailFailure::None);
        QTest::newRow("empty") << QString() << int(MailFailure::None);
        QTest::newRow("refused login") << mailFailureReason(CURLE_LOGIN_DENIED) << int(MailFailure::LoginRefused);
        QTest::newRow("unknown host") << mailFailureReason(CURLE_COULDNT_RESOLVE_HOST)
                                      << int(MailFailure::HostNotFound);
        QTest::newRow("closed port") << mailFailureReason(CURLE_COULDNT_CONNECT) << int(MailFailure::Unreachable);
        QTest::newRow("silent server") << mailFailureReason(CURLE_OPERATION_TIMEDOUT)
                                       << int(MailFailure::Unreachable);
        QTest::newRow("untrusted certificate") << mailFailureReason(CURLE_PEER_FAILED_VERIFICATION)
                                               << int(MailFailure::CertificateNotTrusted);
        QTest::newRow("TLS on a plain port") << mailFailureReason(CURLE_SSL_CONNECT_ERROR)
                                             << int(MailFailure::SecureConnectionFailed);
        QTest::newRow("no STARTTLS") << mailFailureReason(CURLE_USE_SSL_FAILED) << int(MailFailure::NoTls);
        // The worker's own words for local problems, and a sentence with
        // something glued to it, name no kind.
        QTest::newRow("no password") << "no password" << int(MailFailure::Other);
        QTest::newRow("store") << "the local store cannot be opened" << int(MailFailure::Other);
        QTest::newRow("sentence run on") << mailFailureReason(CURLE_LOGIN_DENIED).section(':', 0, 0) + "xyz"
                                         << int(MailFailure::Other);
        QTest::newRow("raw libcurl text") << QString::fromUtf8(curl_easy_strerror(CURLE_LOGIN_DENIED))
                                          << int(MailFailure::Other);
    }
    void kinds()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QCOMPARE(int(mailFailureOfText(text)), kind);
    }
};

QTEST_GUILESS_MAIN(TestMailFailure)
#include "tst_mailFailure.moc"
