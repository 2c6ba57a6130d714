// The mail page's actions against the bed's Dovecot with the real workers:
// flags set and cleared, copy keeps the source, move and delete land in
// their folders and the re-keyed ids let a later flag change hit the moved
// message, a draft saved twice leaves one copy, and POP3 DELE only with the
// box ticked. Effects are checked with doveadm.
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTreeView>
#include <QSettings>
#include <QTreeWidget>
#include <QtTest>

#include "mail/mailpage/bedSupport.h"
#include "mail/mailpage/MailInfoForm.h"
#include "public/MsgBox.h"
#include "public/dialogRunner.h"
#include "public/fontSubstitutes.h"
#include "public/getUserAccountInfo.h"
#include "public/installPaths.h"
#include "thread/ThreadIMAP.h"
#include "thread/ThreadPublic.h"

using namespace imapTest;

namespace {

// The Deleted box's server name in UTF-8, as doveadm takes it.
const QString deletedUtf8 = QString::fromUtf8("\xE5\xB7\xB2\xE5\x88\xA0\xE9\x99\xA4");

void setAccountRow(const QString& address, const QString& type, const QString& password, const QString& archive)
{
    QVERIFY(pageBed::signInRow(address, type, password));
    QVERIFY(operateDB().updateLocalDBForSingleField(address, settingTableName, QStringLiteral("archivefolder"), archive));
}

void writeDraftFile(const QString& me, const QString& id, const QString& subject)
{
    QDir().mkpath(appDataPath + QStringLiteral("/tmp"));
    QFile f(ThreadPublic::messageFilePath(id));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("From: " + me.toUtf8() + "\nTo: x@tavix.test\nSubject: " + subject.toUtf8()
            + "\nDate: Mon, 1 Jan 2024 10:00:00 +0000\nMIME-Version: 1.0\nContent-Type: text/plain\n\ndraft\n");
}

} // namespace

class tst_mailActionsBed : public QObject
{
    Q_OBJECT
    QWidget* m_host = nullptr;

    MailInfoForm* openPage()
    {
        delete m_host;
        m_host = new QWidget;
        return mailPageTest::showMailPage(m_host);
    }

private slots:
    void initTestCase()
    {
        if (!Bed::available())
            QSKIP("the mail-server bed is not configured");
        pageBed::setUp();
        if (QTest::currentTestFailed())
            return;
        MailInfoForm::setLockBoxGate([](const QString&) { return true; });
    }

    void cleanupTestCase()
    {
        delete m_host;
        DialogRunner::setAnswerer({});
        MailInfoForm::setLockBoxGate({});
    }

