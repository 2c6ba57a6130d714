// The message box: buttons and focus, the signals of its modes, modal and
// modeless runs with self-deletion, the remembered "Forever" check box in
// config.ini, the kind icons from the skin, dragging, and deletion by a
// receiver while the box is still inside its own slot.

#include "widgetTestSupport.h"

#include "public/MsgBox.h"
#include "public/constants.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

namespace {

// Finds a child at any depth by object name and type. A name that exists on a widget of another
// type counts as missing too. A miss ends the whole test program through qFatal, so callers use
// the result without a null check.
template <typename T>
T* part(QWidget* box, const char* name)
{
    T* w = box->findChild<T*>(QLatin1String(name));
    if (!w)
        qFatal("no widget %s", name);
    return w;
}

QPushButton* button(QWidget* box, const char* name) { return part<QPushButton>(box, name); }

// Reads the file's raw text past QSettings, so a value still waiting in memory to be written does
// not show up here. A file that cannot be opened gives an empty string, the same answer as an
// empty file.
QString configText()
{
    QFile f(msgBoxConfigPath());
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// A missing file or key reads as false, so a false answer alone does not prove that false was
// stored; checkBoxRemembered() also looks at the file's text for that reason.
bool storedChecked()
{
    return QSettings(msgBoxConfigPath(), QSettings::IniFormat).value(QStringLiteral("MsgBox/Checked"), false).toBool();
}

} // namespace

// QtTest runs initTestCase() once, then init() and cleanup() around each test function and each of
// its data rows. A slot ending in _data supplies the rows for the slot of the same name.
class tst_MsgBox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void buttonsAndFocus_data();
    void buttonsAndFocus();
    void buttonOutcome_data();
    void buttonOutcome();
    void okButtonTexts();
    void cancelButtonOnly_data();
    void cancelButtonOnly();
    void titleAndMessage();

    void checkBoxRemembered();
    void checkBoxReadAtStartAndKeepsOtherKeys();

    void iconByKind_data();
    void iconByKind();

    void receiverDeletesBox_data();
    void receiverDeletesBox();
    void deletedWhileModal();
    void closingNeverEndsApplication();
    void dragMovesBox();

private:
    // Holds config.ini for the tests that do not bring a directory of their own. It lives as long
    // as the test object, so init() has to remove the file between rows.
    QTemporaryDir dataDir;
    // Kept as a member because an installed translator must stay alive while widgets look up
    // texts. The tests also ask it directly for the wording they expect.
    QTranslator english;
};

void tst_MsgBox::initTestCase()
{
    QVERIFY(dataDir.isValid());
    // A failure here makes QtTest skip all the test functions, so none of them runs without the
    // skin pictures or the English texts.
    QVERIFY(widgettest::registerSkin());
    QVERIFY(widgettest::loadLanguage(english, QStringLiteral("lang_EN")));
    QApplication::installTranslator(&english);
}

void tst_MsgBox::init()
{
    // Set again before every row because checkBoxReadAtStartAndKeepsOtherKeys() points it at a
    // directory that is gone when that test ends. It comes before the removal, since the tests
    // expect msgBoxConfigPath() to follow it.
    appDataPath = dataDir.path();
    // The result is ignored on purpose of the check below being unneeded: with no file there yet,
    // remove() just returns false, and the row starts without a stored check state either way.
    QFile::remove(msgBoxConfigPath());
}

// A failing QVERIFY returns from the test at once and so skips whatever would have closed the box.
// topLevelWidgets() returns its list by value, so deleting widgets does not disturb the loop.
void tst_MsgBox::cleanup()
{
    // Boxes a failed test left behind must not leak into the next one.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<MsgBox*>(w))
            delete w;
}

