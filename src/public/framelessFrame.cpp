/*
 * Turns mouse events into moves and resizes of a window that has no system frame. While no button
 * is held, each move finds the border zone under the pointer and sets the cursor; a left press
 * then fixes that zone, and later moves either drag the window or resize it from there until the
 * release. The window needs mouse tracking, as Qt otherwise sends moves only while a button is
 * down. Points are compared in global coordinates throughout.
 */
#include "public/framelessFrame.h"

#include <QMouseEvent>
#include <QWidget>

// Both ends of a band count: with tl.x() 100 and m 5, the left band is x 100 to 105, and 106 is
// outside it.
FramelessFrame::Region FramelessFrame::regionAt(const QPoint& tl, const QPoint& br, const QPoint& g, int m)
{
    const bool left = tl.x() <= g.x() && g.x() <= tl.x() + m;
    const bool right = br.x() - m <= g.x() && g.x() <= br.x();
    const bool top = tl.y() <= g.y() && g.y() <= tl.y() + m;
    const bool bottom = br.y() - m <= g.y() && g.y() <= br.y();
    // First match wins: corners before edges, so a point on two bands is
    // the corner they share.
    if (left && top)
        return TopLeft;
    if (right && bottom)
        return BottomRight;
    if (left && bottom)
        return BottomLeft;
    if (right && top)
        return TopRight;
    if (left)
        return Left;
    if (right)
        return Right;
    if (top)
        return Top;
    if (bottom)
        return Bottom;
    return None;
}

Qt::CursorShape FramelessFrame::cursorFor(Region region)
{
    switch (region) {
    case Top:
    case Bottom:
        return Qt::SizeVerCursor;
    case Left:
    case Right:
        return Qt::SizeHorCursor;
    case TopLeft:
    case BottomRight:
        return Qt::SizeFDiagCursor;
    case BottomLeft:
    case TopRight:
        return Qt::SizeBDiagCursor;
    case None:
        break;
    }
    return Qt::ArrowCursor;
}

QRect FramelessFrame::resized(Region region, const QRect& current, const QPoint& p, const QSize& minimum)
{
    QRect r = current;
    const QPoint tl = current.topLeft();
    const QPoint br = current.bottomRight();
    // With br.x() 499 and a minimum width of 200, a pointer at 298 moves the edge (201 > 200) but
    // one at 299 does not. The edge then keeps its last place; it is not set to the minimum.
    auto leftRule = [&]() {
        if (br.x() - p.x() > minimum.width())
            r.setLeft(p.x());
    };
    auto topRule = [&]() {
        if (br.y() - p.y() > minimum.height())
            r.setTop(p.y());
    };
    switch (region) {
    case Top:
        topRule();
        break;
    case Bottom:
        r.setHeight(p.y() - tl.y());
        break;
    case Left:
        leftRule();
        break;
    case Right:
        // Width is counted from the fixed left edge, so the last pixel column lands at p.x() - 1,
        // just before the pointer.
        r.setWidth(p.x() - tl.x());
        break;
    case TopLeft:
        leftRule();
        topRule();
        break;
    case BottomLeft:
        r.setLeft(p.x());
        r.setHeight(p.y() - tl.y());
        break;
    case BottomRight:
        r.setWidth(p.x() - tl.x());
        r.setHeight(p.y() - tl.y());
        break;
    case TopRight:
        r.setWidth(p.x() - tl.x());
        r.setTop(p.y());
        break;
    case None:
        break;
    }
    return r;
}

void FramelessFrame::updateRegion(QWidget* window, const QPoint& global)
{
    m_region = regionAt(window->mapToGlobal(window->rect().topLeft()),
                        window->mapToGlobal(window->rect().bottomRight()), global, m_margin);
    window->setCursor(cursorFor(m_region));
}

void FramelessFrame::leaveBorder(QWidget* window)
{
    m_region = None;
    window->setCursor(Qt::ArrowCursor);
}

bool FramelessFrame::press(QWidget* window, QMouseEvent* event)
{
    switch (event->button()) {
    case Qt::LeftButton:
        // From here on move() stops looking for a new region, so a fast pointer that leaves the
        // border does not end the resize.
        m_pressed = true;
        // On an edge the region of the last move is kept for the resize.
        if (m_region == None)
            m_dragOffset = event->globalPos() - window->frameGeometry().topLeft();
        return false;
    case Qt::RightButton:
        leaveBorder(window);
        return false;
    default:
        return true;
    }
}

bool FramelessFrame::move(QWidget* window, QMouseEvent* event, bool* resizedNow)
{
    // Cleared first, so the caller also gets a definite answer on the paths that change no size.
    if (resizedNow)
        *resizedNow = false;
    const QPoint g = event->globalPos();
    if (!m_pressed) {
        updateRegion(window, g);
        return true;
    }
    if (m_region == None) {
        // Keeps the grabbed point under the pointer: pressed at (130,120) with the frame at
        // (100,100), the offset is (30,20), and a pointer at (150,120) puts the window at
        // (120,100).
        window->move(g - m_dragOffset);
        event->accept();
        return true;
    }
    // The region stays the one the resize started in until the release.
    const QRect current(window->mapToGlobal(window->rect().topLeft()),
                        window->mapToGlobal(window->rect().bottomRight()));
    window->setGeometry(resized(m_region, current, g, window->minimumSize()));
    if (resizedNow)
        *resizedNow = true;
    return true;
}

bool FramelessFrame::release(QWidget* window, QMouseEvent* event)
{
    // Letting go of another button does not end a drag held by the left one.
    if (event->button() != Qt::LeftButton)
        return false;
    m_pressed = false;
    // Only a resize needs this; after a plain drag the region is None already. The next move
    // without a button finds the region afresh.
    if (m_region != None) {
        window->releaseMouse();
        leaveBorder(window);
    }
    return false;
}

void FramelessFrame::toggleMaximized(QWidget* window, QWidget* button)
{
    // Asks the window rather than a flag of its own, so the choice is right even when something
    // else maximized it.
    if (window->isMaximized()) {
        window->showNormal();
        button->setStyleSheet(QStringLiteral(
            "QPushButton{border-image:url(:/Skin/brelmond_magnify01.png);}"
            "QPushButton:hover,QPushButton:pressed{border-image:url(:/Skin/brelmond_magnify02.png);}"));
    } else {
        window->showMaximized();
        button->setStyleSheet(QStringLiteral(
            "QPushButton{border-image:url(:/Skin/brelmond_maximum01.png);}"
            "QPushButton:hover,QPushButton:pressed{border-image:url(:/Skin/brelmond_maximum02.png);}"));
    }
}
