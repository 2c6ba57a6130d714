/*
 * Shows a picture of the screen full size under a veil and turns a left-button drag into a
 * rectangle of it. Press, move and release feed m_start and m_end, which paintEvent reads to show
 * the chosen part unveiled. Release and Esc both end in finish(), which hides the window and emits
 * WindowClosed. The corners outlive the drag, so the listener then asks selection() for the
 * rectangle and cut() for its pixels. The picture must be set before the drag, as painting and
 * cutting both read m_background.
 */
#include "screenshot/TransparentWindow.h"
#include "ui_TransparentWindow.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>

TransparentWindow::TransparentWindow(QWidget* parent) : QMainWindow(parent), ui(new Ui::TransparentWindow)
{
    ui->setupUi(this);
    setWindowTitle(tr("capture_title", "captureTitle"));
    // The bars would take the screen's top and bottom rows from the drag.
    ui->menubar->hide();
    ui->statusbar->hide();
    // Presses have to reach this window's own handlers, whose positions are then in overlay
    // coordinates.
    ui->centralwidget->setAttribute(Qt::WA_TransparentForMouseEvents);
    setMouseTracking(false);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);

    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen a fixed size still gives the white picture real dimensions.
    m_screenSize = screen ? screen->geometry().size() : QSize(800, 600);
    m_background = QPixmap(m_screenSize);
    m_background.fill(Qt::white);
}

TransparentWindow::~TransparentWindow()
{
    delete ui;
}

void TransparentWindow::setScreenPicture(const QPixmap& picture)
{
    // A null picture is ignored, so the previous one or the white field stays.
    if (!picture.isNull())
        m_background = picture;
    update();
}

QRect TransparentWindow::sourceRect(const QRect& overlayRect) const
{
    // Picture pixels per overlay unit: a 2880 pixel wide picture on a 1440 wide screen gives 2, so
    // x 100 and width 50 become 200 and 100.
    const qreal sx = qreal(m_background.width()) / qMax(1, m_screenSize.width());
    const qreal sy = qreal(m_background.height()) / qMax(1, m_screenSize.height());
    // Rounds outward so that partly covered pixels are kept: at scale 1.5, x 1 and width 1 span
    // 1.5 to 3.0 and become x 1, width 2. The intersection drops what a drag took past the
    // picture's edge.
    return QRectF(overlayRect.x() * sx, overlayRect.y() * sy, overlayRect.width() * sx, overlayRect.height() * sy)
        .toAlignedRect()
        .intersected(QRect(QPoint(0, 0), m_background.size()));
}

QPixmap TransparentWindow::cut(const QRect& overlayRect) const
{
    return m_background.copy(sourceRect(overlayRect));
}

QRect TransparentWindow::selectionRect(const QPoint& start, const QPoint& end)
{
    const int sx = start.x(), sy = start.y(), ex = end.x(), ey = end.y();
    if (sx == ex || sy == ey)
        return QRect();
    // Works for a drag in any direction: (30, 20) to (10, 10) gives x 10, y 10, width 20, height
    // 10.
    return QRect(qMin(sx, ex), qMin(sy, ey), qAbs(ex - sx), qAbs(ey - sy));
}

QRect TransparentWindow::selection() const
{
    return m_cancelled ? QRect() : selectionRect(m_start, m_end);
}

void TransparentWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_start = event->pos();
    // With both corners equal, a click without a move leaves an empty selection instead of the
    // previous drag's.
    m_end = event->pos();
    m_cancelled = false;
    m_selecting = true;
    update();
}

void TransparentWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_selecting)
        return;
    m_end = event->pos();
    update();
}

void TransparentWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_selecting)
        return;
    m_end = event->pos();
    finish();
}

void TransparentWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    // Set before finish(), because the listener of WindowClosed may call selection() at once and
    // the corners still hold the broken-off drag.
    m_cancelled = true;
    finish();
}

void TransparentWindow::finish()
{
    m_selecting = false;
    // Hidden before the signal, so the listener runs with the overlay already gone.
    hide();
    emit WindowClosed();
}

void TransparentWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect all = rect();
    p.drawPixmap(all, m_background);
    // The veil: the screen half under white, as a half-transparent white
    // window would show it.
    p.fillRect(all, QColor(255, 255, 255, 128));

    const QRect chosen = m_selecting ? selectionRect(m_start, m_end) : QRect();
    if (!chosen.isEmpty()) {
        // Straight from the picture: no copy on every repaint of a drag.
        p.drawPixmap(chosen, m_background, sourceRect(chosen));
        p.setPen(QPen(Qt::red, 4));
        p.setBrush(Qt::NoBrush);
        p.drawRect(chosen);
    }

    const QString hint = m_selecting && !chosen.isEmpty()
                             ? tr("capture_size", "captureSize").arg(chosen.width()).arg(chosen.height())
                             : tr("capture_hint", "captureHint");
    QFont font = p.font();
    font.setPointSize(12);
    p.setFont(font);
    const QFontMetrics metrics(font);
    // The text's bounding rectangle is relative to its baseline, so only its size counts here;
    // moveTopLeft gives it its place.
    QRect label = metrics.boundingRect(hint).adjusted(-14, -8, 14, 8);
    label.moveTopLeft(QPoint((all.width() - label.width()) / 2, 24));
    // A label that would cover the selection moves 12 below it, but stays 24 above the window's
    // bottom: with height 1080 and a label 30 high, its top is at most 1026.
    if (!chosen.isEmpty() && label.intersects(chosen))
        label.moveTop(qMin(all.height() - label.height() - 24, chosen.bottom() + 12));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(45, 81, 152, 220));
    p.drawRoundedRect(label, 4, 4);
    p.setPen(Qt::white);
    p.drawText(label, Qt::AlignCenter, hint);
}

#include "moc_TransparentWindow.cpp"
