// The folder tree of the mail page over fixture stores (a POP3 account, an
// IMAP account with archive folders and a blacklist) with a recording
// worker factory: the tree's shape, the unread counters, what each box
// lists, the lock-box gate, and rename, delete and new folder changing the
// store, the stored list and the server jobs, in their order.
#include <QAtomicInt>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QPointer>
#include <QSharedPointer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

#include "mail/mailList/mailListFixture.h"
#include "mail/mailpage/mailPageSupport.h"
#include "mail/mailpage/MailInfoForm.h"
#include "mail/mailList/MailListController.h"
#include "public/MsgBox.h"
#include "public/dialogRunner.h"
#include "public/menuRunner.h"
#include "public/fontSubstitutes.h"
#include "public/getUserAccountInfo.h"
#include "public/installPaths.h"
#include "public/windowFactory.h"
#include "thread/ThreadPublic.h"

using namespace mailListTest;

namespace {

// New addresses for every test, so no store connection of an earlier test
// is met again.
QString pop;
// Set by init() before the page is built. archiveFolder() and treeItem() read it, so they find
// nothing useful before then.
QString imap;

// A job that does not reach a server: it reports its name, as the real
// worker does, with the answer the factory gives.
class FakeJob : public ThreadPublic
{
public:
    // hold and name are borrowed, so both must outlive the thread. A null hold means the job never
    // waits.
    FakeJob(const QString& account, int mode, QObject* parent, QAtomicInt* hold, QString answer, QString* name)
        : ThreadPublic(account, mode, QString(), QString(), QString(), parent), m_mode(mode), m_hold(hold),
          m_answer(std::move(answer)), m_name(name)
    {
    }

protected:
    // The name is noted before the wait, so a held create job already appears in folderJobs(). The
    // factory sets no object name; whoever receives the job has to do so before starting it.
    void run() override
    {
        *m_name = objectName();
        // Polls every 5 ms until the test stores 0. The acquire load pairs with the storeRelease
        // calls in the tests.
        while (m_hold && m_hold->loadAcquire())
            msleep(5);
        // A folder-list job answers through a signal of its own, with the list as text; the other
        // modes report their result through the general one.
        if (m_mode == ModeFolderList)
            emit signalGetUIDListOver(objectName(), m_answer);
        else
            emit signalThreadPublicProcessOver(objectName(), m_answer);
    }

private:
    int m_mode;
    QAtomicInt* m_hold;
    QString m_answer;
    QString* m_name;
};

// Stands in for the real factory and hands out FakeJobs. Along with each job it records which
// earlier jobs had ended at that moment, so a test can prove that the page waited before asking
// for the next one, and not merely that the jobs finished in a good order.
class RecordingFactory : public WindowFactory
{
public:
    struct Made
    {
        QPointer<FakeJob> job;   // the page releases a job after its end
        int mode;
        bool createsEnded;       // every create made before had ended by then
        bool flagsEnded;         // every flag job made before had ended by then
        // The string lives on the heap, so the raw pointer given to the job stays valid when the
        // list moves its elements, and the name can still be read after the job object is gone.
        QSharedPointer<QString> name;   // set by the job when it runs
        // A null pointer means the job was already deleted, which counts as ended. A job that was
        // made but not yet started is not finished and so counts as still open.
        bool ended() const { return !job || job->isFinished(); }
    };
    QList<Made> made;
    // While this is 1, create jobs stay in run(); other kinds of job are not held.
    QAtomicInt holdCreates{0};
    QString folderList;
    // Copied into a job when it is made, so a change affects later jobs and not those already
    // running.
    QString result = QStringLiteral("success");

