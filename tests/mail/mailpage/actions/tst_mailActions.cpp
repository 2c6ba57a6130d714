// The mail actions of the mail page over fixture stores (POP3, IMAP and
// Gmail accounts) with a recording worker factory and the dialog seam:
// flags, move, copy and delete change store and list and start one job per
// mail folder, named by account, mode and ids; the security-code gate;
// send and draft results; folder delete keeping its mails.
#include <QAtomicInt>
#include <QItemSelectionModel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QLineEdit>
#include <QtTest>

#include "mail/mailList/mailListFixture.h"
#include "mail/mailpage/mailPageSupport.h"
#include "mail/mailpage/MailInfoForm.h"
#include "mail/message/MimeParse.h"
#include "mail/mailList/MailItemDelegate.h"
#include "mail/mailList/MailListController.h"
#include "mail/mailList/MailSortFilterProxyModel.h"
#include "mail/mailList/TreeModel.h"
#include "mail/mailList/mailListColumns.h"
#include "mail/shared/systemPopUpDialog.h"
#include "public/MsgBox.h"
#include "public/dialogRunner.h"
#include "public/fontSubstitutes.h"
#include "public/installPaths.h"
#include "public/timerSource.h"
#include "public/windowFactory.h"
#include "securityCode/SecurityCodeForget.h"
#include "securityCode/SecurityCodeInput.h"
#include "securityCode/SecurityCodeSetting.h"
#include "thread/ThreadPublic.h"

using namespace mailListTest;

namespace {

QString pop;
QString imap;
QString gmail;

// What a job was told to do, in plain values, so that it can be compared after the job object is
// gone.
struct JobRecord
{
    QString account;
    int mode = 0;
    QString name;     // the object name the page gave it
    QString box;
    QStringList ids;
    QString flag;     // sign and word
    QString target;
};

// A job that reaches no server: it reports its end with the factory's answer.
class FakeJob : public ThreadPublic
{
public:
    // A null hold lets the job end at once. Otherwise it points to a counter in the test function,
    // which has to be set to 0, and the job waited for, before that function returns, since run()
    // keeps reading it from its own thread.
    FakeJob(const QString& account, int mode, QObject* parent, QAtomicInt* hold, QString answer, QString serverId)
        : ThreadPublic(account, mode, QString(), QString(), QString(), parent), m_mode(mode), m_hold(hold),
          m_answer(std::move(answer)), m_serverId(std::move(serverId))
    {
        // What the page configured, kept for after the page released the job.
        connect(this, &QThread::started, this, [this] {
            *record = {QString(), m_mode, objectName(), boxName(), mailIdList(), flagChange(), moveCopyTarget()};
        }, Qt::DirectConnection);
    }
    // The record is shared with the factory, which keeps it alive after the page deletes the job.
    // It is filled when the thread starts, before run(), so up to then its fields hold their
    // defaults.
    QSharedPointer<JobRecord> record = QSharedPointer<JobRecord>::create();

protected:
    void run() override
    {
        // While the counter is not 0 the job counts as running for the page. The tests use this to
        // look at the state between the start of a job and its answer.
        while (m_hold && m_hold->loadAcquire())
            msleep(5);
        if (m_mode == ModeDraftUpload) {
            // The server id is reported before the success, so the page already knows the new id
            // when it is told that the upload ended. An empty id stands for a server that named
            // none.
            if (!m_serverId.isEmpty())
                emit signalDraftStoredAs(sendingMailId(), m_serverId);
            emit signalSendDraftSuccessStatus(sendingMailId(), m_answer == resultSuccess);
        } else {
            // The page knows a job by its object name, so the end is reported under the name the
            // page gave it.
            emit signalThreadPublicProcessOver(objectName(), m_answer);
        }
    }

private:
    int m_mode;
    QAtomicInt* m_hold;
    QString m_answer;
    QString m_serverId;
};

// The Gmail job worker's shape: the slots the page configures it through.
class FakeGmailJob : public QThread
{
    Q_OBJECT
public:
    using QThread::QThread;
    // The fields are open so that a test can read back what the page configured. They can be read
    // as long as the page has not released the job.
    int operation = 0;
    QStringList ids;
    QString addLabel, removeLabel, destLabel, box;
public slots:
    // Both id slots fill the same list, so a test reads the ids in one place whether the page used
    // the job for a change or for a label synchronisation.
    void setModifyMailIDList(QStringList v) { ids = v; }
    void setSyncMailIDList(QStringList v) { ids = v; }
    void setModifyLabels(QString add, QString remove) { addLabel = add; removeLabel = remove; }
    void setDestLabelID(QString v) { destLabel = v; }
    void setBoxName(QString v) { box = v; }
    void slotStopThreadByManual() {}
signals:
    void signalThreadGmailPublicProcessOver(QString name, QByteArray result);
protected:
    // The job succeeds at once, yet its signal crosses from the worker thread and reaches the page
    // only when the event loop runs. Until then the page still lists the job as running.
    void run() override { emit signalThreadGmailPublicProcessOver(objectName(), "success"); }
};

// Takes the recipients and the send result from the page and ends without a request. The factory
// notes the recipients when the thread starts.
class FakeContactJob : public QThread
{
    Q_OBJECT
public:
    using QThread::QThread;
    QStringList added;
    bool sendOk = false;
public slots:
    void setAddContactList(QStringList v) { added = v; }
    void setSendMailSuccessFlag(bool v) { sendOk = v; }
protected:
    void run() override {}
};

// Stands in for the program's factory and keeps what the page asked for. The lists made, records
// and modes grow together, so one index means the same job in each. The pointers in made turn null
// when the page releases a job, while the records stay.
class RecordingFactory : public WindowFactory
{
public:
    QList<QPointer<FakeJob>> made;
    QList<QSharedPointer<JobRecord>> records;
    QList<int> modes;
    // The counters belong to the test functions, so the entries are good only as long as those
    // run. init() empties the map before the next one.
    QMap<int, QAtomicInt*> holds;   // per mode
    QMap<int, QString> answers;     // per mode, "success" otherwise
    QString draftServerId;
    QList<QPointer<FakeGmailJob>> gmailJobs;
    QList<int> gmailOperations;
    QList<QPair<QString, QStringList>> contacts;
    QList<QStringList> viewers;

    // The page's receive runs stay out of these tests: no receiver, so no
    // run and no notice of one.
    ThreadPOP* createThreadPOP(QObject*) override { return nullptr; }
    ThreadIMAP* createThreadIMAP(QObject*) override { return nullptr; }