    void imapActions()
    {
        const bed::User user = bed::addUser(QStringLiteral("actions"));
        const QString me = user.address;
        for (int i = 1; i <= 4; ++i)
            QVERIFY(bed::saveMail(user, bed::mail(QStringLiteral("s@tavix.test"), me, QStringLiteral("a%1").arg(i), "x")));
        for (const QString& box : {QStringLiteral("Archive"), QStringLiteral("Drafts"), deletedUtf8})
            QVERIFY(!Bed::doveadm({"mailbox", "create", "-u", me, box}).isNull());
        createAccount(me, bed::host(), bed::port("imap"), false);
        setAccountRow(me, QStringLiteral("IMAP"), user.password, QStringLiteral("Archive|Archive"));
        {
            ThreadIMAP receiver;
            receiver.initLoginInfo(me, user.password, bed::host(), bed::port("imap"));
            QVERIFY(runToEnd(receiver));
        }
        QCOMPARE(idsOfBox(me, QStringLiteral("INBOX")).size(), 4);
        QVERIFY(mailPageTest::writeLoginLines({me}));
        MailInfoForm* form = openPage();

        // Read and star, set and cleared.
        form->slotChangeMailReadStateFromCompact(me, {"INBOX-uid-1", "INBOX-uid-2"}, false);
        form->slotChangeMailStarStateFromView(me, {"INBOX-uid-3"}, false);
        QVERIFY(pageBed::waitFor([&] {
            return Bed::uidsAndFlags(me, QStringLiteral("INBOX"))
                   == QStringList{"1 \\Seen", "2 \\Seen", "3 \\Flagged", "4"};
        }));
        form->slotChangeMailReadStateFromView(me, {"INBOX-uid-1"}, true);
        form->slotChangeMailStarStateFromCompact(me, {"INBOX-uid-3"}, true);
        QVERIFY(pageBed::waitFor([&] {
            return Bed::uidsAndFlags(me, QStringLiteral("INBOX")) == QStringList{"1", "2 \\Seen", "3", "4"};
        }));

        // Copy keeps the source, here and on the server.
        form->changeMailListToSpecialBox(me, {"INBOX-uid-4"}, QStringLiteral("INBOX"), QStringLiteral("Archive"), false);
        QVERIFY(pageBed::waitFor([&] { return Bed::uids(me, QStringLiteral("Archive")) == QStringList{"1"}; }));
        QCOMPARE(Bed::uids(me, QStringLiteral("INBOX")), (QStringList{"1", "2", "3", "4"}));
        QCOMPARE(row(me, QStringLiteral("INBOX-uid-4")).box, QStringLiteral("INBOX"));

        // Move: the row takes the moved message's id, and a flag change
        // made with it reaches that message.
        form->changeMailListToSpecialBox(me, {"INBOX-uid-3"}, QStringLiteral("INBOX"), QStringLiteral("Archive"), true);
        QVERIFY(pageBed::waitFor([&] { return row(me, QStringLiteral("Archive-uid-2")).exists; }));
        QCOMPARE(Bed::uids(me, QStringLiteral("INBOX")), (QStringList{"1", "2", "4"}));
        QVERIFY(!row(me, QStringLiteral("INBOX-uid-3")).exists);
        form->slotChangeMailReadStateFromView(me, {"Archive-uid-2"}, false);
        QVERIFY(pageBed::waitFor([&] { return Bed::uidsAndFlags(me, QStringLiteral("Archive")) == QStringList{"1", "2 \\Seen"}; }));
        QCOMPARE(Bed::uidsAndFlags(me, QStringLiteral("INBOX")), (QStringList{"1", "2 \\Seen", "4"}));

        // Delete: into the Deleted folder, re-keyed there.
        QVERIFY(form->deleteMails(me, QStringLiteral("INBOX"), {"INBOX-uid-2"}));
        QVERIFY(pageBed::waitFor([&] { return row(me, QStringLiteral("&XfJSIJZk--uid-1")).exists; }));
        QCOMPARE(Bed::uids(me, QStringLiteral("INBOX")), (QStringList{"1", "4"}));
        QCOMPARE(Bed::uids(me, deletedUtf8), QStringList{"1"});

        // A draft saved twice: one message in Drafts, none more in Deleted,
        // and the row carries the server's id.
        QSignalSpy rekeyed(form, &MailInfoForm::signalDraftMailIdChanged);
        writeDraftFile(me, QStringLiteral("draft-1"), QStringLiteral("first"));
        insertRow(me, QStringLiteral("draft-1"), QStringLiteral("Drafts"), QStringLiteral("first"));
        form->slotSendDraftProcess(me, QStringLiteral("draft-1"), QString());
        QVERIFY(pageBed::waitFor([&] { return rekeyed.count() == 1; }));
        const QString firstId = rekeyed.first().at(2).toString();
        QCOMPARE(firstId, QStringLiteral("Drafts-uid-1"));
        writeDraftFile(me, QStringLiteral("draft-2"), QStringLiteral("second"));
        insertRow(me, QStringLiteral("draft-2"), QStringLiteral("Drafts"), QStringLiteral("second"));
        form->slotSendDraftProcess(me, QStringLiteral("draft-2"), firstId);
        QVERIFY(pageBed::waitFor([&] { return Bed::uids(me, QStringLiteral("Drafts")) == QStringList{"2"}; }));
        QCOMPARE(idsOfBox(me, QStringLiteral("Drafts")), QStringList{"Drafts-uid-2"});
        QCOMPARE(Bed::uids(me, deletedUtf8), QStringList{"1"});
        QVERIFY(pageBed::waitFor([&] { return form->runningPublicJobs().isEmpty(); }));
    }

