// The contacts page in the main window over two fixture accounts: blank,
// a contact's details, its edit page, a search, the narrow window, the
// letter index and the page's menus; the new-contact dialog, empty and
// with its completion list open.

#include "scenes.h"

#include "contact/ContactInfoForm.h"
#include "contact/NewContact.h"
#include "mail/mailpage/MailInfoForm.h"
#include "mail/mainwindow/MailClient.h"
#include "public/PinyinConverter.h"
#include "public/constants.h"
#include "public/operateDB.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScopedPointer>
#include <QStandardItemModel>
#include <QTreeWidget>

namespace shots {

namespace {

// No server in the pictures: the page's jobs are not started.
class NoContactJobs : public OfflineFactory
{
public:
    // Deriving from OfflineFactory keeps the mail receivers offline as well; this override adds
    // the contact jobs by giving no thread at all.
    QThread* createThreadContact(const QString&, int, QObject*) override { return nullptr; }
};

struct FixtureContact
{
    const char* nick;
    const char* mail;
};

// Adds contacts to an existing store with ids from 101 upwards and stops at the first insert that
// fails, leaving the earlier rows in place.
bool seedContacts(const QString& account, const QList<FixtureContact>& contacts)
{
    operateDB db;
    PinyinConverter pinyin;
    int id = 100;
    for (const FixtureContact& c : contacts) {
        const QString nick = QString::fromUtf8(c.nick);
        // OR REPLACE lets a row with the same key be written again instead of failing. The pinyin
        // is made from the lower-case nickname, so the stored form does not depend on how the name
        // is capitalised.
        if (!db.executeSqlQueryAction(account,
                                      QStringLiteral("INSERT OR REPLACE INTO contactInfoTable (dataid, important, "
                                                     "friendnickname, friendmail, usermail, portrait, friendnamepinyin) "
                                                     "VALUES (?, 0, ?, ?, ?, '', ?)"),
                                      QStringLiteral("screenshots"),
                                      {QString::number(++id), nick, QString::fromLatin1(c.mail), account,
                                       pinyin.getPinyin(nick.toLower())}))
            return false;
    }
    return true;
}

void shootMenu(QMenu* menu, const QString& name)
{
    // A menu without entries counts as a failure, since its picture would show nothing.
    if (!menu || menu->actions().isEmpty()) {
        std::fprintf(stderr, "no menu for %s\n", qPrintable(name));
        ++failed;
        return;
    }
    // popup() returns at once, unlike exec(), so the menu can be pictured while it is open. The
    // wait after it lets an opening animation finish.
    menu->popup(QPoint(200, 200));
    settleAnimations();
    save(menu, name);
    menu->hide();
}

// A window with a pop-up (a completion list, a menu) where it opens, in one
// picture.
void saveWithPopup(QWidget* dialog, QWidget* popup, const QString& name)
{
    settle();
    // Grabbing a window captures only its own widgets. A pop-up is a separate top-level window, so
    // it is grabbed on its own and painted on top.
    QPixmap shot = dialog->grab();
    if (popup && popup->isVisible()) {
        // The painter lives only in this block, so it has finished with the pixmap before the file
        // is saved.
        QPainter painter(&shot);
        // The difference of the two global origins is the pop-up's place inside the picture: a
        // dialog at (100, 100) and a pop-up at (140, 260) give (40, 160). Whatever reaches past
        // the window's edge is cut off.
        painter.drawPixmap(popup->mapToGlobal(QPoint()) - dialog->mapToGlobal(QPoint()), popup->grab());
    } else {
        std::fprintf(stderr, "%s: the pop-up is not open\n", qPrintable(name));
        // There is no return here: the window is still saved without its pop-up, so one call can
        // raise both failed and written.
        ++failed;
    }
    const QString path = QDir(outDir).filePath(QStringLiteral("%1_%2.png").arg(language, name));
    if (!shot.save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        ++failed;
        return;
    }
    ++written;
    std::printf("%s\n", qPrintable(path));
}

} // namespace

void contactsPage()
{
    const FixtureAccount* accounts[] = {&popFixture(), &imapFixture()};
    {
        // The enclosing block closes the file, so the complete list is on disk before MailClient
        // is created.
        QFile list(appDataPath + QStringLiteral("/loginAccount.txt"));
        if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            ++failed;
            return;
        }
        for (const FixtureAccount* a : accounts) {
            // An address is listed only once its store exists, so the list never names an account
            // without one.
            if (!makeFixtureStore(*a)) {
                ++failed;
                return;
            }
            list.write(QByteArray(a->address) + "\n");
        }
    }
    const QString pop = QString::fromLatin1(popFixture().address);
    // Only the POP account gets contacts. The set mixes Latin and Chinese names, one contact
    // without a name and one starting with a digit, to cover the different cases of sorting and
    // the letter index.
    if (!seedContacts(pop, {{"Anna Berg", "anna@example.org"},
                            {"\xe7\x8e\x8b\xe5\xb0\x8f\xe6\x98\x8e", "wang.xiaoming@example.cn"},
                            {"Carlos Ruiz", "carlos@example.es"},
                            {"\xe9\x99\x88\xe9\x9d\x99", "chen.jing@example.cn"},
                            {"Lena Wu", "lena.wu@example.net"},
                            {"\xe6\x9d\x8e\xe9\x9b\xb7", "li.lei@example.org"},
                            {"Omar Haddad", "omar@example.org"},
                            {"\xe5\xbc\xa0\xe4\xbc\x9f", "zhang.wei@example.cn"},
                            {"Zoe Martin", "zoe@example.fr"},
                            {"", "office@example.org"},
                            {"24/7 Support", "support@example.com"}})) {
        std::fprintf(stderr, "could not seed the contacts\n");
        ++failed;
        return;
    }

