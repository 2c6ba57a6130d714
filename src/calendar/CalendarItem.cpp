/*
 * Builds the cell's widgets through the generated Ui object, which the destructor frees; the
 * accessors hand out the live child widgets, which stay owned by the cell.
 */
#include "calendar/CalendarItem.h"

#include "ui_CalendarItem.h"

CalendarItem::CalendarItem(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::CalendarItem)
{
    ui->setupUi(this);
}

CalendarItem::~CalendarItem()
{
    delete ui;
}

QLabel* CalendarItem::labelHeaderLeft() const
{
    return ui->labelHeaderLeft;
}

QLabel* CalendarItem::labelHeaderMiddle() const
{
    return ui->labelHeaderMiddle;
}

QLabel* CalendarItem::labelHeaderRight() const
{
    return ui->labelHeaderRight;
}

QListWidget* CalendarItem::listWidget() const
{
    return ui->listWidget;
}

#include "moc_CalendarItem.cpp"
