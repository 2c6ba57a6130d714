// Frameless move and resize of the compose window (the shared frame with a
// 5-pixel margin) and its title buttons.
#include "mail/WriteMail.h"
#include "ui_WriteMail.h"

#include <QMouseEvent>

void WriteMail::mousePressEvent(QMouseEvent* event)
{
    // The base class sees the event only when the frame's press() returns true.
    if (m_frame.press(this, event))
        QWidget::mousePressEvent(event);
}

void WriteMail::mouseMoveEvent(QMouseEvent* event)
{
    bool resized = false;
    const bool base = m_frame.move(this, event, &resized);
    if (resized)
        layoutTitleButtons();
    if (base)
        QWidget::mouseMoveEvent(event);
}

void WriteMail::mouseReleaseEvent(QMouseEvent* event)
{
    m_frame.release(this, event);
}

// Places the title controls by their distance from the right edge and keeps their y. The order
// matters: Maximize is placed from the new x of Close, and Minimize from that of Maximize. With a
// width of 800 and a Close button 30 wide, Close lands at 752.
void WriteMail::layoutTitleButtons()
{
    const int w = width();
    auto moveX = [](QWidget* c, int x) { c->move(x, c->y()); };
    moveX(ui->comboBoxNewMessageSender, w - 25 - ui->comboBoxNewMessageSender->width());
    moveX(ui->pushButtonWriteMailClose, w - 18 - ui->pushButtonWriteMailClose->width());
    moveX(ui->pushButtonWriteMailMaximize, ui->pushButtonWriteMailClose->x() - ui->pushButtonWriteMailMaximize->width());
    moveX(ui->pushButtonWriteMailMinimize,
          ui->pushButtonWriteMailMaximize->x() - ui->pushButtonWriteMailMinimize->width());
}

void WriteMail::slotPushButtonWriteMailMaximizeClicked()
{
    if (isMaximized()) {
        showNormal();
        ui->pushButtonWriteMailMaximize->setStyleSheet(QStringLiteral(
            "QPushButton{border-image:url(:/Skin/brelmond_magnify01.png);}"
            "QPushButton:hover,QPushButton:pressed{border-image:url(:/Skin/brelmond_magnify02.png);}"));
    } else {
        showMaximized();
        ui->pushButtonWriteMailMaximize->setStyleSheet(QStringLiteral(
            "QPushButton{border-image:url(:/Skin/brelmond_maximum01.png);}"
            "QPushButton:hover,QPushButton:pressed{border-image:url(:/Skin/brelmond_maximum02.png);}"));
    }
    // On some platforms the window gets its new size only after showMaximized() or showNormal()
    // has returned, so width() may still be the old one in the call below. The flag records that
    // the layout is still due.
    m_titleLayoutPending = true;
    layoutTitleButtons();
}
