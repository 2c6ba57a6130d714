/*
 * Puts recorders in place of the workers, windows, menus and modal boxes that the contacts page
 * would start, so a test can drive the real page over real store files and read back what it did.
 * Bench holds it together: setUp() runs once and prepares folder, stores and seams, open() gives a
 * case fresh contacts and a fresh page, and tearDown() takes the page down before the seams.
 * Contacts are written straight into the store files, where the page loads them and where
 * storedContacts() reads what it saved. Jobs come from RecordingFactory, which keeps guarded
 * pointers to them, and finish() plays a worker's report back to the page.
 */
#pragma once
// Shared set-up of the contacts page's offscreen tests: a data folder with
// two signed-in accounts and small contact stores, a factory that records
// the contact jobs and compose windows the page asks for (a job ends only
// when the test says so), menus (MenuRunner) and modal boxes
// (DialogRunner) answered through their seams.

#include "common/storeFile.h"

#include "contact/ContactInfoForm.h"
#include "contact/ContactSortFilterProxyModel.h"
#include "public/MsgBox.h"
#include "public/PinyinConverter.h"
#include "public/constants.h"
#include "public/dialogRunner.h"
#include "public/fontSubstitutes.h"
#include "public/installPaths.h"
#include "public/menuRunner.h"
#include "public/operateDB.h"
#include "public/windowFactory.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QResource>
#include <QSemaphore>
#include <QSqlRecord>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QThread>
#include <QTranslator>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace contactTest {

// setUp() writes the two to the account list in this order, and the tests expect the page to show
// the first one's contacts after open().
const QString kOwner = QStringLiteral("owner@tavix.test");
const QString kSecond = QStringLiteral("second@tavix.test");

// A contact job that runs nothing; the test ends it with finish(). With
// `hold` its run waits until released, as a request in flight would.
class FakeContactJob : public QThread
{
    Q_OBJECT
public:
    FakeContactJob(QString account, int action, QObject* parent)
        : QThread(parent)
        , account(account)
        , action(action)
    {
    }
    // Destroying a running QThread aborts the program, so a held run is let go first and then
    // waited for. run() takes a single permit at most, so 1000 is more than enough.
    ~FakeContactJob() override
    {
        release.release(1000);
        wait();
    }
    QString account;
    int action;
    QStringList addList;
    QStringList deleteList;
    QStringList modify;   // data id, name, address
    // Read by run() in the new thread, so it has to be set before the job is started.
    bool hold = false;
    // Starts with no permits, so a held run blocks until the test or the destructor releases one.
    QSemaphore release;

    // The job's end as the worker reports it.
    void finish(const QString& result) { emit signalThreadContactProcessOver(objectName(), result); }

public slots:
    // The factory hands the job out as a plain QThread*. As slots, these setters can still be
    // called by name through the meta-object, so names and signatures matter.
    void setAddContactList(QStringList entries) { addList = entries; }
    void setDeleteContactList(QStringList ids) { deleteList = ids; }
    void setModifyContactInfo(QString id, QString name, QString mail) { modify = QStringList{id, name, mail}; }
    void setSendMailSuccessFlag(bool) {}

signals:
    // finish() emits this from the thread that calls it, with the object name as the job's key.
    // The page must have named the job by then, and a receiver living in that same thread has
    // normally handled the signal when finish() returns.
    void signalThreadContactProcessOver(QString name, QString result);

protected:
    // Without hold the thread ends at once, while the job counts as running for the page until
    // finish(). The end of the thread and the reported result are two separate events here.
    void run() override
    {
        if (hold)
            release.acquire();
    }
};

// A compose window that records what reaches it.
class FakeCompose : public QWidget
{
    Q_OBJECT
public:
    QSqlRecord record;
    int writeType = -1;
    QString box;
    QString account;
    QStringList draftIds;
signals:
    void signalSendMailOver(QString account, bool ok, QStringList recipients);
    void signalSendDraft(QString account, QString draftId, QString oldMailId);
public slots:
    // One entry for a change, its three values joined by a bar, so a test can compare the whole
    // call as one string.
    void slotDraftMailIdChanged(QString a, QString local, QString server) { draftIds << a + "|" + local + "|" + server; }
};

// The lists hold QPointers because the page may delete what it was given: a deleted object leaves
// a null entry in its place, not a dangling one, and readers have to check for it.
class RecordingFactory : public WindowFactory
{
public:
    QList<QPointer<FakeContactJob>> jobs;
    QList<QPointer<FakeCompose>> composes;
    QList<QPointer<QWidget>> abouts;
    bool holdJobs = false;
    bool parentsGiven = true;   // every job had a parent

