// The contacts page around its list, offscreen: the account tree (order,
// pictures, an account added and removed, a click that shows another
// account), the window and page buttons, the maximise picture, the narrow
// layout at 950 and 951 px, Write to the selected contacts (the receiver
// text, a name with a comma, the compose window's relays), related mails,
// the menus run through the seam (list, account, drop-down with its
// language submenu, narrow), settings, help through the URL seam, about,
// and the language choice.

#include "contactPageSupport.h"

#include "login/loginSettings.h"
#include "mail/shared/accountKind.h"
#include "platform/urlOpener.h"
#include "public/languageMenu.h"

#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlField>
#include <QToolButton>
#include <QtTest>

using namespace contactTest;

// Each test starts from a page reopened by init() and works on it through buttons, emitted signals
// or direct slot calls. Results are read from three places: signals the page sends out, caught by
// spies; jobs and windows requested from the Bench's factory; and menus and dialogs the Bench
// records instead of waiting for a user. A menu choice or dialog answer must be set before the
// action that opens it. The language variables and the URL handler live outside the page, so tests
// that change them have to deal with what they leave behind.
class tst_ContactPage : public QObject
{
    Q_OBJECT
    Bench bench;

private slots:
    void initTestCase() { QVERIFY(bench.setUp()); }
    void cleanupTestCase() { bench.tearDown(); }
    void init() { QVERIFY(bench.open()); }

    void accountTree();
    void clickShowsTheAccount();
    void accountAddedAndRemoved();
    void withoutAccounts();
    void windowAndPageButtons();
    void maximisePicture();
    void narrowLayout_data();
    void narrowLayout();
    void writeToSelected_data();
    void writeToSelected();
    void composeWindowRelays();
    void relatedMails();
    void contactRowMenu();
    void accountMenu();
    void dropDownMenu();
    void settingsEntries();
    void helpAndAbout();
    void languageChoice();
    void fieldMenus_data();
    void fieldMenus();
};

void tst_ContactPage::accountTree()
{
    QTreeWidget* tree = bench.tree();
    QCOMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(tree->topLevelItem(0)->text(0), kOwner);
    QCOMPARE(tree->topLevelItem(1)->text(0), kSecond);
    QVERIFY(tree->isHeaderHidden());
    QCOMPARE(tree->focusPolicy(), Qt::NoFocus);
    QCOMPARE(tree->width(), 181);
    // No picture for this domain in the skin: the generic one.
    QCOMPARE(accountKind::accountIconPath(kOwner), accountKind::genericAccountIcon);
    QVERIFY(!tree->topLevelItem(0)->icon(0).isNull());
}

void tst_ContactPage::clickShowsTheAccount()
{
    // Gives the second account a contact of its own, so that the list after the click differs from
    // both the first account's list and an empty one.
    QVERIFY(bench.open(ownerContacts(), {{"40", "Bob", "bob@example.org"}}));
    QTreeWidget* tree = bench.tree();
    bench.click("Zoe");
    // Emits the tree's signal instead of calling the slot, so the connection between them is
    // tested too.
    emit tree->itemClicked(tree->topLevelItem(1), 0);
    QCOMPARE(bench.page->account(), kSecond);
    QCOMPARE(tree->currentItem(), tree->topLevelItem(1));
    QCOMPARE(bench.pageShown(), QStringLiteral("pageBlank"));
    QCOMPARE(bench.part<QLabel>("labelpageNullMailAccount")->text(), kSecond);
    QCOMPARE(texts(bench.view()->model()), (QStringList{"B", "Bob\nbob@example.org"}));
    // Shown again, the page goes to the first account, whichever was current.
    bench.page->slotTreeWidgetItemClicked();
    QCOMPARE(bench.page->account(), kOwner);
    QCOMPARE(tree->currentItem(), tree->topLevelItem(0));
    QCOMPARE(bench.part<QLabel>("labelpageNullMailAccount")->text(), kOwner);
    QCOMPARE(texts(bench.view()->model()), ownerListTexts(others()));
}

