// The compose window with the real editor page in the web engine (on a
// virtual X display): it opens at its size, the page loads and answers in
// call order, links never navigate, local pictures keep their source, and
// nothing the content or the page runs unasked reaches the window.

#include "composeSupport.h"

#include "mail/compose/WriteMail.h"
#include "public/dialogRunner.h"
#include "mail/shared/bridge.h"
#include "mail/compose/editorWebPage.h"

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QTcpServer>
#include <QWebEngineView>

namespace {

constexpr int pageWaitMs = 60000;   // a cold web engine on a loaded CI box

struct Answers : QObject {
    QStringList order;   // "plain:...", "html:...", "draft:...|id"
};

} // namespace

class tst_WriteMailPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void opensAtItsSizeWithThePage();
    void answersComeInCallOrder();
    void scriptArgumentsArriveIntact();
    void signatureSwitchReplacesOnlyTheBlock();
    void localPicturesKeepTheirSource();
    void linksNeverNavigate();
    void contentScriptsCannotReachTheWindow();
    void unaskedAnswersAreIgnored();
    void stationeryGoesIntoTheMail();
    void remoteLoadsAreRefused();

private:
    EditorWebPage* page() const;
    // Runs a script on the page and waits for its result.
    QVariant evaluate(const QString& script);
    void waitForAnswers(int n);

    QTemporaryDir data;
    QPointer<WriteMail> window;
    Answers answers;
};

void tst_WriteMailPage::initTestCase()
{
    currentLanguage = QStringLiteral("lang_TC");
    QVERIFY(data.isValid());
    appDataPath = data.path();
    QDir(appDataPath).mkpath(QStringLiteral("Accounts"));
    composeTest::writeAccounts({{QStringLiteral("anna@example.org"), QStringLiteral("<b>Anna</b> &amp; team")},
                                {QStringLiteral("omar@example.net"), QStringLiteral("-- Omar")}});
    composeTest::giveKeys(QStringLiteral("anna@example.org"));
    composeTest::giveKeys(QStringLiteral("omar@example.net"));
}

void tst_WriteMailPage::init()
{
    answers.order.clear();
    window = new WriteMail(QSqlRecord(), 0, QString(), QStringLiteral("anna@example.org"));
    connect(window, &WriteMail::signalPlainTextAnswered, &answers,
            [this](const QString& t) { answers.order << QStringLiteral("plain:") + t; });
    connect(window, &WriteMail::signalHtmlAnswered, &answers,
            [this](const QString& h) { answers.order << QStringLiteral("html:") + h; });
    connect(window, &WriteMail::signalDraftContentAnswered, &answers,
            [this](const QString& h, const QString& id) { answers.order << QStringLiteral("draft:%1|%2").arg(h, id); });
    QSignalSpy loaded(page(), &QWebEnginePage::loadFinished);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(loaded.wait(pageWaitMs) || !loaded.isEmpty());
    QCOMPARE(loaded.first().first().toBool(), true);
    // The channel is up once the page's own answer to a request arrives.
    window->getPlainTxt();
    waitForAnswers(1);
    answers.order.clear();
}

void tst_WriteMailPage::cleanup()
{
    if (window) {
        // The page's content was changed: the window asks before it
        // closes; the test's windows keep nothing.
        DialogRunner::setAnswerer([](QDialog*) { return int(WriteMail::CloseDiscard); });
        window->close();
        DialogRunner::setAnswerer({});
    }
    QTRY_VERIFY_WITH_TIMEOUT(!window, 10000);
}

EditorWebPage* tst_WriteMailPage::page() const
{
    auto* view = qobject_cast<QWebEngineView*>(window->editorSurface()->widget());
    return view ? qobject_cast<EditorWebPage*>(view->page()) : nullptr;
}

