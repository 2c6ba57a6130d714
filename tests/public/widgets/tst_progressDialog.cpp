// The receive-progress dialog: "tip(k/n)" counting with the default tip, the
// taskbar mirror, completion by a step beyond the total, cancel, close and
// minimise, reuse across runs, and an owner that deletes it on cancel.

#include "widgetTestSupport.h"

#include "public/progressDialog.h"

#include <QApplication>
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

namespace {

// Ends the program when the named child is missing or has another type, so the small helpers below
// can chain calls on the result directly.
template <typename T>
T* part(QWidget* dlg, const char* name)
{
    T* w = dlg->findChild<T*>(QLatin1String(name));
    if (!w)
        qFatal("no widget %s", name);
    return w;
}

QString tipText(QWidget* dlg) { return part<QLabel>(dlg, "labelProgressTip")->text(); }
// Counts whole mails: its maximum is the run's total and its value the number of steps taken.
QProgressBar* countBar(QWidget* dlg) { return part<QProgressBar>(dlg, "progressBar"); }
// Runs from 0 to 100 for the mail being received, independently of the count.
QProgressBar* mailBar(QWidget* dlg) { return part<QProgressBar>(dlg, "progressBarForSingleMail"); }

// Collects the progress of each TaskbarButton below the dialog. An empty list means that there is
// no such button, which is the expected state before a total is set and for a run without mail.
QList<TaskbarProgress*> taskbarProgresses(QObject* dlg)
{
    QList<TaskbarProgress*> list;
    for (TaskbarButton* b : dlg->findChildren<TaskbarButton*>())
        list << b->progress();
    return list;
}

} // namespace

// The dialogs live on the stack or are deleted by the tests, as the dialog is not expected to
// delete itself. The translator is shared by all the tests and stays installed from initTestCase()
// on.
class tst_ProgressDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void construction();
    void counting_data();
    void counting();
    void zeroMails();
    void stepBeyondTotalCompletes();
    void userButtons_data();
    void userButtons();
    void resetAndNextRun();
    void ownerDeletesOnCancel();
    void closingNeverEndsApplication();
    void dragMovesDialog();

private:
    // Looked up at each call, so it gives a real text only after initTestCase() has loaded the
    // language.
    QString defaultTip() const { return english.translate("progressDialog", "progress_content"); }
    QTranslator english;
};

void tst_ProgressDialog::initTestCase()
{
    QVERIFY(widgettest::registerSkin());
    QVERIFY(widgettest::loadLanguage(english, QStringLiteral("lang_EN")));
    QApplication::installTranslator(&english);
    // Both checks matter, because an empty or untranslated default tip would make the later tip
    // comparisons meaningless.
    QVERIFY(!defaultTip().isEmpty());
    QVERIFY(defaultTip() != QLatin1String("progress_content"));
}

void tst_ProgressDialog::construction()
{
    progressDialog dlg(1, QStringLiteral("alice@example.org"));
    const QString prefix = english.translate("progressDialog", "progress_title");
    QVERIFY(!prefix.isEmpty() && prefix != QLatin1String("progress_title"));

    // The constructor must not show the dialog; its owner does that.
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.windowTitle(), prefix + QStringLiteral("alice@example.org"));
    QCOMPARE(part<QLabel>(&dlg, "labelProgressBarTitle")->text(), prefix + QStringLiteral("alice@example.org"));
    QCOMPARE(part<QLabel>(&dlg, "labelUserAccount")->text(), QStringLiteral("alice@example.org"));
    QVERIFY(!dlg.isModal());
    QVERIFY(!dlg.windowIcon().pixmap(16, 16).isNull());

    // Until a total arrives the count bar is hidden with range end 1 and value 0, and nothing is
    // mirrored to the taskbar.
    QVERIFY(countBar(&dlg)->isHidden());
    QCOMPARE(countBar(&dlg)->maximum(), 1);
    QCOMPARE(countBar(&dlg)->value(), 0);
    QCOMPARE(mailBar(&dlg)->maximum(), 100);
    QCOMPARE(mailBar(&dlg)->value(), 0);
    QVERIFY(taskbarProgresses(&dlg).isEmpty());

    QMovie* movie = part<QLabel>(&dlg, "labelProgressMovie")->movie();
    QVERIFY(movie);
    QCOMPARE(movie->fileName(), QStringLiteral(":/Skin/shouqu.gif"));
    QVERIFY(movie->isValid());
    QVERIFY(movie->frameCount() > 1);
    QCOMPARE(movie->state(), QMovie::Running);
}

