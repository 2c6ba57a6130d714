// The page around the list: the account tree and its menu, writing mail to
// contacts, the related mails, the drop-down menu's entries (language,
// settings, help, about) and the field menus.
#include "contact/ContactInfoForm.h"
#include "ui_ContactInfoForm.h"

#include "contact/ContactSortFilterProxyModel.h"
#include "login/loginSettings.h"
#include "mail/shared/accountKind.h"
#include "mail/shared/recipientEntry.h"
#include "platform/urlOpener.h"
#include "public/MsgBox.h"
#include "public/constants.h"
#include "public/getUserAccountInfo.h"
#include "public/languageMenu.h"
#include "public/windowFactory.h"

#include <QCursor>
#include <QItemSelectionModel>
#include <QSqlField>
#include <QSqlRecord>
#include <QTreeWidget>

// ---------------------------------------------------------- account tree

void ContactInfoForm::createAccountTree()
{
    // Without accounts currentAccount becomes empty and the tree has no current item.
    QStringList names;
    getUserAccountInfo().getUserNameList(names);
    currentAccount = names.isEmpty() ? QString() : names.last();
    QTreeWidget* tree = ui->treeWidgetContactFormMailAccount;
    for (const QString& address : qAsConst(names)) {
        // Passing the tree as parent appends the item at the top level and makes the tree its
        // owner.
        auto* item = new QTreeWidgetItem(tree, QStringList{address});
        item->setIcon(0, QIcon(accountKind::accountIconPath(address)));
        item->setToolTip(0, address);
    }
    if (tree->topLevelItemCount() > 0)
        tree->setCurrentItem(tree->topLevelItem(0));
}

void ContactInfoForm::slotTreeWidgetContactFormMailAccountItemClicked(QTreeWidgetItem* item, int column)
{
    if (!item)
        return;
    // The item shown becomes the current one, so the blank page's name,
    // the account and the list always agree.
    QTreeWidget* tree = ui->treeWidgetContactFormMailAccount;
    // The slot may be run by a signal sent from code, as the context menu slot does, and that does
    // not move the current item by itself.
    if (tree->currentItem() != item)
        tree->setCurrentItem(item);
    ui->stackedWidgetContactFormContactInfo->setCurrentWidget(ui->pageBlank);
    ui->labelpageNullMailAccount->setText(item->text(column));
    // Must be set before reloadList, which loads the contacts of currentAccount.
    currentAccount = tree->currentItem()->text(0);
    reloadList();
}

// Keeps the tree in step with the accounts. A new account is appended and its contacts are asked
// for, by the account passed in and not by the current one; otherwise the first item with that
// address is removed, and an unknown address changes nothing.
void ContactInfoForm::slotUpdateTreeWidgetContactFormMailAccountNoSignal(QString account, bool added)
{
    QTreeWidget* tree = ui->treeWidgetContactFormMailAccount;
    if (added) {
        auto* item = new QTreeWidgetItem(tree, QStringList{account});
        item->setIcon(0, QIcon(accountKind::accountIconPath(account)));
        item->setToolTip(0, account);
        item->setExpanded(true);
        getContactsFromServer(account, ContactActionFetch);
        return;
    }
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(0) == account) {
            // takeTopLevelItem only detaches the item and leaves it to the caller to delete. The
            // loop ends here, as the later items have moved up by one.
            delete tree->takeTopLevelItem(i);
            return;
        }
    }
}

void ContactInfoForm::slotTreeWidgetAccountCustomContextMenuRequested(QPoint pos)
{
    QTreeWidget* tree = ui->treeWidgetContactFormMailAccount;
    QTreeWidgetItem* item = tree->itemAt(pos);
    if (!item)
        return;
    // Sent before the menu opens, so that the account under the cursor is the current one when an
    // entry of the menu reads currentAccount.
    emit tree->itemClicked(item, 0);
    // An item with children is still clicked, but gets no menu.
    if (item->childCount() > 0)
        return;
    runMenu(buildAccountMenu(), QCursor::pos());
}

// Climbs from a child item to its account, so the result is a position among the top-level items:
// 1 for the second account or for a child of it. It is -1 when nothing is current, and the
// settings signals pass that on as it is.
int ContactInfoForm::currentAccountIndex() const
{
    const QTreeWidget* tree = ui->treeWidgetContactFormMailAccount;
    QTreeWidgetItem* item = tree->currentItem();
    while (item && item->parent())
        item = item->parent();
    return item ? tree->indexOfTopLevelItem(item) : -1;
}

// ----------------------------------------------------------- write mail

