// The compose window's Send: the Sending row, the mail file, the SMTP job
// it starts and what the window does with the job's result. The job is a
// stand-in that transmits nothing; the test reports its outcome.

#include "composeSupport.h"
#include "common/editorSurfaces.h"
#include "gmailDouble.h"
#include "mail/message/parser/parserTestUtil.h"

#include "mail/message/MimeParse.h"
#include "mail/compose/WriteMail.h"
#include "mail/compose/editorSurface.h"
#include "login/loginSettings.h"
#include "public/MsgBox.h"
#include "public/dialogRunner.h"
#include "public/installPaths.h"
#include "public/windowFactory.h"
#include "thread/ThreadPublic.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QToolButton>
#include <QTranslator>
#include <QScopeGuard>

namespace {

// Installed for the whole run in place of the program's own window factory. It hands the compose
// window silent SMTP jobs and Gmail doubles and remembers them, so a test can find the job its
// Send started, check what it was given and then play its result.
class SendFactory : public WindowFactory
{
public:
    // Guarded pointers: an entry turns null when its job is deleted, but it stays in the list. The
    // size therefore counts the send jobs made since the last clear(), not the ones still alive.
    QList<QPointer<composeTest::SilentSend>> jobs;
    ThreadPublic* createThreadPublic(const QString& account, int mode, const QString&, const QString&,
                                     const QString&, QObject* parent) override
    {
        // Any mode gets a silent job, but only send jobs are listed. That keeps "one entry means
        // one mail handed over" true even when the window starts a job for something else, as
        // encryptedWithoutKeysSendsNothing() relies on when it expects an empty list.
        auto* job = new composeTest::SilentSend(account, mode, parent);
        if (mode == ThreadPublic::ModeSendMail)
            jobs << job;
        return job;
    }
    GmailJobs gmail;
    QThread* createThreadGmailPublic(int operation, const QString& account, const QString& token,
                                     QObject* parent) override
    {
        return gmail.make(operation, account, token, parent);
    }
};

// The account decides the way out: a mail of anna's ends in a job in factory.jobs, one of greta's
// in factory.gmail. Tests check that the other list stayed empty where it matters.
const QString anna = QStringLiteral("anna@example.org");
const QString greta = QStringLiteral("greta@gmail.com");

// Reads anna's store anew on each call, so a check made after a job's result sees what was written
// and not an older copy. Rows of greta's need their own query, as in gmailSend().
QSqlRecord rowOf(const QString& id)
{
    return operateDB().getMailRecordByMailID(anna, id);
}

// Gives an empty string for a null box or one without the label, so a missing box fails a
// comparison instead of crashing the test. With no translator installed the text is the bare
// message key, for example msg_content_sendFailed.
QString boxText(QWidget* box)
{
    auto* label = box ? box->findChild<QLabel*>(QStringLiteral("labelMessage")) : nullptr;
    return label ? label->text() : QString();
}

// Goes by object name alone and finds hidden boxes too, so tests that care check isVisible()
// themselves. cleanup() deletes leftover boxes, so a hit belongs to the row now running.
MsgBox* topLevelBox(const QString& name)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == name)
            return qobject_cast<MsgBox*>(top);
    return nullptr;
}

} // namespace

// Tests the way from a click on Send to the job's result without a web page or a server. A test
// fills a window, gives the editor's two answers by calling the window's slots, lets the event
// loop run until the factory has a job, and then reports an outcome for that job. Rows, the mail
// file, the boxes and the window's own lifetime are checked after that.
class tst_WriteMailSend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sendStoresRowAndFile();
    void result_data();
    void result();
    void encryptedSend();
    void autoSavePausesWhileSending();
    void encryptedWithoutKeysSendsNothing();
    void sendingBox_data();
    void sendingBox();
    void switchToTlsIsNoticedAndStored();
    void gmailSend_data();
    void gmailSend();
    void unreadableFileSendsNothing_data();
    void unreadableFileSendsNothing();

private:
    // A window filled and sent up to the SMTP job.
    WriteMail* sendFilled(bool encrypt);

    QTemporaryDir data;
    SendFactory factory;
    // Guarded, because a window deletes itself after a successful send. What is still alive at the
    // end of a test belongs to cleanup(), and deleting a null entry does nothing.
    QList<QPointer<WriteMail>> windows;
    // Called inside the sending box's modal run; its result ends the run.
    std::function<int(QDialog*)> duringSendingBox;
    // Holds each dialog that reached the answerer, whatever it was for. An empty list thus shows
    // that no dialog was run through it at all.
    QList<QPointer<QDialog>> sendingBoxes;
    // Made once and shared; init() stores it for anna again before each test, since one test takes
    // her keys away.
    parsertest::KeyPair pair;
};

