/*
 * Sets a security code for an account in two pages: first a binding account is proved with a
 * verification code, then the new code is entered twice. Each button slot checks its input, calls
 * one of the sendHttpRequest methods and acts on the Outcome. Those methods return
 * waitForServer()'s result; on false the slot must return at once, since the dialog may be gone.
 * What the server accepted is then noted in the local settings table: the binding account after
 * Next, the flag for a set code after Save.
 */
#include "securityCode/SecurityCodeSetting.h"
#include "ui_SecurityCodeSetting.h"

#include "public/constants.h"
#include "public/operateDB.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

using securityCode::Outcome;

SecurityCodeSetting::SecurityCodeSetting(const QString& account, QWidget* parent)
    : SecurityCodeDialog(parent)
    , ui(new Ui::SecurityCodeSetting)
    , account(account)
{
    ui->setupUi(this);

    connect(ui->pushButtonClose, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->pushButtonNext, &QPushButton::clicked, this, &SecurityCodeSetting::slotPushButtonNextClicked);
    connect(ui->pushButtonSave, &QPushButton::clicked, this, &SecurityCodeSetting::slotPushButtonSaveClicked);
    connect(ui->pushButtonSend, &QPushButton::clicked, this, &SecurityCodeSetting::slotPushButtonSendClicked);
    connect(ui->lineEditNew, &QLineEdit::textChanged, this, &SecurityCodeSetting::slotLineEditSecurityCodeTextChanged);
    connect(ui->lineEditNewAgain, &QLineEdit::textChanged, this,
            &SecurityCodeSetting::slotLineEditSecurityCodeTextChanged);
    connect(ui->lineEditVerificationCode, &QLineEdit::textChanged, this,
            &SecurityCodeSetting::slotLineEditVerificationCodeTextChanged);

    applyFrame(tr("securityCodeSet_title", "securityCodeSetTitle"), ui->widgetSecurityCodeSettingMain);

    // Both fields are limited to the code's length, unlike in SecurityCodeForget, where the limit
    // is 0 and a longer code is refused on saving.
    securityCode::applyCodeFormat(ui->lineEditNew, securityCode::securityCodeLength, true);
    securityCode::applyCodeFormat(ui->lineEditNewAgain, securityCode::securityCodeLength, true);
    securityCode::applyCodeFormat(ui->lineEditVerificationCode, securityCode::verificationCodeLength, false);
    // Only limits typing: a phone number (digits) can still grow into a match.
    ui->lineEditBindingAccount->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^[a-zA-Z0-9_-]+@[a-zA-Z0-9_-]+(\\.[a-zA-Z0-9_-]+)+$")),
        ui->lineEditBindingAccount));

    ui->lineEditBindingAccount->setPlaceholderText(
        tr("securityCodeSet_lineEdit_bindingAccount", "securityCodeSetLineEditBindingAccount"));
    ui->lineEditVerificationCode->setPlaceholderText(
        tr("securityCodeSet_lineEdit_verificationCode", "securityCodeSetLineEditVerificationCode"));

    prepareTip(ui->toolButtonPageFirstTip);
    prepareTip(ui->toolButtonPageSecondTip);
    ui->stackedWidgetSecurityCodeSetting->setCurrentIndex(0);
    ui->lineEditBindingAccount->setFocus();

    // While the account is blocked the Send button stays off, as the constructor starts no
    // countdown that would free it.
    if (securityCode::ResendCountdown::initialState(account) == securityCode::ResendCountdown::Initial::Blocked) {
        ui->pushButtonSend->setEnabled(false);
        ui->pushButtonSend->setText(tr("securityCodeSet_tryAgainLater", "securityCodeSet_tryAgainLater"));
    } else {
        showSendReady();
    }
}

SecurityCodeSetting::~SecurityCodeSetting()
{
    delete ui;
}

void SecurityCodeSetting::showSendReady()
{
    ui->pushButtonSend->setText(tr("securityCodeSet_sendValidationCode", "securityCodeSetSendValidationCode"));
    // Enabled even with an empty binding field; the click itself then answers with a tip.
    ui->pushButtonSend->setEnabled(true);
}

QString SecurityCodeSetting::unreachableText()
{
    return tr("securityCode_serverUnreachable", "securityCodeServerUnreachable");
}

bool SecurityCodeSetting::sendHttpRequestForGettingVerificationCode(Outcome& outcome)
{
    // The text is read before the wait, so the request needs neither the dialog nor its field
    // while it runs.
    const QString binding = ui->lineEditBindingAccount->text();
    // The outcome means something only when this returns true; after false the caller may not even
    // read its own members.
    return waitForServer([&binding]() { return securityCode::requestVerificationCode(binding); }, outcome);
}

bool SecurityCodeSetting::sendHttpRequestForCheckVerificationCode(Outcome& outcome)
{
    const QString binding = ui->lineEditBindingAccount->text();
    const QString code = ui->lineEditVerificationCode->text();
    const QString who = account;
    // The first argument is false when setting a code and true in SecurityCodeForget's reset. The
    // lambda may capture by reference, as the request runs within this call and uses only locals.
    return waitForServer(
        [&]() { return securityCode::checkVerificationCode(false, binding, code, who); }, outcome);
}

bool SecurityCodeSetting::sendHttpRequestForSettingSecurityCode(Outcome& outcome)
{
    const QString code = ui->lineEditNew->text();
    const QString who = account;
    // Sends the first field only, so the caller must have compared it with the repeat.
    return waitForServer([&]() { return securityCode::setSecurityCode(who, code); }, outcome);
}

void SecurityCodeSetting::startResendCountdown()
{
    ui->pushButtonSend->setEnabled(false);
    // The timer finds its slot by the name in SLOT, so the slot's name and empty parameter list
    // have to stay in step with this text.
    countdown.start(account, this, SLOT(slotSendValidationCodeTimeOut()));
}

