// The recipient fields of the compose window offscreen: the bare-address
// rule and the quote-aware split, the separator keys, Backspace, text
// pending at send, the heights, completion from a fixture contact table,
// the picker buttons, and the chips' delete button and menu action.

#include "fieldsSupport.h"

#include "mail/compose/WriteMail.h"
#include "mail/compose/WriteMailAddressItem.h"
#include "mail/compose/contactSelection.h"
#include "mail/compose/recipientAddress.h"
#include "public/dialogRunner.h"

#include <QAbstractItemModelTester>
#include <QCompleter>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>

namespace {

// Checks recipient handling at two levels: the recipientAddress functions on plain strings, then
// the same rules through the To, Cc and Bcc fields of a live WriteMail window. Each field is a
// list widget whose rows are address chips followed by one entry row with a line edit, so a field
// with n chips counts n + 1 rows. Text becomes a chip by a separator key, by
// addPendingAddresses(), by the completer or by the picker, and getAddressesOfList() reads the
// chips back without the entry. The two accounts differ on purpose: anna has contacts for
// completion, omar has none except while the picker test runs.
const QString anna = QStringLiteral("anna@example.org");
const QString omar = QStringLiteral("omar@example.net");

} // namespace

class tst_WriteMailRecipients : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void sameRecipient_data();
    void sameRecipient();
    void splitOutsideQuotesAndBrackets_data();
    void splitOutsideQuotesAndBrackets();
    void removeDuplicateAddresses_data();
    void removeDuplicateAddresses();

    void separatorKeys_data();
    void separatorKeys();
    void duplicatesByBareAddress_data();
    void duplicatesByBareAddress();
    void backspace();
    void pendingTextAtSend_data();
    void pendingTextAtSend();
    void heightsFollowTheLines();
    void completionFromTheContacts();
    void completerChoiceMakesAChip();
    void senderWithoutContactsDropsCompletion();
    void pickerEntriesGoToTheirField_data();
    void pickerEntriesGoToTheirField();
    void chipDeleteAndMenuAction();

private:
    // The fixture keeps track of the window and deletes it in cleanup(), so tests never delete it
    // themselves.
    WriteMail* open(const QString& account = anna);
    // Gives null when no list of that name exists under the window; the same holds for entry()
    // below.
    static QListWidget* list(WriteMail* w, const char* name) { return w->findChild<QListWidget*>(name); }
    static QLineEdit* entry(WriteMail* w, const QString& name) { return w->findChild<QLineEdit*>(name); }

    QTemporaryDir data;
    QList<QPointer<WriteMail>> windows;
};

void tst_WriteMailRecipients::initTestCase()
{
    QVERIFY(data.isValid());
    appDataPath = data.path();
    QDir(appDataPath).mkpath(QStringLiteral("Accounts"));
    // Both accounts are written in this order, and the picker test relies on it: omar is the
    // second top-level entry of its account tree.
    composeTest::writeAccounts({{anna, QString()}, {omar, QString()}});
    composeTest::giveKeys(anna);
    composeTest::giveKeys(omar);
    // Stored in this order; completion shows them the other way round.
    fieldsTest::addContacts(anna, {{QStringLiteral("Zhang San"), QStringLiteral("zs@example.org"), {}},
                                   {QString(), QStringLiteral("bare@example.org"), {}},
                                   {QStringLiteral("Nana"), QStringLiteral("nana@example.org"), {}},
                                   {QStringLiteral("ANA"), QStringLiteral("ana@example.org"), {}}});
    EditorSurface::setFactoryForTests([](QWidget* parent) { return new fieldsTest::SilentSurface(parent); });
}

// Runs after every data row too, so each row starts with a new window and no dialog answerer.
void tst_WriteMailRecipients::cleanup()
{
    DialogRunner::setAnswerer({});
    for (const QPointer<WriteMail>& w : qAsConst(windows))
        delete w.data();
    windows.clear();
    fieldsTest::settle();
}

WriteMail* tst_WriteMailRecipients::open(const QString& account)
{
    auto* w = new WriteMail(QSqlRecord(), 0, QString(), account);
    windows << w;
    // The heights depend on how many chips fit on a line, so the window gets a fixed size and is
    // really shown and laid out before a test measures or types.
    w->resize(1020, 700);
    w->show();
    fieldsTest::settle();
    return w;
}

