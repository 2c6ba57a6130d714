// The sign-in wizard offscreen: host and port derivation, the card flip,
// the completer, the Gmail layout and the tips, the input checks, the
// duplicate check, and the Gmail route with a stand-in of the Google
// sign-in window, whose creation failures undo what they made and whose
// refresh token goes to the account-server fake only after creation.

#include "login/loginTestSupport.h"
#include "servers/fakeControl.h"

#include "public/MsgBox.h"
#include "public/getUserAccountInfo.h"
#include "public/windowFactory.h"

#include <QApplication>
#include <QCompleter>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTranslator>

using namespace loginTest;

namespace {

// freshData() writes these lines for every test. A HostRewrite row replaces the text left of the
// bar with the text right of it, so pop.morvane.test becomes pop.morvane-mail.test. All six ports
// differ, so a mix-up of plain and SSL, of POP and IMAP, or of receiving and sending shows in a
// comparison.
const char* const routeLines =
    "HostRewrite1=morvane|morvane-mail\n"
    "HostRewrite2=pop.partner.test|pop.hosted.test\n"
    "HostRewrite3=big.test|mail.big.test\n"
    "FirmDomain=partner.test\nFirmImapHost=imap.hosted.test\n"
    "QQSuffix=qq.test\nNetEaseSuffixes=ne1.test, ne2.test\nGmailSuffix=gmail.test\n"
    "CompleterDomains=one.test, two.test, three.test\n"
    "Pop3Port=1110\nPop3sPort=1995\nImapPort=1143\nImapsPort=1993\nSmtpPort=1025\nSmtpsPort=1465\n";

// The Google sign-in window as the wizard sees it: a slot that takes the
// address and a signal with the tokens.
class FakeAuthDlg : public QDialog
{
    Q_OBJECT
public:
    // The answerer reads this while the window is being run, so it is filled only if the wizard
    // passes the address before it runs the window.
    QString openedUrl;
public slots:
    // Keeps the address and opens nothing, so no browser or network is needed.
    void openAuthorizationPage(QString url) { openedUrl = url; }
signals:
    // The answerers emit this in the place of a real sign-in, before they return the dialog's
    // result.
    void signalSendRefreshToken(QString accessToken, QString refreshToken);
};

// Installed for one test through WindowFactory::setInstance(). It lives on that test's stack, so
// cleanup() must take it out before another test could reach it.
class AuthFactory : public WindowFactory
{
public:
    int made = 0;
    // A QPointer, so that a test can see whether the wizard got rid of the window after its run.
    QPointer<FakeAuthDlg> last;
    // The parent is ignored, so no Qt parent frees the window and that is left to the caller.
    QDialog* createGmailAuth(QWidget*) override
    {
        ++made;
        auto* d = new FakeAuthDlg;
        last = d;
        return d;
    }
};

// Finds the boxes that were shown without blocking, since nothing else hands them to the tests.
// Hidden ones are skipped, so the count is what the user would see.
QList<MsgBox*> openBoxes()
{
    QList<MsgBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<MsgBox*>(w))
            if (b->isVisible())
                boxes << b;
    return boxes;
}

