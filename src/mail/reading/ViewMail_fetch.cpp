// The viewer's share of the pane's missing parts: the pane asks for the
// whole message of a header-only IMAP mail, or reports the end of a Gmail
// attachment job. The viewer passes the request on to the mail list and,
// once a part of one of its own mails has arrived, loads its view again so
// the mail does not stay on the loading picture.
#include "mail/reading/ViewMail.h"

#include "public/connectByName.h"
#include "public/constants.h"

#include <QtDebug>

void ViewMail::connectPane()
{
    if (!m_pane)
        return;
    if (!connectByName(m_pane, "signalGetImapBodyTextFromDetailed(QString,QString)", this,
                       "signalGetImapBodyText(QString,QString)"))
        qDebug() << "viewer: the pane asks for no message bodies";
    if (!connectByName(m_pane, "signalDownloadAttachmentOverFromDetailed(QString,QString,QByteArray)", this,
                       "slotDownloadAttachmentOver(QString,QString,QByteArray)"))
        qDebug() << "viewer: the pane reports no attachment downloads";
}

void ViewMail::slotImapBodyTextOver(QString account, QString mailId, QString result)
{
    slotDownloadAttachmentOver(account, mailId, result.toLatin1());
}

void ViewMail::slotDownloadAttachmentOver(QString account, QString mailId, QByteArray result)
{
    // The mail list tells the user about a failure; the view keeps what it
    // shows then.
    if (QString::fromLatin1(result) != resultSuccess || account != m_account || !m_mailIds.contains(mailId))
        return;
    reloadConversation();
}
