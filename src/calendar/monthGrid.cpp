/*
 * Works out the dates of a month page by date arithmetic and turns wheel deltas into month steps
 * through a running sum; the two parts share only the namespace.
 */
#include "calendar/monthGrid.h"

namespace monthGrid {

QVector<QDate> monthTable(int year, int month)
{
    const QDate first(year, month, 1);
    if (!first.isValid())
        return {};
    // dayOfWeek: Monday 1 ... Sunday 7; days back to the Sunday before.
    int back = first.dayOfWeek() % 7;
    if (back == 0)
        back = 7;
    const QDate start = first.addDays(-back);
    QVector<QDate> table;
    table.reserve(cells);
    for (int i = 0; i < cells; ++i)
        table.append(start.addDays(i));
    return table;
}

int WheelSteps::add(int delta)
{
    if (delta == 0)
        return 0;
    // With 120 pending, a delta of -120 leaves -120, not 0.
    if ((delta > 0) != (sum > 0) && sum != 0)
        sum = 0;
    sum += delta;
    int steps = 0;
    while (sum >= deltaPerStep) {
        sum -= deltaPerStep;
        --steps;
    }
    while (sum <= -deltaPerStep) {
        sum += deltaPerStep;
        ++steps;
    }
    return steps;
}

} // namespace monthGrid
