// The contacts page end to end: the main window with its real pages, the
// real contact worker and the account-server fake. Showing page 1 lists the
// seeded contacts of every account; an edit and a delete land in the
// fake's state and stay after the next fetch; the new-contact dialog adds,
// closes and the contact appears after the fetch; a refused add keeps the
// dialog open with its box; a compose window opened by Write relays its
// send to the mail page, whose contact job adds the recipient.

#include "common/logCapture.h"
#include "servers/fakeControl.h"

#include "contact/ContactInfoForm.h"
#include "contact/NewContact.h"
#include "mail/mailpage/MailInfoForm.h"
#include "mail/mainwindow/MailClient.h"
#include "platform/trayAvailability.h"
#include "public/MsgBox.h"
#include "public/constants.h"
#include "public/dialogRunner.h"
#include "public/fontSubstitutes.h"
#include "public/installPaths.h"
#include "public/installSettings.h"
#include "public/jsonText.h"
#include "public/operateDB.h"
#include "public/windowFactory.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QResource>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

// The first account in loginAccount.txt. Its contacts are on view once the page is shown, while
// those of kSecond need a click on the second item of the account tree.
const QString kOwner = QStringLiteral("owner@tavix.test");
const QString kSecond = QStringLiteral("second@tavix.test");

// One contact record as the fake's seed takes it. The seed gives ids that differ across both
// accounts, so an id points at one contact only.
QJsonObject friendOf(const QString& account, const QString& id, const QString& nick, const QString& mail)
{
    return QJsonObject{{"dataId", id}, {"important", "0"}, {"friendNickName", nick}, {"friendMail", mail},
                       {"userMail", account}};
}

// Fetches the fake's state anew on each call, so a result is a snapshot from before any later job.
// A key absent at any level gives an empty array, so an unknown account looks the same as one
// without contacts.
QJsonArray serverFriends(const QString& account)
{
    return fakes::accountState().value("accounts").toObject().value(account).toObject().value("friends").toArray();
}

// Finds by exact address, case included, and takes the first match. No match gives an empty
// object, which the tests read through isEmpty() as "not on the server".
QJsonObject serverFriend(const QString& account, const QString& mail)
{
    for (const QJsonValue& f : serverFriends(account))
        if (f.toObject().value("friendMail").toString() == mail)
            return f.toObject();
    return {};
}

QStringList listTexts(QListView* view)
{
    QStringList out;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        out << view->model()->index(r, 0).data().toString();
    return out;
}

// A compose window standing in for the web-engine one.
class StandInCompose : public QWidget
{
    Q_OBJECT
signals:
    // Emitted by the test itself in place of a real send; the list holds bare addresses, without
    // nicknames.
    void signalSendMailOver(QString account, bool ok, QStringList recipients);
    void signalSendDraft(QString account, QString draftId, QString oldMailId);
public slots:
    void slotDraftMailIdChanged(QString, QString, QString) {}
};

// No mail servers here: the mail page's receivers and jobs are not made.
class BedFactory : public WindowFactory
{
public:
    // Guarded pointers, because each window deletes itself on close and its entry then turns null.
    // The list is not emptied between tests; a second test that opens a compose window has to
    // allow for that in its count.
    QList<QPointer<StandInCompose>> composes;
    QString receiver;
    ThreadPOP* createThreadPOP(QObject*) override { return nullptr; }
    ThreadIMAP* createThreadIMAP(QObject*) override { return nullptr; }
    ThreadPublic* createThreadPublic(const QString&, int, const QString&, const QString&, const QString&,
                                     QObject*) override
    {
        return nullptr;
    }
    QDialog* createCheckVersionDialog(QWidget*) override { return nullptr; }
    // Keeps the receiver text of the record for the test to compare and ignores the other
    // arguments. The window gets no parent, so it lives until it is closed.
    QWidget* createWriteMail(const QSqlRecord& mail, int, const QString&, const QString&, QWidget*) override
    {
        receiver = mail.value("receiver").toString();
        auto* w = new StandInCompose;
        w->setAttribute(Qt::WA_DeleteOnClose);
        composes << w;
        return w;
    }
};

} // namespace

