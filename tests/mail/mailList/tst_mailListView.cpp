// The mail list as the mail page sets it up: layouts, spans, selection
// queries and removal of selected rows.
#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTreeView>

#include "mail/mailList/MailItemDelegate.h"
#include "mail/mailList/MailListController.h"
#include "mail/mailList/MailSortFilterProxyModel.h"
#include "mailListFixture.h"

using namespace mailList;
using namespace mailListTest;

namespace {
// Drives the list through its controller, with a real tree view, source model and proxy, and
// checks what the user would see: visible columns, spanned and open group rows, selection,
// removal, search and loading. The in-memory cases build a fresh fixture holding the same small
// set of mails. Two cases also write mails into account stores, which works only because the
// start-up step first points the data path at a temporary directory. Several cases count model
// resets, since a reset makes a tree view forget which rows are open and spanned.
const QString kAccount = QStringLiteral("view@example.org");
const QString kLoadAccount = QStringLiteral("load@example.org");

// Today: t1 (read, starred), t2 (read), t3 (unread, locked);
// yesterday: y1 (read); long ago: l1, l2 (unread).
void fill(TreeModel* model)
{
    // Fixes what counts as today, so the groups do not depend on the day the test runs.
    model->setReferenceDate(refDay());
    // The lock argument sets the encrypted flag and the attachment name along with the lock
    // itself, so a locked mail is consistent in all three fields.
    auto add = [&](const char* id, const char* date, bool read, bool star, bool lock) {
        mail_message m = mail(id, date);
        m.bMailReadFlag = read;
        m.bMailStarFlag = star;
        m.bMailIsLock = lock;
        m.bMailIsEncrypt = lock;
        m.qstrMailEncryptedAttachName = lock ? QStringLiteral("enc") : QString();
        model->addMail(m);
    };
    add("t1", "2020-01-06(Mon) 11:00:00", true, true, false);
    add("t2", "2020-01-06(Mon) 10:00:00", true, false, false);
    add("t3", "2020-01-06(Mon) 09:00:00", false, false, true);
    add("y1", "2020-01-05(Sun) 09:00:00", true, false, false);
    add("l1", "2019-01-05(Sat) 09:00:00", false, false, false);
    add("l2", "2019-01-04(Fri) 09:00:00", false, false, false);
}

// The proxy index (column 0) of a mail id, or of a group by its position.
QModelIndex find(const QAbstractItemModel* proxy, const QString& id)
{
    // "group1" means the second group row as currently shown. The number is a position, so it can
    // name another group after a removal or a search.
    if (id.startsWith("group"))
        return proxy->index(id.mid(5).toInt(), 0);
    for (int g = 0; g < proxy->rowCount(); ++g)
        for (int r = 0; r < proxy->rowCount(proxy->index(g, 0)); ++r)
            if (proxy->index(r, ColMailId, proxy->index(g, 0)).data().toString() == id)
                return proxy->index(r, 0, proxy->index(g, 0));
    return QModelIndex();
}

// Replaces the current selection. Whole rows are selected, so every mail contributes one index per
// column, and code that reads the selection must not count it more than once.
void select(QTreeView& view, const QStringList& ids)
{
    view.selectionModel()->clearSelection();
    for (const QString& id : ids)
        view.selectionModel()->select(find(view.model(), id), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// The member order matters: the controller needs the view, and the testers need the controller's
// models. Destruction runs in reverse, so the view goes last. Because the testers exist before the
// constructor body fills the model, they watch every insertion.
struct Fixture
{
    QTreeView view;
    MailListController list{&view, nullptr};
    QAbstractItemModelTester sourceTester{list.model(), QAbstractItemModelTester::FailureReportingMode::QtTest};
    QAbstractItemModelTester proxyTester{list.proxy(), QAbstractItemModelTester::FailureReportingMode::QtTest};
    Fixture()
    {
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        fill(list.model());
        // Run after filling, so that the groups just added are opened and spanned.
        list.refreshAllGroups();
        view.resize(600, 500);
    }
};

} // namespace

class TestMailListView : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Set before any account store is created, so the databases end up in the temporary
        // directory, which is removed together with the test object.
        appDataPath = m_dir.path();
        QVERIFY(installEnglish());
    }

