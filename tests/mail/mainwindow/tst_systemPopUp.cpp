// The new-mail pop-up and the system notice: where they sit on screens with
// any origin, the six-second close on virtual time, the click that opens
// one new mail, the announcement's tip and sound settings, and that a
// closing pop-up never ends the program.

#include "mainWindowSupport.h"

#include "mail/mainwindow/MailClient.h"
#include "mail/mailpage/MailInfoForm.h"
#include "mail/shared/systemPopUpDialog.h"
#include "platform/soundPlayer.h"
#include "platform/trayAvailability.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QTranslator>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using mainwindowtest::VirtualTimers;
using mainwindowtest::writeConfig;

namespace {

// Walks pop-ups from construction to deletion without waiting on a real clock. The tests move two
// things by hand: the shared virtual timers, which start the closing slide, and the slide
// animation's current time, which is set to its end to finish a slide. Closing leaves a deferred
// deletion behind, so the tests send those events themselves before they look at whether the
// object is gone. Pop-ups made inside the code under test are found among the application's
// top-level widgets. State that outlives a test, such as the config file, the screen area and the
// recorded sounds, is put back around each one.
QList<systemPopUpDialog*> openPopUps()
{
    QList<systemPopUpDialog*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<systemPopUpDialog*>(w))
            out << p;
    return out;
}

// Works on the copy that openPopUps() returns, so closing a window does not disturb the loop.
// Sending the deferred deletions here keeps a pop-up of one test from being counted by
// openPopUps() in the next.
void closeAllPopUps()
{
    for (systemPopUpDialog* p : openPopUps())
        p->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void press(QWidget* w)
{
    // Sends a press without a release; the signal checked in clickOnTextAsksForTheMail() has to
    // come from the press alone.
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
}

} // namespace

class tst_SystemPopUp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void position_data();
    void position();
    void closesAfterSixSeconds();
    void closeButtonClosesAtOnce();
    void clickOnTextAsksForTheMail();
    void systemNotice();

    void announcement_data();
    void announcement();
    void hiddenWindowKeepsRunning();

private:
    QTemporaryDir data;
    // Installed by address as the timer source in initTestCase(), so it has to live as long as
    // pop-ups may start or stop timers.
    VirtualTimers timers;
    // Paths handed to the sound handler, in order. The handler captures this object, and init()
    // empties the list so that a row sees its own sounds alone.
    QStringList played;
    // Serves twice: installed for the program's texts, and asked directly for the expected ones.
    QTranslator translator;
};

void tst_SystemPopUp::initTestCase()
{
    QVERIFY(data.isValid());
    QVERIFY(mainwindowtest::setUpGui(data.path()));
    QVERIFY(translator.load(installPath(QStringLiteral("language/lang_EN"))));
    QApplication::installTranslator(&translator);
    // Has to come before the first pop-up is built, so that its six seconds run on virtual time.
    TimerSource::setInstance(&timers);
    platform::SoundPlayer::setHandler([this](const QString& path) { played << path; });
}

void tst_SystemPopUp::init()
{
    // Settings written by one row of announcement() would otherwise still hold in the next, and
    // its "nothing set" case would depend on the order of the rows.
    QFile::remove(appDataPath + QStringLiteral("/config.ini"));
    systemPopUpDialog::setAvailableAreaOverride(QRect(0, 0, 1920, 1040));
    played.clear();
}

void tst_SystemPopUp::cleanup()
{
    closeAllPopUps();
    systemPopUpDialog::setAvailableAreaOverride(QRect());
}

// The shown corner is the area's right and bottom edge less the size 324 x 90; the hidden one has
// the same x and lies at the bottom edge. For the second screen, x is 1920 + 1280 - 324 = 2876, y
// is 984 - 90 = 894, and hidden y is 984. Above the primary, x is -200 + 1440 - 324 = 916 and y is
// -900 + 870 - 90 = -120.
void tst_SystemPopUp::position_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QPoint>("shown");
    QTest::addColumn<QPoint>("hidden");
    QTest::newRow("task bar at the bottom") << QRect(0, 0, 1920, 1040) << QPoint(1596, 950) << QPoint(1596, 1040);
    QTest::newRow("task bar on the left") << QRect(60, 0, 1860, 1080) << QPoint(1596, 990) << QPoint(1596, 1080);
    QTest::newRow("task bar at the top") << QRect(0, 40, 1920, 1040) << QPoint(1596, 990) << QPoint(1596, 1080);
    QTest::newRow("second screen to the right") << QRect(1920, 0, 1280, 984) << QPoint(2876, 894) << QPoint(2876, 984);
    QTest::newRow("screen above the primary") << QRect(-200, -900, 1440, 870) << QPoint(916, -120) << QPoint(916, -30);
}

