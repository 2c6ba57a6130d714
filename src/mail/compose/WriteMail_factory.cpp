// The window factory's entry for the compose window.
#include "mail/compose/WriteMail.h"
#include "public/windowFactory.h"

QWidget* WindowFactory::createWriteMail(const QSqlRecord& mail, int writeType, const QString& box,
                                        const QString& account, QWidget* parent)
{
    return new WriteMail(mail, writeType, box, account, parent);
}
