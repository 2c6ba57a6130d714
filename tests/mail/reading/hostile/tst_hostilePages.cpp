// The reading pages against a mail that tries every way to reach the
// network or the disk (tests/common/hostileMail.h), with a local HTTP
// catcher on a free port, on a virtual X display: the same body shown in a
// plain page reaches the catcher (so the catcher can hear), while the
// conversation page, with the cleaner and without it, the single-mail
// viewer and the picture preview make no request and load no local file
// but the mail's own stored part.
#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include "common/hostileMail.h"
#include "common/httpCatcher.h"
#include "mail/reading/AttachmentDisplay.h"
#include "mail/reading/MailChatForm.h"
#include "mail/reading/ViewMail.h"
#include "mail/reading/conversationPage.h"
#include "mail/reading/conversationWebPage.h"
#include "mail/reading/pagePolicy.h"
#include "mail/reading/conversation/conversationSupport.h"

using namespace conversationTest;

namespace {
constexpr int pageWaitMs = 60000;
// After the page is in: time for a late load (a refresh, a media element)
// to reach the catcher if anything let it out.
constexpr int stragglerMs = 1500;

QVariant evaluate(QWebEnginePage* page, const QString& script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, pageWaitMs))
        qWarning("script gave no result");
    return result;
}

// A script that runs in the first mail body's document.
QString inBody(const QString& expression)
{
    return QStringLiteral("(function () { var d = document.querySelector('.mailBody').contentDocument;"
                          " return %1; })()")
        .arg(expression);
}

QString widthOf(const QString& selector)
{
    return QStringLiteral("(function (d) { var i = d.querySelector('%1'); return i ? i.naturalWidth : -1; })")
        .arg(selector);
}
} // namespace

class tst_HostilePages : public QObject
{
    Q_OBJECT
    QTemporaryDir m_data;
    HttpCatcher m_catcher;

    void writeHostileStore()
    {
        Mail m = threeMails().first();
        m.content = hostileMail::html(m_catcher.base());
        writeStore({m});
    }

