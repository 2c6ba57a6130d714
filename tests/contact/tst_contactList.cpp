// The contacts page's list over a small fixture store, offscreen: letter
// groups and their order (the others group after Z), the rows' roles, size
// hints and fonts, the search table, the letter index (the "#" entry, a
// letter without a group, one hidden by the search), removing the last and
// one of two contacts of a group (also while the search hides the other),
// Up and Down, the detail page. The filter runs under
// QAbstractItemModelTester throughout.

#include "contactPageSupport.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace contactTest;

// Qt Test runs the private slots in order and calls init() before each data row as well as each
// plain test, so a test starts from a freshly opened page. Tests act through the Bench by clicking
// rows, setting the search text or calling a page slot. They then compare row texts, the current
// row and the name of the page on show. The Bench is shared, so anything a test needs beyond the
// standard contacts it has to open itself.
class tst_ContactList : public QObject
{
    Q_OBJECT
    Bench bench;

    // Reads the view's own model, so rows hidden by the search are missing here while stored()
    // still lists them. Comparing the two tells filtering from real removal.
    QStringList shown() const { return texts(bench.view()->model()); }
    QStringList stored() const { return texts(bench.page->listModel()); }

private slots:
    void initTestCase() { QVERIFY(bench.setUp()); }
    void cleanupTestCase() { bench.tearDown(); }
    // removeRow() builds each expected list from the full set of contacts, which works only
    // because the page is reopened before each data row.
    void init() { QVERIFY(bench.open()); }

    void groupsAndOrder();
    void rowsOfEachKind();
    void noContacts();
    void search_data();
    void search();
    void nameIndex_data();
    void nameIndex();
    void removeRow_data();
    void removeRow();
    void removeWhileSearchHidesTheGroup();
    void upAndDownFollowTheDetail();
    void detailPage();
    void clickOnLetterShowsBlank();
};

void tst_ContactList::groupsAndOrder()
{
    QCOMPARE(bench.page->account(), kOwner);
    QCOMPARE(shown(), ownerListTexts(others()));
    // search_data() and nameIndex_data() write "Others" as a plain literal, so their rows depend
    // on this text being the one loaded.
    QCOMPARE(others(), QStringLiteral("Others"));   // the English set is loaded
    QCOMPARE(bench.pageShown(), QStringLiteral("pageBlank"));
    QCOMPARE(bench.part<QLabel>("labelpageNullMailAccount")->text(), kOwner);
}

void tst_ContactList::rowsOfEachKind()
{
    const QStandardItemModel* model = bench.page->listModel();
    const int width = bench.view()->width();
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex index = model->index(r, 0);
        const QString text = index.data().toString();
        const bool contact = text.contains('\n');
        QCOMPARE(!index.data(ContactInfoForm::dataIdRole).toString().isEmpty(), contact);
        QCOMPARE(index.data(Qt::SizeHintRole).toSize(), QSize(width, contact ? 55 : 30));
        const QFont font = index.data(Qt::FontRole).value<QFont>();
        QCOMPARE(font.pointSize(), contact ? 10 : 12);
        QCOMPARE(font.bold(), !contact);
        QCOMPARE(index.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0xe5, 0xec, 0xef));
    }
    // Row 0 is the letter "A", so row 1 is Anna, the contact removeRow_data() also knows by id 13.
    QCOMPARE(bench.page->listModel()->index(1, 0).data(ContactInfoForm::dataIdRole).toString(), QStringLiteral("13"));
}

void tst_ContactList::noContacts()
{
    // Replaces the page init() opened. With no contacts there must be no group rows either, not
    // even the one for the others.
    QVERIFY(bench.open({}));
    QCOMPARE(bench.view()->model()->rowCount(), 0);
}

void tst_ContactList::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    const QString li = QString::fromUtf8("\xe6\x9d\x8e\xe9\x9b\xb7") + "\nli.lei@example.cn";
    const QString wang = QString::fromUtf8("\xe7\x8e\x8b\xe5\xb0\x8f\xe6\x98\x8e") + "\nwang@example.cn";
    const QString zhang = QString::fromUtf8("\xe5\xbc\xa0\xe4\xbc\x9f") + "\nzhang.wei@example.cn";
    // Case is ignored, and the row "A" appears although it does not contain "ANNA": a group row is
    // shown because one of its contacts matches, not for its own text.
    QTest::newRow("capitals find small letters") << "ANNA" << QStringList{"A", "Anna Berg\nanna@example.org"};
    QTest::newRow("address part, three groups") << "example.cn" << QStringList{"L", li, "W", wang, "Z", zhang};
    QTest::newRow("Chinese name") << QString::fromUtf8("\xe6\x9d\x8e") << QStringList{"L", li};
    // The first contact matches in its address, the second in its nickname with a capital O, so
    // both parts of the row text are searched.
    QTest::newRow("others only") << "office"
                                 << QStringList{"Others", "\noffice@example.org", "3M Office\ndesk@3m.example"};
    QTest::newRow("a letter alone is no match") << "Z" << QStringList{"Z", zhang, "Zoe\nzoe@tavix.test"};
    QTest::newRow("nothing") << "no such text" << QStringList{};
    QTest::newRow("empty shows all") << "" << ownerListTexts("Others");
}