    ThreadPublic* createThreadPublic(const QString& account, int mode, const QString&, const QString&,
                                     const QString&, QObject* parent) override
    {
        // Hold, answer and server id are read at creation. A change to the maps therefore reaches
        // later jobs only, and a job already made keeps its own. A mode without an entry is not
        // held and succeeds.
        auto* job = new FakeJob(account, mode, parent, holds.value(mode), answers.value(mode, resultSuccess),
                                draftServerId);
        made << job;
        records << job->record;
        modes << mode;
        return job;
    }
    QThread* createThreadGmailPublic(int operation, const QString&, const QString&, QObject* parent) override
    {
        // The operation number is kept twice: in the job, and in a list that still tells the order
        // after the page has released the job.
        auto* job = new FakeGmailJob(parent);
        job->operation = operation;
        gmailJobs << job;
        gmailOperations << operation;
        return job;
    }
    QThread* createThreadContact(const QString& account, int, QObject* parent) override
    {
        auto* job = new FakeContactJob(parent);
        // The recipients are set after the job was created, so they are read when its thread
        // starts. The direct connection runs this ahead of run(), with the list already complete.
        QObject::connect(job, &QThread::started, job, [this, job, account] { contacts.append({account, job->added}); },
                         Qt::DirectConnection);
        return job;
    }
    // A plain window takes the viewer's place, and the ids it was asked for are what the tests
    // compare. It frees itself when closed.
    QWidget* createViewMail(const QStringList& ids, const QString&, const QString&, QWidget*) override
    {
        viewers << ids;
        auto* w = new QWidget;
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    }
    QWidget* createConversationPane(QWidget*) override { return nullptr; }
    QDialog* createCheckVersionDialog(QWidget*) override { return nullptr; }
};

// Collects the single shots instead of waiting for them, so a test can check a 60 s delay by its
// number and then let it pass at once.
class VirtualTimers : public TimerSource
{
public:
    struct Shot { int ms; QPointer<QObject> context; std::function<void()> fn; };
    QList<Shot> shots;
    void singleShot(int ms, QObject* context, std::function<void()> fn) override { shots.append({ms, context, std::move(fn)}); }
    // The list is copied and emptied first, so a shot asked for by a callback waits for the next
    // call. A shot whose context object is gone is dropped, as QTimer::singleShot does it.
    void fireAll()
    {
        const QList<Shot> due = shots;
        shots.clear();
        for (const Shot& s : due)
            if (s.context)
                s.fn();
    }
};

// The mails share sender and date and differ in id, box and flags. An attachment name marks the
// mail as encrypted, which is what makes it lockable in these tests, and is the name the lock
// requests use.
void addMail(const QString& account, const QString& id, const QString& box, bool read, bool locked = false,
             const QString& attachName = QString())
{
    mail_message m = mail(id, QStringLiteral("2020-01-06(Mon) 09:00:00"), QStringLiteral("Ann <ann@ok.org>"), QString(), read);
    m.qstrMailBoxType = box;
    m.bMailIsLock = locked;
    if (!attachName.isEmpty()) {
        m.bMailIsEncrypt = true;
        m.qstrMailEncryptedAttachName = attachName;
    }
    // A failed QVERIFY leaves only this helper. The caller goes on, although the test is already
    // marked as failed.
    QVERIFY(operateDB().insertMailIntoLocalDB(m, account, QStringLiteral("test insert")));
}

// Creates the account's store and its settings row. The address decides the kind: one ending in
// gmail.com gets a row without a mailtype column. Each account starts with a security code set and
// five attempts left, which the gate tests build on. An archive folder is given as a pair such as
// "Work|Work".
void addAccount(const QString& account, const QString& type, const QString& archive = QString())
{
    operateDB db;
    const bool isGmail = account.endsWith(QLatin1String("gmail.com"));
    QVERIFY(db.createAccountStore(account, isGmail));
    if (isGmail)
        QVERIFY(db.executeSqlQueryAction(
            account,
            QStringLiteral("INSERT INTO %1 (mailaddress,displayname,archivefolder,settime,interval,havesetseccode,securitytimes) "
                           "VALUES (?,?,?,?,?,?,?)").arg(settingTableName),
            QStringLiteral("test settings row"), {account, QStringLiteral("G (Gmail)"), archive, 0, 15, 1, QStringLiteral("5")}));
    else
        QVERIFY(db.executeSqlQueryAction(
            account,
            QStringLiteral("INSERT INTO %1 (mailaddress,displayname,mailtype,archivefolder,settime,interval,havesetseccode,securitytimes) "
                           "VALUES (?,?,?,?,?,?,?,?)").arg(settingTableName),
            QStringLiteral("test settings row"), {account, "Box (" + type + ")", type, archive, 0, 15, 1, QStringLiteral("5")}));
}

// A mail without a row gives an empty string, since value(0) of an empty list is one. The delete
// tests rely on this: an empty boxtype means that the row is gone. The column name goes into the
// SQL text, so it must come from the test and not from data.
QString column(const QString& account, const QString& id, const QString& name)
{
    return operateDB().getStringListBySql(account, QStringLiteral("SELECT %1 FROM %2 WHERE mailid=?").arg(name, mailTableName), {id}).value(0);
}

// Sorted, so the expected lists do not depend on the order of the rows.
QStringList idsOfBox(const QString& account, const QString& box)
{
    QStringList ids = operateDB().getStringListBySql(
        account, QStringLiteral("SELECT mailid FROM %1 WHERE boxtype=?").arg(mailTableName), {box});
    ids.sort();
    return ids;
}

// An account is found by the address in the item's whatsThis and not by its shown text, which may
// be a display name. The result is null when the tree does not have it.
QTreeWidgetItem* accountItem(MailInfoForm* form, const QString& account)
{
    QTreeWidget* tree = form->folderTree();
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->whatsThis(0) == account)
            return tree->topLevelItem(i);
    return nullptr;
}

// Looks at the account's direct boxes and at one level below them, where the archive folders hang
// under their node. The box name is in the status tip, so an item is still found when only its
// shown text differs. An unknown account or box gives null.
QTreeWidgetItem* boxItem(MailInfoForm* form, const QString& account, const QString& box)
{
    QTreeWidgetItem* a = accountItem(form, account);
    for (int i = 0; a && i < a->childCount(); ++i) {
        if (a->child(i)->statusTip(0) == box)
            return a->child(i);
        for (int j = 0; j < a->child(i)->childCount(); ++j)
            if (a->child(i)->child(j)->statusTip(0) == box)
                return a->child(i)->child(j);
    }
    return nullptr;
}

// Lists the direct children in tree order, so a test can check both how often a box appears and at
// which place. Archive folders, one level deeper, are not in it.
QStringList childTips(const QTreeWidgetItem* item)
{
    QStringList out;
    for (int i = 0; item && i < item->childCount(); ++i)
        out << item->child(i)->statusTip(0);
    return out;
}

using mailPageTest::closeAll;
using mailPageTest::shownCount;

} // namespace

