/*
 * Asks for the security code, has the server judge it and counts down the attempts on refusals.
 * The confirm slot checks the input and the attempts left, then passes the code to
 * sendHttpRequestForValidatingSecurityCode(), which accepts the dialog, shows a tip or uses up an
 * attempt. The last refusal switches to retrieve mode, where the same button emits
 * signalEnterSystemSettingSecurityForget and rejects instead of checking a code. The counter is
 * kept per account through readAttempts and writeAttempts, not in the dialog.
 */
#include "securityCode/SecurityCodeInput.h"
#include "ui_SecurityCodeInput.h"

#include "public/timerSource.h"

#include <QPointer>

using securityCode::Outcome;

SecurityCodeInput::SecurityCodeInput(const QString& account, QWidget* parent)
    : SecurityCodeDialog(parent)
    , ui(new Ui::SecurityCodeInput)
    , account(account)
{
    ui->setupUi(this);

    connect(ui->pushButtonClose, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->pushButtonSecurityCodeForget, &QPushButton::clicked, this,
            &SecurityCodeInput::slotPushButtonSecurityCodeForgetClicked);
    connect(ui->pushButtonSecurityCodeConfirm, &QPushButton::clicked, this,
            &SecurityCodeInput::slotPushButtonSecurityCodeConfirmClicked);
    connect(ui->lineEditSecurityCode, &QLineEdit::textEdited, this,
            &SecurityCodeInput::slotLineEditSecurityCodeTextEdited);

    applyFrame(tr("securityCodeInput_title", "securityCodeInputTitle"), ui->widgetSecurityCodeInputMain);
    securityCode::applyCodeFormat(ui->lineEditSecurityCode, securityCode::securityCodeLength, true);
    prepareTip(ui->toolButtonWrongTip);
    ui->lineEditSecurityCode->setFocus();
}

SecurityCodeInput::~SecurityCodeInput()
{
    delete ui;
}

QPushButton* SecurityCodeInput::pushButtonSecurityCodeForget() const
{
    return ui->pushButtonSecurityCodeForget;
}

void SecurityCodeInput::enterRetrieveMode()
{
    // Nothing in the dialog sets this back, so from here on the confirm button no longer reads the
    // code field.
    retrieveMode = true;
    ui->pushButtonSecurityCodeConfirm->setText(tr("msgBox_retrieveSecurityCode", "msgBoxRetrieveSecurityCode"));
    showTip(ui->toolButtonWrongTip, tr("msg_content_retrievePassword", "msgContentRetrievePassword"));
}

void SecurityCodeInput::slotLineEditSecurityCodeTextEdited(const QString& text)
{
    // A complete code moves the focus to the confirm button, so the next key press can confirm it.
    if (text.size() == securityCode::securityCodeLength)
        ui->pushButtonSecurityCodeConfirm->setFocus();
}

void SecurityCodeInput::slotPushButtonSecurityCodeForgetClicked()
{
    reject();
}

void SecurityCodeInput::slotChangeSecurityTimes()
{
    securityCode::writeAttempts(account, securityCode::freshAttempts);
}

void SecurityCodeInput::slotEnterSystemSettingSecurityForget() {}

void SecurityCodeInput::slotPushButtonSecurityCodeConfirmClicked()
{
    if (isWaiting())
        return;
    if (retrieveMode) {
        // A listener may delete the dialog while handling the signal, so reject() runs only if it
        // still exists.
        QPointer<SecurityCodeInput> self(this);
        emit signalEnterSystemSettingSecurityForget();
        if (self)
            reject();
        return;
    }
    const QString code = ui->lineEditSecurityCode->text();
    if (code.isEmpty()) {
        showTip(ui->toolButtonWrongTip, tr("msg_content_inputCannotBeNull", "msgContentInputCannotBeNull"));
        return;
    }
    if (code.size() != securityCode::securityCodeLength) {
        showTip(ui->toolButtonWrongTip, tr("msg_content_inputsLengthMustBeFour", "msgContentInputsLengthMustBeFour"));
        return;
    }
    // With no attempts left the code is not sent; the click shows the tip and schedules the refill
    // after attemptsRestoreMs.
    if (securityCode::readAttempts(account) <= 0) {
        showTip(ui->toolButtonWrongTip, tr("msg_content_retrievePassword", "msgContentRetrievePassword"));
        TimerSource::instance().singleShot(securityCode::attemptsRestoreMs, this,
                                           [this]() { slotChangeSecurityTimes(); });
        return;
    }
    sendHttpRequestForValidatingSecurityCode(code);
}

void SecurityCodeInput::sendHttpRequestForValidatingSecurityCode(const QString& code)
{
    // Copied so that the request does not depend on the dialog living until the reply.
    const QString who = account;
    Outcome outcome;
    if (!waitForServer([&]() { return securityCode::validateSecurityCode(who, code); }, outcome))
        return;

    // Read after the wait, so the count is the current one and not that from before the request.
    const int left = securityCode::readAttempts(account);
    switch (outcome) {
    case Outcome::Success:
        // The counter is written only when earlier refusals have lowered it.
        if (left != securityCode::freshAttempts)
            securityCode::writeAttempts(account, securityCode::freshAttempts);
        accept();
        return;
    case Outcome::Unreachable:
        // The server never judged the code: no attempt is used.
        showTip(ui->toolButtonWrongTip, tr("securityCode_checkUnreachable", "securityCodeCheckUnreachable"));
        return;
    // A reply that cannot be read is no refusal either, so the count stays and the typed code
    // remains in the field.
    case Outcome::Unreadable:
        showTip(ui->toolButtonWrongTip, tr("securityCode_replyUnreadable", "securityCodeReplyUnreadable"));
        return;
    case Outcome::Refused:
        break;
    }
    ui->lineEditSecurityCode->clear();
    ui->lineEditSecurityCode->setFocus();
    // With 3 attempts left, 2 is stored and shown in the tip; at 1 or fewer this refusal was the
    // last and retrieve mode begins.
    if (left > 1) {
        securityCode::writeAttempts(account, left - 1);
        showTip(ui->toolButtonWrongTip, tr("msg_content_securityTimesLeft", "msgContentSecurityTimesLeft")
                                            + QString::number(left - 1)
                                            + tr("msg_content_securityTimesRight", "msgContentSecurityTimesRight"));
    } else {
        enterRetrieveMode();
    }
}

#include "moc_SecurityCodeInput.cpp"
