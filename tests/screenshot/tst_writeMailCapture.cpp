// The screen capture on a virtual X display: the screen is taken before
// the overlay shows, the dragged rectangle (in any direction) is cut out of
// that picture and inserted as a PNG of the data folder's "tmp"; a click,
// a straight line or Esc insert nothing; the real grab never holds the
// overlay.

#include "mail/compose/fields/fieldsSupport.h"

#include "screenshot/TransparentWindow.h"
#include "mail/compose/WriteMail.h"
#include "platform/screenGrab.h"
#include "public/clock.h"
#include "public/scriptLiteral.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QToolButton>

namespace {

// The account that initTestCase sets up and that the WriteMail windows of this suite are opened
// with.
const QString anna = QStringLiteral("anna@example.org");

// A picture in which every pixel tells where it is.
QRgb knownPixel(int x, int y)
{
    // Red and green hold x and y modulo 256, blue holds the numbers of the 256-pixel blocks. Pixel
    // (300, 260) gives red 44, green 4 and blue 1 * 16 + 1 = 17. Two places share a colour only on
    // a screen of more than 4096 pixels in one direction, so a cut that is off by a single pixel
    // is noticed.
    return qRgb(x % 256, y % 256, ((x / 256) * 16 + y / 256) % 256);
}

QPixmap knownScreen(const QSize& size)
{
    // RGB32 has no transparency, so the colours read back from the saved PNG can be compared as
    // whole QRgb values, alpha included.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, knownPixel(x, y));
    return QPixmap::fromImage(image);
}

// Goes through the application's top-level widgets instead of asking a WriteMail, so it also finds
// an overlay that no test holds a pointer to. A hidden overlay does not count.
bool anOverlayIsVisible()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TransparentWindow*>(w) && w->isVisible())
            return true;
    return false;
}