void tst_ContactPage::accountAddedAndRemoved()
{
    const QString added = QStringLiteral("third@tavix.test");
    // The flag chooses between adding (true) and removing (false). A new account goes to the end
    // of the tree and at once gets a fetch job for its contacts.
    bench.page->slotUpdateTreeWidgetContactFormMailAccountNoSignal(added, true);
    QTreeWidget* tree = bench.tree();
    QCOMPARE(tree->topLevelItemCount(), 3);
    QCOMPARE(tree->topLevelItem(2)->text(0), added);
    QCOMPARE(bench.factory.last(ContactActionFetch)->account, added);

    // The shown account's item goes; its contacts stay listed.
    bench.page->slotUpdateTreeWidgetContactFormMailAccountNoSignal(kOwner, false);
    QCOMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(tree->topLevelItem(0)->text(0), kSecond);
    QCOMPARE(bench.page->account(), kOwner);
    QCOMPARE(texts(bench.view()->model()), ownerListTexts(others()));
    // An address not in the tree changes nothing.
    bench.page->slotUpdateTreeWidgetContactFormMailAccountNoSignal(QStringLiteral("none@tavix.test"), false);
    QCOMPARE(tree->topLevelItemCount(), 2);
}

void tst_ContactPage::withoutAccounts()
{
    QFile::remove(appDataPath + "/loginAccount.txt");
    // A new page is built after the account list has been deleted, so it starts with no accounts.
    // The next call then has no first item to select and must leave the account, list and label
    // empty and start no job.
    bench.page = std::make_unique<ContactInfoForm>();
    bench.page->slotTreeWidgetItemClicked();
    QCOMPARE(bench.tree()->topLevelItemCount(), 0);
    QCOMPARE(bench.page->account(), QString());
    QCOMPARE(bench.view()->model()->rowCount(), 0);
    QCOMPARE(bench.part<QLabel>("labelpageNullMailAccount")->text(), QString());
    QVERIFY(bench.page->runningJobKeys().isEmpty());
    // Puts both addresses back, one per line with the first account on top, the order
    // accountTree() expects. The file is flushed and closed when the QFile goes out of scope.
    QFile list(appDataPath + "/loginAccount.txt");
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write((kOwner + "\n" + kSecond + "\n").toUtf8());
}

void tst_ContactPage::windowAndPageButtons()
{
    QSignalSpy window(bench.page.get(), &ContactInfoForm::signalMainWindowButtonClicked);
    QSignalSpy pages(bench.page.get(), &ContactInfoForm::signalWidgetMainMenuClicked);
    // The order of the names matters: the loop below expects the signal to carry 0 for minimise, 1
    // for maximise and 2 for close, in the order clicked.
    for (const char* name : {"pushButtonMainWindowMinimize", "pushButtonMainWindowMaximize", "pushButtonMainWindowClose"})
        bench.part<QPushButton>(name)->click();
    bench.part<QPushButton>("pushButtonMainWindowMail")->click();
    bench.part<QPushButton>("pushButtonMainWindowCalendar")->click();
    QCOMPARE(window.size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(window.at(i).at(0).toInt(), i);
    QCOMPARE(pages.size(), 2);
    // The page numbers are not consecutive here: mail sends 0 and calendar sends 2.
    QCOMPARE(pages.at(0).at(0).toInt(), 0);
    QCOMPARE(pages.at(1).at(0).toInt(), 2);
    // This page's own button stays drawn as chosen.
    auto* own = bench.part<QPushButton>("pushButtonMainWindowContact");
    // A click normally unchecks a checked button, so the page has to keep this one checked.
    own->click();
    QVERIFY(own->isChecked());
}

void tst_ContactPage::maximisePicture()
{
    auto* button = bench.part<QPushButton>("pushButtonMainWindowMaximize");
    bench.page->slotContactInfoFormMaximized(false);
    QVERIFY(button->styleSheet().contains(":/Skin/brelmond_maximum01.png"));
    QVERIFY(button->styleSheet().contains(":/Skin/brelmond_maximum03.png"));
    // The absent name matters as much as the present ones: the style sheet must be replaced on
    // each change of state, not added to, or pictures of both states would be in it.
    QVERIFY(!button->styleSheet().contains("magnify"));
    bench.page->slotContactInfoFormMaximized(true);
    QVERIFY(button->styleSheet().contains(":/Skin/brelmond_magnify02.png"));
    QVERIFY(!button->styleSheet().contains("maximum"));
}

void tst_ContactPage::narrowLayout_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("narrow");
    // The limit belongs to the narrow layout: 950 is its greatest width and 951 the first with the
    // Delete button back in the toolbar.
    QTest::newRow("950") << 950 << true;
    QTest::newRow("951") << 951 << false;
    QTest::newRow("wide") << 1272 << false;
}

