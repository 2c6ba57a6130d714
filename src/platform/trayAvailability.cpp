/*
 * Answers whether there is a tray from a forced value if one is set, and otherwise from Qt, which
 * is asked anew on each call.
 */
#include "platform/trayAvailability.h"

#include <QSystemTrayIcon>

namespace platform {

namespace {
int& forced()   // -1 ask the desktop, 0 no, 1 yes
{
    static int value = -1;
    return value;
}
} // namespace

bool TrayAvailability::isAvailable()
{
    if (forced() >= 0)
        return forced() == 1;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayAvailability::setAvailable(bool available)
{
    forced() = available ? 1 : 0;
}

void TrayAvailability::reset()
{
    forced() = -1;
}

} // namespace platform