// Sets up what all tests share. The data path comes first because the accounts and the setting key
// are placed under it, and both replacements, the editor surface and the factory, must be in place
// before the first window is built.
void tst_WriteMailSend::initTestCase()
{
    QVERIFY(data.isValid());
    appDataPath = data.path();
    QDir(appDataPath).mkpath(QStringLiteral("Accounts"));
    composeTest::writeAccounts({{anna, QString()}, {greta, QString()}});
    QVERIFY(useTestSettingKey(appDataPath));
    bool sealed = false;
    // Stored in sealed form, while gmailSend() expects the job to receive the plain "gmail-token".
    // The test therefore also covers the decryption on the way to the job. The flag makes sure the
    // value really was encrypted here.
    const QString token = getUserAccountInfo::encryptSettingValue(QStringLiteral("gmail-token"), &sealed);
    QVERIFY(sealed);
    QVERIFY(operateDB().updateLocalDBForSingleField(greta, settingTableName, QStringLiteral("accesstoken"), token));
    // This surface only records the scripts the window runs. No page ever answers, so a test must
    // call slotGetTextPlainFromJS() and slotGetTextHtmlFromJS() itself to carry a send on.
    EditorSurface::setFactoryForTests([](QWidget* parent) { return new RecordingSurface(parent); });
    WindowFactory::setInstance(&factory);
    pair = parsertest::makeKeyPair();
    QVERIFY(!pair.privateBody.isEmpty());
}

// Runs before each test and also before each data row, so rows do not see each other's jobs, mails
// or files. Only anna's mails are removed here; gmailSend() clears greta's itself.
void tst_WriteMailSend::init()
{
    // Newest first: the public key, then the private one.
    setAccountKeyData(anna, {pair.privateBody, pair.publicBody}, {});
    factory.jobs.clear();
    factory.gmail.made.clear();
    operateDB store;
    // result() counts the rows in this table and expects exactly one after a retry, so nothing may
    // be left from an earlier test.
    store.deleteLocalMailByMailID(anna, store.getStringListBySql(anna, QStringLiteral("SELECT mailid FROM mailInfoTable")));
    // Some tests prove that nothing was built by finding no .eml file here, which holds only if
    // the folder starts empty.
    parsertest::emptyFolder(appDataPath + QStringLiteral("/tmp"));
    sendingBoxes.clear();
    // By default the box is left open for the test to drive the job.
    duringSendingBox = [](QDialog*) { return int(QDialog::Accepted); };
    // Takes the place of the user: the number returned is what the code that ran the dialog gets
    // back. The lambda looks up duringSendingBox at call time, so a test can replace the function
    // after init() has run.
    DialogRunner::setAnswerer([this](QDialog* box) {
        sendingBoxes << box;
        return duringSendingBox(box);
    });
}

// Windows go first and take the boxes they own with them. What the loop at the end still finds are
// boxes that stand alone and would otherwise be found by topLevelBox() in the next test.
void tst_WriteMailSend::cleanup()
{
    for (const QPointer<WriteMail>& w : qAsConst(windows))
        delete w.data();
    windows.clear();
    DialogRunner::setAnswerer({});
    // Boxes without a parent (success, TLS notice) go with the test.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<MsgBox*>(top))
            delete top;
}

// Returns once both editor answers are given, which is before the job exists: that is made later
// from the event loop, so callers wait with QTRY_COMPARE on the factory's list. An answer is given
// only if the window's last script asked for it; a send that stops early gets none.
WriteMail* tst_WriteMailSend::sendFilled(bool encrypt)
{
    auto* w = new WriteMail(QSqlRecord(), 0, QString(), anna);
    windows << w;
    w->findChild<QLineEdit*>(QStringLiteral("lineEditReceiver"))->setText("Bob <bob@example.org>; ann@example.org");
    w->findChild<QLineEdit*>(QStringLiteral("lineEditCC"))->setText("carl@example.org");
    w->findChild<QLineEdit*>(QStringLiteral("lineEditBCC"))->setText("hidden@example.org");
    w->findChild<QLineEdit*>(QStringLiteral("lineEditNewMessageSubject"))->setText("Figures");
    w->findChild<QCheckBox*>(QStringLiteral("checkBoxNewMessageEncrypt"))->setChecked(encrypt);
    w->findChild<QToolButton*>(QStringLiteral("toolButtonNewMessageSend"))->click();
    auto* surface = static_cast<RecordingSurface*>(w->editorSurface());
    if (!surface->scripts.isEmpty() && surface->scripts.last().contains("getPlainTxt"))
        w->slotGetTextPlainFromJS(QStringLiteral("the plain text"));
    // Looks at the last script again, because the plain answer just given is what makes the window
    // ask for the HTML.
    if (!surface->scripts.isEmpty() && surface->scripts.last().contains("getHtmlTxt"))
        w->slotGetTextHtmlFromJS(QStringLiteral("<p>the html</p>"));
    return w;
}

