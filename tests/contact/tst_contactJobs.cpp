// The contacts page's jobs and the actions behind them, offscreen with
// recorded workers: the fetches of every account when the page is shown
// (a running key refused), the edit page's checks and what Save stores,
// sends and shows (a name of blanks keeps the address's user part), a
// change that waits for a running change of the same contact, the two
// delete actions (the ids taken before the box, a fetch that reloads the
// list while the box is open), the failure notice, the selection kept over
// a fetch and no reload for another account, the edit page kept over one,
// the add dialog's fetch, and the teardown's bound.

#include "contactPageSupport.h"

#include "common/logCapture.h"
#include "contact/NewContact.h"
#include "mail/mailpage/MailInfoForm.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace contactTest;

// One Bench serves the whole class, and init() reopens the page before each data row, so a case
// starts with the owner's list shown and two unreported fetches. The checks rely on the jobs'
// keys: the account followed by "0" for a fetch, by the new address for a change, and by the
// joined ids for a delete.
class tst_ContactJobs : public QObject
{
    Q_OBJECT
    Bench bench;

    QStringList shown() const { return texts(bench.view()->model()); }
    // Takes the user's whole path from the row to Save. The row is found by how its text starts,
    // so "Zoe" still finds the contact after it was renamed to "Zoe A", and edits can follow one
    // another.
    void edit(const QString& row, const QString& name, const QString& mail)
    {
        bench.click(row);
        bench.page->slotPushButtonPageDetailedInfoEditClicked();
        bench.part<QLineEdit>("lineEditPageEditUserName")->setText(name);
        bench.part<QLineEdit>("lineEditPageEditMailAddress")->setText(mail);
        bench.page->slotPushButtonPageEditSaveClicked();
    }

private slots:
    void initTestCase() { QVERIFY(bench.setUp()); }
    void cleanupTestCase() { bench.tearDown(); }
    // A failure here keeps the case itself from running, so the cases can take an open page for
    // granted.
    void init() { QVERIFY(bench.open()); }

    void showingThePageFetchesEveryAccount();
    void editPageTakesTheRow();
    void saveChecks_data();
    void saveChecks();
    void save_data();
    void save();
    void changeWaitsForTheRunningChange();
    void changeWithARunningKeyWaits();
    void failedChangeOrDeleteIsToldOnce_data();
    void failedChangeOrDeleteIsToldOnce();
    void deleteThreeSelected();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void deleteSurvivesAReloadDuringTheBox();
    void editPageDeleteTakesItsContact();
    void fetchKeepsTheSelection();
    void fetchOfAnotherAccountOrFailedLeavesTheList_data();
    void fetchOfAnotherAccountOrFailedLeavesTheList();
    void fetchKeepsTheEditPage();
    void addFetchesAfterAccept_data();
    void addFetchesAfterAccept();
    void teardownWaitsWithinItsBound();
};

void tst_ContactJobs::showingThePageFetchesEveryAccount()
{
    // init() has already shown the page, so the fetches exist before this case does anything.
    QCOMPARE(bench.factory.count(ContactActionFetch), 2);
    QCOMPARE(bench.page->runningJobKeys(), (QStringList{kOwner + "0", kSecond + "0"}));
    QVERIFY(bench.factory.parentsGiven);
    QCOMPARE(bench.factory.last(ContactActionFetch, kOwner)->objectName(), kOwner + "0");
    QVERIFY(bench.factory.last(ContactActionFetch, kOwner)->wait(2000));   // it was started

    // Shown again while both run: nothing new, and said so.
    LogCapture log;
    // The showing tries both accounts and the direct call tries the owner once more. That makes
    // two refusals for the owner, which is the 2 expected of the log.
    bench.page->slotTreeWidgetItemClicked();
    bench.page->slotGetContactsFromServerd(kOwner);
    QCOMPARE(bench.factory.count(ContactActionFetch), 2);
    QCOMPARE(log.count("contacts is getting:" + kOwner), 2);

    // One ends: the next showing fetches that account again.
    bench.factory.last(ContactActionFetch, kSecond)->finish(resultSuccess);
    // The key is free as soon as finish() returns, since the page handles the report within the
    // call.
    QCOMPARE(bench.page->runningJobKeys(), QStringList{kOwner + "0"});
    bench.page->slotTreeWidgetItemClicked();
    // Three and not four: the owner's fetch still holds its key, so the showing adds one for the
    // second account alone. The finished job is still counted.
    QCOMPARE(bench.factory.count(ContactActionFetch), 3);
    QCOMPARE(bench.factory.last(ContactActionFetch)->account, kSecond);
}

