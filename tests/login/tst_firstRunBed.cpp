// A new user's first run, end to end: a fresh HOME, no account, start-up
// from the wizard on, in-process. The wizard's manual page is filled with a
// bed account through its widgets, the main window opens and its Inbox list
// shows the mails that were sent to that account through Postfix before.

#include "login/loginTestSupport.h"
#include "thread/bedSupport.h"

#include "encryption/opensslProviders.h"
#include "mail/mainwindow/MailClient.h"
#include "mail/mailpage/MailInfoForm.h"
#include "mail/mailpage/listedMails.h"
#include "mail/mailList/MailListController.h"
#include "mail/mailList/TreeModel.h"
#include "mail/mainwindow/startupWindows.h"
#include "public/startup.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>

#include <curl/curl.h>

using namespace loginTest;

namespace {

// Calls back once for the first main window that is shown.
class MainWindowShown : public QObject
{
public:
    std::function<void(MailClient*)> onShown;
    bool seen = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!seen && event->type() == QEvent::Show) {
            if (auto* w = qobject_cast<MailClient*>(watched)) {
                seen = true;
                QPointer<MailClient> window(w);
                QMetaObject::invokeMethod(
                    this, [this, window] { if (window) onShown(window); }, Qt::QueuedConnection);
            }
        }
        return false;
    }
};

} // namespace

class tst_FirstRunBed : public QObject
{
    Q_OBJECT
    QTemporaryDir settingsDir;
    bed::User user;
    QStringList subjects;

