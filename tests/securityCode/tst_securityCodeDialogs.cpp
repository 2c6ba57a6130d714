// The setting, input and reset dialogs against the account-server fake:
// their flows and stored state, the resend countdown on a fixed clock, the
// attempts counter, the wait for a reply, and a log capture over the whole
// suite that must hold no code.

#include "securityCodeTestSupport.h"

#include "common/fakeRequests.h"
#include "common/logCapture.h"
#include "public/widgets/widgetTestSupport.h"

#include "public/clock.h"
#include "public/getUserAccountInfo.h"
#include "public/timerSource.h"
#include "securityCode/SecurityCodeForget.h"
#include "securityCode/SecurityCodeInput.h"
#include "securityCode/SecurityCodeSetting.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>
#include <QValidator>
#include <QtTest>

#include <memory>

using namespace securityCodeTest;

namespace {

// Eleven digits, which the reset dialog shows masked as 138******78.
const QString kPhone = QStringLiteral("13812345678");
const QString kCode = QStringLiteral("7315");

// Finds a child of the dialog by object name, at any depth. A missing name or a widget of another
// class ends the run with qFatal instead of returning null, so callers use the result without a
// check.
template <class T>
T* part(QObject* dialog, const char* name)
{
    T* w = dialog->findChild<T*>(QLatin1String(name));
    if (!w)
        qFatal("no widget %s", name);
    return w;
}

// The expected text in the language installed at the moment of the call. `id` is the source text
// and `id2` the disambiguation that goes with it. Without a matching entry, Qt returns `id`
// itself.
QString text(const char* context, const char* id, const char* id2)
{
    return QCoreApplication::translate(context, id, id2);
}

// The verification code the fake sent to a binding account last.
QString sentCode(const QString& binding)
{
    // Empty when nothing was sent to this binding, because a missing JSON key reads as an empty
    // object or string. Tests that need a code therefore check its length as well.
    return fakes::accountState().value("validateCodes").toObject().value(binding).toString();
}

// One-shot timers on virtual time.
class VirtualTimers : public TimerSource
{
public:
    struct Shot
    {
        int ms;
        // Guarded, so that a shot whose object has been deleted in the meantime is dropped, as
        // with a real timer that has a context object.
        QPointer<QObject> context;
        std::function<void()> fn;
    };
    QList<Shot> shots;
    void singleShot(int ms, QObject* context, std::function<void()> fn) override
    {
        // Nothing is started: the call is kept with its delay, which a test can read, until
        // fireAll() is called.
        shots.append({ms, context, std::move(fn)});
    }
    // Runs all waiting shots at once, whatever their delay.
    void fireAll()
    {
        // The list is copied and emptied first. A function that asks for a new shot then adds to
        // the fresh list, not to the one being walked, and that shot waits for the next fireAll().
        const QList<Shot> due = shots;
        shots.clear();
        for (const Shot& s : due)
            if (s.context)
                s.fn();
    }
};

// Objects released with deleteLater() normally go when the event loop gets to them. This destroys
// them at once, so that a test can check that its QPointer became null.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// The tests drive real dialogs by clicking their buttons and compare three places: the widgets,
// the account's settings row and what the fake server received. A click that sends a request
// returns only after the reply or the failure has been handled, so the results can be checked on
// the next line. init() gives each test a fresh server state and settings row, while the log
// capture runs from the first set-up to cleanupTestCase(). Dialogs delete themselves when closed;
// tests that leave one open delete it.
class tst_SecurityCodeDialogs : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    // Holds whatever language useLanguage() loaded last, not only English.
    QTranslator english;
    // Lives from initTestCase() to cleanupTestCase(), so that the lines of all tests are checked
    // together.
    std::unique_ptr<LogCapture> log;
    QStringList secretsUsed;   // every code typed or sent in this run
    // Constructed before any test runs and so holds the default locale of the start, which
    // cleanup() puts back.
    QLocale originalLocale;

    void useLanguage(const QString& lang)
    {
        // The same translator object is used for every language, so it is taken out before it is
        // loaded again.
        QApplication::removeTranslator(&english);
        QVERIFY(widgettest::loadLanguage(english, lang));
        QApplication::installTranslator(&english);
        // Set along with the translator, so that the program's language variable names the
        // language of the texts.
        currentLanguage = lang;
    }

private slots:
    void initTestCase()
    {
        // The first step, so that the capture also covers what the set-up logs.
        log.reset(new LogCapture(LogCapture::AlsoForward));
        QVERIFY(dir.isValid());
        QVERIFY2(!fakes::accountPort().isEmpty(), "run through ctest: the fake's info file is missing");
        QVERIFY(fakes::accountIsOwn());
        // Set before init() creates the first account store, to keep the test's data in the
        // temporary folder.
        appDataPath = dir.path();
        QVERIFY(widgettest::registerSkin());
        QVERIFY(useServer(dir.path()));
        useLanguage("lang_EN");
        // The verification codes issued by the fake are not known yet; the tests that read one
        // append it themselves.
        secretsUsed << kCode << "2468" << "1111" << "k3y!Tvx8";
    }

    void init()
    {
        QVERIFY(fakes::accountReset());
        // Needed for each test, since inputNoAttemptLost() may have left the settings pointing at
        // a closed port.
        QVERIFY(useServer(dir.path()));
        // The row starts without binding and send time, with 5 attempts and the flag for a set
        // code at 0. Many checks below rely on these values.
        QVERIFY(freshAccount());
        Clock::setNowForTests(QDateTime());
        TimerSource::setInstance(nullptr);
    }

    void cleanup()
    {
        QLocale::setDefault(originalLocale);
        Clock::setNowForTests(QDateTime());
        // A VirtualTimers object lives on the stack of its test and is gone by now. The pointer
        // must be dropped before anything can ask for a timer again.
        TimerSource::setInstance(nullptr);
        // Dialogs that closed themselves are destroyed here and do not reach into the next test.
        flushDeletes();
    }

