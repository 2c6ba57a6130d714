#pragma once
// The client's one message box: frameless, in the skin, modal for
// confirmations and modeless for reports. Always made on the heap; it
// deletes itself when closed (after exec() has returned, for a modal run).

#include <QDialog>
#include <QPoint>
#include <QString>

class QCheckBox;
class QLabel;
class QMouseEvent;
class QPushButton;
class QWidget;

namespace Ui {
class MsgBox;
}

// Third constructor argument: what the icon area shows.
enum MsgBoxKind {
    MsgBoxInformation = 0,
    MsgBoxQuestion = 1,
    MsgBoxWarning = 2,
    MsgBoxCritical = 3,
    MsgBoxSuccess = 4,
    MsgBoxSending = 5,      // animation
    MsgBoxEncrypting = 6,   // animation
};

class MsgBox : public QDialog
{
    Q_OBJECT

public:
    MsgBox(const QString& title, const QString& text, int iconKind,
           bool hideCancel = false, bool retrieveSecurityCodeMode = false,
           QWidget* parent = nullptr);
    ~MsgBox() override;

    void setOKButtonText(const QString& text);
    // Hides OK and puts Cancel, with this text, in its place.
    void setCancelButtonOnly(const QString& text);
    // Shows the remembered "Forever" check box; there is no way back.
    void setCheckBoxVisible();
    // Adds the Delete Mail button; OK then means "delete the folder only".
    void setDeleteMailMode();

signals:
    void signalOpenSecuritySettings();
    // 1: OK (folder), 0: Delete Mail; the receiver decides what each deletes.
    void signalDeleteFolder(int choice);

public slots:
    void slotPushButtonOKClicked();
    void slotPushButtonDeleteMailClicked();
    void slotCheckBoxStateChanged(int state);

private:
    void fitMessageHeight();

    Ui::MsgBox* ui;
    QWidget* widgetMessageBoxMain;
    QPushButton* pushButtonClose;
    QPushButton* pushButtonOk;
    QPushButton* pushButtonCancel;
    QPushButton* pushButtonDeleteMail;
    QLabel* labelIcon;
    QLabel* labelTitle;
    QLabel* labelMessage;
    QCheckBox* checkBox;
    bool retrieveSecurityCodeMode;
};

// "<appDataPath>/config.ini", where the box keeps MsgBox/Checked.
QString msgBoxConfigPath();