// Takes a position local to the widget and works out the global one. `button` is the one that
// changed, `buttons` are those held after the event. sendEvent delivers at once, so the widget has
// handled the event when this returns.
void mouse(QWidget* w, QEvent::Type type, const QPoint& pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The move goes through the midpoint first: from (300, 260) to (590, 430) that is (445, 345). The
// release has to stay the last event, because the overlay may be gone after it and must not be
// touched again.
void drag(QWidget* overlay, const QPoint& from, const QPoint& to)
{
    mouse(overlay, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    mouse(overlay, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    mouse(overlay, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    mouse(overlay, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

} // namespace

// Most tests open a compose window with open(), press its capture button with startCapture() and
// drag over the overlay. They then look at the two results of a capture: the scripts recorded by
// the silent editor surface and the files in "tmp". init() replaces the screen grab with
// knownScreen() and stops the clock, which makes both pixels and file names predictable. The last
// test takes that replacement away and works on the real screen.
class tst_WriteMailCapture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void selectionRect_data();
    void selectionRect();
    void captureInsertsTheDraggedRectangle_data();
    void captureInsertsTheDraggedRectangle();
    void noRectangleInsertsNothing_data();
    void noRectangleInsertsNothing();
    void eachCaptureGetsItsOwnFile();
    void overlayGoesWithTheWindow();
    void realGrabHoldsTheScreenNotTheOverlay();

private:
    WriteMail* open();
    TransparentWindow* startCapture(WriteMail* w);
    // The cast holds only because the factory set in initTestCase() makes every editor surface a
    // SilentSurface.
    fieldsTest::SilentSurface* surface(WriteMail* w) const
    {
        return static_cast<fieldsTest::SilentSurface*>(w->editorSurface());
    }

    QTemporaryDir data;
    // Guarded pointers, so that cleanup() can delete what is left even when a test has deleted its
    // window itself.
    QList<QPointer<WriteMail>> windows;
    int grabs = 0;
    // Stays true once a grab has seen a visible overlay, until init() clears it.
    bool overlaySeenAtGrab = false;
    // The milliseconds matter: they are the last three digits of the expected file names.
    const QDateTime moment{QDate(2026, 12, 26), QTime(21, 15, 0, 123)};
};

void tst_WriteMailCapture::initTestCase()
{
    // The last test reads the real screen back, so another platform plugin stops the whole run
    // here.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    composeTest::useOneAccount(data, anna);
    // A failed check inside a helper returns from that helper only, so the set-up has to ask
    // before it goes on.
    if (QTest::currentTestFailed())
        return;
    // Has to be in place before the first WriteMail is made, since surface() relies on it.
    EditorSurface::setFactoryForTests([](QWidget* parent) { return new fieldsTest::SilentSurface(parent); });
}

void tst_WriteMailCapture::init()
{
    grabs = 0;
    overlaySeenAtGrab = false;
    Clock::setNowForTests(moment);
    // A file left by an earlier test would take the name of the fixed moment and push the next
    // capture to a name with "_1". It would also spoil the check that nothing was saved.
    QDir(appDataPath + QStringLiteral("/tmp")).removeRecursively();
    // Stands in for the grab: it counts the calls, notes whether an overlay was up at that instant
    // and returns a picture as large as the screen.
    platform::ScreenGrab::setHandler([this](QScreen* screen) {
        ++grabs;
        overlaySeenAtGrab = overlaySeenAtGrab || anOverlayIsVisible();
        return knownScreen(screen->geometry().size());
    });
}

void tst_WriteMailCapture::cleanup()
{
    platform::ScreenGrab::setHandler({});
    Clock::setNowForTests(QDateTime());
    // Runs after a failed test too, when a window and its overlay may still be open. The check at
    // the end therefore comes after the windows are deleted and the events are settled.
    for (const QPointer<WriteMail>& w : windows)
        delete w.data();
    windows.clear();
    fieldsTest::settle();
    QVERIFY(!anOverlayIsVisible());
}

WriteMail* tst_WriteMailCapture::open()
{
    auto* w = new WriteMail(QSqlRecord(), 0, QString(), anna);
    windows << w;
    w->setGeometry(100, 100, 1000, 700);
    w->show();
    fieldsTest::settle();
    // Drops the scripts sent while the window opened, so the tests can compare the list with
    // exactly what a capture inserted. It must follow settle(), or late ones would slip in.
    surface(w)->scripts.clear();
    return w;
}

TransparentWindow* tst_WriteMailCapture::startCapture(WriteMail* w)
{
    QTest::mouseClick(w->findChild<QToolButton*>(QStringLiteral("toolButtonNewMessageScreenShots")), Qt::LeftButton);
    // Asked for directly after the click, so the button's handler has to create the overlay before
    // it returns. The result may be null, which callers check.
    TransparentWindow* overlay = w->captureOverlay();
    if (overlay)
        fieldsTest::settle();
    return overlay;
}

void tst_WriteMailCapture::selectionRect_data()
{
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QPoint>("end");
    QTest::addColumn<QRect>("rect");
    // The end point is not part of the rectangle: x from 10 to 50 gives a width of 40, covering
    // columns 10 to 49.
    QTest::newRow("down right") << QPoint(10, 20) << QPoint(50, 80) << QRect(10, 20, 40, 60);
    QTest::newRow("up left") << QPoint(50, 80) << QPoint(10, 20) << QRect(10, 20, 40, 60);
    QTest::newRow("up right") << QPoint(10, 80) << QPoint(50, 20) << QRect(10, 20, 40, 60);
    QTest::newRow("down left") << QPoint(50, 20) << QPoint(10, 80) << QRect(10, 20, 40, 60);
    QTest::newRow("one pixel") << QPoint(7, 7) << QPoint(8, 8) << QRect(7, 7, 1, 1);
    // Without width or height the result must equal a default QRect; an empty rectangle at (30,
    // 30) would fail the comparison.
    QTest::newRow("click") << QPoint(30, 30) << QPoint(30, 30) << QRect();
    QTest::newRow("horizontal") << QPoint(10, 30) << QPoint(90, 30) << QRect();
    QTest::newRow("vertical") << QPoint(10, 30) << QPoint(10, 90) << QRect();
}

void tst_WriteMailCapture::selectionRect()
{
    QFETCH(QPoint, start);
    QFETCH(QPoint, end);
    QFETCH(QRect, rect);
    QCOMPARE(TransparentWindow::selectionRect(start, end), rect);
}

void tst_WriteMailCapture::captureInsertsTheDraggedRectangle_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    // The rows below name the corners of this rectangle: 300 + 290 = 590 and 260 + 170 = 430. They
    // avoid bottomRight(), which for a QRect is (589, 429).
    const QRect expected(300, 260, 290, 170);
    QTest::newRow("down right") << expected.topLeft() << expected.topLeft() + QPoint(290, 170);
    QTest::newRow("up left") << expected.topLeft() + QPoint(290, 170) << expected.topLeft();
    QTest::newRow("up right") << QPoint(300, 430) << QPoint(590, 260);
    QTest::newRow("down left") << QPoint(590, 260) << QPoint(300, 430);
}

void tst_WriteMailCapture::captureInsertsTheDraggedRectangle()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    WriteMail* w = open();
    QPointer<TransparentWindow> overlay = startCapture(w);
    QVERIFY(overlay);
    QCOMPARE(grabs, 1);
    QVERIFY2(!overlaySeenAtGrab, "the screen was taken while the overlay was up");
    QVERIFY(overlay->isVisible());
    // Overlay and screen picture must cover the same area, since the dragged positions are used as
    // pixel positions in the picture.
    QCOMPARE(overlay->geometry(), QGuiApplication::primaryScreen()->geometry());
    QVERIFY(surface(w)->scripts.isEmpty());

    drag(overlay, from, to);
    QVERIFY(!overlay || !overlay->isVisible());
    fieldsTest::settle();
    QVERIFY2(!overlay, "the overlay is released after the cut");
    QVERIFY(!w->captureOverlay());
    // The cut comes from the picture taken at the start; a second grab during the drag would show
    // up here.
    QCOMPARE(grabs, 1);

    // The fixed moment written as year, month, day, hour, minute, second and milliseconds.
    const QString file = appDataPath + QStringLiteral("/tmp/20261226211500123.png");
    QCOMPARE(surface(w)->scripts,
             QStringList{scriptCall(QStringLiteral("insertHtml"),
                                    {QStringLiteral("<img src=\"file://%1\"/>").arg(file)})});
    const QImage cut(file);
    QVERIFY2(!cut.isNull(), qPrintable(file));
    QCOMPARE(cut.size(), QSize(290, 170));
    // All four drag directions must give the same pixels, with the cut's (0, 0) being the screen's
    // (300, 260).
    for (int y = 0; y < cut.height(); ++y)
        for (int x = 0; x < cut.width(); ++x)
            if (cut.pixel(x, y) != knownPixel(300 + x, 260 + y))
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is not the screen's").arg(x).arg(y)));
}

void tst_WriteMailCapture::noRectangleInsertsNothing_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<bool>("escape");
    QTest::newRow("click") << QPoint(400, 300) << QPoint(400, 300) << false;
    QTest::newRow("horizontal") << QPoint(100, 300) << QPoint(500, 300) << false;
    QTest::newRow("vertical") << QPoint(100, 300) << QPoint(100, 600) << false;
    // The points are not used in this row, as Esc replaces the drag.
    QTest::newRow("Esc") << QPoint() << QPoint() << true;
}

void tst_WriteMailCapture::noRectangleInsertsNothing()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(bool, escape);
    WriteMail* w = open();
    QPointer<TransparentWindow> overlay = startCapture(w);
    QVERIFY(overlay);
    if (escape) {
        // A right button does nothing; Esc ends the capture.
        mouse(overlay, QEvent::MouseButtonPress, QPoint(50, 50), Qt::RightButton, Qt::RightButton);
        // Released 40 pixels away in both directions: if the right button counted, this would be a
        // valid selection.
        mouse(overlay, QEvent::MouseButtonRelease, QPoint(90, 90), Qt::RightButton, Qt::NoButton);
        QVERIFY(overlay->isVisible());
        QTest::keyClick(overlay, Qt::Key_Escape);
    } else {
        drag(overlay, from, to);
    }
    fieldsTest::settle();
    QVERIFY(!overlay);
    QVERIFY(!w->captureOverlay());
    QVERIFY(surface(w)->scripts.isEmpty());
    // The list is empty as well when the folder was never created, which is the state init()
    // leaves.
    QVERIFY(QDir(appDataPath + QStringLiteral("/tmp")).entryList(QDir::Files).isEmpty());
}

