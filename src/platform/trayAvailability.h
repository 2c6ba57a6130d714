#pragma once

namespace platform {

// Whether the desktop shows a system tray. Many desktops, and the offscreen
// platform, have none; hiding a window "to the tray" there would strand it.
class TrayAvailability
{
public:
    static bool isAvailable();
    // Tests decide; reset() asks the desktop again.
    static void setAvailable(bool available);
    static void reset();
};

} // namespace platform
