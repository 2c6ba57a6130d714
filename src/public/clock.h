#pragma once
// The local wall clock. The program reads the system's; tests set a fixed
// moment, so a rule about "60 seconds ago" or "yesterday" is checked at any
// time of day.

#include <QDateTime>

class Clock
{
public:
    static QDateTime now();
    // An invalid moment restores the system clock.
    static void setNowForTests(const QDateTime& moment);
};