void tst_ContactJobs::editPageTakesTheRow()
{
    bench.click("Zoe");
    bench.page->slotPushButtonPageDetailedInfoEditClicked();
    QCOMPARE(bench.pageShown(), QStringLiteral("pageEdit"));
    QCOMPARE(bench.part<QLineEdit>("lineEditPageEditUserName")->text(), QStringLiteral("Zoe"));
    QCOMPARE(bench.part<QLineEdit>("lineEditPageEditMailAddress")->text(), QStringLiteral("zoe@tavix.test"));
    auto* detail = bench.part<QPushButton>("pushButtonPageDetailedPortrait");
    auto* portrait = bench.part<QPushButton>("pushButtonPageEditPortrait");
    // The portrait button carries the first two letters of the name, and its style has to match
    // the one on the details page, so the picture does not change on the way to editing.
    QCOMPARE(portrait->text(), QStringLiteral("Zo"));
    QCOMPARE(portrait->styleSheet(), detail->styleSheet());
    // Cancel goes back to the details and stores nothing.
    bench.part<QLineEdit>("lineEditPageEditUserName")->setText("Changed");
    // The changed name is still in the field at this point, so the store check below shows that
    // Cancel dropped it.
    bench.page->slotPushButtonPageEditCancelClicked();
    QCOMPARE(bench.pageShown(), QStringLiteral("pageDetailed"));
    QCOMPARE(storedContact(kOwner, "11").value("friendnickname").toString(), QStringLiteral("Zoe"));
    QCOMPARE(bench.factory.count(ContactActionChange), 0);
}

void tst_ContactJobs::saveChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mail");
    // These are truly empty fields. A name made of blanks is accepted and has its own row in
    // save_data().
    QTest::newRow("empty name") << "" << "zoe@tavix.test";
    QTest::newRow("empty address") << "Zoe" << "";
}

void tst_ContactJobs::saveChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, mail);
    edit("Zoe", name, mail);
    // The page stays on the edit form, so what was typed is not lost.
    QCOMPARE(bench.pageShown(), QStringLiteral("pageEdit"));
    const QList<MsgBox*> boxes = visibleBoxes();
    QCOMPARE(boxes.size(), 1);
    // The notice is shown without blocking, so it appears among the visible boxes and not in
    // bench.dialogs.
    QVERIFY(!boxes.first()->isModal());
    QCOMPARE(boxText(boxes.first()), ContactInfoForm::tr("msg_content_accountOrMailError", "msgContentAccountOrMailError"));
    // The check has to come before both the sending and the storing: no job was made, and the
    // store still has the old address.
    QCOMPARE(bench.factory.count(ContactActionChange), 0);
    QCOMPARE(storedContact(kOwner, "11").value("friendmail").toString(), QStringLiteral("zoe@tavix.test"));
}

