// The compose window offscreen, with a surface that records the scripts
// the window runs instead of a browser: the script texts, the page's
// answers taken only when asked for, the sender box and the signature
// switch, the security options, the auto-save timer, the key-pair job,
// closing (geometry, a stalled worker handed over), and the frameless
// frame's regions, resize and title buttons.

#include "composeSupport.h"

#include "mail/compose/WriteMail.h"
#include "mail/shared/bridge.h"
#include "mail/compose/editorSurface.h"
#include "mail/compose/editorWebPage.h"
#include "mail/compose/stationeryStyle.h"
#include "mail/shared/workerKeeper.h"
#include "public/curlGlobal.h"
#include "public/framelessFrame.h"
#include "public/scriptLiteral.h"
#include "public/windowFactory.h"
#include "thread/ThreadPublic.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QSettings>
#include <QTimer>
#include <QWebChannel>

#include <atomic>

namespace {

// Nothing is executed here: scripts and addresses are appended to lists, so a test has to play the
// page itself by calling the slots of the window's bridge and emitting loadFinished.
class RecordingSurface : public EditorSurface
{
public:
    // The view is a child of parentWidget, which deletes it through Qt's parent ownership; that is
    // why this class needs no destructor for it.
    explicit RecordingSurface(QWidget* parentWidget)
        : EditorSurface(parentWidget), view(new QWidget(parentWidget))
    {
        view->setObjectName(QStringLiteral("webViewNewMessageContent"));
    }
    QWidget* widget() const override { return view; }
    // Scripts stay in call order and are not removed by reading. A test that wants just its own
    // calls clears the list first.
    void runScript(const QString& script) override { scripts << script; }
    void load(const QUrl& url) override { loaded << url; }
    QString title() const override { return pageTitle; }
    void setWebChannel(QWebChannel* c) override { channel = c; }

