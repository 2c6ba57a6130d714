// The contact picker over fixture stores: the accounts, the contacts
// sorted by the pinyin of their names (stored key or one made from the
// name), the entries handed back on confirmation, and the ways out.

#include "fieldsSupport.h"

#include "mail/compose/contactSelection.h"
#include "mail/compose/recipientAddress.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>

namespace {

const QString anna = QStringLiteral("anna@example.org");
const QString omar = QStringLiteral("omar@example.net");

// Reads column 2, the nickname, in the model's current row order, so the list shows the effect of
// sorting.
QStringList shownNames(contactSelection* picker)
{
    QAbstractItemModel* m = picker->contactModel();
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, 2).data().toString();
    return out;
}

} // namespace

// The stores are written once in initTestCase() and the tests only read them. Each test gets its
// picker from open(), which notes it for cleanup(). The result list is a local of the test and is
// gone before cleanup() deletes the picker, so the picker may write to it only while the test
// runs.
class tst_ContactSelection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void listsTheAccountsAndTheFirstOnesContacts();
    void sortsByPinyinWhateverColumn();
    void confirmation_data();
    void confirmation();
    void confirmingWithoutSelectionKeepsTheDialogOpen();
    void waysOut_data();
    void waysOut();
    void accountWithoutContactsShowsAnEmptyTable();

private:
    contactSelection* open(QStringList* result);
    QTemporaryDir data;
    // QPointer turns null if a dialog has been destroyed by other means, and deleting a null
    // pointer in cleanup() does nothing.
    QList<QPointer<contactSelection>> dialogs;
};

void tst_ContactSelection::initTestCase()
{
    QVERIFY(data.isValid());
    appDataPath = data.path();
    QDir(appDataPath).mkpath(QStringLiteral("Accounts"));
    composeTest::writeAccounts({{anna, QString()}, {omar, QString()}});
    // 王 wang, 李 li, 张 zhang; "Bob" has a stored key that puts him last.
    fieldsTest::addContacts(anna, {{QStringLiteral("王小明"), QStringLiteral("wang@example.org"), {}},
                                   {QStringLiteral("李雷"), QStringLiteral("li@example.org"), {}},
                                   {QStringLiteral("Bob"), QStringLiteral("bob@example.org"), QStringLiteral("zzz")},
                                   {QStringLiteral("张伟"), QStringLiteral("zhang@example.org"), {}},
                                   {QStringLiteral("李雷"), QStringLiteral("li@example.org"), {}},
                                   {QString(), QStringLiteral("anon@example.org"), {}},
                                   {QStringLiteral("Doe, Jane"), QStringLiteral("doe@example.org"), {}}});
}

void tst_ContactSelection::cleanup()
{
    for (const QPointer<contactSelection>& d : qAsConst(dialogs))
        delete d.data();
    dialogs.clear();
    fieldsTest::settle();
}

contactSelection* tst_ContactSelection::open(QStringList* result)
{
    auto* d = new contactSelection(result, nullptr);
    dialogs << d;
    d->show();
    fieldsTest::settle();
    return d;
}

void tst_ContactSelection::listsTheAccountsAndTheFirstOnesContacts()
{
    QStringList result;
    contactSelection* picker = open(&result);
    auto* tree = picker->findChild<QTreeWidget*>(QStringLiteral("treeWidgetUserAccount"));
    QCOMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(tree->topLevelItem(0)->text(0), anna);
    QCOMPARE(tree->topLevelItem(1)->text(0), omar);
    QCOMPARE(tree->currentItem(), tree->topLevelItem(0));
    QCOMPARE(picker->currentAccount(), anna);
    QCOMPARE(picker->contactModel()->rowCount(), 7);
    auto* view = picker->findChild<QTableView*>(QStringLiteral("tableViewContactInfo"));
    // Of the seven columns only 2 and 3, nickname and mail address, may be on show.
    for (int c = 0; c < 7; ++c)
        QCOMPARE(view->isColumnHidden(c), c != 2 && c != 3);
}