    NoContactJobs factory;
    // Installed before the window exists, so that it applies to threads requested during
    // construction too. The factory is a local object, so each way out of this function has to
    // reset the instance.
    WindowFactory::setInstance(&factory);
    {
        MailClient window(false, nullptr);
        window.setGeometry(20, 20, 1290, 720);
        window.show();
        auto* page = qobject_cast<ContactInfoForm*>(window.contactsPage());
        // The cast gives null both when there is no page and when it is of another type.
        if (!page) {
            std::fprintf(stderr, "no contacts page\n");
            ++failed;
            WindowFactory::setInstance(nullptr);
            return;
        }
        // Emitting the mail page's own signal takes the window along the path of a click in its
        // main menu, here to the contacts page.
        emit window.mailPage()->signalWidgetMainMenuClicked(1);
        settleAnimations();
        save(&window, QStringLiteral("contacts_blank"));

        auto* view = page->findChild<QListView*>(QStringLiteral("listViewContactFormContactList"));
        const QModelIndex anna = view->model()->index(1, 0);
        view->setCurrentIndex(anna);
        // Setting the current index does not emit clicked(), so it is emitted by hand to run what
        // a mouse click would.
        emit view->clicked(anna);
        save(&window, QStringLiteral("contacts_detail"));
        page->slotPushButtonPageDetailedInfoEditClicked();
        save(&window, QStringLiteral("contacts_edit"));
        // Leaves the edit page again, so the search starts from the normal view.
        page->slotPushButtonPageEditCancelClicked();

        // Three of the seeded addresses contain this text. The field is cleared after the picture
        // so that later ones are not filtered.
        page->findChild<QLineEdit*>(QStringLiteral("lineEditSearchContact"))->setText(QStringLiteral("example.cn"));
        save(&window, QStringLiteral("contacts_search"));
        page->findChild<QLineEdit*>(QStringLiteral("lineEditSearchContact"))->clear();

        // The letter index opens below its button, over the list.
        {
            QScopedPointer<QMenu> index(page->buildNameIndexMenu());
            auto* button = page->findChild<QWidget*>(QStringLiteral("pushButtonNameIndex"));
            // The point (0, height) is the button's lower left corner, turned into screen
            // coordinates because popup() expects those.
            index->popup(button->mapToGlobal(QPoint(0, button->height())));
            settleAnimations();
            saveWithPopup(&window, index.data(), QStringLiteral("contacts_menu_index"));
            index->hide();
        }
        // The scene owns the menus the page builds. They are declared after the window, so they
        // are destroyed before it and its page.
        QScopedPointer<QMenu> dropDown(page->initExtraMenu());
        shootMenu(dropDown.data(), QStringLiteral("contacts_menu_dropdown"));
        QScopedPointer<QMenu> row(page->buildContactListMenu());
        shootMenu(row.data(), QStringLiteral("contacts_menu_contact"));
        QScopedPointer<QMenu> account(page->buildAccountMenu());
        shootMenu(account.data(), QStringLiteral("contacts_menu_account"));

        // The page is 10 px narrower than the window.
        window.resize(950, window.height());
        // The layout has to adapt to the new width before the picture, and the narrow menu below
        // is built only after that.
        settleAnimations();
        save(&window, QStringLiteral("contacts_narrow"));
        {
            QScopedPointer<QMenu> narrow(page->buildNarrowMenu());
            auto* extra = page->findChild<QWidget*>(QStringLiteral("pushButtonContactWindowMenuExtra"));
            // Opens at the centre of the button rather than below it.
            narrow->popup(extra->mapToGlobal(QPoint(extra->width() / 2, extra->height() / 2)));
            settleAnimations();
            saveWithPopup(&window, narrow.data(), QStringLiteral("contacts_menu_narrow"));
            narrow->hide();
        }
    }
    // The inner block has already destroyed the window, so nothing of it is left when the factory
    // is withdrawn.
    WindowFactory::setInstance(nullptr);
}

void newContactDialog()
{
    QPointer<NewContact> dialog = new NewContact(QString::fromLatin1(popFixture().address), nullptr);
    dialog->move(100, 100);
    dialog->show();
    save(dialog, QStringLiteral("newcontact_dialog"));

    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("lineEditNewContactUserName"));
    auto* address = dialog->findChild<QLineEdit*>(QStringLiteral("lineEditNewContactMailAddress"));
    name->setText(QStringLiteral("Mira Stone"));
    address->setFocus();
    address->setText(QStringLiteral("mira.stone"));
    // Text set from code does not start completion as typing would, so the prefix is passed on and
    // the list opened by hand.
    dialog->completer()->setCompletionPrefix(address->text());
    dialog->completer()->complete();
    settleAnimations();
    saveWithPopup(dialog, dialog->completer()->popup(), QStringLiteral("newcontact_completion"));
    // The list is closed before the dialog it belongs to is deleted.
    dialog->completer()->popup()->hide();
    delete dialog.data();
}

} // namespace shots