    QWidget* view;
    QStringList scripts;
    QList<QUrl> loaded;
    QWebChannel* channel = nullptr;
    // The title of a page that has not loaded yet. A test that plays a finished load sets another
    // title before it emits loadFinished.
    QString pageTitle = QStringLiteral("about:blank");
};

// The cast is unchecked. It holds because initTestCase installs the factory for RecordingSurface
// before a window is opened.
RecordingSurface* surfaceOf(WriteMail* w)
{
    return static_cast<RecordingSurface*>(w->editorSurface());
}

// A key-pair job that stalls until released, ignoring the stop request
// like a transfer that hangs.
class StallingJob : public ThreadPublic
{
    Q_OBJECT
public:
    // In the initialiser list the name account is the constructor's parameter, both for the base
    // class and for the member of the same name. The tests read the member to see for whom the job
    // was made.
    StallingJob(const QString& account, int mode, QObject* parent)
        : ThreadPublic(account, mode, QString(), QString(), QString(), parent), account(account)
    {
        ++alive();
    }
    ~StallingJob() override
    {
        // Destroying a QThread that still runs aborts the program, so the thread gets its permit
        // and is waited for. This must happen in this destructor, since the semaphore that run()
        // blocks on is destroyed right after it. If run() has ended already, the extra permit has
        // no effect and wait() returns at once.
        release.release(1);
        wait();
        --alive();
    }
    static std::atomic<int>& alive()
    {
        static std::atomic<int> n{0};
        return n;
    }
    const QString account;
    // Starts with no permits, so run() blocks until a test or the destructor releases one. A
    // permit given before run() reaches the acquire is kept, not lost.
    QSemaphore release;
    // run() reads this once, from the worker thread, so it has to be set before start().
    bool stall = true;

protected:
    void run() override
    {
        if (stall)
            release.acquire(1);
        // Emitted from the worker thread while it is still running, so a receiver living in the
        // GUI thread gets it later through its event loop. At that moment isRunning() can still be
        // true.
        emit signalThreadPublicProcessOver(account, QString());
    }
};

// Takes the place of the program's own creation of workers. It keeps a record of what was asked
// for, so a test can count the jobs, check their mode and release them one by one.
class JobFactory : public WindowFactory
{
public:
    // The jobs belong to the parent they were created with and may be deleted at any time, so the
    // list holds guarded pointers. A deleted job leaves a null entry and the size stays, which
    // lets size() count the jobs created rather than those alive.
    QList<QPointer<StallingJob>> jobs;
    QList<int> modes;
    // Copied into each new job. A change here does not reach jobs that exist already; init() sets
    // it back to true.
    bool stall = true;
    ThreadPublic* createThreadPublic(const QString& account, int mode, const QString&, const QString&, const QString&,
                                     QObject* parent) override
    {
        auto* job = new StallingJob(account, mode, parent);
        // Set before the job is returned, and so before the caller can start it; this function
        // does not start the thread itself.
        job->stall = stall;
        jobs << job;
        modes << mode;
        return job;
    }
};

const QString anna = QStringLiteral("anna@example.org");
const QString omar = QStringLiteral("omar@example.net");
const QString lena = QStringLiteral("lena@example.com");
const QString mira = QStringLiteral("mira@example.org");

// Runs the event loop by hand until pending work has died down. A test function has no running
// event loop of its own, so objects given to deleteLater() would otherwise linger into the next
// test.
void settle()
{
    // Several rounds, because handling one event or deleting one object can post further events.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents() leaves out deletions that were requested at the current loop level, so
        // they are delivered explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

// Qt Test runs initTestCase once, and init and cleanup around each test function and each data
// row. The rows share the temporary data directory, the job factory and the program's global
// account data, so whatever a test changes there has to be put back in init or cleanup.
class tst_WriteMail : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void scriptLiteral_data();
    void scriptLiteral();
    void bridgeOperationWord_data();
    void bridgeOperationWord();
    void bridgeIdList_data();
    void bridgeIdList();
    void bridgePassesValuesInOrder();

    void stationeryForm_data();
    void stationeryForm();
    void pageLoads_data();
    void pageLoads();
    void pageNavigation_data();
    void pageNavigation();

    void loadsThePageBesideTheProgram();
    void scriptTextsOfThePageCalls();
    void answersOnlyForOpenRequests();
    void senderBoxListsTheAccounts();
    void senderSwitchReplacesOnlyTheSignature();
    void securityOptionDependencies_data();
    void securityOptionDependencies();
    void autoSaveTimer_data();
    void autoSaveTimer();
    void keyPairJobStartsOnce();
    void closingWritesTheGeometry();
    void closingDuringAStalledWorkerReturnsAtOnce();
    void exitWaitsForHandedOverWorkersBounded();

    void edgeRegion_data();
    void edgeRegion();
    void resizeRule_data();
    void resizeRule();
    void resizeByTheEdgeMovesTheTitleButtons();
    void dragMovesTheWindow();
    void titleButtonsAfterMaximiseAndRestore();

private:
    // Windows should be opened through this function, as it enters them in the list that cleanup
    // deletes.
    WriteMail* open(const QString& account = anna);

    // Deletes the directory and its contents when the test object is destroyed.
    QTemporaryDir data;
    JobFactory factory;
    // Guarded, because a window that is closed deletes itself; its entry then becomes null and
    // cleanup has nothing left to delete.
    QList<QPointer<WriteMail>> windows;
};

void tst_WriteMail::initTestCase()
{
    // The page address carries this value as its lang query, which loadsThePageBesideTheProgram
    // compares.
    currentLanguage = QStringLiteral("lang_TC");
    QVERIFY(data.isValid());
    // Points the program's data directory to the temporary one, so the config.ini that
    // autoSaveTimer writes does not touch the user's own settings.
    appDataPath = data.path();
    QDir(appDataPath).mkpath(QStringLiteral("Accounts"));
    // Four kinds of signature: markup, text with quotes, a line break and a backslash, one that is
    // stored but switched off, and none. The order matters too, since senderBoxListsTheAccounts
    // expects the box to list the accounts in it.
    composeTest::writeAccounts({{anna, QStringLiteral("<b>Anna</b>")},
                                {omar, QStringLiteral("-- \"Omar\"\r\nSales\\EMEA")},
                                {lena, QStringLiteral("Lena's signature"), false},
                                {mira, QString()}});
    // Has to come before the first window, because surfaceOf() casts the surface without checking
    // its type.
    EditorSurface::setFactoryForTests([](QWidget* parent) { return new RecordingSurface(parent); });
    // The factory is a member of the test object and so outlives the windows that ask it for
    // workers.
    WindowFactory::setInstance(&factory);
}

void tst_WriteMail::init()
{
    // The key-pair and closing tests empty the keys of one account. Without this, later windows
    // for that account would start a key-pair job that their test does not expect.
    for (const QString& a : {anna, omar, lena, mira})
        composeTest::giveKeys(a);
    // Removes the auto-save settings of the previous row; otherwise the row with missing keys
    // would find old ones. The result is ignored, as the file is often not there.
    QFile::remove(appDataPath + QStringLiteral("/config.ini"));
    factory.stall = true;
}

// The order matters: the windows go first and may hand running workers to the keeper, then the
// jobs are released so that they can end, and then the keeper is waited for. The lists are cleared
// last, because the guarded pointers are needed until then.
void tst_WriteMail::cleanup()
{
    // Deleting a null pointer does nothing, so windows that closed themselves need no test here.
    for (const QPointer<WriteMail>& w : qAsConst(windows))
        delete w.data();
    windows.clear();
    // A job that has ended already just gets a permit it does not use.
    for (const QPointer<StallingJob>& j : qAsConst(factory.jobs))
        if (j)
            j->release.release(1);
    // Runs the event loop while it waits, which the keeper needs to notice that its workers have
    // finished. A worker left over here fails the test that caused it instead of disturbing the
    // next one.
    QTRY_COMPARE(WorkerKeeper::instance().count(), 0);
    settle();
    factory.jobs.clear();
    factory.modes.clear();
}

WriteMail* tst_WriteMail::open(const QString& account)
{
    // The window has no parent and is not shown; tests that need real geometry or a close event
    // call show() themselves.
    auto* w = new WriteMail(QSqlRecord(), 0, QString(), account);
    windows << w;
    return w;
}

// ---- the escaper and the bridge

void tst_WriteMail::scriptLiteral_data()
{
    // Each row gives a raw text and the complete JavaScript literal expected for it, with its
    // outer double quotes. Both pass through C++ escaping first, so the source shows more
    // backslashes than the strings hold.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("literal");
    QTest::newRow("plain") << "Hello" << "\"Hello\"";
    QTest::newRow("empty") << "" << "\"\"";
    // The text is the four characters a, backslash, quote, b. The backslash becomes two and the
    // quote gets one of its own, so three stand before the quote. Escaping the quote first and the
    // backslashes afterwards would double the quote's own backslash and end the literal early.
    QTest::newRow("backslash before quote") << "a\\\"b" << "\"a\\\\\\\"b\"";
    QTest::newRow("single quote") << "it's" << "\"it\\'s\"";
    QTest::newRow("CR LF") << "a\r\nb" << "\"a\\r\\nb\"";
    QTest::newRow("line and paragraph separators") << QString(QStringLiteral("a") + QChar(0x2028) + "b" + QChar(0x2029))
                                                   << "\"a\\u2028b\\u2029\"";
    // An HTML parser ends a script element at the closing tag even inside a string. With a
    // backslash before the slash the tag is no longer seen, while JavaScript still reads the same
    // text.
    QTest::newRow("script end") << "</script><script>x()</script>" << "\"<\\/script><script>x()<\\/script>\"";
    // A slash is escaped just after a less-than sign; the one in a/b and the one in the empty tag
    // stay.
    QTest::newRow("slash elsewhere kept") << "a/b <p/>" << "\"a/b <p/>\"";
    QTest::newRow("other control characters") << QString(QStringLiteral("a") + QChar(0) + QChar(0x1b) + "\t")
                                              << "\"a\\u0000\\u001b\\t\"";
    QTest::newRow("non-ASCII kept") << "王小明 <b>é</b>" << "\"王小明 <b>é<\\/b>\"";
}

void tst_WriteMail::scriptLiteral()
{
    QFETCH(QString, text);
    QFETCH(QString, literal);
    QCOMPARE(scriptStringLiteral(text), literal);
}

void tst_WriteMail::bridgeOperationWord_data()
{
    // The words are matched exactly, including case and blanks. Whatever does not match becomes
    // -1.
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("code");
    QTest::newRow("Reply") << "Reply" << 1;
    QTest::newRow("reply in lower case") << "reply" << -1;
    QTest::newRow("ReplyAll") << "ReplyAll" << 2;
    QTest::newRow("Forward") << "Forward" << 3;
    QTest::newRow("Delete") << "Delete" << 5;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("Reply with a blank") << "Reply " << -1;
}

void tst_WriteMail::bridgeOperationWord()
{
    QFETCH(QString, word);
    QFETCH(int, code);
    bridge b;
    QSignalSpy spy(&b, &bridge::signalOperationFromBridge);
    b.javascriptCallQtOperation(anna, QStringLiteral("20261226"), word);
    // The signal is sent for unknown words as well, with -1 as the code, so receivers have to
    // handle that value.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().at(0).toString(), anna);
    QCOMPARE(spy.first().at(1).toString(), QStringLiteral("20261226"));
    QCOMPARE(spy.first().at(2).toInt(), code);
}

void tst_WriteMail::bridgeIdList_data()
{
    QTest::addColumn<QString>("ids");
    QTest::addColumn<QStringList>("list");
    // Splitting at the commas gives a, an empty part, b and another empty part; the two empty ones
    // are dropped. For the same reason an empty text gives an empty list and not a list with one
    // empty id.
    QTest::newRow("empty parts dropped") << "a,,b," << QStringList{"a", "b"};
    QTest::newRow("empty") << "" << QStringList();
    QTest::newRow("one") << "INBOX-uid-7" << QStringList{"INBOX-uid-7"};
    QTest::newRow("semicolon is no separator") << "a;b,c" << QStringList{"a;b", "c"};
}

void tst_WriteMail::bridgeIdList()
{
    QFETCH(QString, ids);
    QFETCH(QStringList, list);
    bridge b;
    QSignalSpy lock(&b, &bridge::signalChangeLockState);
    QSignalSpy star(&b, &bridge::signalChangeStarState);
    // The two calls use different accounts and opposite flags, so a mix-up of the lock and the
    // star path would show in the values checked below.
    b.javascriptCallQtChangeLockState(anna, ids, true);
    b.javascriptCallQtChangeStarState(omar, ids, false);
    QCOMPARE(lock.count(), 1);
    QCOMPARE(lock.first().at(1).toStringList(), list);
    QCOMPARE(lock.first().at(2).toBool(), true);
    QCOMPARE(star.first().at(0).toString(), omar);
    QCOMPARE(star.first().at(1).toStringList(), list);
    QCOMPARE(star.first().at(2).toBool(), false);
}

void tst_WriteMail::bridgePassesValuesInOrder()
{
    bridge b;
    QSignalSpy cloud(&b, &bridge::signalGetTextHtmlForCloudFromJS);
    QSignalSpy draft(&b, &bridge::signalGetTextHtmlForDraftFromJS);
    QSignalSpy reply(&b, &bridge::signalQuickReply);
    // The values within a call all differ, so two swapped parameters make the comparison fail.
    b.javascriptCallQtGetTextHtmlForCloud("h", "a", "m", "r", "e");
    b.javascriptCallQtGetTextHtmlForDraft("<p>x</p>", "7");
    b.javascriptCallQtQuickReply("a", "d", "k");
    QCOMPARE(cloud.first(), (QList<QVariant>{"h", "a", "m", "r", "e"}));
    QCOMPARE(draft.first(), (QList<QVariant>{"<p>x</p>", "7"}));
    QCOMPARE(reply.first(), (QList<QVariant>{"a", "d", "k"}));
}

// ---- what the editor page takes and loads

void tst_WriteMail::stationeryForm_data()
{
    QTest::addColumn<QString>("paper");
    QTest::addColumn<QString>("style");   // empty: nothing for the page
    QTest::addColumn<bool>("refused");
    QTest::newRow("no paper") << "" << "" << false;
    // The address is taken out of the paper's style and written into a new background-image rule
    // with double quotes; the original text is not passed on.
    QTest::newRow("image of the server") << "background-image:url(https://papers.example.invalid/p/1.jpg)"
                                         << "background-image:url(\"https://papers.example.invalid/p/1.jpg\")" << false;
    // The host comes back in lower case, v=3 stays, and the fragment goes. The words around the
    // address, such as repeat, are dropped because the rule is built anew.
    QTest::newRow("quoted, host in capitals, query kept, fragment dropped")
        << "background: url('https://PAPERS.example.invalid/p/2.png?v=3#top') repeat"
        << "background-image:url(\"https://papers.example.invalid/p/2.png?v=3\")" << false;
    // The encoded blank and quote must stay encoded. A decoded %22 would be a real quote and would
    // end the quoted address inside the rule.
    QTest::newRow("blank and quote encoded") << "url(\"https://papers.example.invalid/a%20b%22.png\")"
                                             << "background-image:url(\"https://papers.example.invalid/a%20b%22.png\")"
                                             << false;
    QTest::newRow("another host") << "url(https://tracker.example.invalid/p.png)" << "" << true;
    // The whole host name has to be equal. This one ends with the same letters as the permitted
    // host, so a test for the ending would let it through.
    QTest::newRow("a host that ends like it") << "url(https://evilpapers.example.invalid/p.png)" << "" << true;
    QTest::newRow("plain HTTP") << "url(http://papers.example.invalid/p.png)" << "" << true;
    QTest::newRow("another port") << "url(https://papers.example.invalid:8443/p.png)" << "" << true;
    QTest::newRow("user part") << "url(https://x@papers.example.invalid/p.png)" << "" << true;
    QTest::newRow("local file") << "url(file:///etc/passwd)" << "" << true;
    QTest::newRow("script") << "url(javascript:alert(1))" << "" << true;
    // A paper without an address counts as refused, unlike an empty paper. The style is empty in
    // both cases, so a caller can tell them apart by the flag alone.
    QTest::newRow("no address") << "color:red" << "" << true;
}

void tst_WriteMail::stationeryForm()
{
    QFETCH(QString, paper);
    QFETCH(QString, style);
    QFETCH(bool, refused);
    // Starts as the opposite of the expected value, so a call that forgets to write the flag fails
    // whether the row expects true or false.
    bool wasRefused = !refused;
    QCOMPARE(stationeryStyleFromPaper(paper, QUrl(QStringLiteral("https://papers.example.invalid/")), &wasRefused),
             style);
    QCOMPARE(wasRefused, refused);
}

void tst_WriteMail::pageLoads_data()
{
    // The decision takes three things together: the address, whether an image is requested, and
    // the stationery host. Rows differ from a permitted one in a single point where possible, such
    // as the scheme, the port or the kind of request.
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("image");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("own script") << "file:///opt/tavix/ueditor/editor.js" << false << true;
    QTest::newRow("local picture") << "file:///home/u/shot.png" << true << true;
    QTest::newRow("inline picture") << "data:image/png;base64,AAAA" << true << true;
    QTest::newRow("stationery image") << "https://papers.example.invalid/p/1.jpg" << true << true;
    // The same host as the row above; it is refused because the request is not for an image.
    QTest::newRow("stationery host, not an image") << "https://papers.example.invalid/x.js" << false << false;
    QTest::newRow("remote image") << "https://tracker.example.invalid/pixel.gif" << true << false;
    QTest::newRow("stationery over HTTP") << "http://papers.example.invalid/p/1.jpg" << true << false;
    QTest::newRow("stationery host, other port") << "https://papers.example.invalid:444/p.jpg" << true << false;
}

void tst_WriteMail::pageLoads()
{
    QFETCH(QString, url);
    QFETCH(bool, image);
    QFETCH(bool, allowed);
    // The rule is a static function, so it can be checked without starting a browser engine.
    QCOMPARE(EditorRequestGate::allowed(QUrl(url), image, QUrl(QStringLiteral("https://papers.example.invalid/"))),
             allowed);
}

void tst_WriteMail::pageNavigation_data()
{
    QTest::addColumn<QString>("url");
    // The navigation type travels as an int, because a data column needs a type registered with
    // Qt's meta-type system.
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("mainFrame");
    QTest::addColumn<bool>("accepted");
    const QString page = QStringLiteral("file:///opt/tavix/ueditor/index.html");
    QTest::newRow("the page, loaded") << page << int(QWebEnginePage::NavigationTypeTyped) << true << true;
    QTest::newRow("the page, reloaded") << page << int(QWebEnginePage::NavigationTypeReload) << true << true;
    QTest::newRow("blank start") << "about:blank" << int(QWebEnginePage::NavigationTypeTyped) << true << true;
    QTest::newRow("link in the content") << "https://example.invalid/" << int(QWebEnginePage::NavigationTypeLinkClicked)
                                         << true << false;
    // The address alone does not decide: the same page that may be loaded or reloaded is refused
    // when a click on a link asks for it.
    QTest::newRow("link to the page itself") << page << int(QWebEnginePage::NavigationTypeLinkClicked) << true << false;
    QTest::newRow("script moves away") << "file:///etc/hostname" << int(QWebEnginePage::NavigationTypeOther) << true
                                       << false;
    // The file name is the same but the directory differs, so the full address has to be compared.
    QTest::newRow("another local page") << "file:///tmp/index.html" << int(QWebEnginePage::NavigationTypeTyped) << true
                                        << false;
    QTest::newRow("form") << page << int(QWebEnginePage::NavigationTypeFormSubmitted) << true << false;
    // Refused just because it is not the main frame; address and type equal those of the first
    // row.
    QTest::newRow("frame") << page << int(QWebEnginePage::NavigationTypeTyped) << false << false;
}

void tst_WriteMail::pageNavigation()
{
    QFETCH(QString, url);
    QFETCH(int, type);
    QFETCH(bool, mainFrame);
    QFETCH(bool, accepted);
    QCOMPARE(EditorWebPage::acceptsNavigation(QUrl(url), QWebEnginePage::NavigationType(type), mainFrame,
                                              QUrl(QStringLiteral("file:///opt/tavix/ueditor/index.html"))),
             accepted);
}

// ---- the editor page contract

void tst_WriteMail::loadsThePageBesideTheProgram()
{
    WriteMail* w = open();
    RecordingSurface* s = surfaceOf(w);
    // Creating the window already loads the page, and does so once; the window need not be shown.
    QCOMPARE(s->loaded.size(), 1);
    // Path and query are compared apart, so a failure tells which of them is wrong.
    QCOMPARE(s->loaded.first().adjusted(QUrl::RemoveQuery),
             QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + "/ueditor/index.html"));
    QCOMPARE(s->loaded.first().query(), QStringLiteral("lang=") + currentLanguage);
    QVERIFY(s->channel);
    // The page's script looks the object up under this name, so renaming it on one side alone
    // would cut the page off from the window.
    QCOMPARE(s->channel->registeredObjects().value(QStringLiteral("bridge")), w->pageBridge());
}