// The two rows tie hideCancel to the button that gets the focus, and through it to the result of
// Enter: with a cancel button Enter must give Rejected, without one Accepted.
void tst_MsgBox::buttonsAndFocus_data()
{
    QTest::addColumn<bool>("hideCancel");
    QTest::addColumn<bool>("cancelShown");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<int>("resultOnEnter");

    QTest::newRow("confirmation") << false << true << "pushButtonCancel" << int(QDialog::Rejected);
    QTest::newRow("report") << true << false << "pushButtonOk" << int(QDialog::Accepted);
}

void tst_MsgBox::buttonsAndFocus()
{
    QFETCH(bool, hideCancel);
    QFETCH(bool, cancelShown);
    QFETCH(QString, focused);
    QFETCH(int, resultOnEnter);

    // The test never deletes this box. It closes it and waits for the QPointer to turn null, which
    // shows that the box deleted itself.
    QPointer<MsgBox> box = new MsgBox(QStringLiteral("Delete"), QStringLiteral("Delete the mail?"),
                                      MsgBoxQuestion, hideCancel);
    QSignalSpy finished(box.data(), &QDialog::finished);
    box->show();
    box->activateWindow();
    // focusWidget() is null while no window of the application is active, so the focus checks
    // below need an active window and not just a visible one.
    QVERIFY(QTest::qWaitForWindowActive(box));

    QVERIFY(button(box, "pushButtonOk")->isVisible());
    QCOMPARE(button(box, "pushButtonCancel")->isVisible(), cancelShown);
    QVERIFY(!button(box, "pushButtonDeleteMail")->isVisible());
    QVERIFY(!part<QCheckBox>(box, "checkBox")->isVisible());
    QCOMPARE(button(box, "pushButtonOk")->text(), QStringLiteral("Yes"));
    if (cancelShown)
        QCOMPARE(button(box, "pushButtonCancel")->text(), QStringLiteral("No"));

    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus);
    QCOMPARE(focus->objectName(), focused);

    // Enter goes to the focused button: a confirmation is declined.
    QTest::keyClick(focus, Qt::Key_Return);
    // The signal must have arrived by the time keyClick() returns. The deletion may take another
    // turn of the event loop, hence the retrying check at the end.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), resultOnEnter);
    QTRY_VERIFY(box.isNull());
}

// The deleteFolder column lists the argument of each expected signalDeleteFolder, in order: {}
// means the signal must not come, {1} that it comes once with 1, {0} once with 0. With both modes
// on, OK expects only the security signal, while the delete mail button still expects {0}.
void tst_MsgBox::buttonOutcome_data()
{
    QTest::addColumn<bool>("modal");
    QTest::addColumn<bool>("deleteMode");
    QTest::addColumn<bool>("retrieveMode");
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<int>("result");
    QTest::addColumn<QList<int>>("deleteFolder");
    QTest::addColumn<int>("openSecurity");

    struct Row {
        const char* name;
        bool deleteMode, retrieveMode;
        const char* pressed;
        int result;
        QList<int> deleteFolder;
        int openSecurity;
    };
    const int yes = QDialog::Accepted, no = QDialog::Rejected;
    const QList<Row> rows = {
        {"plain ok", false, false, "pushButtonOk", yes, {}, 0},
        {"plain cancel", false, false, "pushButtonCancel", no, {}, 0},
        {"plain close", false, false, "pushButtonClose", no, {}, 0},
        {"delete mode ok", true, false, "pushButtonOk", yes, {1}, 0},
        {"delete mode delete mail", true, false, "pushButtonDeleteMail", yes, {0}, 0},
        {"delete mode cancel", true, false, "pushButtonCancel", no, {}, 0},
        {"delete mode close", true, false, "pushButtonClose", no, {}, 0},
        {"retrieve mode ok", false, true, "pushButtonOk", yes, {}, 1},
        {"retrieve mode cancel", false, true, "pushButtonCancel", no, {}, 0},
        {"retrieve and delete ok", true, true, "pushButtonOk", yes, {}, 1},
        {"retrieve and delete delete mail", true, true, "pushButtonDeleteMail", yes, {0}, 0},
    };
    // Each of the 11 rows runs modeless and modal, which makes 22 cases with names such as "modal,
    // plain ok".
    for (bool modal : {false, true})
        for (const Row& r : rows)
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(modal ? "modal" : "modeless", r.name)))
                << modal << r.deleteMode << r.retrieveMode << QString::fromLatin1(r.pressed) << r.result
                << r.deleteFolder << r.openSecurity;
}