    // A mail marked read while its server cannot be reached: the change is
    // kept in the store, survives the next receive while the server is
    // still away, and reaches the server with the first receive after it is
    // back. The server goes away for the client as a stopped one does: its
    // port (a relay in front of Dovecot) refuses connections, and later
    // listens again on the same port.
    void offlineFlagReachesServerLater()
    {
        const bed::User user = bed::addUser(QStringLiteral("offline"));
        const QString me = user.address;
        for (int i = 1; i <= 2; ++i)
            QVERIFY(bed::saveMail(user, bed::mail(QStringLiteral("s@tavix.test"), me, QStringLiteral("o%1").arg(i), "x")));
        bed::Relay relay(quint16(bed::port("imap").toUShort()));
        createAccount(me, bed::host(), relay.port(), false);
        setAccountRow(me, QStringLiteral("IMAP"), user.password, QString());
        {
            // Straight to Dovecot: the relay forwards only while this
            // thread's events run.
            ThreadIMAP receiver;
            receiver.initLoginInfo(me, user.password, bed::host(), bed::port("imap"));
            QVERIFY(runToEnd(receiver));
        }
        QCOMPARE(idsOfBox(me, QStringLiteral("INBOX")).size(), 2);
        QVERIFY(mailPageTest::writeLoginLines({me}));
        MailInfoForm* form = openPage();
        QVERIFY(pageBed::waitFor([&] { return form->runningPublicJobs().isEmpty(); }));

        relay.goAway();
        form->slotChangeMailReadStateFromView(me, {"INBOX-uid-1"}, false);
        form->slotChangeMailStarStateFromView(me, {"INBOX-uid-2"}, false);
        QVERIFY(pageBed::waitFor([&] { return form->runningPublicJobs().isEmpty(); }));
        QCOMPARE(Bed::uidsAndFlags(me, QStringLiteral("INBOX")), (QStringList{"1", "2"}));
        // A receive while the server is away changes nothing of it.
        form->receiveMailForAccount(me, false);
        QVERIFY(pageBed::waitFor([&] { return !form->isReceiverBusy(me); }));
        mailPageTest::closeAll<MsgBox>();
        QVERIFY(row(me, QStringLiteral("INBOX-uid-1")).read);
        QVERIFY(row(me, QStringLiteral("INBOX-uid-2")).star);

        QVERIFY(relay.back());
        form->receiveMailForAccount(me, false);
        QVERIFY(pageBed::waitFor([&] { return !form->isReceiverBusy(me); }));
        QCOMPARE(Bed::uidsAndFlags(me, QStringLiteral("INBOX")), (QStringList{"1 \\Seen", "2 \\Flagged"}));
        // The run took the server's flags, which are now the changes made here.
        QVERIFY(row(me, QStringLiteral("INBOX-uid-1")).read);
        QVERIFY(row(me, QStringLiteral("INBOX-uid-2")).star);
        QVector<operateDB::PendingFlag> pending;
        QVERIFY(operateDB().readPendingFlags(me, pending));
        QVERIFY(pending.isEmpty());

        // Online, the flag job itself carries the change; nothing is left.
        form->slotChangeMailReadStateFromView(me, {"INBOX-uid-1"}, true);
        QVERIFY(pageBed::waitFor([&] { return Bed::uidsAndFlags(me, QStringLiteral("INBOX")).value(0) == "1"; }));
        QVERIFY(pageBed::waitFor([&] { return form->runningPublicJobs().isEmpty(); }));
        QVERIFY(operateDB().readPendingFlags(me, pending));
        QVERIFY(pending.isEmpty());
    }