void tst_WriteMail::scriptTextsOfThePageCalls()
{
    WriteMail* w = open();
    RecordingSurface* s = surfaceOf(w);
    // Leaves nothing in the list from opening the window, so the comparison below sees just the
    // calls made here.
    s->scripts.clear();
    w->setContent(QStringLiteral("<p class=\"x\">a\\b</p>\r\n</script>"));
    w->getPlainTxt();
    w->getHtmlTxt();
    w->getContentForDraft(QStringLiteral("X"));
    w->insertHtml(QStringLiteral("<img src=\"file:///tmp/a b.png\">"));
    // The paper is given in the form that stationeryStyleFromPaper produces, with the permitted
    // host. The expected script passes it on with a second argument, the text 0.
    w->setWrittingPaper(QStringLiteral("background-image:url(\"https://papers.example.invalid/p1.jpg\")"));
    // An empty signature still runs a script, because the page has to empty its signature block.
    w->changeSign(QString());
    // Comparing the whole list checks the order as well, and that each call runs one script and no
    // more.
    QCOMPARE(s->scripts, (QStringList{
                             "setContent(\"<p class=\\\"x\\\">a\\\\b<\\/p>\\r\\n<\\/script>\");",
                             "getPlainTxt();",
                             "getHtmlTxt();",
                             "getContentForDraft(\"X\");",
                             "insertHtml(\"<img src=\\\"file:///tmp/a b.png\\\">\");",
                             "setWrittingPaper(\"background-image:url(\\\"https://papers.example.invalid/p1.jpg\\\")\",\"0\");",
                             "changeSign(\"\");",
                         }));
}

