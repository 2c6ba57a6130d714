#pragma once
// The program's main window: frameless and translucent, it holds the mail,
// contacts and calendar pages in a stack and owns the tray icon. The pages
// carry the window buttons and report them by signals.
//
// Implementation files:
//   MailClient.cpp         construction, page wiring, slots, settings, exit
//   MailClient_frame.cpp   frameless move and resize by the border

#include <QMainWindow>
#include <QPoint>
#include <QString>

#include "public/framelessFrame.h"

class CalendarForm;
class ContactInfoForm;
class MailInfoForm;
class QStackedWidget;
class SystemTray;

namespace Ui {
class MailClient;
}

class MailClient : public QMainWindow
{
    Q_OBJECT

public:
    // One value per border region of the frameless resize (the values of
    // FramelessFrame::Region).
    enum ResizeRegion {
        Top = 0,
        Bottom = 1,
        Left = 2,
        Right = 3,
        TopLeft = 4,
        BottomLeft = 5,
        BottomRight = 6,
        TopRight = 7,
        None = 8,
    };
    Q_ENUM(ResizeRegion)

    // Width of the border band that resizes, inclusive on both sides.
    static constexpr int borderBand = 5;

    MailClient(bool cameFromLogin, QWidget* parent);
    ~MailClient() override;

    // Writes the geometry and, when one was chosen, the language. Runs once
    // on every way out of the program (the application's quit).
    void saveWindowSettings();

    ResizeRegion resizeRegion() const { return ResizeRegion(frame.region()); }
    MailInfoForm* mailPage() const { return mailInfoForm; }
    // The contacts and calendar pages, or their empty stand-ins until those
    // pages exist in this build.
    QWidget* contactsPage() const;
    QWidget* calendarPage() const;
    SystemTray* tray() const { return systemTray; }

    // The "GenaralSettings/..." keys, with the fallback when there is no tray.
    bool closeQuits() const;
    bool minimiseOnlyMinimises() const;

signals:
    void signalNotifyMaximized(bool restored);
    void signalUpdateUserAccountList(QString account, bool added);
    void signalAutoReceiveMail(QString account, bool on);

public slots:
    void slotPushButtonMainWindowClicked(int button);
    void slotWidgetMainMenuClicked(int page);
    void slotShowLoginForm();
    void slotShowSystemSettingForm(int page, int account, int subPage);
    void slotProcessSystemTrayIconClicked(int action);
    void slotGetAllMailInfoByFillter(QString account, QString text);
    void slotOpenAppointment();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void connectPageSignals();
    void initUi();
    bool closeOrHideBySetting();

    Ui::MailClient* ui;
    QStackedWidget* stackedWidgetMainWindow = nullptr;
    MailInfoForm* mailInfoForm = nullptr;
    QWidget* contactInfoForm = nullptr;    // nullptr until the page exists
    QWidget* calendarForm = nullptr;       // nullptr until the page exists
    SystemTray* systemTray = nullptr;
    FramelessFrame frame{borderBand};
    QWidget* emptyContactsPage = nullptr;
    QWidget* emptyCalendarPage = nullptr;
};
