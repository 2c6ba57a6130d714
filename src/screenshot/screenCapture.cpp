/*
 * Runs one capture from grabbing the screen to writing the PNG. start() grabs the picture, hands
 * it to a new overlay and passes the overlay's WindowClosed on as overlayClosed; the owner then
 * calls finish() to cut, save and drop the overlay. m_overlay marks a capture in progress, and
 * start() refuses while it is set.
 */
#include "screenshot/screenCapture.h"

#include "platform/screenGrab.h"
#include "public/clock.h"
#include "public/constants.h"
#include "screenshot/TransparentWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QtDebug>

ScreenCapture::ScreenCapture(QObject* parent)
    : QObject(parent)
{
}

ScreenCapture::~ScreenCapture()
{
    // An overlay left up outlives no capture.
    if (m_overlay)
        m_overlay->deleteLater();
}

TransparentWindow* ScreenCapture::overlay() const
{
    return m_overlay.data();
}

bool ScreenCapture::start()
{
    if (m_overlay)
        return false;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    // Before anything of the capture is on the screen.
    const QPixmap picture = platform::ScreenGrab::grab(screen);
    if (picture.isNull()) {
        qDebug() << "screen capture: no picture of the screen, no capture";
        return false;
    }

    auto* overlay = new TransparentWindow(nullptr);
    m_overlay = overlay;
    connect(overlay, &TransparentWindow::WindowClosed, this, &ScreenCapture::overlayClosed);
    overlay->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    overlay->setScreenPicture(picture);
    overlay->setGeometry(screen->geometry());
    overlay->showFullScreen();
    overlay->activateWindow();
    overlay->setFocus();
    return true;
}

QString ScreenCapture::captureFilePath(const QString& folder)
{
    const QString stamp = Clock::now().toString(timeStampIdFormat);
    QString path = folder + QLatin1Char('/') + stamp + QStringLiteral(".png");
    // Two captures in one millisecond keep both files.
    for (int n = 1; QFileInfo::exists(path); ++n)
        path = folder + QLatin1Char('/') + stamp + QLatin1Char('_') + QString::number(n) + QStringLiteral(".png");
    return path;
}

QString ScreenCapture::finish(const QString& folder)
{
    TransparentWindow* overlay = m_overlay;
    // Cleared first, so overlay() gives null from here on and a new start() is possible.
    m_overlay = nullptr;
    if (!overlay)
        return QString();
    const QRect chosen = overlay->selection();
    // QPixmap::copy takes an empty rectangle to mean the whole picture, so an empty choice must
    // not reach cut().
    const QPixmap cut = chosen.isEmpty() ? QPixmap() : overlay->cut(chosen);
    // Deleted later, not at once: finish() may be running inside the overlay's own WindowClosed
    // signal, with its mouse or key handler still on the stack.
    overlay->deleteLater();
    if (cut.isNull())
        return QString();

    QDir().mkpath(folder);
    // The name is chosen by looking for existing files, so a second capture with the same stamp
    // gets "_1" before ".png".
    const QString path = captureFilePath(folder);
    if (!cut.save(path, "PNG"))
        qDebug() << "screen capture: the capture could not be saved";
    return path;
}

#include "moc_screenCapture.cpp"