void tst_ContactList::search()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    // Opens the detail page first, so that finding the blank page after the search proves a
    // change.
    bench.click("Anna");
    QCOMPARE(bench.pageShown(), QStringLiteral("pageDetailed"));
    bench.part<QLineEdit>("lineEditSearchContact")->setText(text);
    QCOMPARE(shown(), expected);
    // Searching shows the blank page; the model keeps every row.
    if (!text.isEmpty())
        QCOMPARE(bench.pageShown(), QStringLiteral("pageBlank"));
    QCOMPARE(stored(), ownerListTexts(others()));
    // The search holds over a reload.
    bench.page->slotTreeWidgetContactFormMailAccountItemClicked(bench.tree()->topLevelItem(0), 0);
    QCOMPARE(shown(), expected);
    bench.part<QLineEdit>("lineEditSearchContact")->clear();
    QCOMPARE(shown(), ownerListTexts(others()));
}

void tst_ContactList::nameIndex_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QString>("current");   // text the current row starts with; empty: unchanged
    QTest::newRow("a letter") << "" << "W" << "W";
    QTest::newRow("# is the others row") << "" << "#" << "Others";
    QTest::newRow("a letter without a group") << "" << "B" << "";
    QTest::newRow("a letter hidden by the search") << "example.cn" << "A" << "";
    QTest::newRow("a letter shown by the search") << "example.cn" << "Z" << "Z";
}

void tst_ContactList::nameIndex()
{
    QFETCH(QString, search);
    QFETCH(QString, letter);
    QFETCH(QString, current);
    bench.part<QLineEdit>("lineEditSearchContact")->setText(search);
    bench.click("Zoe");
    const QModelIndex before = bench.view()->currentIndex();
    if (search.isEmpty())
        QCOMPARE(bench.pageShown(), QStringLiteral("pageDetailed"));
    // The choice has to be set before the slot is called, because the menu runs inside that call.
    bench.menuChoice = letter;
    bench.page->slotPushButtonNameIndexClicked();
    // The index: 27 entries, the character as text and as object name.
    QCOMPARE(bench.menus.size(), 1);
    QCOMPARE(bench.menus.first().join(""), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ#"));
    QCOMPARE(bench.menuSizes.first(), QSize(25, 543));
    // A letter with no visible group must leave the current row alone. Under "example.cn" this
    // holds for "A", because Anna's address ends in example.org.
    if (current.isEmpty()) {
        QCOMPARE(bench.view()->currentIndex(), before);
        return;
    }
    QCOMPARE(bench.view()->currentIndex().data().toString(), current);
    QCOMPARE(bench.pageShown(), QStringLiteral("pageBlank"));
}

void tst_ContactList::removeRow_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("gone");
    // The letter goes with Anna because no other contact is left under it. Removing 16 takes only
    // Lena's row, since another contact remains under "L".
    QTest::newRow("only contact of its group") << "13" << QStringList{"A", "Anna Berg\nanna@example.org"};
    QTest::newRow("one of two") << "16" << QStringList{"Lena Wu\nlena@example.net"};
    QTest::newRow("last row of the model") << "17" << QStringList{"3M Office\ndesk@3m.example"};
    QTest::newRow("first of the others") << "19" << QStringList{"\noffice@example.org"};
    QTest::newRow("unknown id") << "99" << QStringList{};
}

void tst_ContactList::removeRow()
{
    QFETCH(QString, id);
    QFETCH(QStringList, gone);
    // Nothing selected: the row is found by its id.
    bench.view()->selectionModel()->clearSelection();
    QStringList expected = ownerListTexts(others());
    for (const QString& t : gone)
        expected.removeOne(t);
    bench.page->removeContactRow(id);
    QCOMPARE(shown(), expected);
}

void tst_ContactList::removeWhileSearchHidesTheGroup()
{
    // Lena's group still has a contact the search hides: its letter stays.
    bench.part<QLineEdit>("lineEditSearchContact")->setText("lena");
    QCOMPARE(shown(), (QStringList{"L", "Lena Wu\nlena@example.net"}));
    // Whether "L" may go has to be decided on the stored rows. Counting the shown ones would find
    // none left, drop the letter and leave the hidden contact listed under "A" once the search is
    // cleared.
    bench.page->removeContactRow("16");
    QVERIFY(shown().isEmpty());
    bench.part<QLineEdit>("lineEditSearchContact")->clear();
    QVERIFY(shown().contains("L"));
    QCOMPARE(shown().indexOf("L") + 1, shown().indexOf(QString::fromUtf8("\xe6\x9d\x8e\xe9\x9b\xb7") + "\nli.lei@example.cn"));
}

