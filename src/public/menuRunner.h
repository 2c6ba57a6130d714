#pragma once
// Runs a pop-up menu. The program execs it at a point on the screen; tests
// install a handler that stands in for the user and the menu's own loop, so
// a menu is looked at and chosen from without a nested event loop.

#include <QPoint>

#include <functional>

class QAction;
class QMenu;

class MenuRunner
{
public:
    // Gets the menu ready to run; does what the user's choice would do
    // (typically trigger one entry) and returns that entry, or nullptr for
    // a menu closed without a choice.
    using Handler = std::function<QAction*(QMenu* menu)>;

    // Runs menu at the global position pos and returns the chosen entry,
    // already triggered, or nullptr. The caller keeps the menu.
    static QAction* exec(QMenu* menu, const QPoint& pos);
    // An empty handler restores exec().
    static void setHandler(Handler handler);
};
