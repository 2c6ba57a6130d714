#pragma once
// Sets the security code of an account that has none: page 0 binds a phone
// number or mail address through a verification code, page 1 takes the new
// code twice and stores it on the account server. Made on the heap with a
// null parent and run with exec(); Accepted means the server took the code
// and "havesetseccode" reads "1". Closing deletes it.

#include "securityCode/SecurityCodeDialog.h"

namespace Ui {
class SecurityCodeSetting;
}

class SecurityCodeSetting : public SecurityCodeDialog
{
    Q_OBJECT
public:
    explicit SecurityCodeSetting(const QString& account, QWidget* parent = nullptr);
    ~SecurityCodeSetting() override;

    // Starts the 60-second countdown of the Send button, as after a code
    // request the server took.
    void startResendCountdown();

public slots:
    void slotPushButtonSendClicked();
    void slotPushButtonNextClicked();
    void slotPushButtonSaveClicked();
    void slotSendValidationCodeTimeOut();
    void slotLineEditVerificationCodeTextChanged();
    void slotLineEditSecurityCodeTextChanged();

private:
    bool sendHttpRequestForGettingVerificationCode(securityCode::Outcome& outcome);
    bool sendHttpRequestForCheckVerificationCode(securityCode::Outcome& outcome);
    bool sendHttpRequestForSettingSecurityCode(securityCode::Outcome& outcome);
    void showSendReady();
    QString unreachableText();

    Ui::SecurityCodeSetting* ui;
    QString account;
    securityCode::ResendCountdown countdown;
};
