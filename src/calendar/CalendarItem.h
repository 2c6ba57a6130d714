#pragma once
// One day cell of the calendar page's month grid: a header of three labels
// (day number, a coloured middle, the lunar or festival text) over the
// day's appointment list. The cell has no logic of its own; the page fills,
// styles and watches it through the accessors.

#include <QWidget>

class QLabel;
class QListWidget;

namespace Ui {
class CalendarItem;
}

class CalendarItem : public QWidget
{
    Q_OBJECT

public:
    explicit CalendarItem(QWidget* parent = nullptr);
    ~CalendarItem() override;

    QLabel* labelHeaderLeft() const;
    QLabel* labelHeaderMiddle() const;
    QLabel* labelHeaderRight() const;
    QListWidget* listWidget() const;

private:
    Ui::CalendarItem* ui;
};
