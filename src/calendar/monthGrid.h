#pragma once
// The calendar page's month grid without widgets: which date each of the
// 42 cells shows, and how wheel turns become month steps.

#include <QDate>
#include <QVector>

namespace monthGrid {

constexpr int rows = 6;
constexpr int columns = 7;
constexpr int cells = rows * columns;

// The 42 dates shown for a month, weeks from Sunday to Saturday. The first
// cell is the Sunday before the 1st, a whole week earlier when the 1st is
// itself a Sunday, so the first row always holds days of the month before
// (as the mini calendar shows it). Empty for an invalid month.
QVector<QDate> monthTable(int year, int month);

// Sums wheel deltas (120 a notch, positive away from the user) into month
// steps: one step for every full 240 in one direction, the remainder kept;
// a turn the other way starts the sum afresh, so a notch up and a notch
// down move nothing. Small deltas of smooth-scrolling devices add up the
// same way.
class WheelSteps
{
public:
    static constexpr int deltaPerStep = 240;

    // The months to move for this delta: negative back, positive forward
    // (turning down, a negative delta, moves forward).
    int add(int delta);
    void reset() { sum = 0; }
    int pending() const { return sum; }

private:
    int sum = 0;
};

} // namespace monthGrid