void tst_WriteMail::answersOnlyForOpenRequests()
{
    WriteMail* w = open();
    QSignalSpy plain(w, &WriteMail::signalPlainTextAnswered);
    QSignalSpy html(w, &WriteMail::signalHtmlAnswered);
    QSignalSpy draft(w, &WriteMail::signalDraftContentAnswered);
    // Calling the bridge directly plays the part of the page's script that sends an answer back.
    bridge* b = w->pageBridge();

    // Unasked: nothing.
    b->javascriptCallQtGetTextPlain(QStringLiteral("unasked"));
    b->javascriptCallQtGetTextHtml(QStringLiteral("unasked"));
    b->javascriptCallQtGetTextHtmlForDraft(QStringLiteral("unasked"), QStringLiteral("X"));
    QCOMPARE(plain.count() + html.count() + draft.count(), 0);
    QVERIFY(w->plainText().isEmpty());

    // One request, one answer; the second answer finds no open request.
    w->getPlainTxt();
    b->javascriptCallQtGetTextPlain(QStringLiteral("first"));
    b->javascriptCallQtGetTextPlain(QStringLiteral("second"));
    QCOMPARE(plain.count(), 1);
    QCOMPARE(plain.first().first().toString(), QStringLiteral("first"));
    QCOMPARE(w->plainText(), QStringLiteral("first"));

    // Open requests are counted, not just flagged: two requests accept two answers, and the third
    // is dropped.
    w->getHtmlTxt();
    w->getHtmlTxt();
    b->javascriptCallQtGetTextHtml(QStringLiteral("<p>1</p>"));
    b->javascriptCallQtGetTextHtml(QStringLiteral("<p>2</p>"));
    b->javascriptCallQtGetTextHtml(QStringLiteral("<p>3</p>"));
    QCOMPARE(html.count(), 2);

    // A draft answer counts only for an id the window asked with.
    w->getContentForDraft(QStringLiteral("X"));
    // The answer with the wrong id must not use up the open request for X, which the next answer
    // still has to find.
    b->javascriptCallQtGetTextHtmlForDraft(QStringLiteral("<p>y</p>"), QStringLiteral("Y"));
    QCOMPARE(draft.count(), 0);
    b->javascriptCallQtGetTextHtmlForDraft(QStringLiteral("<p>x</p>"), QStringLiteral("X"));
    QCOMPARE(draft.count(), 1);
    QCOMPARE(draft.first(), (QList<QVariant>{"<p>x</p>", "X"}));
    b->javascriptCallQtGetTextHtmlForDraft(QStringLiteral("<p>x</p>"), QStringLiteral("X"));
    QCOMPARE(draft.count(), 1);

    // Requests made before the page (re)loaded are never answered: their
    // marks go with the load.
    w->getPlainTxt();
    w->getContentForDraft(QStringLiteral("Z"));
    // The title is set before the signal, since the window's handler runs inside the emit and may
    // ask for it; the checks that follow depend on that handler having run.
    surfaceOf(w)->pageTitle = QStringLiteral("Tavix editor");
    emit surfaceOf(w)->loadFinished(true);
    QCOMPARE(w->pendingPlainAnswers(), 0);
    QVERIFY(w->pendingDraftAnswers().isEmpty());
    b->javascriptCallQtGetTextPlain(QStringLiteral("stale"));
    b->javascriptCallQtGetTextHtmlForDraft(QStringLiteral("<p>z</p>"), QStringLiteral("Z"));
    // Still the counts from the earlier parts of this test, so neither late answer was passed on.
    QCOMPARE(plain.count(), 1);
    QCOMPARE(draft.count(), 1);

    // The cloud-send entry reaches nothing of the window.
    QSignalSpy sent(w, &WriteMail::signalSendMailOver);
    QSignalSpy saved(w, &WriteMail::signalSendDraft);
    b->javascriptCallQtGetTextHtmlForCloud("<p>x</p>", anna, "1", "eve@example.invalid", "");
    // The 2 is the pair of HTML answers accepted above. The cloud call therefore added nothing to
    // the three signals counted here.
    QCOMPARE(sent.count() + saved.count() + html.count(), 2);
}