    QThread* createThreadContact(const QString& account, int action, QObject* parent) override
    {
        // Sticky: one job without a parent turns it false for good, as open() does not set it
        // back.
        parentsGiven = parentsGiven && parent;
        auto* job = new FakeContactJob(account, action, parent);
        // Set before the job is handed out, since the caller starts it. Changing holdJobs later
        // has no effect on jobs already made.
        job->hold = holdJobs;
        jobs << job;
        return job;
    }
    QWidget* createWriteMail(const QSqlRecord& mail, int writeType, const QString& box, const QString& account,
                             QWidget* parent) override
    {
        auto* w = new FakeCompose;
        w->setParent(parent);
        // Closing the window deletes it, after which its entry in composes reads null.
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->record = mail;
        w->writeType = writeType;
        w->box = box;
        w->account = account;
        composes << w;
        return w;
    }
    QWidget* createAbout(QWidget*) override
    {
        auto* about = new QWidget;
        abouts << about;
        return about;
    }

    // The last job of an action, optionally for an account.
    FakeContactJob* last(int action, const QString& account = QString()) const
    {
        // Jobs are appended as they are made, so the search runs from the end to find the newest
        // one. With both accounts' fetches open, naming the account picks out one of them.
        for (int i = jobs.size() - 1; i >= 0; --i)
            if (jobs.at(i) && jobs.at(i)->action == action && (account.isEmpty() || jobs.at(i)->account == account))
                return jobs.at(i);
        // Null when no living job matches. A test that calls straight through the result relies on
        // the job being there.
        return nullptr;
    }
    int count(int action) const
    {
        // Counts jobs that still exist, finished or not; one that has been destroyed drops out of
        // the count.
        int n = 0;
        for (const auto& j : jobs)
            n += j && j->action == action;
        return n;
    }
};

struct Contact
{
    QString id;
    QString nick;
    QString mail;
};

// The owner's contacts: Latin and Chinese names, a digit, a sign, an empty
// nickname, "Zoe" beside a pinyin that starts with z, a name with a comma.
inline QList<Contact> ownerContacts()
{
    // Contact 12 belongs under Z ahead of Zoe, 14 under W, and 15 under L after Lena Wu. 17, 18
    // and 19 have no letter of their own and go to the last group.
    return {
        {"11", QStringLiteral("Zoe"), QStringLiteral("zoe@tavix.test")},
        {"12", QString::fromUtf8("\xe5\xbc\xa0\xe4\xbc\x9f"), QStringLiteral("zhang.wei@example.cn")},
        {"13", QStringLiteral("Anna Berg"), QStringLiteral("anna@example.org")},
        {"14", QString::fromUtf8("\xe7\x8e\x8b\xe5\xb0\x8f\xe6\x98\x8e"), QStringLiteral("wang@example.cn")},
        {"15", QString::fromUtf8("\xe6\x9d\x8e\xe9\x9b\xb7"), QStringLiteral("li.lei@example.cn")},
        {"16", QStringLiteral("Lena Wu"), QStringLiteral("lena@example.net")},
        {"17", QStringLiteral("3M Office"), QStringLiteral("desk@3m.example")},
        {"18", QStringLiteral("#hashtag"), QStringLiteral("tag@example.net")},
        {"19", QString(), QStringLiteral("office@example.org")},
        {"20", QStringLiteral("Smith, John"), QStringLiteral("john@example.org")},
    };
}

// The list the page shows for ownerContacts(), top to bottom.
inline QStringList ownerListTexts(const QString& others)
{
    // Sixteen rows: ten contacts and six group rows. A contact's text is nickname, line break,
    // address, so the one without a nickname starts with the line break.
    return {"A", "Anna Berg\nanna@example.org",
            "L", "Lena Wu\nlena@example.net", QString::fromUtf8("\xe6\x9d\x8e\xe9\x9b\xb7") + "\nli.lei@example.cn",
            "S", "Smith, John\njohn@example.org",
            "W", QString::fromUtf8("\xe7\x8e\x8b\xe5\xb0\x8f\xe6\x98\x8e") + "\nwang@example.cn",
            "Z", QString::fromUtf8("\xe5\xbc\xa0\xe4\xbc\x9f") + "\nzhang.wei@example.cn", "Zoe\nzoe@tavix.test",
            others, "\noffice@example.org", "#hashtag\ntag@example.net", "3M Office\ndesk@3m.example"};
}