void tst_MsgBox::buttonOutcome()
{
    QFETCH(bool, modal);
    QFETCH(bool, deleteMode);
    QFETCH(bool, retrieveMode);
    QFETCH(QString, pressed);
    QFETCH(int, result);
    QFETCH(QList<int>, deleteFolder);
    QFETCH(int, openSecurity);

    QPointer<MsgBox> box = new MsgBox(QStringLiteral("Archive"), QStringLiteral("Delete the folder?"),
                                      MsgBoxWarning, false, retrieveMode);
    // The mode is set before the box is shown, so that the click finds the buttons as the mode
    // arranges them.
    if (deleteMode)
        box->setDeleteMailMode();
    QSignalSpy folderSpy(box.data(), &MsgBox::signalDeleteFolder);
    QSignalSpy securitySpy(box.data(), &MsgBox::signalOpenSecuritySettings);
    QSignalSpy finished(box.data(), &QDialog::finished);

    // The button is looked up while the box surely exists; after the click there may be no box
    // left to search.
    QPushButton* target = button(box, qPrintable(pressed));
    if (modal) {
        // exec() blocks, so the click has to be queued first and is delivered by the event loop
        // that exec() starts. With the button as context object, the click is dropped if the
        // button dies before it.
        QTimer::singleShot(0, target, [target] { QTest::mouseClick(target, Qt::LeftButton); });
        // The answer goes into a local variable because the box cannot be asked for its result any
        // more afterwards.
        const int r = box->exec();
        QCOMPARE(r, result);
        // exec() has returned its answer and the box is gone already.
        QVERIFY(box.isNull());
    } else {
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QVERIFY(target->isVisible());
        QTest::mouseClick(target, Qt::LeftButton);
        // Hiding must be finished when the click returns, while the deletion may follow from the
        // event loop. That is why only the next check retries.
        QVERIFY(!box->isVisible());
        QTRY_VERIFY(box.isNull());
    }

    // The spies are objects of their own and keep the recorded arguments, so they can be read
    // after the box has gone.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), result);
    // Comparing the whole list checks number, order and values together: a second emission would
    // fail the row even if its argument were right.
    QList<int> folderArgs;
    for (const auto& args : folderSpy)
        folderArgs << args.at(0).toInt();
    QCOMPARE(folderArgs, deleteFolder);
    QCOMPARE(securitySpy.count(), openSecurity);
}

void tst_MsgBox::okButtonTexts()
{
    const QString retrieve = english.translate("MsgBox", "msgBox_retrieveSecurityCode");
    const QString remove = english.translate("MsgBox", "msgBox_delete");
    // A lookup that fails could give an empty text or the bare key. Ruling both out first keeps
    // the comparisons below from passing on an untranslated button.
    QVERIFY(!retrieve.isEmpty() && retrieve != QLatin1String("msgBox_retrieveSecurityCode"));
    QVERIFY(!remove.isEmpty() && remove != QLatin1String("msgBox_delete"));

    // These boxes are never shown or closed, so they do not delete themselves and the scoped
    // pointer has to.
    QScopedPointer<MsgBox> retrieving(new MsgBox(QStringLiteral("t"), QStringLiteral("m"), MsgBoxInformation,
                                                 true, true));
    QCOMPARE(button(retrieving.data(), "pushButtonOk")->text(), retrieve);

    QScopedPointer<MsgBox> deleting(new MsgBox(QStringLiteral("t"), QStringLiteral("m"), MsgBoxWarning));
    deleting->setDeleteMailMode();
    QCOMPARE(button(deleting.data(), "pushButtonOk")->text(), remove);
    QCOMPARE(button(deleting.data(), "pushButtonDeleteMail")->text(), QStringLiteral("Delete Mail"));
    // The box has not been shown, so isVisible() would be false for every child. isHidden() tells
    // whether this button itself is hidden.
    QVERIFY(!button(deleting.data(), "pushButtonDeleteMail")->isHidden());

    // A text set after the mode must replace the one that the mode gave the button.
    deleting->setOKButtonText(QStringLiteral("Go ahead"));
    QCOMPARE(button(deleting.data(), "pushButtonOk")->text(), QStringLiteral("Go ahead"));
}

