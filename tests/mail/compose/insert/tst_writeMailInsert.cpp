// Links and pictures of the compose window offscreen, with a surface that
// records the scripts: the link dialog (OK, empty, cancel, several open,
// shake), the picture tags by width, and picture sources that survive any
// file name into the built message.

#include "mail/compose/fields/fieldsSupport.h"

#include "mail/compose/HyperlinkInput.h"
#include "mail/message/MimeParse.h"
#include "mail/compose/WriteMail.h"
#include "mail/message/outgoingMessage.h"
#include "public/scriptLiteral.h"
#include "public/timerSource.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace {

const QString anna = QStringLiteral("anna@example.org");

// Searches all top-level widgets, so dialogs of every window turn up together. Qt promises no
// order for that list: with several dialogs open, compare the lists before and after, as openFor()
// does, rather than relying on an index.
QList<HyperlinkInput*> openLinkDialogs()
{
    QList<HyperlinkInput*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<HyperlinkInput*>(w))
            found << d;
    return found;
}

// Expected scripts pass through scriptCall() as well, so the tests spell out the HTML alone and
// compare whole calls. How scriptCall() quotes a string is not checked independently here.
QString insertCall(const QString& html)
{
    return scriptCall(QStringLiteral("insertHtml"), {html});
}

// Timers of the dialogs by their delay, run when the test says.
class RecordingTimers : public TimerSource
{
public:
    // Nothing is started: the delay is noted for the test to compare and the callback waits for
    // runAll(). The context is held weakly because its object may be deleted before then.
    void singleShot(int ms, QObject* context, std::function<void()> fn) override
    {
        delays << ms;
        pending << qMakePair(QPointer<QObject>(context), fn);
    }
    void runAll()
    {
        // The list is copied and emptied before the first callback runs. A callback that asks for
        // another timer then adds it to the next round instead of changing the list being walked.
        const auto due = pending;
        pending.clear();
        for (const auto& p : due)
            if (p.first)
                p.second();
    }
    QList<int> delays;
    QList<QPair<QPointer<QObject>, std::function<void()>>> pending;
};

// A failed check in here returns from this helper alone; the calling test carries on with the
// failure recorded. The format is given as PNG, so a path ending in .jpg or .bmp still receives
// PNG data.
void writePicture(const QString& path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(30, 120, 200));
    QVERIFY(image.save(path, "PNG"));
}

} // namespace

class tst_WriteMailInsert : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void linkDialogStartsWithTheScheme();
    void linkDialog_data();
    void linkDialog();
    void linkDialogCancelAndCloseInsertNothing_data();
    void linkDialogCancelAndCloseInsertNothing();
    void everyDialogInsertsIntoItsWindow();
    void linkDialogShakesWhenLeftAndStaysOpen();

    void pictureTags_data();
    void pictureTags();
    void pictureButtonInsertsInChosenOrder();
    void pictureSources_data();
    void pictureSources();
    void pictureWithQuoteAndSpaceReachesTheMessage();


private:
    WriteMail* open();
    // The cast holds because initTestCase() installs a factory that makes this type of surface. A
    // window created before that would break it.
    fieldsTest::SilentSurface* surface(WriteMail* w) const
    {
        return static_cast<fieldsTest::SilentSurface*>(w->editorSurface());
    }

    // One folder serves all tests and rows, so files stay behind between them. Tests that reuse a
    // name have to replace the file.
    QTemporaryDir data;
    // Weak pointers, since a test may delete a window itself; cleanup() then deletes null, which
    // does nothing.
    QList<QPointer<WriteMail>> windows;
};

void tst_WriteMailInsert::initTestCase()
{
    composeTest::useOneAccount(data, anna);
    // A failed check inside the helper leaves only the helper, so the result has to be asked for
    // here.
    if (QTest::currentTestFailed())
        return;
    EditorSurface::setFactoryForTests([](QWidget* parent) { return new fieldsTest::SilentSurface(parent); });
}