void tst_ContactList::upAndDownFollowTheDetail()
{
    bench.click("Anna");
    QCOMPARE(bench.part<QLabel>("labelPageDetailedName")->text(), QStringLiteral("Anna Berg"));
    // The rows run Anna, "L", Lena. The first Down therefore lands on a group row and blanks the
    // page, and the second opens Lena's details.
    QTest::keyClick(bench.view(), Qt::Key_Down);
    QCOMPARE(bench.view()->currentIndex().data().toString(), QStringLiteral("L"));
    QCOMPARE(bench.pageShown(), QStringLiteral("pageBlank"));
    QTest::keyClick(bench.view(), Qt::Key_Down);
    QCOMPARE(bench.pageShown(), QStringLiteral("pageDetailed"));
    QCOMPARE(bench.part<QLabel>("labelPageDetailedName")->text(), QStringLiteral("Lena Wu"));
    QTest::keyClick(bench.view(), Qt::Key_Up);
    QCOMPARE(bench.pageShown(), QStringLiteral("pageBlank"));
    // Other keys do not click.
    QTest::keyClick(bench.view(), Qt::Key_End);
    QCOMPARE(bench.pageShown(), QStringLiteral("pageBlank"));
}

void tst_ContactList::detailPage()
{
    bench.click("Smith");
    auto* portrait = bench.part<QPushButton>("pushButtonPageDetailedPortrait");
    // The initials are the first two characters of the nickname, "Sm" from "Smith, John". A
    // leading sign stands alone, so "#hashtag" gives "#", while "3M" keeps both characters.
    QCOMPARE(portrait->text(), QStringLiteral("Sm"));
    QVERIFY(portrait->icon().isNull());
    // "S" is a letter from g to z: colour 1, white initials.
    QVERIFY(portrait->styleSheet().contains("pc_touxiang1.png"));
    QVERIFY(portrait->styleSheet().contains("color:white"));
    auto* address = bench.part<QLabel>("labelPageDetailedMailAddress");
    QCOMPARE(address->text(), QStringLiteral("john@example.org"));
    // The related-mails button follows the address, whatever its length.
    auto* allMail = bench.part<QPushButton>("pushButtonPageDetailedAllMail");
    QCOMPARE(allMail->x(), address->x() + address->width());
    const int shortEnd = allMail->x();
    bench.click("Zoe");
    QCOMPARE(allMail->x(), address->x() + address->width());
    // Without this check a button at a fixed place could pass if the label never changed its
    // width. The two addresses differ in width, so the button must have moved.
    QVERIFY(allMail->x() != shortEnd);
    // A sign first: colour 0 and the dark initials; a digit picks its own.
    bench.click("#hashtag");
    QCOMPARE(portrait->text(), QStringLiteral("#"));
    QVERIFY(portrait->styleSheet().contains("pc_touxiang0.png"));
    QVERIFY(portrait->styleSheet().contains("#204dac"));
    bench.click("3M");
    QCOMPARE(portrait->text(), QStringLiteral("3M"));
    QVERIFY(portrait->styleSheet().contains("pc_touxiang3.png"));

    // A long name is elided to the label.
    QVERIFY(bench.open({{"1", QString(200, 'M'), "m@example.org"}}));
    bench.click("MMM");
    auto* name = bench.part<QLabel>("labelPageDetailedName");
    QVERIFY(name->text().endsWith(QChar(0x2026)));
    QVERIFY(name->fontMetrics().horizontalAdvance(name->text()) <= name->width());

    // Without a nickname: an empty name and no initials.
    QVERIFY(bench.open());
    // The row of a contact without a nickname begins with the line break, so it is looked up by
    // that.
    bench.click("\noffice");
    QCOMPARE(bench.part<QLabel>("labelPageDetailedName")->text(), QString());
    QCOMPARE(bench.part<QPushButton>("pushButtonPageDetailedPortrait")->text(), QString());
}

void tst_ContactList::clickOnLetterShowsBlank()
{
    bench.click("Anna");
    bench.click("Others");
    QCOMPARE(bench.pageShown(), QStringLiteral("pageBlank"));
    // An invalid index stands for a click that hits no row. It must be accepted and leave the
    // blank page up.
    emit bench.view()->clicked(QModelIndex());
    QCOMPARE(bench.pageShown(), QStringLiteral("pageBlank"));
}

// Defines main() with the application object. The .moc include after it is needed because a class
// with Q_OBJECT is declared in this source file.
QTEST_MAIN(tst_ContactList)
#include "tst_contactList.moc"
