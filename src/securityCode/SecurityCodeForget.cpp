/*
 * Leads through a reset in two pages, with the server's answer deciding each step. The constructor
 * loads the binding account, shows it masked and sets the Send button's first state. Send requests
 * a code and starts the resend countdown, Next has the code checked and opens page 1, and Save
 * stores the new code, refills the attempts and accepts. The slots check input locally first, then
 * go through waitForServer(); when that returns false the dialog may already be deleted, so they
 * return without touching a member.
 */
#include "securityCode/SecurityCodeForget.h"
#include "ui_SecurityCodeForget.h"

#include "public/constants.h"
#include "public/operateDB.h"

using securityCode::Outcome;

SecurityCodeForget::SecurityCodeForget(const QString& account, QWidget* parent)
    : SecurityCodeDialog(parent)
    , ui(new Ui::SecurityCodeForget)
    , account(account)
{
    ui->setupUi(this);

    connect(ui->pushButtonClose, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->pushButtonSend, &QPushButton::clicked, this, &SecurityCodeForget::slotPushButtonSendClicked);
    connect(ui->pushButtonNext, &QPushButton::clicked, this, &SecurityCodeForget::slotPushButtonNextClicked);
    connect(ui->pushButtonSave, &QPushButton::clicked, this, &SecurityCodeForget::slotPushButtonSaveClicked);
    connect(ui->lineEditVerificationCode, &QLineEdit::textChanged, this,
            &SecurityCodeForget::slotLineEditPageFirstTextChanged);
    connect(ui->lineEditNew, &QLineEdit::textChanged, this, &SecurityCodeForget::slotLineEditSecurityCodeTextChanged);
    connect(ui->lineEditNewAgain, &QLineEdit::textChanged, this,
            &SecurityCodeForget::slotLineEditSecurityCodeTextChanged);

    applyFrame(tr("securityCodeForget_title", "securityCodeForgetTitle"), ui->widgetSecurityCodeForgetMain);
    // No maximum length on the new code: a longer one is refused with a message.
    securityCode::applyCodeFormat(ui->lineEditNew, 0, true);
    securityCode::applyCodeFormat(ui->lineEditNewAgain, 0, true);
    securityCode::applyCodeFormat(ui->lineEditVerificationCode, securityCode::verificationCodeLength, false);
    ui->stackedWidgetSecurityCodeForget->setCurrentIndex(0);
    ui->lineEditVerificationCode->setPlaceholderText(
        tr("securityCodeForget_lineEdit_verificationCode", "securityCodeForgetLineEditVerificationCode"));
    prepareTip(ui->toolButtonPageFirstTip);
    prepareTip(ui->toolButtonPageSecondTip);
    ui->lineEditVerificationCode->setFocus();

    // The full account is kept for the requests to the server; the label gets only the masked
    // form.
    bindingAccount = operateDB()
                         .getVariantFromLocalDB(account, settingTableName,
                                                QString::fromLatin1(securityCode::bindingAccountColumn))
                         .toString();
    const securityCode::MaskedBinding masked = securityCode::maskBindingAccount(bindingAccount);
    switch (masked.kind) {
    case securityCode::MaskedBinding::Mail:
        ui->labelAccountTip->setText(tr("securityCode_bindingMailTip", "securityCodeBindingMailTip"));
        break;
    case securityCode::MaskedBinding::Phone:
        ui->labelAccountTip->setText(tr("securityCode_bindingPhoneTip", "securityCodeBindingPhoneTip"));
        break;
    case securityCode::MaskedBinding::None:
        ui->labelAccountTip->setText(tr("securityCode_noBind", "securityCodeNoBind"));
        break;
    }
    ui->labelAccount->setText(masked.shown);

    // A blocked Send button stays off, as no countdown is started here that would call
    // showSendReady().
    if (securityCode::ResendCountdown::initialState(account) == securityCode::ResendCountdown::Initial::Blocked) {
        ui->pushButtonSend->setEnabled(false);
        ui->pushButtonSend->setText(tr("securityCodeSet_tryAgainLater", "securityCodeSet_tryAgainLater"));
    } else {
        showSendReady();
    }
}

SecurityCodeForget::~SecurityCodeForget()
{
    delete ui;
}

void SecurityCodeForget::showSendReady()
{
    // Reads labelAccount, so the constructor has to fill that label before calling this.
    ui->pushButtonSend->setText(tr("securityCodeSet_sendValidationCode", "securityCodeSetSendValidationCode"));
    // With no binding account there is nowhere to send a code to.
    ui->pushButtonSend->setEnabled(!ui->labelAccount->text().isEmpty());
}

QString SecurityCodeForget::unreachableText()
{
    return tr("securityCode_serverUnreachable", "securityCodeServerUnreachable");
}

void SecurityCodeForget::startResendCountdown()
{
    ui->pushButtonSend->setEnabled(false);
    // The slot is named as text through SLOT, so renaming it or changing its parameters would
    // break the connection at run time, not at compile time.
    countdown.start(account, this, SLOT(slotSendValidationCodeTimeOut()));
}