void tst_ContactJobs::save_data()
{
    // `row` is the start of the text of the row to edit, and `id` the contact expected behind it.
    // `name` and `mail` are what is typed, and the remaining columns are what the store must hold
    // afterwards.
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mail");
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QString>("pinyin");
    QTest::addColumn<QString>("portrait");
    QTest::newRow("new name and address") << "Zoe" << "11" << "Zoe Martin" << "zoe.martin@example.fr"
                                          << "Zoe Martin" << "zoe martin" << "";
    // Both fields lose their outer blanks before they are used, so neither the stored name, its
    // pinyin nor the job's key contains them.
    QTest::newRow("blanks trimmed") << "Anna" << "13" << "  Anna B.  " << " anna@example.org " << "Anna B."
                                    << "anna b." << "";
    // The pinyin of this name is joined without a space, while a Latin name keeps its own, as "zoe
    // martin" above does.
    QTest::newRow("Chinese name") << "Lena" << "16" << QString::fromUtf8("\xe5\x90\xb4\xe4\xb8\xbd")
                                  << "lena@example.net" << QString::fromUtf8("\xe5\x90\xb4\xe4\xb8\xbd") << "wuli" << "";
    // Overturns the list's "stored nickname becomes empty": the store and
    // the row keep what the server is sent, the address's user part.
    QTest::newRow("name of blanks keeps the user part") << "Zoe" << "11" << "   " << "zoe@tavix.test" << "zoe"
                                                        << "zoe" << "";
    // The picture follows from the new address. The fixture stores an empty portrait for this
    // contact, so a path found afterwards was put there by Save.
    QTest::newRow("a known sender keeps its picture") << "Smith" << "20" << "Bank" << "info@icbc.com.cn" << "Bank"
                                                      << "bank" << ":/Skin/officialAccounts/icbc.png";
}

void tst_ContactJobs::save()
{
    QFETCH(QString, row);
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(QString, mail);
    QFETCH(QString, storedName);
    QFETCH(QString, pinyin);
    QFETCH(QString, portrait);
    edit(row, name, mail);
    QVERIFY(visibleBoxes().isEmpty());
    QCOMPARE(bench.pageShown(), QStringLiteral("pageDetailed"));
    const QString trimmedMail = mail.trimmed();
    // The change job has not reported anything yet, so this shows that Save writes the store at
    // once and does not wait for the server.
    const QVariantMap stored = storedContact(kOwner, id);
    QCOMPARE(stored.value("friendnickname").toString(), storedName);
    QCOMPARE(stored.value("friendmail").toString(), trimmedMail);
    QCOMPARE(stored.value("friendnamepinyin").toString(), pinyin);
    QCOMPARE(stored.value("portrait").toString(), portrait);
    FakeContactJob* job = bench.factory.last(ContactActionChange);
    QVERIFY(job);
    QCOMPARE(job->account, kOwner);
    // The key is built from the new, trimmed address and not from the one the contact had before.
    QCOMPARE(job->objectName(), kOwner + trimmedMail);
    QCOMPARE(job->modify, (QStringList{id, storedName, trimmedMail}));
    // The row keeps its place until the next load, with the new text.
    QCOMPARE(bench.view()->currentIndex().data().toString(), storedName + "\n" + trimmedMail);
    // The edited row must still carry the contact's id, as later edits and deletes find the
    // contact by it.
    QCOMPARE(bench.view()->currentIndex().data(ContactInfoForm::dataIdRole).toString(), id);
    QCOMPARE(bench.part<QLabel>("labelPageDetailedName")->text(), storedName);
    QCOMPARE(bench.part<QLabel>("labelPageDetailedMailAddress")->text(), trimmedMail);
}

void tst_ContactJobs::changeWaitsForTheRunningChange()
{
    // The first edit starts a job at once. The second has to wait for it, and the third takes the
    // second's place, so "Zoe B" is not sent at all.
    edit("Zoe", "Zoe A", "a@example.org");
    edit("Zoe", "Zoe B", "b@example.org");
    edit("Zoe", "Zoe C", "c@example.org");
    // One change per contact at a time; the latest waits, in place of the second.
    QCOMPARE(bench.factory.count(ContactActionChange), 1);
    // One and not two, because a contact has room for a single waiting change.
    QCOMPARE(bench.page->waitingChangeCount(), 1);
    QCOMPARE(bench.factory.last(ContactActionChange)->modify, (QStringList{"11", "Zoe A", "a@example.org"}));
    // Another contact's change does not wait.
    edit("Anna", "Anna", "anna@example.org");
    // Anna has another id and another address, so neither the contact nor the key is busy.
    QCOMPARE(bench.factory.count(ContactActionChange), 2);

    // The list now holds two fetches, Zoe's change and Anna's, which makes Zoe's the last but one.
    FakeContactJob* first = bench.factory.jobs.at(bench.factory.jobs.size() - 2);
    QCOMPARE(first->modify.first(), QStringLiteral("11"));
    first->finish(resultSuccess);
    // The waiting change is started while the first one's end is being handled, so it is there
    // when finish() returns.
    QCOMPARE(bench.factory.count(ContactActionChange), 3);
    FakeContactJob* latest = bench.factory.last(ContactActionChange);
    QCOMPARE(latest->modify, (QStringList{"11", "Zoe C", "c@example.org"}));
    // The key comes from the address that is now sent, not from the one the finished job had.
    QCOMPARE(latest->objectName(), kOwner + "c@example.org");
    QCOMPARE(bench.page->waitingChangeCount(), 0);
    // The store and the row hold the latest edit all along.
    QCOMPARE(storedContact(kOwner, "11").value("friendmail").toString(), QStringLiteral("c@example.org"));
}

