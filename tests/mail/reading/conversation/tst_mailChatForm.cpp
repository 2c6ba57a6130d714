// The conversation view with its real page in the web engine (on a
// virtual X display): a three-mail conversation renders with hostile values
// as text, the page's calls reach the view in order and only for what it
// shows, no script of a mail runs, links leave only through the URL seam
// and only for http(s) and mailto, and flags travel both ways for exactly
// the mails named.
#include "conversationSupport.h"
#include "mail/reading/MailChatForm.h"
#include "mail/reading/conversationPage.h"
#include "mail/message/MimeParse.h"
#include "platform/urlOpener.h"

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTranslator>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace conversationTest;

namespace {
// The limit for a single wait and not a delay: a wait ends as soon as its condition holds.
constexpr int pageWaitMs = 60000; // a cold web engine on a loaded CI box
}

// Runs the real view against a small mail store. init() gives each test, and each data row, a new
// view with the three-mail conversation loaded, and cleanup() deletes it. The view's signals are
// written as short texts to events, and addresses it wants to open go to opened, so comparing a
// whole list checks order, content and the absence of extra calls. The page works asynchronously,
// so the tests poll for results or wait for a later call that proves the earlier ones arrived.
class tst_MailChatForm : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rendersHostileValuesAsText();
    void pageCallsReachTheViewInOrder();
    void mailScriptsCannotCallTheBridge();
    void callsForWhatTheViewDoesNotShowAreIgnored();
    void onlyClickedWebLinksLeave();
    void flagsFromTheMailPageTouchOnlyTheNamedMails();
    void menuCommandsActOnTheirMail();
    void exportReplacesOnlyAfterACompleteCopy();
    void emptySelectionShowsTheEmptyPage();
    void eachViewHasItsOwnFiles();
    void recipientsByLine_data();
    void recipientsByLine();

private:
    void loadAndWait(MailChatForm* view, const QStringList& mailIds);
    QVariant evaluate(const QString& script, MailChatForm* view = nullptr);

    QTemporaryDir data;
    // A QPointer turns null once the view is deleted, so cleanup() leaves no dangling pointer
    // behind.
    QPointer<MailChatForm> form;
    QStringList events;
    QList<QUrl> opened;
};

void tst_MailChatForm::initTestCase()
{
    // The bodies reach the page as stored: the frame's sandbox alone must
    // keep their scripts from running (the cleaner is tested on its own).
    conversationPage::setBodyCleanerForTests([](const QString& html) { return html; });
    QVERIFY(data.isValid());
    // Set before the templates are installed and the store is written, so that nothing falls back
    // on another data folder.
    appDataPath = data.path();
    QDir(appDataPath).mkpath(QStringLiteral("Accounts"));
    installTemplates();
    writeStore(threeMails());
    // The handler is set once for all tests and records addresses instead of passing them to the
    // desktop. It captures this, which holds because the test object in main() outlives the run.
    platform::UrlOpener::setHandler([this](const QUrl& url) {
        opened << url;
        return true;
    });
}

// The QVERIFY checks in here return from this helper alone. The test is marked as failed, but the
// caller goes on with its next line.
void tst_MailChatForm::loadAndWait(MailChatForm* view, const QStringList& mailIds)
{
    // Connected before the load starts, so that an early signal is counted.
    QSignalSpy loaded(view->webView()->page(), &QWebEnginePage::loadFinished);
    view->loadMailConversation(account(), mailIds);
    // wait() looks for a new signal and reports false if the only one came before it was called.
    // The second condition accepts that case.
    QVERIFY(loaded.wait(pageWaitMs) || !loaded.isEmpty());
    // The latest result counts, should an earlier load have reported as well.
    QVERIFY(loaded.last().first().toBool());
    // The page names itself ready once its channel is connected.
    QTRY_COMPARE_WITH_TIMEOUT(view->webView()->page()->title(), QStringLiteral("conversation-ready"), pageWaitMs);
}