// Works on the list that openBoxes() returned, so boxes that vanish while closing do not disturb
// the loop.
void closeBoxes()
{
    for (MsgBox* b : openBoxes())
        b->close();
    // Deferred deletions wait for an event loop. Sending them here lets a closed box that deletes
    // itself go before the next test begins.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// init() gives each test and each data row a fresh folder and settings, and cleanup() takes back
// the global hooks. The tests set the hooks first, then drive a real loginDlg through widgets and
// slots found by name, and read the outcome from the widgets, the account list, the store and the
// account-server fake. Token uploads run apart from the dialog, so a test calls
// waitForTokenUploads() before it counts requests.
class TestLoginWizard : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

    void freshData()
    {
        // Connections of an earlier case point at files that go now.
        operateDB::releaseThreadConnections();
        // This also clears obstacles that a test put in the way on purpose, such as the folder
        // creationFailureUndoes() makes in place of the list file.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path() + "/Accounts");
        appDataPath = dir.path();
        // The third argument leads the wizard's account-server traffic to the local fake, where
        // the tests can count it.
        QVERIFY(useSettings(dir.path(), QString::fromLatin1(routeLines), fakes::accountBase()));
    }

    // Calls the slot of that name and waits until the card has turned. Reading the target page is
    // only meaningful after that, so tests that look at the half-turned state call the slot
    // themselves.
    static void flip(loginDlg& dlg, const char* button)
    {
        QVERIFY(QMetaObject::invokeMethod(&dlg, button));
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.isFlipping(), 5000);
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }
    void init() { freshData(); }
    void cleanup()
    {
        // The answerer and the factory refer to locals of the test that just ended. Both are
        // dropped before anything else can open a dialog, also after a failed check.
        DialogRunner::setAnswerer({});
        WindowFactory::setInstance(nullptr);
        closeBoxes();
    }

    // Automatic page hosts, and what the flip fills into the manual page,
    // with the SSL boxes' ports; all ports come from the settings.
    void derivation_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("autoRec");
        QTest::addColumn<QString>("autoSend");
        QTest::addColumn<QString>("manualRec");
        QTest::addColumn<QString>("manualSend");
        QTest::addColumn<QString>("plainRecPort");
        QTest::addColumn<QString>("sslRecPort");

        QTest::newRow("plain domain") << "ann@plain.test" << "POP" << "pop.plain.test" << "smtp.plain.test"
                                      << "pop.plain.test" << "smtp.plain.test" << "1110" << "1995";
        QTest::newRow("row 1 everywhere") << "ann@morvane.test" << "POP" << "pop.morvane-mail.test"
                                          << "smtp.morvane-mail.test" << "pop.morvane-mail.test"
                                          << "smtp.morvane-mail.test" << "1110" << "1995";
        // The row's left side is the full name pop.partner.test. The tested host changes to
        // pop.hosted.test, while the manual page keeps the name derived from the address and the
        // sending host does not match at all.
        QTest::newRow("row 2 only for the tested host") << "ann@partner.test" << "POP" << "pop.hosted.test"
                                                        << "smtp.partner.test" << "pop.partner.test"
                                                        << "smtp.partner.test" << "1110" << "1995";
        // autoRec stays a pop host although the type is IMAP, because autoReceiveHost() is given
        // the address and no type. Only the manual page follows the type.
        QTest::newRow("row 2 firm over IMAP: fixed host") << "ann@partner.test" << "IMAP" << "pop.hosted.test"
                                                          << "smtp.partner.test" << "imap.hosted.test"
                                                          << "smtp.partner.test" << "1143" << "1993";
        QTest::newRow("row 3 everywhere") << "ann@big.test" << "IMAP" << "pop.mail.big.test"
                                          << "smtp.mail.big.test" << "imap.mail.big.test"
                                          << "smtp.mail.big.test" << "1143" << "1993";
        // The domain is the part between the two at signs, so b.test counts and c.test is dropped.
        QTest::newRow("second at sign cuts the domain") << "a@b.test@c.test" << "POP" << "pop.b.test"
                                                        << "smtp.b.test" << "pop.b.test" << "smtp.b.test"
                                                        << "1110" << "1995";
    }
    void derivation()
    {
        QFETCH(QString, address);
        QFETCH(QString, type);
        QFETCH(QString, autoRec);
        QFETCH(QString, autoSend);
        const LoginSettings& s = LoginSettings::current();
        // The hosts of the automatic page are asked from the settings directly; the dialog below
        // covers what the flip writes into the manual page.
        QCOMPARE(s.autoReceiveHost(address), autoRec);
        QCOMPARE(s.autoSendHost(address), autoSend);

        loginDlg dlg;
        dlg.show();
        // The type is chosen before the flip, so that the flip itself has to derive the host and
        // port for it.
        child<QComboBox>(&dlg, "comboBoxPageManualServerType")->setCurrentText(type);
        edit(&dlg, "lineEditPageHomeEmailAddress")->setText(address);
        // The blanks are there to be trimmed: " pw " must arrive as "pw".
        edit(&dlg, "lineEditPageHomePassword")->setText(" pw ");
        flip(dlg, "slotPushButtonPageHomeManualSetClicked");
        QFETCH(QString, manualRec);
        QFETCH(QString, manualSend);
        QFETCH(QString, plainRecPort);
        QFETCH(QString, sslRecPort);
        QCOMPARE(edit(&dlg, "lineEditPageManualRecServer")->text(), manualRec);
        QCOMPARE(edit(&dlg, "lineEditPageManualSendServer")->text(), manualSend);
        QCOMPARE(edit(&dlg, "lineEditPageManualAccount")->text(), address);
        QCOMPARE(edit(&dlg, "lineEditPageManualPassword")->text(), QStringLiteral("pw"));
        // Both SSL boxes are still unticked here, so the plain port is expected: 1110 for POP,
        // 1143 for IMAP.
        QCOMPARE(edit(&dlg, "lineEditPageManualRecPort")->text(), plainRecPort);
        // Ticking swaps the port at once, 1110 to 1995 or 1143 to 1993, and unticking the sending
        // box below takes 1465 back to 1025.
        child<QCheckBox>(&dlg, "checkBoxPageManualReceive")->setChecked(true);
        child<QCheckBox>(&dlg, "checkBoxPageManualSend")->setChecked(true);
        QCOMPARE(edit(&dlg, "lineEditPageManualRecPort")->text(), sslRecPort);
        QCOMPARE(edit(&dlg, "lineEditPageManualSendPort")->text(), QStringLiteral("1465"));
        child<QCheckBox>(&dlg, "checkBoxPageManualSend")->setChecked(false);
        QCOMPARE(edit(&dlg, "lineEditPageManualSendPort")->text(), QStringLiteral("1025"));
    }

    // The type switch rewrites every "pop"/"imap" and clears both boxes,
    // which puts the plain ports back.
    void serverTypeSwitch()
    {
        loginDlg dlg;
        dlg.show();
        edit(&dlg, "lineEditPageManualAccount")->setText("ann@partner.test");
        // A mere text rewrite would give imap.imapular.test. The account's domain is the
        // configured FirmDomain, so the fixed host is expected instead.
        edit(&dlg, "lineEditPageManualRecServer")->setText("pop.popular.test");
        auto* type = child<QComboBox>(&dlg, "comboBoxPageManualServerType");
        auto* recSsl = child<QCheckBox>(&dlg, "checkBoxPageManualReceive");
        auto* sendSsl = child<QCheckBox>(&dlg, "checkBoxPageManualSend");
        // Both boxes are ticked first, so that the switch has something to clear.
        recSsl->setChecked(true);
        sendSsl->setChecked(true);
        type->setCurrentText("IMAP");
        // The firm's fixed host wins for IMAP.
        QCOMPARE(edit(&dlg, "lineEditPageManualRecServer")->text(), QStringLiteral("imap.hosted.test"));
        QVERIFY(!recSsl->isChecked() && !sendSsl->isChecked());
        QCOMPARE(edit(&dlg, "lineEditPageManualRecPort")->text(), QStringLiteral("1143"));
        QCOMPARE(edit(&dlg, "lineEditPageManualSendPort")->text(), QStringLiteral("1025"));

        // An account outside the firm's domain leaves the text rewrite to work alone. The host
        // holds the word twice: imap.imapx.test becomes pop.popx.test and, at the next switch,
        // comes back unchanged.
        edit(&dlg, "lineEditPageManualAccount")->setText("ann@other.test");
        edit(&dlg, "lineEditPageManualRecServer")->setText("imap.imapx.test");
        type->setCurrentText("POP");
        QCOMPARE(edit(&dlg, "lineEditPageManualRecServer")->text(), QStringLiteral("pop.popx.test"));
        QCOMPARE(child<QLabel>(&dlg, "labelPageManualReceiveServer")->text(),
                 dlg.tr("loginDlg_labelPopServer", "loginDlgLabelPopServer"));
        type->setCurrentText("IMAP");
        QCOMPARE(edit(&dlg, "lineEditPageManualRecServer")->text(), QStringLiteral("imap.imapx.test"));
    }

    // A second click while the card turns changes nothing; the values go
    // over and come back.
    void flipIgnoresSecondClickAndCarriesValues()
    {
        loginDlg dlg;
        dlg.show();
        auto* stack = child<QStackedWidget>(&dlg, "stackedWidgetLogin");
        edit(&dlg, "lineEditPageHomeEmailAddress")->setText("  ann@plain.test ");
        edit(&dlg, "lineEditPageHomePassword")->setText("secret");
        // Not through flip(), which would wait for the end; the checks below need the card in
        // mid-turn.
        QVERIFY(QMetaObject::invokeMethod(&dlg, "slotPushButtonPageHomeManualSetClicked"));
        QVERIFY(dlg.isFlipping());
        // The real pages are hidden during the turn and must show again afterwards.
        QVERIFY(!stack->isVisible());
        // Both directions are tried during the turn. If either call counted, the card would turn
        // back or start anew, and the page index or the values could differ.
        QVERIFY(QMetaObject::invokeMethod(&dlg, "slotPushButtonPageManualAutoClicked"));
        QVERIFY(QMetaObject::invokeMethod(&dlg, "slotPushButtonPageHomeManualSetClicked"));
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.isFlipping(), 5000);
        QVERIFY(stack->isVisible());
        // Index 1 is the manual page and 0 the automatic one.
        QCOMPARE(stack->currentIndex(), 1);
        QCOMPARE(edit(&dlg, "lineEditPageManualAccount")->text(), QStringLiteral("ann@plain.test"));
        QCOMPARE(edit(&dlg, "lineEditPageManualPassword")->text(), QStringLiteral("secret"));

        // Other values with blanks at one end show that the way back copies and trims as well, and
        // does not just leave the old entries in place.
        edit(&dlg, "lineEditPageManualAccount")->setText(" bob@plain.test");
        edit(&dlg, "lineEditPageManualPassword")->setText("other ");
        flip(dlg, "slotPushButtonPageManualAutoClicked");
        QCOMPARE(stack->currentIndex(), 0);
        QCOMPARE(edit(&dlg, "lineEditPageHomeEmailAddress")->text(), QStringLiteral("bob@plain.test"));
        QCOMPARE(edit(&dlg, "lineEditPageHomePassword")->text(), QStringLiteral("other"));
    }

    // "a;b@x" completes its last entry, domains in reverse list order.
    void completerRows()
    {
        loginDlg dlg;
        // Only what follows the semicolon is completed, and the typed domain is dropped: "b" is
        // joined to each configured domain, the last one in the settings first.
        edit(&dlg, "lineEditPageHomeEmailAddress")->setText("a;b@x");
        // The cast gives null for another kind of model, which the next check catches before the
        // rows are read.
        auto* model = qobject_cast<QStandardItemModel*>(
            edit(&dlg, "lineEditPageHomeEmailAddress")->completer()->model());
        QVERIFY(model);
        QStringList rows;
        for (int r = 0; r < model->rowCount(); ++r)
            rows << model->index(r, 0).data(Qt::EditRole).toString();
        QCOMPARE(rows, (QStringList{"b@three.test", "b@two.test", "b@one.test"}));
        // The model pointer from above is used again, so the rows must be refilled in the same
        // model. Text without an at sign serves whole as the name.
        edit(&dlg, "lineEditPageHomeEmailAddress")->setText("plain");
        QCOMPARE(model->index(0, 0).data(Qt::EditRole).toString(), QStringLiteral("plain@three.test"));
    }

    // A Gmail address hides the password and moves the field down; the text
    // alone decides (no at sign needed), and a later address undoes it.
    void gmailLayout()
    {
        loginDlg dlg;
        dlg.show();
        auto* address = edit(&dlg, "lineEditPageHomeEmailAddress");
        auto* password = edit(&dlg, "lineEditPageHomePassword");
        // Calls the slot that handles a chosen completion, so no popup has to be opened.
        QMetaObject::invokeMethod(&dlg, "slotOnEmailChoosed", Q_ARG(QString, "ann@gmail.test"));
        QVERIFY(!password->isVisible());
        // The field moves from 130 to 170 and its icon keeps 3 pixels below the field's top.
        QCOMPARE(address->y(), 170);
        QCOMPARE(child<QLabel>(&dlg, "labelPageHomeEmailAddressIcon")->y(), 173);
        QVERIFY(!button(&dlg, "pushButtonPageHomeManualSet")->isEnabled());
        // With the password hidden there is nothing left to type, so the focus goes to Create.
        QCOMPARE(dlg.focusWidget(), button(&dlg, "pushButtonPageHomeCreate"));
        // The at sign is gone but the configured suffix is still there, so the layout must stay as
        // it is.
        address->setText("anngmail.test");
        QVERIFY(!password->isVisible());
        // The comparison respects case: in capitals the address is no longer taken for Gmail and
        // the password comes back.
        address->setText("ann@GMAIL.TEST");
        QVERIFY(password->isVisible());
        QCOMPARE(address->y(), 130);
        QVERIFY(button(&dlg, "pushButtonPageHomeManualSet")->isEnabled());
    }

    // The translations' "/n" becomes a line break; no provider, no tip.
    void tipLineBreak()
    {
        QTranslator translator;
        // Without a translation tr() returns the bare key, which holds no "/n" to replace, so the
        // shipped English file is loaded for this test.
        QVERIFY(translator.load(QStringLiteral(TAVIX_BIN_DIR "/language/lang_EN")));
        QCoreApplication::installTranslator(&translator);
        loginDlg dlg;
        dlg.show();
        auto* tip = child<QLabel>(&dlg, "labelPageHomeTip");
        // ne2.test is the second NetEase suffix and follows a blank after the comma in the
        // settings, so this also shows that the list is split and trimmed.
        edit(&dlg, "lineEditPageHomeEmailAddress")->setText("ann@ne2.test");
        QVERIFY(tip->isVisible());
        QVERIFY2(tip->text().contains('\n') && !tip->text().contains("/n"), qPrintable(tip->text()));
        edit(&dlg, "lineEditPageHomeEmailAddress")->setText("ann@other.test");
        QVERIFY(!tip->isVisible());
        // An installed translator acts on the whole application, so it is removed before the next
        // test.
        QCoreApplication::removeTranslator(&translator);
    }

    // Blanks enable Create but are an input error; an empty password is
    // refused before any test starts; the manual page needs its servers.
    // (A tip's tool tip is its whole text; the shown text may be wrapped.)
    void inputChecks()
    {
        loginDlg dlg;
        dlg.show();
        auto* create = button(&dlg, "pushButtonPageHomeCreate");
        auto* tip = child<QToolButton>(&dlg, "toolButtonPageHomeWrongTip");
        QVERIFY(!create->isEnabled());
        // The button's state looks at the raw text, so three blanks enable it; the click then has
        // to find the mistake.
        edit(&dlg, "lineEditPageHomeEmailAddress")->setText("   ");
        QVERIFY(create->isEnabled());
        create->click();
        QVERIFY(tip->isVisible());
        QCOMPARE(tip->toolTip(), dlg.tr("loginDlg_wrongTip_inputError", "loginDlgWrongTipInputError"));

        edit(&dlg, "lineEditPageHomeEmailAddress")->setText("ann@plain.test");
        // Editing the address takes the old tip away, so the tip seen after the next click is a
        // new one.
        QVERIFY(!tip->isVisible());
        create->click();
        QVERIFY(tip->isVisible());
        QCOMPARE(tip->toolTip(), dlg.tr("loginDlg_wrongTip_emptyPassword", "loginDlgWrongTipEmptyPassword"));
        QVERIFY(create->isEnabled());
        // A connection test would show as a QThread below the dialog; none may exist after a
        // refused input.
        QVERIFY(dlg.findChildren<QThread*>().isEmpty());

        auto* manualTip = child<QToolButton>(&dlg, "toolButtonPageManualWrongTip");
        edit(&dlg, "lineEditPageManualAccount")->setText("ann@plain.test");
        edit(&dlg, "lineEditPageManualPassword")->setText("pw");
        edit(&dlg, "lineEditPageManualRecServer")->setText("pop.plain.test");
        // The sending server is the only thing missing, so the input error can come from nothing
        // else.
        edit(&dlg, "lineEditPageManualSendServer")->setText("");
        QVERIFY(QMetaObject::invokeMethod(&dlg, "slotPushButtonPageManualCreateClicked"));
        // isHidden() looks at the tip's own flag. The manual page is not the current one, so
        // isVisible() would be false even for a tip that was shown.
        QVERIFY(!manualTip->isHidden());
        QCOMPARE(manualTip->toolTip(), dlg.tr("loginDlg_wrongTip_inputError", "loginDlgWrongTipInputError"));
        // The server is filled in and the password emptied, so the tip must change from the input
        // error to the one for the password.
        edit(&dlg, "lineEditPageManualSendServer")->setText("smtp.plain.test");
        edit(&dlg, "lineEditPageManualPassword")->setText("");
        QVERIFY(QMetaObject::invokeMethod(&dlg, "slotPushButtonPageManualCreateClicked"));
        QCOMPARE(manualTip->toolTip(), dlg.tr("loginDlg_wrongTip_emptyPassword", "loginDlgWrongTipEmptyPassword"));
        QVERIFY(dlg.findChildren<QThread*>().isEmpty());
    }

    // The same address in another case is the same account: one box per
    // click, and the page stays idle.
    void duplicateIgnoresCase()
    {
        QFile f(listFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The empty first line must not count as an account; the last check of this test expects
        // one entry.
        f.write("\nAnn@Plain.TEST\n");
        f.close();
        loginDlg dlg;
        dlg.show();
        edit(&dlg, "lineEditPageHomeEmailAddress")->setText("ann@plain.test");
        edit(&dlg, "lineEditPageHomePassword")->setText("pw");
        button(&dlg, "pushButtonPageHomeCreate")->click();
        button(&dlg, "pushButtonPageHomeCreate")->click();
        // The box does not block the click, so both stay open and can be counted; cleanup() closes
        // them.
        QCOMPARE(openBoxes().size(), 2);
        QVERIFY(button(&dlg, "pushButtonPageHomeCreate")->isEnabled());
        QVERIFY(!child<QLabel>(&dlg, "labelPageHomeWaiting")->isVisible());
        QVERIFY(dlg.findChildren<QThread*>().isEmpty());
        // The list keeps its own spelling and gains no second entry.
        QCOMPARE(listedAccounts(), QStringList{"Ann@Plain.TEST"});
    }

    // Gmail: the sign-in window's tokens make a 15-column row, and only
    // after that the refresh token goes to the account server, off the GUI
    // thread.
    void gmailRouteCreatesAndUploads()
    {
        QVERIFY(fakes::accountIsOwn());
        QVERIFY(fakes::accountReset());
        AuthFactory factory;
        WindowFactory::setInstance(&factory);
        // Starts as true, so the test fails if the answerer never got as far as setting it.
        bool uploadedBeforeCreation = true;
        QString url;
        DialogRunner::setAnswerer([&](QDialog* d) {
            auto* auth = qobject_cast<FakeAuthDlg*>(d);
            if (!auth)
                return int(QDialog::Rejected);
            // Read before the window ends, which proves that the wizard had already handed over
            // the address.
            url = auth->openedUrl;
            // The signal is delivered directly within the thread, so the wizard holds both tokens
            // before the window's run returns.
            emit auth->signalSendRefreshToken("access-1", "refresh-1");
            // The account does not exist yet at this point, so a request seen now would have been
            // sent too early.
            uploadedBeforeCreation = !fakes::accountRequests().isEmpty();
            return int(QDialog::Accepted);
        });
        loginDlg dlg;
        dlg.show();
        const QString address = "ann.route@gmail.test";
        edit(&dlg, "lineEditPageHomeEmailAddress")->setText(address);
        button(&dlg, "pushButtonPageHomeCreate")->click();
        QCOMPARE(factory.made, 1);
        // The at sign must arrive encoded as %40. The offline access type is what makes Google
        // issue a refresh token.
        QVERIFY2(url.contains("login_hint=ann.route%40gmail.test") && url.contains("access_type=offline"),
                 qPrintable(url));
        QVERIFY(!factory.last);   // the sign-in window went after its run
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(!uploadedBeforeCreation);
        QCOMPARE(listedAccounts(), QStringList{address});
        {
            // The braces end the raw access to the store before the test goes on to the upload.
            RawStore raw(address);
            QCOMPARE(raw.tables().size(), 4);
            const auto rows = raw.settingRows();
            QCOMPARE(rows.size(), 1);
            // The tokens are stored encrypted, so they are compared after decryption.
            QCOMPARE(getUserAccountInfo::decryptSettingValue(rows[0].value("accesstoken").toString()),
                     QStringLiteral("access-1"));
            QCOMPARE(getUserAccountInfo::decryptSettingValue(rows[0].value("refreshtoken").toString()),
                     QStringLiteral("refresh-1"));
            QCOMPARE(rows[0].value("securitytimes").toString(), QStringLiteral("5"));
            // The sender name is the part before the at sign, dot included.
            QCOMPARE(rows[0].value("sendername").toString(), QStringLiteral("ann.route"));
        }
        // The upload may still be running when the dialog closes; counting before this wait would
        // be a race.
        QVERIFY(loginDlg::waitForTokenUploads(20000));
        const QJsonArray requests = fakes::accountRequests();
        QCOMPARE(requests.size(), 1);
        const QString stored = fakes::accountState().value("accounts").toObject().value(address).toObject()
                                   .value("googleToken").toString();
        // The server is given the token in encrypted form too, and the same function reads it.
        QCOMPARE(getUserAccountInfo::decryptSettingValue(stored), QStringLiteral("refresh-1"));
    }

    // A sign-in that is not completed: nothing made, nothing uploaded, the
    // page usable again; the next sign-in reuses the kept tokens.
    void gmailNotCompletedReturnsToIdle()
    {
        QVERIFY(fakes::accountReset());
        AuthFactory factory;
        WindowFactory::setInstance(&factory);
        int answer = QDialog::Rejected;
        QString access = "access-kept", refresh = "refresh-kept";
        DialogRunner::setAnswerer([&](QDialog* d) {
            // The tokens arrive even though the window is then rejected. The wizard may keep them
            // but must not create an account from them.
            emit qobject_cast<FakeAuthDlg*>(d)->signalSendRefreshToken(access, refresh);
            // Captured by reference, so the second sign-in below gets another answer from the same
            // answerer.
            return answer;
        });
        loginDlg dlg;
        dlg.show();
        const QString address = "ann.idle@gmail.test";
        edit(&dlg, "lineEditPageHomeEmailAddress")->setText(address);
        button(&dlg, "pushButtonPageHomeCreate")->click();
        QVERIFY(dlg.isVisible());
        QVERIFY(button(&dlg, "pushButtonPageHomeCreate")->isEnabled());
        QVERIFY(!child<QLabel>(&dlg, "labelPageHomeWaiting")->isVisible());
        QVERIFY(listedAccounts().isEmpty());
        QVERIFY(!QFile::exists(operateDB::storeFilePath(address)));
        // An upload started by mistake would get time to arrive here; without the wait, the empty
        // request list would prove little.
        QVERIFY(loginDlg::waitForTokenUploads(5000));
        QVERIFY(fakes::accountRequests().isEmpty());

        answer = QDialog::Accepted;
        // The second window delivers empty tokens. They must not replace the kept ones, so the
        // stored row has to show "refresh-kept".
        access.clear();
        refresh.clear();
        button(&dlg, "pushButtonPageHomeCreate")->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        RawStore raw(address);
        QCOMPARE(getUserAccountInfo::decryptSettingValue(raw.settingRows().value(0).value("refreshtoken").toString()),
                 QStringLiteral("refresh-kept"));
        // Lets the upload finish now, or it could reach the fake after the next test's reset and
        // spoil its count of zero.
        QVERIFY(loginDlg::waitForTokenUploads(20000));
    }

    // Creation is all or nothing: a failure undoes what this attempt made,
    // tells the user, leaves the page idle and sends no token.
    void creationFailureUndoes_data()
    {
        QTest::addColumn<QString>("breakWhat");
        QTest::newRow("list file cannot be written") << "list";
        QTest::newRow("store folder cannot be made") << "store";
    }
    void creationFailureUndoes()
    {
        QFETCH(QString, breakWhat);
        QVERIFY(fakes::accountReset());
        const QString address = "ann.fail@gmail.test";
        // Each case blocks one step through the file system: a folder in place of the list file
        // cannot be opened for writing, and a plain file in place of the store's parent folder
        // stops that folder from being made.
        if (breakWhat == "list")
            QVERIFY(QDir().mkpath(listFile()));   // a folder where the file belongs
        else
            QVERIFY(QFile(QFileInfo(operateDB::storeFilePath(address)).absolutePath()).open(QIODevice::WriteOnly));
        AuthFactory factory;
        WindowFactory::setInstance(&factory);
        DialogRunner::setAnswerer([&](QDialog* d) {
            emit qobject_cast<FakeAuthDlg*>(d)->signalSendRefreshToken("a", "r");
            return int(QDialog::Accepted);
        });
        loginDlg dlg;
        dlg.show();
        edit(&dlg, "lineEditPageHomeEmailAddress")->setText(address);
        button(&dlg, "pushButtonPageHomeCreate")->click();
        QVERIFY(dlg.isVisible());
        // 0 is also the value of a dialog that has not finished, so the visibility check above is
        // what shows that the wizard stayed open.
        QCOMPARE(dlg.result(), 0);
        QVERIFY(listedAccounts().isEmpty());
        // In this case the store's folder can be made, so a store file created before the list
        // failed has to be gone again.
        if (breakWhat == "list")
            QVERIFY(!QFile::exists(operateDB::storeFilePath(address)));
        QVERIFY(!QFileInfo(operateDB::storeFilePath(address)).isFile());
        // One box for the failure, still open because it is shown without blocking.
        QCOMPARE(openBoxes().size(), 1);
        QVERIFY(button(&dlg, "pushButtonPageHomeCreate")->isEnabled());
        QVERIFY(loginDlg::waitForTokenUploads(5000));
        QVERIFY(fakes::accountRequests().isEmpty());
    }

    // An empty store that a removed account left behind is reused.
    void emptyLeftoverStoreReused()
    {
        const QString address = "ann.again@gmail.test";
        // Makes a store without a settings row for an address the list does not hold, as a removed
        // account leaves it.
        QVERIFY(operateDB().createAccountStore(address, true));
        // Closes this thread's connection to the store, so the wizard starts from the file and not
        // from a connection the test left open.
        operateDB::releaseThreadConnection(address);
        AuthFactory factory;
        WindowFactory::setInstance(&factory);
        DialogRunner::setAnswerer([&](QDialog* d) {
            // An access token without a refresh token is enough to create the account.
            emit qobject_cast<FakeAuthDlg*>(d)->signalSendRefreshToken("a", "");
            return int(QDialog::Accepted);
        });
        loginDlg dlg;
        dlg.show();
        edit(&dlg, "lineEditPageHomeEmailAddress")->setText(address);
        button(&dlg, "pushButtonPageHomeCreate")->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(listedAccounts(), QStringList{address});
        RawStore raw(address);
        // One row shows that the account was written into the store that was already there.
        QCOMPARE(raw.settingRows().size(), 1);
    }

    // Closing with an address asks first; a No keeps the wizard open.
    void closeAsks()
    {
        int asked = 0;
        int answer = QDialog::Rejected;
        // Answers every dialog with the current value of answer, captured by reference, but counts
        // only message boxes.
        DialogRunner::setAnswerer([&](QDialog* d) {
            if (qobject_cast<MsgBox*>(d))
                ++asked;
            return answer;
        });
        loginDlg dlg;
        dlg.show();
        edit(&dlg, "lineEditPageHomeEmailAddress")->setText("ann@plain.test");
        button(&dlg, "pushButtonHomeClose")->click();
        QCOMPARE(asked, 1);
        QVERIFY(dlg.isVisible());
        answer = QDialog::Accepted;
        // Cancel sits on the manual page, which is not showing; click() reaches it all the same,
        // and it must ask just like the close button.
        button(&dlg, "pushButtonPageManualCancel")->click();
        QCOMPARE(asked, 2);
        QVERIFY(!dlg.isVisible());
        // The user's yes accepts the question, not the wizard: the wizard itself still ends as
        // rejected.
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }
};

QTEST_MAIN(TestLoginWizard)
#include "tst_loginWizard.moc"