void tst_ContactJobs::changeWithARunningKeyWaits()
{
    // Two contacts given the same address: the same key, so the second waits.
    edit("Zoe", "Zoe", "same@example.org");
    edit("Anna", "Anna", "same@example.org");
    QCOMPARE(bench.factory.count(ContactActionChange), 1);
    QCOMPARE(bench.page->waitingChangeCount(), 1);
    FakeContactJob* first = bench.factory.last(ContactActionChange);
    // An error frees the key just as a success does; otherwise the waiting change would be stuck
    // behind a failed one.
    first->finish(QString::fromLatin1(resultError));
    QCOMPARE(bench.factory.jobs.size(), 4);   // two fetches, two changes
    QCOMPARE(bench.factory.last(ContactActionChange)->modify, (QStringList{"13", "Anna", "same@example.org"}));
    QCOMPARE(bench.page->waitingChangeCount(), 0);
}

void tst_ContactJobs::failedChangeOrDeleteIsToldOnce_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("told");
    QTest::newRow("change error") << int(ContactActionChange) << QString::fromLatin1(resultError) << true;
    QTest::newRow("delete error") << int(ContactActionDelete) << QString::fromLatin1(resultError) << true;
    QTest::newRow("change success") << int(ContactActionChange) << resultSuccess << false;
    // A failed fetch stays silent, because the user did not ask for a change that could now be
    // lost.
    QTest::newRow("fetch error") << int(ContactActionFetch) << QString::fromLatin1(resultError) << false;
}

void tst_ContactJobs::failedChangeOrDeleteIsToldOnce()
{
    QFETCH(int, action);
    QFETCH(QString, result);
    QFETCH(bool, told);
    QList<FakeContactJob*> jobs;
    // The two jobs concern different contacts with different keys. Otherwise the second would wait
    // and there would be no second job to fail.
    if (action == ContactActionChange) {
        edit("Zoe", "Zoe", "z1@example.org");
        edit("Anna", "Anna", "a1@example.org");
        jobs << bench.factory.jobs.at(bench.factory.jobs.size() - 2) << bench.factory.last(ContactActionChange);
    } else if (action == ContactActionDelete) {
        bench.select({"Zoe"});
        // No answer is set, so the question is accepted and the delete job starts.
        bench.page->slotToolButtonContactFormMenuDeleteClicked();
        bench.select({"Anna"});
        bench.page->slotToolButtonContactFormMenuDeleteClicked();
        jobs << bench.factory.jobs.at(bench.factory.jobs.size() - 2) << bench.factory.last(ContactActionDelete);
    } else {
        // These are the two fetches that init() left open.
        jobs << bench.factory.last(ContactActionFetch, kOwner) << bench.factory.last(ContactActionFetch, kSecond);
    }
    QCOMPARE(jobs.size(), 2);
    for (FakeContactJob* job : jobs) {
        QVERIFY(job && job->action == action);
        // Both jobs report before the boxes are counted, so the second failure arrives while the
        // first one's notice is still open.
        job->finish(result);
    }
    const QList<MsgBox*> boxes = visibleBoxes();
    // Two failures, one box: an open notice keeps the next failure from adding another.
    QCOMPARE(boxes.size(), told ? 1 : 0);
    if (!told)
        return;
    QVERIFY(!boxes.first()->isModal());
    QCOMPARE(boxText(boxes.first()),
             action == ContactActionDelete
                 ? ContactInfoForm::tr("msg_content_deleteContactFailed", "msgContentDeleteContactFailed")
                 : ContactInfoForm::tr("msg_content_updateContactFailed", "msgContentUpdateContactFailed"));
    // Closed, the next failure is told again.
    closeAll<MsgBox>();
    // The earlier box has been closed and its deletion carried out, so nothing may hold the new
    // notice back.
    edit("Lena", "Lena", "l2@example.org");
    bench.factory.last(ContactActionChange)->finish(QString::fromLatin1(resultError));
    QCOMPARE(visibleBoxes().size(), 1);
}

