// The window factory's entries for the single-mail window and the picture
// preview.
#include "mail/reading/AttachmentDisplay.h"
#include "mail/reading/ViewMail.h"
#include "public/windowFactory.h"

QWidget* WindowFactory::createViewMail(const QStringList& mailIds, const QString& account, const QString& box,
                                       QWidget* parent)
{
    return new ViewMail(mailIds, account, box, parent);
}

QDialog* WindowFactory::createAttachmentDisplay(const QStringList& files, const QString& current, QWidget* parent)
{
    return new AttachmentDisplay(files, current, parent);
}