// ---- sender box and signature

void tst_WriteMail::senderBoxListsTheAccounts()
{
    WriteMail* w = open(lena);
    auto* box = w->findChild<QComboBox*>(QStringLiteral("comboBoxNewMessageSender"));
    QVERIFY(box);
    QCOMPARE(box->count(), 4);
    const QStringList expected{anna, omar, lena, mira};
    // The box must keep the order in which initTestCase wrote the accounts, and each entry needs
    // an icon.
    for (int i = 0; i < box->count(); ++i) {
        QCOMPARE(box->itemText(i), expected.at(i));
        QVERIFY2(!box->itemIcon(i).isNull(), qPrintable(expected.at(i)));
    }
    QCOMPARE(box->currentText(), lena);
    QCOMPARE(w->currentSender(), lena);

    // An account that is not in the list stays the sender all the same.
    WriteMail* other = open(QStringLiteral("gone@example.org"));
    // Here the box and the window differ: the box shows its first entry while currentSender()
    // keeps the account the window was opened with. Code that needs the sender therefore has to
    // ask the window and not read the box.
    QCOMPARE(other->currentSender(), QStringLiteral("gone@example.org"));
    QCOMPARE(other->findChild<QComboBox*>(QStringLiteral("comboBoxNewMessageSender"))->currentText(), anna);
}

void tst_WriteMail::senderSwitchReplacesOnlyTheSignature()
{
    WriteMail* first = open(anna);
    // The first item selects itself while no sender is set: no signature
    // call on a page that has not loaded.
    QVERIFY(surfaceOf(first)->scripts.isEmpty());

    WriteMail* w = open(omar);
    RecordingSurface* s = surfaceOf(w);
    // Opening for an account other than the first moves the selection once, which gives a single
    // signature call, with the text escaped as in the scriptLiteral rows.
    QCOMPARE(s->scripts, QStringList{"changeSign(\"-- \\\"Omar\\\"\\r\\nSales\\\\EMEA\");"});
    s->scripts.clear();
    auto* box = w->findChild<QComboBox*>(QStringLiteral("comboBoxNewMessageSender"));
    // Selecting another entry by its text makes the box signal the change, which the window
    // answers. Each of the four selections differs from the one before, so four calls are
    // expected.
    box->setCurrentText(anna);
    box->setCurrentText(lena);   // "enablesign" off: the block is emptied
    box->setCurrentText(mira);   // no signature stored
    box->setCurrentText(anna);
    // The list holds signature calls and nothing else. In particular there is no setContent, so
    // switching the sender leaves the written text alone.
    QCOMPARE(s->scripts, (QStringList{"changeSign(\"<b>Anna<\\/b>\");", "changeSign(\"\");", "changeSign(\"\");",
                                      "changeSign(\"<b>Anna<\\/b>\");"}));
    QCOMPARE(w->currentSender(), anna);
}

// ---- security options

void tst_WriteMail::securityOptionDependencies_data()
{
    // Start state (encrypt, burn, forbid), the box changed and its new
    // state, then the three boxes afterwards.
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("after");
    // Burn and forbid exclude each other and both need encryption. From EF, ticking burn therefore
    // clears forbid and keeps encrypt, which gives EB.
    QTest::newRow("burn while forbid is on") << "EF" << "burn" << true << "EB";
    QTest::newRow("burn with encrypt off") << "" << "burn" << true << "EB";
    QTest::newRow("forbid while burn is on") << "EB" << "forbid" << true << "EF";
    QTest::newRow("forbid with encrypt off") << "" << "forbid" << true << "EF";
    // Switching encryption off takes the option that depends on it along; switching burn or forbid
    // off, as in the rows below, leaves encryption on.
    QTest::newRow("encrypt off clears burn") << "EB" << "encrypt" << false << "";
    QTest::newRow("encrypt off clears forbid") << "EF" << "encrypt" << false << "";
    QTest::newRow("burn off changes nothing else") << "EB" << "burn" << false << "E";
    QTest::newRow("forbid off changes nothing else") << "EF" << "forbid" << false << "E";
    QTest::newRow("encrypt on changes nothing else") << "" << "encrypt" << true << "E";
}

void tst_WriteMail::securityOptionDependencies()
{
    QFETCH(QString, start);
    QFETCH(QString, box);
    QFETCH(bool, checked);
    QFETCH(QString, after);
    WriteMail* w = open();
    auto* encrypt = w->findChild<QCheckBox*>(QStringLiteral("checkBoxNewMessageEncrypt"));
    auto* burn = w->findChild<QCheckBox*>(QStringLiteral("checkBoxNewMessageBurn"));
    auto* forbid = w->findChild<QCheckBox*>(QStringLiteral("checkBoxDisableForwarding"));
    // Set-up: encrypt on, the others off.
    QVERIFY(encrypt->isChecked() && !burn->isChecked() && !forbid->isChecked());
    // The start state without the window's rules.
    for (QCheckBox* c : {encrypt, burn, forbid})
        c->blockSignals(true);
    encrypt->setChecked(start.contains('E'));
    burn->setChecked(start.contains('B'));
    forbid->setChecked(start.contains('F'));
    // The signals have to be back before the change under test, because the window's rules react
    // to them.
    for (QCheckBox* c : {encrypt, burn, forbid})
        c->blockSignals(false);
    QCheckBox* target = box == "burn" ? burn : box == "forbid" ? forbid : encrypt;
    // Each row changes the box to a state it did not have, as Qt sends no change signal when the
    // state stays the same.
    target->setChecked(checked);
    // The letters are added in the fixed order E, B, F, so the result can be compared as plain
    // text with the table.
    QString state;
    if (encrypt->isChecked())
        state += 'E';
    if (burn->isChecked())
        state += 'B';
    if (forbid->isChecked())
        state += 'F';
    QCOMPARE(state, after);
}

// ---- auto-save

void tst_WriteMail::autoSaveTimer_data()
{
    // An invalid QVariant means that the key is not written at all, which differs from writing
    // false or an empty value.
    QTest::addColumn<QVariant>("autoSave");
    QTest::addColumn<QVariant>("interval");
    QTest::addColumn<int>("expectedMs");   // 0: not running
    // The interval is stored in minutes and the timer counts milliseconds: 2 x 60 x 1000 = 120000.
    QTest::newRow("on, 2 minutes") << QVariant(true) << QVariant(2) << 120000;
    // An INI file holds text, so a value may come back as a string; the word true and the digit 5
    // have to work like the real types and give 5 x 60 x 1000 = 300000.
    QTest::newRow("on as text, 5") << QVariant("true") << QVariant("5") << 300000;
    QTest::newRow("off") << QVariant(false) << QVariant(2) << 0;
    QTest::newRow("keys missing") << QVariant() << QVariant() << 0;
    // Switching it on is not enough: without an interval the timer must not run, as a zero
    // interval would fire without pause.
    QTest::newRow("on without interval") << QVariant(true) << QVariant() << 0;
}

