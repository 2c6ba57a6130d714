// The mail page's pop-up menus: the drop-down menu with its page-layout and
// language submenus, the extra menu of the narrow toolbar, the context
// menus of a mail row and of a date group with their copy-to, move-to and
// archive submenus, and the small actions behind them (language switch,
// help, about, settings). Building and running are apart so that tests can
// look at a menu without a user.
#include "mail/mailpage/MailInfoForm.h"

#include <QAction>
#include <QCursor>
#include <QItemSelectionModel>
#include <QMenu>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include "login/loginSettings.h"
#include "mail/shared/accountKind.h"
#include "mail/mailpage/folderTreeRules.h"
#include "mail/mailList/MailListController.h"
#include "mail/mailList/MailSortFilterProxyModel.h"
#include "mail/mailList/TreeModel.h"
#include "mail/mailList/mailListColumns.h"
#include "platform/urlOpener.h"
#include "public/MsgBox.h"
#include "public/constants.h"
#include "public/languageMenu.h"
#include "public/menuRunner.h"
#include "public/operateDB.h"
#include "public/windowFactory.h"

using namespace mailList;

namespace {

const char* const tickIcon = ":/Skin/brelmond_tck_gouxuan.png";

// Reads "1" and "true" in any letter case as set. A field the record does not have gives an empty
// text and so false: with an empty record the mail-row menu has Lock disabled, while Forward is
// not held back by its rule.
bool storedFlag(const QSqlRecord& record, const char* field)
{
    const QString text = record.value(QLatin1String(field)).toString();
    return text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// A submenu is made anew with each opening of its menu and goes with the
// entry it hangs on.
QMenu* newSubMenu(QWidget* owner, int iconLeft)
{
    auto* sub = new QMenu(owner);
    // The rule for the icon comes after the shared style sheet, so it wins over an equally
    // specific one in there.
    sub->setStyleSheet(menuStyleSheet + QStringLiteral("QMenu::icon{left:%1px;}").arg(iconLeft));
    return sub;
}

// QAction::setMenu does not take ownership, and the submenu is a child of the long-lived form.
// Without the connection each opening of a menu would leave another unused submenu behind on the
// form.
void attachSubMenu(QAction* entry, QMenu* sub)
{
    entry->setMenu(sub);
    QObject::connect(entry, &QObject::destroyed, sub, &QObject::deleteLater);
}

// The local boxes of a copy-to or move-to submenu; the box the mails are in
// is off.
struct BoxEntries {
    // The actions belong to the submenu. The pointers are handed back so that the callers can take
    // single entries out again.
    QAction* inbox;
    QAction* drafts;
    QAction* sent;
    QAction* deleted;
};

using BoxSlot = void (MailInfoForm::*)();

// The four slots have the same type, so the compiler cannot notice two of them swapped; they must
// come in the order Inbox, Drafts, Sent, Deleted.
BoxEntries addBoxEntries(QMenu* sub, MailInfoForm* form, const QString& currentBox, BoxSlot toInbox,
                         BoxSlot toDrafts, BoxSlot toSent, BoxSlot toDeleted)
{
    // A braced list is evaluated from left to right, which fixes the order of the entries in the
    // menu as well as the members they land in.
    const BoxEntries e{sub->addAction(MailInfoForm::tr("mail_action_inbox", "mailActionInbox")),
                       sub->addAction(MailInfoForm::tr("mail_action_draftbox", "mailActionDraftbox")),
                       sub->addAction(MailInfoForm::tr("mail_action_sentbox", "mailActionSentbox")),
                       sub->addAction(MailInfoForm::tr("mail_action_deletedbox", "mailActionDeletedbox"))};
    QObject::connect(e.inbox, &QAction::triggered, form, toInbox);
    QObject::connect(e.drafts, &QAction::triggered, form, toDrafts);
    QObject::connect(e.sent, &QAction::triggered, form, toSent);
    QObject::connect(e.deleted, &QAction::triggered, form, toDeleted);
    // At most one entry is disabled. In a box that is not among these four, such as Junk, they are
    // all enabled.
    e.inbox->setEnabled(currentBox != folderTree::boxInbox);
    e.drafts->setEnabled(currentBox != folderTree::boxDrafts);
    e.sent->setEnabled(currentBox != folderTree::boxSent);
    e.deleted->setEnabled(currentBox != folderTree::boxDeleted);
    return e;
}

} // namespace

// Takes over the menu, which the build methods make without a parent. It is deleted after the
// wait, and with its actions go the submenus hung on them by attachSubMenu.
void MailInfoForm::runMenu(QMenu* menu)
{
    MenuRunner::exec(menu, QCursor::pos());
    delete menu;
}

// ------------------------------------------------------ drop-down menu

QMenu* MailInfoForm::buildDropDownMenu()
{
    // Has no parent: whoever calls this owns the menu, be it runMenu or a test.
    auto* menu = new QMenu;
    menu->setStyleSheet(menuStyleSheet);
    // The size does not follow the entries, so adding or removing one means changing the height
    // here too.
    menu->setFixedSize(160, 318);
    connect(menu->addAction(tr("mail_action_write", "mailActionWrite")), &QAction::triggered, this,
            &MailInfoForm::slotToolButtonMailInfoWindowMenuWrite);
    connect(menu->addAction(tr("mail_action_receive", "mailActionReceive")), &QAction::triggered, this,
            &MailInfoForm::slotToolButtonMailInfoWindowMenuReceive);
    menu->addSeparator();
    // Both submenus are built together with the menu, so that the ticked layout is the one in
    // force at this opening.
    addPageLayoutSubMenu(menu->addAction(tr("mail_action_pageLayout", "mailActionpageLayout")));
    addLanguageSubMenu(menu->addAction(tr("mail_action_changeLanguage", "mailActionChangeLanguage")));
    menu->addSeparator();
    connect(menu->addAction(tr("mail_action_manage", "mailActionManage")), &QAction::triggered, this,
            &MailInfoForm::slotMenuExternActionAccount);
    connect(menu->addAction(tr("mail_action_setting", "mailActionSetting")), &QAction::triggered, this,
            &MailInfoForm::slotMenuExternActionSet);
    menu->addSeparator();
    connect(menu->addAction(tr("mail_action_help", "mailActionHelp")), &QAction::triggered, this,
            &MailInfoForm::slotMenuExternActionHelp);
    connect(menu->addAction(tr("mail_action_about", "mailActionAbout")), &QAction::triggered, this,
            &MailInfoForm::slotMenuExternActionAbout);
    menu->addSeparator();
    connect(menu->addAction(tr("mail_action_exportLog", "mailActionExportLog")), &QAction::triggered, this,
            &MailInfoForm::slotMenuExternActionExportLog);
    menu->addSeparator();
    connect(menu->addAction(tr("mail_action_quit", "mailActionQuit")), &QAction::triggered, this,
            &MailInfoForm::slotPushButtonMainWindowCloseClicked);
    return menu;
}

void MailInfoForm::slotPushButtonMailInfoWindowMenuDropDownClicked()
{
    runMenu(buildDropDownMenu());
}

void MailInfoForm::addPageLayoutSubMenu(QAction* entry)
{
    QMenu* sub = newSubMenu(this, 5);
    QAction* bottom = sub->addAction(tr("mail_action_bottomPreview", "mailActionBottomPreview"));
    QAction* right = sub->addAction(tr("mail_action_rightPreview", "mailActionRightPreview"));
    QAction* only = sub->addAction(tr("mail_action_displayMailListOnly", "mailActionDisplayMailListOnly"));
    connect(bottom, &QAction::triggered, this, &MailInfoForm::slotActionBottomPreview);
    connect(right, &QAction::triggered, this, &MailInfoForm::slotActionRightPreview);
    connect(only, &QAction::triggered, this, &MailInfoForm::slotActionDisplayMailListOnly);
    // The hidden preview is tested first because the splitter has an orientation even when just
    // the list is shown. With the preview visible, a horizontal splitter puts it to the right of
    // the list and a vertical one below.
    QAction* current = stackedWidgetDetailedMailInfoForm->isHidden()          ? only
                       : splitterMail->orientation() == Qt::Horizontal ? right
                                                                        : bottom;
    current->setIcon(QIcon(QLatin1String(tickIcon)));
    attachSubMenu(entry, sub);
}

void MailInfoForm::addLanguageSubMenu(QAction* entry)
{
    const LanguageMenu::Entries sub =
        LanguageMenu::build(this, tr("mail_action_languageSubMenuEN", "mailActionLanguageSubMenuEN"),
                            tr("mail_action_languageSubMenuCH", "mailActionLanguageSubMenuCH"),
                            tr("mail_action_languageSubMenuTC", "mailActionLanguageSubMenuTC"));
    connect(sub.en, &QAction::triggered, this, &MailInfoForm::slotActionLanguageSubMenuEN);
    connect(sub.ch, &QAction::triggered, this, &MailInfoForm::slotActionLanguageSubMenuCH);
    connect(sub.tc, &QAction::triggered, this, &MailInfoForm::slotActionLanguageSubMenuTC);
    // The language submenu is tied to its entry in the same way as those from newSubMenu, so it is
    // also gone after this opening.
    attachSubMenu(entry, sub.menu);
}

// messageBox is replaced only if the change produced a box; otherwise the one it refers to stays.
void MailInfoForm::changeLanguage(QString code)
{
    if (QPointer<MsgBox> box = LanguageMenu::changeLanguage(code))
        messageBox = box;
}

void MailInfoForm::slotActionLanguageSubMenuEN()
{
    changeLanguage(QStringLiteral("EN"));
}

void MailInfoForm::slotActionLanguageSubMenuCH()
{
    changeLanguage(QStringLiteral("CH"));
}

void MailInfoForm::slotActionLanguageSubMenuTC()
{
    changeLanguage(QStringLiteral("TC"));
}

// Passes the position of the current account among the top-level items; Qt gives -1 if the item is
// not one of them. The Settings entry below differs in the first argument.
void MailInfoForm::slotMenuExternActionAccount()
{
    emit signalShowSystemSettingForm(1, treeWidgetMailFormBoxInfo->indexOfTopLevelItem(currentAccountItem), 0);
}

void MailInfoForm::slotMenuExternActionSet()
{
    emit signalShowSystemSettingForm(0, treeWidgetMailFormBoxInfo->indexOfTopLevelItem(currentAccountItem), 0);
}

void MailInfoForm::slotMenuExternActionHelp()
{
    platform::UrlOpener::open(QUrl(LoginSettings::current().helpUrl));
}

void MailInfoForm::slotMenuExternActionAbout()
{
    // The factory may return no window, and then nothing is shown. A window that is shown has no
    // parent and frees itself when closed.
    if (QWidget* about = WindowFactory::instance().createAbout(nullptr)) {
        about->setAttribute(Qt::WA_DeleteOnClose);
        about->show();
    }
}

// ----------------------------------------------------------- extra menu

QMenu* MailInfoForm::buildExtraMenu()
{
    auto* menu = new QMenu;
    menu->setStyleSheet(menuStyleSheet);
    // Counts what is really added, because the height is worked out from it at the end.
    int entries = 0;
    // Near the minimum width Reply leaves the toolbar too (the extra button
    // would cover it): every hidden button is an entry here.
    if (toolButtonMailInfoWindowMenuReply->isHidden()) {
        connect(menu->addAction(tr("mailInfoForm_action_reply", "mailInfoFormActionReply")), &QAction::triggered,
                this, &MailInfoForm::slotToolButtonMailInfoWindowMenuReply);
        ++entries;
    }
    if (toolButtonMailInfoWindowMenuReplyAll->isHidden()) {
        connect(menu->addAction(tr("mailInfoForm_action_replyAll", "mailInfoFormActionReplyAll")), &QAction::triggered,
                this, &MailInfoForm::slotToolButtonMailInfoWindowMenuReplyAll);
        ++entries;
    }
    if (toolButtonMailInfoWindowMenuForward->isHidden()) {
        connect(menu->addAction(tr("mailInfoForm_action_forward", "mailInfoFormActionForward")), &QAction::triggered,
                this, &MailInfoForm::slotToolButtonMailInfoWindowMenuForward);
        ++entries;
    }
    // Delete is added without a condition, so the menu has at least one entry.
    connect(menu->addAction(tr("mailInfoForm_action_delete", "mailInfoFormActionDelete")), &QAction::triggered, this,
            &MailInfoForm::slotToolButtonMailInfoWindowMenuDelete);
    ++entries;
    // Each entry gets 31 pixels: with Reply, Reply All and Forward hidden there are 4 entries and
    // a height of 124, with none hidden it is 31.
    menu->setFixedSize(120, 31 * entries);
    return menu;
}

void MailInfoForm::slotPushButtonMailInfoWindowMenuExtra()
{
    runMenu(buildExtraMenu());
}

// ------------------------------------------------------- mail-row menu

QMenu* MailInfoForm::buildMailRowMenu(const QModelIndex& index)
{
    // The click may be on any column; the id is read from the ColMailId cell of the same row.
    const QString mailId = index.sibling(index.row(), ColMailId).data().toString();
    // Reply, Reply All and Forward answer this mail from now on, wherever
    // they are chosen; each asks the gate and the forwarding rule itself.
    currentMailRecord = getMailRecordById(mailId);
    const bool lockState = getSelectedFlagState(ColLockFlag, false);
    // The read and star states go into members, and their entries read them when triggered. The
    // lock state is captured by value in its entry instead.
    readMenuState = getSelectedFlagState(ColRead, true);
    starMenuState = getSelectedFlagState(ColStar, false);
    // The answer entries work on one mail, the one in currentMailRecord, so they are disabled as
    // soon as more than one row is selected.
    const bool several = treeViewMailList->selectionModel()->selectedRows().size() > 1;
    const bool inInboxOrLockBox = currentBox == folderTree::boxInbox || currentBox == folderTree::boxEncrypt;

    auto* menu = new QMenu;
    menu->setStyleSheet(menuStyleSheet);
    menu->setFixedSize(160, 348);
    // The text names what the click will do: a locked state offers to unlock. The same state is
    // then passed to slotActionChangeLockState as the previous one.
    QAction* lock = menu->addAction(lockState ? tr("mailInfoForm_action_decrypt", "mailInfoFormActionDecrypt")
                                              : tr("mailInfoForm_action_encrypt", "mailInfoFormActionEncrypt"));
    // Judged by the clicked mail alone. For a larger selection slotActionChangeLockState goes
    // through the rows itself and leaves out those that cannot change.
    lock->setEnabled(inInboxOrLockBox && storedFlag(currentMailRecord, "isencrypt"));
    connect(lock, &QAction::triggered, this, [this, lockState] { slotActionChangeLockState(lockState); });
    menu->addSeparator();
    QAction* reply = menu->addAction(tr("mailInfoForm_action_reply", "mailInfoFormActionReply"));
    reply->setEnabled(!several);
    connect(reply, &QAction::triggered, this, &MailInfoForm::slotToolButtonMailInfoWindowMenuReply);
    QAction* replyAll = menu->addAction(tr("mailInfoForm_action_replyAll", "mailInfoFormActionReplyAll"));
    replyAll->setEnabled(!several);
    connect(replyAll, &QAction::triggered, this, &MailInfoForm::slotToolButtonMailInfoWindowMenuReplyAll);
    QAction* forward = menu->addAction(tr("mailInfoForm_action_forward", "mailInfoFormActionForward"));
    // Needs both a single selection and a record without the flag that disables forwarding; the
    // flag is read from the clicked mail.
    forward->setEnabled(!several && !storedFlag(currentMailRecord, "isdisableforwarding"));
    connect(forward, &QAction::triggered, this, &MailInfoForm::slotToolButtonMailInfoWindowMenuForward);
    menu->addSeparator();
    connect(menu->addAction(tr("mailInfoForm_action_delete", "mailInfoFormActionDelete")), &QAction::triggered, this,
            &MailInfoForm::slotToolButtonMailInfoWindowMenuDelete);
    menu->addSeparator();
    addCopyToSubMenu(menu->addAction(tr("mailInfoForm_action_copy", "mailInfoFormActionCopy")));
    addMoveToSubMenu(menu->addAction(tr("mailInfoForm_action_move", "mailInfoFormActionMove")));
    menu->addSeparator();
    QAction* reEdit = menu->addAction(tr("mailInfoForm_action_reEdit", "mailInfoFormActionReEdit"));
    // Opening for another edit is offered for mails in Drafts and in the sending box. It takes the
    // same path as a double click on the row.
    reEdit->setEnabled(currentBox == folderTree::boxDrafts || currentBox == folderTree::boxSending);
    // The index may not outlive the menu's wait: the row is found again.
    connect(reEdit, &QAction::triggered, this, [this, mailId] {
        // The search runs when the entry is chosen. If the mail has left the list by then, the
        // index is invalid and nothing opens.
        const QModelIndex row = viewIndexOfMail(mailId, ColSubject);
        if (row.isValid())
            slotTreeViewMailListDoubleClicked(row);
    });
    // The read entry pairs one state's text with the other's disambiguation.
    QAction* read = menu->addAction(readMenuState ? tr("mailInfoForm_action_setUnRead", "mailInfoFormActionSetRead")
                                                  : tr("mailInfoForm_action_setRead", "mailInfoFormActionSetUnRead"));
    // Passes the state before the change, as the lock entry does: readMenuState true belongs to
    // the text that sets the mail unread.
    connect(read, &QAction::triggered, this, [this] { slotActionChangeReadState(readMenuState); });
    QAction* star = menu->addAction(starMenuState ? tr("mailInfoForm_action_cancelStar", "mailInfoFormActionCancelStar")
                                                  : tr("mailInfoForm_action_setStar", "mailInfoFormActionSetStar"));
    connect(star, &QAction::triggered, this, [this] { slotActionChangeStarState(starMenuState); });
    menu->addSeparator();
    connect(menu->addAction(tr("mailInfoForm_action_export", "mailInfoFormActionExport")), &QAction::triggered, this,
            &MailInfoForm::slotActionExportMail);
    return menu;
}

void MailInfoForm::popupChildContextMenuForMailList(QModelIndex index)
{
    runMenu(buildMailRowMenu(index));
}

void MailInfoForm::addCopyToSubMenu(QAction* entry)
{
    QMenu* sub = newSubMenu(this, 10);
    // Room for the four boxes at 30 pixels each and 2 more, the same measure addMoveToSubMenu
    // works with.
    int height = 122;
    const BoxEntries boxes =
        addBoxEntries(sub, this, currentBox, &MailInfoForm::slotActionCopyToInBox, &MailInfoForm::slotActionCopyToDraftBox,
                      &MailInfoForm::slotActionCopyToSentBox, &MailInfoForm::slotActionCopyToDeletedBox);
    QTreeWidgetItem* current = treeWidgetMailFormBoxInfo->currentItem();
    // The tree item's whatsThis equals the account on the account item itself; any other item is
    // treated as a box or folder under it.
    if (current && current->whatsThis(0) != currentAccount) {
        // Two entries go and one comes, so the height falls by a single entry, from 122 to 92.
        height -= 30;
        // removeAction only takes the entry off the menu. The action stays a child of the submenu
        // and is deleted with it.
        sub->removeAction(boxes.drafts);
        sub->removeAction(boxes.deleted);
        // The first false leaves out the entry for a new folder, the second makes the folder
        // entries copy instead of move.
        buildArchiveFolderSubMenu(sub->addAction(tr("mail_action_archive", "mailActionArchive")), false, false);
    }
    sub->setFixedSize(100, height);
    attachSubMenu(entry, sub);
}

void MailInfoForm::addMoveToSubMenu(QAction* entry)
{
    QMenu* sub = newSubMenu(this, 10);
    const BoxEntries boxes =
        addBoxEntries(sub, this, currentBox, &MailInfoForm::slotActionMoveToInBox, &MailInfoForm::slotActionMoveToDraftBox,
                      &MailInfoForm::slotActionMoveToSentBox, &MailInfoForm::slotActionMoveToDeletedBox);
    // Entries and separators are counted along with each change, and the height is computed from
    // them at the end. A change to the menu has to keep both counts in step.
    int entries = 4;
    int separators = 0;
    QTreeWidgetItem* current = treeWidgetMailFormBoxInfo->currentItem();
    // Shown from a box of the account, its mails go on to the Inbox, the
    // Deleted box or a folder; Drafts and Sent take them from the account
    // item only.
    if (current && current->whatsThis(0) != currentAccount) {
        sub->removeAction(boxes.drafts);
        sub->removeAction(boxes.sent);
        entries -= 2;
    }
    // IMAP accounts have the Junk box and archive folders: one node holds
    // the folders, and from the Inbox a new folder to name.
    if (accountKind::kindOf(currentAccount) == accountKind::Kind::Imap) {
        QAction* junk = sub->addAction(tr("mail_action_junkbox", "mailActionJunkbox"));
        junk->setEnabled(currentBox != folderTree::boxJunk);
        connect(junk, &QAction::triggered, this, &MailInfoForm::slotActionMoveToJunkBox);
        sub->addSeparator();
        // Either sign is enough: the current box is the Inbox, or the text of the selected tree
        // item contains the Inbox name, even with more text around it.
        const bool fromInbox = currentBox == folderTree::boxInbox
                               || (current && current->text(0).contains(folderNameInbox));
        buildArchiveFolderSubMenu(sub->addAction(tr("mail_action_archive", "mailActionArchive")), fromInbox, true);
        // Covers the Junk entry and the archive node together.
        entries += 2;
        ++separators;
    }
    // For an IMAP account opened from the account item there are 6 entries and 1 separator, so 2 +
    // 180 + 3 = 185. From one of its boxes two entries are gone and it is 125; for another kind of
    // account it is 62 there.
    sub->setFixedSize(100, 2 + 30 * entries + 3 * separators);
    attachSubMenu(entry, sub);
}

// Lists the archive folders of the current account for both submenus; "move" decides what choosing
// a folder does with the selected mails.
void MailInfoForm::buildArchiveFolderSubMenu(QAction* entry, bool withNewFolder, bool move)
{
    QMenu* sub = newSubMenu(this, 10);
    int entries = 0;
    // The archive node is looked for in one place, as the last child of the account item. If the
    // tree put another node after it, its folders would not be offered. Without an account item or
    // without children, last is -1 and the folder part is skipped.
    const int last = currentAccountItem ? currentAccountItem->childCount() - 1 : -1;
    if (last >= 0 && currentAccountItem->child(last)->text(0) == folderNameArchive) {
        QTreeWidgetItem* node = currentAccountItem->child(last);
        for (int i = 0; i < node->childCount(); ++i) {
            // The tree item shows one name and keeps the server's name in its status tip. The
            // entry displays the first and acts on the second.
            const QString server = node->child(i)->statusTip(0);
            QAction* folder = sub->addAction(node->child(i)->text(0));
            folder->setObjectName(server);
            // The server name is captured as a value, not the tree item, which could be gone if
            // the tree were rebuilt while the menu waits.
            connect(folder, &QAction::triggered, this, [this, server, move] { moveCopySelectedMails(server, move); });
            ++entries;
        }
        sub->addSeparator();
    }
    if (withNewFolder) {
        connect(sub->addAction(tr("mail_action_addNewFolder", "mailActionAddNewFolder")), &QAction::triggered, this,
                &MailInfoForm::slotActionAddNewFolderWithMove);
        ++entries;
    }
    // Three folders and the entry for a new one make 4 entries and a height of 128; the separator
    // is not counted.
    sub->setFixedSize(100, 32 * entries);
    attachSubMenu(entry, sub);
}

// ----------------------------------------------------- date-group menu

QMenu* MailInfoForm::buildDateGroupMenu(const QModelIndex& index)
{
    // The entries act on the clicked group row, also when its rows went
    // meanwhile; a list loaded again while the menu waited has the group of
    // the same date range in its place.
    const QPersistentModelIndex clicked(index.sibling(index.row(), 0));
    // -1 stands for no group known. It stays so when the clicked index leads to no item or to an
    // item without group data, and then the search by key is skipped.
    int groupKey = -1;
    if (mailListModel && mailListProxy)
        if (const TreeItem* item = mailListModel->itemFromIndex(mailListProxy->mapToSource(clicked)))
            if (const MailGroupInfo* g = item->group())
                groupKey = g->key;
    // Called when an entry is triggered, not while the menu is built. It prefers the clicked row
    // and falls back on the key; that lookup may find nothing, so each caller tests the index for
    // validity.
    const auto group = [this, clicked, groupKey]() -> QModelIndex {
        if (clicked.isValid())
            return clicked;
        if (groupKey < 0 || !mailListModel || !mailListProxy)
            return {};
        // The group is found in the source model, whereas the view and the slots below work with
        // proxy indexes, hence the mapping.
        return mailListProxy->mapFromSource(mailListModel->groupIndex(groupKey));
    };
    auto* menu = new QMenu;
    menu->setStyleSheet(menuStyleSheet);
    menu->setFixedSize(160, 155);
    connect(menu->addAction(tr("mailTreeWidget_action_ExpandCollapsesAll", "mailTreeWidgetActionExpandCollapsesAll")),
            &QAction::triggered, this, [this] {
                const QAbstractItemModel* model = treeViewMailList->model();
                // One open group is enough to make this entry collapse. With three groups and one
                // open, the first use closes it and the next expands all three. The loop stops at
                // the first open group.
                bool anyExpanded = false;
                for (int g = 0; g < model->rowCount() && !anyExpanded; ++g)
                    anyExpanded = treeViewMailList->isExpanded(model->index(g, 0));
                if (anyExpanded)
                    treeViewMailList->collapseAll();
                else if (mailList)
                    mailList->expandAllGroups();
            });
    connect(menu->addAction(tr("mailTreeWidget_action_ExpandCollapses", "mailTreeWidgetActionExpandCollapses")),
            &QAction::triggered, this, [this, group] {
                // Resolved here so that the toggle hits the group where it stands now; if it is
                // gone, the entry does nothing.
                const QModelIndex g = group();
                if (g.isValid())
                    treeViewMailList->setExpanded(g, !treeViewMailList->isExpanded(g));
            });
    connect(menu->addAction(tr("mailTreeWidget_action_deleteAllMailInGroup", "mailTreeWidgetActionDeleteAllMailInGroup")),
            &QAction::triggered, this, [this, group] {
                const QModelIndex g = group();
                if (g.isValid())
                    slotActionDeleteAllMailInGroup(g);
            });
    menu->addSeparator();
    QAction* lockAll = menu->addAction(tr("mailTreeWidget_action_encryptAll", "mailTreeWidgetActionEncryptAll"));
    // Locking a whole group is offered in the Inbox; the unlock entry below is also enabled in the
    // lock box. A single mail's lock entry is open to both boxes.
    lockAll->setEnabled(currentBox == folderTree::boxInbox);
    connect(lockAll, &QAction::triggered, this, [this, group] {
        const QModelIndex g = group();
        if (g.isValid())
            slotActionEncryptAll(g);
    });
    QAction* unlockAll = menu->addAction(tr("mailTreeWidget_action_decryptAll", "mailTreeWidgetActionDecryptAll"));
    unlockAll->setEnabled(currentBox == folderTree::boxInbox || currentBox == folderTree::boxEncrypt);
    connect(unlockAll, &QAction::triggered, this, [this, group] {
        const QModelIndex g = group();
        if (g.isValid())
            slotActionDecryptAll(g);
    });
    return menu;
}

void MailInfoForm::popupRootContextMenuForMailList(QModelIndex index)
{
    runMenu(buildDateGroupMenu(index));
}

// Searches the rows under each group for the id and returns the cell in the wanted column. The
// index belongs to the model the view shows, so it suits the view's slots as it is; the source
// model needs it mapped first.
QModelIndex MailInfoForm::viewIndexOfMail(const QString& mailId, int column) const
{
    const QAbstractItemModel* model = treeViewMailList ? treeViewMailList->model() : nullptr;
    // An empty id is refused up front, because it would match the first row whose id cell is
    // empty.
    if (!model || mailId.isEmpty())
        return {};
    for (int g = 0; g < model->rowCount(); ++g) {
        const QModelIndex group = model->index(g, 0);
        for (int r = 0; r < model->rowCount(group); ++r)
            if (model->index(r, ColMailId, group).data().toString() == mailId)
                return model->index(r, column, group);
    }
    return {};
}
