// Frameless move and resize of the main window: a drag anywhere no child
// takes the press moves it, a drag on the 5-pixel border band resizes it.

#include "mail/MailClient.h"

#include <QEvent>
#include <QMouseEvent>
#include <QStackedWidget>

// Finds the border band under a global point and keeps it in region, which the press and move
// handlers then rely on. Both ends of a band count: with a left edge at 100 and a band of 5, x
// from 100 to 105 is on the left band.
void MailClient::updateResizeRegion(const QPoint& globalPos)
{
    const QPoint tl = mapToGlobal(rect().topLeft());
    const QPoint br = mapToGlobal(rect().bottomRight());
    const int x = globalPos.x();
    const int y = globalPos.y();
    const bool left = tl.x() <= x && x <= tl.x() + borderBand;
    const bool right = br.x() - borderBand <= x && x <= br.x();
    const bool top = tl.y() <= y && y <= tl.y() + borderBand;
    const bool bottom = br.y() - borderBand <= y && y <= br.y();

    // First match wins: corners before edges, so a point on two bands is
    // the corner they share.
    if (left && top) {
        region = TopLeft;
        setCursor(Qt::SizeFDiagCursor);
    } else if (right && bottom) {
        region = BottomRight;
        setCursor(Qt::SizeFDiagCursor);
    } else if (left && bottom) {
        region = BottomLeft;
        setCursor(Qt::SizeBDiagCursor);
    } else if (right && top) {
        region = TopRight;
        setCursor(Qt::SizeBDiagCursor);
    } else if (left) {
        region = Left;
        setCursor(Qt::SizeHorCursor);
    } else if (right) {
        region = Right;
        setCursor(Qt::SizeHorCursor);
    } else if (top) {
        region = Top;
        setCursor(Qt::SizeVerCursor);
    } else if (bottom) {
        region = Bottom;
        setCursor(Qt::SizeVerCursor);
    } else {
        region = None;
        setCursor(Qt::ArrowCursor);
    }
}

void MailClient::mousePressEvent(QMouseEvent* event)
{
    switch (event->button()) {
    case Qt::LeftButton:
        leftPressed = true;
        // region comes from the last move without a button. For a plain move the pointer's offset
        // from the frame's corner is kept; a resize does not need it.
        if (region == None)
            dragPosition = event->globalPos() - frameGeometry().topLeft();
        break;
    case Qt::RightButton:
        region = None;
        setCursor(Qt::ArrowCursor);
        break;
    default:
        QMainWindow::mousePressEvent(event);
        break;
    }
}

void MailClient::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->globalPos();
    // The region is looked up only while the left button is up. During a drag it stays fixed, so a
    // resize does not change edges when the pointer leaves the band.
    if (!leftPressed) {
        updateResizeRegion(p);
        QMainWindow::mouseMoveEvent(event);
        return;
    }
    if (region == None) {
        // Keeps the grabbed point under the pointer. With the window at (100,100) and a press at
        // (300,120) the offset is (200,20), so a pointer at (310,130) puts the window at
        // (110,110).
        move(p - dragPosition);
        event->accept();
        return;
    }

    // Taken afresh on each move, so every step starts from the geometry that the last one left.
    const QPoint tl = mapToGlobal(rect().topLeft());
    const QPoint br = mapToGlobal(rect().bottomRight());
    QRect r(tl, br);
    switch (region) {
    case Left:
        // setLeft() keeps the right edge and changes the width. Below the minimum, setGeometry()
        // would hold the width but still use the new left edge, and the window would slide to the
        // right.
        if (br.x() - p.x() > minimumWidth())
            r.setLeft(p.x());
        break;
    case Top:
        if (br.y() - p.y() > minimumHeight())
            r.setTop(p.y());
        break;
    case TopLeft:
        if (br.x() - p.x() > minimumWidth())
            r.setLeft(p.x());
        if (br.y() - p.y() > minimumHeight())
            r.setTop(p.y());
        break;
    case Right:
        // The left edge stays put here, so the minimum that setGeometry() enforces is enough.
        r.setWidth(p.x() - tl.x());
        break;
    case Bottom:
        r.setHeight(p.y() - tl.y());
        break;
    case BottomRight:
        r.setWidth(p.x() - tl.x());
        r.setHeight(p.y() - tl.y());
        break;
    case BottomLeft:
        r.setLeft(p.x());
        r.setHeight(p.y() - tl.y());
        break;
    case TopRight:
        r.setWidth(p.x() - tl.x());
        r.setTop(p.y());
        break;
    default:
        break;
    }
    setGeometry(r);
    QMainWindow::mouseMoveEvent(event);
}

void MailClient::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    leftPressed = false;
    if (region != None) {
        region = None;
        releaseMouse();
        setCursor(Qt::ArrowCursor);
    }
}

// Once the pointer is over the pages, their widgets may take the moves and this window would keep
// the last border region and its resize cursor. Both are reset on entry, and the event still goes
// on to its target.
bool MailClient::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == stackedWidgetMainWindow && event->type() == QEvent::Enter) {
        region = None;
        setCursor(Qt::ArrowCursor);
    }
    return QMainWindow::eventFilter(watched, event);
}