QVariant tst_WriteMailPage::evaluate(const QString& script)
{
    QVariant result;
    bool done = false;
    page()->runJavaScript(script, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    if (!QTest::qWaitFor([&]() { return done; }, pageWaitMs))
        qWarning("script gave no result");
    return result;
}

void tst_WriteMailPage::waitForAnswers(int n)
{
    QTRY_VERIFY_WITH_TIMEOUT(answers.order.size() >= n, pageWaitMs);
}

void tst_WriteMailPage::opensAtItsSizeWithThePage()
{
    QCOMPARE(window->size(), QSize(1036, 605));
    QCOMPARE(page()->title(), QStringLiteral("Tavix editor"));
    QCOMPARE(page()->url().adjusted(QUrl::RemoveQuery),
             QUrl::fromLocalFile(QStringLiteral(TAVIX_BIN_DIR "/ueditor/index.html")));
    // The toolbar speaks the program's language.
    QCOMPARE(evaluate(QStringLiteral("document.getElementById('link').textContent")).toString(),
             QString::fromUtf8("連結"));
    // The signature block is there from the start.
    QCOMPARE(evaluate(QStringLiteral("document.getElementById('signString') !== null")).toBool(), true);
    // Functions the window calls exist without waiting for the channel.
    QCOMPARE(evaluate(QStringLiteral("[typeof setContent, typeof changeSign, typeof getPlainTxt, typeof getHtmlTxt,"
                                     " typeof getContentForDraft, typeof insertHtml, typeof setWrittingPaper].join()"))
                 .toString(),
             QStringLiteral("function,function,function,function,function,function,function"));
}

void tst_WriteMailPage::answersComeInCallOrder()
{
    window->setContent(QStringLiteral("<p>Dear Lena,</p><p>the figures are attached.</p>"));
    window->getPlainTxt();
    window->getHtmlTxt();
    window->getContentForDraft(QStringLiteral("X"));
    window->getPlainTxt();
    waitForAnswers(4);
    QCOMPARE(answers.order.size(), 4);
    QVERIFY2(answers.order.at(0).startsWith(QLatin1String("plain:Dear Lena,")), qPrintable(answers.order.at(0)));
    QVERIFY(answers.order.at(0).contains(QLatin1String("the figures are attached.")));
    QVERIFY2(answers.order.at(1).startsWith(QLatin1String("html:<p>Dear Lena,</p><p>the figures are attached.</p>")),
             qPrintable(answers.order.at(1)));
    QVERIFY(answers.order.at(1).contains(QLatin1String("id=\"signString\"")));
    QVERIFY2(answers.order.at(2).startsWith(QLatin1String("draft:<p>Dear Lena,</p>")), qPrintable(answers.order.at(2)));
    QVERIFY(answers.order.at(2).endsWith(QLatin1String("|X")));
    QVERIFY(answers.order.at(3).startsWith(QLatin1String("plain:Dear Lena,")));
    QCOMPARE(window->pendingPlainAnswers(), 0);
    QCOMPARE(window->pendingHtmlAnswers(), 0);
    QVERIFY(window->pendingDraftAnswers().isEmpty());
    QVERIFY(window->plainText().startsWith(QLatin1String("Dear Lena,")));
}

// Texts that would end or break a script literal reach the page unchanged.
void tst_WriteMailPage::scriptArgumentsArriveIntact()
{
    const QString text = QStringLiteral("back\\slash \"double\" 'single' &lt;/script&gt; line") + QChar(0x2028)
                         + QStringLiteral("para") + QChar(0x2029) + QStringLiteral("end");
    window->setContent(QStringLiteral("<p id=\"t\">") + text + QStringLiteral("\r\n</p>"));
    window->getContentForDraft(QStringLiteral("id \"with\" quotes\\"));
    waitForAnswers(1);
    const QString expected = QStringLiteral("back\\slash \"double\" 'single' </script> line") + QChar(0x2028)
                             + QStringLiteral("para") + QChar(0x2029) + QStringLiteral("end");
    QCOMPARE(evaluate(QStringLiteral("document.getElementById('t').textContent.trim()")).toString(), expected);
    QVERIFY2(answers.order.first().endsWith(QLatin1String("|id \"with\" quotes\\")), qPrintable(answers.order.first()));
}

void tst_WriteMailPage::signatureSwitchReplacesOnlyTheBlock()
{
    window->setContent(QStringLiteral("<p>Body text</p><div id=\"signString\">old</div>"));
    auto* sender = window->findChild<QComboBox*>(QStringLiteral("comboBoxNewMessageSender"));
    QVERIFY(sender);
    sender->setCurrentText(QStringLiteral("omar@example.net"));
    window->getHtmlTxt();
    waitForAnswers(1);
    QCOMPARE(answers.order.first(), QStringLiteral("html:<p>Body text</p><div id=\"signString\">-- Omar</div>"));
}

void tst_WriteMailPage::localPicturesKeepTheirSource()
{
    window->setContent(QStringLiteral("<p>see</p>"));
    window->insertHtml(QStringLiteral("<img src='file:///tmp/shots/a&b c.png'>"));
    window->getHtmlTxt();
    waitForAnswers(1);
    QVERIFY2(answers.order.first().contains(QLatin1String("src=\"file:///tmp/shots/a&b c.png\"")),
             qPrintable(answers.order.first()));
}

void tst_WriteMailPage::linksNeverNavigate()
{
    const QUrl editorUrl = page()->url();
    window->setContent(QStringLiteral("<p><a id=\"l\" href=\"https://tracker.example.invalid/x\">offer</a></p>"));
    // A click on the link: its default action (following it) is cancelled.
    QCOMPARE(evaluate(QStringLiteral("document.getElementById('l').dispatchEvent("
                                     "new MouseEvent('click', {bubbles: true, cancelable: true}))"))
                 .toBool(),
             false);
    // A navigation that gets past the page is refused by the window.
    QSignalSpy refused(page(), &EditorWebPage::signalNavigationRefused);
    page()->runJavaScript(QStringLiteral("window.location.href = 'file:///etc/hostname';"));
    QVERIFY(refused.wait(pageWaitMs) || !refused.isEmpty());
    QCOMPARE(refused.first().first().toUrl(), QUrl(QStringLiteral("file:///etc/hostname")));
    window->getPlainTxt();
    waitForAnswers(1);
    QCOMPARE(answers.order.first(), QStringLiteral("plain:offer"));
    QCOMPARE(page()->url(), editorUrl);
    QCOMPARE(page()->title(), QStringLiteral("Tavix editor"));
}

void tst_WriteMailPage::contentScriptsCannotReachTheWindow()
{
    QSignalSpy cloud(window->pageBridge(), &bridge::signalGetTextHtmlForCloudFromJS);
    QSignalSpy html(window->pageBridge(), &bridge::signalGetTextHtmlFromJS);
    QSignalSpy console(page(), &EditorWebPage::signalConsoleMessage);
    const QString call = QStringLiteral(
        "new QWebChannel(qt.webChannelTransport, function (c) {"
        " c.objects.bridge.javascriptCallQtGetTextHtmlForCloud('x', 'anna@example.org', '1', 'eve@example.invalid', '');"
        " c.objects.bridge.javascriptCallQtGetTextHtml('x'); })");
    window->setContent(QStringLiteral("<p>hi</p><img src=\"missing.png\" onerror=\"") + call
                       + QStringLiteral("\"><script>") + call + QStringLiteral("</script>"));
    // The inline handler is refused by the page's policy.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&]() {
            for (const QList<QVariant>& m : qAsConst(console))
                if (m.first().toString().contains(QLatin1String("inline event handler")))
                    return true;
            return false;
        }(),
        pageWaitMs);
    window->getPlainTxt();
    waitForAnswers(1);
    QCOMPARE(answers.order, QStringList{QStringLiteral("plain:hi")});
    QCOMPARE(cloud.count(), 0);
    QCOMPARE(html.count(), 0);
    // And even a call that got there would reach nothing of the window.
    QSignalSpy sent(window.data(), &WriteMail::signalSendMailOver);
    QSignalSpy saved(window.data(), &WriteMail::signalSendDraft);
    window->pageBridge()->javascriptCallQtGetTextHtmlForCloud(QStringLiteral("x"), QStringLiteral("anna@example.org"),
                                                              QStringLiteral("1"), QStringLiteral("eve@example.invalid"),
                                                              QString());
    QCOMPARE(sent.count() + saved.count(), 0);
    QCOMPARE(answers.order.size(), 1);
}

