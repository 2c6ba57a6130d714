// The compose window's real editor page against hostile mail, on a virtual
// X display with a local HTTP catcher on a free port: a reply to, forward
// of and re-edit of a mail that tries every way to reach the network or the
// disk (tests/common/hostileMail.h) loads nothing but the mail's stored
// part; the same body put straight into the page (no cleaner) still makes
// no request and reads no device; and a reply to a mail with inline styles
// shows them and the quote header styled, with no policy refusal in the
// page's console.
#include "mail/compose/composeSupport.h"

#include "common/hostileMail.h"
#include "common/httpCatcher.h"
#include "mail/compose/WriteMail.h"
#include "mail/compose/editorWebPage.h"

#include <QApplication>
#include <QPointer>
#include <QSqlField>
#include <QSqlRecord>
#include <QWebEngineView>

#include <sys/stat.h>

namespace {

// An upper limit for conditions that are polled; a wait ends as soon as its condition holds.
constexpr int pageWaitMs = 60000;
// A request that must not come cannot be polled for, so the tests wait this fixed time before they
// count connections.
constexpr int stragglerMs = 1500;
const QString anna = QStringLiteral("anna@example.org");

// Every field is declared as a string, whatever the variant holds. The value is set by name after
// the append, so names must be unique within the list.
QSqlRecord record(const QList<QPair<QString, QVariant>>& fields)
{
    QSqlRecord r;
    for (const auto& f : fields) {
        r.append(QSqlField(f.first, QVariant::String));
        r.setValue(f.first, f.second);
    }
    return r;
}

} // namespace

// Each test works on one window held in m_window, which cleanup() closes. The catcher is shared by
// the whole run, so tests compare its count with the one they noted at their start and not with
// zero.
class tst_EditorHostileMail : public QObject
{
    Q_OBJECT
    QTemporaryDir m_data;
    HttpCatcher m_catcher;
    // Turns null when the window is deleted, which is the sign cleanup() waits for.
    QPointer<WriteMail> m_window;

    // Gives null if the surface is no web view or its page is of another class. evaluate() does
    // not check for that, so a test has to verify page() once before it runs scripts.
    EditorWebPage* page() const
    {
        auto* view = qobject_cast<QWebEngineView*>(m_window->editorSurface()->widget());
        return view ? qobject_cast<EditorWebPage*>(view->page()) : nullptr;
    }

    // Makes the asynchronous script call look synchronous by running the event loop until the
    // callback arrives. After a timeout the result is an invalid QVariant, which reads as false, 0
    // or an empty string, so a polling caller simply tries again.
    QVariant evaluate(const QString& script)
    {
        QVariant result;
        bool done = false;
        page()->runJavaScript(script, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, pageWaitMs))
            qWarning("script gave no result");
        return result;
    }

    // Opens the window for the record and waits until the page shows text.
    void open(const QSqlRecord& source, int writeType, const QString& box, const QString& shown)
    {
        m_window = new WriteMail(source, writeType, box, anna);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QVERIFY(page());
        // The page loads on its own time, so both the script function and the editor element must
        // exist before the text is read. Otherwise the next script would fail on a null element.
        QTRY_VERIFY_WITH_TIMEOUT(evaluate(QStringLiteral("typeof window.setContent === 'function' && "
                                                         "!!document.getElementById('editor')"))
                                     .toBool(),
                                 pageWaitMs);
        // Every string contains the empty string, so an empty expected text passes here at once; a
        // window without source mail is opened that way.
        QTRY_VERIFY_WITH_TIMEOUT(evaluate(QStringLiteral("document.getElementById('editor').textContent"))
                                     .toString()
                                     .contains(shown),
                                 pageWaitMs);
    }

    // The catcher's own address is woven into the body, so a remote load by the page would show up
    // as a connection.
    QSqlRecord hostileRecord(const QString& box, const QString& mailId) const
    {
        return record({{"mailid", mailId},
                       {"boxtype", box},
                       {"sendercomplete", "Eve <eve@example.com>"},
                       {"receiver", anna},
                       {"subject", "Offer"},
                       {"date", "2024-03-01(Fri) 10:00:00"},
                       {"content", hostileMail::html(m_catcher.base())}});
    }

