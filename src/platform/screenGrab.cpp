/*
 * Takes a picture of a whole screen through the window system, unless an installed handler
 * supplies one; the handler is asked first, even for a null screen.
 */
#include "platform/screenGrab.h"

#include <QScreen>
#include <QtDebug>

namespace platform {

namespace {
ScreenGrab::Handler& handler()
{
    static ScreenGrab::Handler h;
    return h;
}
} // namespace

QPixmap ScreenGrab::grab(QScreen* screen)
{
    if (handler())
        return handler()(screen);
    if (!screen)
        return QPixmap();
    // Window 0 with no extent: the whole of that screen.
    const QPixmap picture = screen->grabWindow(0);
    // Logged only: the null picture still goes back, so callers must check for it.
    if (picture.isNull())
        qDebug() << "the window system gave no picture of the screen" << screen->name();
    return picture;
}

void ScreenGrab::setHandler(Handler h)
{
    handler() = std::move(h);
}

} // namespace platform
