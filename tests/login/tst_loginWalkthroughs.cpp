// The provider walkthroughs: navigation tables (page and visible buttons
// after each step), their results, and that they go when they close.

#include "login/loginNetEaseDlg.h"
#include "login/loginQQDlg.h"

#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

namespace {

// Searches the whole widget tree, so buttons inside the stacked pages are found too. The result is
// null if no button has exactly this name, case included; run() turns that into a failure that
// names the step.
QPushButton* button(QWidget* d, const QString& name)
{
    return d->findChild<QPushButton*>(name);
}

// Clicks the named buttons in order.
void run(QWidget* d, const QString& steps)
{
    // Skipping empty parts makes "" a run without clicks and tolerates the trailing blank that the
    // NetEase rows leave behind.
    for (const QString& step : steps.split(' ', Qt::SkipEmptyParts)) {
        QPushButton* b = button(d, step);
        // A failed check returns from run() alone; the calling test is marked as failed but goes
        // on with its next line.
        QVERIFY2(b, qPrintable(step));
        // click() also works on a hidden button as long as it is enabled. The NetEase row that
        // presses next on page 6 depends on this, since next no longer shows there.
        b->click();
    }
}

// The navigation buttons that show, with their x where it matters.
QString visibleNavigation(QWidget* d)
{
    QStringList out;
    for (QPushButton* b : d->findChildren<QPushButton*>()) {
        const QString n = b->objectName();
        // isVisible() is false for a child of a hidden page, so buttons on pages other than the
        // current one drop out here.
        if (!b->isVisible())
            continue;
        // Matching by name ending covers both dialogs: one has a button pair for each page, the
        // other a shared pair. The x is mapped to the dialog, so a button inside a page compares
        // with one outside: a visible pushButtonPageOpenImap1Next at 440 gives "next@440".
        if (n == "pushButtonBack")
            out << "Back";
        else if (n.endsWith("Last"))
            out << QStringLiteral("prev@%1").arg(b->mapTo(d, QPoint()).x());
        else if (n.endsWith("Next"))
            out << QStringLiteral("next@%1").arg(b->mapTo(d, QPoint()).x());
    }
    // Sorting removes the dependence on the order of findChildren(). The capital B puts Back
    // first, then next, then prev, which is the order the tables use.
    out.sort();
    return out.join(' ');
}

} // namespace

