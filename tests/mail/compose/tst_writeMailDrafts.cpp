// Drafts of the compose window: the save button and auto-save for a POP3
// account (a local row only), an IMAP account (the row, then the built
// message handed to the mail list, later copies naming the earlier one)
// and a Gmail account (created once, then updated through a stand-in of
// the Gmail worker). The editor page is a recorder; the test answers for it.

#include "composeSupport.h"
#include "common/editorSurfaces.h"
#include "gmailDouble.h"
#include "mail/message/parser/parserTestUtil.h"

#include "mail/message/MimeParse.h"
#include "mail/compose/WriteMail.h"
#include "mail/compose/editorSurface.h"
#include "public/MsgBox.h"
#include "public/dialogRunner.h"
#include "public/getUserAccountInfo.h"
#include "public/windowFactory.h"
#include "thread/ThreadPublic.h"
#include "thread/jobs/DraftJobs.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QDialog>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QToolButton>

namespace {

// Stands in for the factory that WriteMail asks for worker threads. Each request is recorded where
// a test can look it up, and no request reaches a real worker class. One instance serves the whole
// run, so init() has to reset what it collected.
class DraftFactory : public WindowFactory
{
public:
    GmailJobs gmail;
    // Counts requests for modes other than ModeSendMail. Tests that expect such a request compare
    // with a count taken after the window opened.
    int publicJobs = 0;
    // An entry turns null when its job is destroyed, but the list keeps its size, so counting the
    // sends still works after the window is gone.
    QList<QPointer<ThreadPublic>> sends;
    QThread* createThreadGmailPublic(int operation, const QString& account, const QString& token,
                                     QObject* parent) override
    {
        return gmail.make(operation, account, token, parent);
    }
    ThreadPublic* createThreadPublic(const QString& account, int mode, const QString&, const QString&,
                                     const QString&, QObject* parent) override
    {
        // Sends branch off before the counter, so a started send never shows up in publicJobs.
        if (mode == ThreadPublic::ModeSendMail) {
            auto* job = new composeTest::SilentSend(account, mode, parent);
            sends << job;
            return job;
        }
        // The caller gets no job at all, so the raised count is the only trace of the request.
        ++publicJobs;
        return nullptr;
    }
};

// One account for each way of saving. initTestCase() gives pia the mailtype POP3 and ida IMAP;
// greta gets a stored access token instead.
const QString pia = QStringLiteral("pia@example.org");
const QString ida = QStringLiteral("ida@example.org");
const QString greta = QStringLiteral("greta@gmail.com");

// The query has no ORDER BY, so the order of several ids is not fixed. The tests therefore compare
// against lists of at most one id.
QStringList draftRows(const QString& account)
{
    return operateDB().getStringListBySql(account, QStringLiteral("SELECT mailid FROM mailInfoTable WHERE boxtype='Drafts'"));
}

// Looks in every box, not just Drafts. Tests use it to prove that no second row was left anywhere,
// and init() uses it to find what to delete.
QStringList allRows(const QString& account)
{
    return operateDB().getStringListBySql(account, QStringLiteral("SELECT mailid FROM mailInfoTable"));
}

// A column the record does not have reads as an empty string, just like an empty value. Comparing
// with QString() therefore proves nothing about the row itself; check with draftRows() first that
// it exists.
QString rowValue(const QString& account, const QString& id, const char* column)
{
    return operateDB().getMailRecordByMailID(account, id).value(QLatin1String(column)).toString();
}

} // namespace

// Qt Test runs initTestCase() once, and init() and cleanup() around each test function and each
// data row, even when a check failed. The temporary directory, accounts and factory are shared by
// the tests, so whatever a test changes in them must be put back in init().
class tst_WriteMailDrafts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pop3KeepsOneLocalRow();
    void imapRowThenUpload_data();
    void imapRowThenUpload();
    void imapFailedBuildKeepsTheMail();
    void gmailCreatedOnceThenUpdated();
    void noDraftWhileSending();
    void sendWhileDraftGoesUp();
    void reEditRestoresOptions_data();
    void reEditRestoresOptions();

