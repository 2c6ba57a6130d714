// Each security-code dialog while one of its requests waits for a slow
// reply of the account-server fake: its parent is deleted (with the dialog
// shown, or running in exec()), or the program quits. Nothing may touch the
// deleted dialog afterwards; a separate build runs this under
// AddressSanitizer (-DTAVIX_SANITIZE=address, see tests/README.md).

#include "securityCodeTestSupport.h"

#include "common/fakeRequests.h"
#include "public/widgets/widgetTestSupport.h"

#include "public/dialogRunner.h"
#include "securityCode/SecurityCodeForget.h"
#include "securityCode/SecurityCodeInput.h"
#include "securityCode/SecurityCodeSetting.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

using namespace securityCodeTest;

namespace {

// Both members point at string literals, so the struct can be filled in make() and read for the
// rest of a test. The endpoint selects which reply the fake delays and which requests are counted;
// the slot is invoked by name through the meta-object system, so a renamed slot fails at run time,
// not at compile time.
struct Scenario
{
    const char* endpoint;
    const char* slot;
};

// Makes the dialog, fills what its request needs, and names the request.
SecurityCodeDialog* make(const QString& kind, QWidget* parent, Scenario& scenario)
{
    // The kinds are the data row names. "reset" has no branch of its own and reaches
    // SecurityCodeForget at the end, as would a misspelt kind.
    if (kind == "input") {
        auto* d = new SecurityCodeInput(kAccount, parent);
        d->findChild<QLineEdit*>("lineEditSecurityCode")->setText("7315");
        scenario = {"lockMailManager/validSafeCode", "slotPushButtonSecurityCodeConfirmClicked"};
        return d;
    }
    if (kind == "setting") {
        auto* d = new SecurityCodeSetting(kAccount, parent);
        d->findChild<QLineEdit*>("lineEditBindingAccount")->setText("13812345678");
        scenario = {"sms/getValidate", "slotPushButtonSendClicked"};
        return d;
    }
    if (kind == "setting, save") {
        auto* d = new SecurityCodeSetting(kAccount, parent);
        // Goes straight to the second page, so the save request can be made without first passing
        // the page that sends the SMS.
        d->findChild<QStackedWidget*>()->setCurrentIndex(1);
        d->findChild<QLineEdit*>("lineEditNew")->setText("7315");
        d->findChild<QLineEdit*>("lineEditNewAgain")->setText("7315");
        scenario = {"lockMailManager/setUserSafeCode", "slotPushButtonSaveClicked"};
        return d;
    }
    auto* d = new SecurityCodeForget(kAccount, parent);
    d->findChild<QLineEdit*>("lineEditVerificationCode")->setText("123456");
    scenario = {"sms/validateUser", "slotPushButtonNextClicked"};
    return d;
}

} // namespace

