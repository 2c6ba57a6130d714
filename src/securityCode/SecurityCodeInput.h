#pragma once
// Asks for the account's security code and has the account server check it,
// keeping the attempts counter. When the attempts are used up the confirm
// button leads to the security page of the settings instead (retrieve
// mode). Made on the heap with a null parent and run with exec(); Accepted
// means the server accepted the code. Closing deletes it.

#include "securityCode/SecurityCodeDialog.h"

class QPushButton;

namespace Ui {
class SecurityCodeInput;
}

class SecurityCodeInput : public SecurityCodeDialog
{
    Q_OBJECT
public:
    explicit SecurityCodeInput(const QString& account, QWidget* parent = nullptr);
    ~SecurityCodeInput() override;

    // The "Forget?" button: the creator connects its clicked signal to the
    // opening of the reset dialog (the dialog's own reject runs first).
    QPushButton* pushButtonSecurityCodeForget() const;
    bool isRetrieveMode() const { return retrieveMode; }
    // The attempts are used up: the confirm button now leads to the settings.
    void enterRetrieveMode();

signals:
    void signalEnterSystemSettingSecurityForget();

public slots:
    void slotPushButtonSecurityCodeConfirmClicked();
    void slotPushButtonSecurityCodeForgetClicked();
    void slotLineEditSecurityCodeTextEdited(const QString& text);
    void slotChangeSecurityTimes();
    void slotEnterSystemSettingSecurityForget();

private:
    void sendHttpRequestForValidatingSecurityCode(const QString& code);

    Ui::SecurityCodeInput* ui;
    QString account;
    bool retrieveMode = false;
};