// The outcome must not depend on how the box was made: setCancelButtonOnly() has to bring the
// cancel button back even if the constructor hid it.
void tst_MsgBox::cancelButtonOnly_data()
{
    QTest::addColumn<bool>("hideCancel");
    QTest::newRow("made with cancel") << false;
    QTest::newRow("made without cancel") << true;
}

void tst_MsgBox::cancelButtonOnly()
{
    QFETCH(bool, hideCancel);

    // The compose window's sending notice: one button, and it cancels.
    QPointer<MsgBox> box = new MsgBox(QStringLiteral("Sending"), QStringLiteral("Sending the mail..."),
                                      MsgBoxSending, hideCancel);
    // Taken before the switch to one button, since the cancel button is expected to end up exactly
    // where OK was.
    const QRect okPlace = button(box, "pushButtonOk")->geometry();
    box->setCancelButtonOnly(QStringLiteral("Stop sending"));
    QSignalSpy finished(box.data(), &QDialog::finished);
    box->show();
    box->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(box));

    QPushButton* cancel = button(box, "pushButtonCancel");
    QVERIFY(!button(box, "pushButtonOk")->isVisible());
    QVERIFY(cancel->isVisible());
    QCOMPARE(cancel->geometry(), okPlace);
    QCOMPARE(cancel->text(), QStringLiteral("Stop sending"));
    // The focus must move along with the switch, because the Enter key below counts on the cancel
    // button having it.
    QCOMPARE(QApplication::focusWidget(), cancel);

    QTest::keyClick(cancel, Qt::Key_Return);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
    QTRY_VERIFY(box.isNull());
}