    ThreadPublic* createThreadPublic(const QString& account, int mode, const QString&, const QString&,
                                     const QString&, QObject* parent) override
    {
        // Both flags are worked out before the new job is appended, so a job is not compared with
        // itself. They start as true, which is also the result when no earlier job of that kind
        // exists.
        bool ended = true;
        bool flagsEnded = true;
        for (const Made& m : qAsConst(made)) {
            if (m.mode == ThreadPublic::ModeCreateFolder && !m.ended())
                ended = false;
            if (m.mode == ThreadPublic::ModeDeletedFlag && !m.ended())
                flagsEnded = false;
        }
        auto name = QSharedPointer<QString>::create();
        // Only creates receive the hold, and only the folder-list job receives folderList as its
        // answer; other modes get result.
        auto* job = new FakeJob(account, mode, parent, mode == ThreadPublic::ModeCreateFolder ? &holdCreates : nullptr,
                                mode == ThreadPublic::ModeFolderList ? folderList : result, name.data());
        made.append({job, mode, ended, flagsEnded, name});
        return job;
    }
    // Names come in the order the jobs were made, not the order they ran. A job that has not run
    // yet contributes an empty string, so settle the jobs before comparing names.
    QStringList jobsOfMode(int mode) const
    {
        QStringList out;
        for (const Made& m : made)
            if (m.mode == mode)
                out << *m.name;
        return out;
    }
    // Names of the folder create, delete and rename jobs made so far.
    QStringList folderJobs() const
    {
        // The jobs are picked by a range of mode values, so the delete mode must keep its place
        // between create and rename in ThreadPublic.
        QStringList out;
        for (const Made& m : made)
            if (m.mode >= ThreadPublic::ModeCreateFolder && m.mode <= ThreadPublic::ModeRenameFolder)
                out << *m.name;
        return out;
    }
};

// A failed QVERIFY leaves this helper only: the test is marked as failed, but the caller carries
// on with its next line.
void addMail(const QString& account, const QString& id, const QString& box, const QString& sender, bool read,
             bool locked = false)
{
    // All fixture mails share one time, so nothing may depend on their order by date; listed() and
    // idsOfBox() sort by id for that reason.
    mail_message m = mail(id, QStringLiteral("2020-01-06(Mon) 09:00:00"), sender, QString(), read);
    m.qstrMailBoxType = box;
    m.bMailIsLock = locked;
    QVERIFY(operateDB().insertMailIntoLocalDB(m, account, QStringLiteral("test insert")));
}

// The store has to exist before its settings row can be inserted. archive and blacklist go in
// exactly as given, stray separators included, so the page has to cope with them when it reads the
// row.
void addAccount(const QString& account, const QString& type, const QString& archive, const QString& blacklist)
{
    operateDB db;
    QVERIFY(db.createAccountStore(account, false));
    // A table name cannot be a bound parameter and is put in by arg(); the values are bound in the
    // order of the column list.
    QVERIFY(db.executeSqlQueryAction(
        account,
        QStringLiteral("INSERT INTO %1 (mailaddress,displayname,mailtype,archivefolder,blacklist,settime,interval) "
                       "VALUES (?,?,?,?,?,?,?)")
            .arg(settingTableName),
        QStringLiteral("test settings row"), {account, "Box (" + type + ")", type, archive, blacklist, 0, 15}));
}

// The mail list model has two levels, groups on top and mails below. The ids of all groups are
// collected and sorted, so the result does not depend on how mails are grouped.
QStringList listed(MailInfoForm* form)
{
    const QAbstractItemModel* model = form->mailListController()->model();
    QStringList ids;
    for (int g = 0; g < model->rowCount(); ++g)
        ids += idsOfGroup(model, model->index(g, 0));
    ids.sort();
    return ids;
}

// The status tip holds a box's server name, which stays the same when the shown text is translated
// or gains an unread counter.
QStringList childTips(const QTreeWidgetItem* item)
{
    QStringList out;
    for (int i = 0; i < item->childCount(); ++i)
        out << item->child(i)->statusTip(0);
    return out;
}

// Account items are recognised by the address in their "what's this" text, since the shown text is
// the display name. Returns null when the account is not in the tree.
QTreeWidgetItem* accountItem(MailInfoForm* form, const QString& account)
{
    QTreeWidget* tree = form->folderTree();
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->whatsThis(0) == account)
            return tree->topLevelItem(i);
    return nullptr;
}

// Finds the archive node by position, as the last child of the IMAP account, an order that
// treeShape() checks. Folders are then matched by server name; null means there is no such folder.
QTreeWidgetItem* archiveFolder(MailInfoForm* form, const QString& server)
{
    QTreeWidgetItem* account = accountItem(form, imap);
    if (!account || account->childCount() == 0)
        return nullptr;
    QTreeWidgetItem* node = account->child(account->childCount() - 1);
    for (int i = 0; i < node->childCount(); ++i)
        if (node->child(i)->statusTip(0) == server)
            return node->child(i);
    return nullptr;
}

// The column and table names go into the statement text, the mail id is bound. A missing row gives
// an empty string, because value(0) of an empty list does.
QString column(const QString& account, const QString& id, const QString& name)
{
    return operateDB()
        .getStringListBySql(account, QStringLiteral("SELECT %1 FROM %2 WHERE mailid=?").arg(name, mailTableName), {id})
        .value(0);
}

// Entries of a menu: their texts, "|" for separators.
QString describe(const QMenu* menu)
{
    QStringList parts;
    for (const QAction* a : menu->actions())
        parts << (a->isSeparator() ? QStringLiteral("|") : a->text());
    return parts.join(QLatin1Char(','));
}

// Reads the settings row again on each call, so the tests compare what was really stored and not
// what the form remembers.
QString storedList(const QString& account)
{
    return operateDB().getVariantFromLocalDB(account, settingTableName, QStringLiteral("archivefolder")).toString();
}

// Goes past the page's box rules: no blacklist and no lock filter apply, unlike in listed().
QStringList idsOfBox(const QString& account, const QString& box)
{
    QStringList ids = operateDB().getStringListBySql(
        account, QStringLiteral("SELECT mailid FROM %1 WHERE boxtype=?").arg(mailTableName), {box});
    ids.sort();
    return ids;
}

} // namespace

