#pragma once
// Walkthrough shown when a sign-in at a NetEase mail service fails: how to
// switch on IMAP and sign in with the authorisation code. Made on the heap;
// it deletes itself when it closes. "Input Again" accepts.

#include <QDialog>

namespace Ui {
class loginNetEaseDlg;
}

class loginNetEaseDlg : public QDialog
{
    Q_OBJECT
public:
    explicit loginNetEaseDlg(QWidget* parent = nullptr);
    ~loginNetEaseDlg() override;

public slots:
    void slotPushButtonOpenIMAPClicked();
    void slotPushButtonBackClicked();
    void slotPushButtonLastClicked();
    void slotPushButtonNextClicked();

private:
    friend class TestLoginWalkthroughs;
    Ui::loginNetEaseDlg* ui;
};