void tst_MsgBox::titleAndMessage()
{
    QScopedPointer<MsgBox> box(new MsgBox(QStringLiteral("Security code"), QStringLiteral("The code is wrong."),
                                          MsgBoxCritical, true));
    QCOMPARE(box->windowTitle(), QStringLiteral("Security code"));
    // The label shows the title behind two spaces, while the window title has none.
    QCOMPARE(part<QLabel>(box.data(), "labelTitle")->text(), QStringLiteral("  Security code"));
    QCOMPARE(part<QLabel>(box.data(), "labelMessage")->text(), QStringLiteral("The code is wrong."));
    QVERIFY(!box->windowIcon().pixmap(16, 16).isNull());
    QVERIFY(box->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(box->windowFlags() & Qt::WindowStaysOnTopHint);
}

// Three boxes in turn share one config.ini: the first finds no file and stores true, the second
// starts from true and stores false, the third starts from false.
void tst_MsgBox::checkBoxRemembered()
{
    // First box ever: unchecked, and hidden until asked for.
    QPointer<MsgBox> first = new MsgBox(QStringLiteral("t"), QStringLiteral("m"), MsgBoxQuestion);
    QCheckBox* box1 = part<QCheckBox>(first, "checkBox");
    QVERIFY(!box1->isChecked());
    first->setCheckBoxVisible();
    first->show();
    QVERIFY(QTest::qWaitForWindowExposed(first));
    QVERIFY(box1->isVisible());
    QCOMPARE(box1->text(), english.translate("MsgBox", "Forever"));

    // A QCheckBox reacts only to clicks on its indicator or text, and the middle of a wide one may
    // lie beyond both. Six pixels from the left edge at half height aims at the indicator.
    QTest::mouseClick(box1, Qt::LeftButton, Qt::NoModifier, QPoint(6, box1->height() / 2));
    QVERIFY(box1->isChecked());
    // Written at once, not when the box goes away.
    QVERIFY(!first.isNull());
    // The section and the key are looked for in the file itself while the first box is still open,
    // so a value held back in memory would fail here.
    QVERIFY(configText().contains(QLatin1String("[MsgBox]")));
    QVERIFY(configText().contains(QLatin1String("Checked=true")));
    QTest::mouseClick(button(first, "pushButtonCancel"), Qt::LeftButton);
    QTRY_VERIFY(first.isNull());

    // The key serves every box: the next one starts ticked.
    QPointer<MsgBox> second = new MsgBox(QStringLiteral("t2"), QStringLiteral("m2"), MsgBoxWarning, true);
    QCheckBox* box2 = part<QCheckBox>(second, "checkBox");
    QVERIFY(box2->isChecked());
    // Being ticked does not make the check box appear; each box has to ask for it with
    // setCheckBoxVisible().
    QVERIFY(box2->isHidden());
    second->setCheckBoxVisible();
    second->show();
    QVERIFY(QTest::qWaitForWindowExposed(second));
    QTest::mouseClick(box2, Qt::LeftButton, Qt::NoModifier, QPoint(6, box2->height() / 2));
    QVERIFY(!box2->isChecked());
    // This text check is what tells a stored false from a key that has been removed;
    // storedChecked() gives false for both.
    QVERIFY(configText().contains(QLatin1String("Checked=false")));
    QVERIFY(!storedChecked());
    QTest::mouseClick(button(second, "pushButtonOk"), Qt::LeftButton);
    QTRY_VERIFY(second.isNull());

    // The last stored value counts, not the fact that the box was ticked at some time before.
    QScopedPointer<MsgBox> third(new MsgBox(QStringLiteral("t3"), QStringLiteral("m3"), MsgBoxInformation));
    QVERIFY(!part<QCheckBox>(third.data(), "checkBox")->isChecked());
}

void tst_MsgBox::checkBoxReadAtStartAndKeepsOtherKeys()
{
    // A config.ini as an earlier run of the program left it.
    QTemporaryDir earlierRun;
    QVERIFY(earlierRun.isValid());
    // From here on this test's files lie in its own directory. The box below is declared later
    // than earlierRun and is therefore destroyed first, while the directory still exists.
    appDataPath = earlierRun.path();
    {
        // The inner block closes the file, which flushes it, before the box is constructed and
        // reads it.
        QFile f(msgBoxConfigPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Common]\nneedSync=true\n\n[MsgBox]\nChecked=true\n");
    }

    QScopedPointer<MsgBox> box(new MsgBox(QStringLiteral("t"), QStringLiteral("m"), MsgBoxQuestion));
    QCheckBox* check = part<QCheckBox>(box.data(), "checkBox");
    QVERIFY(check->isChecked());
    // Reading the state is not a change of it: nothing is rewritten.
    QCOMPARE(configText(), QStringLiteral("[Common]\nneedSync=true\n\n[MsgBox]\nChecked=true\n"));

    // The change is made by code on a box that was never shown, so storing must hang on the change
    // of state and not on a mouse click.
    check->setChecked(false);
    QVERIFY(!storedChecked());
    // Writing the check state must leave the other section of the file in place: needSync is still
    // true after Checked has changed.
    QCOMPARE(QSettings(msgBoxConfigPath(), QSettings::IniFormat).value(QStringLiteral("Common/needSync")).toBool(),
             true);
}

// At most one of picture and animation is filled in per row. Kinds 0 to 4 expect a still picture,
// 5 and 6 an animation, and the values just outside, 7 and -1, expect an empty label.
void tst_MsgBox::iconByKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("animation");

    QTest::newRow("information") << 0 << ":/Skin/information.png" << "";
    QTest::newRow("question") << 1 << ":/Skin/question.png" << "";
    QTest::newRow("warning") << 2 << ":/Skin/warning.png" << "";
    QTest::newRow("critical") << 3 << ":/Skin/critical.png" << "";
    QTest::newRow("success") << 4 << ":/Skin/success.png" << "";
    QTest::newRow("sending") << 5 << "" << ":/Skin/fasong.gif";
    QTest::newRow("encrypting") << 6 << "" << ":/Skin/jiami.gif";
    QTest::newRow("seven") << 7 << "" << "";
    QTest::newRow("negative") << -1 << "" << "";
}