    // The page of a conversation view once its body frame is in.
    void waitForBody(MailChatForm* view)
    {
        QWebEnginePage* page = view->webView()->page();
        QTRY_COMPARE_WITH_TIMEOUT(page->title(), QStringLiteral("conversation-ready"), pageWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(evaluate(page, inBody(QStringLiteral("d && d.readyState === 'complete' && "
                                                                     "!!d.querySelector('img[src$=\"-a-part.png\"]')")))
                                     .toBool(),
                                 pageWaitMs);
    }

    // The stored part loads (the check can see a load), nothing else of
    // the disk does, and the catcher heard nothing.
    void checkBody(MailChatForm* view)
    {
        QWebEnginePage* page = view->webView()->page();
        QTRY_VERIFY_WITH_TIMEOUT(evaluate(page, inBody(widthOf(QStringLiteral("img[src$=\"-a-part.png\"]")) + "(d)")).toInt() > 0, pageWaitMs);
        for (const char* local : {"#secret", "#climbing"})
            QCOMPARE(evaluate(page, inBody(widthOf(QString::fromLatin1(local)) + "(d)")).toInt() > 0, false);
        QCOMPARE(evaluate(page, inBody(QStringLiteral("Array.prototype.filter.call(d.querySelectorAll('img.local'),"
                                                      " function (i) { return i.naturalWidth > 0; }).length")))
                     .toInt(),
                 0);
        QTest::qWait(stragglerMs);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        QVERIFY(m_catcher.listening());
        appDataPath = m_data.path();
        QDir(appDataPath).mkpath(QStringLiteral("Accounts"));
        installTemplates();
        writeHostileStore();
    }

    void cleanup() { conversationPage::setBodyCleanerForTests({}); }

    // The control: the body in a page with no defence reaches the catcher
    // from its markup and from its scripts.
    void aPlainPageReachesTheCatcher()
    {
        {
            QWebEngineView view;
            view.resize(800, 600);
            view.show();
            QSignalSpy loaded(view.page(), &QWebEnginePage::loadFinished);
            view.setHtml(hostileMail::html(m_catcher.base()), QUrl(QStringLiteral("http://%1/").arg(m_catcher.base())));
            QVERIFY(loaded.wait(pageWaitMs) || !loaded.isEmpty());
            QTRY_VERIFY2_WITH_TIMEOUT(m_catcher.requests().contains(QStringLiteral("GET /img HTTP/1.1")),
                                      qPrintable(m_catcher.heard()), pageWaitMs);
            QTRY_VERIFY2_WITH_TIMEOUT(m_catcher.requests().contains(QStringLiteral("GET /fetch HTTP/1.1")),
                                      qPrintable(m_catcher.heard()), pageWaitMs);
        }
        // What the control page still had on its way arrives before the
        // cases that count from here.
        QTest::qWait(stragglerMs);
    }

    // The page's own defences, with the body as stored.
    void theConversationPageHoldsWithoutTheCleaner()
    {
        conversationPage::setBodyCleanerForTests([](const QString& html) { return html; });
        runConversation(true);
    }

    void theConversationPageWithTheCleaner() { runConversation(false); }

    void theViewerLoadsNothing()
    {
        const int before = m_catcher.connections();
        QPointer<ViewMail> viewer = new ViewMail({QStringLiteral("INBOX-uid-1")}, account(), QStringLiteral("INBOX"));
        viewer->show();
        auto* pane = qobject_cast<MailChatForm*>(viewer->conversationPane());
        QVERIFY(pane);
        waitForBody(pane);
        checkBody(pane);
        QVERIFY2(m_catcher.connections() == before, qPrintable(m_catcher.heard()));
        viewer->close();
        QTRY_VERIFY(!viewer);
    }

    // An older copy of the preview's template with no policy and remote
    // pictures of its own: the page gets the policy, the gate the rest, and
    // only the picture shown loads.
    void thePreviewLoadsOnlyItsPicture()
    {
        const int before = m_catcher.connections();
        QFile old(appDataPath + QStringLiteral("/template/jzxs.html"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QStringLiteral("<html><head></head><body><img id=\"shown\" src=\"%1\">"
                                 "<img src=\"http://%2/template\"><img id=\"secret\" src=\"%3\">"
                                 "<div style=\"background:url(http://%2/template-style)\">x</div></body></html>")
                      .arg(QStringLiteral("%1"), m_catcher.base(), hostileMail::fileUrl(hostileMail::secretPicture()))
                      .toUtf8());
        old.close();
        QPointer<AttachmentDisplay> preview =
            new AttachmentDisplay({hostileMail::storedPart()}, hostileMail::storedPart());
        QVERIFY(preview->shownPage().contains(pagePolicy::preview().toHtmlEscaped()));
        preview->show();
        QWebEnginePage* page = preview->webView()->page();
        QTRY_VERIFY_WITH_TIMEOUT(
            evaluate(page, QStringLiteral("document.getElementById('shown') ? "
                                          "document.getElementById('shown').naturalWidth : 0"))
                    .toInt()
                == 7,
            pageWaitMs);
        QCOMPARE(evaluate(page, QStringLiteral("document.getElementById('secret').naturalWidth")).toInt(), 0);
        QTest::qWait(stragglerMs);
        QVERIFY2(m_catcher.connections() == before, qPrintable(m_catcher.heard()));
        preview->close();
        QTRY_VERIFY(!preview);
        QFile::remove(appDataPath + QStringLiteral("/template/jzxs.html"));
    }

private:
    void runConversation(bool uncleaned)
    {
        const int before = m_catcher.connections();
        QPointer<MailChatForm> view = new MailChatForm;
        view->resize(900, 900);
        view->show();
        auto* page = qobject_cast<ConversationWebPage*>(view->webView()->page());
        QVERIFY(page);
        QSignalSpy refused(page->requestGate(), &ReadingPageGate::signalLoadRefused);
        view->loadMailConversation(account(), {QStringLiteral("INBOX-uid-1")});
        waitForBody(view);
        checkBody(view);
        QVERIFY2(m_catcher.connections() == before, qPrintable(m_catcher.heard()));
        if (uncleaned) {
            // The local pictures reached the gate, which refused them.
            QList<QString> refusedFiles;
            for (const QList<QVariant>& r : qAsConst(refused))
                refusedFiles << r.first().toUrl().toString();
            for (const QString& local : {QStringLiteral("file:///etc/passwd"), QStringLiteral("file:///dev/zero"),
                                         QStringLiteral("file:///dev/urandom"),
                                         hostileMail::fileUrl(hostileMail::secretPicture())})
                QVERIFY2(refusedFiles.contains(local), qPrintable(local + " | " + refusedFiles.join(' ')));
        } else {
            // The cleaner left nothing that loads: no address of the network
            // but the link's own target, nothing of the disk.
            QCOMPARE(evaluate(page, inBody(QStringLiteral(
                                        "d.querySelectorAll('[src*=\"127.0.0.1\"], [srcset], [background], [ping], "
                                        "[style*=\"127.0.0.1\"], link, style, script, iframe, object, embed, video, "
                                        "audio, source, form, input, svg, base, meta').length")))
                         .toInt(),
                     0);
            QCOMPARE(evaluate(page, inBody(QStringLiteral("d.querySelector('a').getAttribute('href')"))).toString(),
                     QStringLiteral("http://%1/link").arg(m_catcher.base()));
            QCOMPARE(evaluate(page, inBody(QStringLiteral("d.querySelectorAll('img.local[src]').length"))).toInt(), 0);
        }
        delete view;
    }
};

int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    tst_HostilePages test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hostilePages.moc"
