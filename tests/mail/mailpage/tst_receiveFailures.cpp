// What the mail page tells when receiving fails, with scripted receivers:
// a refused password said as such; the one notice per account, with the
// progress window and the tray's tool tip still showing the last failure;
// and a damaged account store at start: the notice with where the file is,
// the account listed as unreadable, nothing started for it, Check saying
// the same, and the file's bytes untouched.

#include "mail/mainwindow/SystemTray.h"
#include "mail/mailpage/MailInfoForm.h"
#include "mailPageSupport.h"
#include "public/MsgBox.h"
#include "public/installPaths.h"
#include "public/installSettings.h"
#include "public/progressDialog.h"
#include "thread/curlSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QResource>
#include <QSignalSpy>
#include <QTranslator>
#include <QTreeWidget>

using namespace mailPageTest;

class tst_ReceiveFailures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void noticeNamesTheCause_data();
    void noticeNamesTheCause();
    void laterFailuresStayVisible();
    void cancelStopsOnlyARunUnderWay();
    void damagedStoreAtStart_data();
    void damagedStoreAtStart();

private:
    // Visible message boxes and their texts.
    static QStringList shownBoxTexts()
    {
        QStringList out;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<MsgBox*>(w);
            if (box && box->isVisible())
                out << box->findChild<QLabel*>(QStringLiteral("labelMessage"))->text().remove(QChar(0x200b));
        }
        return out;
    }
    static void closeBoxes()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<MsgBox*>(w))
                w->close();
        settle();
    }
    static progressDialog* progressOf(const QString& account)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<progressDialog*>(w))
                if (p->objectName() == account)
                    return p;
        return nullptr;
    }
    static void account(const QString& address, const QString& type)
    {
        createStore({address, type, QStringLiteral("15"), true, false});
        storePassword(address, QStringLiteral("pw"));
    }

    QTranslator english;
    QTemporaryDir* dir = nullptr;
    RecordingFactory* factory = nullptr;
    const QString pop = QStringLiteral("pop@x.org");
    const QString imap = QStringLiteral("imap@y.org");
};

void tst_ReceiveFailures::initTestCase()
{
    // What an English user reads.
    QVERIFY(english.load(installPath(QStringLiteral("language/lang_EN"))));
    QApplication::installTranslator(&english);
    QVERIFY(QResource::registerResource(installPath(QStringLiteral("image.dll"))));
}

void tst_ReceiveFailures::cleanupTestCase()
{
    QApplication::removeTranslator(&english);
}

void tst_ReceiveFailures::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    appDataPath = dir->path();
    QDir(appDataPath).mkpath(QStringLiteral("Accounts"));
    QDir(appDataPath).mkpath(QStringLiteral("tmp"));
    factory = new RecordingFactory;
    WindowFactory::setInstance(factory);
    writeConfig(QStringLiteral("CheckVersion/NoRemind"), true);
    const QString ini = dir->filePath(QStringLiteral("installation.ini"));
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Keys]\nSettingKey=k3y!Tvx8\n");
    f.close();
    QVERIFY(InstallSettings::loadFromFile(ini));
}

void tst_ReceiveFailures::cleanup()
{
    closeBoxes();
    settle();
    WindowFactory::setInstance(nullptr);
    delete factory;
    factory = nullptr;
    operateDB::releaseThreadConnections();
    for (const QString& name : QSqlDatabase::connectionNames())
        QSqlDatabase::removeDatabase(name);
    operateDB::forgetStoreProblems();
    delete dir;
    dir = nullptr;
}