void tst_ContactPage::narrowLayout()
{
    QFETCH(int, width);
    QFETCH(bool, narrow);
    bench.page->resize(width, 662);
    QCoreApplication::processEvents();
    // A minimum size would stop resize() short of the wanted width. Checking the width first keeps
    // such a case from looking like a layout error.
    QCOMPARE(bench.page->width(), width);
    auto* remove = bench.part<QToolButton>("toolButtonContactFormMenuDelete");
    auto* extra = bench.part<QPushButton>("pushButtonContactWindowMenuExtra");
    auto* frame = bench.part<QFrame>("frameContactWindowExtended");
    QCOMPARE(remove->isVisible(), !narrow);
    QCOMPARE(extra->isVisible(), narrow);
    // In both layouts the frame ends at the page's right edge and the extra button ends where the
    // frame begins. At 951 the button's place is checked although it is hidden.
    QCOMPARE(frame->x() + frame->width(), width);
    QCOMPARE(extra->x() + extra->width(), frame->x());
    if (!narrow)
        return;
    // The extra button's menu holds Delete, which asks as the toolbar does.
    bench.menuChoice = ContactInfoForm::tr("contact_action_delete", "contactActionDelete");
    // Delete works on the selected rows, so Zoe has to be selected before the menu runs. The job
    // must then carry her id, 11, and not her address.
    bench.select({"Zoe"});
    extra->click();
    QCOMPARE(bench.menus, QList<QStringList>{QStringList{QStringLiteral("Delete")}});
    QCOMPARE(bench.menuSizes.first(), QSize(120, 32));
    QCOMPARE(bench.dialogs, QStringList{"MsgBox"});
    QCOMPARE(bench.factory.last(ContactActionDelete)->deleteList, QStringList{"11"});
}

void tst_ContactPage::writeToSelected_data()
{
    QTest::addColumn<QStringList>("selection");
    QTest::addColumn<QString>("receivers");
    QTest::newRow("two, one without nickname") << QStringList{"Anna", "\noffice"}
                                               << "Anna Berg<anna@example.org>;<office@example.org>;";
    // A comma separates addresses in mail headers, so a name that holds one has to be quoted or it
    // would be read as two recipients.
    QTest::newRow("a comma in the name stays one recipient") << QStringList{"Smith"}
                                                              << "\"Smith, John\"<john@example.org>;";
    QTest::newRow("letter rows are skipped") << QStringList{"A", "Zoe"} << "Zoe<zoe@tavix.test>;";
    QTest::newRow("nothing selected") << QStringList{} << "";
}

void tst_ContactPage::writeToSelected()
{
    QFETCH(QStringList, selection);
    QFETCH(QString, receivers);
    bench.select(selection);
    bench.part<QToolButton>("toolButtonContactFormMenuWriteMail")->click();
    QCOMPARE(bench.factory.composes.size(), 1);
    FakeCompose* w = bench.factory.composes.first();
    QVERIFY(w);
    QCOMPARE(w->writeType, 0);
    QCOMPARE(w->box, QString());
    QCOMPARE(w->account, kOwner);
    // The compose window has no parent, so it is a window of its own and not part of the page. The
    // test closes it itself.
    QVERIFY(!w->parent());
    QVERIFY(w->isVisible());
    if (receivers.isEmpty()) {
        // With nothing selected the record must have no fields at all, which is different from a
        // receiver field holding an empty text.
        QVERIFY(w->record.isEmpty());
    } else {
        QCOMPARE(w->record.count(), 1);
        QCOMPARE(w->record.field(0).name(), QStringLiteral("receiver"));
        QCOMPARE(w->record.value("receiver").toString(), receivers);
    }
    w->close();
}