// The number of step tips is also the total: "mixed" has four entries and so runs up to (4/4). An
// empty entry stands for a step without a tip of its own.
void tst_ProgressDialog::counting_data()
{
    QTest::addColumn<QString>("startTip");
    QTest::addColumn<QStringList>("stepTips");

    QTest::newRow("named tips") << "Receiving alice " << QStringList{"Mail 1 ", "Mail 2 ", "Mail 3 "};
    QTest::newRow("empty tips") << "" << QStringList{"", ""};
    QTest::newRow("mixed") << "" << QStringList{"first ", "", "third ", ""};
    QTest::newRow("one mail") << "One " << QStringList{"only "};
}

void tst_ProgressDialog::counting()
{
    QFETCH(QString, startTip);
    QFETCH(QStringList, stepTips);
    const int total = stepTips.size();

    progressDialog dlg(1, QStringLiteral("bob@example.org"));
    QSignalSpy finished(&dlg, &QDialog::finished);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));

    dlg.slotUpdateTotalNum(total, startTip);
    // The default replaces an empty tip for that one call only, and the same holds for each step
    // below.
    const QString shownStart = startTip.isEmpty() ? defaultTip() : startTip;
    QCOMPARE(tipText(&dlg), shownStart + QStringLiteral("(0/%1)").arg(total));
    QVERIFY(countBar(&dlg)->isVisible());
    QCOMPARE(countBar(&dlg)->minimum(), 0);
    QCOMPARE(countBar(&dlg)->maximum(), total);
    QCOMPARE(countBar(&dlg)->value(), 0);

    // Fetched once and used through all the steps, so the mirror has to stay the same object
    // during a run.
    const QList<TaskbarProgress*> taskbar = taskbarProgresses(&dlg);
    QCOMPARE(taskbar.size(), 1);
    QVERIFY(taskbar.at(0)->isVisible());
    QCOMPARE(taskbar.at(0)->minimum(), 0);
    QCOMPARE(taskbar.at(0)->maximum(), total);

    // In the row "mixed", step 2 has an empty tip and shows the default tip followed by (2/4),
    // while step 3 shows "third (3/4)". The text before it is never carried over.
    for (int k = 1; k <= total; ++k) {
        const QString tip = stepTips.at(k - 1);
        dlg.slotUpdateByOneStep(tip);
        const QString shown = tip.isEmpty() ? defaultTip() : tip;
        QCOMPARE(tipText(&dlg), shown + QStringLiteral("(%1/%2)").arg(k).arg(total));
        QCOMPARE(countBar(&dlg)->value(), k);
        QCOMPARE(taskbar.at(0)->value(), k);
    }
    // Reaching the total is not completion yet; only a step beyond it is.
    QVERIFY(dlg.isVisible());
    QCOMPARE(finished.count(), 0);
}

// A total of 0 still sets the tip, with (0/0) behind it, but shows neither the count bar nor a
// taskbar progress.
void tst_ProgressDialog::zeroMails()
{
    progressDialog dlg(1, QStringLiteral("carol@example.org"));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));

    dlg.slotUpdateTotalNum(0, QStringLiteral("Nothing new "));
    QVERIFY(!countBar(&dlg)->isVisible());
    QCOMPARE(tipText(&dlg), QStringLiteral("Nothing new (0/0)"));
    QVERIFY(taskbarProgresses(&dlg).isEmpty());

    dlg.slotUpdateTotalNum(0, QString());
    QCOMPARE(tipText(&dlg), defaultTip() + QStringLiteral("(0/0)"));

    // With no mail to count, the first step ends the run.
    QSignalSpy finished(&dlg, &QDialog::finished);
    // Must be set up before the step: it expects this debug message, and the test fails if the
    // message does not come.
    QTest::ignoreMessage(QtDebugMsg, "progress update over");
    dlg.slotUpdateByOneStep(QStringLiteral("ghost "));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
    // The ending step's own tip is dropped, so the text is still the one from the last
    // slotUpdateTotalNum().
    QCOMPARE(tipText(&dlg), defaultTip() + QStringLiteral("(0/0)"));
}