void tst_WriteMail::autoSaveTimer()
{
    QFETCH(QVariant, autoSave);
    QFETCH(QVariant, interval);
    QFETCH(int, expectedMs);
    {
        // The inner block matters: the destructor of QSettings writes the file, so the values are
        // on disk before the window is opened and reads them.
        QSettings config(appDataPath + QStringLiteral("/config.ini"), QSettings::IniFormat);
        if (autoSave.isValid())
            config.setValue(QStringLiteral("WriteSettings/AutoSave"), autoSave);
        if (interval.isValid())
            config.setValue(QStringLiteral("WriteSettings/AutoSaveInterval"), interval);
    }
    WriteMail* w = open();
    QTimer* t = w->autoSaveTimer();
    // The timer object exists even when auto-save is off; it is just not running.
    QVERIFY(t);
    QCOMPARE(t->isActive(), expectedMs > 0);
    if (expectedMs > 0) {
        QCOMPARE(t->interval(), expectedMs);
        QVERIFY(!t->isSingleShot());
    }
}

// ---- key pair

void tst_WriteMail::keyPairJobStartsOnce()
{
    // The keys must be emptied before the window opens, since the missing pair is what makes it
    // start the job.
    setAccountKeyData(omar, {}, {});
    WriteMail* w = open(omar);
    // The job is requested while the window is being created, so no event loop has to run before
    // this check.
    QCOMPARE(factory.modes, QList<int>{ThreadPublic::ModeKeyPair});
    QCOMPARE(factory.jobs.first()->account, omar);
    QTRY_VERIFY(factory.jobs.first()->isRunning());
    auto* box = w->findChild<QComboBox*>(QStringLiteral("comboBoxNewMessageSender"));
    // Back and forth while the job runs: no second job.
    box->setCurrentText(anna);
    box->setCurrentText(omar);
    QCOMPARE(factory.jobs.size(), 1);

    // The job ends with keys stored: switching back starts none.
    setAccountKeyData(omar, {QStringLiteral("private"), QStringLiteral("public")}, {});
    QPointer<StallingJob> job = factory.jobs.first();
    job->release.release(1);
    QTRY_VERIFY(!job);   // the window deleted it after its signal
    box->setCurrentText(anna);
    box->setCurrentText(omar);
    QCOMPARE(factory.jobs.size(), 1);

    // An account with keys from the start never gets one.
    open(anna);
    QCOMPARE(factory.jobs.size(), 1);
}

// ---- closing

void tst_WriteMail::closingWritesTheGeometry()
{
    // This store lies outside the temporary directory and survives the test run. The group is
    // removed first, because a geometry left from an earlier run would let the check pass without
    // the window writing one.
    QSettings registry(QStringLiteral("Morvane"), QStringLiteral("Tavix"));
    registry.remove(QStringLiteral("WriteMailWindow"));
    // Guarded, so the test can see the window being deleted after the close.
    QPointer<WriteMail> w = open();
    w->setGeometry(40, 50, 1100, 640);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(w->close());
    QTRY_VERIFY(!w);   // deleted on close
    // Brings this object up to date with what the window wrote through a QSettings object of its
    // own.
    registry.sync();
    const QByteArray geometry = registry.value(QStringLiteral("WriteMailWindow/geometry")).toByteArray();
    QVERIFY(!geometry.isEmpty());
    // The stored geometry is an opaque byte array. Restoring it into a plain widget lets Qt decode
    // it, so that the size can be compared.
    QWidget probe;
    QVERIFY(probe.restoreGeometry(geometry));
    QCOMPARE(probe.size(), QSize(1100, 640));
}

void tst_WriteMail::closingDuringAStalledWorkerReturnsAtOnce()
{
    setAccountKeyData(omar, {}, {});
    QPointer<WriteMail> w = open(omar);
    QCOMPARE(factory.jobs.size(), 1);
    QPointer<StallingJob> job = factory.jobs.first();
    // A send of the window that hangs as well, and one that has ended.
    QPointer<StallingJob> send = new StallingJob(omar, ThreadPublic::ModeSendMail, w);
    QPointer<StallingJob> sent = new StallingJob(omar, ThreadPublic::ModeSendMail, w);
    // Has to be set before start(); this worker then runs through at once without waiting for a
    // permit.
    sent->stall = false;
    w->addSmtpWorker(QStringLiteral("20261226101500123"), send);
    w->addSmtpWorker(QStringLiteral("20261226101500456"), sent);
    send->start();
    sent->start();
    // The close is tried just when two workers are certainly running and one has ended, since the
    // window treats the two kinds differently.
    QTRY_VERIFY(job->isRunning() && send->isRunning() && sent->isFinished());
    w->show();
    QVERIFY(w->close());
    // The window is gone while its workers still stall: the close did not
    // wait for them. The ended one went with the window.
    QTRY_VERIFY(!w);
    QVERIFY(!sent);
    QVERIFY(job && send);
    QVERIFY(job->isRunning() && send->isRunning());
    // The key-pair job and the hanging send; the send that had ended was not handed over.
    QCOMPARE(WorkerKeeper::instance().count(), 2);
    // The new parent is what keeps the worker alive after the window's destruction.
    QCOMPARE(job->parent(), &WorkerKeeper::instance());
    QCOMPARE(send->parent(), &WorkerKeeper::instance());
    // When they end the keeper deletes them.
    job->release.release(1);
    // The workers are released one after the other, so the count shows that the keeper removes
    // just the one that has ended.
    QTRY_VERIFY(!job);
    QCOMPARE(WorkerKeeper::instance().count(), 1);
    send->release.release(1);
    QTRY_VERIFY(!send);
    QCOMPARE(WorkerKeeper::instance().count(), 0);
}

