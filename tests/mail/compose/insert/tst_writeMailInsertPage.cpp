// Links and pictures through the real editor page in the web engine (on a
// virtual X display): a link with quotes and markup lands as one anchor
// with its address intact, and a picture whose name holds a quote and
// spaces comes back from the page in a form the message builder turns into
// its inline part.

#include "mail/compose/composeSupport.h"

#include "mail/compose/WriteMail.h"
#include "public/dialogRunner.h"
#include "mail/compose/editorSurface.h"
#include "mail/compose/editorWebPage.h"
#include "mail/message/outgoingMessage.h"

#include <QImage>
#include <QPointer>
#include <QToolButton>
#include <QWebEngineView>

namespace {

constexpr int pageWaitMs = 60000;   // a cold web engine on a loaded CI box
const QString anna = QStringLiteral("anna@example.org");

} // namespace

class tst_WriteMailInsertPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void linkLandsAsOneAnchor_data();
    void linkLandsAsOneAnchor();
    void pictureFromThePageReachesTheMessage();

private:
    QVariant evaluate(const QString& script);
    QString pageHtml();

    QTemporaryDir data;
    // Weak, because the window is deleted as a result of closing; cleanup() watches this pointer
    // to know when that has happened.
    QPointer<WriteMail> window;
};

void tst_WriteMailInsertPage::initTestCase()
{
    composeTest::useOneAccount(data, anna);
    if (QTest::currentTestFailed())
        return;
}

// Gives each row its own window and loaded page. Each spy is created before the step that triggers
// its signal, since a signal sent earlier would be missed. Content is set last, when the page has
// shown that it answers.
void tst_WriteMailInsertPage::init()
{
    window = new WriteMail(QSqlRecord(), 0, QString(), anna);
    auto* view = qobject_cast<QWebEngineView*>(window->editorSurface()->widget());
    QVERIFY(view);
    QSignalSpy loaded(view->page(), &QWebEnginePage::loadFinished);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // wait() counts just the signals that arrive while it waits. The page may have finished
    // loading during the wait for exposure; the second half accepts that once the timeout has
    // passed.
    QVERIFY(loaded.wait(pageWaitMs) || !loaded.isEmpty());
    QCOMPARE(loaded.first().first().toBool(), true);
    // The channel is up once the page answers a request.
    QSignalSpy plain(window.data(), &WriteMail::signalPlainTextAnswered);
    window->getPlainTxt();
    QVERIFY(plain.wait(pageWaitMs) || !plain.isEmpty());
    window->setContent(QStringLiteral("<p>before</p>"));
}

void tst_WriteMailInsertPage::cleanup()
{
    WriteMail::setPictureChooserForTests({});
    if (window) {
        // The page's content was changed: the window asks before it
        // closes; the test's windows keep nothing.
        DialogRunner::setAnswerer([](QDialog*) { return int(WriteMail::CloseDiscard); });
        // The answerer is removed right after this call, so the question has to be asked and
        // answered inside close().
        window->close();
        DialogRunner::setAnswerer({});
    }
    // The deletion may come later than close(). Waiting here keeps the old window from overlapping
    // with the one init() makes for the next row.
    QTRY_VERIFY_WITH_TIMEOUT(!window, 10000);
}

// runJavaScript() returns at once and delivers its value through the callback, so this runs the
// event loop until the callback has set done. After a timeout the result is an invalid QVariant,
// which reads as 0 or an empty string.
QVariant tst_WriteMailInsertPage::evaluate(const QString& script)
{
    auto* view = qobject_cast<QWebEngineView*>(window->editorSurface()->widget());
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    if (!QTest::qWaitFor([&]() { return done; }, pageWaitMs))
        qWarning("script gave no result");
    return result;
}

// The page answers by signal, so the spy has to exist before the request. An empty string means
// that no answer came in time, and callers have to check for it.
QString tst_WriteMailInsertPage::pageHtml()
{
    QSignalSpy html(window.data(), &WriteMail::signalHtmlAnswered);
    window->getHtmlTxt();
    if (!html.wait(pageWaitMs) && html.isEmpty())
        return QString();
    return html.first().first().toString();
}