private:
    WriteMail* openWindow(const QString& account, bool encrypt);
    // The page answers the newest request of the window.
    QString answerDraft(WriteMail* w, const QString& html);

    QTemporaryDir data;
    DraftFactory factory;
    // Every window a test opens goes in here, so that cleanup() can delete it. Windows that closed
    // themselves have become null by then.
    QList<QPointer<WriteMail>> windows;
    // Made once and handed to the accounts again by init(), since one test takes ida's keys away.
    parsertest::KeyPair pair;
};

void tst_WriteMailDrafts::initTestCase()
{
    QVERIFY(data.isValid());
    // Set before the steps below, so that the Accounts folder, the setting key and the tmp folder
    // checked by the tests lie in the temporary directory.
    appDataPath = data.path();
    QDir(appDataPath).mkpath(QStringLiteral("Accounts"));
    composeTest::writeAccounts({{pia, QString()}, {ida, QString()}, {greta, QString()}});
    operateDB store;
    QVERIFY(store.updateLocalDBForSingleField(pia, settingTableName, QStringLiteral("mailtype"), QStringLiteral("POP3")));
    QVERIFY(store.updateLocalDBForSingleField(ida, settingTableName, QStringLiteral("mailtype"), QStringLiteral("IMAP")));
    // Has to come before the token is encrypted. The Gmail test later expects the worker to
    // receive the readable text "gmail-token", so sealing and reading must use the same key.
    QVERIFY(useTestSettingKey(appDataPath));
    // Starts false, so the check below passes only if encryptSettingValue() reported that it
    // really encrypted the value.
    bool sealed = false;
    const QString token = getUserAccountInfo::encryptSettingValue(QStringLiteral("gmail-token"), &sealed);
    QVERIFY(sealed);
    QVERIFY(store.updateLocalDBForSingleField(greta, settingTableName, QStringLiteral("accesstoken"), token));
    // The surface and worker factories must both be in place before the first WriteMail is built,
    // or the window would be made with the regular ones.
    EditorSurface::setFactoryForTests([](QWidget* parent) { return new QuietSurface(parent); });
    WindowFactory::setInstance(&factory);
    pair = parsertest::makeKeyPair();
    QVERIFY(!pair.privateBody.isEmpty());
}

void tst_WriteMailDrafts::init()
{
    for (const QString& a : {pia, ida, greta}) {
        // Given anew each time, because imapFailedBuildKeepsTheMail() empties ida's keys and may
        // stop at a failed check before it restores them.
        setAccountKeyData(a, {pair.privateBody, pair.publicBody}, {});
        operateDB().deleteLocalMailByMailID(a, allRows(a));
    }
    // The tests wait for exact list sizes such as 1, 2, 3 and 4, which holds only when the lists
    // start empty.
    factory.gmail.made.clear();
    factory.sends.clear();
    factory.publicJobs = 0;
    // Several tests end by checking that no built message is left in this folder, so leftovers of
    // an earlier test would fail them.
    parsertest::emptyFolder(appDataPath + QStringLiteral("/tmp"));
}

void tst_WriteMailDrafts::cleanup()
{
    // Deleting a null pointer does nothing, so windows that already closed need no check.
    for (const QPointer<WriteMail>& w : qAsConst(windows))
        delete w.data();
    windows.clear();
    // The list is taken after the windows are gone. Boxes owned by a window went with it, and what
    // remains are boxes that would otherwise be found by the next test.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<MsgBox*>(top))
            delete top;
}

// Opens a blank mail: an empty record, mode 0 and no box name, unlike reEditRestoresOptions(),
// which passes a stored row. The encrypt box is set in both cases, so the tests do not depend on
// its default.
WriteMail* tst_WriteMailDrafts::openWindow(const QString& account, bool encrypt)
{
    auto* w = new WriteMail(QSqlRecord(), 0, QString(), account);
    windows << w;
    w->findChild<QLineEdit*>(QStringLiteral("lineEditNewMessageSubject"))->setText(QStringLiteral("Plans"));
    w->findChild<QCheckBox*>(QStringLiteral("checkBoxNewMessageEncrypt"))->setChecked(encrypt);
    return w;
}