    // The Inbox counter after every move, copy, delete and read mark equals
    // the server's count of unseen mails in the INBOX.
    void countersFollowTheServer()
    {
        const bed::User user = bed::addUser(QStringLiteral("counters"));
        const QString me = user.address;
        for (int i = 1; i <= 5; ++i)
            QVERIFY(bed::saveMail(user, bed::mail(QStringLiteral("s@tavix.test"), me, QStringLiteral("c%1").arg(i), "x")));
        QVERIFY(!Bed::doveadm({"mailbox", "create", "-u", me, "Archive"}).isNull());
        createAccount(me, bed::host(), bed::port("imap"), false);
        setAccountRow(me, QStringLiteral("IMAP"), user.password, QStringLiteral("Archive|Archive"));
        {
            ThreadIMAP receiver;
            receiver.initLoginInfo(me, user.password, bed::host(), bed::port("imap"));
            QVERIFY(runToEnd(receiver));
        }
        QVERIFY(mailPageTest::writeLoginLines({me}));
        MailInfoForm* form = openPage();
        QTreeWidgetItem* inbox = form->folderTree()->topLevelItem(0)->child(0);
        const QString inboxName = inbox->whatsThis(0);
        const auto serverUnseen = [&] {
            int n = 0;
            for (const QString& line : Bed::uidsAndFlags(me, QStringLiteral("INBOX")))
                if (!line.contains(QLatin1String("\\Seen")) && !line.contains(QLatin1String("\\Deleted")))
                    ++n;
            return n;
        };
        const auto counter = [&] {
            const QString text = inbox->text(0);
            return text == inboxName ? 0 : text.mid(inboxName.size() + 2).chopped(1).toInt();
        };
        const auto settled = [&] {
            return pageBed::waitFor([&] { return form->runningPublicJobs().isEmpty(); })
                   && pageBed::waitFor([&] { return counter() == serverUnseen(); });
        };
        QCOMPARE(counter(), 5);
        QCOMPARE(serverUnseen(), 5);

        form->changeMailListToSpecialBox(me, {"INBOX-uid-1"}, QStringLiteral("INBOX"), QStringLiteral("Archive"), true);
        QCOMPARE(counter(), 4);   // at once, not at the next delete
        QVERIFY(settled());
        form->changeMailListToSpecialBox(me, {"INBOX-uid-2"}, QStringLiteral("INBOX"), QStringLiteral("Archive"), false);
        QVERIFY(settled());
        QCOMPARE(counter(), 4);
        QVERIFY(form->deleteMails(me, QStringLiteral("INBOX"), {"INBOX-uid-3"}));
        QCOMPARE(counter(), 3);
        QVERIFY(settled());
        form->slotChangeMailReadStateFromView(me, {"INBOX-uid-4"}, false);
        QCOMPARE(counter(), 2);
        QVERIFY(settled());
        // And back into the Inbox.
        form->changeMailListToSpecialBox(me, {"Archive-uid-1"}, QStringLiteral("Archive"), QStringLiteral("INBOX"), true);
        QCOMPARE(counter(), 3);
        QVERIFY(settled());
        QCOMPARE(serverUnseen(), 3);
    }

    // Move to, My folders, New folder: the new folder is shown with its
    // name editor open; the name typed is the folder the server ends with,
    // holding the mail, and no folder of the default name is left.
    void newFolderWithMoveOnTheServer()
    {
        const bed::User user = bed::addUser(QStringLiteral("newfolder"));
        const QString me = user.address;
        for (int i = 1; i <= 2; ++i)
            QVERIFY(bed::saveMail(user, bed::mail(QStringLiteral("s@tavix.test"), me, QStringLiteral("n%1").arg(i), "x")));
        createAccount(me, bed::host(), bed::port("imap"), false);
        setAccountRow(me, QStringLiteral("IMAP"), user.password, QString());
        {
            ThreadIMAP receiver;
            receiver.initLoginInfo(me, user.password, bed::host(), bed::port("imap"));
            QVERIFY(runToEnd(receiver));
        }
        QVERIFY(mailPageTest::writeLoginLines({me}));
        MailInfoForm* form = openPage();
        QVERIFY(mailPageTest::waitForStartBox(form));
        QVERIFY(pageBed::waitFor([&] { return form->runningPublicJobs().isEmpty(); }));
        QTreeWidget* tree = form->folderTree();
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        QCOMPARE(form->shownBox(), QStringLiteral("INBOX"));
        auto* view = form->findChild<QTreeView*>(QStringLiteral("treeViewMailList"));
        QVERIFY(pageBed::waitFor([&] { return mailPageTest::mailIndex(view->model(), "INBOX-uid-1", 0).isValid(); }));
        mailPageTest::selectMails(view, {"INBOX-uid-1"});

        QScopedPointer<QMenu> menu(form->buildMailRowMenu(mailPageTest::mailIndex(view->model(), "INBOX-uid-1", 4)));
        QMenu* moveTo = nullptr;
        for (QAction* a : menu->actions())
            if (a->menu() && a->text() == QCoreApplication::translate("MailInfoForm", "mailInfoForm_action_move",
                                                                        "mailInfoFormActionMove"))
                moveTo = a->menu();
        QVERIFY(moveTo);
        QMenu* folders = moveTo->actions().last()->menu();
        QVERIFY(folders);
        const QString defaultName =
            QCoreApplication::translate("MailInfoForm", "mail_action_addNewFolder", "mailActionAddNewFolder");
        QAction* fresh = folders->actions().last();
        QCOMPARE(fresh->text(), defaultName);
        fresh->trigger();

        QLineEdit* editor = tree->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(tree->currentItem()->text(0), defaultName);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("Projects"));
        QTest::keyClick(editor, Qt::Key_Return);

