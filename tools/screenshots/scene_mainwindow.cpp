// The main window: its widths and preview layouts, a few mails in the list,
// the tray menu; the same window over two fixture accounts with the page's
// menus and a receive run; the pop-up notices.

#include "scenes.h"

#include "mail/mailList/MailListController.h"
#include "mail/mailList/TreeModel.h"
#include "mail/mailpage/MailInfoForm.h"
#include "mail/mainwindow/MailClient.h"
#include "mail/mainwindow/SystemTray.h"
#include "mail/shared/systemPopUpDialog.h"
#include "public/constants.h"
#include "public/mail_message.h"
#include "public/operateDB.h"
#include "public/progressDialog.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QScopedPointer>
#include <QSplitter>
#include <QTreeView>
#include <QTreeWidget>

namespace shots {

// One window without fixture accounts serves all these shots, so every section starts from what
// the one before left behind. That is why width, preview layout and splitter are set back after
// use.
void mainWindow()
{
    MailClient window(false, nullptr);
    window.show();
    // Window widths for the toolbar's states (the mail page is 10 px
    // narrower): everything, no Delete, no Forward, no Reply All; then the
    // minimum width.
    const struct { int width; const char* name; } widths[] = {
        {1290, "mainwindow_wide"},
        {1180, "mainwindow_toolbar_1180"},
        {1080, "mainwindow_toolbar_1080"},
        {960, "mainwindow_toolbar_960"},
        {900, "mainwindow_narrow"},
    };
    // Only the width changes; position and height stay the same, so the pictures differ in nothing
    // but the toolbar and the space for the page.
    for (const auto& w : widths) {
        window.setGeometry(20, 20, w.width, 680);
        save(&window, QString::fromLatin1(w.name));
    }
    // The loop ends at 900, the narrowest width; the layouts below are taken at the widest again.
    window.setGeometry(20, 20, 1290, 680);
    // The preview layouts, as the page's layout menu switches them.
    const struct { const char* slot; const char* name; } previews[] = {
        {"slotActionBottomPreview", "mainwindow_preview_bottom"},
        {"slotActionDisplayMailListOnly", "mainwindow_preview_none"},
        {"slotActionRightPreview", nullptr},
    };
    // The slots are called by name, and invokeMethod returns false when the page has none of that
    // name, which counts as a failed shot. The last entry has no picture name: it only switches
    // back to the preview on the right for the sections that follow.
    for (const auto& p : previews) {
        if (!QMetaObject::invokeMethod(window.mailPage(), p.slot)) {
            std::fprintf(stderr, "mail page has no %s\n", p.slot);
            ++failed;
        } else if (p.name) {
            save(&window, QString::fromLatin1(p.name));
        }
    }

    // A few mails in the list, in the wide and in the compact rows.
    if (MailListController* list = window.mailPage()->mailListController()) {
        // The dates count back from today, so the list has mails of today, of yesterday and of
        // nine days ago on whatever day this runs. Fixed dates would slide into older groups with
        // time. The moment is read once, so all four mails count from the same day.
        const QDateTime now = QDateTime::currentDateTime();
        const struct { int daysAgo; int hour; const char* sender; const char* subject; bool read; bool star; } mails[] = {
            {0, 9, "Anna Berg<anna@example.org>", "Quarterly figures for review", false, true},
            {0, 8, "\u738b\u5c0f\u660e<wang@example.cn>", "\u9879\u76ee\u8fdb\u5ea6\u62a5\u544a", true, false},
            {1, 17, "Carlos Ruiz<carlos@example.es>", "Contract draft, second version", true, false},
            {9, 11, "IT Service<it@example.org>", "Planned maintenance on Saturday", false, false},
        };
        int n = 0;
        for (const auto& m : mails) {
            mail_message rec;
            // The record is reset first, so that the assignments below are not overwritten and the
            // fields not named here have the values of a fresh mail. The counter goes up inside
            // the call and gives the ids INBOX-uid-1 to INBOX-uid-4, one for each mail.
            resetMailMessageForReceive(rec, QStringLiteral("INBOX-uid-%1").arg(++n));
            QDateTime when = now.addDays(-m.daysAgo);
            when.setTime(QTime(m.hour, 15));
            rec.qstrMailDate = operateDB::formatMailDate(when);
            // Sender and subject are read as UTF-8 because the second mail is in Chinese;
            // fromLatin1 would turn each of its bytes into a character of its own.
            rec.qstrMailSenderComplete = QString::fromUtf8(m.sender);
            rec.qstrMailReceiver = QStringLiteral("Me<me@example.org>");
            rec.qstrMailSubject = QString::fromUtf8(m.subject);
            rec.bMailReadFlag = m.read;
            rec.bMailStarFlag = m.star;
            rec.qstrMailSize = QStringLiteral("24KB");
            list->model()->addMail(rec);
        }
        // The groups are refreshed once, after the last mail is in the model, rather than after
        // each one.
        list->refreshAllGroups();
        // The groups open with the view's expand animation.
        settleAnimations();
        save(&window, QStringLiteral("mainwindow_list_wide"));
        auto* splitter = window.mailPage()->findChild<QSplitter*>(QStringLiteral("splitterMail"));
        const int total = splitter->width();
        // The list gets 300 px and the preview the rest: of a splitter 1200 px wide, 300 and 900.
        // setSizes does not send splitterMoved, which Qt sends when the user drags the handle, so
        // the signal is sent by hand with the new position and the handle's index. Without it the
        // page would not learn of the new width through that signal.
        splitter->setSizes({300, total - 300});
        emit splitter->splitterMoved(300, 1);
        settleAnimations();
        save(&window, QStringLiteral("mainwindow_list_compact"));
        // The list goes back to 600 px in the same way, so the shot of the maximise button does
        // not show the compact rows' width.
        splitter->setSizes({600, total - 600});
        emit splitter->splitterMoved(600, 1);
    } else {
        std::fprintf(stderr, "mail page has no mail list\n");
        ++failed;
    }

    // The page's maximise button as it looks while the window is maximised.
    window.mailPage()->slotMailInfoFormMaximized(false);
    // The slot was called directly, without maximising the window first; the second call after the
    // shot sets the button back.
    save(&window, QStringLiteral("mainwindow_restore_button"));
    window.mailPage()->slotMailInfoFormMaximized(true);

    // popup returns at once, while exec would wait for a user to close the menu. For the same
    // reason the menu is hidden by hand after the shot.
    QMenu* menu = window.tray()->menu();
    menu->popup(QPoint(40, 40));
    save(menu, QStringLiteral("tray_menu"));
    menu->hide();
}

// ---- the main window with accounts, and a receive run in progress

void mainWindowWithAccounts()
{
    // The order matters: the addresses are written to the list file in this order, and the code
    // below takes top-level item 0 of the folder tree for the POP account and item 1 for the IMAP
    // account.
    const FixtureAccount* accounts[] = {&popFixture(), &imapFixture()};
    {
        // The file lives in a block of its own, because QFile writes out its buffer when it is
        // closed at the end of the block. The window is built after that and finds the complete
        // list.
        QFile list(appDataPath + QStringLiteral("/loginAccount.txt"));
        if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            ++failed;
            return;
        }
        // Each store is filled before its address is written. If one cannot be filled the function
        // ends here, before a factory is set or a window is built.
        for (const FixtureAccount* a : accounts) {
            if (!makeFixtureStore(*a)) {
                std::fprintf(stderr, "could not fill the store of %s\n", a->address);
                ++failed;
                return;
            }
            list.write(QByteArray(a->address) + "\n");
        }
    }
    const QString pop = QString::fromLatin1(popFixture().address);
    const QString imap = QString::fromLatin1(imapFixture().address);

