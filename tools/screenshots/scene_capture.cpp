// The screen-capture overlay over a drawn desktop, before and while a
// region is dragged.

#include "scenes.h"

#include "screenshot/TransparentWindow.h"

#include <QApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>

namespace shots {

namespace {

// A made-up desktop for the overlay to show: two windows on a gradient.
QPixmap captureDesktop(const QSize& size)
{
    // A new pixmap has undefined content; the gradient fill covers all of it before anything else
    // is drawn.
    QPixmap desktop(size);
    QPainter p(&desktop);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor(40, 90, 160));
    sky.setColorAt(1, QColor(120, 170, 210));
    p.fillRect(desktop.rect(), sky);
    const struct { QRect frame; QColor colour; } windows[] = {
        {QRect(60, 50, 420, 300), QColor(250, 250, 250)},
        {QRect(330, 220, 400, 300), QColor(236, 242, 248)},
    };
    // Drawn in array order, so the second window overlaps the first.
    for (const auto& w : windows) {
        p.fillRect(w.frame, w.colour);
        p.fillRect(QRect(w.frame.topLeft(), QSize(w.frame.width(), 28)), QColor(45, 81, 152));
        p.setPen(QColor(120, 120, 120));
        // The right ends step back by 0, 50 and 100 pixels in turn, which looks like ragged text.
        // In the first window they fall at x 439, 389 and 339.
        for (int line = 0; line < 8; ++line)
            p.drawLine(w.frame.left() + 20, w.frame.top() + 60 + line * 26, w.frame.right() - 40 - (line % 3) * 50,
                       w.frame.top() + 60 + line * 26);
    }
    return desktop;
}

} // namespace

void captureOverlay()
{
    QPointer<TransparentWindow> overlay = new TransparentWindow(nullptr);
    // The picture has the size of the overlay's screen, so it fills the full-screen window. It is
    // set before the window is first shown.
    overlay->setScreenPicture(captureDesktop(overlay->screen()->geometry().size()));
    overlay->setWindowFlags(Qt::FramelessWindowHint);
    overlay->showFullScreen();
    save(overlay, QStringLiteral("capture_overlay"));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(180, 140), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(overlay, &press);
    // A move reports no changed button but the left one as held, which is how Qt describes a drag.
    // It spans 380 by 260 pixels, and no release follows, so the selection is still in progress
    // when pictured.
    QMouseEvent move(QEvent::MouseMove, QPointF(560, 400), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(overlay, &move);
    save(overlay, QStringLiteral("capture_overlay_selecting"));
    delete overlay.data();
}

} // namespace shots
