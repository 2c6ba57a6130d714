// The compact mail card: geometry, painting of a selected row, and the
// presses on its icons in a real (offscreen) view.
#include <QAbstractItemModelTester>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTreeView>

#include "mail/mailList/MailItemDelegate.h"
#include "mail/mailList/MailListController.h"
#include "mail/mailList/MailSortFilterProxyModel.h"
#include "mailListFixture.h"

using namespace mailList;
using namespace mailListTest;

// Checks the card drawn for one mail, in three ways. The static layout function is compared with
// hand-computed rectangles, the delegate paints into an image whose pixels are read back, and a
// shown tree view receives mouse presses at points taken from that same layout. For the presses, a
// controller ties view, source model, proxy and delegate together. The press must then show up
// both as the delegate's signal and as the flags left in the source model.
Q_DECLARE_METATYPE(Qt::MouseButton)

class TestMailItemDelegate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(installEnglish()); }

    // The sender slot takes 8 pixels per character cell plus 3, up to 100. Wide characters take
    // two cells: "王伟 Lee" is 4 + 1 + 3 = 8 cells, so 67 pixels.
    void senderWidth_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<int>("width");
        QTest::newRow("ascii") << "Ann" << 8 * 3 + 3;
        QTest::newRow("CJK counts two") << QString::fromUtf8("王伟") << 8 * 4 + 3;
        QTest::newRow("mixed") << QString::fromUtf8("王伟 Lee") << 8 * 8 + 3;
        // This character is a surrogate pair in a QString. Counting each half as a wide character
        // would give 4 cells and 35 pixels instead of 19.
        QTest::newRow("outside the BMP counts two") << QString::fromUtf8("\xf0\x9f\x98\x80") << 8 * 2 + 3;
        // 27 characters would ask for 8 * 27 + 3 = 219 pixels.
        QTest::newRow("long name is cut at 100") << "Alexandra Montgomery-Smythe" << 100;
        QTest::newRow("empty") << "" << 3;
    }
    void senderWidth()
    {
        QFETCH(QString, sender);
        QFETCH(int, width);
        const MailItemDelegate::Layout l = MailItemDelegate::layout(QRect(0, 0, 300, 60), sender);
        QCOMPARE(l.sender.width(), width);
        // Uses x() + width() because QRect::right() is one pixel less, which would shift the
        // expected gap of 5.
        QCOMPARE(l.sender.left(), l.read.x() + l.read.width() + 5);
        // The attachment icon moves with the name: 5 pixels before the sender slot and 5 after it.
        // For "Ann" that is 5 + 27 + 5 = 37 pixels past the read icon.
        QCOMPARE(l.attach.x() - (l.read.x() + l.read.width()), 5 + width + 5);
    }

    void geometryAndSize()
    {
        // With a width of 301 and a height of 61, right() is 310 and bottom() is 160. The expected
        // values below are therefore written from 10 + 300 and 100 + 60. The offset origin also
        // exposes any position that forgets to add the row's own corner.
        const MailItemDelegate::Layout l = MailItemDelegate::layout(QRect(10, 100, 301, 61), "x");
        QCOMPARE(l.read, QRect(15, 108, 14, 14));
        QCOMPARE(l.star, QRect(15, 100 + 60 - 24, 14, 14));
        QCOMPARE(l.lock, QRect(10 + 300 - 21, 100 + 60 - 21, 16, 16));
        QCOMPARE(l.date, QRect(10 + 300 - 80, 105, 78, 20));
        QCOMPARE(l.subject, QRect(34, 135, 300 - 10 - 14, 20));
        TreeModel model(emptyHeaders());
        model.setReferenceDate(refDay());
        model.addMail(mail("a", "2020-01-06(Mon) 09:00:00"));
        MailItemDelegate delegate;
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 240, 10);
        // A group row is 33 high and a mail row 60. The width comes from the option, while its
        // height of 10 is ignored.
        QCOMPARE(delegate.sizeHint(option, model.index(0, ColCompact)), QSize(240, 33));
        QCOMPARE(delegate.sizeHint(option, model.index(0, ColCompact, model.index(0, 0))), QSize(240, 60));
    }

    void selectedRowIsFilledAndWhite()
    {
        TreeModel model(emptyHeaders());
        model.setReferenceDate(refDay());
        model.addMail(mail("a", "2020-01-06(Mon) 09:00:00", "Ann<ann@x.org>", "WWWWWWWW"));
        const QModelIndex row = model.index(0, ColCompact, model.index(0, 0));
        MailItemDelegate delegate;
        // Paints the row onto a white image of exactly one card, so that any pixel the delegate
        // leaves alone reads as white.
        auto render = [&](bool selected) {
            QImage image(300, 60, QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            QStyleOptionViewItem option;
            option.rect = image.rect();
            option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
            delegate.paint(&painter, option, row);
            return image;
        };
        const MailItemDelegate::Layout l = MailItemDelegate::layout(QRect(0, 0, 300, 60), "Ann");
        // Finds the lowest grey value in a rectangle. One dark glyph pixel is enough to lower it,
        // so the check does not depend on where the font puts its strokes.
        auto darkest = [&](const QImage& image, const QRect& r) {
            int v = 255;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    v = qMin(v, qGray(image.pixel(x, y)));
            return v;
        };
        const QImage selected = render(true);
        const QImage plain = render(false);
        // The point (150, 29) lies in the gap between the date slot, which ends at y 24, and the
        // subject, which starts at y 35. It is also far right of the short sender, so only the
        // row's background can show there.
        QCOMPARE(QColor(selected.pixel(150, 29)), QColor("#93acc1"));
        QCOMPARE(QColor(plain.pixel(150, 29)), QColor(Qt::white));
        QVERIFY2(darkest(plain, l.subject) < 80, "the subject is drawn in black");
        // The fill has a grey value of 166, so nothing in the subject may go below 161. White text
        // blended into the fill only gets lighter than it, while black text would fall far below.
        QVERIFY2(darkest(selected, l.subject) >= qGray(QColor("#93acc1").rgb()) - 5, "selected text is white");
        QCOMPARE(QColor(plain.pixel(150, 59)), QColor("#dcdcdc"));   // separator
    }

    // A date wider than its slot grows to the left instead of losing its start.
    void longDateIsNotCut()
    {
        TreeModel model(emptyHeaders());
        model.setReferenceDate(refDay());
        model.addMail(mail("a", "2019-01-05(Sat) 09:00:00", "Ann<ann@x.org>", "S"));
        const QModelIndex row = model.index(0, ColCompact, model.index(0, 0));
        // Makes sure the model really supplies the long form with year and time, since a shorter
        // text would leave nothing to overflow.
        QCOMPARE(row.data().toMap().value("Date").toString(), QStringLiteral("2019-01-05 09:00"));
        MailItemDelegate delegate;
        QImage image(300, 60, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            // The inner block destroys the painter, and so ends painting, before the image is
            // read.
            QPainter painter(&image);
            QStyleOptionViewItem option;
            option.rect = image.rect();
            option.state = QStyle::State_Enabled;
            delegate.paint(&painter, option, row);
        }
        const MailItemDelegate::Layout l = MailItemDelegate::layout(image.rect(), "Ann");
        // Has to match the font the delegate uses for the date, or the computed overflow would not
        // describe what was painted.
        QFont font(QStringLiteral("Microsoft Yahei"));
        font.setPointSize(10);
        font.setBold(true);
        const int textWidth = QFontMetrics(font).horizontalAdvance(QStringLiteral("2019-01-05 09:00"));
        // Font metrics differ between machines. Where the text fits into the 78 pixels there is no
        // overflow to look for, so the test is skipped rather than failed.
        if (textWidth <= l.date.width())
            QSKIP("the date fits its slot with this font");
        int darkest = 255;
        // Scans only the strip the overflow should cover. The slot starts at x 219, so a text 110
        // pixels wide would need the 32 columns from 187 to 218. If the date were cut at the slot,
        // they would stay white.
        for (int y = l.date.top(); y <= l.date.bottom(); ++y)
            for (int x = l.date.left() - (textWidth - l.date.width()); x < l.date.left(); ++x)
                darkest = qMin(darkest, qGray(image.pixel(x, y)));
        QVERIFY2(darkest < 128, "the start of the date is drawn left of the slot");
    }

    void press_data()
    {
        QTest::addColumn<QString>("row");        // which mail
        QTest::addColumn<QString>("target");     // read, star, lock, text
        // QFETCH needs a metatype for this column, which the declaration at the top of the file
        // provides.
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QString>("signal");     // read, star, lock or empty
        QTest::addColumn<bool>("previous");
        QTest::addColumn<QString>("flags");      // read/star/lock after, "rsl" letters set

        const Qt::MouseButton left = Qt::LeftButton;
        // "unread": not read, not starred; "read": read and starred;
        // "lockable": encrypted, unlocked; "locked": encrypted, locked, read.
        QTest::newRow("read icon of unread") << "unread" << "read" << left << "read" << false << "r";
        // Toggling one flag must leave the other alone: the mail loses "r" and keeps its star.
        QTest::newRow("read icon of read") << "read" << "read" << left << "read" << true << "s";
        QTest::newRow("star icon") << "unread" << "star" << left << "star" << false << "s";
        QTest::newRow("star icon of starred") << "read" << "star" << left << "star" << true << "r";
        QTest::newRow("text of unread marks read") << "unread" << "text" << left << "read" << false << "r";
        // Pressing the text only ever sets read; unlike the icon it does not toggle it back, so no
        // signal is sent and both flags stay.
        QTest::newRow("text of read: nothing") << "read" << "text" << left << "" << false << "rs";
        // The signal carries the current lock state, but the flag in the model does not change
        // with the press.
        QTest::newRow("lock icon only asks") << "lockable" << "lock" << left << "lock" << false << "";
        QTest::newRow("lock icon of locked only asks") << "locked" << "lock" << left << "lock" << true << "rl";
        QTest::newRow("lock icon of unlockable: nothing") << "unread" << "lock" << left << "" << false << "";
        QTest::newRow("right press on read icon: nothing") << "unread" << "read" << Qt::RightButton << "" << false << "";
        QTest::newRow("right press on text: nothing") << "unread" << "text" << Qt::RightButton << "" << false << "";
    }
    void press()
    {
        QFETCH(QString, row);
        QFETCH(QString, target);
        QFETCH(Qt::MouseButton, button);
        QFETCH(QString, signal);
        QFETCH(bool, previous);
        QFETCH(QString, flags);

        // The view is declared first so that it is destroyed last, after the controller and the
        // tester that use it.
        QTreeView view;
        MailListController list(&view, nullptr);
        QAbstractItemModelTester tester(list.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        TreeModel* model = list.model();
        model->setReferenceDate(QDate::currentDate());
        // Reference date and mail date both come from the current day, so the mail lands in the
        // first group whenever the test runs.
        const QString today = operateDB::formatMailDate(QDateTime(QDate::currentDate(), QTime(9, 0)));
        mail_message m = mail(row, today, "Ann<ann@x.org>", "Subject");
        m.bMailReadFlag = row == "read" || row == "locked";
        m.bMailStarFlag = row == "read";
        m.bMailIsEncrypt = row == "lockable" || row == "locked";
        // The "||" binds tighter than "?:", so "unread" gets an attachment name without being
        // encrypted. Its lock icon must still do nothing, which shows that the name alone is not
        // enough.
        m.qstrMailEncryptedAttachName = m.bMailIsEncrypt || row == "unread" ? QStringLiteral("enc") : QString();
        m.bMailIsLock = row == "locked";
        model->addMail(m);
        view.resize(300, 400);
        // 300 is narrow enough for the compact layout, the one that uses this delegate.
        list.applyListWidth(300);
        list.refreshAllGroups();
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(view.itemDelegate() == list.itemDelegate());

        const QModelIndex proxyRow = list.proxy()->index(0, ColCompact, list.proxy()->index(0, 0));
        const QRect rect = view.visualRect(proxyRow);
        // A row inside a collapsed group has no visible rectangle, so this also proves that
        // refreshing the groups opened them.
        QVERIFY(rect.height() >= 60);
        const MailItemDelegate::Layout l = MailItemDelegate::layout(rect, "Ann");
        QPoint at;
        if (target == "read")
            at = l.read.center();
        else if (target == "star")
            at = l.star.center();
        else if (target == "lock")
            at = l.lock.center();
        else
            at = l.subject.center();

        QSignalSpy readSpy(list.itemDelegate(), &MailItemDelegate::signalChangeReadState);
        QSignalSpy starSpy(list.itemDelegate(), &MailItemDelegate::signalChangeStarState);
        QSignalSpy lockSpy(list.itemDelegate(), &MailItemDelegate::signalChangeLockState);
        // Goes to the viewport because visualRect, and so the point derived from it, is in
        // viewport coordinates.
        QTest::mousePress(view.viewport(), button, Qt::NoModifier, at);

        QSignalSpy* spies[] = {&readSpy, &starSpy, &lockSpy};
        const char* names[] = {"read", "star", "lock"};
        for (int i = 0; i < 3; ++i) {
            // An empty expected signal equals none of the names, so all three spies must then have
            // stayed silent.
            if (signal == names[i]) {
                QCOMPARE(spies[i]->count(), 1);
                // The mail was created with the row name as its id, so the first argument can be
                // compared with it. The second is the state before the press.
                QCOMPARE(spies[i]->at(0).at(0).toString(), row);
                QCOMPARE(spies[i]->at(0).at(1).toBool(), previous);
            } else {
                QCOMPARE(spies[i]->count(), 0);
            }
        }
        // Reads the flags from the source model, to catch a signal sent without the matching
        // change.
        const QModelIndex g = model->index(0, 0);
        QCOMPARE(model->index(0, ColRead, g).data().toBool(), flags.contains('r'));
        QCOMPARE(model->index(0, ColStar, g).data().toBool(), flags.contains('s'));
        QCOMPARE(model->index(0, ColLockFlag, g).data().toBool(), flags.contains('l'));
    }
};

QTEST_MAIN(TestMailItemDelegate)
#include "tst_mailItemDelegate.moc"
