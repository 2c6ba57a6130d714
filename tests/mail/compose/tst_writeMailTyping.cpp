// Keys typed into a shown compose window with its real editor page (on a
// virtual X display), sent as the window system sends them: through the
// window, to whatever has the keyboard focus after a click. A click into
// the empty part of a recipient field and typing at once, and a click into
// the editor before and after its page is ready, put every key where the
// user typed it.

#include "composeSupport.h"

#include "mail/compose/WriteMail.h"
#include "mail/compose/editorWebPage.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QWebEngineView>
#include <QWindow>

namespace {

constexpr int pageWaitMs = 60000;   // a cold web engine on a loaded CI box

// A click at a point of a widget, delivered through its window.
void clickAt(QWidget* widget, const QPoint& at)
{
    QWidget* top = widget->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, widget->mapTo(top, at));
}

// One key event pair per character, through the window.
void typeInto(QWidget* window, const QString& text)
{
    for (const QChar c : text)
        QTest::keyClick(window->windowHandle(), c.toLatin1());
}

} // namespace

class tst_WriteMailTyping : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void firstKeyInAnEmptyToField_data();
    void firstKeyInAnEmptyToField();
    void keysRightAfterClickingIntoTheEditor_data();
    void keysRightAfterClickingIntoTheEditor();

private:
    WriteMail* shownWindow();
    QString pageText(WriteMail* w);
    QWidget* editor(WriteMail* w) const { return w->editorSurface()->widget(); }

    QTemporaryDir data;
    QPointer<WriteMail> window;
};

void tst_WriteMailTyping::initTestCase()
{
    currentLanguage = QStringLiteral("lang_EN");
    QVERIFY(data.isValid());
    appDataPath = data.path();
    QDir(appDataPath).mkpath(QStringLiteral("Accounts"));
    composeTest::writeAccounts({{QStringLiteral("anna@example.org"), QStringLiteral("-- Anna")}});
    composeTest::giveKeys(QStringLiteral("anna@example.org"));
}

void tst_WriteMailTyping::cleanup()
{
    delete window.data();
}

WriteMail* tst_WriteMailTyping::shownWindow()
{
    window = new WriteMail(QSqlRecord(), 0, QString(), QStringLiteral("anna@example.org"));
    window->show();
    window->activateWindow();
    return window;
}

QString tst_WriteMailTyping::pageText(WriteMail* w)
{
    QString text;
    bool answered = false;
    const QMetaObject::Connection c = connect(w, &WriteMail::signalPlainTextAnswered, this, [&](const QString& t) {
        text = t;
        answered = true;
    });
    w->getPlainTxt();
    if (!QTest::qWaitFor([&answered] { return answered; }, pageWaitMs))
        qWarning("the page gave no text");
    disconnect(c);
    return text;
}

void tst_WriteMailTyping::firstKeyInAnEmptyToField_data()
{
    // Where in the field the user clicks: the empty part right of the entry
    // line (which looks the same), or the entry line itself.
    QTest::addColumn<bool>("onTheLine");
    QTest::newRow("empty part of the field") << false;
    QTest::newRow("on the entry line") << true;
}

void tst_WriteMailTyping::firstKeyInAnEmptyToField()
{
    QFETCH(bool, onTheLine);
    WriteMail* w = shownWindow();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    auto* list = w->findChild<QListWidget*>(QStringLiteral("listWidgetReceiver"));
    auto* to = w->findChild<QLineEdit*>(QStringLiteral("lineEditReceiver"));
    auto* subject = w->findChild<QLineEdit*>(QStringLiteral("lineEditNewMessageSubject"));
    // The focus is elsewhere first, as after typing the subject.
    clickAt(subject, QPoint(10, subject->height() / 2));
    QTRY_VERIFY(subject->hasFocus());
    const QPoint at = onTheLine ? to->mapTo(list->viewport(), QPoint(5, to->height() / 2))
                                : QPoint(list->viewport()->width() - 20, list->viewport()->height() / 2);
    QVERIFY(onTheLine || !to->geometry().contains(to->parentWidget()->mapFrom(list->viewport(), at)));
    clickAt(list->viewport(), at);
    typeInto(w, QStringLiteral("bob@example.org"));
    QCOMPARE(to->text(), QStringLiteral("bob@example.org"));
    QVERIFY(subject->text().isEmpty());
    // A separator still makes the chip.
    QTest::keyClick(w->windowHandle(), Qt::Key_Semicolon);
    QCOMPARE(WriteMail::getAddressesOfList(list), QStringList{QStringLiteral("bob@example.org")});
    QVERIFY(to->text().isEmpty());
}

void tst_WriteMailTyping::keysRightAfterClickingIntoTheEditor_data()
{
    QTest::addColumn<bool>("beforeThePageIsReady");
    QTest::newRow("while the page loads") << true;
    QTest::newRow("page ready, focus in the subject") << false;
}

void tst_WriteMailTyping::keysRightAfterClickingIntoTheEditor()
{
    QFETCH(bool, beforeThePageIsReady);
    WriteMail* w = shownWindow();
    auto* subject = w->findChild<QLineEdit*>(QStringLiteral("lineEditNewMessageSubject"));
    if (!beforeThePageIsReady) {
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTRY_VERIFY_WITH_TIMEOUT(w->isEditorReady(), pageWaitMs);
        clickAt(subject, QPoint(10, subject->height() / 2));
        QTRY_VERIFY(subject->hasFocus());
        typeInto(w, QStringLiteral("Plans"));
    } else {
        // Nothing has run the event loop long enough for the page to load.
        QVERIFY(!w->isEditorReady());
    }
    // Into the middle of the editor, and the keys at once.
    clickAt(editor(w), QPoint(editor(w)->width() / 2, editor(w)->height() / 2));
    typeInto(w, QStringLiteral("typed at once"));
    if (beforeThePageIsReady)
        QVERIFY2(!w->isEditorReady(), "the page was ready before the keys: the early case was not tried");
    QTRY_VERIFY_WITH_TIMEOUT(w->isEditorReady(), pageWaitMs);
    // Nothing reached the subject, and the page holds the keys with the
    // content the window gave it.
    QCOMPARE(subject->text(), beforeThePageIsReady ? QString() : QStringLiteral("Plans"));
    QTRY_VERIFY_WITH_TIMEOUT(pageText(w).contains(QStringLiteral("typed at once")), pageWaitMs);
    const QString text = pageText(w);
    QVERIFY2(text.contains(QStringLiteral("-- Anna")), qPrintable(text));
    // Typing goes on in the editor.
    typeInto(w, QStringLiteral(" and more"));
    QTRY_VERIFY_WITH_TIMEOUT(pageText(w).contains(QStringLiteral("and more")), pageWaitMs);
    QCOMPARE(subject->text(), beforeThePageIsReady ? QString() : QStringLiteral("Plans"));
}

QTEST_MAIN(tst_WriteMailTyping)
#include "tst_writeMailTyping.moc"
