#pragma once
// Shared set-up of the main-window tests: skin, fonts, an isolated data
// folder, the tray seam, and running the event loop to see whether the
// program would quit.

#include "public/constants.h"
#include "public/fontSubstitutes.h"
#include "public/installPaths.h"
#include "public/timerSource.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QResource>
#include <QSettings>
#include <QTimer>

#include <functional>
#include <vector>

namespace mainwindowtest {

inline bool setUpGui(const QString& dataFolder)
{
    appDataPath = dataFolder;
    QDir().mkpath(dataFolder + QStringLiteral("/tmp"));
    installDialogFontSubstitutes();
    return QResource::registerResource(installPath(QStringLiteral("image.dll")));
}

inline void writeConfig(const QString& key, const QVariant& value)
{
    QSettings ini(appDataPath + QStringLiteral("/config.ini"), QSettings::IniFormat);
    if (value.isValid())
        ini.setValue(key, value);
    else
        ini.remove(key);
}

// Runs the event loop with `action` as its first step. True when the
// application quit (the loop ended with 0 on its own); a loop still running
// after the grace time is ended by the helper and counts as no quit.
inline bool quitsWhile(const std::function<void()>& action, int graceMs = 300)
{
    bool ended = false;
    QTimer::singleShot(0, qApp, action);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, [&ended] {
        ended = true;
        QCoreApplication::exit(77);
    });
    guard.start(graceMs);
    const int code = QApplication::exec();
    return !ended && code == 0;
}

// One-shot timers on virtual time.
class VirtualTimers : public TimerSource
{
public:
    void singleShot(int ms, QObject* context, std::function<void()> fn) override
    {
        pending.push_back({now + ms, QPointer<QObject>(context), std::move(fn)});
    }
    // Moves the clock forward and runs what fell due, in order.
    void advance(int ms)
    {
        now += ms;
        for (size_t i = 0; i < pending.size(); ++i) {
            if (pending[i].due <= now && pending[i].fn) {
                auto fn = std::move(pending[i].fn);
                pending[i].fn = nullptr;
                if (pending[i].context)
                    fn();
            }
        }
    }
    qint64 now = 0;

private:
    struct Timer {
        qint64 due;
        QPointer<QObject> context;
        std::function<void()> fn;
    };
    std::vector<Timer> pending;
};

} // namespace mainwindowtest