// Plays the page's part: takes the id of the last pending request and calls the window's slot
// directly with the content. The returned id is the one the tests then look for as row and file
// name. It is empty if the window asked for nothing, and then nothing is saved.
QString tst_WriteMailDrafts::answerDraft(WriteMail* w, const QString& html)
{
    const QStringList asked = w->pendingDraftAnswers();
    if (asked.isEmpty())
        return QString();
    const QString id = asked.last();
    w->slotGetTextHtmlForDraftFromJS(html, id);
    return id;
}

// Saves three times, by two ticks and then the button. Each save asks the page under a new id, but
// the row keeps the id of the first one and only its content moves from "one" to "two" to "three".
void tst_WriteMailDrafts::pop3KeepsOneLocalRow()
{
    // Held by QPointer because the window deletes itself after the button's save; a plain pointer
    // could not show that.
    QPointer<WriteMail> w = openWindow(pia, false);
    QSignalSpy handedOn(w.data(), &WriteMail::signalSendDraft);
    auto* to = w->findChild<QLineEdit*>(QStringLiteral("lineEditReceiver"));
    to->setText(QStringLiteral("bob@example.org"));

    w->slotAutoSaveTimeOut();
    const QString first = answerDraft(w, QStringLiteral("<p>one</p>"));
    QVERIFY(!first.isEmpty());
    QCOMPARE(draftRows(pia), QStringList{first});
    QCOMPARE(w->mailId(), first);
    // Auto-save leaves typed text alone and the window open.
    QCOMPARE(to->text(), QStringLiteral("bob@example.org"));
    // The address was typed but not yet added to the recipients, so the automatic save stores
    // none.
    QCOMPARE(rowValue(pia, first, "receiver"), QString());

    w->slotAutoSaveTimeOut();
    const QString second = answerDraft(w, QStringLiteral("<p>two</p>"));
    // Request ids grow in string order, so a later request can be told from an earlier one by
    // comparing them.
    QVERIFY(second > first);
    QCOMPARE(draftRows(pia), QStringList{first});
    QCOMPARE(rowValue(pia, first, "content"), QStringLiteral("<p>two</p>"));
    // A deferred delete waits for the event loop, which the test does not return to here.
    // Delivering it by hand makes the next check meaningful: a window that had asked to close
    // would be gone now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w);

    // The button takes the typed text and closes once the page answered.
    w->findChild<QToolButton*>(QStringLiteral("toolButtonNewMessageSaveDraft"))->click();
    // The click empties the field at once by taking the address over; the receiver column checked
    // further down shows that it was not lost.
    QCOMPARE(to->text(), QString());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w);
    answerDraft(w, QStringLiteral("<p>three</p>"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w.isNull());
    QCOMPARE(allRows(pia), QStringList{first});
    QCOMPARE(rowValue(pia, first, "content"), QStringLiteral("<p>three</p>"));
    QCOMPARE(rowValue(pia, first, "receiver"), QStringLiteral("bob@example.org"));
    // The spy keeps its list after the window is destroyed, so this covers all three saves.
    QVERIFY(handedOn.isEmpty());
    QCOMPARE(factory.publicJobs, 0);
    QVERIFY(factory.gmail.made.isEmpty());
    QVERIFY(parsertest::filesIn(appDataPath + QStringLiteral("/tmp")).isEmpty());
}

void tst_WriteMailDrafts::imapRowThenUpload_data()
{
    QTest::addColumn<bool>("encrypt");
    QTest::addColumn<int>("flag");  // 0 none, 1 burn, 2 forbid forwarding
    // What the file id carries beyond the row id. With burn set, a row "123" has its message in a
    // file with the id "123_f".
    QTest::addColumn<QString>("ending");
    QTest::newRow("plain") << false << 0 << QString();
    QTest::newRow("encrypted") << true << 0 << QString();
    QTest::newRow("burn") << true << 1 << QStringLiteral("_f");
    QTest::newRow("forbid forwarding") << true << 2 << QStringLiteral("_X");
}

