/*
 * Shows the real mail page over a new data folder for each test, with the window factory, the
 * dialog answers, the lock-box gate and the menu runner under the test's control. What the page
 * asks for is recorded in RecordingFactory and in PageFixture::dialogs, and tests compare those
 * records afterwards. The hooks are process-wide and point into the fixture, so initOnce() comes
 * before the first start(), start() before each test, and cleanupOnce() last. Jobs run on threads
 * of their own: tests wait with jobsSettled() before they count them.
 */
#pragma once
// The mail page over fixture stores for the menu, opening and export tests:
// a POP3 and an IMAP account with mails in several boxes, a factory that
// records the windows and jobs the page asks for (compose windows by mode,
// viewers by ids, a stand-in conversation pane that counts its loads), and
// the dialog seam answered by the test.

#include <QApplication>
#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMutex>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

#include "mail/mailList/mailListFixture.h"
#include "mail/mailpage/mailPageSupport.h"
#include "mail/mailpage/MailInfoForm.h"
#include "mail/message/MimeParse.h"
#include "mail/mailList/MailListController.h"
#include "mail/mailList/TreeModel.h"
#include "mail/mailList/mailListColumns.h"
#include "public/MsgBox.h"
#include "public/constants.h"
#include "public/dialogRunner.h"
#include "public/fontSubstitutes.h"
#include "public/installPaths.h"
#include "public/menuRunner.h"
#include "public/operateDB.h"
#include "public/timerSource.h"
#include "public/windowFactory.h"
#include "thread/ThreadPublic.h"

namespace menusTest {

// A job that reaches no server; a body fetch answers with `answer`.
class FakeJob : public ThreadPublic
{
    Q_OBJECT
public:
    // A null hold lets the job end at once. Otherwise the integer stays with the test and has to
    // outlive the thread, which polls it.
    FakeJob(const QString& account, int mode, QObject* parent, QAtomicInt* hold, QString answer)
        : ThreadPublic(account, mode, QString(), QString(), QString(), parent), mode(mode), account(account),
          m_hold(hold), m_answer(std::move(answer))
    {
    }
    // Both are const and set before the thread starts, so the job's thread reads them without a
    // lock.
    const int mode;
    const QString account;

protected:
    // Waits while the hold is non-zero, then reports once. The object name is read here, in the
    // thread, so the page has to set it before it starts the job.
    void run() override
    {
        // The acquiring load sees the 0 that the test stores from its own thread; the sleep keeps
        // the wait from using up a core.
        while (m_hold && m_hold->loadAcquire())
            msleep(5);
        // A body fetch reports account, name and answer; the other modes report only name and
        // answer, through another signal.
        if (mode == ModeFetchMessage)
            emit signalGetMailForImapOver(account, objectName(), m_answer);
        else
            emit signalThreadPublicProcessOver(objectName(), m_answer);
    }

private:
    QAtomicInt* m_hold;
    QString m_answer;
};

// The conversation pane's shape as the page sees it.
class FakePane : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    // One entry for each load, also when the same mail is loaded again, so the growth of the list
    // is the number of reloads.
    QList<QStringList> loads;
signals:
    // The factory hands the pane out as a plain QWidget, so the page can reach these signals only
    // by signature. A changed name or argument type breaks the wiring at run time, not when
    // compiling.
    void signalGetImapBodyTextFromDetailed(QString account, QString mailId);
    void signalMailListItemChanged(bool next, QSqlRecord record);
    void signalActionFromChatForm(QString account, QSqlRecord record, int action);
public slots:
    void loadMailConversation(QString, QStringList ids) { loads << ids; }
};

// A viewer with its pane, as the page wires them.
class FakeViewerPane : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    QStringList readStates;   // what the page told it
signals:
    void signalActionFromChatForm(QString account, QSqlRecord record, int action);
    void signalChangeMailStarStateFromChat(QString account, QStringList ids, bool previous);
public slots:
    // The flag is the state before the change: a mail just marked as read arrives as "INBOX-uid-2
    // was unread".
    void slotChangeMailReadStateFromMailInfo(QString ids, bool previous)
    {
        readStates << ids + (previous ? QStringLiteral(" was read") : QStringLiteral(" was unread"));
    }
};