    // The factory has to be in place before the window is built, so that the window's start-up
    // already goes through it. Only its address is handed over, so it must outlive the window: the
    // window sits in the inner block, and the instance is set back to null before the factory goes
    // out of scope.
    OfflineFactory factory;
    WindowFactory::setInstance(&factory);
    {
        MailClient window(false, nullptr);
        // Tall enough for both accounts' folders, the archive folders too.
        window.setGeometry(20, 20, 1290, 940);
        window.show();
        // The page is asked for both accounts by address until neither is busy. If the wait runs
        // out, this is printed but not counted as a failure, and the shots go on.
        MailInfoForm* page = window.mailPage();
        // The start-up runs end at once; the first account's Inbox loads.
        if (!waitFor([&] { return !page->isReceiverBusy(pop) && !page->isReceiverBusy(imap); }))
            std::fprintf(stderr, "the start-up runs did not end\n");
        // The IMAP account's archive folders, opened as a user would.
        QTreeWidget* tree = page->folderTree();
        // Another number of accounts is not reported here: the same test further down has the
        // branch that counts it, so it counts once.
        if (tree->topLevelItemCount() == 2) {
            QTreeWidgetItem* imapItem = tree->topLevelItem(1);
            // The archive node is taken to be the account's last child, after its ordinary
            // folders. The pointer is null when the account has no children, and the next test
            // then reports it.
            QTreeWidgetItem* archive = imapItem->childCount() > 0 ? imapItem->child(imapItem->childCount() - 1) : nullptr;
            if (archive && archive->childCount() == 2) {
                archive->setExpanded(true);
            } else {
                std::fprintf(stderr, "the IMAP account has not its two archive folders\n");
                ++failed;
            }
        }
        settleAnimations();
        save(&window, QStringLiteral("mainwindow_accounts"));

        // The IMAP account's Inbox.
        if (tree->topLevelItemCount() == 2 && tree->topLevelItem(1)->childCount() > 0) {
            // Making the item current is what switches the page to that folder, as a click would;
            // the list and the menus below then belong to the IMAP account.
            tree->setCurrentItem(tree->topLevelItem(1)->child(0));
            settleAnimations();
            save(&window, QStringLiteral("mainwindow_accounts_imap"));
            // The page's menus over the IMAP Inbox, each opened at a fixed
            // place and grabbed; the submenus beside their entries.
            {
                auto* list = page->findChild<QTreeView*>(QStringLiteral("treeViewMailList"));
                // The list is a tree of two levels: date groups at the top, mails below them. The
                // mail is row 0, column 4 of the first group, and the Rows flag widens the
                // selection to its whole row. Both indexes hold only while the model stays as it
                // is, so the folder must not change before the last menu is built from them.
                const QModelIndex group = list->model()->index(0, 0);
                const QModelIndex mailRow = list->model()->index(0, 4, group);
                list->selectionModel()->select(mailRow, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                // A missing menu and one without entries both count as a failed shot under the
                // picture's name. Each menu is hidden again before the next one opens at the same
                // place.
                const auto shoot = [](QMenu* menu, const QString& name) {
                    if (!menu || menu->actions().isEmpty()) {
                        std::fprintf(stderr, "no menu for %s\n", qPrintable(name));
                        ++failed;
                        return;
                    }
                    menu->popup(QPoint(200, 200));
                    settleAnimations();
                    save(menu, name);
                    menu->hide();
                };
                // Gives null both for a position past the end and for an entry without a submenu;
                // shoot reports either. With five entries, for example, position 8 gives null
                // instead of reaching outside the list. The menu passed in must not be null
                // itself.
                const auto sub = [](QMenu* menu, int entry) {
                    return entry < menu->actions().size() ? menu->actions().at(entry)->menu() : nullptr;
                };
                // The menus returned by the page are owned here and deleted at the end of the
                // block. Submenus belong to their parent and are passed on as plain pointers. The
                // positions 3 and 4 count separators too, so a new entry or separator above them
                // shifts both.
                QScopedPointer<QMenu> dropDown(page->buildDropDownMenu());
                shoot(dropDown.data(), QStringLiteral("menu_dropdown"));
                shoot(sub(dropDown.data(), 3), QStringLiteral("menu_layout"));
                shoot(sub(dropDown.data(), 4), QStringLiteral("menu_language"));
                // The extra menu takes up what the toolbar has no room for, so the window is made
                // narrower and settled before the menu is built. Afterwards the width is set back
                // for the menus that follow.
                window.resize(1000, window.height());
                settleAnimations();
                QScopedPointer<QMenu> extra(page->buildExtraMenu());
                shoot(extra.data(), QStringLiteral("menu_extra"));
                window.resize(1290, window.height());
                settleAnimations();
                // This menu stays alive to the end of the block, since its Move to submenu is used
                // once more below. Copy to is at position 8 and Move to at position 9.
                QScopedPointer<QMenu> mailMenu(page->buildMailRowMenu(mailRow));
                shoot(mailMenu.data(), QStringLiteral("menu_mailrow"));
                shoot(sub(mailMenu.data(), 8), QStringLiteral("menu_copyto"));
                shoot(sub(mailMenu.data(), 9), QStringLiteral("menu_moveto"));
                QScopedPointer<QMenu> groupMenu(page->buildDateGroupMenu(group));
                shoot(groupMenu.data(), QStringLiteral("menu_dategroup"));
                // Move to's one archive node with its folders and a new one.
                if (QMenu* moveTo = sub(mailMenu.data(), 9))
                    shoot(moveTo->actions().isEmpty() ? nullptr : moveTo->actions().last()->menu(),
                          QStringLiteral("menu_moveto_folders"));
                // The folder tree's menus: the account, the archive node, a folder.
                QTreeWidgetItem* imapItem = tree->topLevelItem(1);
                // Account, archive node and folder go through the same builder; the item passed in
                // decides which menu comes out.
                QTreeWidgetItem* archive = imapItem->child(imapItem->childCount() - 1);
                QScopedPointer<QMenu> accountMenu(page->buildFolderTreeMenu(imapItem));
                shoot(accountMenu.data(), QStringLiteral("menu_tree_account"));
                QScopedPointer<QMenu> archiveMenu(page->buildFolderTreeMenu(archive));
                shoot(archiveMenu.data(), QStringLiteral("menu_tree_archive"));
                QScopedPointer<QMenu> folderMenu(page->buildFolderTreeMenu(archive->child(0)));
                shoot(folderMenu.data(), QStringLiteral("menu_tree_folder"));
                // At the narrowest the extra menu holds Reply too.
                window.resize(900, window.height());
                settleAnimations();
                QScopedPointer<QMenu> narrow(page->buildExtraMenu());
                shoot(narrow.data(), QStringLiteral("menu_extra_narrow"));
                window.resize(1290, window.height());
                settleAnimations();
                // The selection made for the mail's menu is taken away before other folders are
                // shown.
                list->selectionModel()->clearSelection();
            }
            // The account's own mails list their recipients.
            operateDB db;
            // Both mails are dated one hour before this moment, 3600 seconds, so they are recent
            // on every run.
            const QDateTime now = QDateTime::currentDateTime();
            // The box name is used twice: it is stored in boxtype, and it is compared with the
            // status tip of the folder items below. The two uses have to agree to the letter.
            const struct { const char* id; const char* box; const char* subject; } own[] = {
                {"draft-1", "Drafts", "Agenda for the workshop"},
                {"&XfJT0ZAB--uid-1", "&XfJT0ZAB-", "Re: Slides for Monday's meeting"},
            };
            for (const auto& o : own)
                db.executeSqlQueryAction(
                    imap,
                    QStringLiteral("INSERT OR REPLACE INTO mailInfoTable (mailid, date, subject, sendernick, sendercomplete, "
                                   "receiver, cc, boxtype, readflag, size) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, '9KB')"),
                    QStringLiteral("screenshots"),
                    {QString::fromLatin1(o.id), operateDB::formatMailDate(now.addSecs(-3600)),
                     QString::fromLatin1(o.subject), QStringLiteral("Anna Berg"),
                     QStringLiteral("Anna Berg<") + imap + QLatin1Char('>'),
                     QStringLiteral("Mira Stone<mira.stone@example.org>,Lena Wu<lena.wu@example.net>"),
                     QStringLiteral("Carlos Ruiz<carlos@example.es>"), QString::fromLatin1(o.box)});
            // The rows are in the store by now, so a folder that is opened from here on can load
            // them.
            const struct { const char* box; const char* name; } ownBoxes[] = {
                {"Drafts", "mainwindow_drafts"}, {"&XfJT0ZAB-", "mainwindow_sent"}};
            for (const auto& b : ownBoxes) {
                // The folder is found by its status tip, not by its label or position, so the
                // language of the labels does not matter. Each folder is made current and settled
                // before its shot.
                QTreeWidgetItem* imapItem = tree->topLevelItem(1);
                for (int c = 0; c < imapItem->childCount(); ++c)
                    if (imapItem->child(c)->statusTip(0) == QLatin1String(b.box))
                        tree->setCurrentItem(imapItem->child(c));
                settleAnimations();
                save(&window, QString::fromLatin1(b.name));
            }
            // A new folder made from Move to, its name being typed.
            tree->setCurrentItem(tree->topLevelItem(1)->child(0));
            settleAnimations();
            {
                // List and index are fetched anew, because the folder has changed several times
                // since the menus and an index from then no longer holds. A mail has to be
                // selected first, as the new folder is made to move it into.
                auto* list = page->findChild<QTreeView*>(QStringLiteral("treeViewMailList"));
                const QModelIndex mailRow = list->model()->index(0, 4, list->model()->index(0, 0));
                list->selectionModel()->select(mailRow, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                page->slotActionAddNewFolderWithMove();
                settleAnimations();
                save(&window, QStringLiteral("mainwindow_newfolder_naming"));
                // Named as proposed; the mail moves into it.
                if (QWidget* editor = tree->viewport()->focusWidget())
                    editor->clearFocus();
                // Qt's item delegate takes over the text of an editor when the editor loses the
                // focus, so no Enter key has to be imitated. The tree then has the focus, and the
                // move can finish before the next step.
                tree->setFocus();
                settleAnimations();
            }
            // Back to the POP account's first folder: the receive run below is looked for under
            // that account's address.
            tree->setCurrentItem(tree->topLevelItem(0)->child(0));
            settleAnimations();
        } else {
            std::fprintf(stderr, "the folder tree does not hold both accounts\n");
            ++failed;
        }

        // The receive button: a run that stops half-way.
        factory.script.holdNextRun = true;
        page->slotToolButtonMailInfoWindowMenuReceive();
        // The page hands out no pointer to the progress window, so it is searched for among the
        // application's top-level windows. Its object name is the account's address, which tells
        // it from the window of another account.
        progressDialog* progress = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<progressDialog*>(w); p && p->objectName() == pop)
                progress = p;
        if (progress && waitFor([&] { return factory.script.holding.load(); })) {
            // The progress window is centred across the main window and put 200 px below its top.
            // With the main window at x 20 and 1290 wide, a window of 400 px goes to 20 + 890 / 2
            // = 465.
            settle();
            progress->move(window.x() + (window.width() - progress->width()) / 2, window.y() + 200);
            save(progress, QStringLiteral("progress_receive_run"));
        } else {
            std::fprintf(stderr, "no receive run in progress\n");
            ++failed;
        }
        // The run is let go in either case, also when no shot was taken. The wait after it lets
        // the run end before the closing brace destroys the window it reports to.
        factory.script.release.release();
        waitFor([&] { return !page->isReceiverBusy(pop); });
    }
    // The clean-up comes after the window is gone. With the account list removed, a later scene
    // does not start with these two accounts.
    WindowFactory::setInstance(nullptr);
    QFile::remove(appDataPath + QStringLiteral("/loginAccount.txt"));
    operateDB::releaseThreadConnections();
}

// The two notices are built in different ways: one from an account, a count and a folder, the
// other from a finished text. The first is deleted before the second is made, so they do not share
// the screen.
void popUps()
{
    QPointer<systemPopUpDialog> mail =
        new systemPopUpDialog(QStringLiteral("ivan.petrov@example.org"), 3, QString(), QStringLiteral("INBOX"));
    mail->show();
    save(mail, QStringLiteral("popup_newmail"));
    delete mail.data();

    // A language other than lang_EN and lang_TC gets the last of the three texts.
    QPointer<systemPopUpDialog> notice = new systemPopUpDialog(
        language == QLatin1String("lang_EN") ? QStringLiteral("The mail to anna@example.org could not be sent.")
        : language == QLatin1String("lang_TC") ? QStringLiteral("寄給 anna@example.org 的郵件傳送失敗。")
                                                : QStringLiteral("发给 anna@example.org 的邮件发送失败。"));
    notice->show();
    save(notice, QStringLiteral("popup_notice"));
    delete notice.data();
}

} // namespace shots