inline bool writeContacts(const QString& account, const QList<Contact>& contacts)
{
    // Replaces the account's contacts: the table is emptied first, so an empty list leaves an
    // empty table. A failing insert ends it with the earlier rows already stored.
    const QString file = operateDB::storeFilePath(account);
    if (!execOnFile(file, QStringLiteral("DELETE FROM contactInfoTable")))
        return false;
    // Rows written here bypass the page, so the pinyin column has to be filled by hand. It is made
    // from the lower-case nickname, the form the page's own saves are checked for.
    PinyinConverter pinyin;
    for (const Contact& c : contacts)
        if (!execOnFile(file,
                        QStringLiteral("INSERT INTO contactInfoTable (dataid,important,friendnickname,friendmail,"
                                       "usermail,portrait,friendnamepinyin) VALUES (?,0,?,?,?,'',?)"),
                        {c.id, c.nick, c.mail, account, pinyin.getPinyin(c.nick.toLower())}))
            return false;
    return true;
}

inline QList<QVariantMap> storedContacts(const QString& account)
{
    // The fixture ids have two digits, so they come back in the same order whether they are
    // compared as text or as numbers.
    return selectOnFile(operateDB::storeFilePath(account),
                        QStringLiteral("SELECT * FROM contactInfoTable ORDER BY dataid"));
}

inline QVariantMap storedContact(const QString& account, const QString& id)
{
    for (const QVariantMap& row : storedContacts(account))
        if (row.value("dataid").toString() == id)
            return row;
    // A found row has its column names as keys, so an empty map means that the contact is not
    // stored.
    return {};
}

inline bool installEnglish()
{
    // Static, because the application keeps a pointer to an installed translator. The file is
    // loaded on the first call, and a failed load is not tried again.
    static QTranslator translator;
    static bool loaded = translator.load(QStringLiteral(TAVIX_BIN_DIR "/language/lang_EN.qm"));
    if (loaded)
        QCoreApplication::installTranslator(&translator);
    return loaded;
}

inline QString others()
{
    // Asked of the page class's own translations and not written out, so the expected text follows
    // whichever language is installed.
    return ContactInfoForm::tr("contact_list_others", "contactListOthers");
}

// Every row text of a model, top to bottom.
inline QStringList texts(const QAbstractItemModel* model)
{
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->index(r, 0).data().toString();
    return out;
}

// T needs Q_OBJECT, as the windows are picked with qobject_cast.
template <class T>
void closeAll()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<T*>(w))
            w->close();
    // Carries out pending deleteLater() calls now instead of at the next event loop pass. The null
    // receiver means that waiting objects of other types go too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline QList<MsgBox*> visibleBoxes()
{
    // Hidden boxes are left out: a closed one can stay among the top-level widgets until its
    // deferred deletion has run. Boxes answered through DialogRunner are not shown by the
    // answerer, so what is found here was shown without it.
    QList<MsgBox*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<MsgBox*>(w))
            if (box->isVisible())
                out << box;
    return out;
}

inline QString boxText(MsgBox* box)
{
    auto* label = box->findChild<QLabel*>(QStringLiteral("labelMessage"));
    return label ? label->text() : QString();
}

// The test's side of the page: folder, stores, factory, seams.
class Bench
{
public:
    // Members are destroyed in reverse order, so the folder and the factory outlast the page, and
    // the tester goes before the page whose model it watches.
    QTemporaryDir dir;
    RecordingFactory factory;
    std::unique_ptr<ContactInfoForm> page;
    std::unique_ptr<QAbstractItemModelTester> tester;
    // What the modal boxes answer; the answerer may act first.
    std::function<int(QDialog*)> answer;
    QStringList dialogs;   // class names run through the seam
    // What a run menu chooses: the entry with this text, none when empty.
    QString menuChoice;
    QList<QStringList> menus;   // the entries of every menu run
    QList<QSize> menuSizes;