void tst_ContactJobs::deleteThreeSelected()
{
    // "L" is the group row and "Lena" the contact under it, so four rows are selected but three
    // contacts.
    bench.select({"Zoe", "Anna", "L", "Lena"});
    bench.page->slotToolButtonContactFormMenuDeleteClicked();
    QCOMPARE(bench.dialogs, QStringList{"MsgBox"});
    // Letter rows are skipped; the ids last row first.
    FakeContactJob* job = bench.factory.last(ContactActionDelete);
    QVERIFY(job);
    QCOMPARE(bench.factory.count(ContactActionDelete), 1);
    // In the list Anna stands above Lena and Lena above Zoe. Taken from the bottom up, that gives
    // 11, 16, 13.
    QCOMPARE(job->deleteList, (QStringList{"11", "16", "13"}));
    // The key joins the ids with commas in the same order as the list that is sent.
    QCOMPARE(job->objectName(), kOwner + "11,16,13");
    QCOMPARE(job->account, kOwner);
    QStringList ids;
    for (const QVariantMap& row : storedContacts(kOwner))
        ids << row.value("dataid").toString();
    QCOMPARE(ids, (QStringList{"12", "14", "15", "17", "18", "19", "20"}));
    QStringList expected = ownerListTexts(others());
    // Group A goes with Anna, its one contact. L and Z stay, because 15 and 12 are still under
    // them.
    for (const QString& t : {QString("A"), QString("Anna Berg\nanna@example.org"), QString("Lena Wu\nlena@example.net"),
                             QString("Zoe\nzoe@tavix.test")})
        expected.removeOne(t);
    QCOMPARE(shown(), expected);
    // The details page would otherwise go on showing a contact that is no longer there.
    QCOMPARE(bench.pageShown(), QStringLiteral("pageBlank"));
}

void tst_ContactJobs::deleteAsksFirst_data()
{
    QTest::addColumn<QStringList>("selection");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::newRow("nothing selected") << QStringList{} << int(QDialog::Accepted) << false;
    QTest::newRow("one letter row") << QStringList{"A"} << int(QDialog::Accepted) << false;
    // Two group rows are enough for the question to be asked, though no contact is among them.
    // Accepting it must still start no job and remove nothing.
    QTest::newRow("two letter rows") << QStringList{"A", "L"} << int(QDialog::Accepted) << true;
    QTest::newRow("refused") << QStringList{"Zoe"} << int(QDialog::Rejected) << true;
}

void tst_ContactJobs::deleteAsksFirst()
{
    QFETCH(QStringList, selection);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    bench.select(selection);
    bench.answer = [answer](QDialog*) { return answer; };
    bench.page->slotToolButtonContactFormMenuDeleteClicked();
    // The box recorded here is the question; the tip is shown without DialogRunner and is looked
    // for among the visible boxes.
    QCOMPARE(bench.dialogs.size(), asked ? 1 : 0);
    // Without a contact chosen: the tip, not the question.
    if (!asked) {
        QCOMPARE(visibleBoxes().size(), 1);
        QCOMPARE(boxText(visibleBoxes().first()), ContactInfoForm::tr("msg_content_selectRecord", "msgContentSelectRecord"));
    }
    // Holds for the four rows alike, refused, accepted without a contact or not asked: no job, the
    // same store, the same list.
    QCOMPARE(bench.factory.count(ContactActionDelete), 0);
    QCOMPARE(storedContacts(kOwner).size(), ownerContacts().size());
    QCOMPARE(shown(), ownerListTexts(others()));
}