class FakeViewer : public QWidget
{
    Q_OBJECT
public:
    FakeViewer() : pane(new FakeViewerPane(this)) {}
    FakeViewerPane* pane;
    // Invokable by name, because the page holds the viewer as a QWidget. The pane is a child of
    // the viewer and is deleted with it.
    Q_INVOKABLE QWidget* conversationPane() const { return pane; }
signals:
    void signalDeleteCurrentRecord(QString account, QStringList mailIds, QString box);
    void signalShowWriteMailWindow(QSqlRecord record, int mode, QString box, QString account);
};

struct ComposeCall
{
    // Values the tests meet: 0 new mail, 1 reply, 2 reply to all, 3 forward, 4 edit again. -1
    // means not set.
    int mode = -1;
    QString box, account, mailId;
};

class RecordingFactory : public WindowFactory
{
public:
    // Filled when a job is made, not when it starts. The jobs belong to the parent the page names,
    // so an entry turns null once its job is deleted.
    QList<QPointer<FakeJob>> jobs;
    // Mode and object name of each job at its start; written from the
    // jobs' threads.
    QList<QPair<int, QString>> startedJobs() const
    {
        // Returns a copy taken under the lock, so the caller can walk it while other jobs still
        // start.
        QMutexLocker lock(&madeLock);
        return made;
    }
    void clearStartedJobs()
    {
        QMutexLocker lock(&madeLock);
        made.clear();
    }
    // By job mode, read once when the job is made. A mode without an entry gets a null hold and
    // runs straight through.
    QMap<int, QAtomicInt*> holds;
    // By job mode, also read when the job is made; a mode without an entry answers resultSuccess.
    QMap<int, QString> answers;
    QList<QStringList> viewers;
    QList<ComposeCall> composes;
    QPointer<FakePane> pane;
    int abouts = 0;

    ThreadPOP* createThreadPOP(QObject*) override { return nullptr; }
    ThreadIMAP* createThreadIMAP(QObject*) override { return nullptr; }
    QDialog* createCheckVersionDialog(QWidget*) override { return nullptr; }
    ThreadPublic* createThreadPublic(const QString& account, int mode, const QString&, const QString&,
                                     const QString&, QObject* parent) override
    {
        auto* job = new FakeJob(account, mode, parent, holds.value(mode), answers.value(mode, resultSuccess));
        // The job object lives in the creating thread while started() is emitted in the new one.
        // The direct connection records the start at once, before run(); a queued one could arrive
        // after a test has counted.
        QObject::connect(job, &QThread::started, job, [this, job] {
            QMutexLocker lock(&madeLock);
            made.append({job->mode, job->objectName()});
        }, Qt::DirectConnection);
        jobs << job;
        return job;
    }
    QWidget* createViewMail(const QStringList& ids, const QString&, const QString&, QWidget*) override
    {
        viewers << ids;
        lastViewer = new FakeViewer;
        // Closing a viewer deletes it, and lastViewer then turns null by itself.
        lastViewer->setAttribute(Qt::WA_DeleteOnClose);
        return lastViewer;
    }
    QPointer<FakeViewer> lastViewer;
    QWidget* createWriteMail(const QSqlRecord& mail, int mode, const QString& box, const QString& account,
                             QWidget*) override
    {
        // A record without a mailid column gives an empty mailId.
        composes.append({mode, box, account, mail.value(QStringLiteral("mailid")).toString()});
        auto* w = new QWidget;
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    }
    QWidget* createConversationPane(QWidget* parent) override
    {
        pane = new FakePane(parent);
        return pane;
    }
    QWidget* createAbout(QWidget*) override
    {
        ++abouts;
        return new QWidget;
    }

private:
    // Mutable, so that the const startedJobs() can lock it.
    mutable QMutex madeLock;
    QList<QPair<int, QString>> made;
};

// The tables fill this by position, so the order of the members matters: {"INBOX-uid-4", "INBOX",
// "Locked", false, true, true} is unread, locked, encrypted and free to be forwarded.
struct FixtureMail
{
    QString id;
    QString box;
    QString subject;
    bool read = true;
    bool locked = false;
    bool encrypted = false;
    bool noForward = false;
};

// Writes to the store only; a box already shown does not list the mail until it is loaded again. A
// failed QVERIFY leaves just this helper, and the calling test runs on.
inline void addMail(const QString& account, const FixtureMail& s)
{
    // One date for all mails puts a box's mails into a single group row, which the tests reach as
    // index(0, 0).
    mail_message m = mailListTest::mail(s.id, QStringLiteral("2020-01-06(Mon) 09:00:00"),
                                        QStringLiteral("Ann <ann@ok.org>"), s.subject, s.read);
    m.qstrMailBoxType = s.box;
    m.bMailIsLock = s.locked;
    m.bMailIsDisableForwarding = s.noForward;
    if (s.encrypted) {
        m.bMailIsEncrypt = true;
        m.qstrMailEncryptedAttachName = s.id + QStringLiteral(".dat");
    }
    QVERIFY(operateDB().insertMailIntoLocalDB(m, account, QStringLiteral("test insert")));
}

