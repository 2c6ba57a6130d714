// The compose window's screen capture: the capture itself is
// screenshot/screenCapture.h; the window inserts the saved picture with the
// picture tag rule.
#include "mail/compose/WriteMail.h"

#include "public/constants.h"
#include "screenshot/TransparentWindow.h"
#include "screenshot/screenCapture.h"

void WriteMail::slotNewMessageScreenShotsButtonClicked()
{
    if (!m_capture) {
        m_capture = new ScreenCapture(this);
        connect(m_capture, &ScreenCapture::overlayClosed, this, &WriteMail::slotScreenShotDoCut);
    }
    m_capture->start();
}

TransparentWindow* WriteMail::captureOverlay() const
{
    return m_capture ? m_capture->overlay() : nullptr;
}

void WriteMail::slotScreenShotDoCut()
{
    if (!m_capture)
        return;
    const QString path = m_capture->finish(appDataPath + QStringLiteral("/tmp"));
    if (!path.isEmpty())
        insertHtml(getImageHtml(path));
}