// Bob shows that a stored key wins over the name: sorted by his name he would come next to last in
// the descending list, but his key zzz puts him on top.
void tst_ContactSelection::sortsByPinyinWhateverColumn()
{
    QStringList result;
    contactSelection* picker = open(&result);
    // The tester follows the model's signals for the rest of the test and reports a breach of the
    // model rules during the sorting below as a test failure.
    QAbstractItemModelTester tester(picker->contactModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Descending at first: zzz (Bob), zhang, wang, li, li, doe..., "" last.
    const QStringList descending{"Bob", "张伟", "王小明", "李雷", "李雷", "Doe, Jane", ""};
    QCOMPARE(shownNames(picker), descending);

    auto* view = picker->findChild<QTableView*>(QStringLiteral("tableViewContactInfo"));
    QStringList ascending = descending;
    std::reverse(ascending.begin(), ascending.end());
    // Either visible column's header sorts by the pinyin of the name.
    for (int column : {3, 2}) {
        // Column 3 tells the two sortings apart: by mail address Bob would come second in
        // ascending order, right after the anon address, whereas by the name's key he comes last.
        view->horizontalHeader()->setSortIndicator(column, Qt::AscendingOrder);
        QCOMPARE(shownNames(picker), ascending);
        view->horizontalHeader()->setSortIndicator(column, Qt::DescendingOrder);
        QCOMPARE(shownNames(picker), descending);
    }
}

void tst_ContactSelection::confirmation_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("one") << QStringList{"王小明"} << QStringList{"王小明<wang@example.org>"};
    // The loop in confirmation() selects every row whose name matches, so here two rows are
    // selected and still only one entry may come back.
    QTest::newRow("twice the same contact gives one entry") << QStringList{"李雷"} << QStringList{"李雷<li@example.org>"};
    QTest::newRow("no nickname") << QStringList{""} << QStringList{"<anon@example.org>"};
    // The expected entries are in the order of the rows on show, where Bob stands above 张伟.
    QTest::newRow("several, one per row") << QStringList{"Bob", "张伟"}
                                          << QStringList{"Bob<bob@example.org>", "张伟<zhang@example.org>"};
    QTest::newRow("nickname with a comma goes quoted") << QStringList{"Doe, Jane"}
                                                       << QStringList{"\"Doe, Jane\"<doe@example.org>"};
}

void tst_ContactSelection::confirmation()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, entries);
    QStringList result;
    contactSelection* picker = open(&result);
    auto* view = picker->findChild<QTableView*>(QStringLiteral("tableViewContactInfo"));
    QAbstractItemModel* m = picker->contactModel();
    for (int r = 0; r < m->rowCount(); ++r) {
        // The Rows flag widens the selection from the hidden column 0 to the whole row, and Select
        // adds to the rows already chosen instead of replacing them.
        if (names.contains(m->index(r, 2).data().toString()))
            view->selectionModel()->select(m->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QTest::mouseClick(picker->findChild<QPushButton*>(QStringLiteral("pushButtonConfirm")), Qt::LeftButton);
    // This is the dialog's own result code; the local list of the same name holds the entries.
    QCOMPARE(picker->result(), int(QDialog::Accepted));
    // Besides the format, this fixes the number of entries, so the doubled contact must have been
    // reduced to one by now.
    QCOMPARE(result, entries);
    // Each entry stays one recipient when the To field splits the list.
    QCOMPARE(recipientAddress::split(result.join(QLatin1Char(';')), QStringLiteral(";,")), entries);
}

void tst_ContactSelection::confirmingWithoutSelectionKeepsTheDialogOpen()
{
    QStringList result;
    contactSelection* picker = open(&result);
    QTest::mouseClick(picker->findChild<QPushButton*>(QStringLiteral("pushButtonConfirm")), Qt::LeftButton);
    QVERIFY(picker->isVisible());
    QVERIFY(result.isEmpty());
}

void tst_ContactSelection::waysOut_data()
{
    // A row names the button to click; the row without a name makes waysOut() press Escape
    // instead.
    QTest::addColumn<QString>("way");
    QTest::newRow("cancel") << "pushButtonCancel";
    QTest::newRow("close button") << "pushButtonContactSelectionClose";
    QTest::newRow("escape") << "";
}

void tst_ContactSelection::waysOut()
{
    QFETCH(QString, way);
    QStringList result;
    contactSelection* picker = open(&result);
    // With all rows selected beforehand, an empty result shows that leaving drops the selection,
    // not that there was nothing to hand back.
    picker->findChild<QTableView*>(QStringLiteral("tableViewContactInfo"))->selectAll();
    QSignalSpy rejected(picker, &QDialog::rejected);
    if (way.isEmpty())
        QTest::keyClick(picker, Qt::Key_Escape);
    else
        QTest::mouseClick(picker->findChild<QPushButton*>(way), Qt::LeftButton);
    // Exactly one signal is expected, so a way out that rejected the dialog twice would fail as
    // well.
    QCOMPARE(rejected.count(), 1);
    QVERIFY(result.isEmpty());
}

void tst_ContactSelection::accountWithoutContactsShowsAnEmptyTable()
{
    QStringList result;
    contactSelection* picker = open(&result);
    auto* tree = picker->findChild<QTreeWidget*>(QStringLiteral("treeWidgetUserAccount"));
    // The slot is called directly with the second account's item, so the test does not depend on
    // where that item is drawn.
    picker->slotTreeWidgetUserAccountItemClicked(tree->topLevelItem(1), 0);
    QCOMPARE(picker->currentAccount(), omar);
    QCOMPARE(picker->contactModel()->rowCount(), 0);
    // In an empty table this selects nothing, so confirming must behave as it does without a
    // selection: no entries, and the dialog stays open.
    picker->findChild<QTableView*>(QStringLiteral("tableViewContactInfo"))->selectAll();
    picker->slotPushButtonConfirmClicked();
    QVERIFY(result.isEmpty());
    QVERIFY(picker->isVisible());
}

QTEST_MAIN(tst_ContactSelection)
#include "tst_contactSelection.moc"
