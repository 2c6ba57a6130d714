#pragma once
// One screen capture: the primary screen is taken first, then the overlay
// shows that picture for the drag, and the chosen rectangle is cut out of
// the same picture (so the overlay can never be in it) and saved as a PNG
// in the given folder. Used by the compose window; knows nothing of it.

#include <QObject>
#include <QPointer>
#include <QString>

class TransparentWindow;

class ScreenCapture : public QObject
{
    Q_OBJECT
public:
    explicit ScreenCapture(QObject* parent = nullptr);
    ~ScreenCapture() override;

    // Grabs the screen and shows the overlay; false (and nothing shown)
    // while a capture is up, without a screen or without its picture.
    bool start();
    // The overlay while it is up, else null.
    TransparentWindow* overlay() const;

    // Cuts the overlay's last rectangle, closes the overlay and saves the
    // cut in `folder` (made when missing). The file's path, or empty when
    // nothing was chosen. A file that cannot be written still gives its
    // path: the caller shows a broken picture, as for any missing file.
    QString finish(const QString& folder);

    // A file name in `folder` from the time of day, unique in it.
    static QString captureFilePath(const QString& folder);

signals:
    // The overlay was closed by the user (a drag ended, or Esc).
    void overlayClosed();

private:
    QPointer<TransparentWindow> m_overlay;
};