void tst_ContactJobs::deleteSurvivesAReloadDuringTheBox()
{
    bench.select({"Zoe", "Anna"});
    // While the box is open the owner's fetch ends and brings a contact
    // that sorts first: the list is loaded again and the selection gone.
    bench.answer = [this](QDialog*) {
        QList<Contact> more = ownerContacts();
        // Aaron comes in above Anna and moves her from row 1 to row 2. Row numbers kept from
        // before the box would now point at other rows.
        more << Contact{"30", "Aaron", "aaron@example.org"};
        writeContacts(kOwner, more);
        // The job itself writes nothing, so the store was changed first; the report makes the page
        // load it again.
        bench.factory.last(ContactActionFetch, kOwner)->finish(resultSuccess);
        // QVERIFY leaves its function with a plain return, which does not compile in a lambda that
        // returns int, so it gets a small one of its own.
        [&] { QVERIFY(bench.view()->selectionModel()->selectedIndexes().isEmpty()); }();
        return int(QDialog::Accepted);
    };
    bench.page->slotToolButtonContactFormMenuDeleteClicked();
    // These are the ids that were selected when the action began, though the selection is gone by
    // the time the box is accepted.
    QCOMPARE(bench.factory.last(ContactActionDelete)->deleteList, (QStringList{"11", "13"}));
    QStringList ids;
    for (const QVariantMap& row : storedContacts(kOwner))
        ids << row.value("dataid").toString();
    QVERIFY(ids.contains("30"));
    QVERIFY(!ids.contains("11") && !ids.contains("13"));
    const QStringList list = shown();
    QVERIFY(list.contains("Aaron\naaron@example.org"));
    QVERIFY(list.contains("A"));   // Aaron keeps the group
    QVERIFY(!list.contains("Anna Berg\nanna@example.org"));
    QVERIFY(!list.contains("Zoe\nzoe@tavix.test"));
    // One contact came and two went, and no group row changed: 16 + 1 - 2 = 15.
    QCOMPARE(list.size(), ownerListTexts(others()).size() - 1);
}

void tst_ContactJobs::editPageDeleteTakesItsContact()
{
    bench.click("Lena");
    bench.page->slotPushButtonPageDetailedInfoEditClicked();
    // A reload during the box leaves another row current.
    bench.answer = [this](QDialog*) {
        // The reload and the click both happen inside the box, so when it is accepted the current
        // row is Zoe's and no longer Lena's.
        bench.factory.last(ContactActionFetch, kOwner)->finish(resultSuccess);
        bench.click("Zoe");
        return int(QDialog::Accepted);
    };
    bench.page->slotPushButtonPageEditDeleteClicked();
    // The delete goes by the contact that the edit page was opened for. Going by the current row
    // would have removed 11.
    QCOMPARE(bench.factory.last(ContactActionDelete)->deleteList, QStringList{"16"});
    QCOMPARE(bench.factory.last(ContactActionDelete)->objectName(), kOwner + "16");
    QVERIFY(storedContact(kOwner, "16").isEmpty());
    QVERIFY(!storedContact(kOwner, "11").isEmpty());
    QVERIFY(shown().contains("Zoe\nzoe@tavix.test"));
    QVERIFY(!shown().contains("Lena Wu\nlena@example.net"));
    // The edit page belonged to a contact that is now gone, so it must not stay open.
    QCOMPARE(bench.pageShown(), QStringLiteral("pageBlank"));
}