        QVERIFY(pageBed::waitFor([&] { return Bed::uids(me, QStringLiteral("Projects")) == QStringList{"1"}; }));
        QVERIFY(pageBed::waitFor([&] { return form->runningPublicJobs().isEmpty(); }));
        QCOMPARE(Bed::uids(me, QStringLiteral("INBOX")), QStringList{"2"});
        QVERIFY(!Bed::mailboxes(me).contains(defaultName));
        QVERIFY(Bed::mailboxes(me).contains(QStringLiteral("Projects")));
        // Here: the folder shown, holding the mail under the server's id.
        QCOMPARE(form->shownBox(), QStringLiteral("Projects"));
        QCOMPARE(idsOfBox(me, QStringLiteral("Projects")), QStringList{"Projects-uid-1"});
        QVERIFY(pageBed::waitFor([&] { return mailPageTest::mailIndex(view->model(), "Projects-uid-1", 0).isValid(); }));
    }

    void pop3DeleteOnlyWhenTicked()
    {
        const bed::User user = bed::addUser(QStringLiteral("popact"));
        const QString me = user.address;
        for (int i = 1; i <= 2; ++i)
            QVERIFY(bed::saveMail(user, bed::mail(QStringLiteral("s@tavix.test"), me, QStringLiteral("p%1").arg(i), "x")));
        const QStringList uidl = Bed::popUidls(me);
        QCOMPARE(uidl.size(), 2);
        createAccount(me, bed::host(), bed::port("pop3"), false);
        setAccountRow(me, QStringLiteral("POP3"), user.password, QString());
        for (const QString& id : uidl)
            insertRow(me, id, QStringLiteral("&XfJSIJZk-"), id);
        QVERIFY(mailPageTest::writeLoginLines({me}));
        MailInfoForm* form = openPage();
        QSettings config(appDataPath + QStringLiteral("/config.ini"), QSettings::IniFormat);

        config.setValue(QStringLiteral("MsgBox/Checked"), false);
        config.sync();
        QVERIFY(form->deleteMails(me, QStringLiteral("&XfJSIJZk-"), {uidl.at(0)}));
        QVERIFY(!row(me, uidl.at(0)).exists);
        QVERIFY(pageBed::waitFor([&] { return form->runningPublicJobs().isEmpty(); }));
        QCOMPARE(Bed::uids(me, QStringLiteral("INBOX")).size(), 2);

        config.setValue(QStringLiteral("MsgBox/Checked"), true);
        config.sync();
        QVERIFY(form->deleteMails(me, QStringLiteral("&XfJSIJZk-"), {uidl.at(1)}));
        QVERIFY(pageBed::waitFor([&] { return Bed::uids(me, QStringLiteral("INBOX")) == QStringList{"1"}; }));
    }
};

QTEST_MAIN(tst_mailActionsBed)
#include "tst_mailActionsBed.moc"
