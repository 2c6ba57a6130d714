#pragma once
// The mail page over fixture stores: accounts in loginAccount.txt, their
// stores with one settings row each, and a worker factory that records the
// jobs the page asks for and hands out workers that touch no server.

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "public/constants.h"
#include "public/operateDB.h"
#include "public/windowFactory.h"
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

// Runs one statement on a store file outside the page's connections.
inline bool execOnFile(const QString& file, const QString& sql, const QVariantList& values = {})
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(sql);
            for (const QVariant& v : values)
                q.addBindValue(v);
            ok = q.exec();
            if (!ok)
                qWarning() << sql << q.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    return ok;
}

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

class RecordingFactory : public WindowFactory
{
public:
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

} // namespace mailPageTest