void tst_ContactJobs::fetchKeepsTheSelection()
{
    bench.click("Zoe");
    // The fetch moved Zoe down the list and renamed her.
    QList<Contact> more = ownerContacts();
    // The first fixture contact is Zoe. The new name still starts with "Zoe" and keeps her last in
    // group Z, so the row count below depends on the two newcomers alone.
    more[0].nick = "Zoe M";
    more << Contact{"31", "Aaron", "aaron@example.org"} << Contact{"32", "Bert", "bert@example.org"};
    QVERIFY(writeContacts(kOwner, more));
    // Taken before the report, since finish() reloads the list before it returns.
    const int before = bench.view()->currentIndex().row();
    bench.factory.last(ContactActionFetch, kOwner)->finish(resultSuccess);
    QCOMPARE(bench.view()->currentIndex().data(ContactInfoForm::dataIdRole).toString(), QStringLiteral("11"));
    // Aaron joins the A group, which adds one row. Bert needs a new B row as well as his own,
    // which adds two more.
    QCOMPARE(bench.view()->currentIndex().row(), before + 3);
    QCOMPARE(bench.pageShown(), QStringLiteral("pageDetailed"));
    // The open details are filled again from the loaded row and do not keep the old name.
    QCOMPARE(bench.part<QLabel>("labelPageDetailedName")->text(), QStringLiteral("Zoe M"));
}

void tst_ContactJobs::fetchOfAnotherAccountOrFailedLeavesTheList_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("result");
    QTest::newRow("another account") << kSecond << resultSuccess;
    QTest::newRow("error") << kOwner << QString::fromLatin1(resultError);
    // A result other than success must not reload the list either, even when it is not the error
    // text.
    QTest::newRow("empty list") << kOwner << QStringLiteral("empty");
}

void tst_ContactJobs::fetchOfAnotherAccountOrFailedLeavesTheList()
{
    QFETCH(QString, account);
    QFETCH(QString, result);
    bench.click("Zoe");
    QList<Contact> more = ownerContacts();
    more << Contact{"31", "Aaron", "aaron@example.org"};
    // The store now differs from what is shown, so a reload would give itself away by showing
    // Aaron.
    QVERIFY(writeContacts(kOwner, more));
    bench.factory.last(ContactActionFetch, account)->finish(result);
    QCOMPARE(shown(), ownerListTexts(others()));
    QCOMPARE(bench.pageShown(), QStringLiteral("pageDetailed"));
    // The key is given back whatever the result, so the account can be fetched again.
    QVERIFY(!bench.page->runningJobKeys().contains(account + "0"));
}

void tst_ContactJobs::fetchKeepsTheEditPage()
{
    bench.click("Zoe");
    bench.page->slotPushButtonPageDetailedInfoEditClicked();
    bench.part<QLineEdit>("lineEditPageEditUserName")->setText("Zoe typed");
    QList<Contact> more = ownerContacts();
    more << Contact{"31", "Aaron", "aaron@example.org"};
    QVERIFY(writeContacts(kOwner, more));
    bench.factory.last(ContactActionFetch, kOwner)->finish(resultSuccess);
    // Shows that the list really was loaded again, so the edit page outlived a true reload.
    QVERIFY(shown().contains("Aaron\naaron@example.org"));
    QCOMPARE(bench.pageShown(), QStringLiteral("pageEdit"));
    // The half-typed name must survive; filling the form again from the store would bring back
    // "Zoe".
    QCOMPARE(bench.part<QLineEdit>("lineEditPageEditUserName")->text(), QStringLiteral("Zoe typed"));
    bench.page->slotPushButtonPageEditSaveClicked();
    QCOMPARE(storedContact(kOwner, "11").value("friendnickname").toString(), QStringLiteral("Zoe typed"));
    // After the reload Save still aims at the contact the edit began with, although its row has
    // moved.
    QCOMPARE(bench.factory.last(ContactActionChange)->modify.first(), QStringLiteral("11"));

    // A fetch that took the contact away: the edit page gives way.
    bench.click("Anna");
    // The owner's first fetch has ended above, so a new one is started for the report below to
    // come from.
    bench.page->slotGetContactsFromServerd(kOwner);
    bench.page->slotPushButtonPageDetailedInfoEditClicked();
    // Index 2 is Anna, after Zoe and contact 12.
    more.removeAt(2);
    QVERIFY(writeContacts(kOwner, more));
    bench.factory.last(ContactActionFetch, kOwner)->finish(resultSuccess);
    // There is no contact left to save to, so the page goes blank instead of keeping the form
    // open.
    QCOMPARE(bench.pageShown(), QStringLiteral("pageBlank"));
}

