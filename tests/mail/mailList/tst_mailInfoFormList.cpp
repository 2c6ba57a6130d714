// The mail list as the mail page builds it: its view shows the filter over
// the model, and the page's list operations and layout switch work on it.
#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QSplitter>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTreeView>

#include "mail/mailpage/MailInfoForm.h"
#include "mail/mailList/MailItemDelegate.h"
#include "mail/mailList/MailListController.h"
#include "mail/mailList/MailSortFilterProxyModel.h"
#include "mailListFixture.h"
#include "public/fontSubstitutes.h"
#include "public/installPaths.h"

using namespace mailList;
using namespace mailListTest;

// The mail page shown offscreen, with its list's parts.
struct Page
{
    // The host comes first because the form is created as its child and the pointers below are
    // looked up in the form. Members are initialised in this order, and the host deletes the form
    // when the page goes out of scope.
    QWidget host;
    MailInfoForm* form = new MailInfoForm(false, &host);
    QTreeView* view = form->findChild<QTreeView*>("treeViewMailList");
    QSplitter* splitter = form->findChild<QSplitter*>("splitterMail");
    MailListController* list = form->mailListController();

    // Sizes are set before showing so that the splitter has a real width to share out. The
    // pointers are tested last: a child that findChild did not find makes this false, and the
    // caller's QVERIFY ends the test before a null is used.
    bool shown()
    {
        host.resize(1400, 700);
        form->resize(1288, 662);
        host.show();
        return QTest::qWaitForWindowExposed(&host) && view && splitter && list;
    }
};

