// Frameless move and resize of the compose window (the shared frame with a
// 5-pixel margin) and its title buttons.
#include "mail/compose/WriteMail.h"
#include "ui_WriteMail.h"

#include <QCheckBox>
#include <QToolButton>

#include <QMouseEvent>

// Mouse events go to m_frame first, and its result decides whether QWidget also handles a press or
// move. A move that resized the window, like the maximize button, re-anchors the title controls to
// the right edge. The header row is laid out separately, from the left.
void WriteMail::mousePressEvent(QMouseEvent* event)
{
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

void WriteMail::layoutHeaderControls()
{
    int x = ui->toolButtonNewMessageSend->x();
    for (QToolButton* b : {ui->toolButtonNewMessageSend, ui->toolButtonNewMessageSaveDraft,
                           ui->toolButtonNewMessageAddAttachment, ui->toolButtonNewMessageInsertPic,
                           ui->toolButtonNewMessageScreenShots, ui->toolButtonNewMessageWrittingPaper}) {
        // Polishing applies the style sheet first; otherwise sizeHint() could measure the unstyled
        // font and padding.
        b->ensurePolished();
        // A hint of 50 gives 72, a hint of 90 gives 100; x then moves on by that width, so longer
        // captions never overlap.
        const int w = qMax(72, b->sizeHint().width() + 10);
        b->setGeometry(x, b->y(), w, b->height());
        x += w;
    }
    x += 4;
    for (QCheckBox* c : {ui->checkBoxDisableForwarding, ui->checkBoxNewMessageBurn, ui->checkBoxNewMessageEncrypt}) {
        c->ensurePolished();
        const int w = c->sizeHint().width() + 12;
        c->setGeometry(x, c->y(), w, c->height());
        x += w;
    }
}

void WriteMail::layoutTitleButtons()
{
    const int w = width();
    auto moveX = [](QWidget* c, int x) { c->move(x, c->y()); };
    moveX(ui->comboBoxNewMessageSender, w - 25 - ui->comboBoxNewMessageSender->width());
    // Close must move first, since the others chain from its new x: at width 800 with 30-pixel
    // buttons, 752, 722, 692.
    moveX(ui->pushButtonWriteMailClose, w - 18 - ui->pushButtonWriteMailClose->width());
    moveX(ui->pushButtonWriteMailMaximize, ui->pushButtonWriteMailClose->x() - ui->pushButtonWriteMailMaximize->width());
    moveX(ui->pushButtonWriteMailMinimize,
          ui->pushButtonWriteMailMaximize->x() - ui->pushButtonWriteMailMinimize->width());
}

void WriteMail::slotPushButtonWriteMailMaximizeClicked()
{
    FramelessFrame::toggleMaximized(this, ui->pushButtonWriteMailMaximize);
    // The window system may apply the new size later, so width() below can still be the old one.
    m_titleLayoutPending = true;
    layoutTitleButtons();
}