void tst_WriteMailInsertPage::linkLandsAsOneAnchor_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("double quotes") << QStringLiteral("https://x.test/?q=\"a b\"");
    QTest::newRow("markup and ampersand") << QStringLiteral("https://x.test/?a=1&b=<img src=x onerror=1>");
    QTest::newRow("bare host") << QStringLiteral("www.example.org");
    QTest::newRow("line break pasted") << QStringLiteral("https://x.test/a\r\nb");
}

void tst_WriteMailInsertPage::linkLandsAsOneAnchor()
{
    QFETCH(QString, url);
    // Calls the slot the link arrives in, without opening the dialog.
    window->slotGetHyperLinkURL(url);
    const QString expected = QString(url).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    QCOMPARE(evaluate(QStringLiteral("document.querySelectorAll('#editor a').length")).toInt(), 1);
    // The row with markup contains an img tag; a count of zero shows that it stayed text within
    // the address.
    QCOMPARE(evaluate(QStringLiteral("document.querySelectorAll('#editor img').length")).toInt(), 0);
    QCOMPARE(evaluate(QStringLiteral("document.querySelector('#editor a').getAttribute('href')")).toString(),
             expected);
    QCOMPARE(evaluate(QStringLiteral("document.querySelector('#editor a').textContent")).toString(), expected);
}

void tst_WriteMailInsertPage::pictureFromThePageReachesTheMessage()
{
    QDir(data.path()).mkpath(QStringLiteral("my pictures"));
    const QString path = data.filePath(QStringLiteral("my pictures/Tom's \"best\" shot & more.png"));
    QImage image(16, 9, QImage::Format_RGB32);
    image.fill(qRgb(200, 40, 90));
    // The width of 16 is what the page must report below; it sets a loaded picture apart from the
    // -1 used while there is none or it is still loading.
    QVERIFY(image.save(path, "PNG"));
    QFile picture(path);
    QVERIFY(picture.open(QIODevice::ReadOnly));
    const QByteArray bytes = picture.readAll();

    WriteMail::setPictureChooserForTests([path](QWidget*) { return QStringList{path}; });
    // The picture reaches the page some time after the click, so the check that follows keeps
    // asking until the width is right or the time is up.
    QTest::mouseClick(window->findChild<QToolButton*>(QStringLiteral("toolButtonNewMessageInsertPic")),
                      Qt::LeftButton);
    // The editor shows the file itself.
    QTRY_COMPARE_WITH_TIMEOUT(
        evaluate(QStringLiteral("(function(){var i=document.querySelector('#editor img');"
                                "return i && i.complete ? i.naturalWidth : -1;})()"))
            .toInt(),
        16, pageWaitMs);

    OutgoingMail mail;
    mail.account = anna;
    mail.to = QStringList{QStringLiteral("omar@example.net")};
    mail.subject = QStringLiteral("Shot");
    // Takes the markup as the page writes it out, not as getImageHtml() made it, so any change the
    // page makes to the source is part of the test.
    mail.html = pageHtml();
    QVERIFY(!mail.html.isEmpty());
    mail.sendId = QStringLiteral("20261226200000002");
    mail.messageIdDomain = QStringLiteral("example.org");
    const QString out = data.filePath(QStringLiteral("shot.eml"));
    const OutgoingBuildResult result = outgoing::writeMailFile(mail, out);
    QVERIFY2(result.ok, qPrintable(result.errorText + QStringLiteral(" / ") + mail.html));

    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray raw = file.readAll();
    // The id is computed from the original path. It matches just when the builder has recovered
    // exactly that path from the page's source.
    const QByteArray cid = outgoing::contentIdForPath(path).toLatin1();
    QCOMPARE(raw.count("Content-ID:"), 1);
    const int at = raw.indexOf("Content-ID: <" + cid + ">");
    QVERIFY(at > 0);
    const int bodyStart = raw.indexOf("\r\n\r\n", at) + 4;
    const int bodyEnd = raw.indexOf("\r\n--", bodyStart);
    // The part's body runs from the blank line after its headers to the next boundary. Decoding
    // ignores the line breaks, and the bytes must equal the file's.
    QCOMPARE(QByteArray::fromBase64(raw.mid(bodyStart, bodyEnd - bodyStart)), bytes);
}

QTEST_MAIN(tst_WriteMailInsertPage)
#include "tst_writeMailInsertPage.moc"
