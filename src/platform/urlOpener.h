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

    // A mailto: address goes on with its recipients and only the to, cc,
    // subject and body fields of its query (see forDesktop).
    static bool open(const QUrl& url);
    // What open hands over: the URL itself, or for mailto: the addresses
    // and the to, cc, subject and body fields, each as it was written, in
    // their order; every other field (attach, attachment, bcc, headers the
    // mail program would add) is dropped, and so is the fragment.
    static QUrl forDesktop(const QUrl& url);
    // An empty handler restores the desktop.
    static void setHandler(Handler handler);
};

} // namespace platform