void tst_ContactJobs::addFetchesAfterAccept_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("accepted") << int(QDialog::Accepted);
    QTest::newRow("rejected") << int(QDialog::Rejected);
}

void tst_ContactJobs::addFetchesAfterAccept()
{
    QFETCH(int, answer);
    // Frees the owner's fetch key. While that fetch was running, the one expected after the dialog
    // would be refused and the count would not grow.
    bench.factory.last(ContactActionFetch, kOwner)->finish(resultSuccess);
    QString account;
    bench.answer = [&](QDialog* d) {
        // Read while the dialog exists, as the answerer has it deleted afterwards. It shows that
        // the dialog was made for the account whose list is shown.
        if (auto* dialog = qobject_cast<NewContact*>(d))
            account = dialog->account();
        return answer;
    };
    const int fetches = bench.factory.count(ContactActionFetch);
    bench.page->slotToolButtonContactFormMenuAddNewContactClicked();
    QCOMPARE(bench.dialogs, QStringList{"NewContact"});
    QCOMPARE(account, kOwner);
    // Accepting adds one fetch, to bring in the new contact; rejecting adds none.
    QCOMPARE(bench.factory.count(ContactActionFetch), fetches + (answer == QDialog::Accepted ? 1 : 0));
    if (answer == QDialog::Accepted)
        QCOMPARE(bench.factory.last(ContactActionFetch)->account, kOwner);
}

void tst_ContactJobs::teardownWaitsWithinItsBound()
{
    // The bound is the mail page's.
    QCOMPARE(ContactInfoForm::teardownBoundMs, MailInfoForm::teardownBoundMs);
    bench.factory.holdJobs = true;
    edit("Zoe", "Zoe", "z@example.org");
    // The flag is read when a job is made, so the change just started stays held while later jobs
    // would run through.
    bench.factory.holdJobs = false;
    // A guarded pointer, because the case has to see both that the job outlives the page and that
    // it goes in the end.
    QPointer<FakeContactJob> held = bench.factory.last(ContactActionChange);
    QVERIFY(held && held->isRunning());
    // Shortens the wait so the case takes a fraction of a second; the log text below names this
    // same figure.
    ContactInfoForm::setTeardownBoundForTests(200);
    LogCapture log;
    QElapsedTimer clock;
    clock.start();
    // The tester watches the page's model, so it has to go before the page does.
    bench.tester.reset();
    // The page is destroyed while the job is stuck in acquire(), which makes the teardown run into
    // its bound.
    bench.page.reset();
    const qint64 ms = clock.elapsed();
    // Put back before the first check that follows, because a failing check leaves the function
    // and the short bound would then stay for later pages.
    ContactInfoForm::setTeardownBoundForTests(0);
    // Ten times the bound, to leave room for a slow machine and still catch a teardown that waits
    // for the job without limit.
    QVERIFY2(ms < 2000, qPrintable(QString::number(ms)));
    QVERIFY(log.any("still running after 200 ms"));
    // Let go, not destroyed: it ends on its own and goes then.
    QVERIFY(held);
    // A job that was still the page's child would have been destroyed with it, and its destructor
    // waits for the run to end.
    QVERIFY(!held->parent());
    // The request was made, but a run blocked in acquire() does not look at it, which is why the
    // job is still there.
    QVERIFY(held->isInterruptionRequested());
    // One permit is enough for the single acquire() in run().
    held->release.release();
    QVERIFY(held->wait(2000));
    // The thread's end does not delete the object by itself. QTRY_VERIFY keeps events running
    // until the deferred deletion has happened, where a plain check would look too early.
    QTRY_VERIFY(!held);
}

QTEST_MAIN(tst_ContactJobs)
#include "tst_contactJobs.moc"