// Each navigation test plays a list of button names on a shown dialog, then compares the stack's
// index and the string from visibleNavigation(). The dialogs are made with new because they delete
// themselves on closing; tests that never close one delete it by hand.
class TestLoginWalkthroughs : public QObject
{
    Q_OBJECT
private slots:
    void qqNavigation_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("shown");
        // The page column is the index in the stacked widget: 0 is the opening page, 1 to 5 are
        // the IMAP steps and 6 to 8 the security centre.
        QTest::newRow("opening") << "" << 0 << "";
        QTest::newRow("IMAP, first page: next only") << "pushButtonOpenIMAP" << 1 << "Back next@440";
        QTest::newRow("IMAP page 2") << "pushButtonOpenIMAP pushButtonPageOpenImap1Next" << 2
                                     << "Back next@440 prev@360";
        // On a last page previous takes the place at 440 that next has elsewhere; between the ends
        // it stands at 360.
        QTest::newRow("IMAP page 5: previous only")
            << "pushButtonOpenIMAP pushButtonPageOpenImap1Next pushButtonPageOpenImap2Next "
               "pushButtonPageOpenImap3Next pushButtonPageOpenImap4Next"
            << 5 << "Back prev@440";
        QTest::newRow("IMAP 5 back to 4") << "pushButtonOpenIMAP pushButtonPageOpenImap1Next pushButtonPageOpenImap2Next "
                                             "pushButtonPageOpenImap3Next pushButtonPageOpenImap4Next "
                                             "pushButtonPageOpenImap5Last"
                                          << 4 << "Back next@440 prev@360";
        QTest::newRow("security centre") << "pushButtonOpenQQCenter" << 6 << "Back next@440";
        QTest::newRow("security centre last page")
            << "pushButtonOpenQQCenter pushButtonpageOpenQQCenter1Next pushButtonpageOpenQQCenter2Next" << 8
            << "Back prev@440";
        QTest::newRow("Back from inside") << "pushButtonOpenQQCenter pushButtonpageOpenQQCenter1Next pushButtonBack"
                                          << 0 << "";
    }
    void qqNavigation()
    {
        QFETCH(QString, steps);
        QFETCH(int, page);
        QFETCH(QString, shown);
        auto* d = new loginQQDlg;
        d->show();
        run(d, steps);
        QCOMPARE(d->findChild<QStackedWidget*>("stackedWidget")->currentIndex(), page);
        QCOMPARE(visibleNavigation(d), shown);
        delete d;
    }

    void netEaseNavigation_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("shown");
        // The trailing blank separates repeated steps, so n.repeated(5) is five clicks and leads
        // from page 1 to page 6.
        const QString n = "pushButtonNext ";
        QTest::newRow("opening") << "" << 0 << "";
        QTest::newRow("page 1") << "pushButtonOpenIMAP" << 1 << "Back next@440";
        QTest::newRow("page 2") << "pushButtonOpenIMAP " + n << 2 << "Back next@440 prev@380";
        // Two clicks forward and two back: 1, 2, 3, 2, 1. Previous must be hidden again on
        // arrival.
        QTest::newRow("next next previous: page 1 again") << "pushButtonOpenIMAP " + n + n + "pushButtonLast"
                                                              " pushButtonLast"
                                                          << 1 << "Back next@440";
        QTest::newRow("page 6") << "pushButtonOpenIMAP " + n.repeated(5) << 6 << "Back prev@440";
        QTest::newRow("page 6 and next again changes nothing") << "pushButtonOpenIMAP " + n.repeated(6) << 6
                                                               << "Back prev@440";
        QTest::newRow("from 6 previous brings next back") << "pushButtonOpenIMAP " + n.repeated(5) + "pushButtonLast"
                                                          << 5 << "Back next@440 prev@380";
        QTest::newRow("Back hides all") << "pushButtonOpenIMAP " + n + n + "pushButtonBack" << 0 << "";
    }
    void netEaseNavigation()
    {
        QFETCH(QString, steps);
        QFETCH(int, page);
        QFETCH(QString, shown);
        auto* d = new loginNetEaseDlg;
        d->show();
        run(d, steps);
        QCOMPARE(d->findChild<QStackedWidget*>("stackedWidget")->currentIndex(), page);
        QCOMPARE(visibleNavigation(d), shown);
        delete d;
    }

    // "Input Again" accepts from any page, the close button rejects; both
    // delete the dialog.
    void results_data()
    {
        QTest::addColumn<bool>("qq");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("last");
        QTest::addColumn<int>("result");
        QTest::newRow("QQ input again") << true << "" << "pushButtonInputAgain" << int(QDialog::Accepted);
        QTest::newRow("QQ close from a page") << true << "pushButtonOpenIMAP" << "pushButtonClose"
                                              << int(QDialog::Rejected);
        QTest::newRow("NetEase input again after Back") << false << "pushButtonOpenIMAP pushButtonBack"
                                                        << "pushButtonInputAgain" << int(QDialog::Accepted);
        QTest::newRow("NetEase close") << false << "" << "pushButtonClose" << int(QDialog::Rejected);
    }
    void results()
    {
        QFETCH(bool, qq);
        QFETCH(QString, steps);
        QFETCH(QString, last);
        QFETCH(int, result);
        // The QPointer turns null when the dialog is destroyed, so its deletion can be checked
        // without touching freed memory. The cast gives both branches a common type.
        QPointer<QDialog> d = qq ? static_cast<QDialog*>(new loginQQDlg) : new loginNetEaseDlg;
        QVERIFY(d->testAttribute(Qt::WA_DeleteOnClose));
        // -1 is neither Accepted nor Rejected, so a dialog that never finished fails the
        // comparison.
        int finished = -1;
        connect(d, &QDialog::finished, this, [&finished](int r) { finished = r; });
        d->show();
        run(d, steps);
        button(d, last)->click();
        QCOMPARE(finished, result);
        // Delete on close is deferred to the event loop; the retrying check runs that loop until
        // the pointer is null.
        QTRY_VERIFY(!d);
    }
};

QTEST_MAIN(TestLoginWalkthroughs)
#include "tst_loginWalkthroughs.moc"