// Every test starts from the page that init() builds over two new stores and drives it through its
// tree and slots. Checks cover three places that must agree: the tree items, the account's store
// and the jobs recorded by m_factory. Local changes are mostly checked straight after the call,
// server jobs after jobsSettled().
class TestMailTree : public QObject
{
    Q_OBJECT
    // pop, imap: account items; node: the archive node; folder: Old papers;
    // inbox, junk: the IMAP account's boxes.
    QTreeWidgetItem* treeItem(const QString& which)
    {
        // Any word other than "pop" is looked up in the IMAP account, as the archive node, its
        // folders and the junk box exist there only.
        QTreeWidgetItem* account = accountItem(m_form, which == QLatin1String("pop") ? pop : imap);
        if (!account)
            return nullptr;
        if (which == QLatin1String("pop") || which == QLatin1String("imap"))
            return account;
        if (which == QLatin1String("node"))
            return account->child(account->childCount() - 1);
        if (which == QLatin1String("folder"))
            return archiveFolder(m_form, QStringLiteral("Old papers"));
        // What is left is "inbox" or "junk". Both are matched by server name, so counters and
        // translation do not matter.
        const QString box = which == QLatin1String("inbox") ? QStringLiteral("INBOX") : QStringLiteral("&V4NXPpCuTvY-");
        for (int i = 0; i < account->childCount(); ++i)
            if (account->child(i)->statusTip(0) == box)
                return account->child(i);
        return nullptr;
    }
    QTemporaryDir m_dir;
    RecordingFactory m_factory;
    QWidget* m_host = nullptr;
    // Built with m_host as its argument in init() and replaced there for each test; it is not
    // deleted on its own.
    MailInfoForm* m_form = nullptr;
    int m_run = 0;

    // Waits until every job the factory made has ended and been reported.
    bool jobsSettled()
    {
        // Both conditions are needed: a thread can be finished while its signals still wait in the
        // event queue, and the page's list of running jobs empties only once it has dealt with
        // them. qWaitFor runs the event loop meanwhile, and jobs added during the wait are
        // included because the list is read anew each time. False means timeout.
        return QTest::qWaitFor([this] {
            for (const RecordingFactory::Made& m : qAsConst(m_factory.made))
                if (!m.ended())
                    return false;
            return m_form->runningPublicJobs().isEmpty();
        });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        appDataPath = m_dir.path();
        installDialogFontSubstitutes();
        QVERIFY(QResource::registerResource(installPath(QStringLiteral("image.dll"))));
        // The tests compare English texts such as "Inbox (2)" and find menu entries by their text,
        // so the language must be set before a page is built.
        QVERIFY(installEnglish());
        // Installed before the first page exists, because the page asks for a folder-list job as
        // soon as it opens.
        WindowFactory::setInstance(&m_factory);
    }

    void cleanupTestCase()
    {
        // The page goes first, while the factory it uses is still installed; after that the
        // process-wide factory and gate are put back to their empty state.
        delete m_host;
        WindowFactory::setInstance(nullptr);
        MailInfoForm::setLockBoxGate({});
    }

    void init()
    {
        // A fresh page over fresh stores for every test.
        delete m_host;
        // Cleared at once because a failed check below leaves init() early, and the pointer would
        // otherwise be deleted a second time later.
        m_host = nullptr;
        // Done after the old page is gone and before appDataPath changes, so that no connection to
        // the previous run's store is carried over.
        operateDB::releaseThreadConnections();
        m_factory.made.clear();
        m_factory.folderList.clear();
        m_factory.holdCreates.storeRelease(0);
        // Fresh stores in a folder of their own for every test.
        appDataPath = m_dir.path() + QStringLiteral("/run") + QString::number(++m_run);
        for (const char* sub : {"Accounts", "eml", "tmp", "log"})
            QVERIFY(QDir().mkpath(appDataPath + QLatin1Char('/') + QLatin1String(sub)));
        pop = QStringLiteral("pop%1@tavix.test").arg(m_run);
        imap = QStringLiteral("imap%1@tavix.test").arg(m_run);
        addAccount(pop, QStringLiteral("POP3"), QString(), QString());
        // Already read, so the POP3 account shows no counters.
        addMail(pop, "p1", "INBOX", "Ann <ann@ok.org>", true);
        // One mail in the Sending box is what makes that box appear in the POP3 tree; the IMAP
        // account has none and shows no such box.
        addMail(pop, "s1", "Sending", "Me <" + pop + ">", true);
        // Four stray separators surround two real folders. The blacklist holds an empty entry, a
        // quote and a percent sign, which together with "bad.org" hide i2, i3 and i4 but must
        // leave the other Inbox mails alone.
        addAccount(imap, QStringLiteral("IMAP"), QStringLiteral(";Work|Work;;Old papers|Old papers;"),
                   QStringLiteral("bad.org,,O'Neil,%"));
        addMail(imap, "i1", "INBOX", "Ann <ann@ok.org>", false);
        addMail(imap, "i2", "INBOX", "Spam <a@bad.org>", false, true);
        addMail(imap, "i3", "INBOX", "O'Neil <oneil@ok.org>", false);
        addMail(imap, "i4", "INBOX", "100% <sale@ok.org>", false);
        addMail(imap, "i5", "INBOX", "Bee <bee@ok.org>", false, true);
        // Locked but read: it is listed in the lock box and adds nothing to the counters.
        addMail(imap, "i6", "INBOX", "Cee <cee@ok.org>", true, true);
        addMail(imap, "d1", "Drafts", "Spam <a@bad.org>", true);
        // Archive mail ids start with the folder's name, so renaming a folder has to rewrite the
        // ids as well as the box column.
        addMail(imap, "Work-uid-1", "Work", "Ann <ann@ok.org>", true);
        addMail(imap, "Old papers-uid-1", "Old papers", "Ann <ann@ok.org>", false);
        QVERIFY(mailPageTest::writeLoginLines({pop, imap}));

        m_host = new QWidget;
        m_form = mailPageTest::showMailPage(m_host);
        QVERIFY(QTest::qWaitForWindowExposed(m_host));
        // Lets the folder-list job started by the opening page end, so a test begins with no job
        // running.
        QVERIFY(jobsSettled());
        QTest::qWait(150);   // the first box loads after the window shows
    }