    // Without any call to set the width, the list must already be in the wide layout.
    void setUpAsWide()
    {
        Fixture f;
        QCOMPARE(f.view.model(), static_cast<QAbstractItemModel*>(f.list.proxy()));
        // The explicit QObject:: is needed because the model's own parent(index) hides
        // QObject::parent(). With the view as parent, the model is deleted along with it.
        QCOMPARE(f.list.model()->QObject::parent(), static_cast<QObject*>(&f.view));
        QCOMPARE(f.list.model()->headerData(ColSender, Qt::Horizontal).toString(), QStringLiteral("From"));
        QCOMPARE(f.view.header()->sectionSize(ColSize), 65);
        for (int c = 0; c < ColumnCount; ++c)
            QCOMPARE(f.view.isColumnHidden(c), c >= ColCompact);
        QVERIFY(f.view.itemDelegate() == f.list.defaultItemDelegate());
        // A spanned group title runs across the whole row instead of being cut at the first
        // column.
        for (int g = 0; g < f.list.proxy()->rowCount(); ++g)
            QVERIFY(f.view.isFirstColumnSpanned(g, QModelIndex()));
    }

    // The switch lies between 350 and 351: a width must be greater than 350 to be wide.
    void layoutSwitch_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("351 is wide") << 351 << true;
        QTest::newRow("350 is compact") << 350 << false;
        QTest::newRow("narrow") << 120 << false;
    }
    void layoutSwitch()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        Fixture f;
        // The return value tells the caller which layout was chosen.
        QCOMPARE(f.list.applyListWidth(width), wide);
        QVERIFY(f.view.itemDelegate() == (wide ? f.list.defaultItemDelegate() : f.list.itemDelegate()));
        // The two layouts swap their columns: wide shows everything up to ColEncrypt, compact
        // shows ColCompact alone.
        for (int c = 0; c <= ColEncrypt; ++c)
            QCOMPARE(f.view.isColumnHidden(c), !wide);
        QCOMPARE(f.view.isColumnHidden(ColCompact), wide);
        // These columns only carry data for sorting and lookups and stay hidden in both layouts.
        for (int c = ColStoredDate; c < ColumnCount; ++c)
            QVERIFY(f.view.isColumnHidden(c));
        // Column 0 is hidden in the compact layout, so the spans, which stretch that column, have
        // to be taken off there.
        for (int g = 0; g < f.list.proxy()->rowCount(); ++g)
            QCOMPARE(f.view.isFirstColumnSpanned(g, QModelIndex()), wide);
    }

    // Spans follow the layout both ways, and an added mail's new group is
    // spanned without touching the others.
    void spansSurviveLayoutSwitchAndAdds()
    {
        Fixture f;
        f.list.applyListWidth(300);
        f.list.applyListWidth(800);
        for (int g = 0; g < 3; ++g)
            QVERIFY(f.view.isFirstColumnSpanned(g, QModelIndex()));
        QSignalSpy resets(f.list.proxy(), &QAbstractItemModel::modelAboutToBeReset);
        // Falls into neither today, yesterday nor the oldest group, so a new group is created
        // between them and the oldest moves from row 2 to row 3.
        const QModelIndex week = f.list.model()->addMail(mail("w1", "2020-01-01(Wed) 09:00:00"));
        f.list.refreshGroup(week);
        // A reset would have cleared the spans of the older groups, and refreshing just one group
        // would not bring them back.
        QCOMPARE(resets.count(), 0);
        QCOMPARE(f.list.proxy()->rowCount(), 4);
        for (int g = 0; g < 4; ++g)
            QVERIFY2(f.view.isFirstColumnSpanned(g, QModelIndex()), qPrintable(QString::number(g)));
        QVERIFY(f.view.isExpanded(f.list.proxy()->mapFromSource(week)));
        // A search keeps them too (no reset).
        f.list.proxy()->setSearchTexts("", "", "Subject l");
        QCOMPARE(resets.count(), 0);
        QCOMPARE(f.list.proxy()->rowCount(), 1);
        QVERIFY(f.view.isFirstColumnSpanned(0, QModelIndex()));
    }

    void selectedMailIds_data()
    {
        QTest::addColumn<QStringList>("selection");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("none") << QStringList{} << QStringList{};
        QTest::newRow("one") << QStringList{"t2"} << QStringList{"t2"};
        // A selected group row does not stand for its mails: t2 and t3 are in the same group and
        // must not appear.
        QTest::newRow("group row with mails: only mails, once") << QStringList{"group0", "t1", "l2"}
                                                                << QStringList{"t1", "l2"};
        QTest::newRow("only a group row") << QStringList{"group1"} << QStringList{};
        QTest::newRow("across groups") << QStringList{"t3", "y1", "l1"} << QStringList{"t3", "y1", "l1"};
    }
    void selectedMailIds()
    {
        QFETCH(QStringList, selection);
        QFETCH(QStringList, ids);
        Fixture f;
        select(f.view, selection);
        QStringList got = f.list.getSelectedMailIds();
        // Compares the size with that of a set, which catches an id reported once per selected
        // column.
        QCOMPARE(got.size(), QSet<QString>(got.begin(), got.end()).size());
        // The order of the ids is not part of the contract, so both lists are sorted before they
        // are compared.
        got.sort();
        ids.sort();
        QCOMPARE(got, ids);
    }

    // In these rows the answer equals the given value as long as no selected mail differs from it,
    // and turns into the opposite once one does. Asking for true therefore tells whether all have
    // the flag, while asking for false tells whether at least one has it: t2 and t1 with star and
    // false give true, because t1 is starred.
    void selectedFlagState_data()
    {
        QTest::addColumn<QStringList>("selection");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("value");
        QTest::addColumn<bool>("answer");
        // The cast to int is needed because a data row checks each value against the type declared
        // for its column, and the enum is a different type.
        QTest::newRow("all read?: read and unread") << QStringList{"t1", "t3"} << int(ColRead) << true << false;
        QTest::newRow("all read?: only read") << QStringList{"t1", "t2", "y1"} << int(ColRead) << true << true;
        QTest::newRow("all read?: group row ignored") << QStringList{"group0", "t1"} << int(ColRead) << true << true;
        QTest::newRow("all unstarred?: one starred") << QStringList{"t2", "t1"} << int(ColStar) << false << true;
        QTest::newRow("all unstarred?: none starred") << QStringList{"t2", "l1"} << int(ColStar) << false << false;
        QTest::newRow("all unlocked?: one locked") << QStringList{"t2", "t3"} << int(ColLockFlag) << false << true;
        // With nothing selected no mail can differ, so the value comes back unchanged.
        QTest::newRow("all unlocked?: nothing selected") << QStringList{} << int(ColLockFlag) << false << false;
    }
    void selectedFlagState()
    {
        QFETCH(QStringList, selection);
        QFETCH(int, column);
        QFETCH(bool, value);
        QFETCH(bool, answer);
        Fixture f;
        select(f.view, selection);
        QCOMPARE(f.list.getSelectedFlagState(column, value), answer);
    }

    void bulkRemovalAcrossGroups()
    {
        Fixture f;
        // Every mail of yesterday and long ago's l1, with today's t2.
        select(f.view, {"y1", "l1", "t2"});
        QSignalSpy resets(f.list.model(), &QAbstractItemModel::modelAboutToBeReset);
        // An empty list means the current selection is to be removed.
        f.list.deleteTreeViewItemWithIndex({});
        QCOMPARE(resets.count(), 0);
        // Yesterday had only y1, so its group goes together with the mail. Today drops from three
        // mails to two and the oldest group from two to one.
        QCOMPARE(f.list.proxy()->rowCount(), 2);
        QCOMPARE(f.list.proxy()->index(0, 0).data().toString(), QStringLiteral("Today (2)"));
        QCOMPARE(f.list.proxy()->index(1, 0).data().toString(), QStringLiteral("Earlier (1)"));
        QCOMPARE(idsOfGroup(f.list.proxy(), f.list.proxy()->index(0, 0)), (QStringList{"t1", "t3"}));
        QCOMPARE(idsOfGroup(f.list.proxy(), f.list.proxy()->index(1, 0)), QStringList{"l2"});
        // Checked in the source model as well, since the proxy could merely be hiding an empty
        // group.
        QVERIFY(!f.list.model()->groupKeys().contains(GroupYesterday));

        // Explicit indexes, a group row among them; the selection is kept.
        select(f.view, {"t1"});
        // "group1" is the oldest group by now, as yesterday is gone, and l2 is its last mail.
        // These are proxy indexes, and they take the place of the selection, so t1 is neither
        // removed nor deselected.
        f.list.deleteTreeViewItemWithIndex({find(f.list.proxy(), "group1"), find(f.list.proxy(), "l2")});
        QCOMPARE(f.list.proxy()->rowCount(), 1);
        QCOMPARE(f.list.getSelectedMailIds(), QStringList{"t1"});
    }

    void removalWithNothingSelectedDoesNothing()
    {
        Fixture f;
        QSignalSpy removed(f.list.model(), &QAbstractItemModel::rowsRemoved);
        // An empty list falls back to the selection, which is empty too, so no row may go.
        f.list.deleteTreeViewItemWithIndex({});
        QCOMPARE(removed.count(), 0);
        QCOMPARE(f.list.proxy()->rowCount(), 3);
    }

    void groupChildrenAsFiltered()
    {
        Fixture f;
        f.list.proxy()->setSearchTexts("", "", "Subject t");
        // The group is passed as an index in column 4, as a click on some other cell would give
        // it. Children belong to column 0, so the method has to find its way there first.
        const QList<QModelIndex> rows = f.list.getGroupChildIndexes(f.list.proxy()->index(0, 4));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.first().column(), 0);
        QCOMPARE(rows.first().sibling(0, ColMailId).data().toString(), QStringLiteral("t1"));
        // An invalid index is also the root of the tree; it must give an empty list and not the
        // group rows.
        QVERIFY(f.list.getGroupChildIndexes(QModelIndex()).isEmpty());
    }

    // Texts asked for faster than passes run: one pass, for the latest.
    void searchRequestsCoalesce()
    {
        Fixture f;
        QSignalSpy layouts(f.list.proxy(), &QAbstractItemModel::layoutAboutToBeChanged);
        QSignalSpy applied(&f.list, &MailListController::signalSearchApplied);
        // Each request replaces the one before it, so only "Subject t" may reach the proxy.
        for (const char* text : {"S", "Su", "Subject l", "Subject t"})
            f.list.requestSearch("", "", text);
        QVERIFY(f.list.hasPendingSearch());
        QCOMPARE(layouts.count(), 0);   // nothing yet: the keys are still coming
        // Runs the event loop until the delayed pass reports itself, for at most a second.
        QVERIFY(applied.wait(1000));
        QCOMPARE(layouts.count(), 1);
        QCOMPARE(f.list.proxy()->subjectText(), QStringLiteral("Subject t"));
        QCOMPARE(idsOfGroup(f.list.proxy(), f.list.proxy()->index(0, 0)), (QStringList{"t1", "t2", "t3"}));
        QCOMPARE(f.list.proxy()->rowCount(), 1);
        QVERIFY(f.view.isExpanded(f.list.proxy()->index(0, 0)));
        QVERIFY(f.view.isFirstColumnSpanned(0, QModelIndex()));
        // Gives a leftover request time to fire; a second pass would raise the count to 2.
        QTest::qWait(20);
        QCOMPARE(applied.count(), 1);
        // Asked for and run at once where the caller needs the result.
        f.list.requestSearch("", "", "");
        // Runs the waiting search within the call, so the checks below need no event loop.
        f.list.applyPendingSearch();
        QVERIFY(!f.list.hasPendingSearch());
        QCOMPARE(f.list.proxy()->rowCount(), 3);
        // Groups hidden by the earlier search have to be opened again when they return.
        for (int g = 0; g < 3; ++g)
            QVERIFY(f.view.isExpanded(f.list.proxy()->index(g, 0)));
    }

    // A box loaded while a search waits: the texts ride on the load's one
    // reset, no pass of their own before or after it.
    void loadTakesPendingSearch()
    {
        QVERIFY(operateDB().createAccountStore(kLoadAccount, false));
        // With "budget" in all three fields, a and c match by subject, whatever the case, and b
        // does not.
        for (const mail_message& m : {mail("a", "2020-01-06(Mon) 09:00:00", "Ann<ann@x.org>", "Budget"),
                                      mail("b", "2020-01-06(Mon) 10:00:00", "Bob<bob@x.org>", "Lunch"),
                                      mail("c", "2019-01-06(Sun) 10:00:00", "Cy<cy@x.org>", "budget old")})
            QVERIFY(operateDB().insertMailIntoLocalDB(m, kLoadAccount, "f:"));
        Fixture f;
        f.list.requestSearch("budget", "budget", "budget");
        // Attached after the request but before the load, so whatever the load and the waiting
        // search cause is counted.
        QSignalSpy resets(f.list.proxy(), &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy layouts(f.list.proxy(), &QAbstractItemModel::layoutAboutToBeChanged);
        QSignalSpy inserted(f.list.proxy(), &QAbstractItemModel::rowsAboutToBeInserted);
        f.list.loadMails(kLoadAccount, operateDB::currentThreadSuffix(), listSql(), {"INBOX", "%@none.invalid%"});
        QVERIFY(!f.list.hasPendingSearch());
        // If the load had left the delayed search running, its pass would show up here as a layout
        // change.
        QTest::qWait(20);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(layouts.count(), 0);
        // The loaded rows must appear as part of the reset and not be announced as insertions.
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(f.list.proxy()->rowCount(), 2);
        QCOMPARE(idsOfGroup(f.list.proxy(), f.list.proxy()->index(0, 0)), QStringList{"a"});
        QCOMPARE(idsOfGroup(f.list.proxy(), f.list.proxy()->index(1, 0)), QStringList{"c"});
        // The reset has wiped the view's open and spanned rows, so the load has to set both again
        // for the groups that are shown.
        for (int g = 0; g < 2; ++g) {
            QVERIFY(f.view.isExpanded(f.list.proxy()->index(g, 0)));
            QVERIFY(f.view.isFirstColumnSpanned(g, QModelIndex()));
        }
    }

    void mailRecordById()
    {
        QVERIFY(operateDB().createAccountStore(kAccount, false));
        QVERIFY(operateDB().insertMailIntoLocalDB(mail("r1", "2020-01-06(Mon) 09:00:00", "Ann<ann@x.org>", "Hello"),
                                                  kAccount, "f:"));
        // Called on the class, without a list or a view: account and mail id are all it needs.
        const QSqlRecord rec = MailListController::getMailRecordById(kAccount, "r1");
        QCOMPARE(rec.value("subject").toString(), QStringLiteral("Hello"));
        QVERIFY(rec.contains("content"));
        // The id has to be compared as one plain value. If its text became part of the SQL, the
        // condition behind the quote would be true for every row and a record would come back.
        QVERIFY(MailListController::getMailRecordById(kAccount, "r1' OR '1'='1").isEmpty());
        // An unknown id gives an empty record, which is how a caller can tell that nothing was
        // found.
        QVERIFY(MailListController::getMailRecordById(kAccount, "missing").isEmpty());
    }
};

QTEST_MAIN(TestMailListView)
#include "tst_mailListView.moc"
