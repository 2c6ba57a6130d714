// The sign-in wizard against the test bed's Dovecot, with the test domain
// routed to 127.0.0.1 (the name in the bed's certificate) and the bed's
// ports as the schemes' defaults: what a created account holds, the TLS
// ladder of the automatic page, failure tips and walkthroughs, the typed
// port of the manual page, the tip of each way a login test can fail (in
// English, against the bed and small fakes), and a wizard closed while its
// test runs.

#include "login/loginTestSupport.h"
#include "thread/bedSupport.h"
#include "thread/plainFake.h"

#include "login/loginNetEaseDlg.h"
#include "login/loginQQDlg.h"
#include "public/MsgBox.h"
#include "public/getUserAccountInfo.h"
#include "public/installPaths.h"
#include "thread/ThreadPublic.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTranslator>

#include <curl/curl.h>

using namespace loginTest;

// The cases share one bed account but not their files: each first empties the data folder and
// loads its own settings, so the account can be created anew each time.
class TestLoginBed : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    // Added to the bed once in initTestCase. Cases that need a wrong password type another one and
    // leave this untouched.
    bed::User user;
    // A member because installTranslator keeps only a pointer: the translator has to live as long
    // as the tips are looked up.
    QTranslator english;

    // Gives a case an empty data folder and an installation file that leads to the bed. Call it
    // before the wizard is made. The extra lines land at the end of the [Login] group, and a
    // closed port passed as pop3s takes the implicit TLS way of receiving away.
    void settings(const QString& extra = QString(), const QString& pop3s = bed::port("pop3s"))
    {
        // Connections of an earlier case point at files that go now.
        operateDB::releaseThreadConnections();
        // This removes the folder itself too, so the next line makes it again together with
        // Accounts. The account list and the stores of the case before go with it, which the
        // checks for an empty list rely on.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path() + "/Accounts");
        appDataPath = dir.path();
        // The ports are filled in before extra is appended, so a percent sign in extra would not
        // be taken for a placeholder.
        QVERIFY(useSettings(dir.path(), QStringLiteral("HostRewrite1=pop.tavix.test|127.0.0.1\n"
                                                       "HostRewrite3=smtp.tavix.test|127.0.0.1\n"
                                                       "Pop3Port=%1\nPop3sPort=%2\nImapPort=%3\nImapsPort=%4\n"
                                                       "SmtpPort=%5\nSmtpsPort=%6\n")
                                            .arg(bed::port("pop3"), pop3s, bed::port("imap"), bed::port("imaps"),
                                                 bed::port("submission"), bed::port("submissions"))
                                            + extra));
    }

    // Returns as soon as the click is handled. The login test then goes on in a ThreadPublic child
    // of the wizard, so callers have to wait for the end themselves.
    static void typeAuto(loginDlg& dlg, const QString& address, const QString& password)
    {
        edit(&dlg, "lineEditPageHomeEmailAddress")->setText(address);
        edit(&dlg, "lineEditPageHomePassword")->setText(password);
        button(&dlg, "pushButtonPageHomeCreate")->click();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!bed::env("TAVIX_BED_DIR").isEmpty(), "run through ctest: the bed's environment is missing");
        QVERIFY(dir.isValid());
        curl_global_init(CURL_GLOBAL_ALL);
        user = bed::addUser("wizard");
        // The tips as an English user reads them.
        QVERIFY(english.load(installPath(QStringLiteral("language/lang_EN"))));
        // The tips are compared word for word in English, so this has to be in place before the
        // first wizard is built.
        QApplication::installTranslator(&english);
    }
    void cleanupTestCase()
    {
        QApplication::removeTranslator(&english);
        curl_global_cleanup();
    }
    // The answerers capture locals of their test by reference. Dropping them after each row keeps
    // a later dialog from calling into a stack frame that is gone.
    void cleanup() { DialogRunner::setAnswerer({}); }

    // The automatic page: the list line, the store with its four tables,
    // the 26-column row (and the consent column) with what worked.
    void automaticPageCreates_data()
    {
        QTest::addColumn<bool>("tlsPortOpen");
        QTest::newRow("implicit TLS") << true;
        QTest::newRow("no TLS port: STARTTLS on the plain port") << false;
    }
    // With the POP3S port closed, the wizard has to fall back to the plain port with STARTTLS, and
    // the stored row must name the port that worked and not the one tried first.
    void automaticPageCreates()
    {
        QFETCH(bool, tlsPortOpen);
        settings(QString(), tlsPortOpen ? bed::port("pop3s") : closedPort());
        loginDlg dlg;
        dlg.show();
        typeAuto(dlg, user.address, user.password);
        QVERIFY(waitForFinish(dlg, 40000));
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(listedAccounts(), QStringList{user.address});
        // Reads the file through a connection with a name of its own, so the row is seen as stored
        // and not as the program holds it in memory.
        RawStore raw(user.address);
        QStringList tables = raw.tables();
        tables.sort();
        QCOMPARE(tables, (QStringList{"calendarInfoTable", "contactInfoTable", "mailInfoTable", "settingInfoTable"}));
        const auto rows = raw.settingRows();
        QCOMPARE(rows.size(), 1);
        const QSqlRecord& r = rows[0];
        // The names are checked before any value because QSqlRecord gives an invalid value for a
        // column it lacks. That reads as false or empty, so the allowplain check below would pass
        // with no such column. A missing name is printed as the failure message.
        for (const char* column : {"mailaddress", "password", "displayname", "sendername", "settime", "interval",
                                   "bindingaccount", "havesetseccode", "securitytimes", "sendcodetime", "mailtype",
                                   "recserver", "recssl", "recport", "sendserver", "sendssl", "sendport",
                                   "enablesign", "signstring", "archivefolder", "blacklist", "cloudid", "cloudtype",
                                   "accesstoken", "refreshtoken", "cloudusername", "allowplain"})
            QVERIFY2(r.indexOf(column) >= 0, column);
        QCOMPARE(r.value("mailtype").toString(), QStringLiteral("POP"));
        // The store holds the address after HostRewrite, not the pop.tavix.test name that the
        // settings map to it.
        QCOMPARE(r.value("recserver").toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(r.value("sendserver").toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(r.value("recssl").toBool(), tlsPortOpen);
        QCOMPARE(r.value("sendssl").toBool(), tlsPortOpen);
        QCOMPARE(r.value("recport").toString(), tlsPortOpen ? bed::port("pop3s") : bed::port("pop3"));
        // The submissions port is open in both rows. In the second the account still gets the
        // submission port, so sending follows the kind of connection that worked for receiving.
        QCOMPARE(r.value("sendport").toString(), tlsPortOpen ? bed::port("submissions") : bed::port("submission"));
        // False in the second row too: STARTTLS on the plain port is still encrypted, so no
        // consent to a plain sign-in is recorded.
        QCOMPARE(r.value("allowplain").toBool(), false);
        QCOMPARE(r.value("interval").toInt(), 15);
        // The password is stored encrypted, so it is decrypted before it is compared.
        QCOMPARE(getUserAccountInfo::decryptSettingValue(r.value("password").toString()), user.password);
        // The next try of the same address (in another case) is a duplicate.
        loginDlg again;
        again.show();
        typeAuto(again, user.address.toUpper(), user.password);
        // A started login test would show at once as a ThreadPublic child, as
        // closedWizardIgnoresLateResult sees it. None here means that the address was refused
        // before any connection, although its case differs from the listed one.
        QVERIFY(again.findChildren<ThreadPublic*>().isEmpty());
    }

    // A wrong password: the failure tip, or the walkthrough of the
    // provider; a walkthrough's Accepted clears the password.
    void wrongPassword_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("walkthrough");
        QTest::addColumn<int>("answer");
        QTest::newRow("no provider: tip") << "" << "" << 0;
        QTest::newRow("QQ domain, input again") << "QQSuffix=tavix.test\n" << "loginQQDlg" << int(QDialog::Accepted);
        // The domain is the second entry and has a blank after the comma, so the row also covers
        // splitting the list and trimming its entries.
        QTest::newRow("NetEase domain, closed") << "NetEaseSuffixes=other.test, tavix.test\n" << "loginNetEaseDlg"
                                                << int(QDialog::Rejected);
    }
    // The answerer stands in for the user at each dialog the wizard runs: it notes the class name
    // and returns the row's answer, so the case shows which walkthrough came up and what its
    // result does.
    void wrongPassword()
    {
        QFETCH(QString, extra);
        QFETCH(QString, walkthrough);
        QFETCH(int, answer);
        settings(extra);
        QStringList shown;
        DialogRunner::setAnswerer([&](QDialog* d) {
            shown << QString::fromLatin1(d->metaObject()->className());
            return answer;
        });
        loginDlg dlg;
        dlg.show();
        typeAuto(dlg, user.address, QStringLiteral("not-the-password"));
        // The wizard stays open after a failure, so waitForFinish would only time out. The Create
        // button being enabled again marks the end of the run.
        QTRY_VERIFY_WITH_TIMEOUT(button(&dlg, "pushButtonPageHomeCreate")->isEnabled(), 40000);
        QVERIFY(dlg.isVisible());
        QVERIFY(listedAccounts().isEmpty());
        // A refused login must leave neither a list line nor a store file behind.
        QVERIFY(!QFile::exists(operateDB::storeFilePath(user.address)));
        auto* tip = child<QToolButton>(&dlg, "toolButtonPageHomeWrongTip");
        if (walkthrough.isEmpty()) {
            QVERIFY(shown.isEmpty());
            QVERIFY(tip->isVisible());
            QCOMPARE(tip->toolTip(), QStringLiteral("The server refused the user name or password."));
        } else {
            QCOMPARE(shown, QStringList{walkthrough});
            QVERIFY(!tip->isVisible());
            // Accepted means "input again" and empties the field. After Rejected the typed
            // password is still there, so both sides are false.
            QCOMPARE(edit(&dlg, "lineEditPageHomePassword")->text().isEmpty(), answer == QDialog::Accepted);
        }
    }

    // The manual page tests the host and the port as typed.
    void manualPageTestsTypedPort_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("ssl");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("works");
        QTest::newRow("IMAP over TLS") << "IMAP" << true << bed::port("imaps") << true;
        QTest::newRow("IMAP with STARTTLS") << "IMAP" << false << bed::port("imap") << true;
        QTest::newRow("POP over TLS") << "POP" << true << bed::port("pop3s") << true;
        QTest::newRow("a closed port fails") << "IMAP" << true << closedPort() << false;
    }
    // Does not use settings(), since that would make the bed's ports the defaults, and a wizard
    // that ignored the typed port could then still succeed.
    void manualPageTestsTypedPort()
    {
        QFETCH(QString, type);
        QFETCH(bool, ssl);
        QFETCH(QString, port);
        QFETCH(bool, works);
        // Defaults nobody listens on: only the typed port can work.
        // Connections of an earlier case point at files that go now.
        operateDB::releaseThreadConnections();
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path() + "/Accounts");
        appDataPath = dir.path();
        const QString dead = closedPort();
        // One arg() call replaces each %1, so all four receiving defaults get the same dead port.
        // There are no HostRewrite lines either: the host is typed as an address.
        QVERIFY(useSettings(dir.path(), QStringLiteral("ImapPort=%1\nImapsPort=%1\nPop3Port=%1\nPop3sPort=%1\n").arg(dead)));
        loginDlg dlg;
        dlg.show();
        child<QComboBox>(&dlg, "comboBoxPageManualServerType")->setCurrentText(type);
        child<QCheckBox>(&dlg, "checkBoxPageManualReceive")->setChecked(ssl);
        edit(&dlg, "lineEditPageManualAccount")->setText(user.address);
        edit(&dlg, "lineEditPageManualPassword")->setText(user.password);
        edit(&dlg, "lineEditPageManualRecServer")->setText("127.0.0.1");
        // Typed after the type and the SSL box are set, so that a default port coming with those
        // choices cannot replace it.
        edit(&dlg, "lineEditPageManualRecPort")->setText(port);
        edit(&dlg, "lineEditPageManualSendServer")->setText("127.0.0.1");
        // The sending side is the same working port in each row, so the row with the closed port
        // can fail only on receiving.
        edit(&dlg, "lineEditPageManualSendPort")->setText(bed::port("submission"));
        // Calls the slot by name without flipping to the manual page. invokeMethod returns false
        // when there is no such slot, so a renamed slot fails here and not as a timeout later.
        QVERIFY(QMetaObject::invokeMethod(&dlg, "slotPushButtonPageManualCreateClicked"));
        // Success closes the wizard and failure enables the button again. Either one ends the
        // wait, and the result is judged afterwards.
        QTRY_VERIFY_WITH_TIMEOUT(button(&dlg, "pushButtonPageManualCreate")->isEnabled() || !dlg.isVisible(), 40000);
        QCOMPARE(dlg.result() == QDialog::Accepted, works);
        if (!works) {
            QVERIFY(listedAccounts().isEmpty());
            QCOMPARE(child<QToolButton>(&dlg, "toolButtonPageManualWrongTip")->toolTip(),
                     QStringLiteral("The server 127.0.0.1 cannot be reached on port %1. Check the port and the network.")
                         .arg(port));
            return;
        }
        RawStore raw(user.address);
        const QSqlRecord r = raw.settingRows().value(0);
        QCOMPARE(r.value("mailtype").toString(), type);
        // The stored port must be the typed one: the default is dead, so a row with the default
        // would describe an account that cannot connect.
        QCOMPARE(r.value("recport").toString(), port);
        QCOMPARE(r.value("recssl").toBool(), ssl);
        QCOMPARE(r.value("sendport").toString(), bed::port("submission"));
    }

    // Each way the login test can fail, through the manual page, and the
    // tip it shows: the cause in the user's words, never the one "failed"
    // text for all. No account comes of any of them.
    void failureTips_data()
    {
        QTest::addColumn<QString>("peer");    // what answers the test
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("ssl");
        QTest::addColumn<QString>("tip");     // %1 the host, %2 the port
        // A 64-letter label against the DNS limit of 63.
        QTest::newRow("name does not resolve")
            << "unresolvable" << "IMAP" << true << "The server %1 was not found. Check its name.";
        QTest::newRow("nothing listens")
            << "closed" << "IMAP" << true << "The server %1 cannot be reached on port %2. Check the port and the network.";
        // With the SSL box off, the certificate is met on the upgrade from the plain port, so this
        // row shows that STARTTLS checks it as well.
        QTest::newRow("certificate from no trusted CA")
            << "untrusted" << "POP" << false
            << "The certificate of %1 is not trusted. The installation can name an extra CA to trust (installation.ini).";
        // The port is open, so this is not the "cannot be reached" case: the connection stands,
        // and only the TLS handshake fails against a server that speaks plain text first.
        QTest::newRow("SSL ticked for a plain port")
            << "plainport" << "POP" << true << "No secure connection to %1 on port %2. Check the port and the SSL box.";
        // The tip is the one after the user turned down the plain sign-in: the answerer rejects
        // the consent box.
        QTest::newRow("no TLS offered, plain refused")
            << "notls" << "POP" << false << "Not signed in: the server offers no encryption";
        QTest::newRow("password refused")
            << "wrongpassword" << "IMAP" << true << "The server refused the user name or password.";
    }
    // Each peer changes just one thing about a set-up that would work: the host, the port, the
    // server behind it or the password. The tip can therefore only come from that cause.
    void failureTips()
    {
        QFETCH(QString, peer);
        QFETCH(QString, type);
        QFETCH(bool, ssl);
        QFETCH(QString, tip);
        settings();
        // The name's one label is longer than DNS allows: it fails in the
        // resolver of this machine, no query leaves it.
        QString host = QStringLiteral("127.0.0.1");
        // The TLS port of the chosen type, kept by the rows that need the real server. The others
        // put their own port here, and the expected tip is built from the same variable.
        QString port = bed::port(type == "IMAP" ? "imaps" : "pop3s");
        QString password = user.password;
        // Started only for the untrusted and notls rows. In the others its port text stays "0",
        // which the check at the end uses to pass over it.
        PlainFake fake;
        const QString ca = bed::env("TAVIX_TESTCA_DIR");
        if (peer == "unresolvable") {
            host = QString(64, QLatin1Char('a')) + QStringLiteral(".test");
        } else if (peer == "closed") {
            port = closedPort();
        } else if (peer == "untrusted") {
            // This certificate comes from the untrusted folder, while useSettings names only
            // ca.pem of the test CA as the extra CA.
            QVERIFY(fake.start("pop3", ca + "/untrusted/server.pem", ca + "/untrusted/server.key"));
            port = fake.portText();
        } else if (peer == "plainport") {
            port = bed::port("pop3");
        } else if (peer == "notls") {
            QVERIFY(fake.start("pop3"));
            port = fake.portText();
        } else if (peer == "wrongpassword") {
            password += QStringLiteral("-not");
        }
        QStringList asked;
        // Rejecting stands for a user who does not agree to send the password unencrypted.
        DialogRunner::setAnswerer([&](QDialog* d) {
            asked << QString::fromLatin1(d->metaObject()->className());
            return int(QDialog::Rejected);
        });
        loginDlg dlg;
        dlg.show();
        child<QComboBox>(&dlg, "comboBoxPageManualServerType")->setCurrentText(type);
        child<QCheckBox>(&dlg, "checkBoxPageManualReceive")->setChecked(ssl);
        edit(&dlg, "lineEditPageManualAccount")->setText(user.address);
        edit(&dlg, "lineEditPageManualPassword")->setText(password);
        edit(&dlg, "lineEditPageManualRecServer")->setText(host);
        edit(&dlg, "lineEditPageManualRecPort")->setText(port);
        edit(&dlg, "lineEditPageManualSendServer")->setText("127.0.0.1");
        edit(&dlg, "lineEditPageManualSendPort")->setText(bed::port("submissions"));
        QVERIFY(QMetaObject::invokeMethod(&dlg, "slotPushButtonPageManualCreateClicked"));
        QTRY_VERIFY_WITH_TIMEOUT(button(&dlg, "pushButtonPageManualCreate")->isEnabled(), 40000);
        auto* shown = child<QToolButton>(&dlg, "toolButtonPageManualWrongTip");
        // isVisible would be false here whatever the tip does, because the wizard still shows its
        // first page. isHidden looks only at the button's own state.
        QVERIFY(!shown->isHidden());
        // Tips without %1 or %2 come through arg() unchanged, so one comparison serves all rows.
        QCOMPARE(shown->toolTip(), tip.arg(host, port));
        // Only the server without TLS asks, and only for the consent.
        QCOMPARE(asked, peer == "notls" ? QStringList{"MsgBox"} : QStringList());
        QVERIFY(listedAccounts().isEmpty());
        QVERIFY(!QFile::exists(operateDB::storeFilePath(user.address)));
        // Neither the server with the untrusted certificate nor the one without TLS may have
        // received a user name or password: the wizard has to stop before signing in.
        if (fake.portText() != QLatin1String("0"))
            QVERIFY(fake.credentialLines().isEmpty());
    }

    // Closed while its test runs: the late success creates nothing.
    void closedWizardIgnoresLateResult()
    {
        settings();
        loginDlg dlg;
        dlg.show();
        typeAuto(dlg, user.address, user.password);
        // Makes sure the login test has really begun. Without it, closing the wizard would prove
        // nothing about a late result.
        QCOMPARE(dlg.findChildren<ThreadPublic*>().size(), 1);
        dlg.reject();
        // The thread may be deleted or merely finished, and both count as done. The empty check
        // comes first because first() must not be called on an empty list.
        QTRY_VERIFY_WITH_TIMEOUT(dlg.findChildren<ThreadPublic*>().isEmpty()
                                     || dlg.findChildren<ThreadPublic*>().first()->isFinished(),
                                 40000);
        // Lets the event loop deliver what the thread queued as it finished. Checking at once
        // could miss an account created just afterwards.
        QTest::qWait(200);
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(listedAccounts().isEmpty());
        QVERIFY(!QFile::exists(operateDB::storeFilePath(user.address)));
    }
};

// The wizard is made of widgets, so this needs the QApplication that QTEST_MAIN sets up, not the
// guiless main.
QTEST_MAIN(TestLoginBed)
#include "tst_loginBed.moc"