// The receiver's words for its failure, and what the one notice says.
void tst_ReceiveFailures::noticeNamesTheCause_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QStringList>("said");      // in the notice, in this order
    QTest::addColumn<QString>("lastFailure");   // what stays shown
    const QString refused = QStringLiteral(
        "The server refused the password of %1. If it was changed elsewhere, enter the new one in the account's settings.");
    const QString retry = QStringLiteral("Receiving mail failed.");
    QTest::newRow("POP3 password refused")
        << "POP3" << mailFailureReason(CURLE_LOGIN_DENIED) << QStringList{refused.arg(pop), retry} << refused.arg(pop);
    QTest::newRow("IMAP password refused")
        << "IMAP" << mailFailureReason(CURLE_LOGIN_DENIED) << QStringList{refused.arg(imap), retry}
        << refused.arg(imap);
    QTest::newRow("server unreachable")
        << "POP3" << mailFailureReason(CURLE_COULDNT_CONNECT)
        << QStringList{retry, mailFailureReason(CURLE_COULDNT_CONNECT)} << mailFailureReason(CURLE_COULDNT_CONNECT);
    QTest::newRow("store problem")
        << "IMAP" << "the local store cannot be opened" << QStringList{retry, "the local store cannot be opened"}
        << "the local store cannot be opened";
}

void tst_ReceiveFailures::noticeNamesTheCause()
{
    QFETCH(QString, type);
    QFETCH(QString, failure);
    QFETCH(QStringList, said);
    QFETCH(QString, lastFailure);
    const QString address = type == "IMAP" ? imap : pop;
    writeAccountList({address});
    account(address, type);
    factory->receiveScript.failure = failure;
    MailInfoForm form(false, nullptr);
    QTRY_VERIFY(!form.isReceiverBusy(address));
    settle();
    const QStringList boxes = shownBoxTexts();
    QCOMPARE(boxes.size(), 1);
    int at = 0;
    for (const QString& part : said) {
        const int found = boxes.first().indexOf(part, at);
        QVERIFY2(found >= 0, qPrintable(boxes.first()));
        at = found + part.size();
    }
    QCOMPARE(form.lastReceiveFailure(address), lastFailure);
}

// After the one notice, a failing run asked for with the receive button
// leaves its window up with the failure, and the tray's tool tip names it;
// a run that goes through clears both.
void tst_ReceiveFailures::laterFailuresStayVisible()
{
    writeAccountList({pop, imap});
    account(pop, QStringLiteral("POP3"));
    account(imap, QStringLiteral("IMAP"));
    factory->receiveScript.failure = mailFailureReason(CURLE_LOGIN_DENIED);
    // The IMAP receiver's last step closes a window whose count is done.
    factory->receiveScript.endStep = true;
    QWidget trayParent;
    SystemTray tray(&trayParent);
    MailInfoForm form(false, nullptr);
    connect(&form, &MailInfoForm::signalReceiveFailureChanged, &tray, &SystemTray::slotReceiveFailureChanged);
    QSignalSpy changes(&form, &MailInfoForm::signalReceiveFailureChanged);
    QTRY_VERIFY(!form.isReceiverBusy(pop) && !form.isReceiverBusy(imap));
    settle();
    QCOMPARE(shownBoxTexts().size(), 2);
    QCOMPARE(changes.count(), 2);
    const QString popRefused = QStringLiteral("The server refused the password of %1.").arg(pop);
    QTRY_VERIFY(tray.icon()->toolTip().contains(pop + QStringLiteral(": the last receive failed (") + popRefused));
    QVERIFY(tray.icon()->toolTip().contains(imap + QStringLiteral(": the last receive failed (")));
    QVERIFY(tray.icon()->toolTip().startsWith(QStringLiteral("Tavix\n")));
    closeBoxes();

    // The button: the window shows, the run fails again, no second box.
    QCOMPARE(form.shownAccount(), pop);
    form.slotToolButtonMailInfoWindowMenuReceive();
    auto* popReceiver = static_cast<TestPop*>(factory->receiverOf(pop));
    QTRY_COMPARE(popReceiver->runs.load(), 2);
    QTRY_VERIFY(!form.isReceiverBusy(pop));
    settle();
    QVERIFY(shownBoxTexts().isEmpty());
    progressDialog* progress = progressOf(pop);
    QVERIFY(progress);
    QVERIFY(progress->isVisible());
    const QString tip = progress->findChild<QLabel*>(QStringLiteral("labelProgressTip"))->text();
    QVERIFY2(tip.startsWith(QStringLiteral("The last receive failed: ") + popRefused), qPrintable(tip));
    // The same failure again changes nothing the tray would show.
    QCOMPARE(changes.count(), 2);
    // Closed with its Cancel: nothing runs, so nothing is stopped (a stop
    // left set would end the next run at once).
    progress->findChild<QPushButton*>(QStringLiteral("pushButtonCancel"))->click();
    QVERIFY(!progress->isVisible());
    QCOMPARE(popReceiver->stopRequests.load(), 0);

    // An automatic run that goes through: nothing left of the failure.
    popReceiver->script.failure.clear();
    form.receiveMailForAccount(pop, false);
    QTRY_COMPARE(popReceiver->runs.load(), 3);
    QTRY_VERIFY(!form.isReceiverBusy(pop));
    settle();
    QVERIFY(!progress->isVisible());
    QCOMPARE(form.lastReceiveFailure(pop), QString());
    QCOMPARE(changes.count(), 3);
    QCOMPARE(changes.last(), (QList<QVariant>{pop, QString()}));
    QVERIFY(!tray.icon()->toolTip().contains(pop));
    QVERIFY(tray.icon()->toolTip().contains(imap));
    QCOMPARE(progress->findChild<QLabel*>(QStringLiteral("labelProgressTip"))->text(),
             progress->tr("progress_content", "progressContent"));
}