// ---- the rule

void tst_WriteMailRecipients::sameRecipient_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isPresent");
    QTest::newRow("contained in a longer address") << QStringList{"nana@x.org"} << "ana@x.org" << false;
    QTest::newRow("longer than a present one") << QStringList{"ana@x.org"} << "nana@x.org" << false;
    QTest::newRow("case ignored") << QStringList{"Ana@X.org"} << "ana@x.ORG" << true;
    QTest::newRow("name and brackets vs bare") << QStringList{"Ana Li <ana@x.org>"} << "ana@x.org" << true;
    QTest::newRow("bare vs other name") << QStringList{"ana@x.org"} << "Someone <ANA@x.org>" << true;
    // One chip may hold several addresses; each of them counts as present on its own.
    QTest::newRow("one of a multi-address chip") << QStringList{"b@x.org;c@x.org"} << "c@x.org" << true;
    QTest::newRow("chip of two present singly") << QStringList{"b@x.org", "c@x.org"} << "c@x.org;b@x.org" << true;
    QTest::newRow("chip with one new address") << QStringList{"b@x.org"} << "b@x.org;d@x.org" << false;
    // The comma inside the quotes belongs to the name; splitting there would lose the link between
    // the name and its address.
    QTest::newRow("quoted name with comma") << QStringList{"\"Doe, Jane\" <j@x.org>"} << "j@x.org" << true;
    QTest::newRow("nothing present") << QStringList{} << "a@x.org" << false;
}

void tst_WriteMailRecipients::sameRecipient()
{
    QFETCH(QStringList, present);
    QFETCH(QString, text);
    QFETCH(bool, isPresent);
    QCOMPARE(recipientAddress::isPresent(present, text), isPresent);
}

void tst_WriteMailRecipients::splitOutsideQuotesAndBrackets_data()
{
    // The separators column is a set of single characters, not one string to search for, so ";,"
    // splits at either of them and ";" leaves commas alone.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separators");
    QTest::addColumn<QStringList>("parts");
    QTest::newRow("both separators") << "a@x.org, b@x.org;c@x.org" << ";," << QStringList{"a@x.org", "b@x.org", "c@x.org"};
    QTest::newRow("semicolon only keeps comma") << "a@x.org,b@x.org;c@x.org" << ";" << QStringList{"a@x.org,b@x.org", "c@x.org"};
    QTest::newRow("quoted comma") << "\"Doe, Jane\"<j@x.org>;k@x.org" << ";," << QStringList{"\"Doe, Jane\"<j@x.org>", "k@x.org"};
    QTest::newRow("escaped quote inside quotes") << "\"a\\\", b\"<a@x.org>,b@x.org" << ";,"
                                                 << QStringList{"\"a\\\", b\"<a@x.org>", "b@x.org"};
    QTest::newRow("separator inside brackets") << "Odd <we;ird@x.org>, b@x.org" << ";," << QStringList{"Odd <we;ird@x.org>", "b@x.org"};
    QTest::newRow("empty parts skipped") << " ;; a@x.org ;, " << ";," << QStringList{"a@x.org"};
    QTest::newRow("empty text") << "" << ";," << QStringList{};
}

void tst_WriteMailRecipients::splitOutsideQuotesAndBrackets()
{
    QFETCH(QString, text);
    QFETCH(QString, separators);
    QFETCH(QStringList, parts);
    QCOMPARE(recipientAddress::split(text, separators), parts);
}

void tst_WriteMailRecipients::removeDuplicateAddresses_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("excluded");
    QTest::addColumn<QStringList>("kept");
    // Excluding ana must not take nana with it, though the one address ends the other.
    QTest::newRow("reply all from ana keeps nana")
        << QStringList{"ana@x.org", "nana@x.org", "b@x.org"} << QStringList{"ana@x.org"} << QStringList{"nana@x.org", "b@x.org"};
    QTest::newRow("same address other case and name")
        << QStringList{"B <b@x.org>", "b@X.org", "c@x.org"} << QStringList{} << QStringList{"B <b@x.org>", "c@x.org"};
    QTest::newRow("multi-address chip covers later single")
        << QStringList{"b@x.org;c@x.org", "c@x.org"} << QStringList{} << QStringList{"b@x.org;c@x.org"};
    QTest::newRow("own address in brackets excluded")
        << QStringList{"Me <ME@x.org>", "d@x.org"} << QStringList{"me@x.org"} << QStringList{"d@x.org"};
}