void tst_WriteMailSend::sendStoresRowAndFile()
{
    WriteMail* w = sendFilled(false);
    QVERIFY(w->isSending());
    QTRY_COMPARE(factory.jobs.size(), 1);
    composeTest::SilentSend* job = factory.jobs.first();
    // For an unencrypted mail the job's id and the row's id are the same. An encrypted one only
    // has to start with the row's id, see encryptedSend().
    QCOMPARE(job->sendingMailId(), w->sendId());
    QCOMPARE(w->mailId(), w->sendId());

    const QSqlRecord row = rowOf(w->sendId());
    QCOMPARE(row.value("boxtype").toString(), QStringLiteral("Sending"));
    QCOMPARE(row.value("subject").toString(), QStringLiteral("Figures"));
    QCOMPARE(row.value("receiver").toString(), QStringLiteral("bob@example.org;ann@example.org"));
    QCOMPARE(row.value("bcc").toString(), QStringLiteral("hidden@example.org"));
    QCOMPARE(row.value("content").toString(), QStringLiteral("<p>the html</p>"));
    QCOMPARE(row.value("isencrypt").toString(), QStringLiteral("0"));

    const QByteArray file = parsertest::readFile(ThreadPublic::messageFilePath(w->sendId()));
    QVERIFY(!file.isEmpty());
    // The hidden receiver is kept in the local row but must not be in the file, since the file is
    // what receivers would get to read.
    QVERIFY(!file.contains("hidden@example.org"));
    mail_message mail;
    resetMailMessageForReceive(mail, QStringLiteral("x"));
    // Reads the file back with the program's own parser, so the checks hold for the decoded mail
    // and do not depend on how the parts are encoded in the file.
    MimeParse().dismemberMime(anna, file, mail);
    QCOMPARE(mail.qstrMailSubject, QStringLiteral("Figures"));
    QVERIFY(mail.qstrMailTextPlain.contains("the plain text"));
    QVERIFY(mail.qstrMailContent.contains("<p>the html</p>"));
    QVERIFY(mail.qstrMailCC.contains("carl@example.org"));
}

void tst_WriteMailSend::result_data()
{
    // 0 sent, 1 refused, 2 cancelled and stopped before the mail's end,
    // 3 cancelled after the server had the whole mail.
    QTest::addColumn<int>("outcome");
    QTest::newRow("sent") << 0;
    QTest::newRow("refused") << 1;
    QTest::newRow("cancelled, stopped") << 2;
    QTest::newRow("cancelled too late") << 3;
}

