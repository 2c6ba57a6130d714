#pragma once
// Move and resize of a frameless window by the mouse, one implementation for
// the main window, the compose window and the viewers. A window keeps one
// FramelessFrame, forwards its three mouse handlers to it and calls the base
// handler when the frame says so. Only the edge margin differs per window.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <Qt>

class QMouseEvent;
class QWidget;

class FramelessFrame
{
public:
    // Zone of the window the pointer was last found in.
    enum Region {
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

    explicit FramelessFrame(int margin) : m_margin(margin) {}

    // The zone of a global point for a window whose first and last pixels
    // are topLeft and bottomRight (inclusive, global); every band is
    // margin + 1 pixels wide, corners win over edges.
    static Region regionAt(const QPoint& topLeft, const QPoint& bottomRight, const QPoint& global, int margin);
    static Qt::CursorShape cursorFor(Region region);
    // The window rectangle (inclusive pixels) after a resize step in region
    // with the pointer at global. The top and left edges move only while
    // the window stays larger than its minimum; the other edges follow the
    // pointer and leave the bound to the toolkit.
    static QRect resized(Region region, const QRect& current, const QPoint& global, const QSize& minimum);

    // The window's handlers call these. Each returns true when the
    // toolkit's default handling should follow. move() sets *resizedNow
    // when it changed the geometry (the compose window lays out its title
    // buttons then).
    bool press(QWidget* window, QMouseEvent* event);
    bool move(QWidget* window, QMouseEvent* event, bool* resizedNow = nullptr);
    bool release(QWidget* window, QMouseEvent* event);
    // The pointer left the border for a child: back to no region.
    void leaveBorder(QWidget* window);
    // Finds the region for a global point and sets the window's pointer.
    void updateRegion(QWidget* window, const QPoint& global);
    // The title bar's maximize button: maximizes or restores the window and
    // shows the button's picture for what a next press does.
    static void toggleMaximized(QWidget* window, QWidget* button);

    Region region() const { return m_region; }
    bool pressed() const { return m_pressed; }
    int margin() const { return m_margin; }

private:
    int m_margin;
    bool m_pressed = false;
    QPoint m_dragOffset;   // global press point minus the frame's top-left
    Region m_region = None;
};
