/*
 * Gives dialogs a common window frame, error tips that fit their text, and a wait state for
 * blocking requests. setWaiting() disables the content and raises the waiting flag, which done(),
 * closeEvent() and keyPressEvent() test. A result that reaches done() meanwhile is kept in
 * pendingResult, and endWait() delivers it. applyFrame() has to run before the first wait, since
 * it sets the content to disable.
 */
#include "securityCode/SecurityCodeDialog.h"

#include "public/windowDrag.h"

#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QToolButton>
#include <QVariant>

namespace {
constexpr int tipMargin = 10;
}

SecurityCodeDialog::SecurityCodeDialog(QWidget* parent) : QDialog(parent) {}

void SecurityCodeDialog::applyFrame(const QString& title, QWidget* contentWidget)
{
    content = contentWidget;
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowIcon(QIcon(QStringLiteral(":/Skin/desktop.ico")));
    setWindowTitle(title);
    WindowDrag::install(this);
}

void SecurityCodeDialog::prepareTip(QToolButton* tip)
{
    tip->setIcon(QIcon(QStringLiteral(":/Skin/cuowu.png")));
    tip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tip->hide();
}

void SecurityCodeDialog::showTip(QToolButton* tip, const QString& text)
{
    // The tip starts where the form puts it, under its field; a longer
    // message grows to the right and, where the page ends, to the left,
    // so no language's wording is cut off.
    QVariant left = tip->property("formLeft");
    // The form's x is remembered on the first call, because setGeometry below moves the tip and a
    // later, shorter text must start from the original place.
    if (!left.isValid()) {
        left = tip->x();
        tip->setProperty("formLeft", left);
    }
    tip->setText(text);
    const int room = tip->parentWidget() ? tip->parentWidget()->width() - 2 * tipMargin : tip->width();
    const int width = qMin(qMax(tip->sizeHint().width(), 1), room);
    // In a parent 300 wide the room is 280: a tip 250 wide with form x 100 moves to x 40 and ends
    // at 290, leaving the margin of 10.
    const int x = qMax(tipMargin, qMin(left.toInt(), room + tipMargin - width));
    tip->setGeometry(x, tip->y(), width, tip->height());
    tip->show();
}

void SecurityCodeDialog::setWaiting(bool on)
{
    waiting = on;
    if (!content)
        return;
    if (on) {
        // Read before disabling, since a disabled widget loses the focus.
        focusBeforeWait = focusWidget();
        content->setEnabled(false);
    } else {
        content->setEnabled(true);
        if (focusBeforeWait && focusBeforeWait->isEnabled())
            focusBeforeWait->setFocus();
    }
}

bool SecurityCodeDialog::endWait()
{
    // The flag must fall first, or done() below would only postpone the result again.
    setWaiting(false);
    if (pendingResult < 0)
        return true;
    const int result = pendingResult;
    pendingResult = -1;
    done(result);
    return false;
}

void SecurityCodeDialog::done(int result)
{
    if (waiting) {
        // A later result replaces an earlier one; -1 means none is pending.
        pendingResult = result;
        return;
    }
    QDialog::done(result);
}

void SecurityCodeDialog::closeEvent(QCloseEvent* event)
{
    if (waiting) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void SecurityCodeDialog::keyPressEvent(QKeyEvent* event)
{
    if (waiting) {
        // Escape would reject and Enter would press the default button.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

#include "moc_SecurityCodeDialog.cpp"