// Drives a real MailClient against the fake, with init() giving each test fresh server contacts,
// emptied local stores and a new window. Actions start jobs that end only through the event loop,
// so a test calls idle() before it looks at the list or at the fake's state. Modal dialogs go
// through DialogRunner, whose answerer runs inside the click that opened them; the dialog is over
// when that click returns.
class tst_ContactsBed : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    // Declared before the window and so destroyed after it: WindowFactory holds a bare pointer to
    // this object while the window is alive.
    BedFactory factory;
    std::unique_ptr<MailClient> window;
    // Owned by the window, not by this pointer; it is valid from init() until the window is reset
    // in cleanup().
    ContactInfoForm* page = nullptr;

    // Looked up by object name on each call, so a renamed widget in the form gives null here. The
    // same holds for part(), which also needs the right widget type.
    QListView* view() const { return page->findChild<QListView*>("listViewContactFormContactList"); }
    template <class T>
    T* part(const char* name) const
    {
        return page->findChild<T*>(QLatin1String(name));
    }
    // Turns the event loop until the contacts page has no job left or the time is up. False means
    // that a job was still running at the end; jobs of the mail page are not seen here.
    bool idle(int ms = 20000) const
    {
        QElapsedTimer t;
        t.start();
        // The 20 ms cap brings control back to the loop, so the elapsed time is checked even while
        // events keep coming.
        while (!page->runningJobKeys().isEmpty() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // One more pass delivers what the last job's end has posted. The keys are then read again,
        // since that pass may have started another job.
        QCoreApplication::processEvents();
        return page->runningJobKeys().isEmpty();
    }
    void showPage()
    {
        // Emits what a click in the main menu would; index 1 is the contacts page. Calling
        // showPage() again while the page is already shown fetches again, which the edit test
        // relies on.
        emit window->mailPage()->signalWidgetMainMenuClicked(1);
        QVERIFY(idle());
    }
    // Takes the first row whose text begins with the given start. Headings are rows too, so a
    // start must be longer than one letter: "Zoe" passes over the heading "Z", while "Z" would
    // stop at it.
    void clickRow(const QString& start)
    {
        for (int r = 0; r < view()->model()->rowCount(); ++r) {
            const QModelIndex index = view()->model()->index(r, 0);
            if (index.data().toString().startsWith(start)) {
                // A signal emitted by hand does not move the current index as a mouse click would,
                // so it is set first. The tests read currentIndex() afterwards.
                view()->setCurrentIndex(index);
                emit view()->clicked(index);
                return;
            }
        }
        QFAIL(qPrintable("no row " + start));
    }
    // Runs the dialog as the user would: fills it, saves, waits for it to
    // end (or for `whileOpen` to close it); its result.
    int runDialog(QDialog* d, const QString& name, const QString& mail, const std::function<void(NewContact*)>& whileOpen)
    {
        // Guarded, because the dialog may delete itself while the loop below turns events. Another
        // kind of dialog is answered with Rejected.
        QPointer<NewContact> dialog = qobject_cast<NewContact*>(d);
        if (!dialog)
            return QDialog::Rejected;
        // Below both real results, Rejected being 0 and Accepted 1, so a negative value means "not
        // finished" and is also what a timeout returns.
        int result = -1;
        connect(dialog, &QDialog::finished, this, [&result](int r) { result = r; });
        dialog->show();
        dialog->findChild<QLineEdit*>("lineEditNewContactUserName")->setText(name);
        dialog->findChild<QLineEdit*>("lineEditNewContactMailAddress")->setText(mail);
        dialog->findChild<QPushButton*>("pushButtonNewContactSave")->click();
        QElapsedTimer t;
        t.start();
        while (result < 0 && t.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // Save starts the job within the click above, so an idle dialog that is still there
            // has had its answer. Without whileOpen a refused add would turn here for the full 20
            // seconds and return -1.
            if (dialog && !dialog->isBusy() && whileOpen) {
                whileOpen(dialog);
                // The callback may have closed or finished the dialog itself, hence both checks.
                // Cancel then ends it, and the loop leaves with result 0.
                if (dialog && result < 0)
                    dialog->findChild<QPushButton*>("pushButtonNewContactCancel")->click();
            }
        }
        return result;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!fakes::accountPort().isEmpty(), "run through ctest: the fake's info file is missing");
        QVERIFY(fakes::accountIsOwn());
        QVERIFY(dir.isValid());
        // Set before the account stores and the login list are made, all of which belong in the
        // temporary folder.
        appDataPath = dir.path();
        QDir().mkpath(dir.filePath("tmp"));
        installDialogFontSubstitutes();
        QResource::registerResource(installPath(QStringLiteral("image.dll")));
        platform::TrayAvailability::setAvailable(false);
        const QString ini = dir.filePath("installation.ini");
        // The ini names the fake's address as the server and has to be loaded before init() builds
        // a window that talks to it.
        QVERIFY(fakes::writeInstallationIni(ini, fakes::accountBase()));
        QVERIFY(InstallSettings::loadFromFile(ini));
        QVERIFY(operateDB().createAccountStore(kOwner, false));
        QVERIFY(operateDB().createAccountStore(kSecond, false));
        QFile list(dir.filePath("loginAccount.txt"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        // The order matters: the first line becomes the account shown at first, the second becomes
        // item 1 of the tree.
        list.write((kOwner + "\n" + kSecond + "\n").toUtf8());
        list.close();
        // In place before the first MailClient is built, so that its pages get their workers and
        // compose windows from this factory.
        WindowFactory::setInstance(&factory);
    }
    void cleanupTestCase()
    {
        window.reset();
        WindowFactory::setInstance(nullptr);
        DialogRunner::setAnswerer({});
    }
    void init()
    {
        // Reset comes before the seed, so that nothing an earlier test added or changed on the
        // server is left over.
        QVERIFY(fakes::accountReset());
        // Three contacts for the first account and one for the second. The counts in the tests
        // start from here: 2 after a delete, 4 after one add.
        QVERIFY(fakes::accountSeed(QJsonObject{
            {kOwner, QJsonObject{{"friends", QJsonArray{friendOf(kOwner, "1", "Anna Berg", "anna@example.org"),
                                                         friendOf(kOwner, "2", QString::fromUtf8("\xe6\x9d\x8e\xe9\x9b\xb7"),
                                                                  "li.lei@example.cn"),
                                                         friendOf(kOwner, "3", "Zoe", "zoe@example.org")}}}},
            {kSecond, QJsonObject{{"friends", QJsonArray{friendOf(kSecond, "4", "Bob", "bob@example.org")}}}}}));
        // The stores are made once for the whole run, so contacts fetched by one test would still
        // be listed in the next, and the first check for an empty list would depend on test order.
        for (const QString& a : {kOwner, kSecond})
            QVERIFY(operateDB().deleteContactFromLocalDB(a));
        window = std::make_unique<MailClient>(false, nullptr);
        window->resize(1290, 700);
        window->show();
        page = qobject_cast<ContactInfoForm*>(window->contactsPage());
        QVERIFY(page);
    }
    void cleanup()
    {
        window.reset();
        page = nullptr;
        // The answerers capture locals of their test by reference, so none may stay set once that
        // test has returned.
        DialogRunner::setAnswerer({});
        // Message boxes are windows of their own and can outlast the main window; one left open
        // would be picked up by the next test's search for boxes.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<MsgBox*>(w))
                w->close();
    }

    void showingThePageListsEveryAccount()
    {
        // Building the window alone lists nothing; the rows come with the first showing of the
        // page.
        QVERIFY(view()->model()->rowCount() == 0);
        showPage();
        auto* stack = window->findChild<QStackedWidget*>("stackedWidgetMainWindow");
        QCOMPARE(stack->currentWidget(), page);
        // Each contact stands under the letter of its nickname, and a nickname in Chinese
        // characters is filed under a Latin letter, here L. Only letters that have contacts get a
        // heading.
        QCOMPARE(listTexts(view()),
                 (QStringList{"A", "Anna Berg\nanna@example.org", "L",
                              QString::fromUtf8("\xe6\x9d\x8e\xe9\x9b\xb7") + "\nli.lei@example.cn", "Z",
                              "Zoe\nzoe@example.org"}));
        auto* tree = part<QTreeWidget>("treeWidgetContactFormMailAccount");
        emit tree->itemClicked(tree->topLevelItem(1), 0);
        // Compared with no wait after the click, so the one fetch by showPage() must already have
        // brought the second account's contacts.
        QCOMPARE(listTexts(view()), (QStringList{"B", "Bob\nbob@example.org"}));
    }

    void editAndDeleteLandOnTheServer()
    {
        showPage();
        clickRow("Zoe");
        page->slotPushButtonPageDetailedInfoEditClicked();
        part<QLineEdit>("lineEditPageEditUserName")->setText("Zoe Martin");
        part<QLineEdit>("lineEditPageEditMailAddress")->setText("zoe.martin@example.fr");
        part<QPushButton>("pushButtonPageEditSave")->click();
        QVERIFY(idle());
        const QJsonObject changed = serverFriend(kOwner, "zoe.martin@example.fr");
        // The old id under the new address shows that the contact was changed in place, not
        // deleted and added again.
        QCOMPARE(jsonToText(changed.value("dataId")), QStringLiteral("3"));
        QCOMPARE(changed.value("friendNickName").toString(), QStringLiteral("Zoe Martin"));

        clickRow("Anna");
        // Leaves exactly this row selected, so that Delete cannot take the contact edited before
        // along with it.
        view()->selectionModel()->select(view()->currentIndex(), QItemSelectionModel::ClearAndSelect);
        // Any question put through DialogRunner gets a yes at once, without a dialog on screen.
        DialogRunner::setAnswerer([](QDialog*) { return int(QDialog::Accepted); });
        part<QToolButton>("toolButtonContactFormMenuDelete")->click();
        QVERIFY(idle());
        QVERIFY(serverFriend(kOwner, "anna@example.org").isEmpty());
        // Three seeded, one deleted; the edit leaves the count alone.
        QCOMPARE(serverFriends(kOwner).size(), 2);

        // The next fetch brings both back as they are now.
        showPage();
        // The heading "A" goes with its only contact, and the edited one stays under "Z".
        QCOMPARE(listTexts(view()),
                 (QStringList{"L", QString::fromUtf8("\xe6\x9d\x8e\xe9\x9b\xb7") + "\nli.lei@example.cn", "Z",
                              "Zoe Martin\nzoe.martin@example.fr"}));
        QVERIFY(visibleBoxesNone());
    }

    void dialogAddsAndTheFetchListsIt()
    {
        showPage();
        // Neither a dialog result nor runDialog()'s -1, so a failure tells "no dialog was asked
        // for" from "the dialog never ended".
        int result = -2;
        // Called in place of the dialog's own modal loop. runDialog() turns the events meanwhile,
        // so the click below returns only when the dialog has ended.
        DialogRunner::setAnswerer([&](QDialog* d) {
            result = runDialog(d, "Mira Stone", "mira@example.org", {});
            return result;
        });
        part<QToolButton>("toolButtonContactFormMenuAddNewContact")->click();
        QCOMPARE(result, int(QDialog::Accepted));
        // Accepting the dialog makes the page fetch again; the new row and its heading "M" are
        // there only after that job.
        QVERIFY(idle());
        QCOMPARE(serverFriend(kOwner, "mira@example.org").value("friendNickName").toString(), QStringLiteral("Mira Stone"));
        QVERIFY(listTexts(view()).contains("Mira Stone\nmira@example.org"));
        QVERIFY(listTexts(view()).contains("M"));
    }

    void refusedAddKeepsTheDialogOpen()
    {
        showPage();
        // The fake answers the add with status 500, so the worker ends with an error and the
        // dialog has to survive it.
        QVERIFY(fakes::accountOverride(QJsonObject{{"endpoint", "friendManager/add"}, {"status", 500}}));
        bool stayedOpen = false;
        QString told;
        DialogRunner::setAnswerer([&](QDialog* d) {
            return runDialog(d, "Mira Stone", "mira@example.org", [&](NewContact* dialog) {
                // Read while the dialog still waits after the refusal; once this callback returns,
                // runDialog() presses Cancel. It stays false if the dialog closed or never got its
                // answer.
                stayedOpen = dialog->isVisible();
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* box = qobject_cast<MsgBox*>(w))
                        if (box->isVisible())
                            told = box->findChild<QLabel*>("labelMessage")->text();
            });
        });
        const QStringList before = listTexts(view());
        part<QToolButton>("toolButtonContactFormMenuAddNewContact")->click();
        QVERIFY(stayedOpen);
        QCOMPARE(told, NewContact::tr("msg_content_saveContactFailed", "msgContentSaveContactFailed"));
        QVERIFY(serverFriend(kOwner, "mira@example.org").isEmpty());
        QVERIFY(idle());
        QCOMPARE(listTexts(view()), before);
    }

    void writeRelaysTheSendToTheMailPage()
    {
        showPage();
        clickRow("Zoe");
        view()->selectionModel()->select(view()->currentIndex(), QItemSelectionModel::ClearAndSelect);
        part<QToolButton>("toolButtonContactFormMenuWriteMail")->click();
        QCOMPARE(factory.composes.size(), 1);
        // The nickname and address of the selected row are joined as "nick<address>;", the closing
        // semicolon included even for a single receiver.
        QCOMPARE(factory.receiver, QStringLiteral("Zoe<zoe@example.org>;"));
        // The send ends: the mail page adds the new recipient as a contact.
        emit factory.composes.first()->signalSendMailOver(kOwner, true, {"zoe@example.org", "fresh@example.org"});
        // The job belongs to the mail page, and idle() watches only the contacts page, so the
        // server is polled instead.
        QTRY_VERIFY_WITH_TIMEOUT(!serverFriend(kOwner, "fresh@example.org").isEmpty(), 20000);
        // Three seeded and one new: the address that was already a contact is not added a second
        // time.
        QCOMPARE(serverFriends(kOwner).size(), 4);
        // Closing also deletes the window, so nothing of it is left when the main window goes.
        factory.composes.first()->close();
    }

private:
    // Counts visible boxes only; a closed box may still be among the top-level widgets until it is
    // deleted.
    bool visibleBoxesNone() const
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<MsgBox*>(w) && w->isVisible())
                return false;
        return true;
    }
};

QTEST_MAIN(tst_ContactsBed)
#include "tst_contactsBed.moc"