// Plays one outcome through to the end and then, if the window is still there, a second attempt. A
// sent mail moves its row to the sent box and ends the window; a failed one leaves the row under
// Sending and the window open.
void tst_WriteMailSend::result()
{
    QFETCH(int, outcome);
    QPointer<WriteMail> w = sendFilled(false);
    QSignalSpy over(w.data(), &WriteMail::signalSendMailOver);
    QSignalSpy stop(w.data(), &WriteMail::signalCancelSend);
    QTRY_COMPARE(factory.jobs.size(), 1);
    // Copied now, because after a successful send the window is gone while its row and file are
    // still to be checked.
    const QString id = w->sendId();
    const QString file = ThreadPublic::messageFilePath(id);
    QVERIFY(QFile::exists(file));
    composeTest::SilentSend* job = factory.jobs.first();
    QCOMPARE(job->objectName(), id);
    if (outcome >= 2) {
        // Cancel only asks the job to stop; what the window then shows is
        // what the job says the server did.
        w->cancelSend();
        QCOMPARE(stop.size(), 1);
        QVERIFY(over.isEmpty());
        QVERIFY(w->isSending());
    }
    // Outcomes 0 and 3 count as sent, 1 and 2 do not. A cancel that came too late is a success
    // like any other: the server has the mail, so the row must say so.
    const bool sent = outcome == 0 || outcome == 3;
    // Rows that were sent also pass Stopped as the cause; the window must go by the first argument
    // and show no failure for them.
    job->report(sent, outcome == 1 ? jobs::SendFailure::LoginRefused : jobs::SendFailure::Stopped);
    QCOMPARE(over.size(), 1);
    QCOMPARE(over.first().at(1).toBool(), sent);
    QCOMPARE(over.first().at(2).toStringList(),
             (QStringList{"bob@example.org", "ann@example.org", "carl@example.org", "hidden@example.org"}));
    QCOMPARE(rowOf(id).value("boxtype").toString(), sent ? mailboxSent : mailboxSending);
    // The file goes whatever the outcome was. A retry builds a new one from fresh editor answers.
    QVERIFY(!QFile::exists(file));
    QCOMPARE(topLevelBox(QStringLiteral("sendSuccessBox")) != nullptr, sent);
    if (!sent) {
        // Every failed send is told, with its cause.
        MsgBox* failed = w->findChild<MsgBox*>(QStringLiteral("sendFailedBox"));
        QVERIFY(failed);
        QCOMPARE(boxText(failed), QStringLiteral("msg_content_sendFailed"));
        QCOMPARE(w->currentBox(), failed);
    }
    // The window ends itself through a deferred delete, which would otherwise wait for the event
    // loop. Delivering those events here makes the null check below meaningful.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(w.isNull(), sent);
    if (w) {
        // A retry replaces the same row instead of adding a second one.
        QVERIFY(!w->isSending());
        // Emptied so that the wait below counts the retry's job and not the first one.
        factory.jobs.clear();
        w->findChild<QToolButton*>(QStringLiteral("toolButtonNewMessageSend"))->click();
        w->slotGetTextPlainFromJS(QStringLiteral("again"));
        w->slotGetTextHtmlFromJS(QStringLiteral("<p>again</p>"));
        QTRY_COMPARE(factory.jobs.size(), 1);
        QCOMPARE(w->sendId(), id);
        QCOMPARE(operateDB().getStringListBySql(anna, QStringLiteral("SELECT mailid FROM mailInfoTable")).size(), 1);
    }
}

void tst_WriteMailSend::encryptedSend()
{
    WriteMail* w = sendFilled(true);
    w->findChild<QCheckBox*>(QStringLiteral("checkBoxDisableForwarding"))->setChecked(false);
    QTRY_COMPARE(factory.jobs.size(), 1);
    const QString fileId = factory.jobs.first()->sendingMailId();
    // The file and the job go by an id that begins with the row's id but may be longer, so the
    // file is looked up by the job's id and the row by the window's.
    QVERIFY(fileId.startsWith(w->sendId()));
    QCOMPARE(rowOf(w->sendId()).value("isencrypt").toString(), QStringLiteral("1"));
    const QByteArray file = parsertest::readFile(ThreadPublic::messageFilePath(fileId));
    QVERIFY(file.contains("X-Tavix-Field: 1"));
    // The text must not be readable in the file, yet the parser, working for anna with the keys
    // init() stored, must give it back. Together they show that the body was encrypted and not
    // lost.
    QVERIFY(!file.contains("the html"));
    mail_message mail;
    resetMailMessageForReceive(mail, QStringLiteral("enc"));
    MimeParse().dismemberMime(anna, file, mail);
    QVERIFY(mail.bMailIsEncrypt);
    QVERIFY2(mail.qstrMailContent.contains("the html"), qPrintable(mail.qstrMailContent));
}

void tst_WriteMailSend::autoSavePausesWhileSending()
{
    {
        // The inner scope matters: QSettings writes its file at the latest when it is destroyed,
        // so the values are on disk before the window is created.
        QSettings config(appDataPath + QStringLiteral("/config.ini"), QSettings::IniFormat);
        config.setValue(QStringLiteral("WriteSettings/AutoSave"), true);
        config.setValue(QStringLiteral("WriteSettings/AutoSaveInterval"), 5);
    }
    WriteMail* w = sendFilled(false);
    // Removed so that later tests run without these settings. The window keeps the interval it has
    // read: 5 minutes, checked below as 5 * 60000 = 300000 ms.
    QFile::remove(appDataPath + QStringLiteral("/config.ini"));
    QVERIFY(w->isSending());
    QVERIFY(!w->autoSaveTimer()->isActive());
    QTRY_COMPARE(factory.jobs.size(), 1);
    QVERIFY(!w->autoSaveTimer()->isActive());
    // Emitted directly with false for "sent", which ends the send as a failure and must start the
    // timer again.
    emit factory.jobs.first()->signalSendMailSuccessStatus(anna, w->sendId(), false, QString());
    // The window stays for another try, and saves drafts again.
    QVERIFY(w->autoSaveTimer()->isActive());
    QCOMPARE(w->autoSaveTimer()->interval(), 5 * 60000);
}