void tst_ContactPage::composeWindowRelays()
{
    // Opening the window is what connects it to the page, so it must come before the signals
    // below. The arguments have to arrive unchanged and in the same order: for a draft the
    // account, then "draft-2", then "draft-1".
    bench.page->openWriteMail(QString());
    FakeCompose* w = bench.factory.composes.first();
    QSignalSpy sent(bench.page.get(), &ContactInfoForm::signalSendMailOverFromContact);
    QSignalSpy draft(bench.page.get(), &ContactInfoForm::signalSendDraftFromContact);
    emit w->signalSendMailOver(kOwner, true, {"a@example.org"});
    emit w->signalSendDraft(kOwner, "draft-2", "draft-1");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first(), (QList<QVariant>{kOwner, true, QStringList{"a@example.org"}}));
    QCOMPARE(draft.first(), (QList<QVariant>{kOwner, "draft-2", "draft-1"}));
    // The mail page's news of a draft's server id reaches the window.
    emit bench.page->signalDraftMailIdChanged(kOwner, "local-1", "Drafts-uid-9");
    QCOMPARE(w->draftIds, QStringList{kOwner + "|local-1|Drafts-uid-9"});
    w->close();
}

void tst_ContactPage::relatedMails()
{
    bench.click("Lena");
    QSignalSpy spy(bench.page.get(), &ContactInfoForm::signalGetAllMailByFillter);
    bench.part<QPushButton>("pushButtonPageDetailedAllMail")->click();
    QCOMPARE(spy.size(), 1);
    // The signal carries the bare address without the nickname, together with the account whose
    // mail is to be searched.
    QCOMPARE(spy.first(), (QList<QVariant>{kOwner, "lena@example.net"}));
}

void tst_ContactPage::contactRowMenu()
{
    QListView* view = bench.view();
    // A letter row and empty space: no menu.
    bench.page->slotListViewContactListCustomContextMenuRequested(view->visualRect(bench.row("A")).center());
    // The point lies just above the lower edge of the viewport. It counts as empty space only
    // while the contacts do not fill the view, so a much longer list would put a row there.
    bench.page->slotListViewContactListCustomContextMenuRequested(QPoint(5, view->viewport()->height() - 2));
    QVERIFY(bench.menus.isEmpty());

    // Both menu entries act on the selection, not on the row under the pointer, so the row is
    // selected as well as pointed at.
    bench.select({"Zoe"});
    bench.menuChoice = ContactInfoForm::tr("contact_action_write", "contactActionWrite");
    bench.page->slotListViewContactListCustomContextMenuRequested(view->visualRect(bench.row("Zoe")).center());
    QCOMPARE(bench.menus, QList<QStringList>{(QStringList{"Write mail", "Delete"})});
    QCOMPARE(bench.menuSizes.first(), QSize(160, 66));
    QCOMPARE(bench.factory.composes.size(), 1);
    QCOMPARE(bench.factory.composes.first()->record.value("receiver").toString(), QStringLiteral("Zoe<zoe@tavix.test>;"));
    bench.factory.composes.first()->close();

    bench.menuChoice = ContactInfoForm::tr("contact_action_delete", "contactActionDelete");
    bench.page->slotListViewContactListCustomContextMenuRequested(view->visualRect(bench.row("Zoe")).center());
    QCOMPARE(bench.factory.last(ContactActionDelete)->deleteList, QStringList{"11"});
}

void tst_ContactPage::accountMenu()
{
    QTreeWidget* tree = bench.tree();
    // Selects a contact of the first account on purpose. If the menu wrote to the old selection,
    // Zoe would turn up as a recipient in a mail from the second account.
    bench.select({"Zoe"});
    const QPoint second = tree->visualItemRect(tree->topLevelItem(1)).center();
    bench.menuChoice = ContactInfoForm::tr("contact_action_write", "contactActionWrite");
    bench.page->slotTreeWidgetAccountCustomContextMenuRequested(second);
    // The item's contacts are shown first, so Write has no recipients.
    QCOMPARE(bench.page->account(), kSecond);
    QCOMPARE(bench.menus, QList<QStringList>{(QStringList{"New contact", "Write mail"})});
    QCOMPARE(bench.menuSizes.first(), QSize(160, 66));
    QCOMPARE(bench.factory.composes.size(), 1);
    QVERIFY(bench.factory.composes.first()->record.isEmpty());
    QCOMPARE(bench.factory.composes.first()->account, kSecond);
    bench.factory.composes.first()->close();

    // New contact runs the dialog for that account.
    bench.menuChoice = ContactInfoForm::tr("contact_action_new", "contactActionNew");
    // Rejecting ends the dialog without a new contact. The test only needs to know that the dialog
    // was run.
    bench.answer = [](QDialog*) { return int(QDialog::Rejected); };
    bench.page->slotTreeWidgetAccountCustomContextMenuRequested(second);
    QCOMPARE(bench.dialogs, QStringList{"NewContact"});

    // Below the items: nothing.
    bench.menus.clear();
    bench.page->slotTreeWidgetAccountCustomContextMenuRequested(QPoint(5, tree->viewport()->height() - 2));
    QVERIFY(bench.menus.isEmpty());
}