    bool setUp()
    {
        if (!dir.isValid())
            return false;
        // Comes first because the stores created below and the page's data are looked up from this
        // path.
        appDataPath = dir.path();
        installDialogFontSubstitutes();
        QResource::registerResource(installPath(QStringLiteral("image.dll")));
        installEnglish();
        QFile list(dir.filePath("loginAccount.txt"));
        if (!list.open(QIODevice::WriteOnly))
            return false;
        // One account per line; closing the file before the page is built makes sure the text has
        // reached the disk.
        list.write((kOwner + "\n" + kSecond + "\n").toUtf8());
        list.close();
        if (!operateDB().createAccountStore(kOwner, false) || !operateDB().createAccountStore(kSecond, false))
            return false;
        WindowFactory::setInstance(&factory);
        // Runs in place of the modal loop, so whatever `answer` does happens while the page is
        // still inside its dialog call. Without an answer the box counts as accepted.
        DialogRunner::setAnswerer([this](QDialog* d) {
            dialogs << QString::fromLatin1(d->metaObject()->className());
            const int result = answer ? answer(d) : int(QDialog::Accepted);
            // Deferred, so the code that ran the dialog can still read from it after getting the
            // result.
            d->deleteLater();
            return result;
        });
        MenuRunner::setHandler([this](QMenu* menu) -> QAction* {
            QStringList entries;
            QAction* chosen = nullptr;
            for (QAction* a : menu->actions()) {
                if (a->isSeparator())
                    continue;
                entries << a->text();
                // The first entry with the chosen text wins. With an empty menuChoice nothing is
                // chosen, as when a user dismisses the menu.
                if (!chosen && !menuChoice.isEmpty() && a->text() == menuChoice)
                    chosen = a;
            }
            menus << entries;
            menuSizes << menu->size();
            // QMenu::exec() triggers the action before it returns it, and the handler has to do
            // the same for the page's slots to run.
            if (chosen)
                chosen->trigger();
            return chosen;
        });
        return true;
    }

    void tearDown()
    {
        // The tester watches the page's proxy and goes first; the page goes while the factory and
        // the seams are still in place.
        tester.reset();
        page.reset();
        WindowFactory::setInstance(nullptr);
        DialogRunner::setAnswerer({});
        MenuRunner::setHandler({});
    }

    // A fresh page over fresh contacts, shown as the main window shows it.
    bool open(const QList<Contact>& owner = ownerContacts(), const QList<Contact>& second = {})
    {
        tester.reset();
        page.reset();
        closeAll<MsgBox>();
        // Forgets the former case's jobs without deleting them; the page that was their parent is
        // already gone.
        factory.jobs.clear();
        factory.composes.clear();
        // A former case's answer may hold references to that case's local variables, so it must
        // not survive into this one.
        answer = nullptr;
        dialogs.clear();
        menus.clear();
        menuSizes.clear();
        menuChoice.clear();
        // Both stores are filled before the page exists, so its first load already sees the new
        // contacts.
        if (!writeContacts(kOwner, owner) || !writeContacts(kSecond, second))
            return false;
        page = std::make_unique<ContactInfoForm>();
        // From here on a model change that breaks Qt's model rules is reported as a failure of the
        // running test.
        tester = std::make_unique<QAbstractItemModelTester>(page->listProxy(),
                                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
        page->resize(1272, 662);
        page->show();
        // Stands for a click in the account tree. It starts a fetch for both accounts, so a case
        // begins with two fetch jobs whose end has not been reported.
        page->slotTreeWidgetItemClicked();
        return true;
    }

    QListView* view() const { return page->findChild<QListView*>(QStringLiteral("listViewContactFormContactList")); }
    QTreeWidget* tree() const { return page->findChild<QTreeWidget*>(QStringLiteral("treeWidgetContactFormMailAccount")); }
    QStackedWidget* stack() const
    {
        return page->findChild<QStackedWidget*>(QStringLiteral("stackedWidgetContactFormContactInfo"));
    }
    QString pageShown() const { return stack()->currentWidget()->objectName(); }
    template <class T>
    T* part(const char* name) const
    {
        return page->findChild<T*>(QLatin1String(name));
    }

    // The view's row whose text starts with `start`.
    QModelIndex row(const QString& start) const
    {
        // The first match from the top wins: "L" finds the group row and "Lena" the contact below
        // it. Without a match the index is invalid.
        const QAbstractItemModel* m = view()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 0).data().toString().startsWith(start))
                return m->index(r, 0);
        return {};
    }
    // Makes a row current and clicks it, as the user does.
    void click(const QString& start) const
    {
        // Setting the current row does not emit clicked(), so the signal is emitted by hand to
        // reach the page's click handling.
        const QModelIndex index = row(start);
        view()->setCurrentIndex(index);
        emit view()->clicked(index);
    }
    void select(const QStringList& starts) const
    {
        // Replaces the former selection, and an empty list leaves nothing selected. It emits no
        // clicked(), so unlike click() it is no way to open a contact's details.
        view()->selectionModel()->clearSelection();
        for (const QString& s : starts)
            view()->selectionModel()->select(row(s), QItemSelectionModel::Select);
    }
};

} // namespace contactTest
