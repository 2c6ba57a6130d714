#pragma once
// Resets a forgotten security code: page 0 sends a verification code to the
// stored binding account (shown masked) and takes it back, page 1 takes the
// new code twice and stores it on the account server, which also restores
// the attempts counter. Made on the heap with a null parent; closing
// deletes it.

#include "securityCode/SecurityCodeDialog.h"

namespace Ui {
class SecurityCodeForget;
}

class SecurityCodeForget : public SecurityCodeDialog
{
    Q_OBJECT
public:
    explicit SecurityCodeForget(const QString& account, QWidget* parent = nullptr);
    ~SecurityCodeForget() override;

    // Starts the 60-second countdown of the Send button, as after a code
    // request the server took.
    void startResendCountdown();

public slots:
    void slotPushButtonSendClicked();
    void slotPushButtonNextClicked();
    void slotPushButtonSaveClicked();
    void slotSendValidationCodeTimeOut();
    void slotLineEditPageFirstTextChanged();
    void slotLineEditSecurityCodeTextChanged();

private:
    void showSendReady();
    QString unreachableText();

    Ui::SecurityCodeForget* ui;
    QString account;
    QString bindingAccount;
    securityCode::ResendCountdown countdown;
};