// Runs after failed tests too, so a dialog left behind cannot be mistaken for the next row's,
// which is taken as the first one found. The timer source is dropped early: a test's
// RecordingTimers lives on its stack and is already gone by now.
void tst_WriteMailInsert::cleanup()
{
    WriteMail::setPictureChooserForTests({});
    TimerSource::setInstance(nullptr);
    for (HyperlinkInput* d : openLinkDialogs())
        delete d;
    for (const QPointer<WriteMail>& w : windows)
        delete w.data();
    windows.clear();
    fieldsTest::settle();
}

// The fixed size puts the editor's width between 300 and 2000 pixels, which the picture rows count
// on and pictureTags() checks.
WriteMail* tst_WriteMailInsert::open()
{
    auto* w = new WriteMail(QSqlRecord(), 0, QString(), anna);
    windows << w;
    w->resize(1000, 700);
    w->show();
    fieldsTest::settle();
    // Scripts run while the window starts are dropped, so a test sees just what it caused. This
    // has to come after settle(), or late startup scripts would be counted.
    surface(w)->scripts.clear();
    return w;
}

void tst_WriteMailInsert::linkDialogStartsWithTheScheme()
{
    WriteMail* w = open();
    w->slotShowHyperLinkForm();
    const QList<HyperlinkInput*> dialogs = openLinkDialogs();
    QCOMPARE(dialogs.size(), 1);
    HyperlinkInput* d = dialogs.first();
    QVERIFY(d->isVisible());
    // The tests depend on this: the slot returns while the dialog is still open, and several
    // dialogs can be open at once.
    QVERIFY(!d->isModal());
    QVERIFY(d->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(d->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(d->findChild<QLineEdit*>(QStringLiteral("lineEditHyperlink"))->text(), QStringLiteral("http://"));
    QCOMPARE(d->size(), QSize(329, 218));
}

void tst_WriteMailInsert::linkDialog_data()
{
    QTest::addColumn<QString>("typed");
    // Holds one script, or none where confirming must insert nothing. The length also serves as
    // the expected number of link signals.
    QTest::addColumn<QStringList>("scripts");

    // The scheme alone counts as an answer; only an empty field is treated as no link.
    QTest::newRow("untouched scheme") << QStringLiteral("http://")
                                      << QStringList{insertCall(QStringLiteral("<a href=\"http://\">http://</a>"))};
    QTest::newRow("bare host, no scheme added")
        << QStringLiteral("example.org")
        << QStringList{insertCall(QStringLiteral("<a href=\"example.org\">example.org</a>"))};
    // The quote stays in the address: escaped for the attribute, it cannot
    // end the tag or add one.
    QTest::newRow("double quote and markup")
        << QStringLiteral("https://x.test/?q=\"a\"&b=<i>")
        << QStringList{insertCall(QStringLiteral("<a href=\"https://x.test/?q=&quot;a&quot;&amp;b=&lt;i&gt;\">"
                                                 "https://x.test/?q=&quot;a&quot;&amp;b=&lt;i&gt;</a>"))};
    QTest::newRow("quote that would end the script string")
        << QStringLiteral("http://a.test/\\\");alert(1)//")
        << QStringList{insertCall(QStringLiteral("<a href=\"http://a.test/\\&quot;);alert(1)//\">"
                                                 "http://a.test/\\&quot;);alert(1)//</a>"))};
    // OK on an empty field must behave like a cancel: no signal, no script, and a rejected result.
    QTest::newRow("empty") << QString() << QStringList();
}

void tst_WriteMailInsert::linkDialog()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, scripts);
    WriteMail* w = open();
    w->slotShowHyperLinkForm();
    // value(0) yields null for an empty list, so a missing dialog fails the next check instead of
    // crashing. The weak pointer later shows whether the dialog was deleted.
    QPointer<HyperlinkInput> d = openLinkDialogs().value(0);
    QVERIFY(d);
    QSignalSpy sent(d.data(), &HyperlinkInput::signalHyperLinkURL);
    QSignalSpy finished(d.data(), &QDialog::finished);
    d->findChild<QLineEdit*>(QStringLiteral("lineEditHyperlink"))->setText(typed);
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("pushButtonOk")), Qt::LeftButton);

    QCOMPARE(sent.count(), scripts.size());
    // The signal carries the text exactly as typed. Escaping happens afterwards on the window's
    // side, as the script comparison below shows.
    if (!scripts.isEmpty())
        QCOMPARE(sent.first().first().toString(), typed);
    QCOMPARE(finished.count(), 1);
    // finished() carries an int, so the chosen enum value is converted to match. One script
    // expects Accepted, an empty list expects Rejected.
    QCOMPARE(finished.first().first().toInt(), int(scripts.isEmpty() ? QDialog::Rejected : QDialog::Accepted));
    QCOMPARE(surface(w)->scripts, scripts);
    // Pending events have to run before the check, because the deletion may be deferred past the
    // click.
    fieldsTest::settle();
    QVERIFY2(!d, "the dialog is deleted once it closed");
}

