// The consent to a connection without TLS, against the recording POP3 fake
// that offers no STLS: no USER or PASS reaches it before the user said
// yes, none after a no, and a yes is stored in the account's row.

#include "login/loginTestSupport.h"
#include "thread/plainFake.h"

#include "public/MsgBox.h"
#include "thread/ThreadPublic.h"

#include <QTemporaryDir>

#include <curl/curl.h>

using namespace loginTest;

// Each data row drives the real wizard against a fake on one local port while the configured TLS
// port is closed. The answerer plays the user at the MsgBox and copies the fake's credential log
// at that very moment, so the test can tell a question asked in time from one that came after the
// password had gone out.
class TestLoginPlainConsent : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // libcurl's global setup comes before the dialogs start any transfer; cleanupTestCase()
        // undoes it once after the last row.
        curl_global_init(CURL_GLOBAL_ALL);
    }
    void cleanupTestCase() { curl_global_cleanup(); }
    // The answerer captures locals of consent() by reference, so it has to go after each row, also
    // when a failed check left the test early.
    void cleanup() { DialogRunner::setAnswerer({}); }

    void consent_data()
    {
        QTest::addColumn<bool>("automaticPage");
        QTest::addColumn<bool>("yes");
        QTest::newRow("automatic page, no") << true << false;
        QTest::newRow("automatic page, yes") << true << true;
        QTest::newRow("manual page without SSL, no") << false << false;
        QTest::newRow("manual page without SSL, yes") << false << true;
    }
    void consent()
    {
        QFETCH(bool, automaticPage);
        QFETCH(bool, yes);
        PlainFake fake;
        QVERIFY(fake.start("pop3"));
        // Connections of an earlier case point at files that go now.
        operateDB::releaseThreadConnections();
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path() + "/Accounts");
        appDataPath = dir.path();
        // The TLS port is closed, the plain port is the fake.
        QVERIFY(useSettings(dir.path(), QStringLiteral("HostRewrite1=pop.plain.test|127.0.0.1\n"
                                                       "Pop3sPort=%1\nPop3Port=%2\n")
                                            .arg(closedPort(), fake.portText())));
        const QString address = "ann@plain.test";
        int asked = 0;
        // The filler entry makes the later isEmpty() check fail if the answerer never ran, so an
        // unset list cannot pass as "nothing sent".
        QStringList credentialsBeforeAnswer{"not asked"};
        DialogRunner::setAnswerer([&](QDialog* d) {
            // Other dialogs are turned down and not counted; only a MsgBox is taken as the
            // question.
            if (!qobject_cast<MsgBox*>(d))
                return int(QDialog::Rejected);
            ++asked;
            credentialsBeforeAnswer = fake.credentialLines();
            return yes ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        loginDlg dlg;
        dlg.show();
        if (automaticPage) {
            edit(&dlg, "lineEditPageHomeEmailAddress")->setText(address);
            edit(&dlg, "lineEditPageHomePassword")->setText("pw-plain");
            button(&dlg, "pushButtonPageHomeCreate")->click();
        } else {
            edit(&dlg, "lineEditPageManualAccount")->setText(address);
            edit(&dlg, "lineEditPageManualPassword")->setText("pw-plain");
            edit(&dlg, "lineEditPageManualRecServer")->setText("127.0.0.1");
            edit(&dlg, "lineEditPageManualRecPort")->setText(fake.portText());
            edit(&dlg, "lineEditPageManualSendServer")->setText("127.0.0.1");
            // The slot is called by name, because the manual page was never flipped to.
            // invokeMethod() returns false if no such slot exists.
            QVERIFY(QMetaObject::invokeMethod(&dlg, "slotPushButtonPageManualCreateClicked"));
        }
        QPushButton* create = button(&dlg, automaticPage ? "pushButtonPageHomeCreate" : "pushButtonPageManualCreate");
        // The click returns before the attempt is over. It ends in one of two ways: Create is
        // enabled again after a refusal, or the dialog closes after a success.
        QTRY_VERIFY_WITH_TIMEOUT(create->isEnabled() || !dlg.isVisible(), 40000);
        QCOMPARE(asked, 1);
        QVERIFY2(credentialsBeforeAnswer.isEmpty(), qPrintable(credentialsBeforeAnswer.join('|')));
        if (!yes) {
            QVERIFY(dlg.isVisible());
            QVERIFY(fake.credentialLines().isEmpty());
            QVERIFY(listedAccounts().isEmpty());
            QCOMPARE(child<QToolButton>(&dlg, automaticPage ? "toolButtonPageHomeWrongTip" : "toolButtonPageManualWrongTip")
                         ->toolTip(),
                     dlg.tr("loginDlg_wrongTip_plainRefused", "loginDlgWrongTipPlainRefused"));
            return;
        }
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(!fake.credentialLines().isEmpty());
        RawStore raw(address);
        // value(0) gives an empty record when no row was stored; allowplain then reads false and
        // the next check fails without an index error.
        const QSqlRecord r = raw.settingRows().value(0);
        QCOMPARE(r.value("allowplain").toBool(), true);
        QCOMPARE(r.value("recssl").toBool(), false);
        QCOMPARE(r.value("recport").toString(), fake.portText());
    }
};

QTEST_MAIN(TestLoginPlainConsent)
#include "tst_loginPlainConsent.moc"