    // The log of every test above: no code, no request address with one.
    void cleanupTestCase()
    {
        const QStringList lines = log->all();
        // Ends the capture before the checks start, as a failing check prints the line it found.
        log.reset();
        QVERIFY2(lines.join('\n').contains("security code: "), "the flows logged nothing to check");
        for (const QString& line : lines) {
            // The word boundaries keep a longer number from matching by chance: 7315 inside
            // 1731542 is no hit. Escaping is needed because a secret may contain punctuation.
            for (const QString& secret : secretsUsed)
                QVERIFY2(!line.contains(QRegularExpression("\\b" + QRegularExpression::escape(secret) + "\\b")),
                         qPrintable(line));
            // After the equals sign only a star, the next parameter or the end of the line may
            // follow. "safeCode=****" passes and "safeCode=7315" does not.
            QVERIFY2(!line.contains(QRegularExpression("(safeCode|validateCode)=[^*&]")), qPrintable(line));
            QVERIFY2(!line.contains("MailServer/"), qPrintable(line));
        }
    }

    // ---------------------------------------------------------- setting

    void settingBindsAndSetsCode()
    {
        const QDateTime now(QDate(2026, 3, 14), QTime(10, 0, 0));
        Clock::setNowForTests(now);
        // A user's language must not change the stored time (ctest runs
        // this test with a Chinese system locale).
        QVERIFY2(QLocale::system().language() == QLocale::Chinese, "run through ctest: LC_ALL=zh_CN.UTF-8");
        // Both the system locale, checked above, and Qt's default locale are Chinese now. A day
        // name taken from either of them would show up in the stored time.
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        // Closing the dialog deletes it, so it is made on the heap and watched through a QPointer.
        QPointer<SecurityCodeSetting> d = new SecurityCodeSetting(kAccount);
        QSignalSpy accepted(d.data(), &QDialog::accepted);
        d->show();
        auto* send = part<QPushButton>(d, "pushButtonSend");
        // Usable at once, since a new account has no stored send time.
        QVERIFY(send->isEnabled());
        QCOMPARE(send->text(), text("SecurityCodeSetting", "securityCodeSet_sendValidationCode",
                                    "securityCodeSetSendValidationCode"));

        part<QLineEdit>(d, "lineEditBindingAccount")->setText(kPhone);
        send->click();
        QVERIFY(!send->isEnabled());
        // The running countdown is a QTimer child of the dialog; other tests check its absence in
        // the same way.
        QVERIFY(d->findChild<QTimer*>());
        // English day name, whatever the user's language.
        QCOMPARE(column("sendcodetime"), QStringLiteral("2026-03-14(Sat) 10:00:00"));
        const QString code = sentCode(kPhone);
        QCOMPARE(code.size(), 6);
        secretsUsed << code;

        part<QLineEdit>(d, "lineEditVerificationCode")->setText(code);
        part<QPushButton>(d, "pushButtonNext")->click();
        QCOMPARE(part<QStackedWidget>(d, "stackedWidgetSecurityCodeSetting")->currentIndex(), 1);
        // The binding is stored as soon as the verification code is accepted, before a security
        // code exists. The flag therefore has to be 0 still.
        QCOMPARE(column("bindingaccount"), kPhone);
        QCOMPARE(column("havesetseccode"), QStringLiteral("0"));

        part<QLineEdit>(d, "lineEditNew")->setText(kCode);
        part<QLineEdit>(d, "lineEditNewAgain")->setText(kCode);
        part<QPushButton>(d, "pushButtonSave")->click();
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(column("havesetseccode"), QStringLiteral("1"));
        // The code itself is looked up on the server; the settings row is only checked for the
        // flag.
        QCOMPARE(fakes::accountState().value("accounts").toObject().value(kAccount).toObject().value("safeCode").toString(),
                 kCode);
        QCOMPARE(column("securitytimes"), QStringLiteral("5"));
        flushDeletes();
        QVERIFY(!d);   // closing deletes it
    }

    // Every refused check or request leaves the page with its tip; a code
    // request that failed starts no countdown and writes no time.
    void settingRefusals_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("fields");   // binding, code | new, again
        QTest::addColumn<QString>("button");
        QTest::addColumn<QJsonObject>("override");
        QTest::addColumn<QString>("message");
        // 0 means that the dialog's own check of the fields stops it before anything is sent, 1
        // that the server was asked.
        QTest::addColumn<int>("requests");

