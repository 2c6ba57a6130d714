#pragma once
// The screen capture's overlay: covers the primary screen with the picture
// of the screen taken just before it appeared, under a light veil, and
// lets the user drag a rectangle with the left button. On release it hides
// and says so; the compose window then cuts the rectangle out of the same
// picture, so the overlay itself can never be in the capture. Esc hides it
// with no rectangle.

#include <QMainWindow>
#include <QPixmap>
#include <QPoint>
#include <QRect>

namespace Ui {
class TransparentWindow;
}

class TransparentWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit TransparentWindow(QWidget* parent = nullptr);
    ~TransparentWindow() override;

    // The screen as it was before the overlay showed (device pixels); a
    // white field until set.
    void setScreenPicture(const QPixmap& picture);
    QPixmap screenPicture() const { return m_background; }
    // The part of the screen picture under a rectangle of overlay
    // coordinates (the picture may have more pixels than the overlay has
    // device-independent ones).
    QPixmap cut(const QRect& overlayRect) const;
    // The rectangle between the two corners in overlay coordinates; empty
    // when they share a row or a column.
    static QRect selectionRect(const QPoint& start, const QPoint& end);
    // The last drag's rectangle; empty after a click, a straight line or
    // Esc.
    QRect selection() const;
    bool isSelecting() const { return m_selecting; }

signals:
    void WindowClosed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // cut()'s rectangle in the picture's pixels.
    QRect sourceRect(const QRect& overlayRect) const;
    void finish();

    Ui::TransparentWindow* ui;
    QPixmap m_background;
    QSize m_screenSize;   // the primary screen, device-independent pixels
    QPoint m_start;
    QPoint m_end;
    bool m_selecting = false;
    bool m_cancelled = false;
};