void tst_ContactPage::dropDownMenu()
{
    // Has to be set before the menu is built, because the tick is placed at that moment. With
    // "lang_TC" the third language, at index 2, must carry the icon and the other two none.
    currentLanguage = QStringLiteral("lang_TC");
    // The menu is handed over without being run, so the test owns it and can look at its entries
    // and size.
    std::unique_ptr<QMenu> menu(bench.page->initExtraMenu());
    QStringList entries;
    for (QAction* a : menu->actions())
        entries << a->text();
    QCOMPARE(entries, (QStringList{"Language", "Accounts", "Settings", "Help", "About", "Quit"}));
    QCOMPARE(menu->size(), QSize(160, 183));
    QCOMPARE(menu->styleSheet(), menuStyleSheet);
    QMenu* language = menu->actions().first()->menu();
    QVERIFY(language);
    QStringList languages;
    QStringList ticked;
    for (QAction* a : language->actions()) {
        languages << a->text();
        if (!a->icon().isNull())
            ticked << a->text();
    }
    QCOMPARE(languages, (QStringList{"English", QString::fromUtf8("\xe7\xae\x80\xe4\xbd\x93\xe4\xb8\xad\xe6\x96\x87"),
                                     QString::fromUtf8("\xe7\xb9\x81\xe9\xab\x94\xe4\xb8\xad\xe6\x96\x87")}));
    QCOMPARE(ticked, QStringList{languages.at(2)});
    QVERIFY(language->styleSheet().endsWith("QMenu::icon{left:5px;}"));

    // Quit is the close button; the button itself runs the menu.
    QSignalSpy window(bench.page.get(), &ContactInfoForm::signalMainWindowButtonClicked);
    bench.menuChoice = ContactInfoForm::tr("contact_action_quit", "contactActionQuit");
    bench.part<QPushButton>("pushButtonMenuDropDown")->click();
    QCOMPARE(bench.menus.size(), 1);
    QCOMPARE(window.size(), 1);
    // Quit sends 2, the same number windowAndPageButtons() expects from the close button, so both
    // take the same way out.
    QCOMPARE(window.first().at(0).toInt(), 2);
}

void tst_ContactPage::settingsEntries()
{
    QSignalSpy spy(bench.page.get(), &ContactInfoForm::signalShowSystemSettingForm);
    // Makes the second account current before the entries are used. Accounts and Settings share
    // one signal and differ only in its first argument, 1 and 0; the other two are 1 and 0 both
    // times.
    emit bench.tree()->itemClicked(bench.tree()->topLevelItem(1), 0);
    bench.page->slotMenuExternActionAccount();
    bench.page->slotMenuExternActionSet();
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(0), (QList<QVariant>{1, 1, 0}));
    QCOMPARE(spy.at(1), (QList<QVariant>{0, 1, 0}));
}

void tst_ContactPage::helpAndAbout()
{
    QList<QUrl> opened;
    // The handler keeps a reference to a local list and answers true, as if the address had been
    // opened, so no browser starts.
    platform::UrlOpener::setHandler([&opened](const QUrl& url) {
        opened << url;
        return true;
    });
    bench.menuChoice = ContactInfoForm::tr("contact_action_help", "contactActionHelp");
    bench.page->slotPushButtonMenuDropDownClicked();
    // The handler is removed before the comparison. A failed QCOMPARE leaves the function at once,
    // and a handler left in place would refer to a list that no longer exists.
    platform::UrlOpener::setHandler({});
    QCOMPARE(opened, QList<QUrl>{QUrl(LoginSettings::current().helpUrl)});

    bench.menuChoice = ContactInfoForm::tr("contact_action_about", "contactActionAbout");
    bench.page->slotPushButtonMenuDropDownClicked();
    QCOMPARE(bench.factory.abouts.size(), 1);
    QWidget* about = bench.factory.abouts.first();
    // The about window must be visible, parentless and not modal, so it stays open after the slot
    // returns and does not block the page.
    QVERIFY(about && about->isVisible() && !about->parent() && !about->isModal());
    about->close();
}