class tst_SecurityCodeLifetime : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY2(!fakes::accountPort().isEmpty(), "run through ctest: the fake's info file is missing");
        QVERIFY(fakes::accountIsOwn());
        appDataPath = dir.path();
        QVERIFY(widgettest::registerSkin());
        QVERIFY(useServer(dir.path(), false, 6000));
    }

    void init()
    {
        // Runs before each data row, so the request count and the column values checked later do
        // not depend on earlier rows.
        QVERIFY(fakes::accountReset());
        QVERIFY(freshAccount());
        QVERIFY(setColumn("bindingaccount", "13812345678"));
    }

    // Runs pending deleteLater() calls now, so a late deletion takes effect within the row that
    // caused it.
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void parentDeletedWhileWaiting_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("inExec");
        // Four kinds times two modes give eight rows, for example "setting, save" and "setting,
        // save, exec".
        for (const char* kind : {"input", "setting", "setting, save", "reset"})
            for (bool inExec : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1%2").arg(kind, inExec ? ", exec" : ""))) << kind << inExec;
    }

    void parentDeletedWhileWaiting()
    {
        QFETCH(QString, kind);
        QFETCH(bool, inExec);
        auto* parent = new QWidget;
        Scenario scenario{};
        // The QPointer turns null when the parent takes the dialog down with it, which is what the
        // checks below rely on.
        QPointer<SecurityCodeDialog> d = make(kind, parent, scenario);
        QVERIFY(fakes::accountOverride(QJsonObject{{"endpoint", scenario.endpoint}, {"delayMs", 1500},
                                                   {"json", QJsonObject{{"isSuccess", true}}}}));
        bool deletedDuringWait = false;
        // Fires inside the event loop that runs during the wait, 400 ms in, well before the reply
        // due at 1500 ms. The state is read before the delete, because afterwards there is no
        // dialog left to ask.
        QTimer::singleShot(400, [&]() {
            deletedDuringWait = d && d->isWaiting();
            delete parent;
        });
        if (inExec) {
            // Queued, so that the slot starts only once exec() is running its loop; a direct call
            // would do its waiting before exec() began.
            QVERIFY(QMetaObject::invokeMethod(d, scenario.slot, Qt::QueuedConnection));
            QCOMPARE(DialogRunner::exec(d), int(QDialog::Rejected));
        } else {
            d->show();
            // A direct call: it returns only after the wait has ended, so the deletion happens
            // while the slot is still on the stack.
            QVERIFY(QMetaObject::invokeMethod(d, scenario.slot));
        }
        // Without this check a request that ended early would let the row pass without testing a
        // deletion during the wait.
        QVERIFY(deletedDuringWait);
        QVERIFY(!d);
        QCOMPARE(requestsTo(scenario.endpoint).size(), 1);
        // The refusal came for a dialog that was gone: nothing was stored.
        QCOMPARE(column("securitytimes"), QStringLiteral("5"));
        QCOMPARE(column("havesetseccode"), QStringLiteral("0"));
        QCOMPARE(column("sendcodetime"), QString());
    }

    // The program quits while the reply is slow: the wait ends, the dialog
    // takes it as no reply (no attempt used), and the event loop returns.
    void quitWhileWaiting_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"input", "setting", "reset"})
            QTest::newRow(kind) << kind;
    }

    void quitWhileWaiting()
    {
        QFETCH(QString, kind);
        Scenario scenario{};
        QPointer<SecurityCodeDialog> d = make(kind, nullptr, scenario);
        QVERIFY(fakes::accountOverride(QJsonObject{{"endpoint", scenario.endpoint}, {"delayMs", 3000},
                                                   {"json", QJsonObject{{"isSuccess", true}}}}));
        bool waitedWhenQuit = false;
        // Starts as soon as the main loop below runs. The slot then waits inside this callback, so
        // quitting has to end that inner wait before exec() can return.
        QTimer::singleShot(0, d, [&]() {
            d->show();
            QMetaObject::invokeMethod(d, scenario.slot);
        });
        // Quits at 400 ms, while the reply is held back until 3000 ms.
        QTimer::singleShot(400, qApp, [&]() {
            waitedWhenQuit = d && d->isWaiting();
            QCoreApplication::quit();
        });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(waitedWhenQuit);
        // Unlike in the parent test, the dialog must survive here, since its tip and state are
        // read next.
        QVERIFY(d);
        // Not the server's slow refusal: the wait was cut short.
        auto* tip = d->findChild<QToolButton*>(kind == "input" ? "toolButtonWrongTip" : "toolButtonPageFirstTip");
        QCOMPARE(tip->text(), kind == "input" ? QStringLiteral("securityCode_checkUnreachable")
                                              : QStringLiteral("securityCode_serverUnreachable"));
        QVERIFY(!d->isWaiting());
        QCOMPARE(column("securitytimes"), QStringLiteral("5"));
        QCOMPARE(column("sendcodetime"), QString());
        // The dialog was made without a parent, so the test has to delete it.
        delete d.data();
    }
};

QTEST_MAIN(tst_SecurityCodeLifetime)
#include "tst_securityCodeLifetime.moc"
