/*
 * Hands out the installed timer source, or a shared default that forwards to QTimer.
 */
#include "public/timerSource.h"

#include <QTimer>

namespace {
TimerSource*& installed()
{
    static TimerSource* source = nullptr;
    return source;
}
} // namespace

TimerSource::~TimerSource() = default;

TimerSource& TimerSource::instance()
{
    static TimerSource qtTimers;
    return installed() ? *installed() : qtTimers;
}

void TimerSource::setInstance(TimerSource* source)
{
    // Only the pointer is kept: reset it with nullptr before the source is destroyed.
    installed() = source;
}

void TimerSource::singleShot(int ms, QObject* context, std::function<void()> fn)
{
    QTimer::singleShot(ms, context, std::move(fn));
}