// Follows one window through three saves and checks which earlier copy each names: none at first,
// then the file id of the first copy, and at last the server id once that has arrived.
void tst_WriteMailDrafts::imapRowThenUpload()
{
    QFETCH(bool, encrypt);
    QFETCH(int, flag);
    QFETCH(QString, ending);
    QPointer<WriteMail> w = openWindow(ida, encrypt);
    if (flag == 1)
        w->findChild<QCheckBox*>(QStringLiteral("checkBoxNewMessageBurn"))->setChecked(true);
    if (flag == 2)
        w->findChild<QCheckBox*>(QStringLiteral("checkBoxDisableForwarding"))->setChecked(true);
    w->findChild<QLineEdit*>(QStringLiteral("lineEditReceiver"))->setText(QStringLiteral("bob@example.org"));
    w->findChild<QLineEdit*>(QStringLiteral("lineEditBCC"))->setText(QStringLiteral("hidden@example.org"));
    // An automatic save leaves typed text out, so the addresses are added first. Without this the
    // check that the hidden recipient is missing from the file would pass for the wrong reason.
    w->addPendingAddresses();

    // What the mail list finds when the signal reaches it.
    struct Handed { QString fileId, earlier, rowBox; bool fileThere; };
    QList<Handed> handed;
    // Row and file are looked up inside the handler, because both must exist at the moment the
    // signal is sent, not just some time later. A failed QCOMPARE here leaves only the handler;
    // nothing is appended, so the wait for the list size fails too.
    connect(w.data(), &WriteMail::signalSendDraft, this, [&](QString account, QString fileId, QString earlier) {
        QCOMPARE(account, ida);
        handed.append({fileId, earlier, rowValue(ida, jobs::draftRowIdOfFile(fileId), "boxtype"),
                       QFile::exists(ThreadPublic::messageFilePath(fileId))});
    });

    w->slotAutoSaveTimeOut();
    const QString first = answerDraft(w, QStringLiteral("<p>one</p>"));
    // The row is written while the page's answer is handled, but the message is built afterwards.
    // QTRY_COMPARE keeps the event loop running until the signal comes or the wait times out.
    QTRY_COMPARE(handed.size(), 1);
    QCOMPARE(handed.at(0).fileId, first + ending);
    QCOMPARE(handed.at(0).earlier, QString());
    QCOMPARE(handed.at(0).rowBox, QStringLiteral("Drafts"));
    QVERIFY(handed.at(0).fileThere);
    // Takes the ending off again: "_f" and "_X" belong to the file, and the row is found without
    // them.
    QCOMPARE(jobs::draftRowIdOfFile(handed.at(0).fileId), first);
    QCOMPARE(rowValue(ida, first, "isencrypt"), encrypt ? QStringLiteral("1") : QStringLiteral("0"));
    const QByteArray file = parsertest::readFile(ThreadPublic::messageFilePath(handed.at(0).fileId));
    QCOMPARE(file.contains("X-Tavix-Field"), encrypt);
    mail_message parsed;
    resetMailMessageForReceive(parsed, QStringLiteral("draft"));
    // Reads the built file back through the receiving parser, so encryption, subject and content
    // are judged as a mail program would see them.
    MimeParse().dismemberMime(ida, file, parsed);
    QCOMPARE(parsed.bMailIsEncrypt, encrypt);
    // A burn mail opens only on demand, never while it is parsed.
    QCOMPARE(parsed.qstrMailContent.contains("<p>one</p>"), flag != 1);
    QCOMPARE(parsed.qstrMailSubject, QStringLiteral("Plans"));
    QVERIFY(!file.contains("hidden@example.org"));
    QVERIFY(file.contains("\r\n"));

    // Saved again before the first copy is up: named by its file.
    w->slotAutoSaveTimeOut();
    const QString second = answerDraft(w, QStringLiteral("<p>two</p>"));
    QTRY_COMPARE(handed.size(), 2);
    QCOMPARE(handed.at(1).fileId, second + ending);
    QCOMPARE(handed.at(1).earlier, handed.at(0).fileId);
    // Unlike the POP3 account, which stays with its first id, the window moves on to the id of the
    // newest save.
    QCOMPARE(w->mailId(), second);

    // The first copy's server id comes late: the window keeps the newest.
    w->slotDraftMailIdChanged(ida, handed.at(0).fileId, QStringLiteral("Drafts-uid-1"));
    QCOMPARE(w->mailId(), second);
    // Another account's copy of the same name is not this window's.
    w->slotDraftMailIdChanged(QStringLiteral("other@example.org"), handed.at(1).fileId, QStringLiteral("Drafts-uid-9"));
    QCOMPARE(w->mailId(), second);
    w->slotDraftMailIdChanged(ida, handed.at(1).fileId, QStringLiteral("Drafts-uid-2"));
    QCOMPARE(w->mailId(), QStringLiteral("Drafts-uid-2"));

    w->findChild<QToolButton*>(QStringLiteral("toolButtonNewMessageSaveDraft"))->click();
    answerDraft(w, QStringLiteral("<p>three</p>"));
    QTRY_COMPARE(handed.size(), 3);
    QCOMPARE(handed.at(2).earlier, QStringLiteral("Drafts-uid-2"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The window closes once the message is handed on. It does not wait for the server id of this
    // third copy.
    QVERIFY(w.isNull());
}

void tst_WriteMailDrafts::imapFailedBuildKeepsTheMail()
{
    // An encrypted draft without keys cannot be built for the server.
    setAccountKeyData(ida, {}, {});
    QPointer<WriteMail> w = openWindow(ida, true);
    // Opening a window for an account without keys may itself ask for them, so the later checks
    // count from here.
    const int keyJobsAtOpen = factory.publicJobs;
    QSignalSpy handedOn(w.data(), &WriteMail::signalSendDraft);
    w->findChild<QToolButton*>(QStringLiteral("toolButtonNewMessageSaveDraft"))->click();
    answerDraft(w, QStringLiteral("<p>secret</p>"));
    // A window that closed by mistake ends the wait at once instead of being used through a null
    // pointer; the QVERIFY(w) below then reports it.
    QTRY_VERIFY(!w || !w->isSavingDraft());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The window stays and says why; the mail is kept in Drafts here, but
    // nothing goes to the server, and the keys are asked for again.
    QVERIFY(w);
    QCOMPARE(draftRows(ida).size(), 1);
    QCOMPARE(rowValue(ida, draftRows(ida).first(), "content"), QStringLiteral("<p>secret</p>"));
    QVERIFY(handedOn.isEmpty());
    QVERIFY(parsertest::filesIn(appDataPath + QStringLiteral("/tmp")).filter(".eml").isEmpty());
    auto* box = w->findChild<MsgBox*>(QStringLiteral("noKeyBox"));
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QCOMPARE(factory.publicJobs, keyJobsAtOpen + 1);
    // Not stored where it belongs: closing would still ask.
    QVERIFY(w->hasUnsavedChanges());

    // Auto-save ticks in that state keep trying without a box each time.
    delete box;
    // Both ticks fail to build, yet each rewrites the one local row, which ends as "secret 1".
    // Each also asks for the keys once more: one request from the button and two from the ticks
    // make three.
    for (int tick = 0; tick < 2; ++tick) {
        w->slotAutoSaveTimeOut();
        answerDraft(w, QStringLiteral("<p>secret %1</p>").arg(tick));
        QTRY_VERIFY(!w->isSavingDraft());
    }
    QVERIFY(w->findChildren<MsgBox*>().isEmpty());
    QCOMPARE(draftRows(ida).size(), 1);
    QCOMPARE(rowValue(ida, draftRows(ida).first(), "content"), QStringLiteral("<p>secret 1</p>"));
    QCOMPARE(factory.publicJobs, keyJobsAtOpen + 3);
    QVERIFY(handedOn.isEmpty());

    // With the keys in, the next tick goes through; the earlier failure of
    // the button does not make a tick close the window.
    setAccountKeyData(ida, {pair.privateBody, pair.publicBody}, {});
    w->slotAutoSaveTimeOut();
    answerDraft(w, QStringLiteral("<p>secret 2</p>"));
    QTRY_COMPARE(handedOn.size(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w);
    QVERIFY(!w->hasUnsavedChanges());
}

// The id of the local row follows the message id in each reply: the first request id, then m-1,
// m-2 and m-3. Each update names the id the window held before it, and one row remains throughout.
void tst_WriteMailDrafts::gmailCreatedOnceThenUpdated()
{
    QPointer<WriteMail> w = openWindow(greta, false);
    QSignalSpy handedOn(w.data(), &WriteMail::signalSendDraft);
    w->findChild<QLineEdit*>(QStringLiteral("lineEditReceiver"))->setText(QStringLiteral("bob@example.org"));
    w->addPendingAddresses();

    w->slotAutoSaveTimeOut();
    const QString first = answerDraft(w, QStringLiteral("<p>one</p>"));
    QTRY_COMPARE(factory.gmail.made.size(), 1);
    FakeGmailJob* create = factory.gmail.last();
    QCOMPARE(create->operation, WriteMail::gmailJobCreateDraft);
    QCOMPARE(create->token, QStringLiteral("gmail-token"));
    QCOMPARE(create->mailId, first);
    QCOMPARE(create->draftId, QString());
    // The job is owned by the window and is destroyed with it.
    QCOMPARE(create->parent(), w.data());
    QVERIFY(QFile::exists(ThreadPublic::messageFilePath(first)));
    QCOMPARE(draftRows(greta), QStringList{first});

    // Ticks while the job runs start nothing; the newest content waits.
    for (const char* html : {"<p>two</p>", "<p>three</p>"}) {
        w->slotAutoSaveTimeOut();
        answerDraft(w, QString::fromLatin1(html));
    }
    // Gives a wrongly started second job time to appear; checking the count at once could miss it.
    QTest::qWait(50);
    QCOMPARE(factory.gmail.made.size(), 1);

    // The reply holds two ids, r-1 for the draft and m-1 for the message in it. The window keeps
    // the message's id.
    create->answer(R"({"id":"r-1","message":{"id":"m-1","threadId":"t-1","labelIds":["DRAFT"]}})");
    QCOMPARE(w->gmailDraftId(), QStringLiteral("m-1"));
    QVERIFY(!QFile::exists(ThreadPublic::messageFilePath(first)));
    // The waiting content goes at once, replacing the stored message.
    QTRY_COMPARE(factory.gmail.made.size(), 2);
    FakeGmailJob* update = factory.gmail.last();
    QCOMPARE(update->operation, WriteMail::gmailJobUpdateDraft);
    QCOMPARE(update->draftId, QStringLiteral("m-1"));
    QCOMPARE(draftRows(greta), QStringList{QStringLiteral("m-1")});
    QCOMPARE(rowValue(greta, QStringLiteral("m-1"), "content"), QStringLiteral("<p>three</p>"));

    update->answer(R"({"id":"r-1","message":{"id":"m-2"}})");
    QCOMPARE(draftRows(greta), QStringList{QStringLiteral("m-2")});
    QCOMPARE(w->mailId(), QStringLiteral("m-2"));

    // A reply without the message keeps the row and the id to replace.
    w->slotAutoSaveTimeOut();
    answerDraft(w, QStringLiteral("<p>four</p>"));
    QTRY_COMPARE(factory.gmail.made.size(), 3);
    QCOMPARE(factory.gmail.last()->draftId, QStringLiteral("m-2"));
    // The content was stored in the row before the job started, so "four" survives the error. The
    // id stays m-2, and the next update names it again.
    factory.gmail.last()->answer(R"({"error":{"code":500}})");
    QCOMPARE(draftRows(greta), QStringList{QStringLiteral("m-2")});
    QCOMPARE(rowValue(greta, QStringLiteral("m-2"), "content"), QStringLiteral("<p>four</p>"));

    // The button closes after Gmail answered, not before.
    w->findChild<QToolButton*>(QStringLiteral("toolButtonNewMessageSaveDraft"))->click();
    answerDraft(w, QStringLiteral("<p>five</p>"));
    QTRY_COMPARE(factory.gmail.made.size(), 4);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w);
    QCOMPARE(factory.gmail.last()->draftId, QStringLiteral("m-2"));
    // This reply has no draft id at all; the message id alone is enough to finish the save and
    // close the window.
    factory.gmail.last()->answer(R"({"message":{"id":"m-3"}})");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w.isNull());
    QCOMPARE(allRows(greta), QStringList{QStringLiteral("m-3")});
    QVERIFY(handedOn.isEmpty());
    QVERIFY(parsertest::filesIn(appDataPath + QStringLiteral("/tmp")).filter(".eml").isEmpty());
}

void tst_WriteMailDrafts::noDraftWhileSending()
{
    QPointer<WriteMail> w = openWindow(pia, false);
    w->findChild<QLineEdit*>(QStringLiteral("lineEditReceiver"))->setText(QStringLiteral("bob@example.org"));
    w->slotAutoSaveTimeOut();
    // The request is left unanswered on purpose, so that the send starts while the page still owes
    // the draft's content.
    const QStringList asked = w->pendingDraftAnswers();
    QCOMPARE(asked.size(), 1);
    w->findChild<QToolButton*>(QStringLiteral("toolButtonNewMessageSend"))->click();
    QVERIFY(w->isSending());
    // A tick during the send asks nothing; content asked before is dropped.
    w->slotAutoSaveTimeOut();
    QCOMPARE(w->pendingDraftAnswers(), asked);
    w->slotGetTextHtmlForDraftFromJS(QStringLiteral("<p>late</p>"), asked.first());
    w->findChild<QToolButton*>(QStringLiteral("toolButtonNewMessageSaveDraft"))->click();
    // Covers two things: the late answer used up its request, and the button did not add a new one
    // while the send runs.
    QVERIFY(w->pendingDraftAnswers().isEmpty());
    QVERIFY(draftRows(pia).isEmpty());
    QVERIFY(w);
}

void tst_WriteMailDrafts::sendWhileDraftGoesUp()
{
    // Answers any question asked on the way with Accepted, since nobody is there to click. The
    // guard below takes the answerer away again even when a check leaves the test early.
    DialogRunner::setAnswerer([](QDialog*) { return int(QDialog::Accepted); });
    const auto restore = qScopeGuard([] { DialogRunner::setAnswerer({}); });
    QPointer<WriteMail> w = openWindow(ida, false);
    QSignalSpy handedOn(w.data(), &WriteMail::signalSendDraft);
    w->findChild<QLineEdit*>(QStringLiteral("lineEditReceiver"))->setText(QStringLiteral("bob@example.org"));
    w->addPendingAddresses();
    w->slotAutoSaveTimeOut();
    const QString draft = answerDraft(w, QStringLiteral("<p>draft</p>"));
    QTRY_COMPARE(handedOn.size(), 1);

    // Sent before the upload gave the draft its server id: the upload
    // re-keys the draft's row, so the send has a row of its own.
    w->findChild<QToolButton*>(QStringLiteral("toolButtonNewMessageSend"))->click();
    // The send waits for two answers from the page, the plain text and the HTML. Its job is made
    // after both have come.
    w->slotGetTextPlainFromJS(QStringLiteral("p"));
    w->slotGetTextHtmlFromJS(QStringLiteral("<p>sent</p>"));
    QTRY_COMPARE(factory.sends.size(), 1);
    QVERIFY(w->sendId() != draft);
    QCOMPARE(rowValue(ida, w->sendId(), "boxtype"), QStringLiteral("Sending"));
    QCOMPARE(rowValue(ida, draft, "boxtype"), QStringLiteral("Drafts"));
    // Argument 1 of the recorded signal is the file id. The server id for that copy must not pull
    // the window away from the row being sent.
    w->slotDraftMailIdChanged(ida, handedOn.first().at(1).toString(), QStringLiteral("Drafts-uid-4"));
    QCOMPARE(w->mailId(), w->sendId());
}

void tst_WriteMailDrafts::reEditRestoresOptions_data()
{
    QTest::addColumn<bool>("encrypt");
    QTest::addColumn<bool>("burn");
    QTest::addColumn<bool>("forbid");
    // Burn and forbid forwarding appear only together with encryption here, as in the IMAP test's
    // rows.
    QTest::newRow("plain") << false << false << false;
    QTest::newRow("encrypted") << true << false << false;
    QTest::newRow("burn") << true << true << false;
    QTest::newRow("forbid forwarding") << true << false << true;
}

void tst_WriteMailDrafts::reEditRestoresOptions()
{
    QFETCH(bool, encrypt);
    QFETCH(bool, burn);
    QFETCH(bool, forbid);
    QPointer<WriteMail> w = openWindow(pia, encrypt);
    w->findChild<QCheckBox*>(QStringLiteral("checkBoxNewMessageBurn"))->setChecked(burn);
    w->findChild<QCheckBox*>(QStringLiteral("checkBoxDisableForwarding"))->setChecked(forbid);
    w->findChild<QLineEdit*>(QStringLiteral("lineEditReceiver"))->setText(QStringLiteral("bob@example.org"));
    w->findChild<QToolButton*>(QStringLiteral("toolButtonNewMessageSaveDraft"))->click();
    const QString id = answerDraft(w, QStringLiteral("<p>kept</p>"));
    QCOMPARE(draftRows(pia), QStringList{id});
    // Compared as numbers: 1 for a set option and 0 for a clear one. An empty column would also
    // read as 0.
    QCOMPARE(rowValue(pia, id, "isburn").toInt(), int(burn));
    QCOMPARE(rowValue(pia, id, "isdisableforwarding").toInt(), int(forbid));

    // Opened again from the Drafts box: the options come back, and a save
    // replaces the same row.
    const QSqlRecord row = operateDB().getMailRecordByMailID(pia, id);
    // Opens the stored row itself, with mode 4 and the box name. loadSourceMail() must run before
    // the options are compared, as it brings the saved mail into the window.
    QPointer<WriteMail> again = new WriteMail(row, 4, QStringLiteral("Drafts"), pia);
    windows << again;
    again->loadSourceMail();
    QCOMPARE(again->findChild<QCheckBox*>(QStringLiteral("checkBoxNewMessageEncrypt"))->isChecked(), encrypt);
    QCOMPARE(again->findChild<QCheckBox*>(QStringLiteral("checkBoxNewMessageBurn"))->isChecked(), burn);
    QCOMPARE(again->findChild<QCheckBox*>(QStringLiteral("checkBoxDisableForwarding"))->isChecked(), forbid);
    QCOMPARE(again->mailId(), id);
    again->slotAutoSaveTimeOut();
    const QString later = answerDraft(again, QStringLiteral("<p>changed</p>"));
    // The save asks under a new id, but the window was opened on an existing row, so the content
    // goes into that row and no second draft appears.
    QVERIFY(later != id);
    QCOMPARE(draftRows(pia), QStringList{id});
    QCOMPARE(rowValue(pia, id, "content"), QStringLiteral("<p>changed</p>"));
    // Checks that the second save writes the restored option back and does not reset it.
    QCOMPARE(rowValue(pia, id, "isburn").toInt(), int(burn));
}

// Creates the QApplication that the widgets need. The .moc file is included below because the
// class with Q_OBJECT is defined in this source file, not in a header.
QTEST_MAIN(tst_WriteMailDrafts)
#include "tst_writeMailDrafts.moc"