// The window's Cancel reaches the receiver while its run is under way, and
// not once the run has ended.
void tst_ReceiveFailures::cancelStopsOnlyARunUnderWay()
{
    writeAccountList({pop});
    account(pop, QStringLiteral("POP3"));
    factory->receiveScript.hold = true;
    MailInfoForm form(false, nullptr);
    auto* receiver = static_cast<TestPop*>(factory->receiverOf(pop));
    QVERIFY(receiver);
    QTRY_COMPARE(receiver->runs.load(), 1);
    QVERIFY(form.isReceiverBusy(pop));
    progressDialog* progress = progressOf(pop);
    QVERIFY(progress);
    auto* cancel = progress->findChild<QPushButton*>(QStringLiteral("pushButtonCancel"));
    cancel->click();
    QCOMPARE(receiver->stopRequests.load(), 1);
    receiver->release.release();
    QTRY_VERIFY(!form.isReceiverBusy(pop));
    cancel->click();
    QCOMPARE(receiver->stopRequests.load(), 1);
}

// A store that cannot be read, beside one that can: how it was damaged.
void tst_ReceiveFailures::damagedStoreAtStart_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("unreadable");
    QTest::newRow("cut in half") << "half" << true;
    QTest::newRow("not a store") << "text" << true;
    QTest::newRow("first page wiped") << "header" << true;
    QTest::newRow("pages after the schema zeroed") << "zeroes" << true;
    QTest::newRow("healthy") << "none" << false;
    QTest::newRow("healthy, newest rows still in the log") << "log" << false;
}