// The encryption box is left as the window sets it. The failure is checked without any wait: it
// must be there as soon as the HTML answer returns, before a job or a mail file is made.
void tst_WriteMailSend::encryptedWithoutKeysSendsNothing()
{
    setAccountKeyData(anna, {}, {});
    QPointer<WriteMail> w = new WriteMail(QSqlRecord(), 0, QString(), anna);
    windows << w;
    // The key job the window starts for a keyless account is a stand-in too.
    QSignalSpy over(w.data(), &WriteMail::signalSendMailOver);
    w->findChild<QLineEdit*>(QStringLiteral("lineEditReceiver"))->setText("bob@example.org");
    w->findChild<QToolButton*>(QStringLiteral("toolButtonNewMessageSend"))->click();
    w->slotGetTextPlainFromJS(QStringLiteral("p"));
    w->slotGetTextHtmlFromJS(QStringLiteral("<p>h</p>"));
    QCOMPARE(over.size(), 1);
    QCOMPARE(over.first().at(1).toBool(), false);
    QVERIFY(factory.jobs.isEmpty());
    QVERIFY(parsertest::filesIn(appDataPath + QStringLiteral("/tmp")).filter(".eml").isEmpty());
}

// The macro needs only the class declaration, so the test functions below can follow it.
QTEST_MAIN(tst_WriteMailSend)

void tst_WriteMailSend::sendingBox_data()
{
    // What happens while the box runs: 0 Cancel pressed, 1 job sent,
    // 2 job refused.
    QTest::addColumn<int>("during");
    QTest::addColumn<bool>("encrypt");
    QTest::newRow("cancel") << 0 << false;
    QTest::newRow("cancel encrypted") << 0 << true;
    QTest::newRow("sent while open") << 1 << false;
    QTest::newRow("refused while open") << 2 << false;
}