void tst_MailChatForm::init()
{
    // The lists belong to the test object and outlive the view, so they are emptied before each
    // test.
    events.clear();
    opened.clear();
    form = new MailChatForm;
    form->resize(800, 900);
    // An entry reads action:account:mail id:operation. Passing account and id to one arg() call
    // fills both places at once, so a percent sign in the account cannot be taken for a marker.
    connect(form, &MailChatForm::signalActionFromChatForm, this, [this](QString a, QSqlRecord r, int op) {
        events << QStringLiteral("action:%1:%2:%3").arg(a, r.value("mailid").toString()).arg(op);
    });
    connect(form, &MailChatForm::signalDeleteFromChatForm, this, [this](QString a, QSqlRecord r, int op) {
        events << QStringLiteral("delete:%1:%2:%3").arg(a, r.value("mailid").toString()).arg(op);
    });
    connect(form, &MailChatForm::signalMailListItemChanged, this, [this](bool next, QSqlRecord r) {
        events << QStringLiteral("next:%1:%2").arg(next).arg(r.value("mailid").toString());
    });
    // The last digit is the state before the change: "lock:...:0" is reported for mails that
    // become locked. Star and read entries follow the same rule.
    connect(form, &MailChatForm::signalChangeMailLockStateFromChat, this, [this](QString, QStringList ids, bool c) {
        events << QStringLiteral("lock:%1:%2").arg(ids.join(',')).arg(c);
    });
    connect(form, &MailChatForm::signalChangeMailStarStateFromChat, this, [this](QString, QStringList ids, bool c) {
        events << QStringLiteral("star:%1:%2").arg(ids.join(',')).arg(c);
    });
    connect(form, &MailChatForm::signalChangeMailReadStateFromChat, this, [this](QString, QStringList ids, bool c) {
        events << QStringLiteral("read:%1:%2").arg(ids.join(',')).arg(c);
    });
    connect(form, &MailChatForm::signalMoveCopyFromChatForm, this, [this](QString, QString id, QString box, bool mv) {
        events << QStringLiteral("box:%1:%2:%3").arg(id, box).arg(mv);
    });
    connect(form, &MailChatForm::signalScriptRun, this, [this](QString s) { events << QStringLiteral("script:") + s; });
    form->show();
    // The window has to be on the display before the page is used.
    QVERIFY(QTest::qWaitForWindowExposed(form));
    loadAndWait(form, ids(threeMails()));
    // Whatever the view reported while loading is dropped, so a test's expected list starts at its
    // own first action.
    events.clear();
}

void tst_MailChatForm::cleanup()
{
    delete form;
}