void tst_ContactPage::languageChoice()
{
    currentLanguage = QStringLiteral("lang_EN");
    languageToSave.clear();
    // Choosing the language already in use must do nothing: no notice and nothing to save.
    bench.page->slotActionLanguageSubMenuEN();
    QVERIFY(visibleBoxes().isEmpty());
    QVERIFY(languageToSave.isEmpty());

    // Another language: the notice once per choice, saved for the next start.
    bench.menuChoice = QString::fromUtf8("\xe7\xb9\x81\xe9\xab\x94\xe4\xb8\xad\xe6\x96\x87");
    std::unique_ptr<QMenu> menu(bench.page->initExtraMenu());
    QMenu* language = menu->actions().first()->menu();
    // Triggers the action directly, as the menu is not run here. Index 2 stores "lang_TC" and
    // index 1, further down, "lang_CH".
    language->actions().at(2)->trigger();
    QCOMPARE(languageToSave, QStringLiteral("lang_TC"));
    QCOMPARE(visibleBoxes().size(), 1);
    QVERIFY(!visibleBoxes().first()->isModal());
    QCOMPARE(boxText(visibleBoxes().first()),
             LanguageMenu::tr("msg_content_languageChangeSuccess", "msgContentLanguageChangeSuccess"));
    language->actions().at(1)->trigger();
    QCOMPARE(languageToSave, QStringLiteral("lang_CH"));
    // The first notice is still open when the second choice is made. It is not modal, so trigger()
    // returns and the count goes from 1 to 2.
    QCOMPARE(visibleBoxes().size(), 2);
    // The notices are windows of their own and the saved language is kept outside the page, so
    // both are cleared before the next test.
    closeAll<MsgBox>();
    languageToSave.clear();
}

void tst_ContactPage::fieldMenus_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("search box") << "lineEditSearchContact";
    QTest::newRow("edit page name") << "lineEditPageEditUserName";
    QTest::newRow("edit page address") << "lineEditPageEditMailAddress";
}

void tst_ContactPage::fieldMenus()
{
    QFETCH(QString, field);
    bench.click("Zoe");
    // Opens the edit page for Zoe, where two of the three fields belong.
    bench.page->slotPushButtonPageDetailedInfoEditClicked();
    const QStringList names{"lineEditSearchContact", "lineEditPageEditUserName", "lineEditPageEditMailAddress"};
    for (const QString& name : names) {
        auto* edit = bench.part<QLineEdit>(qPrintable(name));
        // A changed search text would filter the list and switch to the blank page, away from the
        // edit page. Blocking the signals fills the field without that effect.
        edit->blockSignals(true);
        edit->setText("text of " + name);
        // Starts without a selection, so any selected text found later was selected by the menu.
        edit->deselect();
        edit->blockSignals(false);
    }
    // The shared edit menu, on the field that asked; Select all acts there only.
    bench.menuChoice = QStringLiteral("Select All");
    emit bench.part<QLineEdit>(qPrintable(field))->customContextMenuRequested(QPoint(3, 3));
    QCOMPARE(bench.menus.size(), 1);
    QCOMPARE(bench.menus.first().size(), 6);
    QCOMPARE(bench.menuSizes.first(), QSize(160, 189));
    // Only the field that asked may have selected text. This is also why each field was given a
    // text first: an empty one would report no selection even after Select All.
    for (const QString& name : names)
        QCOMPARE(bench.part<QLineEdit>(qPrintable(name))->hasSelectedText(), name == field);
}

// Gives this file its own main(), so it runs as a program separate from the list test and shares
// no state with it in memory.
QTEST_MAIN(tst_ContactPage)
#include "tst_contactPage.moc"