void tst_WriteMailInsert::linkDialogCancelAndCloseInsertNothing_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("cancel") << QStringLiteral("pushButtonCancel");
    QTest::newRow("close") << QStringLiteral("pushButtonClose");
}

void tst_WriteMailInsert::linkDialogCancelAndCloseInsertNothing()
{
    QFETCH(QString, button);
    WriteMail* w = open();
    w->slotShowHyperLinkForm();
    QPointer<HyperlinkInput> d = openLinkDialogs().value(0);
    QVERIFY(d);
    QSignalSpy sent(d.data(), &HyperlinkInput::signalHyperLinkURL);
    // A real address is typed first; with an empty field the test would pass even if these buttons
    // confirmed the dialog.
    d->findChild<QLineEdit*>(QStringLiteral("lineEditHyperlink"))->setText(QStringLiteral("https://kept.test/"));
    QTest::mouseClick(d->findChild<QPushButton*>(button), Qt::LeftButton);
    fieldsTest::settle();
    QVERIFY(!d);
    // The spy keeps its own list of signals, so it can still be read after the dialog is gone.
    QCOMPARE(sent.count(), 0);
    QVERIFY(surface(w)->scripts.isEmpty());
}

void tst_WriteMailInsert::everyDialogInsertsIntoItsWindow()
{
    WriteMail* first = open();
    WriteMail* second = open();
    // Finds the new dialog as the one missing from the list taken before the call. Returns null if
    // none appeared; the cast there gives both returns the same type, which the lambda needs.
    auto openFor = [](WriteMail* w) {
        const QList<HyperlinkInput*> before = openLinkDialogs();
        w->slotShowHyperLinkForm();
        for (HyperlinkInput* d : openLinkDialogs())
            if (!before.contains(d))
                return d;
        return static_cast<HyperlinkInput*>(nullptr);
    };
    auto confirm = [](HyperlinkInput* d, const QString& link) {
        d->findChild<QLineEdit*>(QStringLiteral("lineEditHyperlink"))->setText(link);
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("pushButtonOk")), Qt::LeftButton);
    };
    HyperlinkInput* one = openFor(first);
    HyperlinkInput* two = openFor(first);
    HyperlinkInput* three = openFor(second);
    QVERIFY(one && two && three);
    QCOMPARE(openLinkDialogs().size(), 3);

    // Answered out of order; each link goes to the window that opened its
    // dialog.
    confirm(three, QStringLiteral("https://three.test/"));
    confirm(one, QStringLiteral("https://one.test/"));
    confirm(two, QStringLiteral("https://two.test/"));
    // One arg() call fills both %1 markers. The three addresses hold no character that needs
    // escaping, so they can go in as they are.
    auto link = [](const QString& url) { return insertCall(QStringLiteral("<a href=\"%1\">%1</a>").arg(url)); };
    // The order is that of the answers, one before two, and the link confirmed earlier for the
    // second window must not show up here.
    QCOMPARE(surface(first)->scripts,
             (QStringList{link(QStringLiteral("https://one.test/")), link(QStringLiteral("https://two.test/"))}));
    QCOMPARE(surface(second)->scripts, QStringList{link(QStringLiteral("https://three.test/"))});

    // A dialog left open goes with its window.
    QPointer<HyperlinkInput> left = openFor(first);
    QVERIFY(left);
    // The entry in windows turns null with this delete, so cleanup() does not delete the window
    // again.
    delete first;
    fieldsTest::settle();
    QVERIFY(!left);
}