QString ContactInfoForm::receiversOfSelection() const
{
    // Each entry is closed by a semicolon, the last one too. The result is empty when the
    // selection holds no contact with an address, which openWriteMail accepts.
    QString receivers;
    const QModelIndexList selected = ui->listViewContactFormContactList->selectionModel()->selectedIndexes();
    for (const QModelIndex& index : selected) {
        const QString text = index.data().toString();
        // A selection can include letter rows, and a contact without an address has nothing to
        // send to; both are passed over.
        if (!ContactSortFilterProxyModel::isContactRow(index) || !text.contains(QLatin1Char('@')))
            continue;
        QString name;
        QString address;
        splitRowText(text, &name, &address);
        // Quoted where the name holds a separator, as the contact picker
        // does: "Smith, John" stays one recipient.
        receivers += recipientEntry::entryFor(name, address) + QLatin1Char(';');
    }
    return receivers;
}

void ContactInfoForm::slotToolButtonContactFormMenuWriteMailClicked()
{
    openWriteMail(receiversOfSelection());
}

void ContactInfoForm::slotTreeWidgetAccountWrite()
{
    // Showing the account has just reloaded the list: nothing is selected.
    openWriteMail(receiversOfSelection());
}

// Opens a writing window for currentAccount. The record has a receiver field only when there are
// receivers; an empty string leaves the record without fields.
void ContactInfoForm::openWriteMail(QString receivers)
{
    QSqlRecord record;
    if (!receivers.isEmpty()) {
        QSqlField field(QStringLiteral("receiver"), QVariant::String);
        field.setValue(receivers);
        record.append(field);
    }
    // The factory returns a plain QWidget, so the connections below go by name and are matched at
    // run time: a renamed signal or slot would still compile and merely log a warning here.
    QWidget* window = WindowFactory::instance().createWriteMail(record, 0, QString(), currentAccount, nullptr);
    if (!window)
        return;
    // The window is top-level and deletes itself when it closes; the main
    // window hands both ends on to the mail page.
    connect(window, SIGNAL(signalSendMailOver(QString,bool,QStringList)), this,
            SIGNAL(signalSendMailOverFromContact(QString,bool,QStringList)));
    connect(window, SIGNAL(signalSendDraft(QString,QString,QString)), this,
            SIGNAL(signalSendDraftFromContact(QString,QString,QString)));
    // The window names its uploaded draft by the server's id from then on.
    connect(this, SIGNAL(signalDraftMailIdChanged(QString,QString,QString)), window,
            SLOT(slotDraftMailIdChanged(QString,QString,QString)));
    // Shown last, when the connections are in place.
    window->show();
}

// The label set by fillDetailPage is where the address on show is kept, so its text must remain
// the bare, full address.
void ContactInfoForm::slotPushButtonPageDetailedAllMailClicked()
{
    emit signalGetAllMailByFillter(currentAccount, ui->labelPageDetailedMailAddress->text());
}

// ---------------------------------------------------- drop-down entries

void ContactInfoForm::changeLanguage(QString code)
{
    // When no box comes back, messageBox keeps the one it had.
    if (QPointer<MsgBox> box = LanguageMenu::changeLanguage(code))
        messageBox = box;
}

void ContactInfoForm::slotActionLanguageSubMenuEN()
{
    changeLanguage(QStringLiteral("EN"));
}

void ContactInfoForm::slotActionLanguageSubMenuCH()
{
    changeLanguage(QStringLiteral("CH"));
}

void ContactInfoForm::slotActionLanguageSubMenuTC()
{
    changeLanguage(QStringLiteral("TC"));
}

void ContactInfoForm::slotMenuExternActionAccount()
{
    // Differs from the settings entry in the first argument alone, 1 here and 0 there.
    emit signalShowSystemSettingForm(1, currentAccountIndex(), 0);
}

void ContactInfoForm::slotMenuExternActionSet()
{
    emit signalShowSystemSettingForm(0, currentAccountIndex(), 0);
}

void ContactInfoForm::slotMenuExternActionHelp()
{
    platform::UrlOpener::open(QUrl(LoginSettings::current().helpUrl));
}

void ContactInfoForm::slotMenuExternActionAbout()
{
    if (QWidget* about = WindowFactory::instance().createAbout(nullptr)) {
        // No pointer to the window is kept here, so it has to delete itself when closed.
        about->setAttribute(Qt::WA_DeleteOnClose);
        about->show();
    }
}

// --------------------------------------------------------- field menus

void ContactInfoForm::slotLineEditCustomContextMenuRequested(QPoint)
{
    // The search field is the answer for every sender other than the two edit fields, and also for
    // a direct call without a sender.
    QLineEdit* field = ui->lineEditSearchContact;
    if (sender() == ui->lineEditPageEditMailAddress)
        field = ui->lineEditPageEditMailAddress;
    else if (sender() == ui->lineEditPageEditUserName)
        field = ui->lineEditPageEditUserName;
    getUserAccountInfo().showLineEditContextMenu(field);
}