void SecurityCodeForget::slotPushButtonSendClicked()
{
    if (isWaiting() || bindingAccount.isEmpty())
        return;
    // The request works on a local copy, because the dialog and its members can be gone before the
    // request returns.
    const QString binding = bindingAccount;
    Outcome outcome;
    if (!waitForServer([&binding]() { return securityCode::requestVerificationCode(binding); }, outcome))
        return;
    // The countdown is not started on a failure, so the Send button stays enabled for another try.
    if (outcome != Outcome::Success) {
        showTip(ui->toolButtonPageFirstTip, outcome == Outcome::Unreachable
                                                ? unreachableText()
                                                : tr("securityCode_sendCodeFailed", "securityCodeSendCodeFailed"));
        return;
    }
    startResendCountdown();
}

void SecurityCodeForget::slotSendValidationCodeTimeOut()
{
    // A true result from tick() ends the countdown and frees the button; until then each call
    // rewrites the button's text with the seconds left.
    if (countdown.tick()) {
        showSendReady();
        return;
    }
    ui->pushButtonSend->setText(securityCode::ResendCountdown::text(
        countdown.secondsLeft, tr("securityCodeSet_resendBeforeSeconds", "securityCodeSetResendBeforeSeconds"),
        tr("securityCodeSet_resendAfterSeconds", "securityCodeSetResendAfterSeconds")));
}

void SecurityCodeForget::slotPushButtonNextClicked()
{
    if (isWaiting())
        return;
    const QString code = ui->lineEditVerificationCode->text();
    if (code.isEmpty()) {
        showTip(ui->toolButtonPageFirstTip, tr("msg_content_inputCannotBeNull", "msgContentInputCannotBeNull"));
        return;
    }
    // An incomplete code is turned down here and costs no request.
    if (code.size() != securityCode::verificationCodeLength) {
        showTip(ui->toolButtonPageFirstTip,
                tr("msg_content_inputsLengthMustBeSix", "msgContentInputsLengthMustBeSix"));
        return;
    }
    const QString binding = bindingAccount;
    const QString who = account;
    Outcome outcome;
    // The first argument is true for a reset; SecurityCodeSetting passes false for the same check.
    if (!waitForServer([&]() { return securityCode::checkVerificationCode(true, binding, code, who); }, outcome))
        return;
    // Only Unreachable has its own message; a refused code and an unreadable reply both show as a
    // wrong verification code.
    if (outcome != Outcome::Success) {
        showTip(ui->toolButtonPageFirstTip,
                outcome == Outcome::Unreachable
                    ? unreachableText()
                    : tr("securityCodeForget_wrongVerificationCode", "securityCodeForgetWrongVerificationCode"));
        return;
    }
    // Page 1 opens only from here, so a new code can be entered only after the server accepted the
    // verification code.
    ui->stackedWidgetSecurityCodeForget->setCurrentIndex(1);
    ui->lineEditNew->setFocus();
}

void SecurityCodeForget::slotPushButtonSaveClicked()
{
    if (isWaiting())
        return;
    const QString code = ui->lineEditNew->text();
    const QString again = ui->lineEditNewAgain->text();
    if (code.isEmpty() || again.isEmpty()) {
        showTip(ui->toolButtonPageSecondTip, tr("msg_content_inputCannotBeNull", "msgContentInputCannotBeNull"));
        return;
    }
    // The sizes are compared before the texts, so a repeat that is one character short gets the
    // length message, not the mismatch one. The first field's size matters as well, since its
    // format sets no maximum.
    if (code.size() != securityCode::securityCodeLength || again.size() != code.size()) {
        showTip(ui->toolButtonPageSecondTip,
                tr("msg_content_inputsLengthMustBeFour", "msgContentInputsLengthMustBeFour"));
        return;
    }
    if (code != again) {
        showTip(ui->toolButtonPageSecondTip, tr("msg_content_inputsNotBeSame", "msgContentInputsNotBeSame"));
        return;
    }
    // Local copies again, for a request that may outlive the dialog; code is already one.
    const QString who = account;
    Outcome outcome;
    if (!waitForServer([&]() { return securityCode::setSecurityCode(who, code); }, outcome))
        return;
    if (outcome != Outcome::Success) {
        showTip(ui->toolButtonPageSecondTip,
                outcome == Outcome::Unreachable
                    ? unreachableText()
                    : tr("msg_content_newSecurityCodeSettingFailed", "msgContentNewSecurityCodeSettingFailed"));
        return;
    }
    // The attempts are refilled only once the server has the new code; after a failure the counter
    // stays as it was and the page stays open for another try.
    securityCode::writeAttempts(account, securityCode::freshAttempts);
    accept();
}

void SecurityCodeForget::slotLineEditPageFirstTextChanged()
{
    // Any change to the verification code takes away the message about the previous one.
    ui->toolButtonPageFirstTip->hide();
}

void SecurityCodeForget::slotLineEditSecurityCodeTextChanged()
{
    ui->toolButtonPageSecondTip->hide();
}

#include "moc_SecurityCodeForget.cpp"
