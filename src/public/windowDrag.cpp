/*
 * Moves a window by filtering its mouse events. A press stores the global position in
 * lastMousePos; each later step shifts the window by the distance from there.
 */
#include "public/windowDrag.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

WindowDrag* WindowDrag::install(QWidget* window)
{
    return new WindowDrag(window);
}

WindowDrag::WindowDrag(QWidget* w) : QObject(w), window(w)
{
    w->installEventFilter(this);
}

bool WindowDrag::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            lastMousePos = static_cast<QMouseEvent*>(event)->globalPos();
            break;
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->buttons() != Qt::NoButton)
                dragTo(e->globalPos());
            break;
        }
        case QEvent::MouseButtonRelease:
            dragTo(static_cast<QMouseEvent*>(event)->globalPos());
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowDrag::dragTo(const QPoint& globalPos)
{
    // From (100,100) to (107,96) the window moves by 7 and -4. Global positions are needed because
    // local ones shift with the window.
    window->move(window->pos() + (globalPos - lastMousePos));
    // Without this the next step would add the same distance again.
    lastMousePos = globalPos;
}

#include "moc_windowDrag.cpp"