    void treeShape()
    {
        QTreeWidgetItem* p = accountItem(m_form, pop);
        QTreeWidgetItem* i = accountItem(m_form, imap);
        QVERIFY(p && i);
        QCOMPARE(p->text(0), QStringLiteral("Box (POP3)"));
        // POP3: no Junk, no archive node; Sending only with sending mails.
        QCOMPARE(childTips(p), (QStringList{"INBOX", "Encrypt", "Sending", "Drafts", "&XfJT0ZAB-", "&XfJSIJZk-"}));
        // The archive node's status tip is expected to equal its shown, translated text, so the
        // expected value is taken from the item itself.
        const QString archiveName = i->child(i->childCount() - 1)->text(0);
        QCOMPARE(childTips(i), (QStringList{"INBOX", "Encrypt", "Drafts", "&XfJT0ZAB-", "&XfJSIJZk-", "&V4NXPpCuTvY-",
                                            archiveName}));
        // The stray separators of the stored list give exactly two folders.
        QTreeWidgetItem* node = i->child(i->childCount() - 1);
        QCOMPARE(childTips(node), (QStringList{"Work", "Old papers"}));
        QVERIFY(node->child(1)->flags() & Qt::ItemIsEditable);
        QVERIFY(!(i->flags() & Qt::ItemIsEditable));
        // One folder-list job, for the IMAP account only, named by the rule.
        QStringList lists;
        // Names are gathered from the recorded jobs after init() has settled them. A job name is
        // the address, a number for the kind of job and, where needed, its arguments: "1" for the
        // folder list, "12Work My work" for a rename.
        for (const auto& m : qAsConst(m_factory.made))
            if (m.mode == ThreadPublic::ModeFolderList)
                lists << *m.name;
        QCOMPARE(lists, QStringList{imap + "1"});
        // The tree stays below the form height minus 230.
        QVERIFY(m_form->folderTree()->height() <= m_form->height() - 230);
    }

    void counterTexts()
    {
        QTreeWidgetItem* i = accountItem(m_form, imap);
        QTreeWidgetItem* p = accountItem(m_form, pop);
        // Unread Inbox rows without blacklisted senders: i1, i5; locked: i5.
        QCOMPARE(i->child(0)->text(0), QStringLiteral("Inbox (2)"));
        // The "what's this" text keeps the bare box name, and the counter is added to the shown
        // text alone.
        QCOMPARE(i->child(0)->text(0), i->child(0)->whatsThis(0) + " (2)");
        // Three Inbox mails are locked: i2 is blacklisted and i6 is read, which leaves i5.
        QCOMPARE(i->child(1)->text(0), i->child(1)->whatsThis(0) + " (1)");
        // A count of zero drops the parentheses altogether instead of showing "(0)".
        QCOMPARE(p->child(0)->text(0), p->child(0)->whatsThis(0));
        QCOMPARE(p->child(1)->text(0), p->child(1)->whatsThis(0));
    }

