/*
 * Shows a tray icon with a menu and turns clicks on either into a number sent by
 * signalToNotifyMainWindow; acting on it is left to the receiver. It also keeps the latest receive
 * failure of each account and lists them in the icon's tool tip. The constructor builds the menu
 * before the icon that uses it, and sets the first tool tip once the icon exists.
 */
#include "mail/mainwindow/SystemTray.h"

#include "platform/trayAvailability.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QWidget>

SystemTray::SystemTray(QWidget* menuParent)
{
    contextMenu = new QMenu(menuParent);
    QAction* show = contextMenu->addAction(tr("system_tray_dispMain", "systemTrayDispMain"));
    contextMenu->addSeparator();
    QAction* minimize = contextMenu->addAction(tr("system_tray_dispMini", "systemTrayDispMini"));
    contextMenu->addSeparator();
    QAction* quit = contextMenu->addAction(tr("system_tray_dispQuit", "systemTrayDispQuit"));
    connect(show, &QAction::triggered, this, &SystemTray::slotShowMainWindow);
    connect(minimize, &QAction::triggered, this, &SystemTray::slotMinimizeWindow);
    connect(quit, &QAction::triggered, this, &SystemTray::slotQuitWindow);
    // The size is fixed, so a further menu entry needs a new height here.
    contextMenu->setFixedSize(180, 99);
    contextMenu->setStyleSheet(QStringLiteral(
        "QMenu{border: 1px solid #e0e0e0;background-color: white;padding: 0px;font:14px;} "
        "QMenu::item{background-color: transparent;padding:5px;padding-left:20px;} "
        "QMenu::item:selected{background-color: #6f8ea8;color: white;}"
        "QMenu::separator{height:1px;background: #e1e1e1;margin:1px 0px 1px 0px;}"));

    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setIcon(QIcon(QStringLiteral(":/Skin/systemtray.ico")));
    trayIcon->setContextMenu(contextMenu);
    connect(trayIcon, &QSystemTrayIcon::activated, this, &SystemTray::iconActivated);
    updateToolTip();
    // Without a tray there is nothing to show it in; the main window then
    // never hides to it either.
    if (platform::TrayAvailability::isAvailable())
        trayIcon->show();
}

SystemTray::~SystemTray()
{
    // The menu is left to menuParent, its parent, as setContextMenu takes no ownership.
    delete trayIcon;
}

void SystemTray::slotReceiveFailureChanged(QString account, QString failure)
{
    if (failure.isEmpty())
        receiveFailures.remove(account);
    else
        receiveFailures.insert(account, failure);
    updateToolTip();
}

void SystemTray::updateToolTip()
{
    QStringList lines{tr("system_tray_toolTip", "systemTrayToolTip")};
    // The map sorts by account, so the lines keep their order as failures come and go. Two failing
    // accounts give three lines, the title first.
    for (auto it = receiveFailures.cbegin(); it != receiveFailures.cend(); ++it)
        lines << tr("system_tray_lastFailure", "systemTrayLastFailure").arg(it.key(), it.value());
    trayIcon->setToolTip(lines.join(QLatin1Char('\n')));
}

void SystemTray::iconActivated(QSystemTrayIcon::ActivationReason reason)
{
    // A double click may report both reasons; asking to show the window twice does no harm. Other
    // reasons, such as the one for the context menu, are ignored.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        emit signalToNotifyMainWindow(0);
}

void SystemTray::slotShowMainWindow()
{
    emit signalToNotifyMainWindow(0);
}

void SystemTray::slotMinimizeWindow()
{
    emit signalToNotifyMainWindow(1);
}

void SystemTray::slotQuitWindow()
{
    emit signalToNotifyMainWindow(2);
}

#include "moc_SystemTray.cpp"