// Each test builds its own Page and fills that page's model, so no rows or selection carry over.
// What the tests share is the process-wide setup of initTestCase and the temporary directory,
// which lives as long as this object.
class TestMailInfoFormList : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Runs once before the tests. The data path has to point into the temporary directory before a
    // page is built, and the translation has to be installed because expected texts such as "Today
    // (3)" are compared in English.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        appDataPath = m_dir.path();
        installDialogFontSubstitutes();
        QVERIFY(QResource::registerResource(installPath(QStringLiteral("image.dll"))));
        QVERIFY(installEnglish());
    }

    void listOfThePage()
    {
        Page page;
        QVERIFY(page.shown());
        MailInfoForm* form = page.form;
        QTreeView* view = page.view;
        QSplitter* splitter = page.splitter;
        MailListController* list = page.list;
        // QCOMPARE wants the same type on both sides, hence the casts to the base class. The two
        // checks pin the chain from view to proxy to model.
        QCOMPARE(view->model(), static_cast<QAbstractItemModel*>(list->proxy()));
        QCOMPARE(list->proxy()->sourceModel(), static_cast<QAbstractItemModel*>(list->model()));
        // The tester listens to the proxy for the rest of the test and turns a broken model rule
        // into a test failure. Declared after the page, it is destroyed before the proxy it
        // watches.
        QAbstractItemModelTester tester(list->proxy(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(list->model()->headerData(ColSubject, Qt::Horizontal).toString(), QStringLiteral("Subject"));
        QCOMPARE(list->proxy()->sortColumn(), int(ColStoredDate));
        QCOMPARE(list->proxy()->sortOrder(), Qt::DescendingOrder);

        TreeModel* model = list->model();
        // A fixed day keeps the groups independent of the date of the run: r, dated 6 January
        // 2020, falls in today's group, and u, from June 2019, in an older one.
        model->setReferenceDate(refDay());
        mail_message read = mail("r", "2020-01-06(Mon) 09:00:00");
        read.bMailReadFlag = true;
        model->addMail(read);
        model->addMail(mail("u", "2019-06-01(Sat) 09:00:00"));
        list->refreshAllGroups();

        // The splitter's list width decides the layout: 351 wide, 350 compact.
        const int total = splitter->width();
        // setSizes does not emit splitterMoved, so the layout is updated by hand after each
        // resize. The sizes leave no room for the handle, so the width check makes sure the list
        // really got the number under test.
        splitter->setSizes({351, total - 351});
        QCOMPARE(view->width(), 351);
        form->updateMailListLayout();
        QVERIFY(!view->isColumnHidden(ColSender));
        QVERIFY(view->isColumnHidden(ColCompact));
        splitter->setSizes({350, total - 350});
        QCOMPARE(view->width(), 350);
        form->updateMailListLayout();
        QVERIFY(view->isColumnHidden(ColSender));
        QVERIFY(!view->isColumnHidden(ColCompact));
        // The compact layout uses the controller's delegate and takes the span off the group rows.
        // Going back to 351 has to restore the span on both groups, or their titles would be
        // squeezed into the first column.
        QVERIFY(view->itemDelegate() == list->itemDelegate());
        QVERIFY(!view->isFirstColumnSpanned(0, QModelIndex()));
        splitter->setSizes({351, total - 351});
        form->updateMailListLayout();
        QVERIFY(view->isFirstColumnSpanned(0, QModelIndex()));
        QVERIFY(view->isFirstColumnSpanned(1, QModelIndex()));

        // Collapsing and expanding a date group switches its picture.
        const QModelIndex firstGroup = list->proxy()->index(0, 0);
        // The picture is kept on the source model's item, so the proxy index is mapped on each
        // call. No rows change between the calls, which keeps firstGroup valid.
        auto groupIcon = [&] { return model->itemFromIndex(list->proxy()->mapToSource(firstGroup))->groupIcon(); };
        view->collapse(firstGroup);
        QCOMPARE(groupIcon(), QStringLiteral(":/Skin/brelmond_shouaccount01.png"));
        view->expand(firstGroup);
        QCOMPARE(groupIcon(), QStringLiteral(":/Skin/brelmond_kaiaccount01.png"));

        // Selection queries and removal through the page.
        const QModelIndex today = list->proxy()->index(0, 0);
        const QModelIndex old = list->proxy()->index(1, 0);
        view->selectionModel()->select(list->proxy()->index(0, 0, today), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // The flag state is true only if it holds for the whole selection: r alone is read, and
        // adding the unread u turns the answer to false.
        QCOMPARE(form->getSelectedFlagState(ColRead, true), true);
        view->selectionModel()->select(list->proxy()->index(0, 0, old), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(form->getSelectedFlagState(ColRead, true), false);
        QStringList ids = form->getSelectedMailIds();
        ids.sort();
        QCOMPARE(ids, (QStringList{"r", "u"}));
        QCOMPARE(form->getGroupChildIndexes(old).size(), 1);
        // The index is in column 3, so removal has to work from a cell other than the first. u was
        // the last mail of its group, so the group goes too and the row count drops from 2 to 1.
        // The index old must not be used after this.
        form->deleteTreeViewItemWithIndex({list->proxy()->index(0, 3, old)});
        QCOMPARE(list->proxy()->rowCount(), 1);
        QCOMPARE(form->getSelectedMailIds(), QStringList{"r"});
        // With no indexes given, a mail is still removed: r, the one left and still selected, goes
        // together with its group.
        form->deleteTreeViewItemWithIndex({});
        QCOMPARE(list->proxy()->rowCount(), 0);
        // No account shown: no store row.
        QVERIFY(form->getMailRecordById("r").isEmpty());
    }

    // The search field as a user types into it: the keys typed ahead of the
    // pass cost one pass, for the latest text, announced as one layout
    // change; the matching mails show in date order in their open, spanned
    // groups, whose counts stay those of all their mails; a selected mail
    // that still shows stays selected and current, a hidden one is no
    // longer selected; clearing brings every mail back.
    void searchFieldTypedAhead()
    {
        Page page;
        QVERIFY(page.shown());
        QTreeView* view = page.view;
        MailListController* list = page.list;
        TreeModel* model = list->model();
        model->setReferenceDate(refDay());
        // Neither sender nor subject of b contains "budget"; only the CC does, so its match shows
        // that the search field looks there as well.
        mail_message b = mail("b", "2020-01-06(Mon) 10:00:00", "Bob<bob@x.org>", "Lunch");
        b.qstrMailCC = "Budget Office<office@x.org>";
        // The mails are added out of date order, so the expected "b,a,z" (10:00, 9:00, 8:00) can
        // only come from sorting.
        model->addMails({mail("a", "2020-01-06(Mon) 09:00:00", "Ann<ann@x.org>", "Budget review"),
                         mail("z", "2020-01-06(Mon) 08:00:00", "Zed<zed@x.org>", "Coffee"), b,
                         mail("c", "2020-01-05(Sun) 11:00:00", "Carol<carol@x.org>", "budget final"),
                         mail("d", "2019-03-01(Fri) 11:00:00", "Eve<eve@x.org>", "holiday")});
        list->refreshAllGroups();
        QAbstractItemModelTester tester(list->proxy(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QAbstractItemModel* proxy = list->proxy();
        // Looks the row up afresh by mail id, since positions change with each filter pass. A mail
        // that is filtered out gives an invalid index.
        auto find = [proxy](const QString& id) {
            for (int g = 0; g < proxy->rowCount(); ++g)
                for (int r = 0; r < proxy->rowCount(proxy->index(g, 0)); ++r)
                    if (proxy->index(r, ColMailId, proxy->index(g, 0)).data().toString() == id)
                        return proxy->index(r, 0, proxy->index(g, 0));
            return QModelIndex();
        };
        // The count is part of the group's own text while the ids come from the visible rows, so
        // the two can differ, as in "Today (3): b,a".
        auto shown = [proxy] {
            QStringList groups;
            for (int g = 0; g < proxy->rowCount(); ++g)
                groups << proxy->index(g, 0).data().toString() + ": "
                              + idsOfGroup(proxy, proxy->index(g, 0)).join(QLatin1Char(','));
            return groups;
        };
        auto openAndSpanned = [&] {
            for (int g = 0; g < proxy->rowCount(); ++g)
                if (!view->isExpanded(proxy->index(g, 0)) || !view->isFirstColumnSpanned(g, QModelIndex()))
                    return false;
            return true;
        };
        // Both calls use Select without Clear, so z stays selected when a becomes current. The
        // search then hides z and keeps a, which covers both outcomes.
        view->selectionModel()->select(find("z"), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        view->selectionModel()->setCurrentIndex(find("a"), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QStringList selected = page.form->getSelectedMailIds();
        selected.sort();
        QCOMPARE(selected, (QStringList{"a", "z"}));

        auto* search = page.form->findChild<QLineEdit*>("lineEditSearchMail");
        // The spies are created after the mails are loaded, so they count only what the search
        // does. A reset would make the view lose its selection and open groups, which is why
        // resets and removals must stay at zero.
        QSignalSpy layouts(proxy, &QAbstractItemModel::layoutAboutToBeChanged);
        QSignalSpy resets(proxy, &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy removed(proxy, &QAbstractItemModel::rowsAboutToBeRemoved);
        QSignalSpy applied(list, &MailListController::signalSearchApplied);
        QTest::keyClicks(search, "budget");
        QCOMPARE(layouts.count(), 0);   // the keys came faster than a pass
        // wait() runs the event loop until the next signal or for 2000 ms. Six keys were typed,
        // and the counts of 1 below show they shared one pass.
        QVERIFY(applied.wait(2000));
        QCOMPARE(applied.count(), 1);
        QCOMPARE(layouts.count(), 1);
        QCOMPARE(resets.count() + removed.count(), 0);
        QCOMPARE(list->proxy()->senderText(), QStringLiteral("budget"));
        // z is hidden but still counted in the 3, c matches in lower case, and the group of d is
        // gone because no mail in it matches.
        QCOMPARE(shown(), (QStringList{"Today (3): b,a", "Yesterday (1): c"}));
        QVERIFY(openAndSpanned());
        QCOMPARE(page.form->getSelectedMailIds(), QStringList{"a"});
        QCOMPARE(view->currentIndex().sibling(view->currentIndex().row(), ColMailId).data().toString(),
                 QStringLiteral("a"));

        search->clear();
        QVERIFY(applied.wait(2000));
        QCOMPARE(layouts.count(), 2);
        QCOMPARE(shown(), (QStringList{"Today (3): b,a,z", "Yesterday (1): c", "Earlier (1): d"}));
        QVERIFY(openAndSpanned());
        // z is visible again but not selected: hiding it dropped it from the selection for good.
        QCOMPARE(page.form->getSelectedMailIds(), QStringList{"a"});

        // The extension's fields, trimmed, each one that is set must match.
        auto* subject = page.form->findChild<QLineEdit*>("lineEditSubject");
        auto* sender = page.form->findChild<QLineEdit*>("lineEditSender");
        subject->setText("  BUDGET ");
        sender->setText("carol");
        QVERIFY(applied.wait(2000));
        // The total is 3: one pass for "budget", one for the clearing and one for both fields
        // together. The subject text is trimmed but keeps its capitals. a matches only the
        // subject, so c alone remains.
        QCOMPARE(applied.count(), 3);
        QCOMPARE(list->proxy()->subjectText(), QStringLiteral("BUDGET"));
        QCOMPARE(shown(), QStringList{"Yesterday (1): c"});
    }

    // Dragging the splitter handle switches the rows: above 350 px the wide
    // columns, at 350 and below the compact cards; never in the bottom preview.
    void splitterDragSwitchesLayout_data()
    {
        QTest::addColumn<bool>("bottomPreview");
        QTest::addColumn<QList<int>>("positions");
        QTest::addColumn<bool>("compactAtEnd");
        QTest::newRow("351 stays wide") << false << QList<int>{400, 351} << false;
        QTest::newRow("350 compact") << false << QList<int>{400, 350} << true;
        // The positions are played in order on one page, so this row also checks that further
        // moves below the limit do not switch back.
        QTest::newRow("narrower stays compact") << false << QList<int>{350, 300, 200} << true;
        QTest::newRow("back above 350") << false << QList<int>{300, 351} << false;
        QTest::newRow("bottom preview never switches") << true << QList<int>{400, 300, 200} << false;
    }

    void splitterDragSwitchesLayout()
    {
        QFETCH(bool, bottomPreview);
        QFETCH(QList<int>, positions);
        QFETCH(bool, compactAtEnd);

        Page page;
        QVERIFY(page.shown());
        MailInfoForm* form = page.form;
        QTreeView* view = page.view;
        QSplitter* splitter = page.splitter;
        MailListController* list = page.list;
        // The page has to start wide, otherwise the rows that expect no switch would prove
        // nothing.
        QVERIFY(view->isColumnHidden(ColCompact));
        if (bottomPreview)
            form->slotActionBottomPreview();
        // Emitting the signal by hand leaves the splitter's real sizes alone, so the layout has to
        // follow from the position passed. Handle 1 is the one between the first two panes.
        for (int pos : positions)
            emit splitter->splitterMoved(pos, 1);
        QCOMPARE(!view->isColumnHidden(ColCompact), compactAtEnd);
        QCOMPARE(view->isColumnHidden(ColSender), compactAtEnd);
        // The delegate has to change together with the columns; in the wide layout the view uses a
        // different one.
        QCOMPARE(view->itemDelegate() == list->itemDelegate(), compactAtEnd);
    }
};

// Supplies main(), which creates the application object before the test class and runs its private
// slots. The moc include must stay below, as the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestMailInfoFormList)
#include "tst_mailInfoFormList.moc"