void tst_ProgressDialog::stepBeyondTotalCompletes()
{
    QPointer<progressDialog> dlg = new progressDialog(1, QStringLiteral("dave@example.org"));
    QSignalSpy finished(dlg.data(), &QDialog::finished);
    QSignalSpy cancelled(dlg.data(), &progressDialog::signalCancelProgressBarManual);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg));

    dlg->slotUpdateTotalNum(2, QStringLiteral("Receiving "));
    dlg->slotUpdateByOneStep(QStringLiteral("a "));
    dlg->slotUpdateByOneStep(QStringLiteral("b "));
    QCOMPARE(tipText(dlg), QStringLiteral("b (2/2)"));

    QTest::ignoreMessage(QtDebugMsg, "progress update over");
    // With a total of 2, the third step is the one that ends the run: it closes the dialog as
    // accepted and shows nothing of "c ".
    dlg->slotUpdateByOneStep(QStringLiteral("c "));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
    QVERIFY(!dlg->isVisible());
    // No count above the total is ever shown.
    QCOMPARE(tipText(dlg), QStringLiteral("b (2/2)"));
    QCOMPARE(countBar(dlg)->value(), 2);
    QCOMPARE(taskbarProgresses(dlg).at(0)->value(), 2);
    // Running to the end is not a cancellation, so the owner hears only finished().
    QCOMPARE(cancelled.count(), 0);

    // Its owner keeps it: closing does not delete it.
    QTest::qWait(20);
    QVERIFY(!dlg.isNull());
    // The test plays the owner here and has to delete the dialog itself.
    delete dlg.data();
}

// Cancel and close must do the same: one cancel signal and a rejected dialog. Minimise must do
// neither.
void tst_ProgressDialog::userButtons_data()
{
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<bool>("cancels");

    QTest::newRow("cancel") << "pushButtonCancel" << true;
    QTest::newRow("close") << "pushButtonClose" << true;
    QTest::newRow("minimise") << "pushButtonMinimize" << false;
}

void tst_ProgressDialog::userButtons()
{
    QFETCH(QString, pressed);
    QFETCH(bool, cancels);

    QPointer<progressDialog> dlg = new progressDialog(1, QStringLiteral("erin@example.org"));
    QSignalSpy cancelled(dlg.data(), &progressDialog::signalCancelProgressBarManual);
    QSignalSpy finished(dlg.data(), &QDialog::finished);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg));
    dlg->slotUpdateTotalNum(4, QStringLiteral("Receiving "));
    // One step of four leaves the count at 1, a value that a silent reset would turn into 0; the
    // check after the click relies on that.
    dlg->slotUpdateByOneStep(QString());

    QPushButton* target = part<QPushButton>(dlg, qPrintable(pressed));
    // Without keyboard focus on the buttons, a stray Enter or space cannot trigger one of them
    // through the focus.
    QCOMPARE(target->focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(target, Qt::LeftButton);

    if (cancels) {
        QCOMPARE(cancelled.count(), 1);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
        QVERIFY(!dlg->isVisible());
    } else {
        // Retried because the minimised state may be confirmed by the window system only later.
        QTRY_VERIFY(dlg->isMinimized());
        QCOMPARE(cancelled.count(), 0);
        QCOMPARE(finished.count(), 0);
        // Qt still counts a minimised window as visible, which sets it apart from a closed one.
        QVERIFY(dlg->isVisible());
    }
    // Either way the run's state stays for the owner to reset.
    QCOMPARE(countBar(dlg)->value(), 1);
    // Gives a deferred deletion the time to run, so the null check after it would notice one.
    QTest::qWait(20);
    QVERIFY(!dlg.isNull());
    delete dlg.data();
}