void tst_ReceiveFailures::damagedStoreAtStart()
{
    QFETCH(QString, damage);
    QFETCH(bool, unreadable);
    writeAccountList({pop, imap});
    account(pop, QStringLiteral("POP3"));
    account(imap, QStringLiteral("IMAP"));
    const QString file = operateDB::storeFilePath(pop);
    // Enough mails that the store spans many pages.
    for (int i = 0; i < 120; ++i)
        QVERIFY(execOnFile(file, QStringLiteral("INSERT INTO mailInfoTable (mailid, boxtype, subject, content) "
                                                "VALUES (?, 'INBOX', ?, ?)"),
                           {QStringLiteral("INBOX-uid-%1").arg(i), QStringLiteral("Mail %1").arg(i),
                            QString(3000, QLatin1Char('a' + i % 26))}));
    // Everything in the file itself: no connection, no log left.
    operateDB::releaseThreadConnections();
    for (const QString& name : QSqlDatabase::connectionNames())
        QSqlDatabase::removeDatabase(name);
    QVERIFY(!QFile::exists(file + QStringLiteral("-wal")) || QFileInfo(file + QStringLiteral("-wal")).size() == 0);

    QFile store(file);
    QVERIFY(store.open(QIODevice::ReadWrite));
    const qint64 size = store.size();
    QVERIFY(size > 200000);
    if (damage == "half") {
        QVERIFY(store.resize(size / 2));
    } else if (damage == "text") {
        QVERIFY(store.resize(0));
        store.write(QByteArray("This is no store at all.\n").repeated(400));
    } else if (damage == "header") {
        store.write(QByteArray(4096, '\0'));
    } else if (damage == "zeroes") {
        QVERIFY(store.seek(4096 * 4));
        store.write(QByteArray(int(size - 4096 * 4), '\0'));
    }
    store.close();
    // A writer elsewhere (another copy of the store's user) keeps rows in
    // the log while the page starts.
    QSqlDatabase writer;
    if (damage == "log") {
        writer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("logWriter"));
        writer.setDatabaseName(file);
        QVERIFY(writer.open());
        QSqlQuery q(writer);
        QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode=WAL")));
        QVERIFY(q.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO mailInfoTable (mailid, boxtype) VALUES ('INBOX-uid-999', 'INBOX')")));
        QVERIFY(QFileInfo(file + QStringLiteral("-wal")).size() > 0);
    }
    QFile before(file);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    before.close();
    const QStringList sideFilesBefore = QDir(QFileInfo(file).path()).entryList(QDir::Files);

    {
        MailInfoForm form(false, nullptr);
        settle();
        const QString path = QDir::toNativeSeparators(file);
        const QStringList boxes = shownBoxTexts();
        QTreeWidget* tree = form.folderTree();
        QCOMPARE(tree->topLevelItemCount(), 2);
        QTreeWidgetItem* item = tree->topLevelItem(0);
        QCOMPARE(item->whatsThis(0), pop);
        // The readable account is shown and runs as before.
        QTRY_COMPARE(form.shownAccount(), unreadable ? imap : pop);
        QVERIFY(form.receiveTimers().contains(imap));
        QVERIFY(factory->receiverOf(imap));
        if (!unreadable) {
            QVERIFY(boxes.isEmpty());
            QVERIFY(item->childCount() > 0);
            QVERIFY(form.receiveTimers().contains(pop));
            QTRY_VERIFY(factory->receiverOf(pop));
            if (writer.isOpen())
                writer.close();
            return;
        }
        // Told once at start: which account, that its store cannot be
        // read, and where the file is.
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().contains(QStringLiteral("The mail store of %1 cannot be read").arg(pop)),
                 qPrintable(boxes.first()));
        QVERIFY2(boxes.first().contains(path), qPrintable(boxes.first()));
        // Listed, as unreadable, with no boxes; no timer, job or run.
        QCOMPARE(item->childCount(), 0);
        QVERIFY2(item->text(0).endsWith(QStringLiteral("\ncannot be read")), qPrintable(item->text(0)));
        QCOMPARE(item->toolTip(0), path);
        QVERIFY(!form.receiveTimers().contains(pop));
        QVERIFY(!factory->receiverOf(pop));
        QCOMPARE(factory->modeCount(15, pop) + factory->modeCount(17, pop) + factory->modeCount(19, pop), 0);
        // Check on the account: the same, each time it is asked (after the
        // page has shown its first box, the readable account's).
        closeBoxes();
        QVERIFY(waitForStartBox(&form));
        QCOMPARE(form.shownAccount(), imap);
        tree->setCurrentItem(item);
        QCOMPARE(form.shownAccount(), pop);
        for (int i = 0; i < 2; ++i) {
            form.slotToolButtonMailInfoWindowMenuReceive();
            settle();
            const QStringList again = shownBoxTexts();
            QCOMPARE(again.size(), 1);
            QCOMPARE(again.first(), boxes.first());
            closeBoxes();
        }
        QVERIFY(!factory->receiverOf(pop));
        // Nothing of the page opens it for reading either.
        QVERIFY(!operateDB().getDatabase(pop).isValid());
    }
    settle();
    if (!unreadable)
        return;
    QFile after(file);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), bytes);
    QCOMPARE(QDir(QFileInfo(file).path()).entryList(QDir::Files), sideFilesBefore);
}

QTEST_MAIN(tst_ReceiveFailures)
#include "tst_receiveFailures.moc"