void tst_WriteMailInsert::linkDialogShakesWhenLeftAndStaysOpen()
{
    RecordingTimers timers;
    // Set before the window and dialog exist, so the delay list compared below covers every timer
    // requested from this source since then.
    TimerSource::setInstance(&timers);
    WriteMail* w = open();
    w->slotShowHyperLinkForm();
    QPointer<HyperlinkInput> d = openLinkDialogs().value(0);
    QVERIFY(d);
    d->move(200, 150);
    fieldsTest::settle();
    // Read back instead of taken as 200,150, so the test holds wherever the platform really puts
    // the dialog.
    const QPoint home = d->pos();

    QEvent deactivate(QEvent::WindowDeactivate);
    // Sent straight to the dialog, so no real change of focus is needed. The shake must come from
    // a single request of 100 ms.
    QApplication::sendEvent(d.data(), &deactivate);
    QCOMPARE(timers.delays, QList<int>{100});

    // Every move of the shake, as the dialog's position changes.
    QList<QPoint> moves;
    class MoveRecorder : public QObject
    {
    public:
        explicit MoveRecorder(QList<QPoint>* out) : out(out) {}
        // Qt delivers a move event after the position has changed, so pos() is already the new
        // place. Returning false lets the dialog handle the event as usual. The cast is valid
        // because the filter is installed on a widget.
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Move)
                *out << static_cast<QWidget*>(o)->pos();
            return false;
        }
        QList<QPoint>* out;
    } recorder(&moves);
    d->installEventFilter(&recorder);
    // A single round has to be enough: the dialog must be back at its starting point without
    // further timers being run.
    timers.runAll();
    fieldsTest::settle();
    d->removeEventFilter(&recorder);

    QVERIFY(d);
    QVERIFY(d->isVisible());
    QCOMPARE(d->pos(), home);
    // Both ends of the shake are required. From 200,150 these are 203,153 and 197,147. The message
    // gives the number of recorded moves, which tells a missing shake from one of another size.
    QVERIFY2(moves.contains(home + QPoint(3, 3)) && moves.contains(home - QPoint(3, 3)),
             qPrintable(QStringLiteral("%1 moves").arg(moves.size())));
}

void tst_WriteMailInsert::pictureTags_data()
{
    QTest::addColumn<int>("widthLessEditor");  // picture width minus the editor's; 0 = as wide
    // Zero hands over to widthLessEditor, and a negative value writes a text file under the
    // picture's name.
    QTest::addColumn<int>("fixedWidth");       // > 0: this width whatever the editor's
    QTest::addColumn<bool>("wide");

    QTest::newRow("300 pixels") << 0 << 300 << false;
    QTest::newRow("2000 pixels") << 0 << 2000 << true;
    // This row and the next pin the limit. With an editor 800 pixels wide, 799 gives a plain tag
    // and 800 already gives width="100%".
    QTest::newRow("one pixel narrower than the editor") << -1 << 0 << false;
    QTest::newRow("exactly as wide as the editor") << 0 << 0 << true;
    // A file that cannot be read as a picture still gets a tag, without a width.
    QTest::newRow("not a picture") << 0 << -1 << false;
}