void tst_WriteMailCapture::eachCaptureGetsItsOwnFile()
{
    WriteMail* w = open();
    QStringList files;
    for (int i = 0; i < 2; ++i) {
        // Both within the same millisecond of the clock.
        QPointer<TransparentWindow> overlay = startCapture(w);
        QVERIFY(overlay);
        // The second selection starts 100 pixels further right, so the red value of the first
        // pixel, 10 or 110, tells the two files apart.
        drag(overlay, QPoint(10 + i * 100, 10), QPoint(60 + i * 100, 40));
        fieldsTest::settle();
    }
    QCOMPARE(grabs, 2);
    const QStringList saved = QDir(appDataPath + QStringLiteral("/tmp")).entryList(QDir::Files, QDir::Name);
    QCOMPARE(saved, (QStringList{QStringLiteral("20261226211500123.png"), QStringLiteral("20261226211500123_1.png")}));
    QCOMPARE(surface(w)->scripts.size(), 2);
    QCOMPARE(QImage(appDataPath + QStringLiteral("/tmp/20261226211500123.png")).pixel(0, 0), knownPixel(10, 10));
    QCOMPARE(QImage(appDataPath + QStringLiteral("/tmp/20261226211500123_1.png")).pixel(0, 0), knownPixel(110, 10));
}