QVariant tst_MailChatForm::evaluate(const QString& script, MailChatForm* view)
{
    // runJavaScript() returns at once and delivers the value through the callback. Waiting runs
    // the event loop, so signals from the page can arrive meanwhile. After a timeout the result is
    // an invalid QVariant, which callers see as an empty text, 0 or false.
    QVariant result;
    bool done = false;
    (view ? view : form.data())->webView()->page()->runJavaScript(script, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    if (!QTest::qWaitFor([&]() { return done; }, pageWaitMs))
        qWarning("script gave no result");
    return result;
}

void tst_MailChatForm::rendersHostileValuesAsText()
{
    // Oldest first, keyed by mail id; the records newest first.
    QCOMPARE(evaluate("Array.prototype.map.call(document.querySelectorAll('.mail'), "
                      "function (m) { return m.getAttribute('data-key'); }).join('|')")
                 .toString(),
             QStringLiteral("INBOX-uid-1|INBOX-uid-2|INBOX-uid-3"));
    // The page lists oldest first and records() newest first, so the two must not share an index.
    QCOMPARE(form->records().first().value("mailid").toString(), QStringLiteral("INBOX-uid-3"));
    QCOMPARE(evaluate("document.getElementById('subject').textContent").toString(), QStringLiteral("Plans for May"));
    // The hostile sender and receiver are text in the page, whole.
    QCOMPARE(evaluate("document.querySelectorAll('.mail')[1].querySelector('.sender').textContent").toString(),
             hostile());
    // The second detail value of the second mail is its receiver.
    QCOMPARE(evaluate("document.querySelectorAll('.mail')[1].querySelectorAll('.details .detailValue')[1].textContent")
                 .toString(),
             hostile());
    // No element came out of the values: the only images are the portraits.
    QCOMPARE(evaluate("document.querySelectorAll('img').length").toInt(), 3);
    // The body is in a frame without scripts, and its text arrived whole.
    QCOMPARE(evaluate("document.querySelectorAll('.mailBody')[1].getAttribute('sandbox')").toString(),
             QStringLiteral("allow-same-origin"));
    // The frame loads its document separately from the page, so the script returns an empty text
    // until the element exists, and the check repeats. The expected start holds a double quote, an
    // apostrophe and a backslash.
    QTRY_VERIFY_WITH_TIMEOUT(
        evaluate("(function () { var d = document.querySelectorAll('.mailBody')[1].contentDocument;"
                 " return d && d.getElementById('hostile') ? d.getElementById('hostile').textContent : ''; })()")
            .toString()
            .startsWith(QStringLiteral("a\"b'c\\d")),
        pageWaitMs);
}

void tst_MailChatForm::pageCallsReachTheViewInOrder()
{
    // One script performs all the clicks, so the calls leave the page back to back. The indexes
    // are page positions: 2 is INBOX-uid-3 and 0 is INBOX-uid-1.
    evaluate("document.querySelectorAll('.mail')[2].querySelector('.opReply').click();"
             "document.querySelectorAll('.mail')[0].querySelector('.opDelete').click();"
             "document.getElementById('next').click();"
             "document.querySelectorAll('.mail')[1].dispatchEvent(new MouseEvent('mousedown', {bubbles: true}));"
             "document.getElementById('lock').click();"
             "document.getElementById('star').click();");
    // The mouse press on the second mail has no entry here, as it changes just the reported key.
    // The lock entry names all three mails although a single record takes the lock.
    const QStringList expected{
        QStringLiteral("action:%1:INBOX-uid-3:1").arg(account()),
        QStringLiteral("delete:%1:INBOX-uid-1:0").arg(account()),
        QStringLiteral("next:1:INBOX-uid-1"),
        QStringLiteral("lock:INBOX-uid-1,INBOX-uid-2,INBOX-uid-3:0"),
        QStringLiteral("star:INBOX-uid-1,INBOX-uid-2,INBOX-uid-3:0"),
    };
    QTRY_COMPARE_WITH_TIMEOUT(events, expected, pageWaitMs);
    // Needs no wait of its own: the press was sent before the lock and star calls, which have
    // arrived by now.
    QCOMPARE(form->reportedMailKey(), QStringLiteral("INBOX-uid-2"));
    // The lock reached only the encrypted mail; the star every mail.
    for (const QSqlRecord& r : form->records()) {
        QCOMPARE(r.value("islock").toBool(), r.value("mailid").toString() == QLatin1String("INBOX-uid-1"));
        QVERIFY(r.value("starflag").toBool());
    }
}

void tst_MailChatForm::mailScriptsCannotCallTheBridge()
{
    // Give the hostile body every chance: its load, its picture error and
    // a pointer over its handler.
    evaluate("var d = document.querySelectorAll('.mailBody')[1].contentDocument;"
             "d.querySelector('[onmouseover]').dispatchEvent(new MouseEvent('mouseover', {bubbles: true}));");
    // A fixed wait, because something that must not happen gives no signal to wait for.
    QTest::qWait(1500);
    // typeof answers with a text even for a name that was never set, so a missing variable is no
    // script error here.
    QCOMPARE(evaluate("typeof window.hacked").toString(), QStringLiteral("undefined"));
    QVERIFY(events.isEmpty());
}

void tst_MailChatForm::callsForWhatTheViewDoesNotShowAreIgnored()
{
    // In order: an unknown mail, another account, an operation in the wrong case, a list with one
    // unknown id, a report for an unknown mail and a file that is no attachment shown. userName is
    // the page's own account variable.
    evaluate("callBridge('javascriptCallQtOperation', userName, 'INBOX-uid-404', 'Reply');"
             "callBridge('javascriptCallQtOperation', 'other@example.org', 'INBOX-uid-1', 'Reply');"
             "callBridge('javascriptCallQtOperation', userName, 'INBOX-uid-1', 'reply');"
             "callBridge('javascriptCallQtChangeStarState', userName, 'INBOX-uid-1,INBOX-uid-404', false);"
             "callBridge('javascriptCallQtReportTime', 'INBOX-uid-404');"
             "callBridge('javascriptCallQtAttachmentContextMenu', '/etc/passwd');"
             // The last call is a good one: when it arrives, the others did.
             "callBridge('javascriptCallQtOperation', userName, 'INBOX-uid-2', 'Forward');");
    QTRY_COMPARE_WITH_TIMEOUT(events, QStringList{QStringLiteral("action:%1:INBOX-uid-2:3").arg(account())}, pageWaitMs);
    // The report for the unknown mail must not have stored its key.
    QVERIFY(form->reportedMailKey().isEmpty());
    // A list with one unknown id is refused whole, so INBOX-uid-1 gets no star either.
    for (const QSqlRecord& r : form->records())
        QVERIFY(!r.value("starflag").toBool());
}

void tst_MailChatForm::onlyClickedWebLinksLeave()
{
    // The file link is clicked first. If it were let through, its address would stand ahead of the
    // https one and the comparison below would fail.
    evaluate("var d = document.querySelectorAll('.mailBody')[0].contentDocument;"
             "d.querySelector('a[href^=\"file:\"]').click();");
    evaluate("var d = document.querySelectorAll('.mailBody')[0].contentDocument;"
             "d.querySelector('a[href^=\"https:\"]').click();");
    QTRY_COMPARE_WITH_TIMEOUT(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/plan"))}, pageWaitMs);
    // A script-driven navigation opens nothing and the page stays.
    evaluate("location.href = 'https://example.com/elsewhere';");
    // Gives a wrongly allowed navigation time to show before the checks that nothing changed.
    QTest::qWait(500);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(form->webView()->page()->url(), form->pageUrl());
    QCOMPARE(evaluate("document.querySelectorAll('.mail').length").toInt(), 3);
}

void tst_MailChatForm::flagsFromTheMailPageTouchOnlyTheNamedMails()
{
    // The second argument is the state before the change, so false sets the star.
    form->slotChangeMailStarStateFromMailInfo(QStringLiteral("INBOX-uid-2"), false);
    // These slots take ids separated by semicolons, while the page's own calls use commas.
    form->slotChangeMailLockStateFromMailInfo(QStringLiteral("INBOX-uid-1;INBOX-uid-2"), false);
    // No mail shown has this id, so the call must change nothing and send no script to the page.
    form->slotChangeMailReadStateFromMailInfo(QStringLiteral("INBOX-uid-404"), true);
    form->slotChangeMailReadStateFromMailInfo(QStringLiteral("INBOX-uid-2"), false);
    // changeStarState and changeLockState receive the new state, 1, but changeReadState receives 0
    // for a mail that has just become read.
    QCOMPARE(events, QStringList({QStringLiteral("script:changeStarState(1)"), QStringLiteral("script:changeLockState(1)"),
                                  QStringLiteral("script:changeReadState(0)")}));
    for (const QSqlRecord& r : form->records()) {
        const QString id = r.value("mailid").toString();
        QCOMPARE(r.value("starflag").toBool(), id == QLatin1String("INBOX-uid-2"));
        // Only an encrypted mail takes a lock.
        QCOMPARE(r.value("islock").toBool(), id == QLatin1String("INBOX-uid-1"));
        // INBOX-uid-2 was the unread one, so after the slot call all three are read.
        QVERIFY(r.value("readflag").toBool());
    }
    // Polled, because the script that updates the star runs in the page some time after the slot
    // returns.
    QTRY_VERIFY_WITH_TIMEOUT(evaluate("document.getElementById('star').classList.contains('on')").toBool(), pageWaitMs);
    QVERIFY(!evaluate("document.body.classList.contains('unread')").toBool());
}

void tst_MailChatForm::menuCommandsActOnTheirMail()
{
    // Of these seven calls three must leave no trace: the lock on a mail that is not encrypted,
    // the unknown mail, and the box the mail is already in.
    form->runMailCommand(MailChatForm::CmdStar, QStringLiteral("INBOX-uid-1"));
    form->runMailCommand(MailChatForm::CmdLock, QStringLiteral("INBOX-uid-3")); // not encrypted
    form->runMailCommand(MailChatForm::CmdRead, QStringLiteral("INBOX-uid-2")); // unread -> read
    form->runMailCommand(MailChatForm::CmdReplyAll, QStringLiteral("INBOX-uid-404"));
    form->runMailCommand(MailChatForm::CmdForward, QStringLiteral("INBOX-uid-2"));
    form->runBoxCommand(QStringLiteral("Drafts"), true, QStringLiteral("INBOX-uid-2"));
    form->runBoxCommand(mailboxInbox, false, QStringLiteral("INBOX-uid-2")); // its own box
    // A flag command reports the change first and updates the page second. The box entry ends in 1
    // because a move was asked for; 3 is the operation number of Forward.
    QCOMPARE(events, QStringList({QStringLiteral("star:INBOX-uid-1:0"), QStringLiteral("script:changeStarState(1)"),
                                  QStringLiteral("read:INBOX-uid-2:0"), QStringLiteral("script:changeReadState(0)"),
                                  QStringLiteral("action:%1:INBOX-uid-2:3").arg(account()),
                                  QStringLiteral("box:INBOX-uid-2:Drafts:1")}));
}

void tst_MailChatForm::exportReplacesOnlyAfterACompleteCopy()
{
    const QString target = data.path() + QStringLiteral("/out/mail.eml");
    QVERIFY(QDir().mkpath(data.path() + QStringLiteral("/out")));
    {
        // The inner block closes the file, so its content is on disk before the export looks at
        // it.
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("earlier file");
    }
    // No stored copy: the export fails and the earlier file stays.
    QVERIFY(!form->exportMail(QStringLiteral("INBOX-uid-1"), target));
    QFile kept(target);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("earlier file"));
    // Closed so that the same object can open the path again later and read the new content.
    kept.close();

    const QString source = MimeParse::storedCopyPath(account(), QStringLiteral("INBOX-uid-1"));
    // The folder for stored copies may not exist yet, and opening a file for writing does not
    // create it.
    QVERIFY(QDir().mkpath(QFileInfo(source).path()));
    {
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Subject: Plans\n\nbody\n");
    }
    QVERIFY(form->exportMail(QStringLiteral("INBOX-uid-1"), target));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("Subject: Plans\n\nbody\n"));
    // The target is the one file in the folder, so the export leaves no partial or temporary file
    // beside it.
    QCOMPARE(QDir(data.path() + QStringLiteral("/out")).entryList(QDir::Files), QStringList{"mail.eml"});
    // A mail that is not in the conversation cannot be exported, even though the target could be
    // written.
    QVERIFY(!form->exportMail(QStringLiteral("INBOX-uid-404"), target));
}