void tst_SystemPopUp::position()
{
    QFETCH(QRect, area);
    QFETCH(QPoint, shown);
    QFETCH(QPoint, hidden);
    systemPopUpDialog::setAvailableAreaOverride(area);
    auto* popup = new systemPopUpDialog(QStringLiteral("a@x.org"), 3, QString(), QStringLiteral("INBOX"));
    QCOMPARE(popup->size(), QSize(324, 90));
    // The constructor alone has to place the window at the hidden spot and set up the slide;
    // show() is not called here.
    QCOMPARE(popup->pos(), hidden);
    QPropertyAnimation* slide = popup->slideAnimation();
    QVERIFY(slide);
    QCOMPARE(slide->duration(), 300);
    QCOMPARE(slide->startValue().toPoint(), hidden);
    QCOMPARE(slide->endValue().toPoint(), shown);
    // The corner lies on the area's right and bottom edges.
    QCOMPARE(shown + QPoint(324, 90), area.bottomRight() + QPoint(1, 1));
    delete popup;
}

void tst_SystemPopUp::closesAfterSixSeconds()
{
    // A QPointer turns null when the object is deleted, which is how the test tells a closed
    // pop-up from a living one.
    QPointer<systemPopUpDialog> popup = new systemPopUpDialog(QStringLiteral("a@x.org"), 2, QString(), QString());
    popup->show();
    QPropertyAnimation* slide = popup->slideAnimation();
    slide->setCurrentTime(slide->duration());   // slid in
    QCOMPARE(popup->pos(), QPoint(1596, 950));
    QVERIFY(popup->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(popup->windowFlags().testFlag(Qt::FramelessWindowHint));

    // 5999 ms and then 1 ms pin the limit exactly: one step earlier the pop-up must still be at
    // rest in its place.
    timers.advance(5999);
    QVERIFY(popup);
    QCOMPARE(slide->state(), QAbstractAnimation::Stopped);
    QCOMPARE(popup->pos(), QPoint(1596, 950));

    timers.advance(1);
    // The six seconds start the slide back down; the object lives on until that slide has finished
    // and the deferred deletion is sent.
    QVERIFY(popup);
    QCOMPARE(slide->state(), QAbstractAnimation::Running);
    QCOMPARE(slide->startValue().toPoint(), QPoint(1596, 950));
    QCOMPARE(slide->endValue().toPoint(), QPoint(1596, 1040));
    slide->setCurrentTime(slide->duration());   // slid out
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!popup);
}

void tst_SystemPopUp::closeButtonClosesAtOnce()
{
    QPointer<systemPopUpDialog> popup = new systemPopUpDialog(QStringLiteral("a@x.org"), 1, QStringLiteral("m1"), QStringLiteral("INBOX"));
    popup->show();
    auto* close = popup->findChild<QPushButton*>(QStringLiteral("pushButtonMailClose"));
    // isVisible() also depends on the parent window, so this holds only after show().
    QVERIFY(close && close->isVisible());
    QCOMPARE(close->focusPolicy(), Qt::NoFocus);
    close->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!popup);
    timers.advance(6000);   // the pending close finds nothing
}

