#pragma once
// Starts one-shot timers. The program uses Qt's timers; tests install a
// source that runs on virtual time, so a six-second close is checked without
// waiting six seconds.

#include <functional>

class QObject;

class TimerSource
{
public:
    virtual ~TimerSource();

    static TimerSource& instance();
    // nullptr restores Qt's timers. The caller keeps ownership.
    static void setInstance(TimerSource* source);

    // Calls fn once after ms milliseconds, unless context is gone by then.
    virtual void singleShot(int ms, QObject* context, std::function<void()> fn);
};