void tst_ProgressDialog::resetAndNextRun()
{
    progressDialog dlg(1, QStringLiteral("frank@example.org"));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));

    dlg.slotUpdateTotalNum(3, QStringLiteral("Run one "));
    dlg.slotUpdateByOneStep(QStringLiteral("x "));
    dlg.slotUpdateByOneStep(QStringLiteral("y "));
    // Sets the bar of the single mail directly to a value; it is not a step and does not touch the
    // count.
    dlg.slotUpdateSingleMailProgressBar(40);
    QCOMPARE(mailBar(&dlg)->value(), 40);
    dlg.slotUpdateSingleMailProgressBar(100);
    QCOMPARE(mailBar(&dlg)->value(), 100);

    dlg.resetProgressBar();
    QCOMPARE(countBar(&dlg)->value(), 0);
    QCOMPARE(mailBar(&dlg)->value(), 0);
    // After a reset the tip stands alone, without a count behind it, until the next total is set.
    QCOMPARE(tipText(&dlg), defaultTip());

    // The next run counts afresh against its own total.
    dlg.slotUpdateTotalNum(5, QString());
    QCOMPARE(tipText(&dlg), defaultTip() + QStringLiteral("(0/5)"));
    QCOMPARE(countBar(&dlg)->maximum(), 5);
    dlg.slotUpdateByOneStep(QStringLiteral("z "));
    QCOMPARE(tipText(&dlg), QStringLiteral("z (1/5)"));

    // Fetched anew for the second run. Exactly one entry shows that this run did not leave a
    // second taskbar button beside the first.
    const QList<TaskbarProgress*> taskbar = taskbarProgresses(&dlg);
    QCOMPARE(taskbar.size(), 1);
    QCOMPARE(taskbar.at(0)->maximum(), 5);
    QCOMPARE(taskbar.at(0)->value(), 1);

    // A run without mail after one with mail leaves no stale taskbar count.
    dlg.slotUpdateTotalNum(0, QString());
    QVERIFY(taskbarProgresses(&dlg).isEmpty());
}

void tst_ProgressDialog::ownerDeletesOnCancel()
{
    QPointer<progressDialog> dlg = new progressDialog(1, QStringLiteral("grace@example.org"));
    int heard = 0;
    // The receiver deletes the dialog in the middle of its signal, so the dialog must not use
    // itself after emitting. The connection ends together with the dialog.
    connect(dlg.data(), &progressDialog::signalCancelProgressBarManual, this, [&] {
        ++heard;
        delete dlg.data();
    });
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg));
    dlg->slotUpdateTotalNum(3, QString());

    QTest::mouseClick(part<QPushButton>(dlg, "pushButtonCancel"), Qt::LeftButton);
    QCOMPARE(heard, 1);
    // Checked without retrying, as the delete has happened by the time the click returns. The wait
    // after it gives leftover events a chance to show themselves.
    QVERIFY(dlg.isNull());
    QTest::qWait(20);
}

void tst_ProgressDialog::closingNeverEndsApplication()
{
    // Only a running application ends with its last window, so run one with
    // the dialog as its only window and cancel the run.
    progressDialog dlg(1, QStringLiteral("judy@example.org"));
    bool stillRunning = false;
    // Queued so that showing and closing both happen inside the loop started below. The dialog is
    // on the stack and outlives that loop.
    QTimer::singleShot(0, this, [&] {
        dlg.show();
        QTest::mouseClick(part<QPushButton>(&dlg, "pushButtonClose"), Qt::LeftButton);
    });
    // Reached only if closing the dialog left the loop running; it then ends the loop itself.
    QTimer::singleShot(200, this, [&] {
        stillRunning = true;
        QApplication::quit();
    });
    QApplication::exec();
    QVERIFY(stillRunning);
    QVERIFY(!dlg.isVisible());
}

void tst_ProgressDialog::dragMovesDialog()
{
    progressDialog dlg(1, QStringLiteral("heidi@example.org"));
    dlg.move(60, 40);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const QPoint start = dlg.pos();
    const QPoint grab = dlg.mapToGlobal(QPoint(300, 140));

    // The first move goes left and the next one right. Only the distance from press to release
    // counts, so the dialog must end at (27, 15) from its start.
    widgettest::drag(&dlg, grab, {grab + QPoint(-4, 2), grab + QPoint(25, 12)}, grab + QPoint(27, 15));
    QTRY_COMPARE(dlg.pos(), start + QPoint(27, 15));
}

// Defines a main() of its own, so this test and the one for the message box cannot be linked into
// one program.
QTEST_MAIN(tst_ProgressDialog)
#include "tst_progressDialog.moc"
