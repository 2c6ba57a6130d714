/*
 * Returns the moment a test has set while that is valid, otherwise the system time.
 */
#include "public/clock.h"

namespace {
QDateTime& fixedMoment()
{
    static QDateTime moment;
    return moment;
}
} // namespace

QDateTime Clock::now()
{
    return fixedMoment().isValid() ? fixedMoment() : QDateTime::currentDateTime();
}

void Clock::setNowForTests(const QDateTime& moment)
{
    fixedMoment() = moment;
}