void tst_WriteMailInsert::pictureTags()
{
    QFETCH(int, widthLessEditor);
    QFETCH(int, fixedWidth);
    QFETCH(bool, wide);
    WriteMail* w = open();
    const int editorWidth = surface(w)->view->width();
    // Without this the fixed rows would prove nothing: 300 has to be narrower than the editor and
    // 2000 wider.
    QVERIFY(editorWidth > 300 && editorWidth < 2000);

    const QString path = data.filePath(QStringLiteral("picture.png"));
    // Rows share this file name; removing it keeps a picture from an earlier row out of this one.
    QFile::remove(path);
    if (fixedWidth < 0) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a picture at all");
    } else {
        writePicture(path, fixedWidth > 0 ? fixedWidth : editorWidth + widthLessEditor, 40);
    }
    const QString src = QStringLiteral("file://") + data.path() + QStringLiteral("/picture.png");
    // arg() replaces %1 alone: the percent sign in 100% is followed by a quote, not a digit, and
    // stays.
    const QString expected = wide ? QStringLiteral("<img src=\"%1\" width=\"100%\"/>").arg(src)
                                  : QStringLiteral("<img src=\"%1\"/>").arg(src);
    QCOMPARE(w->getImageHtml(path), expected);
}

void tst_WriteMailInsert::pictureButtonInsertsInChosenOrder()
{
    WriteMail* w = open();
    const int editorWidth = surface(w)->view->width();
    const QString a = data.filePath(QStringLiteral("a.png"));
    const QString b = data.filePath(QStringLiteral("b.jpg"));
    const QString c = data.filePath(QStringLiteral("c.bmp"));
    writePicture(a, 10, 10);
    writePicture(b, editorWidth + 400, 10);
    writePicture(c, 20, 10);
    int asked = 0;
    // The answer is neither alphabetical nor by size, so any sorting would show. A wrong parent
    // gets an empty list and fails the script comparison. The lambda refers to locals, so it must
    // be replaced before another test can click the button.
    WriteMail::setPictureChooserForTests([&](QWidget* parent) {
        ++asked;
        return parent == w ? QStringList{b, a, c} : QStringList();
    });
    QTest::mouseClick(w->findChild<QToolButton*>(QStringLiteral("toolButtonNewMessageInsertPic")), Qt::LeftButton);
    QCOMPARE(asked, 1);
    const QString dir = QStringLiteral("file://") + data.path();
    // Each picture becomes its own script. b.jpg holds PNG data, so its width="100%" also shows
    // that the size is found when the suffix names another format.
    QCOMPARE(surface(w)->scripts,
             (QStringList{insertCall(QStringLiteral("<img src=\"%1/b.jpg\" width=\"100%\"/>").arg(dir)),
                          insertCall(QStringLiteral("<img src=\"%1/a.png\"/>").arg(dir)),
                          insertCall(QStringLiteral("<img src=\"%1/c.bmp\"/>").arg(dir))}));

    // Nothing chosen: nothing happens.
    surface(w)->scripts.clear();
    WriteMail::setPictureChooserForTests([](QWidget*) { return QStringList(); });
    QTest::mouseClick(w->findChild<QToolButton*>(QStringLiteral("toolButtonNewMessageInsertPic")), Qt::LeftButton);
    QVERIFY(surface(w)->scripts.isEmpty());
}

void tst_WriteMailInsert::pictureSources_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("quote and space") << QStringLiteral("my \"best\" shot.png");
    QTest::newRow("apostrophe and ampersand") << QStringLiteral("Tom's & Jerry's.png");
    QTest::newRow("percent, hash, question mark") << QStringLiteral("100% #1?.png");
    QTest::newRow("angle brackets") << QStringLiteral("<b>bold</b>.png");
    QTest::newRow("Chinese") << QStringLiteral("截图 一.png");
    QTest::newRow("semicolon and equals") << QStringLiteral("a;b=c.png");
}