void tst_WriteMail::exitWaitsForHandedOverWorkersBounded()
{
    WorkerKeeper& keeper = WorkerKeeper::instance();
    // One that ends within the bound: finished and deleted by the wait.
    auto* ending = new StallingJob(omar, ThreadPublic::ModeSendMail, nullptr);
    QPointer<StallingJob> endingGuard = ending;
    ending->start();
    QTRY_VERIFY(ending->isRunning());
    int finished = 0;
    // The callback stands for the work to be done once a worker has ended; counting its calls
    // shows whether and how often the keeper ran it.
    keeper.adopt(ending, [&finished]() { ++finished; });
    // No event loop runs between here and finishAll, so finishing and deleting have to happen
    // inside that call. The 30 seconds are an upper bound; it returns as soon as the worker has
    // ended.
    ending->release.release(1);
    QVERIFY(keeper.finishAll(30000));
    QCOMPARE(finished, 1);
    QVERIFY(!endingGuard);
    QCOMPARE(keeper.count(), 0);

    // One that hangs past the bound is let go, and libcurl must then never
    // be cleaned up.
    auto* hanging = new StallingJob(omar, ThreadPublic::ModeSendMail, nullptr);
    hanging->start();
    QTRY_VERIFY(hanging->isRunning());
    keeper.adopt(hanging, [&finished]() { ++finished; });
    // This worker gets no permit, so the 50 ms run out and the call reports false. The count below
    // stays at 1, because the callback belongs to a worker that has really ended.
    QVERIFY(!keeper.finishAll(50));
    QCOMPARE(finished, 1);
    QCOMPARE(keeper.count(), 0);
    QVERIFY(!hanging->parent());
    // The abandoned thread could still be inside libcurl, whose global cleanup must not run while
    // another thread uses the library.
    QVERIFY(curlGlobal::forbidden());
    // The keeper no longer owns it and the factory never listed it, so nothing but the test can
    // delete it.
    delete hanging;   // releases and waits
}

// ---- the frameless frame

void tst_WriteMail::edgeRegion_data()
{
    QTest::addColumn<int>("margin");
    QTest::addColumn<QPoint>("point");   // relative to the window's top-left pixel
    QTest::addColumn<int>("region");
    // A 200 x 100 window: pixels 0..199 and 0..99.
    using F = FramelessFrame;
    // The band includes its last pixel: with margin 5 it covers columns 0 to 5, six pixels, and
    // column 6 is already inside. The rows probe both sides of that border for each margin.
    for (int m : {5, 2}) {
        const QString t = QStringLiteral("m%1 ").arg(m);
        QTest::newRow(qPrintable(t + "top-left pixel")) << m << QPoint(0, 0) << int(F::TopLeft);
        QTest::newRow(qPrintable(t + "top-left band end")) << m << QPoint(m, m) << int(F::TopLeft);
        QTest::newRow(qPrintable(t + "left band end")) << m << QPoint(m, 50) << int(F::Left);
        QTest::newRow(qPrintable(t + "past the left band")) << m << QPoint(m + 1, 50) << int(F::None);
        QTest::newRow(qPrintable(t + "top edge")) << m << QPoint(100, m) << int(F::Top);
        QTest::newRow(qPrintable(t + "below the top band")) << m << QPoint(100, m + 1) << int(F::None);
        // Counted from the last pixel, 199: with margin 5 the right band starts at column 194, and
        // column 193 belongs to no region.
        QTest::newRow(qPrintable(t + "right edge")) << m << QPoint(199 - m, 50) << int(F::Right);
        QTest::newRow(qPrintable(t + "before the right band")) << m << QPoint(198 - m, 50) << int(F::None);
        QTest::newRow(qPrintable(t + "bottom edge")) << m << QPoint(100, 99 - m) << int(F::Bottom);
        QTest::newRow(qPrintable(t + "bottom-right")) << m << QPoint(199, 99) << int(F::BottomRight);
        QTest::newRow(qPrintable(t + "bottom-left")) << m << QPoint(m, 99 - m) << int(F::BottomLeft);
        // The corner also reaches m pixels down the right border; one pixel lower the plain right
        // edge begins.
        QTest::newRow(qPrintable(t + "top of the right border")) << m << QPoint(199, m) << int(F::TopRight);
        QTest::newRow(qPrintable(t + "just below the top-right corner")) << m << QPoint(199, m + 1) << int(F::Right);
        QTest::newRow(qPrintable(t + "outside")) << m << QPoint(-1, 50) << int(F::None);
    }
    // Margin 2 covers columns 0 to 2, so column 3 belongs to no region, while with margin 5 it
    // would be the left edge.
    QTest::newRow("m5 column 6 is inside, m2 column 3 too") << 2 << QPoint(3, 50) << int(F::None);
}

void tst_WriteMail::edgeRegion()
{
    QFETCH(int, margin);
    QFETCH(QPoint, point);
    QFETCH(int, region);
    // The window is placed away from the origin, so mixing up screen and window coordinates gives
    // a wrong region.
    const QPoint tl(300, 200);
    // The last pixel inside the window, as QRect::bottomRight() gives it, and not the point one
    // beyond.
    const QPoint br = tl + QPoint(199, 99);
    const auto found = FramelessFrame::regionAt(tl, br, tl + point, margin);
    QCOMPARE(int(found), region);
    // Indexed by the number of the region, so the order must match the enum, with None last. The
    // top-left and bottom-right corners share one diagonal cursor, the other two corners share the
    // opposite one.
    const Qt::CursorShape shapes[] = {Qt::SizeVerCursor,   Qt::SizeVerCursor,   Qt::SizeHorCursor,
                                      Qt::SizeHorCursor,   Qt::SizeFDiagCursor, Qt::SizeBDiagCursor,
                                      Qt::SizeFDiagCursor, Qt::SizeBDiagCursor, Qt::ArrowCursor};
    QCOMPARE(FramelessFrame::cursorFor(found), shapes[region]);
}

void tst_WriteMail::resizeRule_data()
{
    // A window at (100, 100) of 400 x 300 (pixels 100..499, 100..399),
    // minimum 200 x 150.
    QTest::addColumn<int>("region");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QRect>("result");
    using F = FramelessFrame;
    // The new width is the pointer's x minus the left side: 560 - 100 = 460. The left side does
    // not move.
    QTest::newRow("right") << int(F::Right) << QPoint(560, 250) << QRect(100, 100, 460, 300);
    QTest::newRow("bottom") << int(F::Bottom) << QPoint(250, 450) << QRect(100, 100, 400, 350);
    // The right side stays at pixel 499, so the width is 499 - 150 + 1 = 350.
    QTest::newRow("left inwards") << int(F::Left) << QPoint(150, 250) << QRect(150, 100, 350, 300);
    // The distance from the pointer to the last pixel has to be greater than the minimum. Here it
    // is 499 - 299 = 200, which is not, so the rectangle stays as it was; in the next row it is
    // 201 and the move is taken.
    QTest::newRow("left stops at the minimum") << int(F::Left) << QPoint(299, 250) << QRect(100, 100, 400, 300);
    QTest::newRow("left just above the minimum") << int(F::Left) << QPoint(298, 250) << QRect(298, 100, 202, 300);
    // The same rule for the height: 399 - 249 = 150 is not greater than the minimum of 150.
    QTest::newRow("top stops at the minimum") << int(F::Top) << QPoint(250, 249) << QRect(100, 100, 400, 300);
    QTest::newRow("top outwards") << int(F::Top) << QPoint(250, 60) << QRect(100, 60, 400, 340);
    // The two directions are decided apart: the left side is held at its limit while the top moves
    // to 80, which gives a height of 399 - 80 + 1 = 320.
    QTest::newRow("top-left both rules") << int(F::TopLeft) << QPoint(299, 80) << QRect(100, 80, 400, 320);
    // The width is 499 - 450 + 1 = 50 and the height 300 - 100 = 200; the width goes below the
    // minimum of 200, so this corner does not apply it.
    QTest::newRow("bottom-left has no minimum test") << int(F::BottomLeft) << QPoint(450, 300)
                                                     << QRect(450, 100, 50, 200);
    QTest::newRow("bottom-right") << int(F::BottomRight) << QPoint(600, 500) << QRect(100, 100, 500, 400);
    QTest::newRow("top-right") << int(F::TopRight) << QPoint(520, 90) << QRect(100, 90, 420, 310);
}