    void boxSelectionLoadsRows_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("ids");
        // "a,,b", a quote and "%" in the blacklist hide i2, i3 and i4.
        QTest::newRow("inbox") << "INBOX" << QStringList{"i1", "i5", "i6"};
        // The sender of d1 matches "bad.org", yet the mail is listed, since the blacklist applies
        // to the Inbox and the lock box.
        QTest::newRow("drafts not filtered") << "Drafts" << QStringList{"d1"};
        QTest::newRow("archive folder with a space") << "Old papers" << QStringList{"Old papers-uid-1"};
        QTest::newRow("account item: the whole inbox") << "" << QStringList{"i1", "i2", "i3", "i4", "i5", "i6"};
    }
    void boxSelectionLoadsRows()
    {
        QFETCH(QString, box);
        QTreeWidgetItem* account = accountItem(m_form, imap);
        // Starts with the account item, which is also the result for the row with an empty box
        // name. A named box is first sought among the account's direct children.
        QTreeWidgetItem* item = account;
        for (int c = 0; c < account->childCount() && !box.isEmpty(); ++c)
            if (account->child(c)->statusTip(0) == box)
                item = account->child(c);
        // Still the account item although a box was named, so it must be an archive folder, one
        // level deeper.
        if (!box.isEmpty() && item == account)
            item = archiveFolder(m_form, box);
        QVERIFY(item);
        // Changing the current item loads the box before the call returns; the checks below follow
        // without any wait.
        m_form->folderTree()->setCurrentItem(item);
        QCOMPARE(m_form->shownAccount(), imap);
        QCOMPARE(m_form->shownBox(), box.isEmpty() ? QStringLiteral("INBOX") : box);
        QTEST(listed(m_form), "ids");
        auto* reply = m_form->findChild<QToolButton*>("toolButtonMailInfoWindowMenuReply");
        // Reply is switched off for Drafts and on for the other boxes, the account item included.
        QCOMPARE(reply->isEnabled(), box != QLatin1String("Drafts"));
    }

    // A refused gate leaves the former box shown and selected; a passed one
    // lists the locked Inbox rows without blacklisted senders.
    void lockBoxGate()
    {
        QTreeWidgetItem* account = accountItem(m_form, imap);
        // The IMAP account's children begin with Inbox, lock box and Drafts, so index 2 is Drafts.
        QTreeWidgetItem* drafts = account->child(2);
        m_form->folderTree()->setCurrentItem(drafts);
        QCOMPARE(listed(m_form), QStringList{"d1"});
        QStringList asked;
        MailInfoForm::setLockBoxGate([&asked](const QString& a) {
            asked << a;
            return false;
        });
        // The refused lock box belongs to the other account, so the checks also show that the page
        // does not switch accounts before the gate has agreed.
        m_form->folderTree()->setCurrentItem(accountItem(m_form, pop)->child(1));
        // Exactly one question: putting the selection back on Drafts must not ask the gate again.
        QCOMPARE(asked, QStringList{pop});
        QCOMPARE(m_form->shownAccount(), imap);
        QCOMPARE(m_form->shownBox(), QStringLiteral("Drafts"));
        QCOMPARE(m_form->folderTree()->currentItem(), drafts);
        QCOMPARE(listed(m_form), QStringList{"d1"});

        MailInfoForm::setLockBoxGate([](const QString&) { return true; });
        m_form->folderTree()->setCurrentItem(account->child(1));
        QCOMPARE(m_form->shownBox(), QStringLiteral("Encrypt"));
        // The blacklist holds behind the gate too: i2 is locked but stays hidden.
        QCOMPARE(listed(m_form), (QStringList{"i5", "i6"}));
        // The gate is static and shared by all pages, so it is emptied again for the tests that
        // follow.
        MailInfoForm::setLockBoxGate({});
    }

    void refusedRenames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("repeated");
        QTest::newRow("eleven characters") << "abcdefghijk" << false;
        QTest::newRow("full stop") << "a.b" << false;
        // Eight characters and so short enough; the parentheses are what the check refuses.
        QTest::newRow("count in parentheses") << "Work (3)" << false;
        QTest::newRow("empty") << "" << false;
        // Ten characters with an allowed blank, so the name passes the character and length checks
        // and fails only because it is taken.
        QTest::newRow("another archive folder") << "Old papers" << true;
        QTest::newRow("a standard box") << "" << true;   // filled with the Sent box's name below
    }
    void refusedRenames()
    {
        QFETCH(QString, name);
        QFETCH(bool, repeated);
        // The box name depends on the language and is therefore read from the tree; index 3
        // follows Drafts in the IMAP account.
        if (name.isEmpty() && repeated)
            name = accountItem(m_form, imap)->child(3)->text(0);
        QTreeWidgetItem* work = archiveFolder(m_form, "Work");
        QVERIFY(work);
        m_form->folderTree()->setCurrentItem(work);
        // Opens the rename. Until then a changed item text does not count as one, so the setText
        // below would have no effect on the store.
        m_form->slotActionSubArchiveFolderRename();
        work->setText(0, name);
        // The old text is back as soon as setText returns, so a refused name never stays in the
        // tree.
        QCOMPARE(work->text(0), QStringLiteral("Work"));
        QCOMPARE(work->statusTip(0), QStringLiteral("Work"));
        QVERIFY(!m_form->lastFolderWarning().isEmpty());
        // Still the raw list with its stray separators: a refused rename does not rewrite the
        // setting at all, not even to tidy it.
        QCOMPARE(storedList(imap), QStringLiteral(";Work|Work;;Old papers|Old papers;"));
        QCOMPARE(idsOfBox(imap, "Work"), QStringList{"Work-uid-1"});
        QVERIFY(m_factory.folderJobs().isEmpty());
        Q_UNUSED(repeated);
    }

    void renameChangesStoreAndEntryWhole()
    {
        QTreeWidgetItem* work = archiveFolder(m_form, "Work");
        m_form->folderTree()->setCurrentItem(work);
        // The folder is listed before the rename, so the later check of shownBox() shows that an
        // open box follows its new name.
        QCOMPARE(listed(m_form), QStringList{"Work-uid-1"});
        m_form->slotActionSubArchiveFolderRename();
        // Setting the text emits itemChanged, just as a finished edit does, and the page handles
        // it within this call.
        work->setText(0, QStringLiteral("My work"));
        QCOMPARE(work->whatsThis(0), QStringLiteral("My work"));
        QCOMPARE(work->statusTip(0), QStringLiteral("My work"));
        QCOMPARE(m_form->shownBox(), QStringLiteral("My work"));
        // The rewrite replaces the one entry and also drops the stray separators of
        // ";Work|Work;;Old papers|Old papers;".
        QCOMPARE(storedList(imap), QStringLiteral("My work|My work;Old papers|Old papers"));
        // The id prefix moves with the folder: "Work-uid-1" becomes "My work-uid-1".
        QCOMPARE(idsOfBox(imap, "My work"), QStringList{"My work-uid-1"});
        QVERIFY(idsOfBox(imap, "Work").isEmpty());
        QVERIFY(jobsSettled());
        QCOMPARE(m_factory.folderJobs(), QStringList{imap + "12Work My work"});
        // The rename handling ended with the edit: later text changes by the
        // form are no renames.
        work->setText(0, QStringLiteral("Other"));
        // Had the text change been taken for a rename, this would now read "Other" and the store
        // would have changed again.
        QCOMPARE(work->whatsThis(0), QStringLiteral("My work"));
    }

    void deleteRemovesRowsEntryAndNode()
    {
        QTreeWidgetItem* account = accountItem(m_form, imap);
        // Counted with the archive node still in place, so one less is expected after the last
        // folder is gone.
        const int boxes = account->childCount();
        // Two rounds are needed: the first leaves the archive node with one folder, the second
        // empties it and must remove the node as well.
        for (const char* server : {"Old papers", "Work"}) {
            m_form->folderTree()->setCurrentItem(archiveFolder(m_form, server));
            m_form->slotDeleteFolderProcess(0);
            // Checked without a wait: the rows leave the store and the selection moves to the
            // Inbox before the slot returns, while the server jobs follow later.
            QVERIFY(idsOfBox(imap, server).isEmpty());
            QCOMPARE(m_form->folderTree()->currentItem(), account->child(0));
            QCOMPARE(m_form->shownBox(), QStringLiteral("INBOX"));
            QVERIFY(jobsSettled());
        }
        // The last removal leaves an empty list with no separator behind. QString's comparison
        // treats null and empty as equal, so either form passes.
        QCOMPARE(storedList(imap), QString());
        // The archive node went with its last folder.
        QCOMPARE(account->childCount(), boxes - 1);
        QVERIFY(jobsSettled());
        QCOMPARE(m_factory.folderJobs(), (QStringList{imap + "11Old papers", imap + "11Work"}));
        // The folders' mails were flagged deleted on the server first, each
        // in its folder, and each DELETE waited for that.
        QCOMPARE(m_factory.jobsOfMode(ThreadPublic::ModeDeletedFlag),
                 (QStringList{imap + "4Old papers-uid-1", imap + "4Work-uid-1"}));
        // flagsEnded was recorded when the delete job was made, so this fails if the page created
        // that job while mails were still being flagged, even if the jobs then happened to end in
        // the right order.
        for (const RecordingFactory::Made& m : qAsConst(m_factory.made))
            if (m.mode == ThreadPublic::ModeDeleteFolder)
                QVERIFY(m.flagsEnded);
    }

    // The tree's menus by item, built as the right-click builds them.
    void treeMenus_data()
    {
        QTest::addColumn<QString>("item");   // pop, imap, node, folder, inbox, junk
        QTest::addColumn<QString>("entries");
        QTest::addColumn<QSize>("size");
        const QString account = QStringLiteral("Receive mail,|,Account settings");
        QTest::newRow("POP3 account") << "pop" << account << QSize(160, 66);
        QTest::newRow("IMAP account") << "imap" << account << QSize(160, 66);
        QTest::newRow("archive node") << "node" << "Mark all as read,New folder" << QSize(160, 65);
        QTest::newRow("archive folder") << "folder" << "Mark all as read,|,Rename,Delete,New folder" << QSize(160, 127);
        // An empty entries column means that no menu is built for the item at all; the size is
        // then not looked at.
        QTest::newRow("Inbox: none") << "inbox" << "" << QSize();
        QTest::newRow("Junk: none") << "junk" << "" << QSize();
    }
    void treeMenus()
    {
        QFETCH(QString, item);
        QFETCH(QString, entries);
        QFETCH(QSize, size);
        // The caller owns the built menu here, so the scoped pointer deletes it, also when a check
        // returns early.
        QScopedPointer<QMenu> menu(m_form->buildFolderTreeMenu(treeItem(item)));
        if (entries.isEmpty()) {
            QVERIFY(!menu);
            return;
        }
        QVERIFY(menu);
        QCOMPARE(describe(menu.data()), entries);
        QCOMPARE(menu->size(), size);
        QCOMPARE(menu->styleSheet(), menuStyleSheet);
    }

    // A right-click on the tree runs its menu through the page's menu hook;
    // each entry does what it names.
    void treeMenuEntriesAct_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("choice");
        QTest::newRow("receive") << "imap" << "Receive mail";
        QTest::newRow("account settings") << "pop" << "Account settings";
        // Marking at the node covers all archive folders. The Work mail is read already, so the
        // same single job is expected as for marking Old papers alone.
        QTest::newRow("node: mark all read") << "node" << "Mark all as read";
        QTest::newRow("node: new folder") << "node" << "New folder";
        QTest::newRow("folder: mark read") << "folder" << "Mark all as read";
        QTest::newRow("folder: rename") << "folder" << "Rename";
        QTest::newRow("folder: delete, mails too") << "folder" << "Delete";
        QTest::newRow("folder: new folder") << "folder" << "New folder";
    }
    void treeMenuEntriesAct()
    {
        QFETCH(QString, item);
        QFETCH(QString, choice);
        QTreeWidgetItem* target = treeItem(item);
        QVERIFY(target);
        // Connected before the menu runs, since the signal is emitted while the entry is being
        // triggered.
        QSignalSpy settings(m_form, &MailInfoForm::signalShowSystemSettingForm);
        QStringList ran;
        // Takes the place of the blocking menu. It records the entries, triggers the wanted one
        // and returns it as the chosen action; null stands for a menu closed without a choice.
        MenuRunner::setHandler([&](QMenu* menu) -> QAction* {
            ran << describe(menu);
            for (QAction* a : menu->actions())
                if (a->text() == choice) {
                    a->trigger();
                    return a;
                }
            return nullptr;
        });
        // The delete question is answered with its Delete Mail button.
        DialogRunner::setAnswerer([](QDialog* d) {
            // Not every dialog has this button, so a missing one is passed over and the dialog is
            // simply answered as accepted.
            if (auto* b = d->findChild<QPushButton*>(QStringLiteral("pushButtonDeleteMail")))
                b->click();
            return int(QDialog::Accepted);
        });
        QTreeWidget* tree = m_form->folderTree();
        // Archive folders may lie out of view or under a collapsed parent, where visualItemRect
        // would give no usable position. Scrolling to the item also expands its parents.
        tree->scrollToItem(target);
        // The signal is emitted directly, with a viewport position inside the item as a real
        // right-click would give; the page finds the item from that point.
        emit tree->customContextMenuRequested(tree->visualItemRect(target).center());
        // Both hooks are reset before the first check, because a failing check returns at once and
        // the menu handler refers to local variables.
        MenuRunner::setHandler({});
        DialogRunner::setAnswerer({});
        QCOMPARE(ran.size(), 1);
        QVERIFY(jobsSettled());
        QTreeWidgetItem* account = accountItem(m_form, imap);
        const QString folder = QStringLiteral("Old papers");
        if (choice == QLatin1String("Receive mail")) {
            // A run of the right-clicked account began: its progress window
            // exists (the fixture has no password, so the run stops there).
            bool progress = false;
            // The progress window carries the account's address as its object name, which shows
            // that the run is for the clicked account.
            for (QWidget* w : QApplication::topLevelWidgets())
                progress = progress || w->objectName() == imap;
            QVERIFY(progress);
            mailPageTest::closeAll<MsgBox>();
        } else if (choice == QLatin1String("Account settings")) {
            QCOMPARE(settings.size(), 1);
            QCOMPARE(settings.first().at(0).toInt(), 1);
            // The second argument is the account's position among the top-level items, so the
            // settings open on the account that was clicked.
            QCOMPARE(settings.first().at(1).toInt(), m_form->folderTree()->indexOfTopLevelItem(accountItem(m_form, pop)));
        } else if (choice == QLatin1String("Mark all as read")) {
            QCOMPARE(column(imap, "Old papers-uid-1", "readflag"), QStringLiteral("1"));
            QCOMPARE(m_factory.jobsOfMode(ThreadPublic::ModeSeenFlag), QStringList{imap + "2Old papers-uid-1"});
        } else if (choice == QLatin1String("New folder")) {
            QTreeWidgetItem* fresh = tree->currentItem();
            // The parent's parent must be the account: the folder sits below the archive node and
            // not beside it.
            QVERIFY(fresh && fresh->parent() && fresh->parent()->parent() == account);
            QCOMPARE(fresh->text(0), choice);
            // An open line edit in the viewport shows that the new folder is ready to be named
            // straight away.
            QVERIFY(tree->viewport()->findChild<QLineEdit*>());
            QCOMPARE(m_factory.folderJobs(), QStringList{imap + "10" + choice});
        } else if (choice == QLatin1String("Rename")) {
            QCOMPARE(tree->currentItem(), archiveFolder(m_form, folder));
            QLineEdit* editor = tree->viewport()->findChild<QLineEdit*>();
            QVERIFY(editor && editor->isVisible());
            editor->setText(QStringLiteral("Jobs"));
            // The delegate queues the commit after Return, so the rename happens in a later turn
            // of the event loop; the next check therefore polls.
            QTest::keyClick(editor, Qt::Key_Return);
            QTRY_COMPARE(m_factory.folderJobs(), QStringList{imap + "12Old papers Jobs"});
            QCOMPARE(idsOfBox(imap, "Jobs"), QStringList{"Jobs-uid-1"});
        } else if (choice == QLatin1String("Delete")) {
            QVERIFY(!archiveFolder(m_form, folder));
            QVERIFY(idsOfBox(imap, folder).isEmpty());
            QCOMPARE(m_factory.jobsOfMode(ThreadPublic::ModeDeletedFlag), QStringList{imap + "4Old papers-uid-1"});
            // The delete job is made only after the flag job has ended, so it may not exist yet
            // when jobsSettled() returns.
            QTRY_COMPARE(m_factory.folderJobs(), QStringList{imap + "11Old papers"});
        }
    }

    // A rename right after a create waits for the create to end.
    void renameWaitsForCreate()
    {
        // Set before the folder is added, so the create job is certain to be waiting when the
        // rename comes.
        m_factory.holdCreates.storeRelease(1);
        QTreeWidgetItem* account = accountItem(m_form, imap);
        m_form->folderTree()->setCurrentItem(account->child(0));
        m_form->slotActionAddNewFolderOnly();
        QTreeWidgetItem* fresh = m_form->folderTree()->currentItem();
        QVERIFY(fresh && fresh->parent() && fresh->parent()->parent() == account);
        const QString defaultName = fresh->text(0);
        // Adding the folder writes the list anew, which removes the stray separators of the
        // fixture.
        QCOMPARE(storedList(imap), "Work|Work;Old papers|Old papers;" + defaultName + "|" + defaultName);
        // A second new folder under the same default name is refused.
        m_form->slotActionAddNewFolderOnly();
        // Work, Old papers and the first new folder: the second request added nothing.
        QCOMPARE(fresh->parent()->childCount(), 3);

        fresh->setText(0, QStringLiteral("Fresh"));
        // The tree takes the new name at once, although the server has not yet finished creating
        // the folder under the old one.
        QCOMPARE(fresh->statusTip(0), QStringLiteral("Fresh"));
        // Gives a rename that does not wait the time to show up. The held create is in the list
        // already, as it notes its name before waiting.
        QTest::qWait(50);
        QCOMPARE(m_factory.folderJobs(), QStringList{imap + "10" + defaultName});
        m_factory.holdCreates.storeRelease(0);
        // The rename is made some time after the create has ended, and jobsSettled() alone could
        // return in the gap between the two. The size counts the job even before it has noted its
        // name, so settling follows.
        QVERIFY(QTest::qWaitFor([this] { return m_factory.folderJobs().size() == 2; }));
        QVERIFY(jobsSettled());
        QCOMPARE(m_factory.folderJobs().last(), imap + "12" + defaultName + " Fresh");
        // The last job made is the rename; its record says that the create had ended when it was
        // requested.
        QVERIFY(m_factory.made.last().createsEnded);
        QCOMPARE(storedList(imap), QStringLiteral("Work|Work;Old papers|Old papers;Fresh|Fresh"));
    }

    // A failed create shows why and starts no rename; the tree keeps the change.
    void failedCreateStopsRename()
    {
        m_factory.holdCreates.storeRelease(1);
        // Must be set before the folder is added, because the factory copies the answer into the
        // job when making it.
        m_factory.result = QStringLiteral("error: refused");
        m_form->folderTree()->setCurrentItem(accountItem(m_form, imap)->child(0));
        m_form->slotActionAddNewFolderOnly();
        QTreeWidgetItem* fresh = m_form->folderTree()->currentItem();
        // Renamed while the create is still held, so a rename is pending when the failure arrives.
        fresh->setText(0, QStringLiteral("Fresh"));
        m_factory.holdCreates.storeRelease(0);
        QVERIFY(jobsSettled());
        // Extra time in which a wrongly started rename would appear; one folder job, the create,
        // is expected to remain the total.
        QTest::qWait(50);
        QCOMPARE(m_factory.folderJobs().size(), 1);
        QVERIFY(!m_form->lastFolderWarning().isEmpty());
        QCOMPARE(fresh->text(0), QStringLiteral("Fresh"));
        // init() resets the hold and the folder list but not this answer, so it is put back here
        // for the next test.
        m_factory.result = QStringLiteral("success");
    }

    // The server's list replaces the archive folders shown.
    void folderListRebuildsArchive()
    {
        // In the same "name|server" form as the stored list. init() clears it, so the job run
        // while the page opened had an empty answer.
        m_factory.folderList = QStringLiteral("Presentations|Presentations");
        m_form->startThreadGetFolderListFromServer(imap);
        QVERIFY(jobsSettled());
        QTreeWidgetItem* account = accountItem(m_form, imap);
        // The fixture's Work and Old papers are gone from the node: the server's list replaces the
        // shown folders and is not merged with them.
        QCOMPARE(childTips(account->child(account->childCount() - 1)), QStringList{"Presentations"});
    }
};

// The page needs widgets, so this makes a full QApplication, unlike the rules test.
QTEST_MAIN(TestMailTree)
#include "tst_mailTree.moc"