void tst_WriteMailCapture::overlayGoesWithTheWindow()
{
    WriteMail* w = open();
    QPointer<TransparentWindow> overlay = startCapture(w);
    QVERIFY(overlay);
    // A second press while one capture is up starts none.
    w->slotNewMessageScreenShotsButtonClicked();
    QCOMPARE(grabs, 1);
    QCOMPARE(w->captureOverlay(), overlay.data());
    // The overlay must not outlive its compose window. The entry in `windows` becomes null here,
    // so cleanup() does not delete twice.
    delete w;
    fieldsTest::settle();
    QVERIFY(!overlay);
}

// The window system's own grab: a window of one colour fills the screen;
// the capture holds that colour, not the overlay's white veil.
void tst_WriteMailCapture::realGrabHoldsTheScreenNotTheOverlay()
{
    platform::ScreenGrab::setHandler({});
    const QColor colour(20, 160, 70);
    QWidget backdrop;
    backdrop.setWindowFlags(Qt::FramelessWindowHint);
    backdrop.setAutoFillBackground(true);
    QPalette palette = backdrop.palette();
    palette.setColor(QPalette::Window, colour);
    backdrop.setPalette(palette);
    backdrop.setGeometry(QGuiApplication::primaryScreen()->geometry());
    backdrop.show();
    QVERIFY(QTest::qWaitForWindowExposed(&backdrop));
    // The backdrop is on the screen once the grab shows its colour.
    QTRY_COMPARE_WITH_TIMEOUT(
        QGuiApplication::primaryScreen()->grabWindow(0).toImage().pixelColor(700, 500), colour, 10000);

    // Not made with open(): that would show the window over the backdrop, covering the sampled
    // point (700, 500). The capture works from a window that is not shown.
    auto* w = new WriteMail(QSqlRecord(), 0, QString(), anna);
    windows << w;
    w->slotNewMessageScreenShotsButtonClicked();
    QPointer<TransparentWindow> overlay = w->captureOverlay();
    QVERIFY(overlay);
    QVERIFY(QTest::qWaitForWindowExposed(overlay.data()));
    // The overlay is really painted over the backdrop now.
    QTRY_VERIFY_WITH_TIMEOUT(
        QGuiApplication::primaryScreen()->grabWindow(0).toImage().pixelColor(700, 500) != colour, 10000);
    // Encloses the sampled point (700, 500) and measures 800 - 600 by 560 - 400 pixels. Starting
    // before the overlay was painted would prove nothing, as the backdrop's colour would be there
    // anyway.
    drag(overlay, QPoint(600, 400), QPoint(800, 560));
    fieldsTest::settle();

    const QImage cut(appDataPath + QStringLiteral("/tmp/20261226211500123.png"));
    QCOMPARE(cut.size(), QSize(200, 160));
    for (const QPoint p : {QPoint(0, 0), QPoint(100, 80), QPoint(199, 159), QPoint(3, 150)})
        QCOMPARE(cut.pixelColor(p), colour);
}

QTEST_MAIN(tst_WriteMailCapture)
#include "tst_writeMailCapture.moc"
