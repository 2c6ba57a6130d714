#pragma once
#include <QString>
#include <QStringList>

#include <functional>

namespace platform {

// Shows a file in its folder with the desktop's file manager, the file
// selected where the manager can do that. Programs get argument lists,
// never a shell line. Tests install a handler so nothing is started.
class FileReveal
{
public:
    using Handler = std::function<bool(const QString& nativePath)>;

    static bool reveal(const QString& nativePath);
    // The file manager's ShowItems call as dbus-send arguments: the file
    // as one percent-encoded file URL.
    static QStringList showItemsArguments(const QString& nativePath);
    // An empty handler restores the desktop.
    static void setHandler(Handler handler);
};

} // namespace platform
