/*
 * Routes menus through one process-wide handler slot, falling back to QMenu::exec while it is
 * empty.
 */
#include "public/menuRunner.h"

#include <QMenu>

namespace {
MenuRunner::Handler& handler()
{
    static MenuRunner::Handler h;
    return h;
}
} // namespace

QAction* MenuRunner::exec(QMenu* menu, const QPoint& pos)
{
    // Tested before the handler, so a handler never receives null.
    if (!menu)
        return nullptr;
    if (handler())
        return handler()(menu);
    return menu->exec(pos);
}

void MenuRunner::setHandler(Handler h)
{
    handler() = std::move(h);
}