    // Types the bed account into the manual page as a user would and waits
    // for the wizard to end.
    void fillManualPage(loginDlg* dlg)
    {
        dlg->show();
        QVERIFY(QTest::qWaitForWindowActive(dlg));
        edit(dlg, "lineEditPageHomeEmailAddress")->setText(user.address);
        button(dlg, "pushButtonPageHomeManualSet")->click();
        auto* stack = child<QStackedWidget>(dlg, "stackedWidgetLogin");
        QTRY_VERIFY_WITH_TIMEOUT(!dlg->isFlipping() && stack->currentIndex() == 1, 5000);
        // The flip carried the address over.
        QCOMPARE(edit(dlg, "lineEditPageManualAccount")->text(), user.address);
        child<QComboBox>(dlg, "comboBoxPageManualServerType")->setCurrentText(QStringLiteral("IMAP"));
        child<QCheckBox>(dlg, "checkBoxPageManualReceive")->setChecked(true);
        child<QCheckBox>(dlg, "checkBoxPageManualSend")->setChecked(true);
        edit(dlg, "lineEditPageManualPassword")->setText(user.password);
        edit(dlg, "lineEditPageManualRecServer")->setText(bed::host());
        edit(dlg, "lineEditPageManualSendServer")->setText(bed::host());
        // The bed's ports are none of the schemes' defaults: typed into the
        // fields as a user does, the receiving one reached with Tab from
        // the SSL box beside it.
        QCOMPARE(edit(dlg, "lineEditPageManualRecPort")->text(), LoginSettings::current().imapsPort);
        child<QCheckBox>(dlg, "checkBoxPageManualReceive")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QLineEdit* recPort = edit(dlg, "lineEditPageManualRecPort");
        QVERIFY(recPort->hasFocus());
        QTest::keyClick(recPort, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(recPort, bed::port("imaps"));
        QLineEdit* sendPort = edit(dlg, "lineEditPageManualSendPort");
        QTest::mouseClick(sendPort, Qt::LeftButton);
        QVERIFY(sendPort->hasFocus());
        QTest::keyClick(sendPort, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(sendPort, bed::port("submissions"));
        QCOMPARE(recPort->text(), bed::port("imaps"));
        QCOMPARE(sendPort->text(), bed::port("submissions"));
        QVERIFY(recPort->text() != LoginSettings::current().imapsPort);
        button(dlg, "pushButtonPageManualCreate")->click();
        QVERIFY(waitForFinish(*dlg, 40000));
    }

    void checkInboxAndQuit(MailClient* window)
    {
        QVERIFY(window->isVisible());
        MailInfoForm* page = window->mailPage();
        QVERIFY(page);
        QCOMPARE(page->shownAccount(), user.address);
        // The start-up run of the new account fills its Inbox.
        QTRY_COMPARE_WITH_TIMEOUT(listedSubjects(page), subjects, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isReceiverBusy(user.address), 60000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!bed::env("TAVIX_BED_DIR").isEmpty(), "run through ctest: the bed's environment is missing");
        QVERIFY(settingsDir.isValid());
        // Steps 6 to 15 as the program does them, on the fresh HOME.
        QVERIFY(QDir::homePath() != QStringLiteral("/root"));
        QCOMPARE(checkAppDataFolders(), QString());
        QVERIFY(appDataPath.startsWith(QDir::homePath()));
        QVERIFY(useSettings(settingsDir.path(), QString()));
        applyInstallationCaToQtDefaults();
        curl_global_init(CURL_GLOBAL_ALL);
        QVERIFY(initialiseCrypto());
        QSettings config(appDataPath + QStringLiteral("/config.ini"), QSettings::IniFormat);
        config.setValue(QStringLiteral("CheckVersion/NoRemind"), true);
        QStringList names;
        getUserAccountInfo().getUserNameList(names);
        QVERIFY(names.isEmpty());

        user = bed::addUser(QStringLiteral("firstrun"));
        for (int i = 0; i < 3; ++i) {
            const QString subject = QStringLiteral("First run mail %1").arg(i);
            QVERIFY(bed::sendThroughPostfix(user, user.address, subject));
            subjects << subject;
        }
        subjects.sort();
        QTRY_COMPARE_WITH_TIMEOUT(bed::deliveredCount(user), 3, 60000);
    }
    void cleanupTestCase()
    {
        DialogRunner::setAnswerer({});
        curl_global_cleanup();
    }

    // Cancelled: no main window, no account, code 0.
    void cancelledWizardEndsWithZero()
    {
        QStringList answered;
        DialogRunner::setAnswerer([&](QDialog* d) {
            answered << QString::fromLatin1(d->metaObject()->className());
            return int(QDialog::Rejected);
        });
        MainWindowShown shown;
        shown.onShown = [](MailClient*) { QCoreApplication::quit(); };
        qApp->installEventFilter(&shown);
        const int code = runStartupWindows(QStringList());
        qApp->removeEventFilter(&shown);
        QCOMPARE(code, 0);
        QCOMPARE(answered, QStringList{QStringLiteral("loginDlg")});
        QVERIFY(!shown.seen);
        QVERIFY(listedAccounts().isEmpty());
    }

    void wizardThenMainWindowWithMail()
    {
        QStringList answered;
        bool wizardAccepted = false;
        DialogRunner::setAnswerer([&](QDialog* d) {
            answered << QString::fromLatin1(d->metaObject()->className());
            auto* wizard = qobject_cast<loginDlg*>(d);
            if (!wizard)
                return int(QDialog::Rejected);
            fillManualPage(wizard);
            wizardAccepted = d->result() == QDialog::Accepted;
            return d->result();
        });
        MainWindowShown shown;
        shown.onShown = [&](MailClient* window) {
            checkInboxAndQuit(window);
            QCoreApplication::quit();
        };
        qApp->installEventFilter(&shown);

        const int code = runStartupWindows(QStringList());
        qApp->removeEventFilter(&shown);
        QCOMPARE(answered, QStringList{QStringLiteral("loginDlg")});
        QVERIFY(wizardAccepted);
        QVERIFY(shown.seen);
        QCOMPARE(code, 0);
        QCOMPARE(listedAccounts(), QStringList{user.address});
        RawStore raw(user.address);
        const QSqlRecord row = raw.settingRows().value(0);
        QCOMPARE(row.value("mailtype").toString(), QStringLiteral("IMAP"));
        QCOMPARE(row.value("recport").toString(), bed::port("imaps"));
        QCOMPARE(row.value("sendport").toString(), bed::port("submissions"));
    }
};

QTEST_MAIN(tst_FirstRunBed)
#include "tst_firstRunBed.moc"
