// The page's pop-up menus: the drop-down menu with its language submenu,
// the contact row's menu, the account menu, the narrow window's menu and
// the letter index. Each is built by its own function and run apart, so
// that tests look at a menu and choose from it without a user.
#include "contact/ContactInfoForm.h"
#include "ui_ContactInfoForm.h"

#include "public/constants.h"
#include "public/languageMenu.h"
#include "public/menuRunner.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

// Takes over the menu, which must come from new and is not to be used by the caller afterwards.
// The build functions give their menus no parent, so this delete is what frees them, together with
// their actions and submenus. The entries do their work through their triggered signals; the slots
// in these files ignore the returned action.
QAction* ContactInfoForm::runMenu(QMenu* menu, const QPoint& pos)
{
    QAction* chosen = MenuRunner::exec(menu, pos);
    delete menu;
    return chosen;
}

QMenu* ContactInfoForm::initExtraMenu()
{
    auto* menu = new QMenu;
    menu->setStyleSheet(menuStyleSheet);
    // The size does not follow the content, so adding or removing an entry calls for a new height
    // here.
    menu->setFixedSize(160, 183);
    QAction* language = menu->addAction(tr("mail_action_changeLanguage", "mailActionChangeLanguage"));
    QMenu* sub = initLanguageMenu();
    // setMenu does not take ownership, so the parent set here is what deletes the submenu along
    // with the menu. The window flags are passed again because setParent without them would clear
    // them and turn the pop-up into an embedded child widget.
    sub->setParent(menu, sub->windowFlags());
    language->setMenu(sub);
    connect(menu->addAction(tr("contact_action_manage", "contactActionManage")), &QAction::triggered, this,
            &ContactInfoForm::slotMenuExternActionAccount);
    connect(menu->addAction(tr("contact_action_setting", "contactActionSetting")), &QAction::triggered, this,
            &ContactInfoForm::slotMenuExternActionSet);
    connect(menu->addAction(tr("contact_action_help", "contactActionHelp")), &QAction::triggered, this,
            &ContactInfoForm::slotMenuExternActionHelp);
    connect(menu->addAction(tr("contact_action_about", "contactActionAbout")), &QAction::triggered, this,
            &ContactInfoForm::slotMenuExternActionAbout);
    connect(menu->addAction(tr("contact_action_quit", "contactActionQuit")), &QAction::triggered, this,
            &ContactInfoForm::slotPushButtonMainWindowCloseClicked);
    return menu;
}

// The submenu is built without a parent, so the caller has to give it an owner, as initExtraMenu
// does. Its three entries all end in changeLanguage, with different codes.
QMenu* ContactInfoForm::initLanguageMenu()
{
    const LanguageMenu::Entries sub =
        LanguageMenu::build(nullptr, tr("mail_action_languageSubMenuEN", "mailActionLanguageSubMenuEN"),
                            tr("mail_action_languageSubMenuCH", "mailActionLanguageSubMenuCH"),
                            tr("mail_action_languageSubMenuTC", "mailActionLanguageSubMenuTC"));
    connect(sub.en, &QAction::triggered, this, &ContactInfoForm::slotActionLanguageSubMenuEN);
    connect(sub.ch, &QAction::triggered, this, &ContactInfoForm::slotActionLanguageSubMenuCH);
    connect(sub.tc, &QAction::triggered, this, &ContactInfoForm::slotActionLanguageSubMenuTC);
    return sub.menu;
}

void ContactInfoForm::slotPushButtonMenuDropDownClicked()
{
    const QPushButton* button = ui->pushButtonMenuDropDown;
    // The point is the button's lower left corner in screen coordinates, so the menu hangs from
    // the button and not from the cursor.
    runMenu(initExtraMenu(), button->mapToGlobal(QPoint(0, button->height())));
}

// The menu carries no contact of its own: the write entry collects its receivers from the list's
// selection at the moment it is chosen.
QMenu* ContactInfoForm::buildContactListMenu()
{
    auto* menu = new QMenu;
    menu->setStyleSheet(menuStyleSheet);
    menu->setFixedSize(160, 66);
    connect(menu->addAction(tr("contact_action_write", "contactActionWrite")), &QAction::triggered, this,
            &ContactInfoForm::slotToolButtonContactFormMenuWriteMailClicked);
    menu->addSeparator();
    connect(menu->addAction(tr("contact_action_delete", "contactActionDelete")), &QAction::triggered, this,
            &ContactInfoForm::slotToolButtonContactFormMenuDeleteClicked);
    return menu;
}

// Meant to open after the clicked account has become the current one, since the write entry opens
// its window for currentAccount. slotTreeWidgetAccountCustomContextMenuRequested sees to that
// order.
QMenu* ContactInfoForm::buildAccountMenu()
{
    auto* menu = new QMenu;
    menu->setStyleSheet(menuStyleSheet);
    menu->setFixedSize(160, 66);
    connect(menu->addAction(tr("contact_action_new", "contactActionNew")), &QAction::triggered, this,
            &ContactInfoForm::slotToolButtonContactFormMenuAddNewContactClicked);
    menu->addSeparator();
    connect(menu->addAction(tr("contact_action_write", "contactActionWrite")), &QAction::triggered, this,
            &ContactInfoForm::slotTreeWidgetAccountWrite);
    return menu;
}

// Delete runs the same slot as in the contact row's menu, so a change to that slot affects both.
QMenu* ContactInfoForm::buildNarrowMenu()
{
    auto* menu = new QMenu;
    menu->setStyleSheet(menuStyleSheet);
    menu->setFixedSize(120, 32);
    connect(menu->addAction(tr("contact_action_delete", "contactActionDelete")), &QAction::triggered, this,
            &ContactInfoForm::slotToolButtonContactFormMenuDeleteClicked);
    return menu;
}

void ContactInfoForm::slotPushButtonContactWindowMenuExtra()
{
    runMenu(buildNarrowMenu(), QCursor::pos());
}

QMenu* ContactInfoForm::buildNameIndexMenu()
{
    auto* menu = new QMenu;
    // 27 entries share 543 pixels, about 20 for each; a change to the font or padding below has to
    // fit into that.
    menu->setFixedSize(25, 543);
    menu->setStyleSheet(QStringLiteral(
        "QMenu{border: none;background-color: #F9FAFB;padding: 0px;font:8pt;}"
        "QMenu::item{background-color: transparent;padding:2px;padding-left:7px;color:#5A9BD8;}"
        "QMenu::item:selected{background-color: #77A4CE;color: white;}"));
    for (const QChar c : QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ#")) {
        QAction* action = menu->addAction(QString(c));
        // The object name carries the letter to slotNameIndexAction, which serves all 27 entries
        // and tells them apart by their sender's name.
        action->setObjectName(QString(c));
        connect(action, SIGNAL(triggered()), this, SLOT(slotNameIndexAction()));
    }
    return menu;
}
