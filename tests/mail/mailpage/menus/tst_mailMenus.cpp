// The mail page's menus and the ways a mail is opened: entries and their
// enabled states by box, selection, lock, forwarding and tree item; the
// extra menu by width; the language switch; the click and double-click
// tables; next and previous; the body fetch and the download reload; the
// gate and the forwarding rule on every path.
#include <QIcon>
#include <QLineEdit>
#include <QSplitter>
#include <QToolButton>

#include "menusSupport.h"
#include "platform/urlOpener.h"
#include "securityCode/SecurityCodeInput.h"

using namespace menusTest;
using mailList::ColCompact;
using mailList::ColEncrypt;
using mailList::ColRead;
using mailList::ColStar;
using mailList::ColSubject;

namespace {

// The stored name of the Deleted box, as its tree item and the boxtype column carry it; the menus
// show "Deleted" instead.
const QString deleted = QStringLiteral("&XfJSIJZk-");

// Fields in order: id, box, subject, read, locked, encrypted, forwarding forbidden. The expected
// counters rest on this table: INBOX-uid-2 and INBOX-uid-4 make the Inbox start at 2, and
// INBOX-uid-4 alone makes the lock box start at 1. The locked mails of Work and Deleted are unread
// too but do not count there. Another unread Inbox mail would shift those numbers.
QList<FixtureMail> imapMails()
{
    return {
        {"INBOX-uid-1", "INBOX", "Plain", true},
        {"INBOX-uid-2", "INBOX", "Unread", false},
        {"INBOX-uid-3", "INBOX", "Lockable", true, false, true},
        {"INBOX-uid-4", "INBOX", "Locked", false, true, true},
        {"INBOX-uid-5", "INBOX", "No forward", true, false, false, true},
        {"Work-uid-1", "Work", "In work", true},
        {"Work-uid-2", "Work", "Locked in work", false, true, true},
        {"D-uid-1", deleted, "Gone", false},
        {"D-uid-2", deleted, "Gone locked", false, true, true},
        {"draft-1", "Drafts", "Draft", true},
        {"sending-1", "Sending", "Outgoing", true},
        {"&XfJT0ZAB--uid-1", "&XfJT0ZAB-", "Sent one", true, false, true},
    };
}

} // namespace

// QtTest runs a test once for each row of its _data function, and init() runs before each of these
// rows. So every row starts on a new page with the mails of imapMails() in the IMAP account and an
// empty POP3 account. Most checks read the store with column(), the list with viewIndex(), and the
// factory's records. A test that leaves jobs running ends with jobsSettled(), because the next
// start() deletes the page.
class tst_mailMenus : public QObject
{
    Q_OBJECT
    PageFixture f;

    // Ids of the mail rows the list shows, sorted.
    QStringList listedIds() const
    {
        // Reads the model and not the screen, so mails in a folded group count as well, while
        // those a search filters out do not. Top-level rows are date groups and their children are
        // mails. Sorting keeps the tests free of the list's own order.
        QStringList ids;
        const QAbstractItemModel* model = f.view()->model();
        for (int g = 0; g < model->rowCount(); ++g)
            for (int r = 0; r < model->rowCount(model->index(g, 0)); ++r)
                ids << model->index(r, mailList::ColMailId, model->index(g, 0)).data().toString();
        ids.sort();
        return ids;
    }
    static void addPersonMail(const QString& account, const QString& id, const QString& box, const QString& sender,
                              const QString& receiver, const QString& subject, const QString& cc = QString())
    {
        // Read, and of the same date as the table's mails, so it joins their group and leaves the
        // unread counters alone.
        mail_message m = mailListTest::mail(id, QStringLiteral("2020-01-06(Mon) 09:00:00"), sender, subject, true);
        m.qstrMailBoxType = box;
        m.qstrMailReceiver = receiver;
        m.qstrMailCC = cc;
        QVERIFY(operateDB().insertMailIntoLocalDB(m, account, QStringLiteral("test insert")));
    }

    QToolButton* toolButton(const char* name) const { return f.form->findChild<QToolButton*>(QLatin1String(name)); }
    // Counts every code dialog since start(), refused ones included, so tests that ask twice
    // compare with running totals.
    int gateQuestions() const { return f.dialogs.count(QStringLiteral("SecurityCodeInput")); }
    static QString tip(const char* source, const char* disambiguation)
    {
        // Context, source text and disambiguation all have to match the page's own call; otherwise
        // the lookup gives the bare source text, and the comparison with the tip fails.
        return QCoreApplication::translate("MailInfoForm", source, disambiguation);
    }
    // The list's own right-click request at the row's place.
    void rightClick(const QModelIndex& index)
    {
        QTreeView* v = f.view();
        // Brings the row into the viewport first, so that the centre of its rectangle is a point
        // at which the view can find it.
        v->scrollTo(index);
        // Sends the view's signal in place of a mouse event. Callers rely on the menu having been
        // handled by the time this returns.
        emit v->customContextMenuRequested(v->visualRect(index).center());
    }
    void refuseGate()
    {
        // Refuses only the code dialog and accepts any other. A path that slipped past the gate
        // would therefore go on and leave its mark in the dialogs or compose windows. It holds
        // until the test sets f.answer again.
        f.answer = [](QDialog* d) {
            return qobject_cast<SecurityCodeInput*>(d) ? int(QDialog::Rejected) : int(QDialog::Accepted);
        };
    }

private slots:
    void initTestCase() { f.initOnce(); }
    void cleanupTestCase() { f.cleanupOnce(); }
    void init()
    {
        f.start(imapMails());
        // Both language values are globals that start() does not touch, so a row that changed them
        // must not reach the next one.
        currentLanguage = QStringLiteral("lang_CH");
        languageToSave.clear();
    }

    void dropDownMenu_data()
    {
        // Layout steps parted by commas and run in order: "bottom,only" first puts the preview
        // below and then hides it.
        QTest::addColumn<QString>("layout");   // bottom, right, only
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("layoutTick");
        QTest::addColumn<QString>("languageTick");
        QTest::newRow("right, CH") << "right" << "lang_CH" << "Preview on the right" << "简体中文";
        QTest::newRow("bottom, EN") << "bottom" << "lang_EN" << "Preview below" << "English";
        QTest::newRow("list only, TC") << "only" << "lang_TC" << "Mail list only" << "繁體中文";
        // After both steps only the last layout may carry a tick, and a language the menu does not
        // know leaves all three languages without one.
        QTest::newRow("hidden after bottom, unknown language") << "bottom,only" << "lang_XX" << "Mail list only" << "";
    }
    void dropDownMenu()
    {
        QFETCH(QString, layout);
        QFETCH(QString, language);
        QFETCH(QString, layoutTick);
        QFETCH(QString, languageTick);
        for (const QString& step : layout.split(QLatin1Char(','))) {
            if (step == QLatin1String("bottom"))
                f.form->slotActionBottomPreview();
            else if (step == QLatin1String("right"))
                f.form->slotActionRightPreview();
            else
                f.form->slotActionDisplayMailListOnly();
        }
        // Set before the menu is built, as the ticks are read from the finished menu.
        currentLanguage = language;
        // The builder gives the menu to its caller, who deletes it; the other tests hold it the
        // same way.
        QScopedPointer<QMenu> menu(f.form->buildDropDownMenu());
        QCOMPARE(menu->size(), QSize(160, 318));
        QCOMPARE(describe(menu.data()),
                 QStringLiteral("Compose,Check mail,|,Page layout[Preview below,Preview on the right,Mail list only],"
                                "Language[English,简体中文,繁體中文],|,Accounts,Settings,|,Help,About,|,Export log,|,Quit"));
        // A tick is an icon on the entry. Joining all ticked texts also catches a second tick,
        // which would give "English,简体中文" instead of one name.
        const auto ticked = [](const QMenu* sub) {
            QStringList out;
            for (const QAction* a : sub->actions())
                if (!a->icon().isNull())
                    out << a->text();
            return out.join(QLatin1Char(','));
        };
        QCOMPARE(ticked(entry(menu.data(), "Page layout")->menu()), layoutTick);
        QCOMPARE(ticked(entry(menu.data(), "Language")->menu()), languageTick);
        // The tick is drawn, not a missing image.
        QVERIFY(!QPixmap(QStringLiteral(":/Skin/brelmond_tck_gouxuan.png")).isNull());
        // The submenus go with their menu.
        QPointer<QMenu> sub = entry(menu.data(), "Language")->menu();
        // A submenu may wait for a deferred delete. Sending those events here carries it out
        // without an event loop, and the QPointer then shows that nothing is left.
        menu.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(sub.isNull());
    }

    // The entries run their actions; layout entries switch the layout.
    void dropDownEntriesRun()
    {
        int urls = 0;
        QUrl opened;
        // Takes the place of the browser and reports the address as opened. It holds references to
        // this function's locals, so it has to be removed before the function ends.
        platform::UrlOpener::setHandler([&](const QUrl& u) { ++urls; opened = u; return true; });
        QSignalSpy settings(f.form, &MailInfoForm::signalShowSystemSettingForm);
        f.show(f.imap, QStringLiteral("INBOX"));
        QScopedPointer<QMenu> menu(f.form->buildDropDownMenu());
        entry(menu.data(), "Compose")->trigger();
        QCOMPARE(f.factory.composes.size(), 1);
        // Mode 0 is a new mail, for which no mail has to be open.
        QCOMPARE(f.factory.composes.first().mode, 0);
        entry(menu.data(), "Accounts")->trigger();
        entry(menu.data(), "Settings")->trigger();
        QCOMPARE(settings.count(), 2);
        QCOMPARE(settings.at(0), (QVariantList{1, 1, 0}));   // the IMAP account is the second
        // Only the first number differs from the Accounts call: Settings sends 0 there whatever
        // account is shown.
        QCOMPARE(settings.at(1), (QVariantList{0, 1, 0}));
        entry(menu.data(), "Help")->trigger();
        QCOMPARE(urls, 1);
        QVERIFY(opened.scheme().startsWith(QLatin1String("http")));
        entry(menu.data(), "About")->trigger();
        QCOMPARE(f.factory.abouts, 1);
        entry(entry(menu.data(), "Page layout")->menu(), "Mail list only")->trigger();
        // isHidden() asks for the widget's own state and does not depend on whether its parents
        // are on screen.
        QVERIFY(f.form->findChild<QStackedWidget*>(QStringLiteral("stackedWidgetDetailedMailInfoForm"))->isHidden());
        entry(entry(menu.data(), "Page layout")->menu(), "Preview below")->trigger();
        // A vertical splitter stacks its parts, so the preview lies below the list.
        QCOMPARE(f.form->findChild<QSplitter*>(QStringLiteral("splitterMail"))->orientation(), Qt::Vertical);
        platform::UrlOpener::setHandler({});
        closeAll<QWidget>();
    }

