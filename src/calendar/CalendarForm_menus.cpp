// The page's drop-down menu with its language submenu, and the entries
// behind it: the settings window, help, about and quit.
#include "calendar/CalendarForm.h"

#include "ui_CalendarForm.h"

#include "login/loginSettings.h"
#include "platform/urlOpener.h"
#include "public/MsgBox.h"
#include "public/constants.h"
#include "public/languageMenu.h"
#include "public/menuRunner.h"
#include "public/windowFactory.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QUrl>

// Builds the whole menu once and stores it in menuExtra, which slotPushButtonMenuDropDownClicked
// later shows. The quit entry is wired to the slot of the window's close button, so both ways of
// leaving run the same code.
void CalendarForm::initExtraMenu()
{
    menuExtra = new QMenu(this);
    // The size is fixed and does not follow the content, so adding or removing an entry means
    // adjusting the height as well.
    menuExtra->setFixedSize(160, 195);
    menuExtra->setStyleSheet(menuStyleSheet);
    initLanguageMenu(menuExtra->addAction(tr("calendar_action_changeLanguage", "calendarActionChangeLanguage")));
    menuExtra->addSeparator();
    connect(menuExtra->addAction(tr("calendar_action_manage", "calendarActionManage")), &QAction::triggered, this,
            &CalendarForm::slotMenuExternActionAccount);
    menuExtra->addSeparator();
    connect(menuExtra->addAction(tr("calendar_action_setting", "calendarActionSetting")), &QAction::triggered, this,
            &CalendarForm::slotMenuExternActionSet);
    menuExtra->addSeparator();
    connect(menuExtra->addAction(tr("calendar_action_help", "calendarActionHelp")), &QAction::triggered, this,
            &CalendarForm::slotMenuExternActionHelp);
    connect(menuExtra->addAction(tr("calendar_action_about", "calendarActionAbout")), &QAction::triggered, this,
            &CalendarForm::slotMenuExternActionAbout);
    menuExtra->addSeparator();
    connect(menuExtra->addAction(tr("calendar_action_quit", "calendarActionQuit")), &QAction::triggered, this,
            &CalendarForm::slotPushButtonMainWindowCloseClicked);
}

// Turns the given entry into the parent of a submenu. The actions are connected one by one because
// each slot stands for one fixed language code.
void CalendarForm::initLanguageMenu(QAction* entry)
{
    const LanguageMenu::Entries sub =
        LanguageMenu::build(this, tr("calendar_action_languageSubMenuEN", "calendarActionLanguageSubMenuEN"),
                            tr("calendar_action_languageSubMenuCH", "calendarActionLanguageSubMenuCH"),
                            tr("calendar_action_languageSubMenuTC", "calendarActionLanguageSubMenuTC"));
    connect(sub.en, &QAction::triggered, this, &CalendarForm::slotActionLanguageSubMenuEN);
    connect(sub.ch, &QAction::triggered, this, &CalendarForm::slotActionLanguageSubMenuCH);
    connect(sub.tc, &QAction::triggered, this, &CalendarForm::slotActionLanguageSubMenuTC);
    entry->setMenu(sub.menu);
}

void CalendarForm::slotPushButtonMenuDropDownClicked()
{
    // The menu comes with the initialisation.
    if (!menuExtra)
        return;
    QPushButton* button = ui->pushButtonMenuDropDown;
    // The point (0, height) is the button's lower left corner; it is mapped to global coordinates
    // because a popup menu is placed on the screen, not inside its parent.
    MenuRunner::exec(menuExtra, button->mapToGlobal(QPoint(0, button->height())));
}

void CalendarForm::changeLanguage(const QString& code)
{
    // A null result leaves languageBox as it was, so an earlier box is not forgotten when this
    // call yields none.
    if (QPointer<MsgBox> box = LanguageMenu::changeLanguage(code))
        languageBox = box;
}

void CalendarForm::slotActionLanguageSubMenuEN()
{
    changeLanguage(QStringLiteral("EN"));
}

void CalendarForm::slotActionLanguageSubMenuCH()
{
    changeLanguage(QStringLiteral("CH"));
}

void CalendarForm::slotActionLanguageSubMenuTC()
{
    changeLanguage(QStringLiteral("TC"));
}

void CalendarForm::slotMenuExternActionAccount()
{
    // The second argument is the account row to select: 0, the first row, when the list has
    // entries, and -1 when it is empty. Three accounts give (1, 0, 0), none gives (1, -1, 0).
    emit signalShowSystemSettingForm(1, ui->listWidgetAccount->count() > 0 ? 0 : -1, 0);
}

void CalendarForm::slotMenuExternActionSet()
{
    // Differs from the account entry only in the first argument, 0 instead of 1.
    emit signalShowSystemSettingForm(0, ui->listWidgetAccount->count() > 0 ? 0 : -1, 0);
}

void CalendarForm::slotMenuExternActionHelp()
{
    // The address is read at the moment of the click, not when the menu is built.
    platform::UrlOpener::open(QUrl(LoginSettings::current().helpUrl));
}

void CalendarForm::slotMenuExternActionAbout()
{
    if (QWidget* about = WindowFactory::instance().createAbout(nullptr)) {
        // No pointer to the window is kept here, so it has to delete itself when closed.
        about->setAttribute(Qt::WA_DeleteOnClose);
        about->show();
    }
}