void tst_WriteMail::resizeRule()
{
    QFETCH(int, region);
    QFETCH(QPoint, pointer);
    QFETCH(QRect, result);
    const QRect r = FramelessFrame::resized(FramelessFrame::Region(region), QRect(100, 100, 400, 300), pointer,
                                            QSize(200, 150));
    QCOMPARE(r, result);
}

namespace {
// Sends the event straight to the window, so its handlers have finished when this returns and no
// real pointer is moved. For a move, button is NoButton and buttons tells what is held; for a
// release, buttons already lacks the released button.
void mouse(QWidget* w, QEvent::Type type, const QPoint& global, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    // Worked out anew for each event, because the window may have moved or changed its size since
    // the last one.
    const QPointF local = w->mapFromGlobal(global);
    QMouseEvent event(type, local, local, global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}
} // namespace

void tst_WriteMail::resizeByTheEdgeMovesTheTitleButtons()
{
    WriteMail* w = open();
    w->setGeometry(50, 40, 1036, 605);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    auto* close = w->findChild<QPushButton*>(QStringLiteral("pushButtonWriteMailClose"));
    const int closeX = close->x();
    // Three pixels from the right end, at x 1033 of 0 to 1035, which lies in the right band even
    // with a margin of 2; the height of 300 keeps clear of the corners.
    const QPoint edge = w->mapToGlobal(QPoint(w->width() - 3, 300));
    // Hovering without a button comes first, as a real pointer would do before a press, and sets
    // the region and the cursor.
    mouse(w, QEvent::MouseMove, edge, Qt::NoButton, Qt::NoButton);
    QCOMPARE(w->edgeRegion(), FramelessFrame::Right);
    QCOMPARE(w->cursor().shape(), Qt::SizeHorCursor);
    mouse(w, QEvent::MouseButtonPress, edge, Qt::LeftButton, Qt::LeftButton);
    mouse(w, QEvent::MouseMove, edge + QPoint(120, 0), Qt::NoButton, Qt::LeftButton);
    // The resize keeps its zone while the button is held.
    QCOMPARE(w->edgeRegion(), FramelessFrame::Right);
    QCOMPARE(w->cursor().shape(), Qt::SizeHorCursor);
    mouse(w, QEvent::MouseButtonRelease, edge + QPoint(120, 0), Qt::LeftButton, Qt::NoButton);
    // width = pointer - left: the pointer was 3 px left of the right border
    QCOMPARE(w->width(), 1036 - 3 + 120);
    // The layout keeps 18 pixels free to the right of the close button, so it has to move along
    // with the border.
    QCOMPARE(close->x(), w->width() - 18 - close->width());
    QVERIFY(close->x() > closeX);
    QCOMPARE(w->edgeRegion(), FramelessFrame::None);
    QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);

    // Narrower than the minimum is not possible.
    const QPoint left = w->mapToGlobal(QPoint(1, 300));
    mouse(w, QEvent::MouseMove, left, Qt::NoButton, Qt::NoButton);
    QCOMPARE(w->edgeRegion(), FramelessFrame::Left);
    mouse(w, QEvent::MouseButtonPress, left, Qt::LeftButton, Qt::LeftButton);
    // The pull would leave 1153 - 401 = 752 pixels, far below the smallest width the window
    // allows.
    mouse(w, QEvent::MouseMove, left + QPoint(400, 0), Qt::NoButton, Qt::LeftButton);
    mouse(w, QEvent::MouseButtonRelease, left + QPoint(400, 0), Qt::LeftButton, Qt::NoButton);
    QVERIFY(w->width() >= 1036);
}

void tst_WriteMail::dragMovesTheWindow()
{
    WriteMail* w = open();
    w->setGeometry(50, 40, 1036, 605);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // Read from the window instead of using 50 and 40 again, so the check does not depend on where
    // the platform placed it.
    const QPoint start = w->pos();
    const QPoint from = w->mapToGlobal(QPoint(500, 300));
    mouse(w, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
    QCOMPARE(w->edgeRegion(), FramelessFrame::None);
    mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // Right and up by different amounts, so swapped axes or a wrong sign would show.
    mouse(w, QEvent::MouseMove, from + QPoint(30, -12), Qt::NoButton, Qt::LeftButton);
    mouse(w, QEvent::MouseButtonRelease, from + QPoint(30, -12), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(w->pos(), start + QPoint(30, -12));
    QCOMPARE(w->size(), QSize(1036, 605));
    // A double click on the title area changes nothing.
    const QPoint title = w->mapToGlobal(QPoint(300, 10));
    mouse(w, QEvent::MouseButtonDblClick, title, Qt::LeftButton, Qt::LeftButton);
    QVERIFY(!w->isMaximized());
}

void tst_WriteMail::titleButtonsAfterMaximiseAndRestore()
{
    WriteMail* w = open();
    w->setGeometry(50, 40, 1036, 605);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    auto* maximize = w->findChild<QPushButton*>(QStringLiteral("pushButtonWriteMailMaximize"));
    auto* close = w->findChild<QPushButton*>(QStringLiteral("pushButtonWriteMailClose"));
    auto* minimize = w->findChild<QPushButton*>(QStringLiteral("pushButtonWriteMailMinimize"));
    auto* sender = w->findChild<QComboBox*>(QStringLiteral("comboBoxNewMessageSender"));
    maximize->click();
    QTRY_VERIFY(w->isMaximized());
    // (The offscreen screen is smaller than the window's minimum, so the
    // maximised window keeps its width; the buttons still move to the
    // places the layout gives them.)
    QTRY_COMPARE(close->geometry().right() + 1, w->width() - 18);
    QCOMPARE(sender->geometry().right() + 1, w->width() - 25);
    // The three buttons touch each other; from right to left they are close, maximize and
    // minimize.
    QCOMPARE(maximize->x(), close->x() - maximize->width());
    QCOMPARE(minimize->x(), maximize->x() - minimize->width());
    // The button shows its state through the image named in its style sheet, which has to change
    // back on restoring.
    QVERIFY(maximize->styleSheet().contains(QLatin1String("brelmond_maximum01.png")));
    maximize->click();
    QTRY_VERIFY(!w->isMaximized());
    QTRY_COMPARE(w->width(), 1036);
    QTRY_COMPARE(close->geometry().right() + 1, w->width() - 18);
    QVERIFY(maximize->styleSheet().contains(QLatin1String("brelmond_magnify01.png")));
}

// Supplies main() with a QApplication, which widgets need. The moc output is included after it
// because the classes with Q_OBJECT are defined in this source file and not in a header.
QTEST_MAIN(tst_WriteMail)
#include "tst_writeMail.moc"