private slots:
    void initTestCase()
    {
        // A catcher that does not listen would count no connections, and the tests that expect
        // none would pass without proving anything.
        QVERIFY(m_catcher.listening());
        composeTest::useOneAccount(m_data, anna);
    }

    void cleanup()
    {
        if (m_window)
            m_window->close();
        // Closing leads to the window's deletion a little later. Waiting for it keeps a page of
        // one test from making requests while the next one counts.
        QTRY_VERIFY_WITH_TIMEOUT(!m_window, 10000);
    }

    // The user's pictures may be any file of the disk; what only looks like
    // a file never loads.
    void localLoads_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("allowed");
        const QString folder = appDataPath + QStringLiteral("/loads");
        QDir().mkpath(folder);
        QFile plain(folder + QStringLiteral("/shot.png"));
        QVERIFY(plain.open(QIODevice::WriteOnly) && plain.write("png") == 3);
        plain.close();
        // The name ends in .png but leads to a device, so the gate has to judge the target of the
        // link and not its name.
        QFile::link(QStringLiteral("/dev/zero"), folder + QStringLiteral("/zero.png"));
        const QByteArray fifo = QFile::encodeName(folder + QStringLiteral("/pipe.png"));
        // Opening a pipe that nobody writes to can block the reader, which is why a pipe counts as
        // no picture even inside the user's own folder.
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        QTest::newRow("a picture of the user") << folder + "/shot.png" << true;
        // A missing file is allowed, so the gate refuses by kind of file and does not demand that
        // the file exists.
        QTest::newRow("a picture not there (yet)") << folder + "/later.png" << true;
        QTest::newRow("/dev/zero") << "/dev/zero" << false;
        QTest::newRow("/dev/urandom") << "/dev/urandom" << false;
        QTest::newRow("a process's view") << "/proc/self/environ" << false;
        QTest::newRow("a kernel view") << "/sys/kernel/notes" << false;
        QTest::newRow("a link to a device") << folder + "/zero.png" << false;
        QTest::newRow("a pipe") << folder + "/pipe.png" << false;
        QTest::newRow("a folder") << folder << false;
    }

    void localLoads()
    {
        QFETCH(QString, path);
        QFETCH(bool, allowed);
        // The gate's rule is asked directly, without a window. m_window stays null, and cleanup()
        // has nothing to close.
        QCOMPARE(EditorRequestGate::allowed(QUrl::fromLocalFile(path), true, QUrl()), allowed);
    }

    void quotedHostileMailLoadsOnlyItsPart_data()
    {
        QTest::addColumn<int>("writeType");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("mailId");
        QTest::newRow("reply") << 1 << mailboxInbox << "INBOX-uid-1";
        QTest::newRow("reply to all") << 2 << mailboxInbox << "INBOX-uid-1";
        QTest::newRow("forward") << 3 << mailboxInbox << "INBOX-uid-1";
        // A draft is re-edited as it is instead of being quoted, so this row takes another way
        // into the editor with the same hostile body.
        QTest::newRow("re-edit of the server's draft") << 4 << mailboxDrafts << "Drafts-uid-9";
    }

    void quotedHostileMailLoadsOnlyItsPart()
    {
        QFETCH(int, writeType);
        QFETCH(QString, box);
        QFETCH(QString, mailId);
        // Noted before the window opens, so that requests made during the page's first load count
        // as well.
        const int before = m_catcher.connections();
        open(hostileRecord(box, mailId), writeType, box, QStringLiteral("hostile mail"));
        // The stored part loads (so a load shows), and it is the only
        // picture of the disk left.
        QTRY_VERIFY_WITH_TIMEOUT(
            evaluate(QStringLiteral("(function () { var i = document.querySelector('#editor img[src$=\"-a-part.png\"]');"
                                    " return i ? i.naturalWidth : 0; })()"))
                    .toInt()
                > 0,
            pageWaitMs);
        // The selector takes pictures that still have a src; those whose source was removed do not
        // count. A NodeList has no filter method, hence the call borrowed from Array.
        QCOMPARE(evaluate(QStringLiteral("Array.prototype.filter.call(document.querySelectorAll('#editor img[src]'),"
                                         " function (i) { return !/-a-part\\.png$/.test(i.getAttribute('src')); })"
                                         ".length"))
                     .toInt(),
                 0);
        QTest::qWait(stragglerMs);
        QVERIFY2(m_catcher.connections() == before, qPrintable(m_catcher.heard()));
    }

    // Without the cleaner, the page's policy and gate hold on their own.
    void thePageAloneMakesNoRequestAndReadsNoDevice()
    {
        const int before = m_catcher.connections();
        open(QSqlRecord(), 0, QString(), QString());
        // The spy must exist before the content is set, or refusals signalled during the load
        // would be lost.
        QSignalSpy refused(page()->requestGate(), &EditorRequestGate::signalLoadRefused);
        // The body goes to the page directly here and does not pass through a source record.
        m_window->setContent(hostileMail::html(m_catcher.base()));
        // Each spy entry is the argument list of one signal, with the refused address first.
        auto refusedHas = [&refused](const QString& url) {
            for (const QList<QVariant>& r : qAsConst(refused))
                if (r.first().toUrl().toString() == url)
                    return true;
            return false;
        };
        // Waiting for both refusals proves that the page really tried to load the body. Without
        // this, a page that ignored the content would also leave the catcher quiet.
        QTRY_VERIFY_WITH_TIMEOUT(refusedHas(QStringLiteral("file:///dev/zero")), pageWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(refusedHas(QStringLiteral("file:///dev/urandom")), pageWaitMs);
        QTest::qWait(stragglerMs);
        QVERIFY2(m_catcher.connections() == before, qPrintable(m_catcher.heard()));
    }

    void replyShowsTheMailsStyles()
    {
        // One style attribute mixes a plain colour with a background that loads. The colour must
        // survive, so declarations are judged one by one.
        const QSqlRecord source = record({{"mailid", "INBOX-uid-2"},
                                          {"boxtype", mailboxInbox},
                                          {"sendercomplete", "Bo <bo@example.com>"},
                                          {"receiver", anna},
                                          {"subject", "Styled"},
                                          {"date", "2024-03-01(Fri) 10:00:00"},
                                          {"content", "<p id=\"styled\" style=\"color:rgb(1, 2, 3);"
                                                      "background:url(http://127.0.0.1:9/x)\">styled text</p>"
                                                      "<p style=\"font-weight:bold\">bold</p>"}});
        m_window = new WriteMail(source, 1, mailboxInbox, anna);
        QVERIFY(page());
        // open() is not used here because the spy has to be attached between building and showing
        // the window, early enough to hear messages from the page's own load.
        QSignalSpy console(page(), &EditorWebPage::signalConsoleMessage);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QTRY_VERIFY_WITH_TIMEOUT(evaluate(QStringLiteral("document.getElementById('editor') ? "
                                                         "document.getElementById('editor').textContent : ''"))
                                     .toString()
                                     .contains(QLatin1String("styled text")),
                                 pageWaitMs);
        // Reads the computed style, so a declaration that the page's policy had blocked would show
        // its default value. A selector without a match gives "missing", which keeps the two
        // failures apart.
        auto style = [this](const QString& selector, const QString& property) {
            return evaluate(QStringLiteral("(function () { var e = document.querySelector('%1');"
                                           " return e ? getComputedStyle(e)['%2'] : 'missing'; })()")
                                .arg(selector, property))
                .toString();
        };
        // The program's quote header and the mail's kept declarations apply.
        QCOMPARE(style(QStringLiteral("#editor blockquote"), QStringLiteral("marginLeft")), QStringLiteral("3px"));
        // Computed colours come back as decimal rgb: #efefef is 14 * 16 + 15 = 239 in each
        // channel.
        QCOMPARE(style(QStringLiteral("#editor blockquote div[style*=\"efefef\"]"), QStringLiteral("backgroundColor")),
                 QStringLiteral("rgb(239, 239, 239)"));
        // The mail's body follows the quote header as a sibling, so "~ p" finds its first
        // paragraph and "~ p ~ p" its second.
        QCOMPARE(style(QStringLiteral("#editor blockquote ~ p"), QStringLiteral("color")),
                 QStringLiteral("rgb(1, 2, 3)"));
        // The browser reports the keyword bold as the number 700.
        QCOMPARE(style(QStringLiteral("#editor blockquote ~ p ~ p"), QStringLiteral("fontWeight")),
                 QStringLiteral("700"));
        // Round trip through the page: no refusal was logged.
        m_window->getPlainTxt();
        QTRY_VERIFY_WITH_TIMEOUT(!evaluate(QStringLiteral("1")).isNull(), pageWaitMs);
        for (const QList<QVariant>& m : qAsConst(console))
            QVERIFY2(!m.first().toString().contains(QLatin1String("Content Security Policy")),
                     qPrintable(m.first().toString()));
    }
};

// Written out instead of using QTEST_MAIN, because Qt WebEngine needs shared OpenGL contexts and
// the attribute has to be set before the application object is created.
int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    tst_EditorHostileMail test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_editorHostileMail.moc"
