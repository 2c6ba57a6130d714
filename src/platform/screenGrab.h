#pragma once
#include <QPixmap>

#include <functional>

class QScreen;

namespace platform {

// A picture of what a screen shows now, in device pixels. The screen
// capture takes it before its overlay appears; tests install a handler that
// hands back a known picture.
class ScreenGrab
{
public:
    using Handler = std::function<QPixmap(QScreen* screen)>;

    static QPixmap grab(QScreen* screen);
    // An empty handler restores the window system's grab.
    static void setHandler(Handler handler);
};

} // namespace platform
