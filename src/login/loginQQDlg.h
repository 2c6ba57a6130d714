#pragma once
// Walkthrough shown when a sign-in at the QQ mail service fails: how to
// switch on IMAP and switch off the lock of its security centre. Made on
// the heap; it deletes itself when it closes. "Input Again" accepts.

#include <QDialog>

namespace Ui {
class loginQQDlg;
}

class loginQQDlg : public QDialog
{
    Q_OBJECT
public:
    explicit loginQQDlg(QWidget* parent = nullptr);
    ~loginQQDlg() override;

public slots:
    void slotPushButtonOpenIMAPClicked();
    void slotPushButtonOpenQQCenterClicked();
    void slotPushButtonBackClicked();
    void slotPushButtonLastClicked();
    void slotPushButtonNextClicked();

private:
    friend class TestLoginWalkthroughs;
    Ui::loginQQDlg* ui;
};