void tst_MsgBox::iconByKind()
{
    QFETCH(int, kind);
    QFETCH(QString, picture);
    QFETCH(QString, animation);

    QScopedPointer<MsgBox> box(new MsgBox(QStringLiteral("t"), QStringLiteral("m"), kind, true));
    QLabel* icon = part<QLabel>(box.data(), "labelIcon");
    // The Qt::ReturnByValue overload gives a pixmap, not a pointer, so a label without a picture
    // simply yields a null pixmap.
    const QPixmap shown = icon->pixmap(Qt::ReturnByValue);

    if (!picture.isEmpty()) {
        const QImage expected(picture);
        QVERIFY2(!expected.isNull(), qPrintable(picture));
        QVERIFY(!shown.isNull());
        // Both sides go through the same format first, because an image that went through a pixmap
        // can come back in another format, and images of different formats do not compare equal.
        QCOMPARE(shown.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 expected.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        QVERIFY(!icon->movie());
    } else if (!animation.isEmpty()) {
        // The guarded pointer lets the test see, after the box is reset, that the movie went with
        // it.
        QPointer<QMovie> movie = icon->movie();
        QVERIFY(movie);
        QCOMPARE(movie->fileName(), animation);
        QVERIFY2(movie->isValid(), qPrintable(animation));
        QVERIFY(movie->frameCount() > 1);
        QCOMPARE(movie->state(), QMovie::Running);
        QVERIFY(shown.isNull());
        // The box owns its animation.
        box.reset();
        QVERIFY(movie.isNull());
    } else {
        QVERIFY(shown.isNull());
        QVERIFY(!icon->movie());
    }
}

// Delete mode is on for all the rows, so retrieveMode decides which signal OK sends:
// signalOpenSecuritySettings when true, signalDeleteFolder when false.
void tst_MsgBox::receiverDeletesBox_data()
{
    QTest::addColumn<bool>("retrieveMode");
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<bool>("nestedLoop");

    // A receiver either deletes the box at once, or opens a dialog of its
    // own in whose event loop the user closes the (modeless) box.
    QTest::newRow("security settings, deleted") << true << "pushButtonOk" << false;
    QTest::newRow("security settings, closed in nested loop") << true << "pushButtonOk" << true;
    QTest::newRow("delete folder, deleted") << false << "pushButtonOk" << false;
    QTest::newRow("delete mail, deleted") << false << "pushButtonDeleteMail" << false;
    QTest::newRow("delete mail, closed in nested loop") << false << "pushButtonDeleteMail" << true;
}

void tst_MsgBox::receiverDeletesBox()
{
    QFETCH(bool, retrieveMode);
    QFETCH(QString, pressed);
    QFETCH(bool, nestedLoop);

    QPointer<MsgBox> box = new MsgBox(QStringLiteral("t"), QStringLiteral("m"), MsgBoxWarning, false, retrieveMode);
    box->setDeleteMailMode();
    int heard = 0;
    // Serves both signals. It takes no parameter, which connect() allows even though
    // signalDeleteFolder carries one.
    auto receiver = [&] {
        ++heard;
        if (!nestedLoop) {
            // Runs inside the emission, with the box's own click handling still on the call stack.
            // Whatever the box does after emitting must therefore cope with being deleted.
            delete box.data();
            return;
        }
        QEventLoop loop;
        // The first timer closes the box from inside the nested loop. The second keeps that loop
        // going for 20 ms more, so that a deferred deletion can happen before the receiver returns
        // into the box's slot.
        QTimer::singleShot(0, &loop, [&] {
            QTest::mouseClick(button(box, "pushButtonClose"), Qt::LeftButton);
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
        });
        loop.exec();
        // A failure here leaves only the lambda and not the test function, yet QtTest still
        // records the row as failed.
        QVERIFY(box.isNull());
    };
    connect(box.data(), &MsgBox::signalOpenSecuritySettings, this, receiver);
    connect(box.data(), &MsgBox::signalDeleteFolder, this, receiver);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box));

    QTest::mouseClick(button(box, qPrintable(pressed)), Qt::LeftButton);
    // One click means one signal, also in the nested rows, where Close is pressed while the first
    // click is still being handled.
    QCOMPARE(heard, 1);
    // Not a retrying check: in both kinds of row the box must be gone when the outer click
    // returns.
    QVERIFY(box.isNull());
    // Nothing of the box is left to run afterwards.
    QTest::qWait(20);
}