void tst_SystemPopUp::clickOnTextAsksForTheMail()
{
    // Left open at the end; cleanup() closes it.
    auto* popup = new systemPopUpDialog(QStringLiteral("a@x.org"), 1, QStringLiteral("m7"), QStringLiteral("INBOX"));
    popup->show();
    QSignalSpy spy(popup, &systemPopUpDialog::signalShowRecord);
    auto* subject = popup->findChild<QLabel*>(QStringLiteral("labelMailSubject"));
    auto* name = popup->findChild<QLabel*>(QStringLiteral("labelMailUserName"));
    QCOMPARE(subject->text(), translator.translate("systemPopUpDialog", "mail_pop_content").arg(1));
    // The comparison above would also pass if the translated text had no place for the count, as
    // both sides would lack it. The digit must really appear.
    QVERIFY(subject->text().contains(QLatin1Char('1')));
    QCOMPARE(name->text(), translator.translate("systemPopUpDialog", "mail_pop_title") + QStringLiteral("a@x.org"));
    press(name);   // only the text line listens
    QCOMPARE(spy.size(), 0);
    press(subject);
    QCOMPARE(spy.size(), 1);
    // The signal carries the account, the mail's id and the folder as they were given to the
    // constructor; the count is not passed on.
    QCOMPARE(spy.at(0), (QList<QVariant>{"a@x.org", "m7", "INBOX"}));
}

void tst_SystemPopUp::systemNotice()
{
    QPointer<systemPopUpDialog> popup = new systemPopUpDialog(QStringLiteral("The mail to b@y.org was not sent."));
    popup->show();
    QSignalSpy spy(popup.data(), &systemPopUpDialog::signalShowRecord);
    auto* subject = popup->findChild<QLabel*>(QStringLiteral("labelMailSubject"));
    // isHidden() is true for a widget hidden itself, so this is stricter than finding it not
    // visible.
    QVERIFY(popup->findChild<QLabel*>(QStringLiteral("labelMailUserName"))->isHidden());
    QVERIFY(popup->findChild<QPushButton*>(QStringLiteral("pushButtonMailClose"))->isHidden());
    QCOMPARE(subject->geometry(), QRect(80, 25, 221, 51));
    QCOMPARE(subject->text(), QStringLiteral("The mail to b@y.org was not sent."));
    // The corner where the new-mail pop-up has its close button's navy tab
    // stays white: the notice has no close button.
    const QImage panel = popup->grab().toImage();
    // The point lies 19 pixels from the right edge of the 324 wide window. Any channel of 200 or
    // less fails, so slight shades of white pass.
    const QColor corner = panel.pixelColor(305, 12);
    QVERIFY2(corner.red() > 200 && corner.green() > 200 && corner.blue() > 200, qPrintable(corner.name()));
    press(subject);
    QCOMPARE(spy.size(), 0);
    timers.advance(6000);
    // 300 ms is the slide's full length, checked in position(), so this ends the closing slide at
    // once.
    popup->slideAnimation()->setCurrentTime(300);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!popup);
}

void tst_SystemPopUp::announcement_data()
{
    QTest::addColumn<int>("newCount");
    QTest::addColumn<QVariant>("tip");
    QTest::addColumn<QVariant>("sound");
    QTest::addColumn<QVariant>("path");
    QTest::addColumn<bool>("popup");
    QTest::addColumn<bool>("opensMail");
    QTest::addColumn<QString>("played");   // "" none; relative names are beside the program
    // An invalid QVariant marks a setting that the row leaves unset. The row "nothing set" thereby
    // fixes the defaults: neither tip nor sound.
    const QVariant absent;
    const QString absolute = QStringLiteral("/usr/share/sounds/tavix/new.wav");
    QTest::newRow("nothing set") << 1 << absent << absent << absent << false << false << QString();
    QTest::newRow("tip, one mail opens it") << 1 << QVariant(true) << absent << absent << true << true << QString();
    QTest::newRow("tip, three mails open nothing") << 3 << QVariant(true) << QVariant(false) << absent << true << false << QString();
    QTest::newRow("no new mail, no tip") << 0 << QVariant(true) << absent << absent << false << false << QString();
    QTest::newRow("sound without tip") << 2 << QVariant(false) << QVariant(true) << QVariant(absolute) << false << false << absolute;
    QTest::newRow("tip and sound") << 1 << QVariant(true) << QVariant(true) << QVariant(absolute) << true << true << absolute;
    QTest::newRow("relative sound beside the program") << 1 << absent << QVariant(true) << QVariant("sound/msg.wav")
                                                       << false << false << "sound/msg.wav";
    QTest::newRow("sound on, empty path: the shipped sound") << 1 << absent << QVariant(true) << QVariant("") << false
                                                             << false << "sound/newmail.wav";
    QTest::newRow("sound on, no path: the shipped sound") << 1 << absent << QVariant(true) << absent << false << false
                                                          << "sound/newmail.wav";
}

