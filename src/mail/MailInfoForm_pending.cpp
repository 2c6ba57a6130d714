// Slots and steps that the main window, the contacts page and the form's own
// wiring already reach; what they do comes with the folder tree, the mail
// list, receiving, the mail actions and the menus. Until then each logs once
// and changes nothing.
#include "mail/MailInfoForm.h"

void MailInfoForm::slotPushButtonMailInfoWindowMenuExtra()
{
    notAvailableYet("extra toolbar menu");
}

void MailInfoForm::slotPushButtonMailInfoWindowMenuDropDownClicked()
{
    notAvailableYet("main drop-down menu");
}

void MailInfoForm::popupRootContextMenuForMailList(QModelIndex)
{
    notAvailableYet("date group context menu");
}

void MailInfoForm::popupChildContextMenuForMailList(QModelIndex)
{
    notAvailableYet("mail row context menu");
}

// Folder-tree steps that the account set-up calls.

