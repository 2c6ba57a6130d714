#pragma once
// The tray icon and its menu: show, hide or quit the main window. Lives as
// long as the main window, which deletes it.

#include <QMap>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

class QAction;
class QMenu;
class QWidget;

class SystemTray : public QObject
{
    Q_OBJECT

public:
    // The menu is a child of menuParent (the main window).
    explicit SystemTray(QWidget* menuParent);
    ~SystemTray() override;

    QMenu* menu() const { return contextMenu; }
    QSystemTrayIcon* icon() const { return trayIcon; }

signals:
    // 0 show, 1 minimise (the main window hides), 2 quit.
    void signalToNotifyMainWindow(int action);

public slots:
    void iconActivated(QSystemTrayIcon::ActivationReason reason);
    void slotShowMainWindow();
    void slotMinimizeWindow();
    void slotQuitWindow();
    // The tool tip names every account whose last receive failed, and why;
    // an empty failure takes the account off.
    void slotReceiveFailureChanged(QString account, QString failure);

private:
    void updateToolTip();
    QMap<QString, QString> receiveFailures;
    QSystemTrayIcon* trayIcon = nullptr;
    QMenu* contextMenu = nullptr;
};