void tst_SystemPopUp::announcement()
{
    QFETCH(int, newCount);
    QFETCH(QVariant, tip);
    QFETCH(QVariant, sound);
    QFETCH(QVariant, path);
    QFETCH(bool, popup);
    QFETCH(bool, opensMail);
    QFETCH(QString, played);
    writeConfig(QStringLiteral("GenaralSettings/NewMessageTip"), tip);
    writeConfig(QStringLiteral("GenaralSettings/NewMessageSound"), sound);
    writeConfig(QStringLiteral("GenaralSettings/NewMessageSoundPath"), path);

    // Built after the settings are written, so the row's values are in place whether they are read
    // on construction or on the announcement.
    MailInfoForm form(false, nullptr);
    form.popupNewMailTip(newCount, QStringLiteral("a@x.org"), QStringLiteral("m1"), QStringLiteral("INBOX"));

    const auto popups = openPopUps();
    QCOMPARE(popups.size(), popup ? 1 : 0);
    if (popup) {
        QVERIFY(popups.first()->isVisible());
        // Without a parent the pop-up is not deleted along with the form at the end of this
        // function; cleanup() closes it.
        QVERIFY(!popups.first()->parent());
        // Only one new mail is connected to the form's opening of a mail.
        const bool connected = QObject::disconnect(popups.first(), SIGNAL(signalShowRecord(QString,QString,QString)),
                                                   &form, SLOT(slotShowViewMailForm(QString,QString,QString)));
        // disconnect() returns true only if it removed a connection, so it serves as the probe for
        // one.
        QCOMPARE(connected, opensMail);
    }
    // The row's expected path hides the member of the same name, so the recorded sounds are read
    // through this->.
    if (played.isEmpty()) {
        QVERIFY2(this->played.isEmpty(), qPrintable(this->played.join(QLatin1Char(','))));
    } else {
        const QString expected = QDir::isAbsolutePath(played) ? played : installPath(played);
        // Comparing whole lists also requires that exactly one sound was played. A relative
        // "sound/msg.wav" is expected as its cleaned path under the install folder.
        QCOMPARE(this->played, QStringList{QDir::cleanPath(expected)});
        QVERIFY(QDir::isAbsolutePath(this->played.first()));
    }
}

void tst_SystemPopUp::hiddenWindowKeepsRunning()
{
    // As in a test, the last window closing would end the loop unless the
    // pop-up says otherwise.
    QApplication::setQuitOnLastWindowClosed(true);
    platform::TrayAvailability::setAvailable(true);
    auto window = std::make_unique<MailClient>(false, nullptr);
    window->show();
    // Emitting the page's signal takes the place of a click on the window's own button.
    emit window->mailPage()->signalMainWindowButtonClicked(2);   // to the tray
    QVERIFY(!window->isVisible());

    writeConfig(QStringLiteral("GenaralSettings/NewMessageTip"), true);
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    // The pop-up's whole life runs inside the watched call. With the main window hidden it is the
    // last visible window, so its closing is the moment at which Qt could end the program.
    const bool quit = mainwindowtest::quitsWhile([&] {
        window->mailPage()->popupNewMailTip(2, QStringLiteral("a@x.org"), QString(), QStringLiteral("INBOX"));
        QCOMPARE(openPopUps().size(), 1);
        timers.advance(6000);
        openPopUps().first()->slideAnimation()->setCurrentTime(300);
    }, 500);
    QVERIFY(!quit);
    // Checked besides the quit itself, because other code may listen to lastWindowClosed.
    QCOMPARE(lastClosed.size(), 0);
    QVERIFY(openPopUps().isEmpty());
    platform::TrayAvailability::reset();
}

// QTEST_MAIN creates the application object that these widgets need.
QTEST_MAIN(tst_SystemPopUp)
#include "tst_systemPopUp.moc"