// Everything that happens while the sending box is open is played from inside the answerer. The
// test then checks that the box's end is read correctly: a rejected box means Cancel only if no
// result has closed it.
void tst_WriteMailSend::sendingBox()
{
    QFETCH(int, during);
    QFETCH(bool, encrypt);
    QString jobId;
    QString textWhileOpen;
    bool cancelButtonOnly = false;
    // Captures this function's locals by reference, so it may run only while the test does. init()
    // puts a fresh default in place before the next row.
    duringSendingBox = [&](QDialog* box) {
        textWhileOpen = boxText(box);
        auto* ok = box->findChild<QPushButton*>(QStringLiteral("pushButtonOk"));
        auto* cancel = box->findChild<QPushButton*>(QStringLiteral("pushButtonCancel"));
        // isHidden() tells whether a button itself was hidden. isVisible() would also be false for
        // a button whose box is not on screen.
        cancelButtonOnly = ok && cancel && ok->isHidden() && !cancel->isHidden();
        // Without a job there is nothing to report on. jobId then stays empty and the check
        // further down fails with a clear place.
        if (factory.jobs.isEmpty())
            return int(QDialog::Accepted);
        jobId = factory.jobs.first()->sendingMailId();
        if (during == 0)
            return int(QDialog::Rejected);
        emit factory.jobs.first()->signalSendMailSuccessStatus(anna, jobId, during == 1, QString());
        // The result closed the box, which ends a real run as rejected.
        return box->isVisible() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    QPointer<WriteMail> w = new WriteMail(QSqlRecord(), 0, QString(), anna);
    windows << w;
    QSignalSpy over(w.data(), &WriteMail::signalSendMailOver);
    QSignalSpy cancelled(w.data(), &WriteMail::signalCancelSend);
    w->findChild<QLineEdit*>(QStringLiteral("lineEditReceiver"))->setText("bob@example.org");
    w->findChild<QLineEdit*>(QStringLiteral("lineEditNewMessageSubject"))->setText("Box");
    w->findChild<QCheckBox*>(QStringLiteral("checkBoxNewMessageEncrypt"))->setChecked(encrypt);
    w->findChild<QToolButton*>(QStringLiteral("toolButtonNewMessageSend"))->click();
    w->slotGetTextPlainFromJS(QStringLiteral("text"));
    w->slotGetTextHtmlFromJS(QStringLiteral("<p>text</p>"));
    if (during == 0) {
        // Cancelled: the window waits for the job, which stops before the
        // mail's end and says so.
        QTRY_COMPARE(sendingBoxes.size(), 1);
        QVERIFY(over.isEmpty());
        QVERIFY(w->isSending());
        factory.jobs.first()->report(false, jobs::SendFailure::Stopped);
    }
    QTRY_COMPARE(over.size(), 1);
    QCOMPARE(sendingBoxes.size(), 1);
    QVERIFY(cancelButtonOnly);
    QCOMPARE(textWhileOpen, encrypt ? QStringLiteral("msg_content_encryptMailIsSending")
                                    : QStringLiteral("msg_content_normalMailIsSending"));
    QVERIFY(!jobId.isEmpty());
    // An encrypted mail's job id may go on after the row's id, so the row is looked up by the
    // first 17 characters. For a plain mail this must give the whole id.
    const QString rowId = jobId.left(17);
    QCOMPARE(over.first().at(1).toBool(), during == 1);
    QCOMPARE(rowOf(rowId).value("boxtype").toString(),
             during == 1 ? mailboxSent : mailboxSending);
    // Cancel raises the job's stop flag; a result that arrived needs no stop.
    QCOMPARE(cancelled.size(), during == 0 ? 1 : 0);
    if (during == 0)
        QCOMPARE(cancelled.first().at(0).toString(), jobId);
    // The box does not outlive the send.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(sendingBoxes.first().isNull() || !sendingBoxes.first()->isVisible());
    MsgBox* success = topLevelBox(QStringLiteral("sendSuccessBox"));
    QCOMPARE(success != nullptr, during == 1);
    if (success) {
        QVERIFY(success->isVisible());
        QCOMPARE(boxText(success), QStringLiteral("msg_content_sendSuccess"));
        QCOMPARE(success->findChild<QPushButton*>(QStringLiteral("pushButtonOk"))->text(),
                 QStringLiteral("msg_okButton_close"));
        // The success box has to outlive the window that opened it, which is why it is found among
        // the top-level widgets and not as a child of the window.
        QVERIFY(w.isNull());
        // It closes itself a little later.
        QPointer<MsgBox> gone = success;
        QTRY_VERIFY_WITH_TIMEOUT(gone.isNull() || !gone->isVisible(), 5000);
    }
}

void tst_WriteMailSend::switchToTlsIsNoticedAndStored()
{
    operateDB store;
    // Starts from an unencrypted account on port 25, so both values have to change for the test to
    // pass. init() does not put these settings back.
    store.updateLocalDB(anna, settingTableName, {{QStringLiteral("sendssl"), 0}, {QStringLiteral("sendport"), QStringLiteral("25")}},
                        QString(), {}, QStringLiteral("test"));
    WriteMail* w = sendFilled(false);
    QTRY_COMPARE(factory.jobs.size(), 1);
    const QString tlsPort = LoginSettings::current().smtpsPort;
    QVERIFY(!tlsPort.isEmpty());
    // If the TLS port were 25 as well, the comparison after the signal would pass without anything
    // having been stored.
    QVERIFY(tlsPort != QStringLiteral("25"));
    emit factory.jobs.first()->signalNotifyChangeToSSL(anna);
    QVERIFY(store.getVariantFromLocalDB(anna, settingTableName, QStringLiteral("sendssl")).toBool());
    QCOMPARE(store.getVariantFromLocalDB(anna, settingTableName, QStringLiteral("sendport")).toString(), tlsPort);
    MsgBox* notice = topLevelBox(QStringLiteral("changeToSslBox"));
    QVERIFY(notice);
    QVERIFY(notice->isVisible());
    QCOMPARE(boxText(notice), anna + QStringLiteral("\nmsg_content_changeToSSL"));
    // A notice, not the send's end: the job still runs.
    QVERIFY(w->isSending());
}

void tst_WriteMailSend::gmailSend_data()
{
    // A reply counts as sent only if it has an "id" at its top level. An error object, an empty
    // body or an id further down leaves the mail unsent.
    QTest::addColumn<int>("writeType");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("job");
    QTest::addColumn<bool>("sent");
    QTest::newRow("new, sent") << 0 << QByteArray(R"({"id":"18c01","threadId":"18c01","labelIds":["SENT"]})")
                               << WriteMail::gmailJobSend << true;
    QTest::newRow("new, refused") << 0 << QByteArray(R"({"error":{"code":400,"message":"Invalid to header"}})")
                                  << WriteMail::gmailJobSend << false;
    QTest::newRow("new, no answer") << 0 << QByteArray() << WriteMail::gmailJobSend << false;
    // The nested "id" of a draft reply is no sent message.
    QTest::newRow("new, id only nested") << 0 << QByteArray(R"({"message":{"id":"18c02"}})")
                                         << WriteMail::gmailJobSend << false;
    // Write type 4 opens a stored draft, so the window must choose the job that sends an existing
    // draft and name that draft to it.
    QTest::newRow("re-edited draft, sent") << 4 << QByteArray(R"({"id":"18c03"})") << WriteMail::gmailJobSendDraft
                                           << true;
}

void tst_WriteMailSend::gmailSend()
{
    QFETCH(int, writeType);
    QFETCH(QByteArray, reply);
    QFETCH(int, job);
    QFETCH(bool, sent);
    const QString draftId = QStringLiteral("18bfd2a0c3e");
    QSqlRecord source;
    operateDB().deleteLocalMailByMailID(greta, operateDB().getStringListBySql(greta, QStringLiteral("SELECT mailid FROM mailInfoTable")));
    if (writeType == 4) {
        // Written straight into greta's store, so the draft exists without a window having saved
        // it first.
        QVERIFY(execOnFile(operateDB::storeFilePath(greta),
                           QStringLiteral("INSERT INTO mailInfoTable (mailid, boxtype, receiver, subject, content, "
                                          "isencrypt) VALUES (?, 'Drafts', 'bob@example.org', 'Saved', '<p>x</p>', 0)"),
                           {draftId}));
        source = operateDB().getMailRecordByMailID(greta, draftId);
        QVERIFY(!source.isEmpty());
    }
    QPointer<WriteMail> w = new WriteMail(source, writeType, QStringLiteral("Drafts"), greta);
    windows << w;
    w->loadSourceMail();
    QSignalSpy over(w.data(), &WriteMail::signalSendMailOver);
    QSignalSpy cancelled(w.data(), &WriteMail::signalCancelSend);
    // Cancel on the sending box: a Gmail send goes on regardless.
    duringSendingBox = [](QDialog*) { return int(QDialog::Rejected); };
    w->findChild<QLineEdit*>(QStringLiteral("lineEditReceiver"))->setText("bob@example.org");
    w->findChild<QLineEdit*>(QStringLiteral("lineEditBCC"))->setText("hidden@example.org");
    w->findChild<QLineEdit*>(QStringLiteral("lineEditNewMessageSubject"))->setText("Over Gmail");
    w->findChild<QCheckBox*>(QStringLiteral("checkBoxNewMessageEncrypt"))->setChecked(false);
    w->findChild<QToolButton*>(QStringLiteral("toolButtonNewMessageSend"))->click();
    w->slotGetTextPlainFromJS(QStringLiteral("plain"));
    w->slotGetTextHtmlFromJS(QStringLiteral("<p>html</p>"));
    QTRY_COMPARE(factory.gmail.made.size(), 1);
    QVERIFY(factory.jobs.isEmpty());
    FakeGmailJob* g = factory.gmail.last();
    QCOMPARE(g->operation, job);
    QCOMPARE(g->account, greta);
    QCOMPARE(g->token, QStringLiteral("gmail-token"));
    QCOMPARE(g->objectName(), w->sendId());
    QCOMPARE(g->mailId, w->sendId());
    QCOMPARE(g->draftId, writeType == 4 ? draftId : QString());
    // The hidden address reaches the job through its receiver list, although the file checked
    // below must not contain it.
    QVERIFY(g->receivers.contains("hidden@example.org"));
    if (writeType == 4)
        QCOMPARE(w->sendId(), draftId);
    const QString file = ThreadPublic::messageFilePath(w->sendId());
    QVERIFY(QFile::exists(file));
    QVERIFY(!parsertest::readFile(file).contains("hidden@example.org"));
    // The box was shown once and answered with Rejected, yet no stop signal went out and the send
    // is still open: only the job's answer may end it.
    QCOMPARE(sendingBoxes.size(), 1);
    QVERIFY(cancelled.isEmpty());
    QVERIFY(w->isSending());
    QVERIFY(over.isEmpty());

    const QString rowId = w->sendId();
    g->answer(reply);
    QCOMPARE(over.size(), 1);
    QCOMPARE(over.first().at(1).toBool(), sent);
    QCOMPARE(over.first().at(2).toStringList(), (QStringList{"bob@example.org", "hidden@example.org"}));
    QCOMPARE(operateDB().getMailRecordByMailID(greta, rowId).value("boxtype").toString(),
             sent ? mailboxSent : mailboxSending);
    QVERIFY(!QFile::exists(file));
    QCOMPARE(topLevelBox(QStringLiteral("sendSuccessBox")) != nullptr, sent);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(w.isNull(), sent);
    // A second answer of the same job changes nothing.
    if (w) {
        QVERIFY(!w->isSending());
        // A reply that would count as sent, given after the failure was reported. It must not
        // produce a second result.
        g->answer(R"({"id":"late"})");
        QCOMPARE(over.size(), 1);
    }
}

void tst_WriteMailSend::unreadableFileSendsNothing_data()
{
    QTest::addColumn<bool>("picture");
    QTest::addColumn<bool>("gmail");
    QTest::newRow("attachment") << false << false;
    QTest::newRow("picture") << true << false;
    QTest::newRow("attachment, Gmail") << false << true;
}

// The file exists when it is chosen and is gone when the mail is built. Missing content must end
// the send as a failure before any job, sending box or mail file exists, for an attachment as well
// as for a picture in the HTML.
void tst_WriteMailSend::unreadableFileSendsNothing()
{
    QFETCH(bool, picture);
    QFETCH(bool, gmail);
    const QString account = gmail ? greta : anna;
    const QString gone = appDataPath + QStringLiteral("/files/plan \"final\".pdf");
    QDir().mkpath(appDataPath + QStringLiteral("/files"));
    {
        QFile f(gone);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("soon gone");
    }
    // The box's text with its argument, in English for this test only.
    QTranslator english;
    QVERIFY(english.load(installPath(QStringLiteral("language/lang_EN.qm"))));
    QCoreApplication::installTranslator(&english);
    // QVERIFY and QCOMPARE leave the function when they fail, so the removal is tied to the scope.
    // Other tests compare box texts with the bare message keys and would fail if English stayed
    // installed.
    const auto untranslate = qScopeGuard([&] { QCoreApplication::removeTranslator(&english); });
    QPointer<WriteMail> w = new WriteMail(QSqlRecord(), 0, QString(), account);
    windows << w;
    QSignalSpy over(w.data(), &WriteMail::signalSendMailOver);
    w->findChild<QLineEdit*>(QStringLiteral("lineEditReceiver"))->setText("bob@example.org");
    w->findChild<QLineEdit*>(QStringLiteral("lineEditNewMessageSubject"))->setText("Plan");
    w->findChild<QCheckBox*>(QStringLiteral("checkBoxNewMessageEncrypt"))->setChecked(false);
    if (!picture)
        w->addAttachments({gone});
    // Removed after it was chosen, before the mail is built.
    QVERIFY(QFile::remove(gone));
    w->findChild<QToolButton*>(QStringLiteral("toolButtonNewMessageSend"))->click();
    w->slotGetTextPlainFromJS(QStringLiteral("p"));
    w->slotGetTextHtmlFromJS(picture ? QStringLiteral("<img src=\"%1\">").arg(QUrl::fromLocalFile(gone).toString())
                                     : QStringLiteral("<p>h</p>"));
    QTRY_COMPARE(over.size(), 1);
    QCOMPARE(over.first().at(1).toBool(), false);
    QVERIFY(factory.jobs.isEmpty());
    QVERIFY(factory.gmail.made.isEmpty());
    QVERIFY(sendingBoxes.isEmpty());
    QVERIFY(topLevelBox(QStringLiteral("sendSuccessBox")) == nullptr);
    QVERIFY(parsertest::filesIn(appDataPath + QStringLiteral("/tmp")).filter(".eml").isEmpty());
    // The box names the file; the window stays for another try.
    auto* box = w->findChild<MsgBox*>();
    QVERIFY(box);
    // The name holds a space and quotes and must appear whole in the message, not cut at the first
    // quote.
    QVERIFY2(boxText(box).contains(QStringLiteral("plan \"final\".pdf")), qPrintable(boxText(box)));
    QVERIFY(!w->isSending());
}

#include "tst_writeMailSend.moc"