inline void addAccount(const QString& account, const QString& type, const QString& archive = QString())
{
    operateDB db;
    QVERIFY(db.createAccountStore(account, false));
    QVERIFY(db.executeSqlQueryAction(
        account,
        QStringLiteral("INSERT INTO %1 (mailaddress,displayname,mailtype,archivefolder,settime,interval,havesetseccode,"
                       "securitytimes) VALUES (?,?,?,?,?,?,?,?)")
            .arg(settingTableName),
        QStringLiteral("test settings row"), {account, "Box (" + type + ")", type, archive, 0, 15, 1, QStringLiteral("5")}));
}

// The column name goes into the SQL text as it is, so pass literals only. The result is empty when
// no mail has the id.
inline QString column(const QString& account, const QString& id, const QString& name)
{
    return operateDB()
        .getStringListBySql(account, QStringLiteral("SELECT %1 FROM %2 WHERE mailid=?").arg(name, mailTableName), {id})
        .value(0);
}

using mailPageTest::closeAll;

// Texts of the visible tip boxes.
inline QStringList shownTips()
{
    QStringList out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<MsgBox*>(w); box && box->isVisible())
            for (QLabel* l : box->findChildren<QLabel*>())
                if (!l->text().isEmpty())
                    out << l->text();
    return out;
}

// An entry's text with its enabled state: "Reply" or "-Reply" (disabled);
// separators are "|"; a submenu's entries follow in brackets.
inline QString describe(const QMenu* menu, bool submenus = true)
{
    QStringList parts;
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            parts << QStringLiteral("|");
            continue;
        }
        QString p = (a->isEnabled() ? QString() : QStringLiteral("-")) + a->text();
        if (a->menu())
            p += QLatin1Char('[') + (submenus ? describe(a->menu()) : QStringLiteral("*")) + QLatin1Char(']');
        parts << p;
    }
    return parts.join(QLatin1Char(','));
}

