#pragma once
// Shared set-up of the dialog widget tests.

#include "public/installPaths.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPoint>
#include <QResource>
#include <QTranslator>
#include <QWidget>

namespace widgettest {

// The skin images come from image.dll beside the test, as in the program.
inline bool registerSkin()
{
    return QResource::registerResource(installPath(QStringLiteral("image.dll")));
}

inline bool loadLanguage(QTranslator& translator, const QString& lang)
{
    return translator.load(installPath(QStringLiteral("language/%1").arg(lang)));
}

// A press at `from`, moves while the left button is held, and the release,
// all in global coordinates, delivered to the window itself.
inline void drag(QWidget* window, const QPoint& from, const QList<QPoint>& moves, const QPoint& release)
{
    auto send = [window](QEvent::Type type, const QPoint& global, Qt::MouseButton button,
                         Qt::MouseButtons buttons) {
        const QPointF local = window->mapFromGlobal(global);
        QMouseEvent event(type, local, local, global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(window, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (const QPoint& p : moves)
        send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, release, Qt::LeftButton, Qt::NoButton);
}

} // namespace widgettest
