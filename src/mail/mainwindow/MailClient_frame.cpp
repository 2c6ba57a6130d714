// Frameless move and resize of the main window: a drag anywhere no child
// takes the press moves it, a drag on the 5-pixel border band resizes it.
// The shared frame does the work; entering the pages ends a border cursor.

#include "mail/mainwindow/MailClient.h"

#include <QEvent>
#include <QMouseEvent>
#include <QStackedWidget>

void MailClient::mousePressEvent(QMouseEvent* event)
{
    if (frame.press(this, event))
        QMainWindow::mousePressEvent(event);
}

void MailClient::mouseMoveEvent(QMouseEvent* event)
{
    if (frame.move(this, event))
        QMainWindow::mouseMoveEvent(event);
}

void MailClient::mouseReleaseEvent(QMouseEvent* event)
{
    frame.release(this, event);
}

bool MailClient::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == stackedWidgetMainWindow && event->type() == QEvent::Enter)
        frame.leaveBorder(this);
    return QMainWindow::eventFilter(watched, event);
}
