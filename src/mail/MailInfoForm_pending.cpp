// Slots the main window and the contacts page already connect to; what they
// do comes with the tree, list, receive and send work. Until then each logs
// once and changes nothing.
#include "mail/MailInfoForm.h"

void MailInfoForm::slotUpdateTreeWidgetMailFormBoxNoSignal(QString, bool)
{
    notAvailableYet("account list update of the folder tree");
}

void MailInfoForm::slotUpdateThreadAutoStatus(QString, bool)
{
    notAvailableYet("automatic receive timer");
}

void MailInfoForm::slotSendMailOverProcess(QString, bool, QStringList)
{
    notAvailableYet("send result");
}

void MailInfoForm::slotSendDraftProcess(QString, QString, QString)
{
    notAvailableYet("draft upload result");
}

void MailInfoForm::slotShowViewMailForm(QString, QString, QString)
{
    notAvailableYet("opening a mail from the pop-up");
}

void MailInfoForm::selectAccountBoxWithSearch(QString, QString)
{
    notAvailableYet("box selection with a search text");
}
