#pragma once
#include <QUrl>

#include <functional>

namespace platform {

// Opens a file or web address with the desktop's handler (xdg-open and
// friends get an argument list, never a shell line). Tests install a handler
// so nothing is started.
class UrlOpener
{
public:
    using Handler = std::function<bool(const QUrl&)>;

    static bool open(const QUrl& url);
    // An empty handler restores the desktop.
    static void setHandler(Handler handler);
};

} // namespace platform