// Deleting the box from within its modal loop must end that loop, and exec() must then answer
// Rejected and not touch the dead box.
void tst_MsgBox::deletedWhileModal()
{
    QPointer<MsgBox> box = new MsgBox(QStringLiteral("t"), QStringLiteral("m"), MsgBoxQuestion);
    QTimer::singleShot(0, this, [&] { delete box.data(); });
    QCOMPARE(box->exec(), int(QDialog::Rejected));
    QVERIFY(box.isNull());
}

void tst_MsgBox::closingNeverEndsApplication()
{
    // Only a running application ends with its last window, so run one: the
    // box is its only window, and closing it must leave the loop running.
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    QPointer<MsgBox> box = new MsgBox(QStringLiteral("t"), QStringLiteral("m"), MsgBoxInformation, true);
    bool stillRunning = false;
    // The zero timer fires once exec() is running, so the box is shown and closed inside the
    // application's loop.
    QTimer::singleShot(0, this, [&] {
        box->show();
        QTest::mouseClick(button(box, "pushButtonClose"), Qt::LeftButton);
    });
    // If closing the box ended the loop, exec() would return before these 200 ms and stillRunning
    // would stay false. Otherwise this timer is what ends the run.
    QTimer::singleShot(200, this, [&] {
        stillRunning = true;
        QApplication::quit();
    });
    QApplication::exec();
    QVERIFY(stillRunning);
    QCOMPARE(lastClosed.count(), 0);
    QVERIFY(box.isNull());
}

void tst_MsgBox::dragMovesBox()
{
    QScopedPointer<MsgBox> box(new MsgBox(QStringLiteral("t"), QStringLiteral("m"), MsgBoxInformation, true));
    box->move(100, 80);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.data()));
    // Read after the window is exposed, since the window system may not place it exactly where
    // move() asked.
    const QPoint start = box->pos();
    // Screen coordinates stay fixed while the box moves under the pointer; local ones would shift
    // along with it.
    const QPoint grab = box->mapToGlobal(QPoint(200, 90));

    // The box must end up displaced by release point minus press point, here (33, 38). The points
    // in between must not add up.
    widgettest::drag(box.data(), grab, {grab + QPoint(10, 5), grab + QPoint(30, 40)}, grab + QPoint(33, 38));
    QTRY_COMPARE(box->pos(), start + QPoint(33, 38));

    // A second drag starts from where the press is, not where the last ended.
    const QPoint again = box->mapToGlobal(QPoint(20, 20));
    widgettest::drag(box.data(), again, {again + QPoint(-15, 0)}, again + QPoint(-15, -7));
    // Both drags together: (33, 38) plus (-15, -7) gives (18, 31) from the first position.
    QTRY_COMPARE(box->pos(), start + QPoint(18, 31));
}

// Supplies main() with the QApplication that widgets need. The .moc include below it is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(tst_MsgBox)
#include "tst_msgBox.moc"