void tst_MailChatForm::emptySelectionShowsTheEmptyPage()
{
    // loadAndWait() does not fit here: a blank page never sets the ready title that it waits for.
    QSignalSpy loaded(form->webView()->page(), &QWebEnginePage::loadFinished);
    form->loadMailConversation(account(), {QStringLiteral("INBOX-uid-404")});
    QVERIFY(loaded.wait(pageWaitMs) || !loaded.isEmpty());
    QCOMPARE(form->webView()->page()->url(), QUrl(QStringLiteral("about:blank")));
    QCOMPARE(evaluate("document.querySelectorAll('.mail').length").toInt(), 0);
    form->slotShowNextMail(false);
    // With no mail shown the signal still goes out, carrying a record without a mailid, so the
    // entry ends after the colon.
    QCOMPARE(events, QStringList{QStringLiteral("next:0:")});
}

void tst_MailChatForm::eachViewHasItsOwnFiles()
{
    // Lives on the stack beside the view from init(), so both are open at once and this one goes
    // at the end of the test.
    MailChatForm other;
    other.resize(600, 600);
    other.show();
    loadAndWait(&other, {QStringLiteral("INBOX-uid-3")});
    // With a shared folder, the second load would overwrite the scripts the first view's page was
    // made from.
    QVERIFY(other.generatedFolder() != form->generatedFolder());
    QCOMPARE(evaluate("document.querySelectorAll('.mail').length", &other).toInt(), 1);
    QCOMPARE(evaluate("document.querySelectorAll('.mail').length").toInt(), 3);
    // A reload of the first view still shows its own conversation.
    QSignalSpy loaded(form->webView()->page(), &QWebEnginePage::loadFinished);
    // Reloading reads the generated files from disk again. If the other view had replaced them,
    // one mail would appear instead of three.
    form->webView()->reload();
    QVERIFY(loaded.wait(pageWaitMs) || !loaded.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(evaluate("document.querySelectorAll('.mail').length").toInt(), 3, pageWaitMs);
}

// The header names each recipient apart: the To line with the To names,
// a Cc line of its own, in each language's words.
void tst_MailChatForm::recipientsByLine_data()
{
    // The base name of the .qm file that the test loads.
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("cc");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("English, with a copy") << "lang_EN" << "Carol <carol@example.org>"
                                          << QStringList{"To Alice; Bob", "Cc: Carol"};
    // An empty cc must give no second line at all, not a Cc line without names.
    QTest::newRow("English, no copy") << "lang_EN" << "" << QStringList{"To Alice; Bob"};
    QTest::newRow("Chinese") << "lang_CH" << "Carol <carol@example.org>"
                             << QStringList{QString::fromUtf8("发送给 Alice; Bob"), QString::fromUtf8("抄送: Carol")};
    // A bare address is named by the part before "@".
    QTest::newRow("Traditional Chinese") << "lang_TC" << "<carol@example.org>"
                                         << QStringList{QString::fromUtf8("發送給 Alice; Bob"),
                                                        QString::fromUtf8("副本: carol")};
}

void tst_MailChatForm::recipientsByLine()
{
    QFETCH(QString, language);
    QFETCH(QString, cc);
    QFETCH(QStringList, lines);
    Mail m = threeMails().first();
    // An id of its own lets the test load this mail alone from a store that also holds the usual
    // three.
    m.id = QStringLiteral("INBOX-uid-7");
    m.date = QStringLiteral("2020-05-07(Thu) 08:00:00");
    // Stored as a comma-separated list with addresses and shown as names joined by "; ", so this
    // becomes "Alice; Bob".
    m.receiver = QStringLiteral("Alice <alice@example.org>,Bob <bob@example.org>");
    m.cc = cc;
    writeStore(threeMails() << m);
    QTranslator words;
    QVERIFY(words.load(QStringLiteral(TAVIX_BIN_DIR "/language/") + language + QStringLiteral(".qm")));
    // Installed before the load so that the header words come out in this language, and removed
    // once the page is ready.
    QCoreApplication::installTranslator(&words);
    loadAndWait(form, {m.id});
    QCoreApplication::removeTranslator(&words);
    // The texts are joined in the page and split again here, so a missing or extra line changes
    // the length of the list.
    const QStringList shown =
        evaluate("Array.prototype.map.call(document.querySelectorAll('.mail .receivers'), "
                 "function (e) { return e.textContent; }).join('\\n')")
            .toString()
            .split(QLatin1Char('\n'));
    QCOMPARE(shown, lines);
    // The next row's init() loads the three usual mails, so the store goes back to holding just
    // those.
    writeStore(threeMails());
}

int main(int argc, char* argv[])
{
    // Qt WebEngine needs shared OpenGL contexts, and the attribute has to be set before the
    // application object exists. That is why main() is written out here.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // Created after the application and destroyed before it, as its members include a pointer to a
    // widget.
    tst_MailChatForm test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mailChatForm.moc"