// Finds the first entry with exactly this text, null when there is none. Submenus are not
// searched; chain through entry(...)->menu().
inline QAction* entry(const QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// The page with its two accounts, shown; each test gets fresh stores.
class PageFixture
{
public:
    QTemporaryDir dir;
    RecordingFactory factory;
    QWidget* host = nullptr;
    MailInfoForm* form = nullptr;
    QString pop, imap;
    QStringList dialogs;   // class names (or object names) run through the seam
    // Unset means that each dialog is accepted; start() unsets it again.
    std::function<int(QDialog*)> answer;
    int run = 0;

    void initOnce()
    {
        QVERIFY(dir.isValid());
        appDataPath = dir.path();
        installDialogFontSubstitutes();
        QVERIFY(QResource::registerResource(installPath(QStringLiteral("image.dll"))));
        QVERIFY(mailListTest::installEnglish());
        WindowFactory::setInstance(&factory);
        // The lock box opens without a question, so the questions the tests count come from mails
        // alone.
        MailInfoForm::setLockBoxGate([](const QString&) { return true; });
        DialogRunner::setAnswerer([this](QDialog* d) {
            // An object name wins over the class name: the log chooser is noted as
            // "dialogExportLog", a plain file dialog as "QFileDialog".
            dialogs << (d->objectName().isEmpty() ? QString::fromLatin1(d->metaObject()->className()) : d->objectName());
            const int result = answer ? answer(d) : int(QDialog::Accepted);
            // Dialogs made for the call are released; one on the caller's
            // stack takes its pending delete with it.
            d->deleteLater();
            return result;
        });
    }

    void cleanupOnce()
    {
        // The page goes first, while the hooks it may still call are in place; only then are they
        // cleared, as they refer to this fixture.
        delete host;
        host = nullptr;
        WindowFactory::setInstance(nullptr);
        DialogRunner::setAnswerer({});
        MailInfoForm::setLockBoxGate({});
        MenuRunner::setHandler({});
    }

    // Fresh stores; `mails` for the IMAP account (whose archive folder is
    // "Work") and the POP3 account.
    void start(const QList<FixtureMail>& imapMails, const QList<FixtureMail>& popMails = {})
    {
        // The old page and this thread's database connections go before appDataPath moves on, so
        // nothing of the last run works on the new folder.
        delete host;
        host = nullptr;
        closeAll<MsgBox>();
        operateDB::releaseThreadConnections();
        factory.jobs.clear();
        factory.clearStartedJobs();
        factory.viewers.clear();
        factory.composes.clear();
        factory.holds.clear();
        factory.answers.clear();
        factory.abouts = 0;
        dialogs.clear();
        answer = nullptr;
        // A new folder and, below, new account names for each run, so that nothing kept by path or
        // by account is met again.
        appDataPath = dir.path() + QStringLiteral("/run") + QString::number(++run);
        for (const char* sub : {"Accounts", "eml", "tmp", "log"})
            QVERIFY(QDir().mkpath(appDataPath + QLatin1Char('/') + QLatin1String(sub)));
        pop = QStringLiteral("pop%1@tavix.test").arg(run);
        imap = QStringLiteral("imap%1@tavix.test").arg(run);
        // POP3 before IMAP, here and in the login lines: the settings test expects the IMAP
        // account at position 1.
        addAccount(pop, QStringLiteral("POP3"));
        addAccount(imap, QStringLiteral("IMAP"), QStringLiteral("Work|Work"));
        for (const FixtureMail& m : imapMails)
            addMail(imap, m);
        for (const FixtureMail& m : popMails)
            addMail(pop, m);
        QVERIFY(mailPageTest::writeLoginLines({pop, imap}));

        host = new QWidget;
        form = mailPageTest::showMailPage(host);
        QVERIFY(QTest::qWaitForWindowExposed(host));
        QVERIFY(mailPageTest::waitForStartBox(form));
        // Starting the page may itself run jobs and show tips. They end here and are cleared, so
        // each test counts its own dialogs; factory.jobs is not cleared, so tests compare with its
        // size before the action.
        QVERIFY(jobsSettled());
        closeAll<MsgBox>();
        dialogs.clear();
    }

    bool jobsSettled()
    {
        // A deleted job counts as done. A finished thread is not enough: the page must also have
        // taken the job off its own list, which happens while the wait runs the event loop. Gives
        // false after 5 seconds.
        return QTest::qWaitFor([this] {
            for (const auto& j : qAsConst(factory.jobs))
                if (j && !j->isFinished())
                    return false;
            return form->runningPublicJobs().isEmpty();
        }, 5000);
    }

    // An account's item carries its address in whatsThis, a box its stored name in statusTip.
    // Looks at two levels below the account; null when nothing matches.
    QTreeWidgetItem* boxItem(const QString& account, const QString& box) const
    {
        QTreeWidget* tree = form->folderTree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* a = tree->topLevelItem(i);
            if (a->whatsThis(0) != account)
                continue;
            if (box.isEmpty())
                return a;
            for (int c = 0; c < a->childCount(); ++c) {
                if (a->child(c)->statusTip(0) == box)
                    return a->child(c);
                for (int g = 0; g < a->child(c)->childCount(); ++g)
                    if (a->child(c)->child(g)->statusTip(0) == box)
                        return a->child(c)->child(g);
            }
        }
        return nullptr;
    }

    // An empty box shows the account's own item (its Inbox).
    void show(const QString& account, const QString& box)
    {
        QTreeWidgetItem* item = boxItem(account, box);
        QVERIFY2(item, qPrintable(box));
        // Making the current item current again does not load it again; a test that needs a reload
        // shows another box in between.
        form->folderTree()->setCurrentItem(item);
        QCOMPARE(form->shownBox(), box.isEmpty() ? QStringLiteral("INBOX") : box);
    }

    QTreeView* view() const { return form->findChild<QTreeView*>(QStringLiteral("treeViewMailList")); }

    // Invalid when the list has no row for the id, which is how tests check that a mail has left
    // the box.
    QModelIndex viewIndex(const QString& id, int col) const
    {
        return mailPageTest::mailIndex(view()->model(), id, col);
    }

    void select(const QStringList& ids)
    {
        mailPageTest::selectMails(view(), ids);
    }

    // The raw copy a receiver stores for a mail.
    void storeRaw(const QString& account, const QString& id, const QByteArray& raw)
    {
        const QString path = MimeParse::storedCopyPath(account, id);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(raw);
    }
};

} // namespace menusTest
