// The screen capture: the primary screen is taken first, then the overlay
// shows that picture for the drag, and the chosen rectangle is cut out of
// the same picture, saved below the data folder's "tmp" and inserted with
// the picture tag rule.
#include "mail/WriteMail.h"

#include "mail/TransparentWindow.h"
#include "platform/screenGrab.h"
#include "public/clock.h"
#include "public/constants.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QtDebug>

void WriteMail::slotNewMessageScreenShotsButtonClicked()
{
    if (m_captureOverlay)
        return;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Before anything of the capture is on the screen.
    const QPixmap picture = platform::ScreenGrab::grab(screen);
    if (picture.isNull()) {
        qDebug() << "compose window: no picture of the screen, no capture";
        return;
    }

    auto* overlay = new TransparentWindow(nullptr);
    m_captureOverlay = overlay;
    connect(overlay, &QObject::destroyed, this, [this, overlay] {
        if (m_captureOverlay == overlay)
            m_captureOverlay = nullptr;
    });
    connect(overlay, &TransparentWindow::WindowClosed, this, &WriteMail::slotScreenShotDoCut);
    // An overlay left up outlives no compose window.
    connect(this, &QObject::destroyed, overlay, &QObject::deleteLater);
    overlay->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    overlay->setScreenPicture(picture);
    overlay->setGeometry(screen->geometry());
    overlay->showFullScreen();
    overlay->activateWindow();
    overlay->setFocus();
}

QString WriteMail::captureFilePath()
{
    const QString folder = appDataPath + QStringLiteral("/tmp");
    const QString stamp = Clock::now().toString(timeStampIdFormat);
    QString path = folder + QLatin1Char('/') + stamp + QStringLiteral(".png");
    // Two captures in one millisecond keep both files.
    for (int n = 1; QFileInfo::exists(path); ++n)
        path = folder + QLatin1Char('/') + stamp + QLatin1Char('_') + QString::number(n) + QStringLiteral(".png");
    return path;
}

void WriteMail::slotScreenShotDoCut()
{
    TransparentWindow* overlay = m_captureOverlay;
    m_captureOverlay = nullptr;
    if (!overlay)
        return;
    const QRect chosen = overlay->selection();
    const QPixmap cut = chosen.isEmpty() ? QPixmap() : overlay->cut(chosen);
    overlay->deleteLater();
    if (cut.isNull())
        return;

    QDir(appDataPath).mkpath(QStringLiteral("tmp"));
    const QString path = captureFilePath();
    // A file that cannot be written still gets its tag: the editor shows
    // a broken picture, as for any missing file.
    if (!cut.save(path, "PNG"))
        qDebug() << "compose window: the capture could not be saved";
    insertHtml(getImageHtml(path));
}