void SecurityCodeSetting::slotPushButtonSendClicked()
{
    if (isWaiting())
        return;
    if (ui->lineEditBindingAccount->text().isEmpty()) {
        showTip(ui->toolButtonPageFirstTip, tr("msg_content_inputCannotBeNull", "msgContentInputCannotBeNull"));
        return;
    }
    Outcome outcome;
    // False can also mean that a postponed close has just been carried out, so nothing more is
    // shown.
    if (!sendHttpRequestForGettingVerificationCode(outcome))
        return;
    if (outcome != Outcome::Success) {
        // No code went out: the user may ask again at once.
        showTip(ui->toolButtonPageFirstTip, outcome == Outcome::Unreachable
                                                ? unreachableText()
                                                : tr("securityCode_sendCodeFailed", "securityCodeSendCodeFailed"));
        return;
    }
    startResendCountdown();
}

void SecurityCodeSetting::slotSendValidationCodeTimeOut()
{
    // True means the time is over and the button is ready again; otherwise the button shows the
    // remaining seconds between the two translated texts.
    if (countdown.tick()) {
        showSendReady();
        return;
    }
    ui->pushButtonSend->setText(securityCode::ResendCountdown::text(
        countdown.secondsLeft, tr("securityCodeSet_resendBeforeSeconds", "securityCodeSetResendBeforeSeconds"),
        tr("securityCodeSet_resendAfterSeconds", "securityCodeSetResendAfterSeconds")));
}

void SecurityCodeSetting::slotPushButtonNextClicked()
{
    if (isWaiting())
        return;
    // Taken before the wait and used again after it, so the account saved below is the very text
    // the server checked.
    const QString binding = ui->lineEditBindingAccount->text();
    const QString code = ui->lineEditVerificationCode->text();
    if (binding.isEmpty() || code.isEmpty()) {
        showTip(ui->toolButtonPageFirstTip, tr("msg_content_inputCannotBeNull", "msgContentInputCannotBeNull"));
        return;
    }
    // Needed besides the field's format, which limits typing but still lets a shorter code
    // through.
    if (code.size() != securityCode::verificationCodeLength) {
        showTip(ui->toolButtonPageFirstTip,
                tr("msg_content_inputsLengthMustBeSix", "msgContentInputsLengthMustBeSix"));
        return;
    }
    Outcome outcome;
    if (!sendHttpRequestForCheckVerificationCode(outcome))
        return;
    // A refusal and an unreadable reply share the wrong code message; only an unreachable server
    // is told apart.
    if (outcome != Outcome::Success) {
        showTip(ui->toolButtonPageFirstTip, outcome == Outcome::Unreachable
                                                ? unreachableText()
                                                : tr("wrong_verification_code", "wrongVerificationCode"));
        return;
    }
    ui->stackedWidgetSecurityCodeSetting->setCurrentIndex(1);
    ui->lineEditNew->setFocus();
    // Stored only after the server accepted the code, so an untested address does not replace the
    // old one. It is kept even if the user closes the dialog on page 1 without saving a code.
    // SecurityCodeForget reads the same column to know where to send its codes.
    operateDB().updateLocalDBForSingleField(account, settingTableName,
                                            QString::fromLatin1(securityCode::bindingAccountColumn), binding);
}

void SecurityCodeSetting::slotPushButtonSaveClicked()
{
    if (isWaiting())
        return;
    const QString code = ui->lineEditNew->text();
    const QString again = ui->lineEditNewAgain->text();
    if (code.isEmpty() || again.isEmpty()) {
        showTip(ui->toolButtonPageSecondTip, tr("msg_content_inputCannotBeNull", "msgContentInputCannotBeNull"));
        return;
    }
    // The repeat is measured too, so a half-typed repeat is reported as a wrong length before the
    // texts are compared.
    if (code.size() != securityCode::securityCodeLength || again.size() != code.size()) {
        showTip(ui->toolButtonPageSecondTip,
                tr("msg_content_inputsLengthMustBeFour", "msgContentInputsLengthMustBeFour"));
        return;
    }
    // Equal lengths are certain here, so this catches only differing characters, such as 1234
    // against 1243.
    if (code != again) {
        showTip(ui->toolButtonPageSecondTip, tr("msg_content_inputsNotBeSame", "msgContentInputsNotBeSame"));
        return;
    }
    Outcome outcome;
    if (!sendHttpRequestForSettingSecurityCode(outcome))
        return;
    // On a failure the dialog stays on page 1 with both fields filled, and Save can be pressed
    // again.
    if (outcome != Outcome::Success) {
        showTip(ui->toolButtonPageSecondTip, outcome == Outcome::Unreachable
                                                 ? unreachableText()
                                                 : tr("msg_content_modifyFailed", "msgContentModifyFailed"));
        return;
    }
    // Written after the server's success and before accept(), so a caller that sees Accepted can
    // already read the flag, and a failed request never sets it.
    operateDB().updateLocalDBForSingleField(account, settingTableName,
                                            QString::fromLatin1(securityCode::haveSetCodeColumn),
                                            QStringLiteral("1"));
    accept();
}

void SecurityCodeSetting::slotLineEditVerificationCodeTextChanged()
{
    // Runs for the verification code field only; editing the binding account leaves the tip in
    // place.
    ui->toolButtonPageFirstTip->hide();
}

void SecurityCodeSetting::slotLineEditSecurityCodeTextChanged()
{
    // Serves both new code fields, so a change in either one removes the message about the pair.
    ui->toolButtonPageSecondTip->hide();
}

#include "moc_SecurityCodeSetting.cpp"