void tst_WriteMailRecipients::removeDuplicateAddresses()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, excluded);
    QFETCH(QStringList, kept);
    QCOMPARE(recipientAddress::removeDuplicateAddresses(entries, excluded), kept);
}

// ---- keys

void tst_WriteMailRecipients::separatorKeys_data()
{
    // The rows are spread over the three fields so that each field's entry is tried with more than
    // one key.
    QTest::addColumn<QString>("entryName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("chips");
    QTest::addColumn<QString>("leftInEntry");
    const QStringList one{"ana@example.org"};
    QTest::newRow("space") << "lineEditReceiver" << "ana@example.org" << int(Qt::Key_Space) << one << "";
    QTest::newRow("comma") << "lineEditCC" << "ana@example.org" << int(Qt::Key_Comma) << one << "";
    QTest::newRow("semicolon") << "lineEditBCC" << "ana@example.org" << int(Qt::Key_Semicolon) << one << "";
    QTest::newRow("return") << "lineEditReceiver" << "ana@example.org" << int(Qt::Key_Return) << one << "";
    QTest::newRow("enter") << "lineEditCC" << "ana@example.org" << int(Qt::Key_Enter) << one << "";
    QTest::newRow("name and brackets, one chip")
        << "lineEditReceiver" << "Ana Li <ana@example.org>" << int(Qt::Key_Space) << QStringList{"Ana Li <ana@example.org>"} << "";
    // A separator key takes the whole text as one chip even when it holds two addresses. Text
    // still pending at send is split instead, see pendingTextAtSend_data().
    QTest::newRow("two addresses typed, one chip")
        << "lineEditReceiver" << "a@example.org;b@example.org" << int(Qt::Key_Space)
        << QStringList{"a@example.org;b@example.org"} << "";
    // The key is swallowed in either case: a refused text stays exactly as typed, without the
    // comma, so it can be corrected.
    QTest::newRow("invalid stays, separator not inserted")
        << "lineEditReceiver" << "ana@example" << int(Qt::Key_Comma) << QStringList{} << "ana@example";
    QTest::newRow("invalid stays on space") << "lineEditBCC" << "Ana Li" << int(Qt::Key_Space) << QStringList{} << "Ana Li";
}

void tst_WriteMailRecipients::separatorKeys()
{
    QFETCH(QString, entryName);
    QFETCH(QString, text);
    QFETCH(int, key);
    QFETCH(QStringList, chips);
    QFETCH(QString, leftInEntry);
    WriteMail* w = open();
    QLineEdit* line = entry(w, entryName);
    QVERIFY(line);
    line->setText(text);
    QTest::keyClick(line, Qt::Key(key));
    QCOMPARE(line->text(), leftInEntry);
    // A widget set on a list row becomes a child of the list's viewport, so the field itself is
    // the entry's grandparent.
    QListWidget* field = qobject_cast<QListWidget*>(line->parentWidget()->parentWidget());
    QVERIFY(field);
    QCOMPARE(WriteMail::getAddressesOfList(field), chips);
    // Address rows come before the entry row, which stays last.
    QCOMPARE(field->count(), chips.size() + 1);
    QCOMPARE(field->itemWidget(field->item(field->count() - 1)), line);
    for (int i = 0; i < chips.size(); ++i) {
        auto* chip = qobject_cast<WriteMailAddressItem*>(field->itemWidget(field->item(i)));
        QVERIFY(chip);
        // The address is held twice, in the chip widget and as the item's text, and the two must
        // agree.
        QCOMPARE(chip->address(), chips.at(i));
        QCOMPARE(field->item(i)->text(), chips.at(i));
    }
}

void tst_WriteMailRecipients::duplicatesByBareAddress_data()
{
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("chips");
    // The window must apply the whole-address rule too: ana is added although nana contains her
    // address.
    QTest::newRow("ana beside nana") << QStringList{"nana@example.org", "ana@example.org"}
                                     << QStringList{"nana@example.org", "ana@example.org"};
    QTest::newRow("same address, other case") << QStringList{"ana@example.org", "Ana <ANA@Example.org>"}
                                              << QStringList{"ana@example.org"};
    // The second address is already inside the first chip, so no second chip appears.
    QTest::newRow("part of a multi-address chip") << QStringList{"b@example.org;c@example.org", "c@example.org"}
                                                  << QStringList{"b@example.org;c@example.org"};
}

void tst_WriteMailRecipients::duplicatesByBareAddress()
{
    QFETCH(QStringList, added);
    QFETCH(QStringList, chips);
    WriteMail* w = open();
    for (const QString& a : added)
        w->addReceiverAddress(a);
    QCOMPARE(WriteMail::getAddressesOfList(list(w, "listWidgetReceiver")), chips);
}

void tst_WriteMailRecipients::backspace()
{
    WriteMail* w = open();
    QListWidget* to = list(w, "listWidgetReceiver");
    QLineEdit* line = entry(w, QStringLiteral("lineEditReceiver"));

    // No chips: nothing to remove, nothing breaks.
    QTest::keyClick(line, Qt::Key_Backspace);
    // The one row left is the entry row.
    QCOMPARE(to->count(), 1);

    w->addReceiverAddress(QStringLiteral("a@example.org"));
    w->addReceiverAddress(QStringLiteral("b@example.org"));
    // With text, Backspace edits the text only.
    line->setText(QStringLiteral("xy"));
    QTest::keyClick(line, Qt::Key_Backspace);
    QCOMPARE(line->text(), QStringLiteral("x"));
    QCOMPARE(WriteMail::getAddressesOfList(to), (QStringList{"a@example.org", "b@example.org"}));

    // "xy" became "x" above. This press removes the "x" and must not take a chip as well; only a
    // press on a line that was already empty does.
    QTest::keyClick(line, Qt::Key_Backspace);   // empties the line
    QCOMPARE(WriteMail::getAddressesOfList(to).size(), 2);
    QTest::keyClick(line, Qt::Key_Backspace);   // now the last chip goes
    QCOMPARE(WriteMail::getAddressesOfList(to), QStringList{"a@example.org"});
    // After a chip is removed the entry must still be the last row, where the next address is
    // typed.
    QCOMPARE(to->itemWidget(to->item(to->count() - 1)), line);
}

void tst_WriteMailRecipients::pendingTextAtSend_data()
{
    QTest::addColumn<QString>("entryName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("chips");
    QTest::addColumn<QString>("leftInEntry");
    // At send the To and Bcc text is split at semicolons into one chip per address, unlike with
    // the separator keys.
    QTest::newRow("To splits at semicolon") << "lineEditReceiver" << "a@example.org;b@example.org"
                                            << QStringList{"a@example.org", "b@example.org"} << "";
    QTest::newRow("To splits at comma") << "lineEditReceiver" << "a@example.org, b@example.org"
                                        << QStringList{"a@example.org", "b@example.org"} << "";
    // The comma splits only in some fields: the same kind of text gives two chips in To but a
    // single one in Cc.
    QTest::newRow("Cc keeps comma") << "lineEditCC" << "a@example.org,b@example.org"
                                    << QStringList{"a@example.org,b@example.org"} << "";
    QTest::newRow("Bcc splits at semicolon") << "lineEditBCC" << "a@example.org; b@example.org"
                                             << QStringList{"a@example.org", "b@example.org"} << "";
    QTest::newRow("quoted comma name stays one in To") << "lineEditReceiver" << "\"Doe, Jane\" <j@example.org>"
                                                       << QStringList{"\"Doe, Jane\" <j@example.org>"} << "";
    QTest::newRow("invalid stays pending") << "lineEditReceiver" << "a@example.org;nope"
                                           << QStringList{} << "a@example.org;nope";
}

void tst_WriteMailRecipients::pendingTextAtSend()
{
    QFETCH(QString, entryName);
    QFETCH(QString, text);
    QFETCH(QStringList, chips);
    QFETCH(QString, leftInEntry);
    WriteMail* w = open();
    QLineEdit* line = entry(w, entryName);
    line->setText(text);
    // The other fields' pending text goes to its own field.
    QLineEdit* other = entry(w, entryName == QLatin1String("lineEditBCC") ? QStringLiteral("lineEditReceiver")
                                                                          : QStringLiteral("lineEditBCC"));
    // A second field is filled before the single call below, so an address landing in the wrong
    // list would show up in one of the two comparisons.
    other->setText(QStringLiteral("z@example.org"));
    w->addPendingAddresses();
    QListWidget* field = qobject_cast<QListWidget*>(line->parentWidget()->parentWidget());
    QCOMPARE(WriteMail::getAddressesOfList(field), chips);
    QCOMPARE(line->text(), leftInEntry);
    QListWidget* otherField = qobject_cast<QListWidget*>(other->parentWidget()->parentWidget());
    QCOMPARE(WriteMail::getAddressesOfList(otherField), QStringList{"z@example.org"});
}

// ---- heights

void tst_WriteMailRecipients::heightsFollowTheLines()
{
    WriteMail* w = open();
    QListWidget* to = list(w, "listWidgetReceiver");
    QListWidget* cc = list(w, "listWidgetCC");
    QWidget* middle = w->findChild<QWidget*>(QStringLiteral("widgetWriteMailMiddle"));
    // One line is 30 high, and an empty field still needs it for the entry.
    QCOMPARE(to->height(), 30);

    // Chips are added until the field needs three lines; its height goes
    // 30, 60, 90 in that order and never beyond.
    QList<int> seen{to->height()};
    for (int i = 0; i < 30 && to->height() < 90; ++i) {
        // The number makes each address different; a repeated one would be dropped as a duplicate
        // and the field would never grow. The limit of 30 rounds ends the loop if the height stops
        // short of 90.
        w->addReceiverAddress(QStringLiteral("a.rather.long.recipient.name.%1@example.org").arg(i));
        // Only changes are noted, so a jump from 30 straight to 90 would leave {30, 90} and fail
        // below.
        if (seen.last() != to->height())
            seen << to->height();
    }
    QCOMPARE(seen, (QList<int>{30, 60, 90}));
    w->addReceiverAddress(QStringLiteral("one.more@example.org"));
    // Past three lines the height stays at 90 however many chips are added.
    QCOMPARE(to->height(), 90);
    QCOMPARE(cc->height(), 30);
    const int sum = to->height() + cc->height() + list(w, "listWidgetBCC")->height();
    // What the middle part needs besides the three fields. It is taken now and used again at the
    // end to check that the part shrinks along with its fields.
    const int marginsAndSubject = middle->height() - sum;

    // A narrower window needs more lines for the same chips; a wider one
    // fewer (the resize recomputes all three fields).
    w->addCCAddress(QStringLiteral("a.rather.long.recipient.name.x@example.org"));
    w->addCCAddress(QStringLiteral("a.rather.long.recipient.name.y@example.org"));
    // Kept from the wide layout for comparison. The check after the resize asks for "not smaller",
    // since the Cc chips may need the same number of lines at both widths.
    const int ccWide = cc->height();
    w->resize(600, 700);
    fieldsTest::settle();
    QVERIFY2(cc->height() >= ccWide, qPrintable(QString::number(cc->height())));

    // Deleting every chip with its button brings the field back to 30.
    while (to->count() > 1) {
        auto* chip = qobject_cast<WriteMailAddressItem*>(to->itemWidget(to->item(0)));
        QVERIFY(chip);
        // The first row is clicked each time, so the rows behind it move up and the loop ends when
        // only the entry is left.
        QTest::mouseClick(chip->findChild<QPushButton*>(QStringLiteral("pushButtonDelete")), Qt::LeftButton);
    }
    QCOMPARE(to->height(), 30);
    // To and Bcc are back at one line each, while Cc keeps whatever height its two chips need at
    // the new width.
    QCOMPARE(middle->height(), marginsAndSubject + 30 + cc->height() + 30);
}

// ---- completion

void tst_WriteMailRecipients::completionFromTheContacts()
{
    WriteMail* w = open();
    QLineEdit* to = entry(w, QStringLiteral("lineEditReceiver"));
    QCompleter* completer = to->completer();
    QVERIFY(completer);
    // All three entries share one completer, so a change of its prefix or model reaches every
    // field.
    QCOMPARE(entry(w, QStringLiteral("lineEditCC"))->completer(), completer);
    QCOMPARE(entry(w, QStringLiteral("lineEditBCC"))->completer(), completer);
    // Watches the model while the test uses it and reports any breach of the item model rules as a
    // test failure.
    QAbstractItemModelTester tester(completer->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);

    QStringList all;
    for (int r = 0; r < completer->model()->rowCount(); ++r)
        all << completer->model()->index(r, 0).data().toString();
    // The reverse of the stored order. A contact without a name is shown as the plain address,
    // without brackets.
    QCOMPARE(all, (QStringList{"ANA<ana@example.org>", "Nana<nana@example.org>", "bare@example.org",
                               "Zhang San<zs@example.org>"}));

    // The prefix may match anywhere and in any case: "aNa" is found in "ANA<" and inside "Nana<",
    // but not in the other two entries.
    completer->setCompletionPrefix(QStringLiteral("aNa"));
    QAbstractItemModelTester completionTester(completer->completionModel(),
                                              QAbstractItemModelTester::FailureReportingMode::QtTest);
    QStringList proposed;
    for (int r = 0; r < completer->completionCount(); ++r) {
        completer->setCurrentRow(r);
        proposed << completer->currentCompletion();
    }
    QCOMPARE(proposed, (QStringList{"ANA<ana@example.org>", "Nana<nana@example.org>"}));

    completer->setCompletionPrefix(QStringLiteral("SAN<"));
    QCOMPARE(completer->completionCount(), 1);
}

void tst_WriteMailRecipients::completerChoiceMakesAChip()
{
    WriteMail* w = open();
    QLineEdit* cc = entry(w, QStringLiteral("lineEditCC"));
    cc->setFocus();
    cc->setText(QStringLiteral("nan"));
    QCompleter* completer = cc->completer();
    QVERIFY(completer);
    // The completer is shared, so it has to be told which line it currently serves; the chosen
    // address must then go to Cc and leave To empty.
    completer->setWidget(cc);
    // Raises the signal by name as if a popup entry had been chosen. The QString argument picks
    // this overload over the one that takes a model index.
    QVERIFY(QMetaObject::invokeMethod(completer, "activated", Q_ARG(QString, QStringLiteral("Nana<nana@example.org>"))));
    QCOMPARE(WriteMail::getAddressesOfList(list(w, "listWidgetCC")), QStringList{"Nana<nana@example.org>"});
    QCOMPARE(WriteMail::getAddressesOfList(list(w, "listWidgetReceiver")), QStringList{});
    // The line's own completion handler wrote the choice in; the chip took
    // it out again.
    QCOMPARE(cc->text(), QString());
}

void tst_WriteMailRecipients::senderWithoutContactsDropsCompletion()
{
    WriteMail* w = open();
    QVERIFY(entry(w, QStringLiteral("lineEditReceiver"))->completer());
    // omar has an account but no contacts, so all three lines must lose their completer; going
    // back to anna must bring it back.
    w->slotComboBoxNewMessageSenderTextChanged(omar);
    for (const QString& name : {QStringLiteral("lineEditReceiver"), QStringLiteral("lineEditCC"),
                                QStringLiteral("lineEditBCC")})
        QVERIFY2(!entry(w, name)->completer(), qPrintable(name));
    w->slotComboBoxNewMessageSenderTextChanged(anna);
    QVERIFY(entry(w, QStringLiteral("lineEditBCC"))->completer());
}

// ---- the picker buttons

void tst_WriteMailRecipients::pickerEntriesGoToTheirField_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("chips");
    // A name with a comma arrives in quotes, so the comma can't split the entry. A contact without
    // a name arrives in brackets, unlike in completion, where it is plain.
    const QStringList picked{"\"Doe, Jane\"<doe@example.org>", "<bare@example.org>"};
    QTest::newRow("To") << "pushButtonReceiver" << "listWidgetReceiver" << picked;
    QTest::newRow("Cc") << "pushButtonCC" << "listWidgetCC" << picked;
    QTest::newRow("Bcc") << "pushButtonBCC" << "listWidgetBCC" << picked;
}

void tst_WriteMailRecipients::pickerEntriesGoToTheirField()
{
    QFETCH(QString, button);
    QFETCH(QString, field);
    QFETCH(QStringList, chips);
    // Added for each data row and deleted again at the end of it, so the contacts don't pile up
    // over the three rows.
    fieldsTest::addContacts(omar, {{QStringLiteral("Doe, Jane"), QStringLiteral("doe@example.org"), {}},
                                   {QString(), QStringLiteral("bare@example.org"), {}}});
    WriteMail* w = open(omar);
    int asked = 0;
    DialogRunner::setAnswerer([&asked](QDialog* d) {
        ++asked;
        auto* picker = qobject_cast<contactSelection*>(d);
        if (!picker)
            return int(QDialog::Rejected);
        // The signed-in accounts' first one is shown; pick omar's contacts.
        auto* tree = picker->findChild<QTreeWidget*>(QStringLiteral("treeWidgetUserAccount"));
        picker->slotTreeWidgetUserAccountItemClicked(tree->topLevelItem(1), 0);
        auto* view = picker->findChild<QTableView*>(QStringLiteral("tableViewContactInfo"));
        view->selectAll();
        picker->slotPushButtonConfirmClicked();
        // The result is read before the picker is deleted, because the dialog can't be asked
        // afterwards.
        const int result = picker->result();
        delete picker;
        return result;
    });
    QTest::mouseClick(w->findChild<QPushButton*>(button), Qt::LeftButton);
    QCOMPARE(asked, 1);
    QStringList got = WriteMail::getAddressesOfList(list(w, qPrintable(field)));
    // Both lists are sorted, so the test doesn't depend on the order in which the picker hands
    // over its selection.
    got.sort();
    QStringList want = chips;
    want.sort();
    QCOMPARE(got, want);

    // A cancelled picker adds nothing.
    DialogRunner::setAnswerer([](QDialog* d) {
        delete d;
        return int(QDialog::Rejected);
    });
    QTest::mouseClick(w->findChild<QPushButton*>(button), Qt::LeftButton);
    // The same window still holds the chips of the first round, so the count must be unchanged
    // rather than zero.
    QCOMPARE(WriteMail::getAddressesOfList(list(w, qPrintable(field))).size(), chips.size());
    execOnFile(operateDB::storeFilePath(omar), QStringLiteral("DELETE FROM contactInfoTable"));
}

void tst_WriteMailRecipients::chipDeleteAndMenuAction()
{
    WriteMail* w = open();
    QListWidget* bcc = list(w, "listWidgetBCC");
    // One string with semicolons gives three separate chips here.
    w->addBCCAddresses(QStringLiteral("a@example.org;b@example.org;c@example.org"));
    QCOMPARE(WriteMail::getAddressesOfList(bcc).size(), 3);

    // Row 1 is the middle chip, so removing the first or the last one by mistake would show in the
    // comparison below.
    auto* chipB = qobject_cast<WriteMailAddressItem*>(bcc->itemWidget(bcc->item(1)));
    QVERIFY(chipB);
    QSignalSpy spy(chipB, &WriteMailAddressItem::signalDeleteButtonClicked);
    QTest::mouseClick(chipB->findChild<QPushButton*>(QStringLiteral("pushButtonDelete")), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(WriteMail::getAddressesOfList(bcc), (QStringList{"a@example.org", "c@example.org"}));

    // The menu's action removes the current row of its own field ...
    bcc->setCurrentRow(0);
    // Gives To a current row as well, so the Bcc action has to pick its own list and not just any
    // list with a current row.
    list(w, "listWidgetReceiver")->setCurrentRow(0);
    w->slotActionDeleteBCCEmailAddressClicked();
    QCOMPARE(WriteMail::getAddressesOfList(bcc), QStringList{"c@example.org"});
    // ... never the entry row.
    bcc->setCurrentRow(bcc->count() - 1);
    w->slotActionDeleteBCCEmailAddressClicked();
    QCOMPARE(bcc->count(), 2);
    QVERIFY(qobject_cast<QLineEdit*>(bcc->itemWidget(bcc->item(1))));
}

QTEST_MAIN(tst_WriteMailRecipients)
#include "tst_writeMailRecipients.moc"
