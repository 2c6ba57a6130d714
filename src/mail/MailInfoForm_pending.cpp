// Slots and steps that the main window, the contacts page and the form's own
// wiring already reach; what they do comes with the folder tree, the mail
// list, receiving, the mail actions and the menus. Until then each logs once
// and changes nothing.
#include "mail/MailInfoForm.h"

// Folder-tree steps that the account set-up calls.