    // The choice is recorded for the next start; the running language stays.
    void languageSwitch_data()
    {
        // Choices parted by commas, picked one after the other from the same menu.
        QTest::addColumn<QString>("choices");
        QTest::addColumn<int>("tips");
        QTest::addColumn<QString>("saved");
        QTest::newRow("same language does nothing") << "CH" << 0 << "";
        // A choice is compared with the running language and not with the one saved before, so the
        // second EN is a change again and tells so again.
        QTest::newRow("EN twice") << "EN,EN" << 2 << "lang_EN";
        // EN saves lang_EN and shows one tip. CH is the running language, so picking it does
        // nothing: still one tip, and lang_EN stays saved.
        QTest::newRow("EN, then back to CH") << "EN,CH" << 1 << "lang_EN";
        QTest::newRow("TC") << "TC" << 1 << "lang_TC";
    }
    void languageSwitch()
    {
        QFETCH(QString, choices);
        QFETCH(int, tips);
        QFETCH(QString, saved);
        QScopedPointer<QMenu> menu(f.form->buildDropDownMenu());
        QMenu* languages = entry(menu.data(), "Language")->menu();
        int shown = 0;
        for (const QString& c : choices.split(QLatin1Char(','))) {
            const QString text = c == QLatin1String("EN") ? "English" : c == QLatin1String("CH") ? "简体中文" : "繁體中文";
            entry(languages, text)->trigger();
            shown += shownTips().count(
                QStringLiteral("The language has been changed. It takes effect the next time Tavix starts."));
            // Closed after each choice, so that the next count finds new tips only; left open,
            // "EN,EN" would count 1 + 2 instead of 2.
            closeAll<MsgBox>();
        }
        QCOMPARE(shown, tips);
        QCOMPARE(languageToSave, saved);
        // The running language is the same after each row, whatever was saved.
        QCOMPARE(currentLanguage, QStringLiteral("lang_CH"));
    }