        // No override: the fake answers by its own rules.
        const QJsonObject none;
        // In these dialogs a reply with isSuccess set to true is a refusal, as the messages
        // expected in the rows with it show. Keep the value as it is, even though the name
        // suggests the opposite.
        const QJsonObject refuse{{"json", QJsonObject{{"isSuccess", true}}}};
        const QJsonObject status500{{"status", 500}};
        QTest::newRow("send, no binding") << 0 << QStringList{"", ""} << "pushButtonSend" << none
                                          << "msg_content_inputCannotBeNull" << 0;
        QTest::newRow("send refused") << 0 << QStringList{kPhone, ""} << "pushButtonSend" << refuse
                                      << "securityCode_sendCodeFailed" << 1;
        QTest::newRow("send, status 500") << 0 << QStringList{kPhone, ""} << "pushButtonSend" << status500
                                          << "securityCode_serverUnreachable" << 1;
        QTest::newRow("next, no code") << 0 << QStringList{kPhone, ""} << "pushButtonNext" << none
                                       << "msg_content_inputCannotBeNull" << 0;
        // One digit short of the six a verification code has, so it is refused without asking the
        // server.
        QTest::newRow("next, five digits") << 0 << QStringList{kPhone, "12345"} << "pushButtonNext" << none
                                           << "msg_content_inputsLengthMustBeSix" << 0;
        // The right length but not a code the fake issued, so it takes a request to find out.
        QTest::newRow("next, wrong code") << 0 << QStringList{kPhone, "123456"} << "pushButtonNext" << none
                                          << "wrong_verification_code" << 1;
        QTest::newRow("next, status 500") << 0 << QStringList{kPhone, "123456"} << "pushButtonNext" << status500
                                          << "securityCode_serverUnreachable" << 1;
        // The repeat field is filled, which shows that one empty field is enough for the refusal.
        QTest::newRow("save, empty") << 1 << QStringList{"", kCode} << "pushButtonSave" << none
                                     << "msg_content_inputCannotBeNull" << 0;
        // A single field of the wrong length is enough; the lengths are checked before the two are
        // compared.
        QTest::newRow("save, four and three") << 1 << QStringList{kCode, "731"} << "pushButtonSave" << none
                                              << "msg_content_inputsLengthMustBeFour" << 0;
        QTest::newRow("save, differ") << 1 << QStringList{kCode, "7316"} << "pushButtonSave" << none
                                      << "msg_content_inputsNotBeSame" << 0;
        QTest::newRow("save refused") << 1 << QStringList{kCode, kCode} << "pushButtonSave" << refuse
                                      << "msg_content_modifyFailed" << 1;
        // A body that is not JSON gets the same message as a refusal when saving.
        QTest::newRow("save, unreadable") << 1 << QStringList{kCode, kCode} << "pushButtonSave"
                                          << QJsonObject{{"body", "<html>maintenance</html>"}}
                                          << "msg_content_modifyFailed" << 1;
    }

    void settingRefusals()
    {
        QFETCH(int, page);
        QFETCH(QStringList, fields);
        QFETCH(QString, button);
        QFETCH(QJsonObject, override);
        QFETCH(QString, message);
        QFETCH(int, requests);

        // The server call behind each button. It is used to aim the override and to count the
        // requests.
        const char* endpoint = button == "pushButtonSend" ? "sms/getValidate"
                               : button == "pushButtonNext" ? "sms/validateUser"
                                                            : "lockMailManager/setUserSafeCode";
        if (!override.isEmpty()) {
            override.insert("endpoint", endpoint);
            QVERIFY(fakes::accountOverride(override));
        }
        QPointer<SecurityCodeSetting> d = new SecurityCodeSetting(kAccount);
        QSignalSpy finished(d.data(), &QDialog::finished);
        // Needed for the check of the tip below, as a widget is visible only when its window is.
        d->show();
        auto* stack = part<QStackedWidget>(d, "stackedWidgetSecurityCodeSetting");
        // Switches the page directly, so the save rows need no verification code first.
        stack->setCurrentIndex(page);
        part<QLineEdit>(d, page == 0 ? "lineEditBindingAccount" : "lineEditNew")->setText(fields[0]);
        part<QLineEdit>(d, page == 0 ? "lineEditVerificationCode" : "lineEditNewAgain")->setText(fields[1]);
        part<QPushButton>(d, qPrintable(button))->click();

        auto* tip = part<QToolButton>(d, page == 0 ? "toolButtonPageFirstTip" : "toolButtonPageSecondTip");
        QVERIFY(tip->isVisible());
        // Looked up without the disambiguation, unlike text(), because the rows carry the id
        // alone.
        QCOMPARE(tip->text(), QCoreApplication::translate("SecurityCodeSetting", qPrintable(message)));
        QCOMPARE(stack->currentIndex(), page);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(requestsTo(endpoint).size(), requests);
        QCOMPARE(column("havesetseccode"), QStringLiteral("0"));
        if (button == "pushButtonSend") {
            QCOMPARE(column("sendcodetime"), QString());
            QVERIFY(part<QPushButton>(d, "pushButtonSend")->isEnabled());
            QVERIFY(!d->findChild<QTimer*>());
        }
        // Editing the code field hides the tip again.
        part<QLineEdit>(d, page == 0 ? "lineEditVerificationCode" : "lineEditNew")->setText("9");
        QVERIFY(!tip->isVisible());
        // The refusal left the dialog open, so it has not deleted itself.
        delete d.data();
    }

    // Closing on page 1: Rejected, no code flag, the new binding kept.
    void settingClosedOnSecondPage()
    {
        QPointer<SecurityCodeSetting> d = new SecurityCodeSetting(kAccount);
        QSignalSpy rejected(d.data(), &QDialog::rejected);
        d->show();
        part<QLineEdit>(d, "lineEditBindingAccount")->setText(kPhone);
        part<QPushButton>(d, "pushButtonSend")->click();
        secretsUsed << sentCode(kPhone);
        part<QLineEdit>(d, "lineEditVerificationCode")->setText(sentCode(kPhone));
        part<QPushButton>(d, "pushButtonNext")->click();
        // At this point the binding is confirmed but no security code has been entered.
        part<QPushButton>(d, "pushButtonClose")->click();
        QCOMPARE(rejected.count(), 1);
        QCOMPARE(column("havesetseccode"), QStringLiteral("0"));
        QCOMPARE(column("bindingaccount"), kPhone);
        flushDeletes();
        QVERIFY(!d);
    }

    // ---------------------------------------------------------- countdown

    void countdownInitialState_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("blocked");

        const QDateTime noon(QDate(2026, 3, 14), QTime(12, 0, 0));
        // Ten seconds after midnight, for the row in which the date changes between sending and
        // opening.
        const QDateTime midnight(QDate(2026, 3, 14), QTime(0, 0, 10));
        // Both dialogs read the same stored time and have to treat it alike, so every case is run
        // for each.
        for (const char* dialog : {"setting", "reset"}) {
            // Starts a row with the dialog's name already filled in; the caller appends the other
            // three columns.
            auto row = [&](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(dialog, name))) << QString(dialog);
            };
            row("empty") << "" << noon << false;
            row("30 s ago") << "2026-03-14(Sat) 11:59:30" << noon << true;
            // The limit is inclusive: 60 seconds still block, 61 no longer do.
            row("60 s ago") << "2026-03-14(Sat) 11:59:00" << noon << true;
            row("61 s ago") << "2026-03-14(Sat) 11:58:59" << noon << false;
            // 40 seconds apart although the dates differ, so the button has to stay blocked.
            row("yesterday 23:59:30 at 00:00:10") << "2026-03-13(Fri) 23:59:30" << midnight << true;
            // By the time of day alone this would be 30 seconds ago. The row fails if the date is
            // left out of the sum.
            row("2 days ago") << "2026-03-12(Thu) 11:59:30" << noon << false;
            // A time ahead of the clock, for instance after the clock was set back, must not lock
            // the button.
            row("future") << "2026-03-14(Sat) 12:05:00" << noon << false;
            row("unparsable") << "soon" << noon << false;
            // The day name in the brackets may be in another language; date and time around it
            // still count.
            row("old localized form") << QString::fromUtf8("2026-03-14(周六) 11:59:30") << noon << true;
        }
    }

    void countdownInitialState()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, stored);
        QFETCH(QDateTime, now);
        QFETCH(bool, blocked);
        QVERIFY(setColumn("sendcodetime", stored));
        // Without a binding the reset dialog disables the button anyway, which would hide the
        // result in the rows that expect it enabled.
        QVERIFY(setColumn("bindingaccount", kPhone));
        // Stored time, binding and clock are all set before the dialog is made, because the
        // button's state is checked directly after construction.
        Clock::setNowForTests(now);

        QPointer<QDialog> d = dialog == "setting" ? static_cast<QDialog*>(new SecurityCodeSetting(kAccount))
                                                  : new SecurityCodeForget(kAccount);
        const char* context = dialog == "setting" ? "SecurityCodeSetting" : "SecurityCodeForget";
        auto* send = part<QPushButton>(d, "pushButtonSend");
        // A blocked button shows the text for trying again later, not a number of seconds.
        QCOMPARE(send->isEnabled(), !blocked);
        QCOMPARE(send->text(), blocked ? text(context, "securityCodeSet_tryAgainLater", "securityCodeSet_tryAgainLater")
                                       : text(context, "securityCodeSet_sendValidationCode",
                                              "securityCodeSetSendValidationCode"));
        // Blocked stays blocked while open: no timer frees it.
        QVERIFY(!d->findChild<QTimer*>());
        delete d.data();
    }

    // After a request the server took: 60 ticks of one second, the number
    // and the words around it, then the button is usable again.
    void countdownTicks_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("at59");
        QTest::newRow("setting, English") << "setting" << "lang_EN" << "Resend in 59 s";
        QTest::newRow("setting, Chinese") << "setting" << "lang_CH" << QString::fromUtf8("59秒后重发");
        QTest::newRow("reset, traditional") << "reset" << "lang_TC" << QString::fromUtf8("59秒後重發");
    }

    void countdownTicks()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, language);
        QFETCH(QString, at59);
        // Before the dialog is made, so that its texts are in this language from the start.
        useLanguage(language);
        QVERIFY(setColumn("bindingaccount", kPhone));
        // The common base class is enough here, as the countdown is tested in the same way for
        // both dialogs.
        QPointer<SecurityCodeDialog> d;
        // The setting dialog needs the number typed in; the reset dialog uses the one stored in
        // the settings row.
        if (dialog == "setting") {
            auto* s = new SecurityCodeSetting(kAccount);
            part<QLineEdit>(s, "lineEditBindingAccount")->setText(kPhone);
            d = s;
        } else {
            d = new SecurityCodeForget(kAccount);
        }
        auto* send = part<QPushButton>(d, "pushButtonSend");
        // Kept to check that the same text returns after the last tick.
        const QString ready = send->text();
        send->click();
        QCOMPARE(requestsTo("sms/getValidate").size(), 1);
        secretsUsed << sentCode(kPhone);
        QTimer* timer = d->findChild<QTimer*>();
        QVERIFY(timer);
        QVERIFY(timer->isActive());
        // The interval is checked here because the ticks below are called by hand and do not wait
        // for it.
        QCOMPARE(timer->interval(), 1000);
        QCOMPARE(send->text(), ready);   // kept until the first tick

        // The first tick shows 59 and the 59th shows 1. The 60th, after the loop, brings the
        // button back.
        for (int left = 59; left >= 1; --left) {
            // Called by name, which also reaches a slot that is not public. In the same thread
            // this is a direct call, so the tick is done when it returns.
            QVERIFY(QMetaObject::invokeMethod(d, "slotSendValidationCodeTimeOut"));
            QVERIFY(!send->isEnabled());
            if (left == 59)
                QCOMPARE(send->text(), at59);
            QVERIFY2(send->text().contains(QString::number(left)), qPrintable(send->text()));
        }
        QVERIFY(QMetaObject::invokeMethod(d, "slotSendValidationCodeTimeOut"));
        QVERIFY(send->isEnabled());
        QCOMPARE(send->text(), ready);
        // The timer is released with a deferred delete, so it is still found until this has run.
        flushDeletes();
        QVERIFY(!d->findChild<QTimer*>());
        delete d.data();
        // Other tests compare with English texts, for example "Wrong code. Attempts left: 4."
        useLanguage("lang_EN");
    }

    // ---------------------------------------------------------- input

    // 5 -> 4 -> 3 -> 2 -> 1, then retrieve mode; its button leads to the
    // settings and sends nothing more.
    void inputCounterRunsDown()
    {
        // The server knows the right code, so "1111" is refused by its judgement and not for lack
        // of a code.
        QVERIFY(fakes::accountSeed(QJsonObject{{kAccount, QJsonObject{{"safeCode", kCode}}}}));
        QPointer<SecurityCodeInput> d = new SecurityCodeInput(kAccount);
        QSignalSpy toSettings(d.data(), &SecurityCodeInput::signalEnterSystemSettingSecurityForget);
        QSignalSpy rejected(d.data(), &QDialog::rejected);
        d->show();
        auto* field = part<QLineEdit>(d, "lineEditSecurityCode");
        auto* confirm = part<QPushButton>(d, "pushButtonSecurityCodeConfirm");
        auto* tip = part<QToolButton>(d, "toolButtonWrongTip");
        QVERIFY(!tip->isVisible());
        for (int left = 4; left >= 1; --left) {
            // Typed anew in each round, because a refusal empties the field.
            field->setText("1111");
            confirm->click();
            // The counter is written to the settings row after each refusal, not just when the
            // dialog closes.
            QCOMPARE(column("securitytimes"), QString::number(left));
            QCOMPARE(tip->text(), QStringLiteral("Wrong code. Attempts left: %1.").arg(left));
            QVERIFY(field->text().isEmpty());
            QVERIFY(!d->isRetrieveMode());
        }
        // The fifth refusal, with 1 attempt stored. It switches the dialog to retrieve mode but
        // leaves the stored counter at 1, not 0.
        field->setText("1111");
        confirm->click();
        QCOMPARE(column("securitytimes"), QStringLiteral("1"));
        QVERIFY(d->isRetrieveMode());
        QCOMPARE(confirm->text(), text("SecurityCodeInput", "msgBox_retrieveSecurityCode", "msgBoxRetrieveSecurityCode"));
        QCOMPARE(tip->text(), text("SecurityCodeInput", "msg_content_retrievePassword", "msgContentRetrievePassword"));
        QCOMPARE(requestsTo("lockMailManager/validSafeCode").size(), 5);

        // Even the right code no longer counts now: the button asks for the settings and closes
        // the dialog, and the number of requests stays at five.
        field->setText(kCode);
        confirm->click();
        QCOMPARE(toSettings.count(), 1);
        QCOMPARE(rejected.count(), 1);
        QCOMPARE(requestsTo("lockMailManager/validSafeCode").size(), 5);
    }

    void inputCorrectCode_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("3 left") << "3";
        QTest::newRow("1 left") << "1";
        QTest::newRow("5 left") << "5";
    }

    void inputCorrectCode()
    {
        QFETCH(QString, stored);
        QVERIFY(setColumn("securitytimes", stored));
        QVERIFY(fakes::accountSeed(QJsonObject{{kAccount, QJsonObject{{"safeCode", kCode}}}}));
        QPointer<SecurityCodeInput> d = new SecurityCodeInput(kAccount);
        QSignalSpy accepted(d.data(), &QDialog::accepted);
        d->show();
        part<QLineEdit>(d, "lineEditSecurityCode")->setText(kCode);
        part<QPushButton>(d, "pushButtonSecurityCodeConfirm")->click();
        QCOMPARE(accepted.count(), 1);
        // A correct code sets the counter back to the full 5, whether 1, 3 or 5 attempts were
        // left.
        QCOMPARE(column("securitytimes"), QStringLiteral("5"));
        flushDeletes();
        QVERIFY(!d);
    }

    // The server never judged the code: no attempt is used, and the tip
    // says so.
    void inputNoAttemptLost_data()
    {
        QTest::addColumn<QString>("server");   // dead | override
        QTest::addColumn<QJsonObject>("override");
        QTest::addColumn<QString>("message");
        // The first three rows give no usable answer at all, the last three an answer that holds
        // no verdict. The messages differ accordingly.
        QTest::newRow("dead server") << "dead" << QJsonObject() << "securityCode_checkUnreachable";
        QTest::newRow("status 500") << "" << QJsonObject{{"status", 500}} << "securityCode_checkUnreachable";
        QTest::newRow("no reply") << "" << QJsonObject{{"drop", true}} << "securityCode_checkUnreachable";
        QTest::newRow("not JSON") << "" << QJsonObject{{"body", "<html>proxy</html>"}} << "securityCode_replyUnreadable";
        QTest::newRow("empty object") << "" << QJsonObject{{"json", QJsonObject()}} << "securityCode_replyUnreadable";
        // Valid JSON is not enough: an object without the expected key must not pass as a refusal
        // and cost an attempt.
        QTest::newRow("unrelated object") << "" << QJsonObject{{"json", QJsonObject{{"ok", 1}}}}
                                          << "securityCode_replyUnreadable";
    }

    void inputNoAttemptLost()
    {
        QFETCH(QString, server);
        QFETCH(QJsonObject, override);
        QFETCH(QString, message);
        // From 2, a lost attempt would show as 1 and a wrongly accepted code as 5.
        QVERIFY(setColumn("securitytimes", "2"));
        if (server == "dead") {
            // Rewrites the installation file to point at a port on which nothing listens; init()
            // undoes this before the next test.
            QVERIFY(useServer(dir.path(), true));
        } else {
            override.insert("endpoint", "lockMailManager/validSafeCode");
            QVERIFY(fakes::accountOverride(override));
        }
        QPointer<SecurityCodeInput> d = new SecurityCodeInput(kAccount);
        QSignalSpy finished(d.data(), &QDialog::finished);
        d->show();
        part<QLineEdit>(d, "lineEditSecurityCode")->setText(kCode);
        part<QPushButton>(d, "pushButtonSecurityCodeConfirm")->click();
        QCOMPARE(finished.count(), 0);
        QCOMPARE(column("securitytimes"), QStringLiteral("2"));
        QVERIFY(!d->isRetrieveMode());
        QCOMPARE(part<QToolButton>(d, "toolButtonWrongTip")->text(),
                 QCoreApplication::translate("SecurityCodeInput", qPrintable(message)));
        delete d.data();
    }

    // A counter at 0 (or not a number) sends nothing and is restored to 5
    // a minute later, unless the dialog is gone by then.
    void inputCounterUsedUp_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("closeFirst");
        QTest::newRow("0") << "0" << false;
        QTest::newRow("not a number") << "x" << false;
        QTest::newRow("0, closed before the minute") << "0" << true;
    }

    void inputCounterUsedUp()
    {
        QFETCH(QString, stored);
        QFETCH(bool, closeFirst);
        VirtualTimers timers;
        // Installed before the click that asks for the minute's wait, so that no real timer is
        // started.
        TimerSource::setInstance(&timers);
        QVERIFY(setColumn("securitytimes", stored));
        QPointer<SecurityCodeInput> d = new SecurityCodeInput(kAccount);
        d->show();
        // The right code, to show that a used-up counter stops even this one from being sent.
        part<QLineEdit>(d, "lineEditSecurityCode")->setText(kCode);
        part<QPushButton>(d, "pushButtonSecurityCodeConfirm")->click();
        QCOMPARE(requestsTo("lockMailManager/validSafeCode").size(), 0);
        QCOMPARE(part<QToolButton>(d, "toolButtonWrongTip")->text(),
                 text("SecurityCodeInput", "msg_content_retrievePassword", "msgContentRetrievePassword"));
        QCOMPARE(timers.shots.size(), 1);
        // One minute in milliseconds. It is read from the recorded shot, so the test does not have
        // to wait.
        QCOMPARE(timers.shots.first().ms, 60000);
        // Closing deletes the dialog, which was the shot's context object. fireAll() then skips
        // the function and the stored "0" stays.
        if (closeFirst) {
            d->close();
            flushDeletes();
            QVERIFY(!d);
        }
        timers.fireAll();
        QCOMPARE(column("securitytimes"), closeFirst ? stored : QStringLiteral("5"));
        // Does nothing in the row that closed the dialog, as the pointer is null by then.
        delete d.data();
    }

    void inputFormatChecks_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "" << "msg_content_inputCannotBeNull";
        QTest::newRow("three digits") << "731" << "msg_content_inputsLengthMustBeFour";
    }

    void inputFormatChecks()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        QPointer<SecurityCodeInput> d = new SecurityCodeInput(kAccount);
        d->show();
        auto* field = part<QLineEdit>(d, "lineEditSecurityCode");
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        QVERIFY(!field->testAttribute(Qt::WA_InputMethodEnabled));
        int pos = 0;
        // A variable and not a literal, because validate() takes its text by reference.
        QString letters = "7a15";
        QCOMPARE(field->validator()->validate(letters, pos), QValidator::Invalid);
        field->setText(code);
        part<QPushButton>(d, "pushButtonSecurityCodeConfirm")->click();
        QCOMPARE(part<QToolButton>(d, "toolButtonWrongTip")->text(),
                 QCoreApplication::translate("SecurityCodeInput", qPrintable(message)));
        // Both texts are refused in the dialog itself: nothing is sent and no attempt is used.
        QCOMPARE(requestsTo("lockMailManager/validSafeCode").size(), 0);
        QCOMPARE(column("securitytimes"), QStringLiteral("5"));
        delete d.data();
    }

    // The fourth digit hands the focus to the confirm button; a shorter
    // text leaves the focus where it is.
    void inputFourthDigitMovesFocus()
    {
        QPointer<SecurityCodeInput> d = new SecurityCodeInput(kAccount);
        d->show();
        // hasFocus() is true only in the active window, so the test has to wait for the activation
        // before it types.
        QApplication::setActiveWindow(d);
        QVERIFY(QTest::qWaitForWindowActive(d));
        auto* field = part<QLineEdit>(d, "lineEditSecurityCode");
        auto* confirm = part<QPushButton>(d, "pushButtonSecurityCodeConfirm");
        field->setFocus();
        // Three digits are one short of a full code, so the focus must stay.
        QTest::keyClicks(field, "731");
        QVERIFY(field->hasFocus());
        QTest::keyClicks(field, "5");
        QVERIFY(confirm->hasFocus());
        // Going back from four digits to three must not move the focus either, or a typing error
        // would be awkward to correct.
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Backspace);
        QVERIFY(field->hasFocus());
        QCOMPARE(field->text(), QStringLiteral("731"));
        delete d.data();
    }

    void inputForgetRejects()
    {
        QPointer<SecurityCodeInput> d = new SecurityCodeInput(kAccount);
        QSignalSpy rejected(d.data(), &QDialog::rejected);
        // Stays 0 if the creator's handler is never called. It becomes 1 if that handler ran
        // before the reject and 2 if it ran after. Qt calls slots in the order in which they were
        // connected, and the dialog connects its own while it is constructed.
        int creatorSaw = 0;
        // The creator's own connection, made after the dialog's.
        connect(d->pushButtonSecurityCodeForget(), &QPushButton::clicked, this,
                [&]() { creatorSaw = rejected.count() + 1; });
        d->show();
        d->pushButtonSecurityCodeForget()->click();
        QCOMPARE(rejected.count(), 1);
        QCOMPARE(creatorSaw, 2);   // the reject ran first
    }

    // ---------------------------------------------------------- reset

    void resetStoresNewCode()
    {
        // The state of a user who has set a code and has one attempt left. A successful reset has
        // to bring the counter back to 5 and keep the binding and the flag.
        QVERIFY(setColumn("bindingaccount", kPhone));
        QVERIFY(setColumn("securitytimes", "1"));
        QVERIFY(setColumn("havesetseccode", "1"));
        QPointer<SecurityCodeForget> d = new SecurityCodeForget(kAccount);
        QSignalSpy accepted(d.data(), &QDialog::accepted);
        d->show();
        // The first three and the last two digits stay readable; six stars replace the six between
        // them.
        QCOMPARE(part<QLabel>(d, "labelAccount")->text(), QStringLiteral("138******78"));
        QCOMPARE(part<QLabel>(d, "labelAccountTip")->text(),
                 text("SecurityCodeForget", "securityCode_bindingPhoneTip", "securityCodeBindingPhoneTip"));
        part<QPushButton>(d, "pushButtonSend")->click();
        const QString code = sentCode(kPhone);
        QCOMPARE(code.size(), 6);
        secretsUsed << code;
        part<QLineEdit>(d, "lineEditVerificationCode")->setText(code);
        part<QPushButton>(d, "pushButtonNext")->click();
        QCOMPARE(part<QStackedWidget>(d, "stackedWidgetSecurityCodeForget")->currentIndex(), 1);
        // The repeat field's label: the form's text, in English here, whole.
        auto* repeat = part<QLabel>(d, "label_19");
        QCOMPARE(repeat->text(), QStringLiteral("Repeat new code"));
        QCOMPARE(QCoreApplication::translate("SecurityCodeForget", "再次输入新安全码"), repeat->text());
        // The label must not be cut off: the width its text asks for has to fit the width it has.
        QVERIFY(repeat->sizeHint().width() <= repeat->width());
        // The fake lists the parameters as pairs of name and value in the order sent. The check
        // reads the value of the first pair and so depends on that order.
        const QJsonArray checks = requestsTo("sms/validateUser");
        QCOMPARE(checks.size(), 1);
        QCOMPARE(checks.first().toObject().value("params").toArray().at(0).toArray().at(1).toString(),
                 QStringLiteral("1"));

        // No maximum length: a longer code can be typed and is refused.
        part<QLineEdit>(d, "lineEditNew")->setText("24680");
        part<QLineEdit>(d, "lineEditNewAgain")->setText("24680");
        part<QPushButton>(d, "pushButtonSave")->click();
        QCOMPARE(part<QToolButton>(d, "toolButtonPageSecondTip")->text(),
                 text("SecurityCodeForget", "msg_content_inputsLengthMustBeFour", "msgContentInputsLengthMustBeFour"));
        // The five-digit code was stopped in the dialog; the request for "2468" below is the first
        // one to set a code.
        QCOMPARE(requestsTo("lockMailManager/setUserSafeCode").size(), 0);

        part<QLineEdit>(d, "lineEditNew")->setText("2468");
        part<QLineEdit>(d, "lineEditNewAgain")->setText("2468");
        part<QPushButton>(d, "pushButtonSave")->click();
        QCOMPARE(accepted.count(), 1);
        // Back from the 1 stored at the start of the test.
        QCOMPARE(column("securitytimes"), QStringLiteral("5"));
        QCOMPARE(column("bindingaccount"), kPhone);
        QCOMPARE(column("havesetseccode"), QStringLiteral("1"));
        QCOMPARE(fakes::accountState().value("accounts").toObject().value(kAccount).toObject().value("safeCode").toString(),
                 QStringLiteral("2468"));
    }

    void resetWithoutBinding()
    {
        QPointer<SecurityCodeForget> d = new SecurityCodeForget(kAccount);
        d->show();
        QCOMPARE(part<QLabel>(d, "labelAccount")->text(), QString());
        QCOMPARE(part<QLabel>(d, "labelAccountTip")->text(),
                 text("SecurityCodeForget", "securityCode_noBind", "securityCodeNoBind"));
        auto* send = part<QPushButton>(d, "pushButtonSend");
        QVERIFY(!send->isEnabled());
        QCOMPARE(send->text(),
                 text("SecurityCodeForget", "securityCodeSet_sendValidationCode", "securityCodeSetSendValidationCode"));
        // A disabled button ignores click(), so the slot is called directly. It has to notice the
        // missing binding itself and must neither send nor store a time.
        d->slotPushButtonSendClicked();
        QCOMPARE(requestsTo("sms/getValidate").size(), 0);
        QCOMPARE(column("sendcodetime"), QString());
        delete d.data();
    }

    void resetRefusals_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QJsonObject>("override");
        QTest::addColumn<QString>("message");
        // The number 1 in place of true is expected to count as a refusal here as well.
        QTest::newRow("send refused") << "pushButtonSend" << QJsonObject{{"json", QJsonObject{{"isSuccess", 1}}}}
                                      << "securityCode_sendCodeFailed";
        QTest::newRow("send, no reply") << "pushButtonSend" << QJsonObject{{"drop", true}}
                                        << "securityCode_serverUnreachable";
        // Without an override the fake judges the code itself, and it has not issued 123456.
        QTest::newRow("wrong code") << "pushButtonNext" << QJsonObject() << "securityCodeForget_wrongVerificationCode";
        QTest::newRow("save refused") << "pushButtonSave" << QJsonObject{{"json", QJsonObject{{"isSuccess", true}}}}
                                      << "msg_content_newSecurityCodeSettingFailed";
    }

    void resetRefusals()
    {
        QFETCH(QString, button);
        QFETCH(QJsonObject, override);
        QFETCH(QString, message);
        // A mail address this time, for the other way of masking: "carla" becomes "car" and three
        // stars, and the domain stays readable. The three stars do not give away that two letters
        // are hidden.
        QVERIFY(setColumn("bindingaccount", "carla@example.org"));
        // Has to be 1 still at the end, since a refused reset must not restore the attempts.
        QVERIFY(setColumn("securitytimes", "1"));
        const char* endpoint = button == "pushButtonSend" ? "sms/getValidate"
                               : button == "pushButtonNext" ? "sms/validateUser"
                                                            : "lockMailManager/setUserSafeCode";
        if (!override.isEmpty()) {
            override.insert("endpoint", endpoint);
            QVERIFY(fakes::accountOverride(override));
        }
        QPointer<SecurityCodeForget> d = new SecurityCodeForget(kAccount);
        QSignalSpy finished(d.data(), &QDialog::finished);
        d->show();
        QCOMPARE(part<QLabel>(d, "labelAccount")->text(), QStringLiteral("car***@example.org"));
        const bool second = button == "pushButtonSave";
        if (second) {
            // Goes straight to the second page, so that the save row does not depend on a
            // verification code.
            part<QStackedWidget>(d, "stackedWidgetSecurityCodeForget")->setCurrentIndex(1);
            part<QLineEdit>(d, "lineEditNew")->setText("2468");
            part<QLineEdit>(d, "lineEditNewAgain")->setText("2468");
        } else {
            part<QLineEdit>(d, "lineEditVerificationCode")->setText("123456");
        }
        part<QPushButton>(d, qPrintable(button))->click();
        QCOMPARE(part<QToolButton>(d, second ? "toolButtonPageSecondTip" : "toolButtonPageFirstTip")->text(),
                 QCoreApplication::translate("SecurityCodeForget", qPrintable(message)));
        QCOMPARE(finished.count(), 0);
        QCOMPARE(column("securitytimes"), QStringLiteral("1"));
        if (button == "pushButtonSend") {
            QCOMPARE(column("sendcodetime"), QString());
            QVERIFY(part<QPushButton>(d, "pushButtonSend")->isEnabled());
        }
        delete d.data();
    }

    // ---------------------------------------------------------- the wait

    // While the reply is slow: no input, no close, no Escape or Enter, no
    // second request; afterwards the refusal is applied as usual.
    void noInputWhileWaiting()
    {
        QVERIFY(fakes::accountSeed(QJsonObject{{kAccount, QJsonObject{{"safeCode", kCode}}}}));
        // One reply, held back for 1.2 seconds and then a refusal. The delay leaves time for the
        // checks made by the timer below.
        QVERIFY(fakes::accountOverride(QJsonObject{{"endpoint", "lockMailManager/validSafeCode"}, {"delayMs", 1200},
                                                   {"times", 1}, {"json", QJsonObject{{"isSuccess", true}}}}));
        QPointer<SecurityCodeInput> d = new SecurityCodeInput(kAccount);
        QSignalSpy finished(d.data(), &QDialog::finished);
        d->show();
        auto* field = part<QLineEdit>(d, "lineEditSecurityCode");
        auto* confirm = part<QPushButton>(d, "pushButtonSecurityCodeConfirm");
        field->setText("1111");

        // Shows afterwards that the timer really ran during the wait. Without it the test would
        // pass even if the checks inside had been skipped.
        bool sawWait = false;
        // Fires while click() below has not returned yet, because the dialog keeps processing
        // events as it waits. The 300 ms lie well inside the delay of 1200 ms.
        QTimer::singleShot(300, this, [&]() {
            sawWait = d->isWaiting();
            QVERIFY(!field->isEnabled());
            QVERIFY(!confirm->isEnabled());
            QVERIFY(!part<QPushButton>(d, "pushButtonClose")->isEnabled());
            QVERIFY(!d->pushButtonSecurityCodeForget()->isEnabled());
            // close() returns false when the dialog refuses the close event.
            QVERIFY(!d->close());
            for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
                // Sent to the dialog directly, since disabled fields would not pass keys on.
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                QApplication::sendEvent(d, &press);
            }
            d->slotPushButtonSecurityCodeConfirmClicked();   // a second click gets nowhere
            QVERIFY(d->isVisible());
        });
        // Returns only after the delayed reply has been handled, so everything below sees the
        // state after the wait.
        confirm->click();
        QVERIFY(sawWait);
        QVERIFY(d);
        QCOMPARE(finished.count(), 0);
        QVERIFY(d->isVisible());
        QVERIFY(!d->isWaiting());
        QVERIFY(field->isEnabled());
        // The slot called during the wait sent nothing, and so one refusal takes the counter from
        // 5 to 4.
        QCOMPARE(requestsTo("lockMailManager/validSafeCode").size(), 1);
        QCOMPARE(column("securitytimes"), QStringLiteral("4"));
        delete d.data();
    }

    // A reject asked for by code during the wait is carried out after it.
    void rejectDuringWaitComesAfter()
    {
        // Delays a single reply by 800 ms; the reject comes 200 ms after the timer is set and so
        // falls into the wait.
        QVERIFY(fakes::accountOverride(
            QJsonObject{{"endpoint", "sms/validateUser"}, {"delayMs", 800}, {"times", 1}}));
        QPointer<SecurityCodeSetting> d = new SecurityCodeSetting(kAccount);
        QSignalSpy rejected(d.data(), &QDialog::rejected);
        d->show();
        part<QLineEdit>(d, "lineEditBindingAccount")->setText(kPhone);
        part<QLineEdit>(d, "lineEditVerificationCode")->setText("123456");
        QTimer::singleShot(200, this, [&]() {
            d->reject();
            // The reject is only remembered at this point. The dialog must not finish while its
            // own request is still running.
            QCOMPARE(rejected.count(), 0);
        });
        part<QPushButton>(d, "pushButtonNext")->click();
        // The remembered reject has been carried out by the time click() returns, once and without
        // another event loop.
        QCOMPARE(rejected.count(), 1);
        flushDeletes();
        QVERIFY(!d);
    }
};

// The dialogs are widgets and need a full QApplication, which this macro creates before it runs
// the tests.
QTEST_MAIN(tst_SecurityCodeDialogs)
#include "tst_securityCodeDialogs.moc"
