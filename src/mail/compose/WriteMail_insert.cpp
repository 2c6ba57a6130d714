// Hyperlinks and pictures put into the editor page: the link dialog, the
// picture button's file dialog and the picture tag rule (also used by the
// screen capture).
#include "mail/compose/WriteMail.h"
#include "ui_WriteMail.h"

#include "mail/compose/HyperlinkInput.h"
#include "mail/compose/editorSurface.h"
#include "public/constants.h"

#include <QFileDialog>
#include <QImageReader>
#include <QPointer>
#include <QToolButton>
#include <QUrl>
#include <QtDebug>

namespace {

WriteMail::PictureChooser& pictureChooser()
{
    static WriteMail::PictureChooser chooser;
    return chooser;
}

// A script string takes any text, but the page's insertHTML must get the
// markup on one line.
QString oneLine(QString html)
{
    return html.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
}

} // namespace

void WriteMail::setPictureChooserForTests(PictureChooser chooser)
{
    pictureChooser() = std::move(chooser);
}

void WriteMail::setUpInsertAndCapture()
{
    connect(ui->toolButtonNewMessageInsertPic, SIGNAL(clicked()), this, SLOT(slotNewMessageInsertPicButtonClicked()));
    connect(ui->toolButtonNewMessageScreenShots, SIGNAL(clicked()), this,
            SLOT(slotNewMessageScreenShotsButtonClicked()));
}

void WriteMail::slotShowHyperLinkForm()
{
    // Not modal and one per request: each dialog inserts into this window.
    auto* dialog = new HyperlinkInput(nullptr);
    connect(dialog, &HyperlinkInput::signalHyperLinkURL, this, &WriteMail::slotGetHyperLinkURL);
    // A dialog left open outlives no compose window.
    connect(this, &QObject::destroyed, dialog, &QObject::deleteLater);
    dialog->show();
}

QString WriteMail::hyperlinkHtml(const QString& url)
{
    // The address in quotes and escaped: a quote or a ">" in it stays part
    // of the link and cannot end the tag.
    const QString escaped = url.toHtmlEscaped();
    return QStringLiteral("<a href=\"%1\">%1</a>").arg(escaped);
}

void WriteMail::slotGetHyperLinkURL(QString url)
{
    insertHtml(oneLine(hyperlinkHtml(url)));
}

QString WriteMail::localPictureUrl(const QString& path)
{
    // Fully encoded, so quotes, spaces and "%" never reach the markup raw;
    // "&" and "'" are left by the encoder and percent-encoded here, so the
    // source reads the same in HTML and in the message builder's scan.
    QString url = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    url.replace(QLatin1Char('&'), QLatin1String("%26"));
    url.replace(QLatin1Char('\''), QLatin1String("%27"));
    return url;
}

QString WriteMail::getImageHtml(const QString& path) const
{
    // Only the size is read; a file that is no picture counts as zero wide.
    QImageReader reader(path);
    const QSize size = reader.size();
    const int width = size.isValid() ? size.width() : 0;
    const QString src = localPictureUrl(path);
    if (width < m_editor->widget()->width())
        return QStringLiteral("<img src=\"%1\"/>").arg(src);
    return QStringLiteral("<img src=\"%1\" width=\"100%\"/>").arg(src);
}

void WriteMail::slotNewMessageInsertPicButtonClicked()
{
    QPointer<WriteMail> self(this);
    const QStringList chosen =
        pictureChooser()
            ? pictureChooser()(this)
            : QFileDialog::getOpenFileNames(
                  this, tr("writeMail_openPicture", "writeMailOpenPicture"), appDataPath,
                  tr("writeMail_pictureFilter", "writeMailPictureFilter") +
                      QStringLiteral(" (*.bmp *.jpg *.jpeg *.png)"));
    // The dialog's own event loop may have seen the window closed.
    if (!self || chosen.isEmpty())
        return;
    for (const QString& path : chosen)
        insertHtml(oneLine(getImageHtml(path)));
}