    // The toolbar hides Reply All and Forward by width; the extra menu
    // holds what is hidden, each running its button's action.
    void extraMenu_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("button");
        QTest::addColumn<QString>("entries");
        // Nothing is hidden at this width, so the button is away; the menu can still be built and
        // holds only Delete.
        QTest::newRow("1300") << 1300 << false << "Delete";
        QTest::newRow("1180") << 1180 << true << "Delete";
        // Forward is the first to leave the toolbar, between 1180 and 1080; Reply all has followed
        // by 960.
        QTest::newRow("1080") << 1080 << true << "Forward,Delete";
        QTest::newRow("960") << 960 << true << "Reply all,Forward,Delete";
        // 948 and 947 are the two sides of one limit: at 948 Reply is still a toolbar button, one
        // pixel less moves it into the menu.
        QTest::newRow("948") << 948 << true << "Reply all,Forward,Delete";
        // Reply leaves the toolbar below 948: the menu offers it.
        QTest::newRow("947") << 947 << true << "Reply,Reply all,Forward,Delete";
        QTest::newRow("896 minimum") << 896 << true << "Reply,Reply all,Forward,Delete";
    }
    void extraMenu()
    {
        QFETCH(int, width);
        QFETCH(bool, button);
        QFETCH(QString, entries);
        // The host is resized first and kept 100 wider, so the form has room for the width under
        // test.
        f.host->resize(width + 100, 700);
        f.form->resize(width, 662);
        QCOMPARE(f.form->findChild<QPushButton*>(QStringLiteral("pushButtonMailInfoWindowMenuExtra"))->isVisible(), button);
        // Built after the resize, because its entries depend on which toolbar buttons are hidden
        // at that moment.
        QScopedPointer<QMenu> menu(f.form->buildExtraMenu());
        QCOMPARE(describe(menu.data()), entries);
        // 31 pixels for each entry: the four entries at 947 make 4 * 31 = 124.
        QCOMPARE(menu->size(), QSize(120, 31 * int(menu->actions().size())));
        f.show(f.imap, QStringLiteral("INBOX"));
        // The mail is clicked after the menu was built, so the entries have to use the mail open
        // when they are triggered.
        f.form->slotTreeViewMailListClicked(f.viewIndex("INBOX-uid-1", ColSubject));
        // An entry missing at this width gives null and is skipped; the expected list below leaves
        // it out too. Delete is not triggered.
        if (QAction* a = entry(menu.data(), "Reply"))
            a->trigger();
        if (QAction* a = entry(menu.data(), "Reply all"))
            a->trigger();
        if (QAction* a = entry(menu.data(), "Forward"))
            a->trigger();
        QStringList modes;
        for (const ComposeCall& c : f.factory.composes)
            modes << QString::number(c.mode) + QLatin1Char(' ') + c.mailId;
        QStringList expected;
        // The comma matters: "Reply all,Forward,Delete" also begins with "Reply" but must not
        // count as having the Reply entry.
        if (entries.startsWith(QLatin1String("Reply,")))
            expected << "1 INBOX-uid-1";
        if (entries.contains(QLatin1String("Reply all")))
            expected << "2 INBOX-uid-1";
        if (entries.contains(QLatin1String("Forward")))
            expected << "3 INBOX-uid-1";
        QCOMPARE(modes, expected);
        closeAll<QWidget>();
    }

    // Entries and enabled states of the mail-row menu.
    void mailRowMenu_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<QString>("entries");
        // Shared by all rows; the minus in front of "Edit again" is part of each row, as only
        // Drafts and Sending enable it. "[*]" stands for a submenu whose content is left out.
        const QString tail = QStringLiteral(",|,Delete,|,Copy to[*],Move to[*],|,");
        // INBOX-uid-3 is encrypted and not locked, which enables Lock. The plain INBOX-uid-1
        // further down has nothing to lock and gets "-Lock".
        QTest::newRow("Inbox, lockable")
            << "INBOX" << QStringList{"INBOX-uid-3"} << "INBOX-uid-3"
            << "Lock,|,Reply,Reply all,Forward" + tail + "-Edit again,Mark as unread,Star,|,Export mail";
        QTest::newRow("Inbox, locked and unread")
            << "INBOX" << QStringList{"INBOX-uid-4"} << "INBOX-uid-4"
            << "Unlock,|,Reply,Reply all,Forward" + tail + "-Edit again,Mark as read,Star,|,Export mail";
        QTest::newRow("Inbox, nothing to lock")
            << "INBOX" << QStringList{"INBOX-uid-1"} << "INBOX-uid-1"
            << "-Lock,|,Reply,Reply all,Forward" + tail + "-Edit again,Mark as unread,Star,|,Export mail";
        QTest::newRow("Inbox, forwarding forbidden")
            << "INBOX" << QStringList{"INBOX-uid-5"} << "INBOX-uid-5"
            << "-Lock,|,Reply,Reply all,-Forward" + tail + "-Edit again,Mark as unread,Star,|,Export mail";
        // Reply, Reply all and Forward need a single mail. Lock stays enabled although INBOX-uid-1
        // cannot be locked, as INBOX-uid-3 can.
        QTest::newRow("Inbox, two selected")
            << "INBOX" << QStringList{"INBOX-uid-1", "INBOX-uid-3"} << "INBOX-uid-3"
            << "Lock,|,-Reply,-Reply all,-Forward" + tail + "-Edit again,Mark as unread,Star,|,Export mail";
        // A selection of one read and one unread mail offers "Mark as read".
        QTest::newRow("Inbox, read and unread selected")
            << "INBOX" << QStringList{"INBOX-uid-1", "INBOX-uid-2"} << "INBOX-uid-2"
            << "-Lock,|,-Reply,-Reply all,-Forward" + tail + "-Edit again,Mark as read,Star,|,Export mail";
        QTest::newRow("lock box")
            << "Encrypt" << QStringList{"INBOX-uid-4"} << "INBOX-uid-4"
            << "Unlock,|,Reply,Reply all,Forward" + tail + "-Edit again,Mark as read,Star,|,Export mail";
        // The mail is encrypted like INBOX-uid-3, so it is the box that disables Lock here.
        QTest::newRow("Sent, encrypted: no lock there")
            << "&XfJT0ZAB-" << QStringList{"&XfJT0ZAB--uid-1"} << "&XfJT0ZAB--uid-1"
            << "-Lock,|,Reply,Reply all,Forward" + tail + "-Edit again,Mark as unread,Star,|,Export mail";
        QTest::newRow("Drafts")
            << "Drafts" << QStringList{"draft-1"} << "draft-1"
            << "-Lock,|,Reply,Reply all,Forward" + tail + "Edit again,Mark as unread,Star,|,Export mail";
        QTest::newRow("Sending")
            << "Sending" << QStringList{"sending-1"} << "sending-1"
            << "-Lock,|,Reply,Reply all,Forward" + tail + "Edit again,Mark as unread,Star,|,Export mail";
    }
    void mailRowMenu()
    {
        QFETCH(QString, box);
        QFETCH(QStringList, selected);
        QFETCH(QString, clicked);
        QFETCH(QString, entries);
        f.show(f.imap, box);
        // Selected before the menu is built: the entries depend on the selection as well as on the
        // row clicked.
        f.select(selected);
        QScopedPointer<QMenu> menu(f.form->buildMailRowMenu(f.viewIndex(clicked, ColSubject)));
        QCOMPARE(menu->size(), QSize(160, 348));
        // The submenus have their own test.
        QCOMPARE(describe(menu.data(), false), entries);
        // The right-clicked mail is the one Reply and Forward answer now.
        QCOMPARE(f.form->openedMailRecord().value("mailid").toString(), clicked);
    }

    // Copy-to and move-to by the tree's current item and the account kind.
    void copyMoveSubmenus_data()
    {
        QTest::addColumn<QString>("account");   // pop, imap
        // Both the account's own item and the Inbox item list the Inbox, yet their submenus
        // differ, so the two are separate rows. A minus marks the box the mail is in already.
        QTest::addColumn<QString>("box");       // empty: the account's own item
        QTest::addColumn<QString>("copyTo");
        QTest::addColumn<QString>("moveTo");
        // Move to: one archive node, Deleted always, Junk for IMAP accounts,
        // a new folder from the Inbox.
        QTest::newRow("IMAP account item")
            << "imap" << "" << "-Inbox,Drafts,Sent,Deleted"
            << "-Inbox,Drafts,Sent,Deleted,Junk,|,My folders[Work,|,New folder]";
        // Unlike the account's item, this one leaves Drafts out of both submenus and offers the
        // archive folders for copying.
        QTest::newRow("IMAP Inbox item")
            << "imap" << "INBOX" << "-Inbox,Sent,My folders[Work,|]"
            << "-Inbox,Deleted,Junk,|,My folders[Work,|,New folder]";
        QTest::newRow("IMAP Sent") << "imap" << "&XfJT0ZAB-" << "Inbox,-Sent,My folders[Work,|]"
                                   << "Inbox,Deleted,Junk,|,My folders[Work,|]";
        QTest::newRow("IMAP Deleted") << "imap" << "&XfJSIJZk-" << "Inbox,Sent,My folders[Work,|]"
                                      << "Inbox,-Deleted,Junk,|,My folders[Work,|]";
        // The POP3 account is made without an archive folder and is no IMAP account: "My folders"
        // is empty in Copy to and absent from Move to, as is Junk.
        QTest::newRow("POP3 Inbox item") << "pop" << "INBOX" << "-Inbox,Sent,My folders[]" << "-Inbox,Deleted";
    }
    void copyMoveSubmenus()
    {
        QFETCH(QString, account);
        QFETCH(QString, box);
        QFETCH(QString, copyTo);
        QFETCH(QString, moveTo);
        const QString address = account == QLatin1String("pop") ? f.pop : f.imap;
        // start() leaves the POP3 store empty, and the menu needs a mail row to be built for.
        if (account == QLatin1String("pop"))
            addMail(f.pop, {"p1", "INBOX", "Pop mail"});
        const QString shown = box.isEmpty() ? QStringLiteral("INBOX") : box;
        // Picks a mail that lies in the shown box; with an id from another box, viewIndex() would
        // give an invalid index.
        const QString id = account == QLatin1String("pop")      ? QStringLiteral("p1")
                           : shown == QLatin1String("INBOX")      ? QStringLiteral("INBOX-uid-1")
                           : shown == QLatin1String("&XfJSIJZk-") ? QStringLiteral("D-uid-1")
                                                                  : QStringLiteral("&XfJT0ZAB--uid-1");
        // Loaded again, so that the mail added above is listed.
        f.show(address, QStringLiteral("Drafts"));
        f.show(address, box);
        f.select({id});
        QScopedPointer<QMenu> menu(f.form->buildMailRowMenu(f.viewIndex(id, ColSubject)));
        QCOMPARE(describe(entry(menu.data(), "Copy to")->menu()), copyTo);
        QCOMPARE(describe(entry(menu.data(), "Move to")->menu()), moveTo);
        QMenu* copy = entry(menu.data(), "Copy to")->menu();
        // The same rule as for Move to below: 2 + 30 * 4 = 122 for the account's item and 2 + 30 *
        // 3 = 92 for the others. A submenu counts as one entry.
        QCOMPARE(copy->height(), copy->actions().size() == 4 ? 122 : 92);
        // 30 pixels an entry, 3 a separator.
        QMenu* move = entry(menu.data(), "Move to")->menu();
        // Only the submenu's own level is counted; the entries inside "My folders" add nothing to
        // the height.
        int rows = 0;
        int separators = 0;
        for (const QAction* a : move->actions())
            (a->isSeparator() ? separators : rows) += 1;
        // For the IMAP account's item that is six entries and one separator: 2 + 180 + 3 = 185.
        // For the POP3 Inbox it is 2 + 60 = 62.
        QCOMPARE(move->height(), 2 + 30 * rows + 3 * separators);
    }

    // Junk and Deleted of the move-to submenu move the mail there, on the
    // server too, and the Inbox counter follows at once.
    void moveToJunkAndDeleted_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("box");
        QTest::newRow("Junk") << "Junk" << "&V4NXPpCuTvY-";
        QTest::newRow("Deleted") << "Deleted" << "&XfJSIJZk-";
    }
    void moveToJunkAndDeleted()
    {
        QFETCH(QString, target);
        QFETCH(QString, box);
        f.show(f.imap, QStringLiteral("INBOX"));
        // A box item keeps its plain name in whatsThis and shows the counter only in its text, so
        // the expected text is built from the name.
        QTreeWidgetItem* inbox = f.boxItem(f.imap, QStringLiteral("INBOX"));
        // Unread in the Inbox: INBOX-uid-2 and the locked INBOX-uid-4.
        QCOMPARE(inbox->text(0), inbox->whatsThis(0) + " (2)");
        f.select({"INBOX-uid-2"});
        QScopedPointer<QMenu> menu(f.form->buildMailRowMenu(f.viewIndex("INBOX-uid-2", ColSubject)));
        // Earlier jobs have to be over before the count is taken, or a late start would look like
        // one of the move.
        QVERIFY(f.jobsSettled());
        const int before = f.factory.startedJobs().size();
        entry(entry(menu.data(), "Move to")->menu(), target)->trigger();
        // Store, list and counter are checked right after the trigger, before any wait, so the
        // local side must not depend on the job's answer.
        QCOMPARE(column(f.imap, "INBOX-uid-2", "boxtype"), box);
        QVERIFY(!f.viewIndex("INBOX-uid-2", 0).isValid());
        QCOMPARE(inbox->text(0), inbox->whatsThis(0) + " (1)");
        QVERIFY(f.jobsSettled());
        const auto started = f.factory.startedJobs();
        // One more start in all: a move is a single job, not a copy followed by a delete.
        QCOMPARE(started.size(), before + 1);
        QCOMPARE(started.last().first, int(ThreadPublic::ModeMove));
        // The name joins account, a digit and mail id. The page looks up running jobs by their
        // names, so a changed pattern changes which jobs it takes for the same.
        QCOMPARE(started.last().second, f.imap + "5INBOX-uid-2");
    }

    // "Copy to" an archive folder copies: the source stays, the server
    // gets a copy job; "Move to" moves.
    void archiveFolderCopiesOrMoves_data()
    {
        QTest::addColumn<QString>("submenu");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("stays");
        QTest::newRow("copy") << "Copy to" << int(ThreadPublic::ModeCopy) << true;
        QTest::newRow("move") << "Move to" << int(ThreadPublic::ModeMove) << false;
    }
    void archiveFolderCopiesOrMoves()
    {
        QFETCH(QString, submenu);
        QFETCH(int, mode);
        QFETCH(bool, stays);
        f.show(f.imap, QStringLiteral("INBOX"));
        f.select({"INBOX-uid-1"});
        QScopedPointer<QMenu> menu(f.form->buildMailRowMenu(f.viewIndex("INBOX-uid-1", ColSubject)));
        QMenu* archive = nullptr;
        for (QAction* a : entry(menu.data(), submenu)->menu()->actions())
            if (a->text() == QLatin1String("My folders"))
                archive = a->menu();
        QVERIFY(archive);
        QAction* work = entry(archive, "Work");
        // The action carries its target folder as its object name.
        QCOMPARE(work->objectName(), QStringLiteral("Work"));
        QVERIFY(f.jobsSettled());
        const int before = f.factory.startedJobs().size();
        // Only the part of the started list after `before` belongs to this trigger, hence the wait
        // above it and the one below.
        work->trigger();
        QVERIFY(f.jobsSettled());
        QStringList modes;
        const auto started = f.factory.startedJobs();
        for (int i = before; i < started.size(); ++i)
            modes << QString::number(started.at(i).first);
        // Comparing the whole list also fails when a second job goes along with the expected one.
        QCOMPARE(modes, QStringList{QString::number(mode)});
        QCOMPARE(column(f.imap, "INBOX-uid-1", "boxtype"), stays ? QStringLiteral("INBOX") : QStringLiteral("Work"));
        QCOMPARE(f.viewIndex("INBOX-uid-1", 0).isValid(), stays);
    }

    void dateGroupMenu_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("entries");
        const QString head = QStringLiteral("Expand or collapse all,Expand or collapse,Delete the group's mails,|,");
        // Lock and unlock go by box: both in the Inbox, only unlocking in the lock box, where
        // everything is locked already, and neither in Drafts.
        QTest::newRow("Inbox") << "INBOX" << head + "Lock all,Unlock all";
        QTest::newRow("lock box") << "Encrypt" << head + "-Lock all,Unlock all";
        QTest::newRow("Drafts") << "Drafts" << head + "-Lock all,-Unlock all";
    }
    void dateGroupMenu()
    {
        QFETCH(QString, box);
        QFETCH(QString, entries);
        f.show(f.imap, box);
        const QModelIndex group = f.view()->model()->index(0, 0);
        // The box needs at least one mail; without one there would be no group row to open the
        // menu for.
        QVERIFY(group.isValid());
        QScopedPointer<QMenu> menu(f.form->buildDateGroupMenu(group));
        QCOMPARE(menu->size(), QSize(160, 155));
        QCOMPARE(describe(menu.data()), entries);
        // The state is read first and the entry triggered twice, so the check holds for a group
        // that starts open or folded and leaves it as it was.
        const bool expanded = f.view()->isExpanded(group);
        entry(menu.data(), "Expand or collapse")->trigger();
        QCOMPARE(f.view()->isExpanded(group), !expanded);
        entry(menu.data(), "Expand or collapse")->trigger();
        QCOMPARE(f.view()->isExpanded(group), expanded);
        // Any group open: all close; none open: all open.
        entry(menu.data(), "Expand or collapse all")->trigger();
        QVERIFY(!f.view()->isExpanded(group));
        entry(menu.data(), "Expand or collapse all")->trigger();
        // Everything was folded by the step before, so the same entry now opens the group again.
        QVERIFY(f.view()->isExpanded(group));
    }

    // The group menu's entries act on the group they were opened for, also
    // when the list was loaded again while the menu waited.
    void dateGroupMenuAfterReload()
    {
        f.show(f.imap, QStringLiteral("INBOX"));
        f.factory.answers.clear();
        // Runs in place of the menu's own wait, while the right click is still being handled, and
        // returns the action chosen as the menu would.
        MenuRunner::setHandler([this](QMenu* menu) {
            // The user switches boxes while the menu is open.
            f.show(f.imap, QStringLiteral("Work"));
            // Leaving the Inbox and coming back builds its rows anew, so the index the menu was
            // opened with no longer counts. The entry has to find its group again.
            f.show(f.imap, QStringLiteral("INBOX"));
            QAction* a = entry(menu, "Delete the group's mails");
            a->trigger();
            return a;
        });
        rightClick(f.view()->model()->index(0, 0));
        // Removed at once, as the handler would also answer the menus of later tests.
        MenuRunner::setHandler({});
        QVERIFY(f.jobsSettled());
        // The group's mails went to Deleted, and no other.
        for (const char* id : {"INBOX-uid-1", "INBOX-uid-2", "INBOX-uid-3", "INBOX-uid-5"})
            QCOMPARE(column(f.imap, id, "boxtype"), deleted);
        // A mail outside the shown box stays, though it has the same date as the group.
        QCOMPARE(column(f.imap, "Work-uid-1", "boxtype"), QStringLiteral("Work"));
    }

    // The group menu acts on the clicked group also when the mails it held
    // when the menu opened are gone from it, and new ones came in.
    void dateGroupMenuAfterRowsGone()
    {
        f.show(f.imap, QStringLiteral("INBOX"));
        QTreeView* v = f.view();
        const QModelIndex group = v->model()->index(0, 0);
        // All five Inbox mails of the table, so that the group loses every row it had when the
        // menu was built.
        const QStringList before = {"INBOX-uid-1", "INBOX-uid-2", "INBOX-uid-3", "INBOX-uid-4", "INBOX-uid-5"};
        // Built while the group holds the five old mails and kept through all the changes below.
        QScopedPointer<QMenu> menu(f.form->buildDateGroupMenu(group));
        // A mail of the same days arrives, the ones listed leave (moved by
        // the pane, say).
        addPersonMail(f.imap, "INBOX-uid-9", "INBOX", "New <new@ok.org>", "Me <me@ok.org>", "Arrived");
        // The store was written above; the list learns of the mail only through the model, so the
        // same mail is made once more. The equal date puts it into the same group.
        mail_message arrived = mailListTest::mail("INBOX-uid-9", QStringLiteral("2020-01-06(Mon) 09:00:00"),
                                                  QStringLiteral("New <new@ok.org>"), QStringLiteral("Arrived"), true);
        f.form->mailListController()->model()->addMail(arrived);
        // Comes after the arrival, so the group is never empty in between and its row stays. The
        // last argument asks for a move, not a copy.
        f.form->changeMailListToSpecialBox(f.imap, before, QStringLiteral("INBOX"), QStringLiteral("Work"), true);
        QVERIFY(f.jobsSettled());
        QCOMPARE(listedIds(), QStringList{"INBOX-uid-9"});
        // Fetched again, because rows changed since `group` was taken.
        const QModelIndex now = v->model()->index(0, 0);
        QVERIFY(v->isExpanded(now));
        // Folding and unfolding through the old menu shows that it still reaches the row that is
        // there now.
        entry(menu.data(), "Expand or collapse")->trigger();
        QVERIFY(!v->isExpanded(now));
        entry(menu.data(), "Expand or collapse")->trigger();
        QVERIFY(v->isExpanded(now));
        entry(menu.data(), "Delete the group's mails")->trigger();
        QVERIFY(f.jobsSettled());
        // Only the mail now in the group is deleted. INBOX-uid-1 was in it when the menu was built
        // but lies in Work by now and has to stay there.
        QCOMPARE(column(f.imap, "INBOX-uid-9", "boxtype"), deleted);
        QCOMPARE(column(f.imap, "INBOX-uid-1", "boxtype"), QStringLiteral("Work"));
        // The emptied group went with its last mail.
        QCOMPARE(v->model()->rowCount(), 0);
    }

    // The click: column x lock x box.
    void clickTable_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("col");
        // Whether the click opens the mail in the pane; it then also becomes the opened mail.
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("gate");
        QTest::addColumn<QString>("changes");   // "column=value" in the store
        struct Row { const char* box; const char* id; };
        // Locked mails of each kind of box, and unlocked ones.
        const Row locked[] = {{"INBOX", "INBOX-uid-4"}, {"&XfJSIJZk-", "D-uid-2"}, {"Encrypt", "INBOX-uid-4"}, {"Work", "Work-uid-2"}};
        for (const Row& r : locked) {
            // INBOX-uid-4 is also listed in the lock box. That box has its own gate, so a click
            // inside it does not ask again, and the expected gate value is !lockBox.
            const bool lockBox = qstrcmp(r.box, "Encrypt") == 0;
            const QString tag = QString::fromLatin1(r.box) + QStringLiteral(" locked ");
            // The flag columns change the store and nothing else: no mail is opened and no code is
            // asked, even for a locked mail.
            QTest::newRow(qPrintable(tag + "read column")) << r.box << r.id << int(ColRead) << false << false << "readflag=1";
            QTest::newRow(qPrintable(tag + "star column")) << r.box << r.id << int(ColStar) << false << false << "starflag=1";
            // Opens the mail after the gate and takes its lock off, but does not mark it as read.
            QTest::newRow(qPrintable(tag + "lock column")) << r.box << r.id << int(ColEncrypt) << true << !lockBox << "islock=0,readflag=0";
            // The compact card opens the mail without marking it as read, and the lock stays.
            QTest::newRow(qPrintable(tag + "compact")) << r.box << r.id << int(ColCompact) << true << !lockBox << "islock=1,readflag=0";
            // The only one of these columns that both opens a locked mail and marks it as read;
            // the mail stays locked.
            QTest::newRow(qPrintable(tag + "subject")) << r.box << r.id << int(ColSubject) << true << !lockBox << "islock=1,readflag=1";
        }
        QTest::newRow("Inbox unlocked read column") << "INBOX" << "INBOX-uid-2" << int(ColRead) << false << false << "readflag=1";
        QTest::newRow("Inbox unlocked star column") << "INBOX" << "INBOX-uid-2" << int(ColStar) << false << false << "starflag=1,readflag=0";
        // Locking needs no code, unlike unlocking: an encrypted, unlocked mail is locked and
        // opened.
        QTest::newRow("Inbox lockable, lock column") << "INBOX" << "INBOX-uid-3" << int(ColEncrypt) << true << false << "islock=1";
        // INBOX-uid-2 is not encrypted, so the column has no lock to set and the click works as
        // one on the subject does.
        QTest::newRow("Inbox, lock column of a plain mail") << "INBOX" << "INBOX-uid-2" << int(ColEncrypt) << true << false << "readflag=1";
        QTest::newRow("Inbox unlocked compact") << "INBOX" << "INBOX-uid-2" << int(ColCompact) << true << false << "readflag=0";
        QTest::newRow("Deleted unlocked subject") << "&XfJSIJZk-" << "D-uid-1" << int(ColSubject) << true << false << "readflag=1";
        QTest::newRow("Work unlocked subject") << "Work" << "Work-uid-1" << int(ColSubject) << true << false << "readflag=1";
    }
    void clickTable()
    {
        QFETCH(QString, box);
        QFETCH(QString, id);
        QFETCH(int, col);
        QFETCH(bool, loaded);
        QFETCH(bool, gate);
        QFETCH(QString, changes);
        f.show(f.imap, box);
        // Compared as a difference, so loads made while the box was shown do not count.
        const int loadsBefore = f.factory.pane->loads.size();
        const QModelIndex index = f.viewIndex(id, col);
        QVERIFY(index.isValid());
        f.form->slotTreeViewMailListClicked(index);
        // The page is new for each row, so the opened id is still empty after a click that opens
        // nothing.
        QCOMPARE(f.form->openedMailId(), loaded ? id : QString());
        QCOMPARE(f.factory.pane->loads.size() - loadsBefore, loaded ? 1 : 0);
        QCOMPARE(gateQuestions(), gate ? 1 : 0);
        // "islock=0,readflag=0" gives two checks. Each takes the column before the "=", puts the
        // stored value behind it and compares the whole, so a failure names the column.
        for (const QString& change : changes.split(QLatin1Char(',')))
            QCOMPARE(change.section(QLatin1Char('='), 0, 0) + QLatin1Char('=') + column(f.imap, id, change.section(QLatin1Char('='), 0, 0)), change);
        QVERIFY(f.jobsSettled());
    }

    // A refused code leaves a locked mail closed and the blank page shown.
    void clickRefusedByGate()
    {
        f.show(f.imap, QStringLiteral("INBOX"));
        // Set after the box is shown, so the click is the first thing it can refuse.
        refuseGate();
        f.form->slotTreeViewMailListClicked(f.viewIndex("INBOX-uid-4", ColSubject));
        QCOMPARE(gateQuestions(), 1);
        QVERIFY(f.form->openedMailId().isEmpty());
        QVERIFY(f.factory.pane->loads.isEmpty());
        // A refused click must not mark the mail as read either.
        QCOMPARE(column(f.imap, "INBOX-uid-4", "readflag"), QStringLiteral("0"));
        auto* stack = f.form->findChild<QStackedWidget*>(QStringLiteral("stackedWidgetDetailedMailInfoForm"));
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("pageBlank"));
    }

    void doubleClick_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("id");
        // The test branches on "viewer" only; the mode 4 behind "compose" is checked by a number
        // of its own.
        QTest::addColumn<QString>("opens");   // "compose 4" or "viewer"
        QTest::newRow("Sending re-edits") << "Sending" << "sending-1" << "compose 4";
        QTest::newRow("Drafts re-edits") << "Drafts" << "draft-1" << "compose 4";
        QTest::newRow("Inbox opens a viewer") << "INBOX" << "INBOX-uid-1" << "viewer";
        QTest::newRow("Work opens a viewer") << "Work" << "Work-uid-1" << "viewer";
    }
    void doubleClick()
    {
        QFETCH(QString, box);
        QFETCH(QString, id);
        QFETCH(QString, opens);
        f.show(f.imap, box);
        // Sent without the click that comes before it in real use, so the double click has to open
        // the mail in the pane by itself.
        f.form->slotTreeViewMailListDoubleClicked(f.viewIndex(id, ColSubject));
        QCOMPARE(f.form->openedMailId(), id);
        // value(0) gives an empty list when nothing was loaded, so the test fails here instead of
        // reading past the end.
        QCOMPARE(f.factory.pane->loads.value(0), QStringList{id});
        if (opens == QLatin1String("viewer")) {
            QCOMPARE(f.factory.viewers, QList<QStringList>{QStringList{id}});
            QVERIFY(f.factory.composes.isEmpty());
        } else {
            QVERIFY(f.factory.viewers.isEmpty());
            QCOMPARE(f.factory.composes.size(), 1);
            QCOMPARE(f.factory.composes.first().mode, 4);
            QCOMPARE(f.factory.composes.first().mailId, id);
            QCOMPARE(f.factory.composes.first().box, box);
        }
        // A date-group row opens nothing.
        f.form->slotTreeViewMailListDoubleClicked(f.view()->model()->index(0, 0));
        // The totals still hold the one window from above; a group row that opened something would
        // make it 2.
        QCOMPARE(f.factory.viewers.size() + f.factory.composes.size(), 1);
        closeAll<QWidget>();
    }

    // A locked mail not opened by a click asks the gate on a double click
    // (and on the menu's re-edit); the click before it asked already.
    void doubleClickAsksTheGate()
    {
        f.show(f.imap, QStringLiteral("INBOX"));
        refuseGate();
        // No click came before, so the mail is not the opened one and the double click has to ask.
        // A refusal stops both the viewer and the pane.
        f.form->slotTreeViewMailListDoubleClicked(f.viewIndex("INBOX-uid-4", ColSubject));
        QCOMPARE(gateQuestions(), 1);
        QVERIFY(f.factory.viewers.isEmpty());
        QVERIFY(f.factory.pane->loads.isEmpty());
        f.answer = nullptr;
        f.form->slotTreeViewMailListClicked(f.viewIndex("INBOX-uid-4", ColSubject));
        // Refused once and accepted once so far; an unset answer accepts.
        QCOMPARE(gateQuestions(), 2);
        f.form->slotTreeViewMailListDoubleClicked(f.viewIndex("INBOX-uid-4", ColSubject));
        // The mail is open now, so the double click goes on without a third question.
        QCOMPARE(gateQuestions(), 2);
        QCOMPARE(f.factory.viewers, QList<QStringList>{QStringList{"INBOX-uid-4"}});
        closeAll<QWidget>();
    }

    // Drafts, Sent and Sending list the recipients where the other boxes
    // list the sender, in the table and on the compact card.
    void recipientsColumn_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("shown");
        // The shown name is the sender up to the angle bracket, and the space before the bracket
        // stays: "Ann ".
        QTest::newRow("Inbox") << "INBOX" << "INBOX-uid-1" << "From" << "Ann ";
        QTest::newRow("Deleted") << "&XfJSIJZk-" << "D-uid-1" << "From" << "Ann ";
        QTest::newRow("Sent") << "&XfJT0ZAB-" << "&XfJT0ZAB--uid-1" << "To" << "Me";
        QTest::newRow("Drafts") << "Drafts" << "draft-1" << "To" << "Me";
        QTest::newRow("Sending") << "Sending" << "sending-1" << "To" << "Me";
    }
    void recipientsColumn()
    {
        QFETCH(QString, box);
        QFETCH(QString, id);
        QFETCH(QString, header);
        QFETCH(QString, shown);
        f.show(f.imap, box);
        QCOMPARE(f.view()->model()->headerData(mailList::ColSender, Qt::Horizontal).toString(), header);
        QCOMPARE(f.viewIndex(id, mailList::ColSender).data().toString(), shown);
        // The compact card's data is a map that keeps the key "Sender" also in the boxes where it
        // holds the recipients.
        QCOMPARE(f.viewIndex(id, mailList::ColCompact).data().toMap().value(QStringLiteral("Sender")).toString(), shown);
    }

    // A draft saved while Drafts is shown appears at once.
    void draftSavedWhileDraftsShown()
    {
        f.show(f.imap, QStringLiteral("Drafts"));
        QCOMPARE(listedIds(), QStringList{"draft-1"});
        addMail(f.imap, {"draft-2", "Drafts", "Just saved"});
        // Writing to the store changes no row; this call makes the page show the saved draft.
        f.form->slotSendDraftProcess(f.imap, "draft-2", QString());
        QCOMPARE(listedIds(), (QStringList{"draft-1", "draft-2"}));
        // Another box shown keeps its rows.
        f.show(f.imap, QStringLiteral("INBOX"));
        addMail(f.imap, {"draft-3", "Drafts", "Saved later"});
        // Taken after the draft was stored and before the page is told, so the comparison isolates
        // the call in the next line.
        const QStringList inbox = listedIds();
        f.form->slotSendDraftProcess(f.imap, "draft-3", QString());
        QCOMPARE(listedIds(), inbox);
        QVERIFY(f.jobsSettled());
    }

    // The Inbox and lock-box counters after each move, copy and delete.
    void countersAfterActions_data()
    {
        QTest::addColumn<QString>("action");   // move, copy, delete
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("inbox");
        QTest::addColumn<int>("lockBox");
        // Before: INBOX-uid-2 and the locked INBOX-uid-4 are unread.
        QTest::newRow("move an unread away") << "move" << "INBOX" << "Work" << "INBOX-uid-2" << 1 << 1;
        // A locked unread mail of the Inbox counts in both places, so the move takes one from
        // each: 2 to 1 and 1 to 0.
        QTest::newRow("move a locked unread away") << "move" << "INBOX" << "Work" << "INBOX-uid-4" << 1 << 0;
        // An unread, unlocked mail enters the Inbox: 2 to 3, and the lock box stays at 1.
        QTest::newRow("move an unread in") << "move" << "&XfJSIJZk-" << "INBOX" << "D-uid-1" << 3 << 1;
        QTest::newRow("move a read one") << "move" << "INBOX" << "Work" << "INBOX-uid-1" << 2 << 1;
        // The unread source stays where it is, and the copy in Work counts in neither.
        QTest::newRow("copy keeps the source") << "copy" << "INBOX" << "Work" << "INBOX-uid-2" << 2 << 1;
        QTest::newRow("delete an unread") << "delete" << "INBOX" << "" << "INBOX-uid-2" << 1 << 1;
        QTest::newRow("delete the locked unread") << "delete" << "INBOX" << "" << "INBOX-uid-4" << 1 << 0;
    }
    void countersAfterActions()
    {
        QFETCH(QString, action);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, id);
        QFETCH(int, inbox);
        QFETCH(int, lockBox);
        QTreeWidgetItem* inboxItem = f.boxItem(f.imap, QStringLiteral("INBOX"));
        QTreeWidgetItem* lockItem = f.boxItem(f.imap, QStringLiteral("Encrypt"));
        // Reads the number out of the item's text. In "Inbox (2)" the name has 5 characters, 2
        // more skip the space and the bracket, and the last one is cut, which leaves "2". An item
        // without a counter shows just its name and gives 0.
        const auto count = [](const QTreeWidgetItem* item) {
            const QString text = item->text(0);
            return text == item->whatsThis(0) ? 0 : text.mid(item->whatsThis(0).size() + 2).chopped(1).toInt();
        };
        QCOMPARE(count(inboxItem), 2);
        QCOMPARE(count(lockItem), 1);
        // Deleting has a function of its own and needs no target. Moving and copying share one,
        // and its last argument is true for a move.
        if (action == QLatin1String("delete"))
            QVERIFY(f.form->deleteMails(f.imap, from, {id}));
        else
            f.form->changeMailListToSpecialBox(f.imap, {id}, from, to, action == QLatin1String("move"));
        // Read before the jobs are waited for, as the counters have to follow the local change and
        // not the server's answer.
        QCOMPARE(count(inboxItem), inbox);
        QCOMPARE(count(lockItem), lockBox);
        QVERIFY(f.jobsSettled());
    }

    // The keys move the pane with the current row: every mail they pass is
    // opened and marked read as a click would; a date group shows the blank
    // page and stays as it is.
    void keysDrivePane_data()
    {
        QTest::addColumn<QString>("keys");   // D down, U up, E end, H home
        QTest::newRow("down once") << "D";
        QTest::newRow("down three times") << "DDD";
        QTest::newRow("down, then up") << "DDU";
        QTest::newRow("end") << "E";
        QTest::newRow("up to the date group") << "U";
        QTest::newRow("end, then home") << "EH";
    }
    void keysDrivePane()
    {
        QFETCH(QString, keys);
        f.show(f.imap, QStringLiteral("INBOX"));
        QTreeView* v = f.view();
        const QModelIndex group = v->model()->index(0, 0);
        // The keys step through the mails only while their group is open; in a folded group Down
        // would find no mail row.
        QVERIFY(v->isExpanded(group));
        const QModelIndex first = v->model()->index(0, ColSubject, group);
        v->setFocus();
        v->setCurrentIndex(first);
        f.form->slotTreeViewMailListClicked(first);
        // The click above has loaded the first mail. Cleared, so that only loads caused by keys
        // are left.
        f.factory.pane->loads.clear();
        QStringList expected;
        bool onGroup = false;
        // The expected ids are taken from the view's current row after each key, so the test
        // assumes nothing about the order of the mails. "DDU" passes the second, third and second
        // mail, which makes three loads; "U" reaches the group and makes none.
        for (const QChar k : keys) {
            const Qt::Key key = k == 'D' ? Qt::Key_Down : k == 'U' ? Qt::Key_Up : k == 'E' ? Qt::Key_End : Qt::Key_Home;
            QTest::keyClick(v, key);
            // Lets the pane catch up before the next key. Without this, several keys could end in
            // one load, and the list would be shorter than expected.
            QTest::qWait(0);
            QCoreApplication::processEvents();
            const QModelIndex current = v->currentIndex();
            QVERIFY(current.isValid());
            // A group row has no parent, a mail row has its group. Only the last key's result
            // decides which page is expected below.
            onGroup = !current.parent().isValid();
            if (!onGroup)
                expected << current.sibling(current.row(), mailList::ColMailId).data().toString();
        }
        // Waits for the loads, which may follow the key with a delay; the order of the ids is
        // compared below.
        QTRY_COMPARE(f.factory.pane->loads.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(f.factory.pane->loads.at(i), QStringList{expected.at(i)});
            // Read in the store and in the list, like a clicked mail.
            QCOMPARE(column(f.imap, expected.at(i), "readflag"), QStringLiteral("1"));
            QVERIFY(f.viewIndex(expected.at(i), ColRead).data().toBool());
        }
        if (!expected.isEmpty())
            QCOMPARE(f.form->openedMailId(), expected.last());
        auto* stack = f.form->findChild<QStackedWidget*>(QStringLiteral("stackedWidgetDetailedMailInfoForm"));
        // "EH" ends on the group: one mail was loaded by End, and Home then brings the blank page.
        QCOMPARE(stack->currentWidget()->objectName(), onGroup ? QStringLiteral("pageBlank")
                                                               : QStringLiteral("pageDetailedMailInfo"));
        // Reaching the group by key leaves it open, whereas the pane's previous button folds it,
        // as nextAndPrevious shows.
        QVERIFY(v->isExpanded(group));
    }

    // The contacts page's request: an account's Inbox with a search text,
    // from wherever the page stood; the shown account keeps its box.
    void searchAcrossBoxes_data()
    {
        QTest::addColumn<QString>("fromAccount");
        QTest::addColumn<QString>("fromBox");
        // Short names instead of addresses, because the addresses change with each run.
        QTest::addColumn<QString>("account");   // pop, imap, or an address without a tree item
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shownAccount");
        QTest::addColumn<QString>("shownBox");
        QTest::addColumn<QStringList>("listed");
        // "lock" is found in the subjects "Lockable" and "Locked", whatever the case. The account
        // changes, so its Inbox is shown.
        QTest::newRow("other account, its Inbox")
            << "pop" << "INBOX" << "imap" << "lock" << "imap" << "INBOX" << QStringList{"INBOX-uid-3", "INBOX-uid-4"};
        QTest::newRow("other account from an archive folder")
            << "imap" << "Work" << "pop" << "bob@ok.org" << "pop" << "INBOX" << QStringList{"p-bob"};
        QTest::newRow("by a recipient") << "imap" << "Drafts" << "pop" << "carol" << "pop" << "INBOX"
                                        << QStringList{"p-carol"};
        // The account is shown already, so the page stays in Work and the text filters that box:
        // only "Locked in work" matches.
        QTest::newRow("shown account keeps its box")
            << "imap" << "Work" << "imap" << "locked" << "imap" << "Work" << QStringList{"Work-uid-2"};
        // No tree item to go to, so the page stays where it is and still takes the text over. Both
        // Work mails hold "in work".
        QTest::newRow("unknown account: the text only")
            << "imap" << "Work" << "gone@tavix.test" << "in work" << "imap" << "Work"
            << QStringList{"Work-uid-1", "Work-uid-2"};
    }
    void searchAcrossBoxes()
    {
        QFETCH(QString, fromAccount);
        QFETCH(QString, fromBox);
        QFETCH(QString, account);
        QFETCH(QString, text);
        QFETCH(QString, shownAccount);
        QFETCH(QString, shownBox);
        QFETCH(QStringList, listed);
        // An account that is neither of the two is passed on unchanged, as the unknown one has to
        // be.
        const auto address = [this](const QString& a) {
            return a == QLatin1String("pop") ? f.pop : a == QLatin1String("imap") ? f.imap : a;
        };
        // Written before a box is shown, so that the POP3 Inbox already has them when the row
        // starts there.
        addPersonMail(f.pop, "p-bob", "INBOX", "Bob <bob@ok.org>", "Me <me@ok.org>", "Hello");
        addPersonMail(f.pop, "p-carol", "INBOX", "Dan <dan@ok.org>", "Carol <carol@ok.org>", "Hi");
        f.show(address(fromAccount), fromBox);
        f.form->selectAccountBoxWithSearch(address(account), text);
        QCOMPARE(f.form->shownAccount(), address(shownAccount));
        QCOMPARE(f.form->shownBox(), shownBox);
        // The text also stands in the search field, where the user can see and clear it.
        QCOMPARE(f.form->findChild<QLineEdit*>(QStringLiteral("lineEditSearchMail"))->text(), text);
        QCOMPARE(listedIds(), listed);
    }

    // The three fields of the extended search: trimmed, every filled one
    // must match, all three filled any of them; the reading pane stays.
    void extendedSearch_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("receiver");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QStringList>("listed");
        const QStringList all{"x1", "x2", "x3"};
        QTest::newRow("nothing") << "" << "" << "" << all;
        // The spaces are typed as given, so the page has to trim them; untrimmed, no sender would
        // match.
        QTest::newRow("sender, spaces around") << "  bob " << "" << "" << QStringList{"x1", "x2"};
        QTest::newRow("sender by address, capitals") << "DAN@OK" << "" << "" << QStringList{"x3"};
        QTest::newRow("receiver") << "" << "carol" << "" << QStringList{"x2", "x3"};
        // The receiver field also looks at the copy recipients: only x3 has this name, and only
        // there.
        QTest::newRow("copy recipient") << "" << "erin" << "" << QStringList{"x3"};
        // Both have to match: the sender gives x1 and x2, the subject x1 and x3, which leaves x1.
        QTest::newRow("sender and subject") << "bob" << "" << "budget" << QStringList{"x1"};
        // The receiver alone would give x2 and x3, but no subject holds "lunch", so nothing is
        // left.
        QTest::newRow("receiver and subject, none") << "" << "carol" << "lunch" << QStringList{};
        // With all three filled, one match is enough: the sender finds x3, the receiver x1 and the
        // subject x2. If every field had to match, nothing would be listed.
        QTest::newRow("all three: any") << "dan" << "me@ok" << "trip" << all;
    }
    void extendedSearch()
    {
        QFETCH(QString, sender);
        QFETCH(QString, receiver);
        QFETCH(QString, subject);
        QFETCH(QStringList, listed);
        // Takes the table's Inbox mails out of the store, so that an empty search lists exactly x1
        // to x3.
        for (const char* id : {"INBOX-uid-1", "INBOX-uid-2", "INBOX-uid-3", "INBOX-uid-4", "INBOX-uid-5"})
            operateDB().deleteLocalMailByMailID(f.imap, {QString::fromLatin1(id)});
        addPersonMail(f.imap, "x1", "INBOX", "Bob <bob@ok.org>", "Me <me@ok.org>", "Budget");
        addPersonMail(f.imap, "x2", "INBOX", "Bob <bob@ok.org>", "Carol <carol@ok.org>", "Trip");
        addPersonMail(f.imap, "x3", "INBOX", "Dan <dan@ok.org>", "Carol <carol@ok.org>", "Budget",
                      "Erin <erin@ok.org>");
        // The changes above went to the store only; leaving the Inbox and coming back loads them
        // into the list.
        f.show(f.imap, QStringLiteral("Drafts"));
        f.show(f.imap, QStringLiteral("INBOX"));
        auto* button = f.form->findChild<QPushButton*>(QStringLiteral("pushButtonSearchExtension"));
        auto* extension = f.form->findChild<QWidget*>(QStringLiteral("widgetExtension"));
        QVERIFY(extension->isHidden());
        button->click();
        QVERIFY(extension->isVisible());
        QVERIFY(button->styleSheet().contains(QLatin1String("brelmond_pull02.png")));
        // Opens a mail first, so that there is a pane page which the search could wrongly replace.
        // Some rows filter this very mail out of the list.
        f.form->slotTreeViewMailListClicked(f.viewIndex("x1", ColSubject));
        auto* stack = f.form->findChild<QStackedWidget*>(QStringLiteral("stackedWidgetDetailedMailInfoForm"));
        QWidget* pane = stack->currentWidget();
        // Typed key by key as a user does, so the filter passes through each shorter text before
        // the full one.
        QTest::keyClicks(f.form->findChild<QLineEdit*>(QStringLiteral("lineEditSender")), sender);
        QTest::keyClicks(f.form->findChild<QLineEdit*>(QStringLiteral("lineEditReceiver")), receiver);
        QTest::keyClicks(f.form->findChild<QLineEdit*>(QStringLiteral("lineEditSubject")), subject);
        // The pass runs once the event loop is back from the keys.
        QTRY_COMPARE(listedIds(), listed);
        // The same widget as before: filtering must not switch to the blank page.
        QCOMPARE(stack->currentWidget(), pane);
        // Closed again: the fields and the filter stay.
        button->click();
        // Closing only hides the fields. Their texts and the filter go on working, as the next
        // checks show.
        QVERIFY(extension->isHidden());
        QVERIFY(button->styleSheet().contains(QLatin1String("brelmond_pull01.png")));
        QCOMPARE(f.form->findChild<QLineEdit*>(QStringLiteral("lineEditSender"))->text(), sender);
        QCOMPARE(listedIds(), listed);
    }

    // A viewer's requests come back to the page, and the page's flag news
    // reach the viewer's pane.
    void viewerWiring()
    {
        f.show(f.imap, QStringLiteral("INBOX"));
        f.form->slotTreeViewMailListDoubleClicked(f.viewIndex("INBOX-uid-1", ColSubject));
        QVERIFY(f.factory.lastViewer);
        // Kept apart from lastViewer, which points to another viewer after the next double click,
        // while the first one is still needed below.
        FakeViewer* viewer = f.factory.lastViewer;
        QVERIFY(viewer->isVisible());
        // A copy of the opened mail's record, used again after other mails have been opened.
        const QSqlRecord plain = f.form->openedMailRecord();
        emit viewer->signalShowWriteMailWindow(plain, 2, "INBOX", f.imap);
        QCOMPARE(f.factory.composes.size(), 1);
        QCOMPARE(f.factory.composes.first().mode, 2);
        // Action 3 is Forward. The signal carries no box, so the page has to find it from the
        // mail.
        emit viewer->pane->signalActionFromChatForm(f.imap, plain, 3);
        QCOMPARE(f.factory.composes.size(), 2);
        QCOMPARE(f.factory.composes.last().box, QStringLiteral("INBOX"));   // the mail's own box
        // The sender's wish holds in the viewer too.
        f.form->slotTreeViewMailListDoubleClicked(f.viewIndex("INBOX-uid-5", ColSubject));
        // INBOX-uid-5 forbids forwarding, and a second viewer is open for it now.
        const QSqlRecord forbidden = f.form->openedMailRecord();
        emit f.factory.lastViewer->signalShowWriteMailWindow(forbidden, 3, "INBOX", f.imap);
        emit f.factory.lastViewer->pane->signalActionFromChatForm(f.imap, forbidden, 3);
        // Still 2: the request of the viewer and that of its pane were both refused, each with a
        // tip of its own.
        QCOMPARE(f.factory.composes.size(), 2);
        QCOMPARE(shownTips().count(tip("msg_can_not_forward", "msgCanNotForward")), 2);
        // Flags: from the viewer's pane to the store, from the page to the pane.
        emit viewer->pane->signalChangeMailStarStateFromChat(f.imap, {"INBOX-uid-1"}, false);
        // The signal carried the state before the change, false, so the store now holds the star.
        QCOMPARE(column(f.imap, "INBOX-uid-1", "starflag"), QStringLiteral("1"));
        // Changes the flag from the list. The news has to reach the first viewer, though another
        // has been opened since.
        f.form->slotTreeViewMailListClicked(f.viewIndex("INBOX-uid-2", ColRead));
        QCOMPARE(viewer->pane->readStates, QStringList{"INBOX-uid-2 was unread"});
        // The new-mail pop-up opens its mail in the same kind of viewer.
        f.form->slotShowViewMailForm(f.imap, "INBOX-uid-2", "INBOX");
        // Opened by account, id and box, without any click on a row of the list.
        QCOMPARE(f.factory.viewers.last(), QStringList{"INBOX-uid-2"});
        emit f.factory.lastViewer->signalShowWriteMailWindow(plain, 1, "INBOX", f.imap);
        // The new viewer is wired like the earlier ones, so its reply request makes the third
        // compose window.
        QCOMPARE(f.factory.composes.size(), 3);
        QVERIFY(f.jobsSettled());
        closeAll<QWidget>();
    }

    // Next and previous click the row below or above on its subject, never
    // on the flag column the user last clicked.
    void nextAndPrevious()
    {
        f.show(f.imap, QStringLiteral("INBOX"));
        QTreeView* v = f.view();
        // The first mail row, reached by a click on its star.
        const QModelIndex first = v->model()->index(0, ColStar, v->model()->index(0, 0));
        const QString firstId = first.sibling(first.row(), mailList::ColMailId).data().toString();
        const QString secondId = v->model()->index(1, mailList::ColMailId, v->model()->index(0, 0)).data().toString();
        // Sets the current cell to the star column without a click, so nothing is opened or
        // toggled yet. A next step that kept this column would toggle the second mail's star.
        v->setCurrentIndex(first);
        const QString starsBefore = column(f.imap, secondId, "starflag");
        // The record is empty on purpose: the page has to go by the current row of the list.
        emit f.factory.pane->signalMailListItemChanged(true, QSqlRecord());
        QCOMPARE(f.form->openedMailId(), secondId);
        QCOMPARE(column(f.imap, secondId, "starflag"), starsBefore);
        QCOMPARE(column(f.imap, secondId, "readflag"), QStringLiteral("1"));
        // The list's current row moves along with the pane; the next step starts from there.
        QCOMPARE(v->currentIndex().sibling(v->currentIndex().row(), mailList::ColMailId).data().toString(), secondId);
        // The first argument is the direction: true for the next mail, false for the previous one.
        f.form->slotTreeViewMailListItemChangedFromView(false, QSqlRecord());
        QCOMPARE(f.form->openedMailId(), firstId);
        QCOMPARE(column(f.imap, firstId, "starflag"), QStringLiteral("0"));
        // Above the first mail is its group: it folds, the blank page shows.
        f.form->slotTreeViewMailListItemChangedFromView(false, QSqlRecord());
        // The step works as a click does, and a click on a group row folds it.
        QVERIFY(!v->isExpanded(v->model()->index(0, 0)));
        auto* stack = f.form->findChild<QStackedWidget*>(QStringLiteral("stackedWidgetDetailedMailInfoForm"));
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("pageBlank"));
        // Above the top: nothing.
        const int loads = f.factory.pane->loads.size();
        // The group is the top row, so there is nothing above it to go to.
        f.form->slotTreeViewMailListItemChangedFromView(false, QSqlRecord());
        QCOMPARE(f.factory.pane->loads.size(), loads);
        QVERIFY(f.jobsSettled());
    }

    // A finished download reloads the mail shown, found by id; a failure
    // tells of the network and changes nothing.
    void downloadResult_data()
    {
        // Account and mail both have to be the shown ones for a reload; the two rows in the middle
        // change one of them each.
        QTest::addColumn<QString>("account");   // shown, other
        QTest::addColumn<QString>("mail");      // opened, other
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<int>("reloads");
        QTest::addColumn<bool>("tipShown");
        QTest::newRow("opened mail") << "shown" << "opened" << QByteArray("success") << 1 << false;
        QTest::newRow("another mail") << "shown" << "other" << QByteArray("success") << 0 << false;
        QTest::newRow("another account") << "other" << "opened" << QByteArray("success") << 0 << false;
        // The page takes any account and mail as failed on this result, shows the network tip and
        // does not load the pane again.
        QTest::newRow("failed") << "shown" << "opened" << QByteArray("error") << 0 << true;
    }
    void downloadResult()
    {
        QFETCH(QString, account);
        QFETCH(QString, mail);
        QFETCH(QByteArray, result);
        QFETCH(int, reloads);
        QFETCH(bool, tipShown);
        f.show(f.imap, QStringLiteral("INBOX"));
        f.form->slotTreeViewMailListClicked(f.viewIndex("INBOX-uid-1", ColSubject));
        // The user's pointer is on the read column of another row now.
        f.view()->setCurrentIndex(f.viewIndex("INBOX-uid-2", ColRead));
        const int loads = f.factory.pane->loads.size();
        // The current row is INBOX-uid-2 by now, so a page that reloaded the current row instead
        // of the given id would load the wrong mail.
        f.form->slotProcessDownloadAttachmentOver(account == QLatin1String("shown") ? f.imap : f.pop,
                                                  mail == QLatin1String("opened") ? "INBOX-uid-1" : "INBOX-uid-2", result);
        QCOMPARE(f.factory.pane->loads.size() - loads, reloads);
        if (reloads)
            QCOMPARE(f.factory.pane->loads.last(), QStringList{"INBOX-uid-1"});
        // No flag was toggled by the reload.
        QCOMPARE(column(f.imap, "INBOX-uid-1", "readflag"), QStringLiteral("1"));
        QCOMPARE(column(f.imap, "INBOX-uid-2", "readflag"), QStringLiteral("0"));
        // Compared with the flag of the row, so a tip after a successful download fails the test
        // as well.
        QCOMPARE(shownTips().contains(tip("msg_content_networkAbnormal", "msgContentNetworkAbnormal")), tipShown);
        QVERIFY(f.jobsSettled());
    }

    // The pane asks for a body: one fetch job per mail at a time, named by
    // the mail id; its end reloads the mail.
    // A body that arrives tells what the mail holds: the row's paper clip
    // follows the store, one way or the other, only for the fetched mail.
    void attachMarkAfterBody_data()
    {
        // The mark in the store when the list is loaded, and below it the one stored when the body
        // has come.
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("after");
        QTest::addColumn<QString>("result");
        QTest::newRow("found an attachment") << false << true << "success";
        QTest::newRow("the header promised too much") << true << false << "success";
        // Nothing differs between before and after here; the row checks that a failed result
        // leaves the clip away.
        QTest::newRow("fetch failed: no change") << false << false << "error: gone";
    }
    void attachMarkAfterBody()
    {
        QFETCH(bool, before);
        QFETCH(bool, after);
        QFETCH(QString, result);
        // Names no mail, so the mark is set for all mails of the account. That matters for the
        // last check of this test.
        QVERIFY(operateDB().updateLocalDB(f.imap, mailTableName, QStringLiteral("attachmark=?"), QStringLiteral("test"),
                                          {before ? 1 : 0}));
        f.show(f.imap, QStringLiteral("Drafts"));
        f.show(f.imap, QStringLiteral("INBOX"));
        // The clip is the cell's icon; the row shows none when the icon is null.
        const auto clip = [this](const char* id) {
            return !f.viewIndex(id, mailList::ColAttach).data(Qt::DecorationRole).value<QIcon>().isNull();
        };
        QCOMPARE(clip("INBOX-uid-1"), before);
        // What the fetch job wrote into the store.
        QVERIFY(operateDB().updateLocalDB(f.imap, mailTableName, QStringLiteral("attachmark=?"), QStringLiteral("test"),
                                          {after ? 1 : 0}));
        // Called directly with the result, without a job: the test plays the end of the fetch.
        f.form->slotGetImapBodyTextOver(f.imap, "INBOX-uid-1", result);
        closeAll<MsgBox>();
        // On success the row takes the stored mark, on a failure it keeps the old one.
        QCOMPARE(clip("INBOX-uid-1"), result == QLatin1String("success") ? after : before);
        // The store changed for this mail too, yet its row shows the old mark, because only the
        // fetched mail's row is read again.
        QCOMPARE(clip("INBOX-uid-2"), before);
    }

    // The hold keeps the first fetch running, so the second request meets a job that is surely not
    // over. After the release the page has to reload the mail once and accept a new request for
    // it.
    void bodyFetch()
    {
        f.show(f.imap, QStringLiteral("INBOX"));
        f.form->slotTreeViewMailListClicked(f.viewIndex("INBOX-uid-1", ColSubject));
        // Lives on this function's stack and is polled by the job's thread, so the jobs have to
        // end before the function does.
        QAtomicInt hold(1);
        f.factory.holds[ThreadPublic::ModeFetchMessage] = &hold;
        const int before = f.factory.jobs.size();
        emit f.factory.pane->signalGetImapBodyTextFromDetailed(f.imap, "INBOX-uid-1");
        emit f.factory.pane->signalGetImapBodyTextFromDetailed(f.imap, "INBOX-uid-1");
        // Two requests and one job: the second is dropped because a job with this mail's id as its
        // name is running.
        QCOMPARE(f.factory.jobs.size() - before, 1);
        QCOMPARE(f.factory.jobs.last()->mode, int(ThreadPublic::ModeFetchMessage));
        QCOMPARE(f.factory.jobs.last()->objectName(), QStringLiteral("INBOX-uid-1"));
        QVERIFY(f.form->isPublicWorkerRunning("INBOX-uid-1"));
        const int loads = f.factory.pane->loads.size();
        // Releases the job, which then reports the default success answer.
        hold = 0;
        // Runs the event loop, in which the page hears of the end and takes the job off its list.
        QVERIFY(QTest::qWaitFor([&] { return !f.form->isPublicWorkerRunning("INBOX-uid-1"); }, 5000));
        QCOMPARE(f.factory.pane->loads.size() - loads, 1);
        // Free again for the next request.
        emit f.factory.pane->signalGetImapBodyTextFromDetailed(f.imap, "INBOX-uid-1");
        // The hold is still in the map but 0 now, so this second job runs straight through.
        QCOMPARE(f.factory.jobs.size() - before, 2);
        QVERIFY(f.jobsSettled());
    }

    // Forward is refused for a mail whose sender forbade it, on every path,
    // also when a right click made it the current record.
    void forwardRefusedOnEveryPath()
    {
        f.show(f.imap, QStringLiteral("INBOX"));
        f.form->slotTreeViewMailListClicked(f.viewIndex("INBOX-uid-1", ColSubject));
        QVERIFY(toolButton("toolButtonMailInfoWindowMenuForward")->isEnabled());
        // Building the row menu makes INBOX-uid-5 the current record, while INBOX-uid-1 is the
        // mail that was opened by a click.
        f.select({"INBOX-uid-5"});
        QScopedPointer<QMenu> menu(f.form->buildMailRowMenu(f.viewIndex("INBOX-uid-5", ColSubject)));
        QVERIFY(!entry(menu.data(), "Forward")->isEnabled());
        f.form->slotToolButtonMailInfoWindowMenuForward();
        // A disabled entry run by the program is refused all the same.
        entry(menu.data(), "Forward")->trigger();
        // At this width Forward has left the toolbar, so the extra menu has the entry that is
        // triggered next.
        f.form->resize(960, 662);
        QScopedPointer<QMenu> extra(f.form->buildExtraMenu());
        entry(extra.data(), "Forward")->trigger();
        const QSqlRecord record = f.form->openedMailRecord();
        // The pane's own button, again with action 3 for Forward.
        emit f.factory.pane->signalActionFromChatForm(f.imap, record, 3);
        QVERIFY(f.factory.composes.isEmpty());
        // One tip for each way tried: the toolbar button, the row menu, the extra menu and the
        // pane.
        QCOMPARE(shownTips().count(tip("msg_can_not_forward", "msgCanNotForward")), 4);
        // Reply answers the right-clicked mail.
        f.form->slotToolButtonMailInfoWindowMenuReply();
        // Forwarding alone is forbidden; a reply to the same mail opens its window.
        QCOMPARE(f.factory.composes.size(), 1);
        QCOMPARE(f.factory.composes.first().mailId, QStringLiteral("INBOX-uid-5"));
        QCOMPARE(f.factory.composes.first().mode, 1);
        closeAll<QWidget>();
    }

    // A right click on a locked mail never opens it for a reply or forward
    // without the code, nor for the export.
    void gateOnRightClickPaths()
    {
        f.show(f.imap, QStringLiteral("INBOX"));
        refuseGate();
        f.select({"INBOX-uid-4"});
        QScopedPointer<QMenu> menu(f.form->buildMailRowMenu(f.viewIndex("INBOX-uid-4", ColSubject)));
        // Only an action that would show or hand out the mail may ask for the code.
        QCOMPARE(gateQuestions(), 0);   // opening the menu shows nothing of the mail
        entry(menu.data(), "Reply")->trigger();
        entry(menu.data(), "Forward")->trigger();
        entry(menu.data(), "Export mail")->trigger();
        // One question for each entry, as a refusal is not remembered and does not count as an
        // answer for the next try.
        QCOMPARE(gateQuestions(), 3);
        QVERIFY(f.factory.composes.isEmpty());
        // The file dialog would have been accepted and noted, so its absence shows that the export
        // stopped at the gate.
        QVERIFY(!f.dialogs.contains(QStringLiteral("QFileDialog")));
        // With the code given the reply opens.
        f.answer = nullptr;
        // The same menu is used again: the gate is asked when the entry runs, not when the menu is
        // built.
        entry(menu.data(), "Reply")->trigger();
        QCOMPARE(f.factory.composes.size(), 1);
        closeAll<QWidget>();
    }

    // The re-edit entry finds its row again by id after the menu's wait.
    void reEditAfterReload()
    {
        f.show(f.imap, QStringLiteral("Drafts"));
        f.select({"draft-1"});
        // Stands for a user who waits with the menu open while the list changes, as in
        // dateGroupMenuAfterReload.
        MenuRunner::setHandler([this](QMenu* menu) {
            f.show(f.imap, QStringLiteral("Sending"));
            // The rows of Drafts are new now, so the index from the right click cannot be used any
            // more; the entry has to go by the mail's id.
            f.show(f.imap, QStringLiteral("Drafts"));
            QAction* a = entry(menu, "Edit again");
            a->trigger();
            return a;
        });
        rightClick(f.viewIndex("draft-1", ColSubject));
        MenuRunner::setHandler({});
        // The handler ran within rightClick(), so the window has been asked for already and no
        // wait is needed.
        QCOMPARE(f.factory.composes.size(), 1);
        QCOMPARE(f.factory.composes.first().mailId, QStringLiteral("draft-1"));
        // Mode 4 edits the draft itself, as a double click in Drafts does.
        QCOMPARE(f.factory.composes.first().mode, 4);
        closeAll<QWidget>();
    }
};

// Makes the application object the widgets need and runs the slots above. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_mailMenus)
#include "tst_mailMenus.moc"