// The source carries nothing the markup, the page's serialiser or the
// builder's scan (which ends at the next double quote) could take apart,
// and reads back as the same file.
void tst_WriteMailInsert::pictureSources()
{
    QFETCH(QString, name);
    // Neither the folder nor the file is created, so the address and the content id have to come
    // from the path text alone.
    const QString path = data.filePath(QStringLiteral("odd names/") + name);
    const QString url = WriteMail::localPictureUrl(path);
    QVERIFY(url.startsWith(QLatin1String("file:///")));
    for (const QChar bad : QStringLiteral("\"' <>&\\"))
        QVERIFY2(!url.contains(bad), qPrintable(url));
    // Leaves the visible ASCII characters, 0x21 to 0x7e. The Chinese name therefore has to arrive
    // encoded.
    for (const QChar c : url)
        QVERIFY2(c.unicode() > 0x20 && c.unicode() < 0x7f, qPrintable(url));
    // Catches what the character checks allow. In "100% #1?.png" a bare # or ? would cut the path
    // short, and a bare percent sign could be read as the start of an escape.
    QCOMPARE(QUrl(url).toLocalFile(), path);

    QString html = QStringLiteral("<p>a</p><img src=\"%1\"/><p>b</p>").arg(url);
    // The call rewrites html in place and returns the files it found. The comparison after it
    // shows that the text around the picture is left alone.
    QCOMPARE(outgoing::convertLocalImagesToCid(html), QStringList{path});
    QCOMPARE(html, QStringLiteral("<p>a</p><img src=\"cid:%1\"/><p>b</p>").arg(outgoing::contentIdForPath(path)));
}

void tst_WriteMailInsert::pictureWithQuoteAndSpaceReachesTheMessage()
{
    WriteMail* w = open();
    QDir(data.path()).mkpath(QStringLiteral("holiday pictures"));
    const QString path = data.filePath(QStringLiteral("holiday pictures/the \"beach\" at noon.png"));
    // Unlike in pictureSources(), the file has to exist here, because its bytes are to end up in
    // the message.
    writePicture(path, 12, 8);
    QFile picture(path);
    QVERIFY(picture.open(QIODevice::ReadOnly));
    const QByteArray bytes = picture.readAll();

    OutgoingMail mail;
    mail.account = anna;
    mail.to = QStringList{QStringLiteral("omar@example.net")};
    mail.subject = QStringLiteral("Beach");
    mail.plainText = QStringLiteral("see the picture");
    mail.html = QStringLiteral("<p>see the picture</p>") + w->getImageHtml(path);
    mail.sendId = QStringLiteral("20261226200000001");
    mail.messageIdDomain = QStringLiteral("example.org");
    const QString out = data.filePath(QStringLiteral("beach.eml"));
    const OutgoingBuildResult result = outgoing::writeMailFile(mail, out);
    QVERIFY2(result.ok, qPrintable(result.errorText));

    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray raw = file.readAll();
    const QByteArray cid = outgoing::contentIdForPath(path).toLatin1();
    QCOMPARE(raw.count("Content-ID:"), 1);
    QVERIFY(raw.contains("Content-ID: <" + cid + ">"));
    QVERIFY(!raw.contains("file://"));

    // Read back: the HTML refers to the part by its id, and the part holds
    // the picture's bytes.
    mail_message parsed;
    resetMailMessageForReceive(parsed, QStringLiteral("m1"));
    MimeParse parser;
    parser.dismemberMime(anna, raw, parsed);
    // The searched text stops at "holiday", before the space, so it matches whether or not the
    // space is encoded. Just the original picture's location is ruled out.
    QVERIFY2(!parsed.qstrMailContent.contains(QLatin1String("src=\"file:///") + data.path() + "/holiday"),
             qPrintable(parsed.qstrMailContent));
    const int at = raw.indexOf("Content-ID: <" + cid + ">");
    // indexOf() gives -1 when no blank line follows, which makes this 3; the check for more than 4
    // below catches that.
    const int bodyStart = raw.indexOf("\r\n\r\n", at) + 4;
    const int bodyEnd = raw.indexOf("\r\n--", bodyStart);
    QVERIFY(bodyStart > 4 && bodyEnd > bodyStart);
    // fromBase64() skips characters outside its alphabet, so the line breaks of the encoded body
    // need no removing.
    QCOMPARE(QByteArray::fromBase64(raw.mid(bodyStart, bodyEnd - bodyStart)), bytes);
}

QTEST_MAIN(tst_WriteMailInsert)
#include "tst_writeMailInsert.moc"
