// What several scenes share: writing a picture, letting windows settle, and
// the fixture accounts with their stand-in receivers.

#include "scenes.h"

#include "public/constants.h"
#include "public/getUserAccountInfo.h"
#include "public/mail_message.h"
#include "public/operateDB.h"
#include "thread/ThreadIMAP.h"
#include "thread/ThreadPOP.h"
#include "thread/ThreadPublic.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPixmap>

namespace shots {

// Gives the scenes their common ground: save() drains pending events, grabs a widget and writes it
// as a PNG, while written and failed keep the tally of the whole run. outDir and language are read
// at every save, so they have to be set before the first picture. makeFixtureStore() turns a
// FixtureAccount into a fresh local store that a window can then open like a real account.
// OfflineFactory supplies receiver threads that replay a ReceiveScript through signals instead of
// talking to a server, and the script's semaphore lets a scene stop one of them halfway.
QString outDir;
QString language;
int written = 0;
int failed = 0;

void settle()
{
    // One pass is not enough, because handling an event can post another, such as a layout request
    // that leads to a repaint. The fixed count keeps a widget that posts events without end from
    // hanging the run.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void save(QWidget* w, const QString& name)
{
    settle();
    // With language "lang_EN" and name "calendar_page" the file is lang_EN_calendar_page.png.
    // Using the same name twice in one language overwrites the earlier picture.
    const QString path = QDir(outDir).filePath(QStringLiteral("%1_%2.png").arg(language, name));
    const QPixmap shot = w->grab();
    // Saving does not create outDir, so a missing directory ends up here. The failure is counted
    // and the run goes on with the next picture.
    if (shot.isNull() || !shot.save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        ++failed;
        return;
    }
    ++written;
    std::printf("%s\n", qPrintable(path));
}

void settleAnimations()
{
    QElapsedTimer clock;
    clock.start();
    // Animations advance on timers, so real time has to pass; settle() alone could return before
    // the next timer is due.
    while (clock.elapsed() < 400)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    settle();
}

namespace {

// The base is a parameter so that one scripted run() serves both the POP and the IMAP thread; it
// needs the same signal names in both.
template <class Receiver>
class ScriptedReceiver : public Receiver
{
public:
    ScriptedReceiver(ReceiveScript* script, QObject* parent) : Receiver(parent), script(script) {}
    ~ScriptedReceiver() override
    {
        // Wakes a run() that is still blocked in tryAcquire(), so that wait() does not last until
        // the timeout. The wait belongs in this destructor, because run() uses members that are
        // gone once the base destructor starts.
        script->release.release(100);
        this->wait();
    }

protected:
    void run() override
    {
        const QString account = this->objectName();
        // The exchange makes the hold a one-shot: of several receivers starting together only one
        // reads true, and the others finish at once.
        if (script->holdNextRun.exchange(false)) {
            emit this->signalUpdateProgressBarTotalNum(script->total, QString());
            for (int i = 0; i < script->done; ++i)
                emit this->signalUpdateProgressBarStepByStep(QString());
            emit this->signalDownloadSingleMailProgress(60);
            // Set after the progress signals and before blocking, so a scene that sees it knows
            // they have all been emitted. The wait ends after 20 seconds even if nobody releases
            // it.
            script->holding = true;
            script->release.tryAcquire(1, 20000);
            script->holding = false;
        }
        // Sent with or without a hold, so a run always reports its end. The account is taken from
        // the object name, which must be set before the thread starts.
        emit this->signalReceiveOverAllMails(0, 0, account, QString(), QString());
    }

private:
    // Not owned: it points into the factory that made the receiver, so that factory has to outlive
    // the thread.
    ReceiveScript* script;
};

// A job that touches no server.
class IdleJob : public ThreadPublic
{
public:
    using ThreadPublic::ThreadPublic;
    // Destroying a QThread that is still running aborts the program, so even this empty job is
    // waited for.
    ~IdleJob() override { wait(); }

protected:
    void run() override {}
};

} // namespace

ThreadPOP* OfflineFactory::createThreadPOP(QObject* parent)
{
    return new ScriptedReceiver<ThreadPOP>(&script, parent);
}

ThreadIMAP* OfflineFactory::createThreadIMAP(QObject* parent)
{
    return new ScriptedReceiver<ThreadIMAP>(&script, parent);
}

ThreadPublic* OfflineFactory::createThreadPublic(const QString& account, int mode, const QString&, const QString&,
                                                 const QString&, QObject* parent)
{
    return new IdleJob(account, mode, QString(), QString(), QString(), parent);
}

const FixtureAccount& popFixture()
{
    static const FixtureAccount a{
        "ivan.petrov@example.org", "POP3", "",
        {
            {"", 0, 10, "Anna Berg<anna@example.org>", "Quarterly figures for review", false, true, true},
            {"", 0, 8, "\u738b\u5c0f\u660e<wang@example.cn>", "\u9879\u76ee\u8fdb\u5ea6\u62a5\u544a", false, false, false},
            {"", 1, 17, "Carlos Ruiz<carlos@example.es>", "Contract draft, second version", true, false, true},
            {"", 1, 9, "Lena Wu<lena.wu@example.net>", "Lunch on Friday?", true, false, false},
            {"", 4, 14, "IT Service<it@example.org>", "Planned maintenance on Saturday", false, false, false},
            {"", 12, 11, "Omar Haddad<omar@example.org>", "Travel plans for the trade fair", true, true, false},
        }};
    return a;
}

const FixtureAccount& imapFixture()
{
    // The third value holds name|path pairs separated by semicolons. The last two mails repeat the
    // path parts, such as Archive/Projects, as their box, so the two places must be changed
    // together.
    static const FixtureAccount a{
        "anna.berg@example.net", "IMAP", "Projects|Archive/Projects;Receipts|Archive/Receipts",
        {
            {"", 0, 11, "Mira Stone<mira.stone@example.org>", "Slides for Monday's meeting", false, false, true},
            {"", 2, 16, "\u674e\u534e<li.hua@example.cn>", "\u5173\u4e8e\u4e0b\u5468\u7684\u57f9\u8bad\u5b89\u6392", false, true, false},
            {"", 3, 9, "Ivan Petrov<ivan.petrov@example.org>", "Re: Quarterly figures for review", true, false, false},
            {"Archive/Projects", 40, 10, "Carlos Ruiz<carlos@example.es>", "Kick-off notes", true, false, false},
            {"Archive/Receipts", 60, 15, "Shop<orders@example.com>", "Your order 4711", true, false, true},
        }};
    return a;
}

bool makeFixtureStore(const FixtureAccount& a)
{
    const QString address = QString::fromLatin1(a.address);
    // This thread's connection goes first, since the file should not be removed while a database
    // is still open on it. Removing the old store makes repeated calls start from the same
    // content.
    operateDB::releaseThreadConnection(address);
    QFile::remove(operateDB::storeFilePath(address));
    operateDB db;
    if (!db.createAccountStore(address, false))
        return false;
    bool sealed = false;
    const QString password = getUserAccountInfo::encryptSettingValue(QStringLiteral("fixture-password"), &sealed);
    // A password that came back unsealed never reaches the INSERT below.
    if (!sealed)
        return false;
    const bool imap = QLatin1String(a.type) == QLatin1String("IMAP");
    // The loopback address keeps any stray connection on this machine; 993 and 995 are the usual
    // TLS ports of IMAP and POP3.
    if (!db.executeSqlQueryAction(
            address,
            QStringLiteral("INSERT INTO settingInfoTable (mailaddress, password, mailtype, recserver, recport, recssl, "
                           "settime, interval, havesetseccode, archivefolder) VALUES (?, ?, ?, ?, ?, 1, 0, '15', 0, ?)"),
            QStringLiteral("screenshots"),
            {address, password, QString::fromLatin1(a.type), QStringLiteral("127.0.0.1"),
             imap ? QStringLiteral("993") : QStringLiteral("995"), QString::fromLatin1(a.archive)}))
        return false;
    const QDateTime now = QDateTime::currentDateTime();
    int n = 0;
    for (const FixtureMail& m : a.mails) {
        mail_message rec;
        resetMailMessageForReceive(rec, QStringLiteral("%1-uid-%2").arg(address).arg(++n));
        if (*m.box)
            rec.qstrMailBoxType = QString::fromLatin1(m.box);
        // Dates count back from the current day, so they stay recent whenever the pictures are
        // made: 4 days ago at hour 14, run on the 20th, gives the 16th at 14:15.
        QDateTime when = now.addDays(-m.daysAgo);
        when.setTime(QTime(m.hour, 15));
        rec.qstrMailDate = operateDB::formatMailDate(when);
        rec.qstrMailSenderComplete = QString::fromUtf8(m.sender);
        rec.qstrMailSenderNick = rec.qstrMailSenderComplete.section(QLatin1Char('<'), 0, 0);
        rec.qstrMailReceiver = address;
        rec.qstrMailSubject = QString::fromUtf8(m.subject);
        rec.qstrMailTextPlain = QStringLiteral("Body of ") + rec.qstrMailSubject;
        rec.bMailReadFlag = m.read;
        rec.bMailStarFlag = m.star;
        rec.bMailAttachMark = m.attachment;
        rec.bMailIsNormalMail = true;
        // Sizes grow with the counter: 19KB for the first mail, 54KB for the sixth.
        rec.qstrMailSize = QStringLiteral("%1KB").arg(12 + 7 * n);
        if (!db.insertMailIntoLocalDB(rec, address, QStringLiteral("screenshots")))
            return false;
    }
    return true;
}

} // namespace shots