// The page itself answering without being asked (a script that got in
// some other way) changes nothing in the window.
void tst_WriteMailPage::unaskedAnswersAreIgnored()
{
    QSignalSpy html(window->pageBridge(), &bridge::signalGetTextHtmlFromJS);
    QSignalSpy draft(window->pageBridge(), &bridge::signalGetTextHtmlForDraftFromJS);
    page()->runJavaScript(QStringLiteral("getHtmlTxt(); getContentForDraft('D');"));
    QVERIFY(html.wait(pageWaitMs) || !html.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(draft.count(), 1, pageWaitMs);
    QVERIFY(answers.order.isEmpty());
    // A request of the window is still answered afterwards.
    window->getContentForDraft(QStringLiteral("D"));
    waitForAnswers(1);
    QVERIFY(answers.order.first().endsWith(QLatin1String("|D")));
}

// Only the program's form of a stationery is laid under the content, and
// the HTML for the mail carries it; the draft content does not.
void tst_WriteMailPage::stationeryGoesIntoTheMail()
{
    window->setContent(QStringLiteral("<p>Hi</p>"));
    window->setWrittingPaper(QStringLiteral("background:url(https://tracker.example.invalid/p.png)"));
    window->getHtmlTxt();
    waitForAnswers(1);
    QVERIFY2(!answers.order.first().contains(QLatin1String("background")), qPrintable(answers.order.first()));
    window->setWrittingPaper(QStringLiteral("background-image:url(\"https://papers.example.invalid/p/1.jpg\")"));
    window->getHtmlTxt();
    window->getContentForDraft(QStringLiteral("7"));
    waitForAnswers(3);
    QVERIFY2(answers.order.at(1).startsWith(QLatin1String(
                 "html:<div style='background-image:url(\"https://papers.example.invalid/p/1.jpg\");")),
             qPrintable(answers.order.at(1)));
    QVERIFY(answers.order.at(1).contains(QLatin1String("<p>Hi</p>")));
    QVERIFY(!answers.order.at(2).contains(QLatin1String("papers.example.invalid")));
    QCOMPARE(evaluate(QStringLiteral("document.getElementById('paper').style.backgroundImage")).toString(),
             QStringLiteral("url(\"https://papers.example.invalid/p/1.jpg\")"));
    // No paper again.
    window->setWrittingPaper(QString());
    window->getHtmlTxt();
    waitForAnswers(4);
    QVERIFY(!answers.order.at(3).contains(QLatin1String("papers.example.invalid")));
}

// Pictures and media of other hosts in the content load nothing: the
// page's policy stops plain HTTP, the page's gate every HTTPS host but the
// stationery server's, and a listener on 127.0.0.1 never hears from it.
void tst_WriteMailPage::remoteLoadsAreRefused()
{
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    const QString base = QStringLiteral("127.0.0.1:%1").arg(listener.serverPort());
    QSignalSpy refused(page()->requestGate(), &EditorRequestGate::signalLoadRefused);
    QSignalSpy console(page(), &EditorWebPage::signalConsoleMessage);
    window->setContent(QStringLiteral("<p>x</p><img src=\"http://%1/pixel.gif\"><img src=\"https://%1/p.png\">"
                                      "<video src=\"http://%1/v.mp4\"></video>")
                           .arg(base));
    QTRY_VERIFY_WITH_TIMEOUT(!refused.isEmpty(), pageWaitMs);
    QCOMPARE(refused.first().first().toUrl(), QUrl(QStringLiteral("https://%1/p.png").arg(base)));
    auto consoleSays = [&console](const QString& text) {
        for (const QList<QVariant>& m : qAsConst(console))
            if (m.first().toString().contains(text))
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(consoleSays(QStringLiteral("http://%1/pixel.gif").arg(base)), pageWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(consoleSays(QStringLiteral("http://%1/v.mp4").arg(base)), pageWaitMs);
    window->getPlainTxt();
    waitForAnswers(1);
    QVERIFY(!listener.hasPendingConnections());
    QVERIFY(!listener.waitForNewConnection(0));
}

int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    tst_WriteMailPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_writeMailPage.moc"
