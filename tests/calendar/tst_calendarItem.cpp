// The day cell: its parts by name, their sizes, and the focus and
// context-menu policies the page relies on.

#include "calendar/CalendarItem.h"

#include <QLabel>
#include <QListWidget>
#include <QtTest>

class tst_CalendarItem : public QObject
{
    Q_OBJECT

private slots:
    void partsSizesAndPolicies();
};

void tst_CalendarItem::partsSizesAndPolicies()
{
    CalendarItem item;
    QCOMPARE(item.objectName(), QStringLiteral("CalendarItem"));
    QCOMPARE(item.minimumSize(), QSize(100, 100));
    QCOMPARE(item.size(), QSize(100, 100));
    QCOMPARE(item.focusPolicy(), Qt::WheelFocus);
    // A name given by the form that places the cell stays.
    QWidget grid;
    auto* named = new CalendarItem(&grid);
    named->setObjectName(QStringLiteral("calendarItem10"));
    QCOMPARE(grid.findChild<CalendarItem*>(QStringLiteral("calendarItem10")), named);

    // The accessors are the named parts.
    QCOMPARE(item.labelHeaderLeft(), item.findChild<QLabel*>(QStringLiteral("labelHeaderLeft")));
    QCOMPARE(item.labelHeaderMiddle(), item.findChild<QLabel*>(QStringLiteral("labelHeaderMiddle")));
    QCOMPARE(item.labelHeaderRight(), item.findChild<QLabel*>(QStringLiteral("labelHeaderRight")));
    QCOMPARE(item.listWidget(), item.findChild<QListWidget*>(QStringLiteral("listWidget")));

    item.resize(160, 120);
    item.show();
    QVERIFY(QTest::qWaitForWindowExposed(&item));
    QCOMPARE(item.labelHeaderLeft()->size(), QSize(25, 20));
    QCOMPARE(item.labelHeaderRight()->size(), QSize(45, 20));
    QCOMPARE(item.labelHeaderMiddle()->minimumSize(), QSize(40, 20));
    QCOMPARE(item.labelHeaderMiddle()->width(), 160 - 25 - 45);   // the free width
    QCOMPARE(item.listWidget()->minimumSize(), QSize(100, 80));
    QCOMPARE(item.listWidget()->geometry(), QRect(0, 20, 160, 100));
    QVERIFY(item.labelHeaderRight()->alignment() & Qt::AlignRight);
    QCOMPARE(item.listWidget()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(item.listWidget()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    const QList<QWidget*> parts{item.labelHeaderLeft(), item.labelHeaderMiddle(), item.labelHeaderRight(),
                                item.listWidget()};
    for (QWidget* part : parts) {
        QCOMPARE(part->focusPolicy(), Qt::WheelFocus);
        QCOMPARE(part->contextMenuPolicy(), Qt::CustomContextMenu);
        // A right click is reported, not handled by the part (on a list
        // it arrives at the viewport).
        QSignalSpy menu(part, &QWidget::customContextMenuRequested);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5));
        QWidget* target = part == item.listWidget() ? item.listWidget()->viewport() : part;
        QApplication::sendEvent(target, &event);
        QVERIFY2(menu.count() == 1, qPrintable(part->objectName()));
    }
    QVERIFY(item.labelHeaderLeft()->text().isEmpty());
    QVERIFY(item.labelHeaderRight()->text().isEmpty());
}

QTEST_MAIN(tst_CalendarItem)
#include "tst_calendarItem.moc"
