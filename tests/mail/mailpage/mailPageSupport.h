#pragma once
// The mail page over fixture stores: accounts in loginAccount.txt, their
// stores with one settings row each, and a worker factory that records the
// jobs the page asks for and hands out workers that touch no server.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTreeView>
#include <QWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include "common/storeFile.h"
#include "mail/mailpage/MailInfoForm.h"
#include "mail/mailList/mailListColumns.h"
#include "public/constants.h"
#include "public/operateDB.h"
#include "public/windowFactory.h"
#include "public/getUserAccountInfo.h"
#include "thread/ThreadIMAP.h"
#include "thread/ThreadPOP.h"
#include "thread/ThreadPublic.h"

#include <atomic>
#include <functional>

namespace mailPageTest {

struct AccountRow {
    QString address;
    QString mailType;       // "POP3", "IMAP"; ignored for Gmail
    QVariant interval;      // stored text, or invalid for NULL
    bool settime = true;
    bool haveSetSecCode = false;
};

inline bool isGmailAddress(const QString& a) { return a.endsWith(QLatin1String("gmail.com")); }

inline void writeAccountList(const QStringList& accounts)
{
    QFile list(appDataPath + QStringLiteral("/loginAccount.txt"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    for (const QString& a : accounts)
        list.write("\n" + a.toUtf8() + "\r\n");
}

inline void createStore(const AccountRow& row)
{
    const bool gmail = isGmailAddress(row.address);
    QVERIFY(operateDB().createAccountStore(row.address, gmail));
    const QString file = operateDB::storeFilePath(row.address);
    if (gmail) {
        QVERIFY(execOnFile(file, QStringLiteral("INSERT INTO settingInfoTable (mailaddress, settime, interval, havesetseccode) "
                                                "VALUES (?, ?, ?, ?)"),
                           {row.address, row.settime, row.interval, row.haveSetSecCode}));
    } else {
        QVERIFY(execOnFile(file, QStringLiteral("INSERT INTO settingInfoTable (mailaddress, settime, interval, havesetseccode, "
                                                "mailtype, recserver, recport, recssl, sendssl) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                           {row.address, row.settime, row.interval, row.haveSetSecCode, row.mailType,
                            QStringLiteral("127.0.0.1"), QStringLiteral("1"), false, false}));
    }

}

// The account's password, sealed as the settings row keeps it.
inline void storePassword(const QString& address, const QString& password)
{
    bool sealed = false;
    const QString stored = getUserAccountInfo::encryptSettingValue(password, &sealed);
    QVERIFY(sealed);
    QVERIFY(execOnFile(operateDB::storeFilePath(address), QStringLiteral("UPDATE settingInfoTable SET password = ?"),
                       {stored}));
}

inline void writeConfig(const QString& key, const QVariant& value)
{
    QSettings config(appDataPath + QStringLiteral("/config.ini"), QSettings::IniFormat);
    if (value.isValid())
        config.setValue(key, value);
    else
        config.remove(key);
}

// A job that runs nothing, or waits like a stalled transfer: it ignores the
// stop request until `release` is given or `stallMs` have passed.
class TestJob : public ThreadPublic
{
    Q_OBJECT
public:
    TestJob(const QString& account, int mode, int stallMs, QObject* parent)
        : ThreadPublic(account, mode, QString(), QString(), QString(), parent), mode(mode), stallMs(stallMs)
    {
    }
    ~TestJob() override { release.release(1000); wait(); }
    const int mode;
    const int stallMs;
    QSemaphore release;
    std::atomic<bool> ended{false};
    // Runs of test jobs in progress, over all of them.
    static std::atomic<int>& running()
    {
        static std::atomic<int> count{0};
        return count;
    }

protected:
    void run() override
    {
        ++running();
        if (stallMs > 0)
            release.tryAcquire(1, stallMs);
        ended = true;
        --running();
    }
};

class TestFetch : public QThread
{
    Q_OBJECT
public:
    using QThread::QThread;
public slots:
    void slotStopThreadByManual() {}
protected:
    void run() override {}
};

// A job of the Gmail job worker's shape: its stop slot is what counts.
class TestGmailJob : public QThread
{
    Q_OBJECT
public:
    using QThread::QThread;
    ~TestGmailJob() override { stop = true; wait(); }
    std::atomic<bool> stop{false};
public slots:
    void slotStopThreadByManual() { stop = true; }
protected:
    void run() override
    {
        while (!stop)
            msleep(5);
    }
};

// What a test receiver does in each run: the mails it announces, a
// failure, the TLS notice, and whether it waits for `release` before its
// end signal.
struct ReceiveScript {
    QList<QPair<QString, MailMessage>> mails;   // box, mail
    int newCount = 0;
    QString failure;
    int silentMs = 0;        // the failure is a server silent this long
    int tlsNotices = 0;
    bool hold = false;
    // One more step after the last mail, as the IMAP receiver gives it.
    bool endStep = false;
    int lingerMs = 0;        // the thread goes on this long after its end signal
};

// The body shared by the three test receivers; runs in the receiver's
// thread, emitting through the receiver.
template <class R>
void runScript(R* r, const ReceiveScript& script, QSemaphore& release, std::atomic<int>& runs)
{
    ++runs;
    const QString account = r->objectName();
    emit r->signalUpdateProgressBarTotalNum(script.mails.size(), QStringLiteral("INBOX"));
    QString lastId, lastBox;
    for (const auto& m : script.mails) {
        emit r->signalUpdateMailList(account, m.first, m.second);
        emit r->signalUpdateProgressBarStepByStep(QStringLiteral("INBOX"));
        lastId = m.second.qstrMailID;
        lastBox = m.first;
    }
    for (int i = 0; i < script.tlsNotices; ++i)
        emit r->signalNotifyChangeToSSL(account);
    // By name: the Gmail receiver's shape has no such signal.
    if (script.silentMs > 0)
        QMetaObject::invokeMethod(r, "signalReceiveServerSilent", Qt::DirectConnection, Q_ARG(QString, account),
                                  Q_ARG(int, script.silentMs));
    if (!script.failure.isEmpty())
        emit r->signalReceiveMailFailed(account, script.failure);
    if (script.endStep)
        emit r->signalUpdateProgressBarStepByStep(QString());
    if (script.hold)
        release.tryAcquire(1, 20000);
    emit r->signalReceiveOverAllMails(0, script.newCount, account, lastId, lastBox);
    if (script.lingerMs > 0)
        QThread::msleep(script.lingerMs);
}

class TestPop : public ThreadPOP
{
    Q_OBJECT
public:
    using ThreadPOP::ThreadPOP;
    ~TestPop() override { release.release(1000); wait(); }
    ReceiveScript script;
    QSemaphore release;
    std::atomic<int> runs{0};
    // Stop requests that reached the receiver (the page asks by name).
    std::atomic<int> stopRequests{0};
public slots:
    void slotManualStopReceiveMail()
    {
        ++stopRequests;
        ThreadPOP::slotManualStopReceiveMail();
    }

public:
protected:
    void run() override { runScript(this, script, release, runs); }
};

class TestImap : public ThreadIMAP
{
    Q_OBJECT
public:
    using ThreadIMAP::ThreadIMAP;
    ~TestImap() override { release.release(1000); wait(); }
    ReceiveScript script;
    QSemaphore release;
    std::atomic<int> runs{0};
protected:
    void run() override { runScript(this, script, release, runs); }
};

// The Gmail receiver's shape: reached through its slot names.
class TestGmail : public QThread
{
    Q_OBJECT
public:
    using QThread::QThread;
    ~TestGmail() override { release.release(1000); wait(); }
    ReceiveScript script;
    QSemaphore release;
    std::atomic<int> runs{0};
    QStringList tokens;
    QStringList knownIds;
signals:
    void signalUpdateProgressBarStepByStep(QString progressText);
    void signalReceiveOverAllMails(int status, int storedCount, QString account, QString lastMailId, QString lastBox);
    void signalUpdateProgressBarTotalNum(int total, QString progressText);
    void signalNotifyChangeToSSL(QString account);
    void signalUpdateMailList(QString account, QString box, MailMessage mail);
    void signalReceiveMailFailed(QString account, QString reason);
public slots:
    void initLoginInfo(QString, QString accessToken, QString refreshToken, QStringList ids)
    {
        tokens = QStringList{accessToken, refreshToken};
        knownIds = ids;
    }
    void slotManualStopReceiveMail() { release.release(); }
protected:
    void run() override { runScript(this, script, release, runs); }
};

// The compose window's shape as the page sees it: its two result signals.
class TestCompose : public QWidget
{
    Q_OBJECT
public:
    int mode = -1;
    QString box, account;
    bool emptyRecord = false;
    int resultListeners() const
    {
        return receivers(SIGNAL(signalSendMailOver(QString,bool,QStringList)))
               + receivers(SIGNAL(signalSendDraft(QString,QString,QString)));
    }
signals:
    void signalSendMailOver(QString account, bool ok, QStringList recipients);
    void signalSendDraft(QString account, QString draftId, QString oldMailId);
};

class RecordingFactory : public WindowFactory
{
public:
    QList<QPointer<TestCompose>> composeWindows;
    QWidget* createWriteMail(const QSqlRecord& mail, int mode, const QString& box, const QString& account,
                             QWidget*) override
    {
        auto* w = new TestCompose;
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->mode = mode;
        w->box = box;
        w->account = account;
        w->emptyRecord = mail.isEmpty();
        composeWindows << w;
        return w;
    }

    // Receivers handed out, by kind ("pop", "imap", "gmail"), with the
    // account they were made for (their object name, set by the page).
    QList<QPair<QString, QPointer<QThread>>> receivers;
    // The script a new receiver starts with.
    ReceiveScript receiveScript;

    ThreadPOP* createThreadPOP(QObject* parent) override
    {
        auto* r = new TestPop(parent);
        r->script = receiveScript;
        receivers.append({QStringLiteral("pop"), r});
        return r;
    }
    ThreadIMAP* createThreadIMAP(QObject* parent) override
    {
        auto* r = new TestImap(parent);
        r->script = receiveScript;
        receivers.append({QStringLiteral("imap"), r});
        return r;
    }
    QThread* createThreadGmail(QObject* parent) override
    {
        auto* r = new TestGmail(parent);
        r->script = receiveScript;
        receivers.append({QStringLiteral("gmail"), r});
        return r;
    }
    QStringList receiverKinds() const
    {
        QStringList out;
        for (const auto& r : receivers)
            out << r.first;
        return out;
    }
    QThread* receiverOf(const QString& account) const
    {
        for (const auto& r : receivers)
            if (r.second && r.second->objectName() == account)
                return r.second;
        return nullptr;
    }
    int modeCount(int mode, const QString& account = QString()) const
    {
        int n = 0;
        for (const Job& j : jobs)
            if (j.mode == mode && (account.isNull() || j.account == account))
                ++n;
        return n;
    }

    struct Job {
        QString account;
        int mode;
        QPointer<TestJob> worker;
    };
    QList<Job> jobs;
    QStringList tokenFetches;
    // Stall per mode (ms); 0 for jobs that end at once.
    QMap<int, int> stallMsByMode;

    ThreadPublic* createThreadPublic(const QString& account, int mode, const QString&, const QString&,
                                     const QString&, QObject* parent) override
    {
        auto* job = new TestJob(account, mode, stallMsByMode.value(mode), parent);
        jobs.append({account, mode, job});
        return job;
    }
    QThread* createGmailTokenFetch(const QString& account, QObject* parent) override
    {
        tokenFetches << account;
        auto* fetch = new TestFetch(parent);
        fetch->setObjectName(account);
        return fetch;
    }
    QDialog* createCheckVersionDialog(QWidget*) override { return nullptr; }
    QWidget* createConversationPane(QWidget*) override { return nullptr; }

    // The account-server and version jobs of the page's set-up (folder-list
    // jobs of IMAP accounts belong to the folder tree).
    static bool isSetUpJob(int mode) { return mode == 15 || mode == 16 || mode == 17 || mode == 19; }
    // "account:mode" of every recorded set-up job, in order.
    QStringList jobKeys() const
    {
        QStringList out;
        for (const Job& j : jobs)
            if (isSetUpJob(j.mode))
                out << j.account + QLatin1Char(':') + QString::number(j.mode);
        return out;
    }
    QStringList jobNames() const
    {
        QStringList out;
        for (const Job& j : jobs)
            if (isSetUpJob(j.mode))
                out << (j.worker ? j.worker->objectName() : QStringLiteral("<released>"));
        return out;
    }
};

// Lets released workers go (their deleteLater) and queued signals arrive.
inline void settle(int rounds = 20)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
}

// The mail page in a host window at the design's size, shown; the caller
// waits for the host to be exposed where it needs that.
inline MailInfoForm* showMailPage(QWidget* host)
{
    auto* form = new MailInfoForm(false, host);
    host->resize(1400, 700);
    form->resize(1288, 662);
    host->show();
    return form;
}

// The page shows its first box a moment after start-up (a timer); tests
// that select boxes themselves wait for it, or it would switch under them.
inline bool waitForStartBox(MailInfoForm* form)
{
    return QTest::qWaitFor([form] { return form->folderTree()->currentItem() != nullptr; }, 5000);
}

// loginAccount.txt with one address a line, in this order.
inline bool writeLoginLines(const QStringList& accounts)
{
    QFile file(appDataPath + QLatin1Char('/') + loginAccountFileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QString& a : accounts)
        file.write((a + QLatin1Char('\n')).toUtf8());
    return true;
}

// The index of a mail's row at a column in a grouped list model (groups at
// the top level, mails below them); invalid when it is not listed.
inline QModelIndex mailIndex(const QAbstractItemModel* model, const QString& id, int col)
{
    for (int g = 0; g < model->rowCount(); ++g) {
        const QModelIndex group = model->index(g, 0);
        for (int r = 0; r < model->rowCount(group); ++r)
            if (model->index(r, mailList::ColMailId, group).data().toString() == id)
                return model->index(r, col, group);
    }
    return {};
}

// Selects exactly the listed rows of these mails (whole rows).
inline void selectMails(QTreeView* view, const QStringList& ids)
{
    QItemSelectionModel* selection = view->selectionModel();
    selection->clear();
    for (const QString& id : ids)
        selection->select(mailIndex(view->model(), id, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Closes every top-level window of a type and lets the deletions happen.
template <typename T> void closeAll()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<T*>(w))
            w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// How many top-level windows of a type are shown.
template <typename T> int shownCount()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<T*>(w) && w->isVisible())
            ++n;
    return n;
}

} // namespace mailPageTest