// Each function, and each data row, gets new stores and a new page from init(). Factory, timers,
// dialog answers and lock-box gate are put in place once for the whole class. A typical test notes
// how many jobs were made, calls a slot of the page, and compares store, list and the jobs made
// since.
class TestMailActions : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    RecordingFactory m_factory;
    VirtualTimers m_timers;
    QWidget* m_host = nullptr;
    MailInfoForm* m_form = nullptr;
    int m_run = 0;
    QStringList m_dialogs;   // class names of the dialogs run through the seam
    // Decides how a dialog ends and may act on it first. When it is empty, dialogs are accepted.
    std::function<int(QDialog*)> m_answer;

    // Two conditions are needed: a thread can be finished while the page has not yet handled its
    // signal, and the page's own list tells when it has. The jobs are looked at again on each
    // poll, so one started in reply to another's end is seen too. A job held by a test makes this
    // fail after 5 s.
    bool jobsSettled()
    {
        return QTest::qWaitFor([this] {
            for (const auto& j : qAsConst(m_factory.made))
                if (j && !j->isFinished())
                    return false;
            return m_form->runningPublicJobs().isEmpty();
        }, 5000);
    }

    // Records of the jobs made from index `from` on, without the page's own
    // set-up jobs (folder lists, account-server jobs).
    QList<JobRecord> jobs(int from = 0) const
    {
        QList<JobRecord> out;
        for (int i = from; i < m_factory.made.size(); ++i) {
            const int mode = m_factory.modes.at(i);
            // These jobs come from the page's own set-up and would make the counts depend on when
            // it ends.
            if (mode == ThreadPublic::ModeFolderList || mode >= 15)
                continue;
            const FakeJob* j = m_factory.made.at(i);
            // A released job is read from its record. One that is still alive is read directly
            // below, because its record stays empty until its thread has started.
            if (!j) {
                out.append(*m_factory.records.at(i));
                continue;
            }
            out.append({QString(), mode, j->objectName(), j->boxName(), j->mailIdList(), j->flagChange(), j->moveCopyTarget()});
        }
        return out;
    }
    QStringList jobNames(int from = 0) const
    {
        QStringList out;
        for (const JobRecord& r : jobs(from))
            out << QString::number(r.mode) + QLatin1Char(' ')
                       + (r.name.contains(QLatin1String(".test")) ? r.name.mid(r.name.indexOf(QLatin1String(".test")) + 5) : r.name)
                       + QLatin1Char(' ') + r.box + QLatin1Char(' ') + r.flag + r.target;
        return out;
    }

    // Changes the box the way a user does, through the current item of the tree, and checks that
    // the page followed. A failed check returns from this helper only.
    void show(const QString& account, const QString& box)
    {
        QTreeWidgetItem* item = boxItem(m_form, account, box);
        QVERIFY2(item, qPrintable(box));
        m_form->folderTree()->setCurrentItem(item);
        QCOMPARE(m_form->shownBox(), box);
    }

    QTreeView* view() const { return m_form->findChild<QTreeView*>(QStringLiteral("treeViewMailList")); }

    // Selects the listed rows of these mails (whole rows).
    void select(const QStringList& ids)
    {
        mailPageTest::selectMails(view(), ids);
    }

    // The view's index of a mail's row at a column.
    QModelIndex viewIndex(const QString& id, int col) const
    {
        return mailPageTest::mailIndex(view()->model(), id, col);
    }

    // Reads the controller's model and not the one on the view, whose rows pass through its
    // sorting and filtering. Mails sit one level down, under group rows, so the ids are gathered
    // group by group.
    QStringList listed() const
    {
        const QAbstractItemModel* model = m_form->mailListController()->model();
        QStringList ids;
        for (int g = 0; g < model->rowCount(); ++g)
            ids += idsOfGroup(model, model->index(g, 0));
        ids.sort();
        return ids;
    }

    // A column other than read or star gives the lock flag. A mail that is not listed gives false,
    // so a negated check does not by itself prove that the row is there.
    bool listedFlag(const QString& id, int col) const
    {
        const TreeModel* model = m_form->mailListController()->model();
        for (int g = 0; g < model->rowCount(); ++g)
            for (int r = 0; r < model->rowCount(model->index(g, 0)); ++r) {
                const MailRowInfo* info = model->rowInfo(r, model->index(g, 0));
                if (info && info->mailId == id)
                    return col == mailList::ColRead ? info->readFlag : col == mailList::ColStar ? info->starFlag : info->lockFlag;
            }
        return false;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        appDataPath = m_dir.path();
        installDialogFontSubstitutes();
        QVERIFY(QResource::registerResource(installPath(QStringLiteral("image.dll"))));
        QVERIFY(installEnglish());
        WindowFactory::setInstance(&m_factory);
        TimerSource::setInstance(&m_timers);
        // The lock box is let through without a question, so its tests can open it as a passed box
        // and count only the dialogs that follow.
        MailInfoForm::setLockBoxGate([](const QString&) { return true; });
        // Takes the place of running a dialog: notes its class name, takes the answer from
        // m_answer and returns at once. The dialog is deleted later and not here, so the code that
        // ran it can still read its fields after the answer.
        DialogRunner::setAnswerer([this](QDialog* d) {
            m_dialogs << QString::fromLatin1(d->metaObject()->className());
            const int r = m_answer ? m_answer(d) : int(QDialog::Accepted);
            d->deleteLater();
            return r;
        });
    }

    void cleanupTestCase()
    {
        // The page goes first, while factory, timers and answerer are still installed, because
        // they are members of this object or refer to it.
        delete m_host;
        WindowFactory::setInstance(nullptr);
        TimerSource::setInstance(nullptr);
        DialogRunner::setAnswerer({});
        MailInfoForm::setLockBoxGate({});
    }

    void init()
    {
        // The previous run's page is deleted before its records are cleared and the data folder
        // changes, so no part of it works on the new stores. It is done here and not after the
        // test, which leaves the last page to cleanupTestCase().
        delete m_host;
        m_host = nullptr;
        closeAll<systemPopUpDialog>();
        closeAll<MsgBox>();
        // The database connections still point into the last run's folder and have to be let go
        // before appDataPath names another.
        operateDB::releaseThreadConnections();
        m_factory.made.clear();
        m_factory.records.clear();
        m_factory.modes.clear();
        m_factory.holds.clear();
        m_factory.answers.clear();
        m_factory.gmailJobs.clear();
        m_factory.gmailOperations.clear();
        m_factory.contacts.clear();
        m_factory.viewers.clear();
        m_factory.draftServerId.clear();
        m_timers.shots.clear();
        m_dialogs.clear();
        m_answer = nullptr;
        // A folder of its own per run means that no row, raw mail or config.ini value of an
        // earlier test can be found.
        appDataPath = m_dir.path() + QStringLiteral("/run") + QString::number(++m_run);
        for (const char* sub : {"Accounts", "eml", "tmp", "log"})
            QVERIFY(QDir().mkpath(appDataPath + QLatin1Char('/') + QLatin1String(sub)));
        pop = QStringLiteral("pop%1@tavix.test").arg(m_run);
        imap = QStringLiteral("imap%1@tavix.test").arg(m_run);
        gmail = QStringLiteral("g%1@gmail.com").arg(m_run);
        addAccount(pop, QStringLiteral("POP3"));
        // The POP3 account has a read and an unread Inbox mail, one in the Deleted box and one
        // waiting in Sending, which is why its tree shows a Sending item from the start.
        addMail(pop, "u1", "INBOX", true);
        addMail(pop, "u2", "INBOX", false);
        addMail(pop, "d1", "&XfJSIJZk-", true);
        addMail(pop, "s1", "Sending", true);
        addAccount(imap, QStringLiteral("IMAP"), QStringLiteral("Work|Work"));
        // In an IMAP id the part before "-uid-" is the mail's folder on the server, while the box
        // argument is where the store lists it. The job checks below depend on the difference.
        addMail(imap, "INBOX-uid-1", "INBOX", false);
        // Locked and encrypted: the mail for which the security code has to be asked.
        addMail(imap, "INBOX-uid-2", "INBOX", true, true, QStringLiteral("enc-2.dat"));
        // Moved here locally; the server still has it in Work.
        addMail(imap, "Work-uid-7", "INBOX", false);
        // The id has no "-uid-" part, so there is no server folder to start a job in.
        addMail(imap, "local-draft", "INBOX", false);
        // Encrypted but not locked: the one Inbox mail here that can still be locked.
        addMail(imap, "INBOX-uid-3", "INBOX", true, false, QStringLiteral("enc-3.dat"));
        addMail(imap, "Work-uid-1", "Work", true);
        addMail(imap, "Work-uid-2", "Work", false);
        addMail(imap, "&XfJSIJZk--uid-4", "&XfJSIJZk-", true);
        addAccount(gmail, QString());
        addMail(gmail, "g1", "INBOX", false);
        // This order is the order of the accounts in the tree, which makes the IMAP account number
        // 1 when counted from 0.
        QVERIFY(mailPageTest::writeLoginLines({pop, imap, gmail}));

        m_host = new QWidget;
        m_form = mailPageTest::showMailPage(m_host);
        QVERIFY(QTest::qWaitForWindowExposed(m_host));
        // The start-up has to be over before a test notes its job count, or late set-up work would
        // be counted as the test's own.
        QVERIFY(mailPageTest::waitForStartBox(m_form));
        QVERIFY(jobsSettled());
        QTest::qWait(100);
        // The fixture accounts keep no password: the start-up runs' notice
        // of it is not what these tests count.
        closeAll<MsgBox>();
    }

    // Flags from the menu: store, list, and one job per folder of the ids
    // (a mail moved here locally is flagged in its own folder; a local
    // draft reaches no server).
    void flagsFromMenu_data()
    {
        QTest::addColumn<bool>("star");
        // The state before the change, as the menu entries pass it: false means the flag is not
        // set and will be, so the expected value is the opposite.
        QTest::addColumn<bool>("previous");
        QTest::addColumn<QString>("flag");
        QTest::newRow("mark read") << false << false << "+Seen";
        QTest::newRow("mark unread") << false << true << "-Seen";
        QTest::newRow("star") << true << false << "+Flagged";
        QTest::newRow("unstar") << true << true << "-Flagged";
    }
    void flagsFromMenu()
    {
        QFETCH(bool, star);
        QFETCH(bool, previous);
        QFETCH(QString, flag);
        show(imap, QStringLiteral("INBOX"));
        // Four mails for two server folders: two belong to INBOX, one to Work although it is
        // listed in the Inbox, and one has no server copy.
        const QStringList ids{"INBOX-uid-1", "Work-uid-7", "local-draft", "INBOX-uid-3"};
        select(ids);
        const int before = m_factory.made.size();
        QSignalSpy toChat(m_form, star ? &MailInfoForm::signalChangeMailStarStateToChat
                                       : &MailInfoForm::signalChangeMailReadStateToChat);
        if (star)
            m_form->slotActionChangeStarState(previous);
        else
            m_form->slotActionChangeReadState(previous);
        const int mode = star ? 3 : 2;
        const QString m = QString::number(mode);
        QStringList got = jobNames(before);
        got.sort();
        // Two jobs for four mails: the INBOX job carries two ids, the Work job one, and the local
        // draft is in neither, although its flag does change in store and list below.
        QCOMPARE(got, (QStringList{m + " " + m + "INBOX-uid-1,INBOX-uid-3 INBOX " + flag,
                                   m + " " + m + "Work-uid-7 Work " + flag}));
        QCOMPARE(toChat.count(), 4);   // one per mail, single ids
        const QString columnName = star ? QStringLiteral("starflag") : QStringLiteral("readflag");
        for (const QString& id : ids) {
            QCOMPARE(column(imap, id, columnName), previous ? QStringLiteral("0") : QStringLiteral("1"));
            QCOMPARE(listedFlag(id, star ? mailList::ColStar : mailList::ColRead), !previous);
        }
        QVERIFY(jobsSettled());
    }

    // Goes through the account kinds whose flag changes do not use an IMAP job.
    void flagsPerKind()
    {
        // POP3: store and list only.
        show(pop, QStringLiteral("INBOX"));
        select({"u2"});
        int before = m_factory.made.size();
        m_form->slotActionChangeReadState(false);
        QCOMPARE(column(pop, "u2", "readflag"), QStringLiteral("1"));
        QVERIFY(jobs(before).isEmpty());
        // Gmail: the label job, UNREAD removed when the mail becomes read;
        // a second one of the same name is not started while it is listed.
        show(gmail, QStringLiteral("INBOX"));
        m_form->slotChangeMailReadStateFromCompact(gmail, {"g1"}, false);
        // Gmail jobs are told apart by an operation number: 2 stands for the read state here, 3
        // for the star.
        QCOMPARE(m_factory.gmailOperations, QList<int>{2});
        QVERIFY(m_factory.gmailJobs.first());
        QCOMPARE(m_factory.gmailJobs.first()->objectName(), gmail + QStringLiteral("2g1"));
        QCOMPARE(m_factory.gmailJobs.first()->removeLabel, QStringLiteral("UNREAD"));
        QCOMPARE(m_factory.gmailJobs.first()->addLabel, QString());
        // The name holds operation and ids, so this job differs from the read job of the same mail
        // and starts although that one may still be listed.
        m_form->slotChangeMailStarStateFromCompact(gmail, {"g1"}, false);
        QCOMPARE(m_factory.gmailOperations, (QList<int>{2, 3}));
        QCOMPARE(m_factory.gmailJobs.last()->addLabel, QStringLiteral("STARRED"));
        QVERIFY(QTest::qWaitFor([this] { return m_form->runningGmailJobs().isEmpty(); }));
    }

    // The archive node's read entry marks every archive folder's unread
    // mails read, with a job in each mail's folder.
    void archiveFoldersMarkedRead()
    {
        QTreeWidgetItem* account = accountItem(m_form, imap);
        // The archive node is the last child of the account. It has one folder below it, because
        // the settings row names just Work.
        QTreeWidgetItem* node = account->child(account->childCount() - 1);
        QCOMPARE(node->childCount(), 1);
        m_form->folderTree()->setCurrentItem(node);
        const int before = m_factory.made.size();
        m_form->slotActionChangeArchiveFolderReadState();
        // Work holds a read and an unread mail, and only the unread one gets into the job. The
        // unread Inbox mail keeps its flag, as the last check shows.
        QCOMPARE(jobNames(before), QStringList{"2 2Work-uid-2 Work +Seen"});
        QCOMPARE(column(imap, "Work-uid-2", "readflag"), QStringLiteral("1"));
        QCOMPARE(column(imap, "INBOX-uid-1", "readflag"), QStringLiteral("0"));
        QVERIFY(jobsSettled());
    }

    // A viewer's change hits the rows of its own ids, not the current row;
    // another account's change touches store and server only.
    void viewerChangeFindsRowsById()
    {
        show(imap, QStringLiteral("INBOX"));
        QTreeView* v = view();
        const QAbstractItemModel* model = v->model();
        QModelIndex current;
        for (int r = 0; r < model->rowCount(model->index(0, 0)); ++r)
            if (model->index(r, mailList::ColMailId, model->index(0, 0)).data().toString() == QLatin1String("INBOX-uid-1"))
                current = model->index(r, 0, model->index(0, 0));
        QVERIFY(current.isValid());
        // The current row is set to another mail on purpose: code that changed the current row
        // instead of looking up the id would mark INBOX-uid-1.
        v->setCurrentIndex(current);
        QSignalSpy toView(m_form, &MailInfoForm::signalChangeMailReadStateToView);
        m_form->slotChangeMailReadStateFromView(imap, {"Work-uid-7"}, false);
        QVERIFY(listedFlag("Work-uid-7", mailList::ColRead));
        QVERIFY(!listedFlag("INBOX-uid-1", mailList::ColRead));
        QCOMPARE(toView.count(), 1);
        QCOMPARE(toView.first().first().toString(), QStringLiteral("Work-uid-7"));
        m_form->slotChangeMailReadStateFromView(pop, {"u2"}, false);
        QCOMPARE(column(pop, "u2", "readflag"), QStringLiteral("1"));
        // The count stays at 1: the change in the account that is not shown reached the store but
        // sent nothing to the viewer.
        QCOMPARE(toView.count(), 1);
        QVERIFY(jobsSettled());
    }

    void moveAndCopy()
    {
        show(imap, QStringLiteral("INBOX"));
        // Copy: IMAP keeps the source row; one copy job per folder.
        select({"INBOX-uid-1", "Work-uid-7"});
        // The count is noted anew before each step, so each comparison sees only the jobs of that
        // step.
        int before = m_factory.made.size();
        m_form->slotActionCopyToSentBox();
        QStringList got = jobNames(before);
        got.sort();
        // Work-uid-7 is copied out of Work, its folder on the server, although both mails were
        // selected in the Inbox list.
        QCOMPARE(got, (QStringList{"6 6INBOX-uid-1 INBOX &XfJT0ZAB-", "6 6Work-uid-7 Work &XfJT0ZAB-"}));
        QCOMPARE(column(imap, "INBOX-uid-1", "boxtype"), QStringLiteral("INBOX"));
        QVERIFY(listed().contains(QStringLiteral("INBOX-uid-1")));
        QVERIFY(jobsSettled());

        // Move: rows leave the list and the store's box; a second move of
        // the same mails while the first runs starts no second job.
        QAtomicInt hold(1);
        // The jobs are held so that they are surely still running when the same mail is moved
        // again.
        m_factory.holds.insert(ThreadPublic::ModeMove, &hold);
        select({"INBOX-uid-1", "Work-uid-7"});
        before = m_factory.made.size();
        m_form->slotActionMoveToDraftBox();
        got = jobNames(before);
        got.sort();
        QCOMPARE(got, (QStringList{"5 5INBOX-uid-1 INBOX Drafts", "5 5Work-uid-7 Work Drafts"}));
        QVERIFY(!listed().contains(QStringLiteral("INBOX-uid-1")));
        // Store and list change as soon as the move is asked for, while both jobs are still held
        // and no server has answered.
        QCOMPARE(idsOfBox(imap, QStringLiteral("Drafts")), (QStringList{"INBOX-uid-1", "Work-uid-7"}));
        // A move of INBOX-uid-1 alone would again be named by mode 5 and this id, the name of the
        // job still running, so no job is added and the count stays at 2.
        m_form->changeMailListToSpecialBox(imap, {"INBOX-uid-1"}, QStringLiteral("Drafts"), QStringLiteral("Work"), true);
        QCOMPARE(jobNames(before).size(), 2);
        // The counter is a local of this function, so the jobs have to be let go and waited for
        // while it still exists.
        hold.storeRelease(0);
        QVERIFY(jobsSettled());
        m_factory.holds.clear();

        // POP3 copy: a row of its own with the raw text; no server job.
        QFile raw(MimeParse::storedCopyPath(pop, QStringLiteral("u1")));
        QDir().mkpath(QFileInfo(raw.fileName()).absolutePath());
        QVERIFY(raw.open(QIODevice::WriteOnly));
        // The raw text must be on disk before the copy is made, since the copy gets a file of its
        // own, which is compared byte for byte below.
        raw.write("Subject: u1\n\nbody\n");
        raw.close();
        before = m_factory.made.size();
        m_form->changeMailListToSpecialBox(pop, {"u1"}, QStringLiteral("INBOX"), QStringLiteral("&XfJT0ZAB-"), false);
        const QStringList copies = idsOfBox(pop, QStringLiteral("&XfJT0ZAB-"));
        QCOMPARE(copies.size(), 1);
        // The copy needs an id of its own: the id finds both the row and the raw file, and the
        // original keeps "u1".
        QVERIFY(copies.first() != QLatin1String("u1"));
        QCOMPARE(column(pop, "u1", "boxtype"), QStringLiteral("INBOX"));
        QFile copied(MimeParse::storedCopyPath(pop, copies.first()));
        QVERIFY(copied.open(QIODevice::ReadOnly));
        QCOMPARE(copied.readAll(), QByteArray("Subject: u1\n\nbody\n"));
        QVERIFY(jobs(before).isEmpty());

        // Gmail move: the target's label comes, the source's goes.
        m_form->changeMailListToSpecialBox(gmail, {"g1"}, QStringLiteral("INBOX"), QStringLiteral("&XfJT0ZAB-"), true);
        QCOMPARE(m_factory.gmailOperations, QList<int>{5});
        // The job speaks in Gmail labels and not in the store's box names, so the test expects
        // SENT for the target and INBOX for the source.
        QCOMPARE(m_factory.gmailJobs.first()->destLabel, QStringLiteral("SENT"));
        QCOMPARE(m_factory.gmailJobs.first()->removeLabel, QStringLiteral("INBOX"));
        QCOMPARE(column(gmail, "g1", "boxtype"), QStringLiteral("&XfJT0ZAB-"));
        QVERIFY(QTest::qWaitFor([this] { return m_form->runningGmailJobs().isEmpty(); }));

        // Gmail delete names the box the mails are in; the label
        // synchronisation after a receive is a job of its own.
        QVERIFY(m_form->deleteMails(gmail, QStringLiteral("&XfJT0ZAB-"), {"g1"}));
        // The number list keeps growing through the function: the 5 is the earlier move, the 4 is
        // this delete.
        QCOMPARE(m_factory.gmailOperations, (QList<int>{5, 4}));
        QCOMPARE(m_factory.gmailJobs.last()->ids, QStringList{"g1"});
        QCOMPARE(m_factory.gmailJobs.last()->box, QStringLiteral("&XfJT0ZAB-"));
        QCOMPARE(column(gmail, "g1", "boxtype"), QStringLiteral("&XfJSIJZk-"));
        m_form->slotThreadUpdateLocalMailLabelID(gmail, {"g1", "g2"});
        QCOMPARE(m_factory.gmailOperations, (QList<int>{5, 4, 7}));
        QVERIFY(m_factory.gmailJobs.last());   // released only once its end has been handled
        // The ids are joined with a comma in the name, so two mails make one job. g2 has no row in
        // the store, and the job is still started for it.
        QCOMPARE(m_factory.gmailJobs.last()->objectName(), gmail + QStringLiteral("7g1,g2"));
        QVERIFY(QTest::qWaitFor([this] { return m_form->runningGmailJobs().isEmpty(); }));
    }

    void deletes_data()
    {
        QTest::addColumn<QString>("account");     // "pop" or "imap"
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("id");
        // The answer given to the confirmation: 1 agrees, 0 declines. It matters only in the
        // Deleted box, where a question is asked.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("boxAfter");    // "" when the row is gone
        QTest::addColumn<QStringList>("jobs");
        // Deleting has two stages: from another box the mail moves to Deleted without a question,
        // and from Deleted it goes for good after a confirmation. With IMAP the first stage is a
        // move job and the second sets the Deleted flag on the server.
        QTest::newRow("imap inbox: moved to Deleted") << "imap" << "INBOX" << "INBOX-uid-1" << 1 << false
                                                      << "&XfJSIJZk-" << QStringList{"5 5INBOX-uid-1 INBOX &XfJSIJZk-"};
        QTest::newRow("imap deleted box: flagged") << "imap" << "&XfJSIJZk-" << "&XfJSIJZk--uid-4" << 1 << false << ""
                                                   << QStringList{"4 4&XfJSIJZk--uid-4 &XfJSIJZk- +Deleted"};
        QTest::newRow("imap deleted box: declined") << "imap" << "&XfJSIJZk-" << "&XfJSIJZk--uid-4" << 0 << false
                                                    << "&XfJSIJZk-" << QStringList{};
        // With POP3 the server is involved only when the tick is set and the mail leaves the
        // Deleted box. The same tick changes nothing for a mail in the Inbox.
        QTest::newRow("pop deleted box, ticked") << "pop" << "&XfJSIJZk-" << "d1" << 1 << true << ""
                                                 << QStringList{"13 13d1  "};
        QTest::newRow("pop deleted box, unticked") << "pop" << "&XfJSIJZk-" << "d1" << 1 << false << "" << QStringList{};
        QTest::newRow("pop inbox") << "pop" << "INBOX" << "u1" << 1 << true << "&XfJSIJZk-" << QStringList{};
    }
    void deletes()
    {
        QFETCH(QString, account);
        QFETCH(QString, box);
        QFETCH(QString, id);
        QFETCH(int, answer);
        QFETCH(bool, ticked);
        QFETCH(QString, boxAfter);
        QFETCH(QStringList, jobs);
        const QString a = account == QLatin1String("pop") ? pop : imap;
        {
            // The inner block ends the life of the settings object, which writes the value to
            // config.ini before the page reads it.
            QSettings config(appDataPath + QStringLiteral("/config.ini"), QSettings::IniFormat);
            config.setValue(QStringLiteral("MsgBox/Checked"), ticked);
        }
        show(a, box);
        select({id});
        m_answer = [answer](QDialog*) { return answer; };
        const int before = m_factory.made.size();
        m_form->slotToolButtonMailInfoWindowMenuDelete();
        // An expected empty string means that the row no longer exists.
        QCOMPARE(column(a, id, "boxtype"), boxAfter);
        QCOMPARE(jobNames(before), jobs);
        // The question belongs to the Deleted box alone, and the other boxes delete without one.
        QCOMPARE(m_dialogs.contains(QStringLiteral("MsgBox")), box == QLatin1String("&XfJSIJZk-"));
        // The row leaves the shown list in each case except the declined one, whether the mail was
        // moved or removed.
        QCOMPARE(listed().contains(id), answer == 0);
        QVERIFY(jobsSettled());
    }

    void deleteWithoutSelection()
    {
        show(imap, QStringLiteral("INBOX"));
        view()->selectionModel()->clear();
        const int before = m_factory.made.size();
        m_form->slotToolButtonMailInfoWindowMenuDelete();
        // The notice is counted as an open window, since it does not come through the dialog seam
        // that fills m_dialogs.
        QCOMPARE(shownCount<MsgBox>(), 1);
        QVERIFY(jobs(before).isEmpty());
        QCOMPARE(idsOfBox(imap, QStringLiteral("&XfJSIJZk-")), QStringList{"&XfJSIJZk--uid-4"});
    }

    // A click on a mail row: a flag column toggles the flag and loads
    // nothing; a locked mail opens only after the code (the mail already
    // open is not asked for again); the lock column of a lockable mail
    // locks it, or unlocks it after the code.
    void clickOnMailRow_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("col");
        QTest::addColumn<bool>("accept");
        // The mail the page has open after the click, empty when the click opened none.
        QTest::addColumn<QString>("opened");
        QTest::addColumn<bool>("gateAsked");
        QTest::addColumn<QString>("storeColumn");
        QTest::addColumn<QString>("storeValue");
        QTest::newRow("unread mail: opened and read") << "INBOX-uid-1" << int(mailList::ColSubject) << true
                                                    << "INBOX-uid-1" << false << "readflag" << "1";
        QTest::newRow("star column: starred, not opened") << "INBOX-uid-1" << int(mailList::ColStar) << true << ""
                                                        << false << "starflag" << "1";
        QTest::newRow("read column: read, not opened") << "INBOX-uid-1" << int(mailList::ColRead) << true << ""
                                                     << false << "readflag" << "1";
        // Refusing leaves nothing open, and the store keeps its lock. Passing, in the next row,
        // opens the mail but does not unlock it: islock is 1 in both.
        QTest::newRow("locked, code refused") << "INBOX-uid-2" << int(mailList::ColSubject) << false << "" << true
                                            << "islock" << "1";
        QTest::newRow("locked, code given") << "INBOX-uid-2" << int(mailList::ColSubject) << true << "INBOX-uid-2"
                                          << true << "islock" << "1";
        QTest::newRow("unlock refused") << "INBOX-uid-2" << int(mailList::ColEncrypt) << false << "" << true
                                      << "islock" << "1";
        // Unlike the star and read columns, a click that locks a mail also opens it here, and no
        // code is asked for because the mail was not locked before.
        QTest::newRow("lock a lockable mail") << "INBOX-uid-3" << int(mailList::ColEncrypt) << true << "INBOX-uid-3"
                                            << false << "islock" << "1";
    }
    void clickOnMailRow()
    {
        QFETCH(QString, id);
        QFETCH(int, col);
        QFETCH(bool, accept);
        QFETCH(QString, opened);
        QFETCH(bool, gateAsked);
        QFETCH(QString, storeColumn);
        QFETCH(QString, storeValue);
        show(imap, QStringLiteral("INBOX"));
        m_answer = [accept](QDialog*) { return accept ? int(QDialog::Accepted) : int(QDialog::Rejected); };
        const QModelIndex index = viewIndex(id, col);
        QVERIFY(index.isValid());
        m_form->slotTreeViewMailListClicked(index);
        QCOMPARE(m_form->openedMailId(), opened);
        QCOMPARE(m_dialogs.contains(QStringLiteral("SecurityCodeInput")), gateAsked);
        QCOMPARE(column(imap, id, storeColumn), storeValue);
        // A second click on the mail now open asks nothing again.
        if (!opened.isEmpty() && col == mailList::ColSubject) {
            m_dialogs.clear();
            // The index is looked up again, because the first click may have changed the list and
            // with it the old index.
            m_form->slotTreeViewMailListClicked(viewIndex(id, col));
            QVERIFY(m_dialogs.isEmpty());
            QCOMPARE(m_form->openedMailId(), opened);
        }
        QVERIFY(jobsSettled());
    }

    // The gate: attempts left and the user's answer decide; at 0 the
    // retrieve box and a 60 s restore for the account that was refused.
    void gate_data()
    {
        QTest::addColumn<QString>("attempts");
        QTest::addColumn<QString>("answer");   // accept, refuse, forget, retrieve
        QTest::addColumn<bool>("passes");
        QTest::addColumn<QStringList>("dialogs");
        QTest::newRow("5, accepted") << "5" << "accept" << true << QStringList{"SecurityCodeInput"};
        // One attempt left is still enough for the question, and only 0 closes the gate without a
        // dialog.
        QTest::newRow("1, refused") << "1" << "refuse" << false << QStringList{"SecurityCodeInput"};
        QTest::newRow("5, forget") << "5" << "forget" << false << QStringList{"SecurityCodeInput"};
        QTest::newRow("1, retrieve") << "1" << "retrieve" << false << QStringList{"SecurityCodeInput"};
        QTest::newRow("0") << "0" << "accept" << false << QStringList{};
        // Text that is no number reads as 0, so the gate is closed as if no attempt were left.
        QTest::newRow("not a number") << "x" << "accept" << false << QStringList{};
    }
    void gate()
    {
        QFETCH(QString, attempts);
        QFETCH(QString, answer);
        QFETCH(bool, passes);
        QFETCH(QStringList, dialogs);
        operateDB().updateLocalDBForSingleField(imap, settingTableName, QStringLiteral("securitytimes"), attempts);
        // Acts as the user inside the code dialog: one answer presses its forget button, one sends
        // its retrieve signal, and both then end it as refused. Only "accept" passes.
        m_answer = [answer](QDialog* d) {
            auto* input = qobject_cast<SecurityCodeInput*>(d);
            if (input && answer == QLatin1String("forget"))
                input->pushButtonSecurityCodeForget()->click();
            if (input && answer == QLatin1String("retrieve"))
                emit input->signalEnterSystemSettingSecurityForget();
            return answer == QLatin1String("accept") ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        QSignalSpy settings(m_form, &MailInfoForm::signalShowSystemSettingForm);
        show(pop, QStringLiteral("INBOX"));   // the gate asks for the given account, not the shown one
        // The function returns true when the gate was not passed, hence the negation.
        QCOMPARE(m_form->securityCodeCheckFailed(imap), !passes);
        QCOMPARE(m_dialogs, dialogs);
        QCOMPARE(shownCount<SecurityCodeForget>(), answer == QLatin1String("forget") ? 1 : 0);
        closeAll<SecurityCodeForget>();
        const bool zero = attempts.toInt() == 0;
        // At 0 the page shows a box and asks for one timer. With attempts left it does neither,
        // even when the code was refused.
        QCOMPARE(shownCount<MsgBox>(), zero ? 1 : 0);
        QCOMPARE(m_timers.shots.size(), zero ? 1 : 0);
        if (answer == QLatin1String("retrieve")) {
            QCOMPARE(settings.count(), 1);
            QCOMPARE(settings.first().at(1).toInt(), 1);   // the imap account's place in the tree
        }
        if (zero) {
            QCOMPARE(m_timers.shots.first().ms, 60000);
            // Another account is shown before the timer fires. A restore that went by the shown
            // account would leave the IMAP one at its refused value.
            show(gmail, QStringLiteral("INBOX"));
            m_timers.fireAll();
            QCOMPARE(operateDB().getVariantFromLocalDB(imap, settingTableName, QStringLiteral("securitytimes")).toString(),
                     QStringLiteral("5"));
            QCOMPARE(operateDB().getVariantFromLocalDB(gmail, settingTableName, QStringLiteral("securitytimes")).toString(),
                     QStringLiteral("5"));
            QCOMPARE(operateDB().getVariantFromLocalDB(pop, settingTableName, QStringLiteral("securitytimes")).toString(),
                     QStringLiteral("5"));
        }
        closeAll<MsgBox>();
    }

    // Every opening of a mail asks the one gate from the mail's stored lock,
    // in every box; the lock box counts as passed.
    void openPathsAskTheGate_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("asks");
        QTest::newRow("locked, Inbox") << "INBOX" << "INBOX-uid-2" << true;
        QTest::newRow("locked, moved to Work") << "Work" << "INBOX-uid-2" << true;
        QTest::newRow("locked, lock box") << "Encrypt" << "INBOX-uid-2" << false;
        QTest::newRow("not locked") << "INBOX" << "INBOX-uid-3" << false;
    }
    void openPathsAskTheGate()
    {
        QFETCH(QString, box);
        QFETCH(QString, id);
        QFETCH(bool, asks);
        // The row is changed in the store before the box is shown, so the Work list loads the
        // mail. Its id still begins with INBOX, which shows that the gate goes by the stored lock
        // and not by the id or the box.
        if (box == QLatin1String("Work"))
            operateDB().executeSqlQueryAction(imap, QStringLiteral("UPDATE mailInfoTable SET boxtype='Work' WHERE mailid=?"),
                                              QStringLiteral("test"), {id});
        show(imap, box);
        m_answer = [](QDialog*) { return int(QDialog::Rejected); };
        // The answer is a refusal, so the mail may be opened only where the gate was not asked at
        // all.
        QCOMPARE(m_form->mayOpenMail(imap, id), !asks);
        QCOMPARE(m_dialogs.size(), asks ? 1 : 0);
        // The pop-up's viewer opens only past the gate.
        m_dialogs.clear();
        m_form->slotShowViewMailForm(imap, id, box);
        QCOMPARE(m_factory.viewers.size(), asks ? 0 : 1);
        QCOMPARE(m_dialogs.size(), asks ? 1 : 0);
        // Without an answer function dialogs are accepted, so now the viewer opens in each data
        // row, asked or not.
        m_answer = nullptr;
        m_form->slotShowViewMailForm(imap, id, box);
        QCOMPARE(m_factory.viewers.last(), QStringList{id});
        // The viewers are plain windows without a parent. They are closed here so that they do not
        // stay open in later tests, while dialogs and the host are left alone.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!qobject_cast<QDialog*>(w) && w != m_host && w->isVisible() && !w->parent())
                w->close();
    }

    // Locking asks the server by encrypted attachment name; a declined code
    // setting leaves the mail unlocked; unlock asks the gate first.
    void lockAndUnlock()
    {
        show(imap, QStringLiteral("INBOX"));
        // With no code set yet, locking has to lead to the dialog that sets one. Refusing it must
        // end the action before store or list change.
        operateDB().updateLocalDBForSingleField(imap, settingTableName, QStringLiteral("havesetseccode"), QStringLiteral("0"));
        select({"INBOX-uid-3", "INBOX-uid-1"});
        m_answer = [](QDialog*) { return int(QDialog::Rejected); };
        m_form->slotActionChangeLockState(false);
        QCOMPARE(m_dialogs, QStringList{"SecurityCodeSetting"});
        QCOMPARE(column(imap, "INBOX-uid-3", "islock"), QStringLiteral("0"));
        QVERIFY(!listedFlag("INBOX-uid-3", mailList::ColLockFlag));
        // The flag is the present lock state of the mails to pick: false finds the one still
        // unlocked, true the locked one. INBOX-uid-1 has no encrypted attachment and is in neither
        // result.
        QCOMPARE(m_form->getLockAttachNames(imap, {"INBOX-uid-1", "INBOX-uid-2", "INBOX-uid-3"}, false),
                 QStringLiteral("enc-3.dat"));
        QCOMPARE(m_form->getLockAttachNames(imap, {"INBOX-uid-1", "INBOX-uid-2", "INBOX-uid-3"}, true),
                 QStringLiteral("enc-2.dat"));

        // Unlock from the Inbox: a refused gate changes nothing.
        operateDB().updateLocalDBForSingleField(imap, settingTableName, QStringLiteral("havesetseccode"), QStringLiteral("1"));
        m_dialogs.clear();
        select({"INBOX-uid-2"});
        m_form->slotActionChangeLockState(true);
        QCOMPARE(m_dialogs, QStringList{"SecurityCodeInput"});
        QCOMPARE(column(imap, "INBOX-uid-2", "islock"), QStringLiteral("1"));
        QVERIFY(listedFlag("INBOX-uid-2", mailList::ColLockFlag));

        // The server's lock list changes the shown Inbox rows only.
        m_form->slotGetSecurityListOver(imap, {QStringLiteral("enc-3.dat")});
        QVERIFY(listedFlag("INBOX-uid-3", mailList::ColLockFlag));
        QVERIFY(!listedFlag("INBOX-uid-2", mailList::ColLockFlag));
        // This list names enc-2.dat but belongs to the POP3 account, so the IMAP row on show must
        // keep its state.
        m_form->slotGetSecurityListOver(pop, {QStringLiteral("enc-2.dat")});
        QVERIFY(!listedFlag("INBOX-uid-2", mailList::ColLockFlag));
    }

    // The compact row's lock press: an unlock changes store and row only
    // after the gate passed; the lock box counts as passed.
    void compactLockPress_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("unlocked");
        // How many dialogs the press may cause: one from the Inbox, none from the lock box.
        QTest::addColumn<int>("asked");
        QTest::newRow("Inbox, refused") << "INBOX" << int(QDialog::Rejected) << false << 1;
        QTest::newRow("Inbox, passed") << "INBOX" << int(QDialog::Accepted) << true << 1;
        QTest::newRow("lock box") << "Encrypt" << int(QDialog::Rejected) << true << 0;
    }
    void compactLockPress()
    {
        QFETCH(QString, box);
        QFETCH(int, answer);
        QFETCH(bool, unlocked);
        QFETCH(int, asked);
        show(imap, box);
        m_answer = [answer](QDialog*) { return answer; };
        QVERIFY(listedFlag("INBOX-uid-2", mailList::ColLockFlag));
        // Sends what a press on the row's lock sends. The second value is the state before the
        // press, so true asks for an unlock.
        emit m_form->mailListController()->itemDelegate()->signalChangeLockState(QStringLiteral("INBOX-uid-2"), true);
        QCOMPARE(m_dialogs.size(), asked);
        QCOMPARE(column(imap, "INBOX-uid-2", "islock"), unlocked ? QStringLiteral("0") : QStringLiteral("1"));
        QCOMPARE(listedFlag("INBOX-uid-2", mailList::ColLockFlag), !unlocked);
    }

    // New folder and move: the new folder is shown with its name editor
    // open; the server move starts only once the user named it and CREATE
    // ended well; a failed create moves nothing.
    void newFolderAndMove_data()
    {
        QTest::addColumn<QString>("createAnswer");
        QTest::newRow("created") << QString(resultSuccess);
        QTest::newRow("create fails") << QStringLiteral("error: NO");
    }
    void newFolderAndMove()
    {
        QFETCH(QString, createAnswer);
        const bool ok = createAnswer == resultSuccess;
        show(imap, QStringLiteral("INBOX"));
        select({"INBOX-uid-1"});
        // CREATE is held at first, so the checks up to the release see the new folder while the
        // server has not answered.
        QAtomicInt hold(1);
        m_factory.holds.insert(ThreadPublic::ModeCreateFolder, &hold);
        m_factory.answers.insert(ThreadPublic::ModeCreateFolder, createAnswer);
        const int before = m_factory.made.size();
        m_form->slotActionAddNewFolderWithMove();
        // The name comes from the same translation entry that the page uses, so the test does not
        // depend on its wording.
        const QString folder = QCoreApplication::translate("MailInfoForm", "mail_action_addNewFolder", "mailActionAddNewFolder");
        QCOMPARE(jobNames(before), QStringList{"10 10" + folder + "  "});
        QVERIFY(boxItem(m_form, imap, folder));
        QCOMPARE(m_form->folderTree()->currentItem(), boxItem(m_form, imap, folder));
        // An item view puts its editor under the viewport. The guarded pointer is needed because
        // the view deletes the editor when the edit ends.
        QPointer<QLineEdit> editor = m_form->folderTree()->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->text(), folder);
        // The short wait gives a move that started too early the time to show up in the count.
        QTest::qWait(50);
        QCOMPARE(jobNames(before).size(), 1);
        QCOMPARE(column(imap, "INBOX-uid-1", "boxtype"), QStringLiteral("INBOX"));
        hold.storeRelease(0);
        QVERIFY(jobsSettled());
        // The folder exists; the mails wait for its name.
        QTest::qWait(50);
        QCOMPARE(jobNames(before).size(), 1);
        // A failed create's warning may have taken the focus and ended the
        // edit already.
        if (editor)
            QTest::keyClick(editor, Qt::Key_Return);
        if (ok) {
            QVERIFY(QTest::qWaitFor([&] { return jobNames(before).size() == 2; }));
            // Return keeps the proposed name, and only then does the second job, the move, start.
            // In the other branch no second job comes and the mail stays in the Inbox, though the
            // folder remains in the tree.
            QCOMPARE(jobNames(before).last(), "5 5INBOX-uid-1 INBOX " + folder);
            QCOMPARE(column(imap, "INBOX-uid-1", "boxtype"), folder);
        } else {
            QTest::qWait(50);
            QCOMPARE(jobNames(before).size(), 1);
            QCOMPARE(column(imap, "INBOX-uid-1", "boxtype"), QStringLiteral("INBOX"));
            QVERIFY(boxItem(m_form, imap, folder));
        }
        closeAll<MsgBox>();
    }

    // Renamed before its CREATE ended: the mails go to the new name once the
    // rename reached the server.
    void newFolderRenamedBeforeMove()
    {
        show(imap, QStringLiteral("INBOX"));
        select({"INBOX-uid-1"});
        QAtomicInt holdCreate(1);
        // Two separate counters allow CREATE to end while the rename is still under way, which is
        // the moment this test is about.
        QAtomicInt holdRename(1);
        m_factory.holds.insert(ThreadPublic::ModeCreateFolder, &holdCreate);
        m_factory.holds.insert(ThreadPublic::ModeRenameFolder, &holdRename);
        const int before = m_factory.made.size();
        m_form->slotActionAddNewFolderWithMove();
        const QString folder = QCoreApplication::translate("MailInfoForm", "mail_action_addNewFolder", "mailActionAddNewFolder");
        QTreeWidgetItem* item = boxItem(m_form, imap, folder);
        QVERIFY(item);
        {
            // Changing the text would make the tree report the change by itself. The signals are
            // blocked so that the page hears of it once, through the direct call below.
            const QSignalBlocker block(m_form->folderTree());
            item->setText(0, QStringLiteral("Projects"));
        }
        m_form->slotTreeWidgetMailFormBoxItemChanged(item, 0);
        holdCreate.storeRelease(0);
        QVERIFY(QTest::qWaitFor([&] { return jobNames(before).size() == 2; }));
        QTest::qWait(50);
        // A rename job is named by its mode, the old name and the new one. The two spaces at the
        // end are the empty box and target.
        QCOMPARE(jobNames(before).at(1), "12 12" + folder + " Projects  ");
        QCOMPARE(jobNames(before).size(), 2);   // the move waits for the rename
        // Only now may the move start, and it has to name Projects: the first name is no longer a
        // folder on the server.
        holdRename.storeRelease(0);
        QVERIFY(QTest::qWaitFor([&] { return jobNames(before).size() == 3; }));
        QCOMPARE(jobNames(before).at(2), QStringLiteral("5 5INBOX-uid-1 INBOX Projects"));
        QCOMPARE(column(imap, "INBOX-uid-1", "boxtype"), QStringLiteral("Projects"));
        QVERIFY(jobsSettled());
    }

    // Two failed sends: one Sending item, two pop-ups; the item goes only
    // with the box's last mail; a removed account skips the tree.
    void sendResults()
    {
        QTreeWidgetItem* account = accountItem(m_form, imap);
        QVERIFY(!childTips(account).contains(QStringLiteral("Sending")));
        m_form->slotSendMailOverProcess(imap, false, {QStringLiteral("a@ok.org")});
        m_form->slotSendMailOverProcess(imap, false, {QStringLiteral("b@ok.org")});
        QCOMPARE(childTips(account).count(QStringLiteral("Sending")), 1);
        // The place is counted from 0 among the account's direct children, so Sending is expected
        // third.
        QCOMPARE(childTips(account).indexOf(QStringLiteral("Sending")), 2);
        QCOMPARE(shownCount<systemPopUpDialog>(), 2);
        // The recipients are noted when each contact job starts, so the test has to wait for both.
        // Their order is not fixed, hence the two contains checks.
        QVERIFY(QTest::qWaitFor([this] { return m_factory.contacts.size() == 2; }));
        QVERIFY(m_factory.contacts.contains({imap, {"a@ok.org"}}));
        QVERIFY(m_factory.contacts.contains({imap, {"b@ok.org"}}));

        // With a mail in the store's Sending box, the next successful send must leave the item in
        // the tree. After that mail is deleted, the same call removes it.
        addMail(imap, "sending-1", "Sending", true);
        show(pop, QStringLiteral("INBOX"));
        m_form->slotSendMailOverProcess(imap, true, {});
        QVERIFY(childTips(account).contains(QStringLiteral("Sending")));
        operateDB().deleteLocalMailByMailID(imap, {"sending-1"});
        m_form->slotSendMailOverProcess(imap, true, {});
        QVERIFY(!childTips(account).contains(QStringLiteral("Sending")));
        // The POP3 Inbox was the shown box. When the Sending item goes, the first box of the IMAP
        // account becomes the current one.
        QCOMPARE(m_form->folderTree()->currentItem(), account->child(0));

        m_form->slotSendMailOverProcess(QStringLiteral("gone@tavix.test"), false, {});
        // The count is still the one from the two failures: a failed send of an account that is
        // not in the tree shows no pop-up.
        QCOMPARE(shownCount<systemPopUpDialog>(), 2);

        // Deleting from the Sending box keeps the item while mails remain.
        addMail(pop, "s2", "Sending", true);
        show(pop, QStringLiteral("Sending"));
        QVERIFY(m_form->deleteMails(pop, QStringLiteral("Sending"), {"s1"}));
        QVERIFY(childTips(accountItem(m_form, pop)).contains(QStringLiteral("Sending")));
        QVERIFY(m_form->deleteMails(pop, QStringLiteral("Sending"), {"s2"}));
        QVERIFY(!childTips(accountItem(m_form, pop)).contains(QStringLiteral("Sending")));
        closeAll<systemPopUpDialog>();
    }

    // Saving a draft again: the earlier copy goes for good only after the
    // new upload succeeded and the earlier upload ended, by its server id.
    void draftSavedAgain()
    {
        addMail(imap, "draft-a", "Drafts", true);
        QSignalSpy rekeyed(m_form, &MailInfoForm::signalDraftMailIdChanged);
        QAtomicInt hold(1);
        m_factory.holds.insert(ThreadPublic::ModeDraftUpload, &hold);
        m_factory.draftServerId = QStringLiteral("Drafts-uid-5");
        int before = m_factory.made.size();
        // The last argument names the earlier copy to replace. It is empty for the first save, so
        // only the upload is started.
        m_form->slotSendDraftProcess(imap, QStringLiteral("draft-a"), QString());
        QCOMPARE(jobNames(before), QStringList{"9 draft-a  "});
        QCOMPARE(m_factory.made.last()->objectName(), QStringLiteral("draft-a"));
        // The store row of the earlier upload takes its server id when its
        // job ends; the fake only reports it.
        addMail(imap, "draft-b", "Drafts", true);
        // Clearing the map affects new jobs only. The first upload keeps its pointer to the
        // counter and stays held, so the second can overtake it.
        m_factory.holds.clear();
        m_factory.draftServerId = QStringLiteral("Drafts-uid-6");
        m_form->slotSendDraftProcess(imap, QStringLiteral("draft-b"), QStringLiteral("draft-a"));
        // The second upload has ended and told its server id. The first is still running, so its
        // copy must not be deleted yet: it has no server id to be deleted by.
        QVERIFY(QTest::qWaitFor([&] { return rekeyed.count() == 1; }));
        QTest::qWait(50);
        QVERIFY(!m_form->runningPublicJobs().isEmpty());   // the earlier upload still runs
        QCOMPARE(column(imap, "draft-a", "boxtype"), QStringLiteral("Drafts"));
        QCOMPARE(jobNames(before).size(), 2);
        // Does in the store what the real upload would have done before its end. Without it the
        // page would find no row under Drafts-uid-5.
        operateDB().takeServerIdForDraft(imap, QStringLiteral("draft-a"), QStringLiteral("Drafts-uid-5"), QStringLiteral("Drafts"));
        hold.storeRelease(0);
        QVERIFY(QTest::qWaitFor([&] { return jobNames(before).size() == 3; }));
        // The delete job carries the server id and not "draft-a", the name known when the second
        // save was made.
        QCOMPARE(jobNames(before).last(), QStringLiteral("4 4Drafts-uid-5 Drafts +Deleted"));
        QVERIFY(column(imap, "Drafts-uid-5", "boxtype").isEmpty());
        // The earlier copy is gone from the store and did not pass through the Deleted box, which
        // holds just its fixture mail.
        QVERIFY(idsOfBox(imap, QStringLiteral("&XfJSIJZk-")) == QStringList{"&XfJSIJZk--uid-4"});
        QCOMPARE(rekeyed.count(), 2);
        // The signal carries the old id at place 1 and the new one at place 2, so an open editor
        // can go on with the id that now counts.
        QCOMPARE(rekeyed.at(1).at(1).toString(), QStringLiteral("draft-a"));
        QCOMPARE(rekeyed.at(1).at(2).toString(), QStringLiteral("Drafts-uid-5"));
        QVERIFY(jobsSettled());

        // A failed upload keeps the earlier copy.
        addMail(imap, "draft-c", "Drafts", true);
        m_factory.answers.insert(ThreadPublic::ModeDraftUpload, QStringLiteral("error: no"));
        before = m_factory.made.size();
        m_form->slotSendDraftProcess(imap, QStringLiteral("draft-c"), QStringLiteral("Drafts-uid-6"));
        QVERIFY(jobsSettled());
        // Only the upload appears. Without its success no delete job follows, so the copy named as
        // the earlier one stays.
        QCOMPARE(jobNames(before), QStringList{"9 draft-c  "});
    }

    // Folder delete keeping the mails: DELETE only after the move ended
    // well; a failed move keeps the folder and its mails and tells.
    void folderDeleteKeepsMails_data()
    {
        QTest::addColumn<QString>("moveAnswer");
        QTest::newRow("move succeeds") << QString(resultSuccess);
        QTest::newRow("move fails") << QStringLiteral("error: NO");
    }
    void folderDeleteKeepsMails()
    {
        QFETCH(QString, moveAnswer);
        const bool ok = moveAnswer == resultSuccess;
        show(imap, QStringLiteral("Work"));
        QAtomicInt hold(1);
        // The move is held to show the order: DELETE on the server would take along the mails that
        // are still in the folder.
        m_factory.holds.insert(ThreadPublic::ModeMove, &hold);
        m_factory.answers.insert(ThreadPublic::ModeMove, moveAnswer);
        const int before = m_factory.made.size();
        m_form->slotDeleteFolderProcess(1);
        // Both mails go to the Inbox in one job, because they share the source folder.
        QCOMPARE(jobNames(before), QStringList{"5 5Work-uid-1,Work-uid-2 Work INBOX"});
        QTest::qWait(50);
        QCOMPARE(jobNames(before).size(), 1);   // no DELETE yet
        hold.storeRelease(0);
        QVERIFY(jobsSettled());
        if (ok) {
            QCOMPARE(jobNames(before).last(), QStringLiteral("11 11Work  "));
            QVERIFY(!boxItem(m_form, imap, QStringLiteral("Work")));
            // The folder also has to leave the archive setting of the account, which began as
            // "Work|Work".
            QVERIFY(!operateDB().getVariantFromLocalDB(imap, settingTableName, QStringLiteral("archivefolder")).toString().contains(QLatin1String("Work")));
        } else {
            QCOMPARE(jobNames(before).size(), 1);
            QVERIFY(boxItem(m_form, imap, QStringLiteral("Work")));
            // Store and tree are as before the attempt: both mails are listed in Work again, and
            // the warning checked below tells the user why the folder is still there.
            QCOMPARE(idsOfBox(imap, QStringLiteral("Work")), (QStringList{"Work-uid-1", "Work-uid-2"}));
            QCOMPARE(m_form->lastFolderWarning(), QCoreApplication::translate("MailInfoForm", "msg_content_keepMailsFailed", "msgContentKeepMailsFailed"));
        }
        closeAll<MsgBox>();
    }
};

QTEST_MAIN(TestMailActions)
#include "tst_mailActions.moc"
