#include "platform/urlOpener.h"

#include <QDesktopServices>
#include <QtDebug>

namespace platform {

namespace {
UrlOpener::Handler& handler()
{
    static UrlOpener::Handler h;
    return h;
}
} // namespace

bool UrlOpener::open(const QUrl& url)
{
    if (handler())
        return handler()(url);
    const bool ok = QDesktopServices::openUrl(url);
    if (!ok)
        qDebug() << "the desktop could not open" << url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    return ok;
}

void UrlOpener::setHandler(Handler h)
{
    handler() = std::move(h);
}

} // namespace platform
