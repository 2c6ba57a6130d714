// The sign-in wizard's fields as a user meets them, offscreen: the manual
// page's port fields take the focus and typed digits (1 to 65535 only), Tab
// goes through each page in reading order, the server-type list opens under
// its box also right after the card flip, and in each of the three
// languages the labels and every error tip show whole.

#include "login/loginTestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QResource>
#include <QTemporaryDir>
#include <QTranslator>

#include "public/installPaths.h"

using namespace loginTest;

// Every test builds a loginDlg of its own on the stack, while the data folder and the registered
// resource file from initTestCase() serve them all. Widgets are looked up by object name and
// dialog methods are invoked by name, so renaming one of them in the dialog shows up here as a
// failing run and not as a compile error.
class TestLoginWizardFields : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

    // Starts the flip by slot name, then keeps the event loop turning for at most 5 seconds until
    // isFlipping() is false, and only then checks the page index. A check that fails in here
    // returns from this helper alone: the test is marked as failed, but its caller carries on.
    static void flipToManual(loginDlg& dlg)
    {
        QVERIFY(QMetaObject::invokeMethod(&dlg, "slotPushButtonPageHomeManualSetClicked"));
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.isFlipping(), 5000);
        QCOMPARE(child<QStackedWidget>(&dlg, "stackedWidgetLogin")->currentIndex(), 1);
    }

    // Gives a readable placeholder when nothing has the focus, so a lost focus appears as an entry
    // of its own in the lists that tabOrder() compares.
    static QString focusName()
    {
        QWidget* w = QApplication::focusWidget();
        return w ? w->objectName() : QStringLiteral("(none)");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        appDataPath = dir.path();
        QDir().mkpath(dir.path() + "/Accounts");
        QVERIFY(useSettings(dir.path(), QString()));
        // Qt reads this file as a binary resource collection whatever its suffix. A missing file
        // makes the call return false, and a failure in initTestCase() keeps all the tests from
        // running.
        QVERIFY(QResource::registerResource(installPath(QStringLiteral("image.dll"))));
    }

    // Clicked and typed into as a user would: both fields take the focus
    // and the digits, so a server on a port of its own can be named.
    void portFieldsTakeFocusAndDigits_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("receiving") << "lineEditPageManualRecPort";
        QTest::newRow("sending") << "lineEditPageManualSendPort";
    }
    void portFieldsTakeFocusAndDigits()
    {
        QFETCH(QString, field);
        loginDlg dlg;
        dlg.show();
        // Key presses and hasFocus() depend on the window being the active one, so being merely
        // exposed would not be enough here.
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        flipToManual(dlg);
        QLineEdit* port = edit(&dlg, qPrintable(field));
        QTest::mouseClick(port, Qt::LeftButton);
        QVERIFY(port->hasFocus());
        // Select-all comes first so that the digits replace whatever port the field already holds
        // instead of being added to it.
        QTest::keyClick(port, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(port, "10995");
        QCOMPARE(port->text(), QStringLiteral("10995"));
        // The text alone does not prove the validator's agreement: a validator may let an
        // unfinished value stand in the field. This asks for its final verdict on 10995.
        QVERIFY(port->hasAcceptableInput());
    }

    // What a typed key sequence leaves in a port field: only numbers from
    // 1 to 65535 go in, without a leading zero.
    void portFieldTakesOnlyPorts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("left");
        QTest::newRow("lowest") << "1" << "1";
        QTest::newRow("highest") << "65535" << "65535";
        // The first four digits give 6553. The last 6 would make 65536, one over the limit, so
        // that key is dropped and 6553 stays.
        QTest::newRow("one above") << "65536" << "6553";
        QTest::newRow("far above") << "99999" << "9999";
        QTest::newRow("zero") << "0" << "";
        // Both zeros are refused because the field is still empty when they arrive. The closing
        // zero follows 11 and is taken, which leaves 110.
        QTest::newRow("leading zeros") << "00110" << "110";
        QTest::newRow("letters between") << "1a4b3" << "143";
        QTest::newRow("minus") << "-25" << "25";
        // 12345 is within the range, and the sixth digit would make 123456, so only that last key
        // is lost.
        QTest::newRow("six digits") << "123456" << "12345";
    }
    // The keys arrive one by one and each is judged against what the field holds by then. A
    // refused key does not end the sequence, which is why 1a4b3 still collects 143.
    void portFieldTakesOnlyPorts()
    {
        QFETCH(QString, typed);
        QFETCH(QString, left);
        loginDlg dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        flipToManual(dlg);
        QLineEdit* port = edit(&dlg, "lineEditPageManualRecPort");
        port->setFocus();
        // Any port already in the field would count towards the limit and have the typed digits
        // refused, so it is emptied first.
        port->clear();
        QTest::keyClicks(port, typed);
        QCOMPARE(port->text(), left);
    }

    // A port put there some other way (pasted, carried over) that is no
    // port is an input error at Create: no test starts.
    void createRefusesNoPort_data()
    {
        // Each row spoils exactly one of the three values and keeps the other two usable, so the
        // error can be traced to that one value.
        QTest::addColumn<QString>("recPort");
        QTest::addColumn<QString>("sendPort");
        QTest::addColumn<QString>("recServer");
        QTest::newRow("zero") << "0" << "25" << "imap.plain.test";
        QTest::newRow("above 65535") << "70000" << "25" << "imap.plain.test";
        QTest::newRow("sending port empty") << "993" << "" << "imap.plain.test";
        QTest::newRow("letters") << "99x" << "25" << "imap.plain.test";
        QTest::newRow("port in the server field") << "993" << "25" << "imap.plain.test:993";
        QTest::newRow("blank in the server") << "993" << "25" << "imap plain.test";
    }
    // Create is invoked directly, without flipping to the manual page first, so neither focus nor
    // an active window is needed.
    void createRefusesNoPort()
    {
        QFETCH(QString, recPort);
        QFETCH(QString, sendPort);
        QFETCH(QString, recServer);
        loginDlg dlg;
        dlg.show();
        edit(&dlg, "lineEditPageManualAccount")->setText("ann@plain.test");
        edit(&dlg, "lineEditPageManualPassword")->setText("pw");
        edit(&dlg, "lineEditPageManualRecServer")->setText(recServer);
        // setText() does not consult the field's validator, so values that could not be typed,
        // such as 70000 or 99x, get in here and are left for the check at Create.
        edit(&dlg, "lineEditPageManualRecPort")->setText(recPort);
        edit(&dlg, "lineEditPageManualSendServer")->setText("smtp.plain.test");
        edit(&dlg, "lineEditPageManualSendPort")->setText(sendPort);
        QVERIFY(QMetaObject::invokeMethod(&dlg, "slotPushButtonPageManualCreateClicked"));
        auto* tip = child<QToolButton>(&dlg, "toolButtonPageManualWrongTip");
        // isHidden() tells whether the tip itself was hidden, not whether it can be seen.
        // isVisible() would be false here in any case, because the manual page is not the one in
        // front.
        QVERIFY(!tip->isHidden());
        QCOMPARE(tip->toolTip(), dlg.tr("loginDlg_wrongTip_inputError", "loginDlgWrongTipInputError"));
        // The search covers the dialog's whole object tree, so a job thread counts if it has the
        // dialog as its direct or indirect parent.
        QVERIFY(dlg.findChildren<QThread*>().isEmpty());
    }

    // Tab from the first field goes through the page in reading order and
    // comes back round; Shift+Tab walks it backwards.
    void tabOrder_data()
    {
        QTest::addColumn<bool>("manualPage");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("automatic page") << false
                                        << QStringList{"lineEditPageHomeEmailAddress", "lineEditPageHomePassword",
                                                       "pushButtonHelp", "pushButtonPageHomeManualSet",
                                                       "pushButtonPageHomeCreate"};
        QTest::newRow("manual page") << true
                                     << QStringList{"comboBoxPageManualServerType", "lineEditPageManualAccount",
                                                    "lineEditPageManualPassword", "lineEditPageManualRecServer",
                                                    "checkBoxPageManualReceive", "lineEditPageManualRecPort",
                                                    "lineEditPageManualSendServer", "checkBoxPageManualSend",
                                                    "lineEditPageManualSendPort", "pushButtonPageManualAuto",
                                                    "pushButtonPageManualCreate", "pushButtonPageManualCancel"};
    }
    // The start widget is noted before the first key, so n widgets give n + 1 names: the automatic
    // page's five widgets give six, with the address field at both ends. One comparison thus
    // covers the order, the completeness and the return to the start.
    void tabOrder()
    {
        QFETCH(bool, manualPage);
        QFETCH(QStringList, order);
        loginDlg dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        // With an address Create is enabled and so in the chain.
        edit(&dlg, "lineEditPageHomeEmailAddress")->setText("ann@plain.test");
        if (manualPage)
            flipToManual(dlg);
        dlg.findChild<QWidget*>(order.first())->setFocus(Qt::OtherFocusReason);
        QStringList forward{focusName()};
        for (int i = 0; i < order.size(); ++i) {
            // The receiver is fetched anew for each key, since the previous Tab has moved the
            // focus on.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            forward << focusName();
        }
        QCOMPARE(forward, order + QStringList{order.first()});
        // The forward walk has ended on the first widget again, so the backward one can start from
        // there without setting the focus.
        QStringList backward{focusName()};
        for (int i = 0; i < order.size(); ++i) {
            // Qt reports Shift+Tab as a key code of its own, Key_Backtab, along with the Shift
            // modifier.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            backward << focusName();
        }
        QStringList reversed = order;
        std::reverse(reversed.begin(), reversed.end());
        // For an order a, b, c the backward walk reads a, c, b, a: the start, followed by the
        // whole order reversed.
        QCOMPARE(backward, QStringList{order.first()} + reversed);
    }

    // The list opens right under the box: the first time after the flip,
    // and again after the window was moved.
    void serverTypeListUnderItsBox()
    {
        loginDlg dlg;
        dlg.move(200, 150);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        flipToManual(dlg);
        auto* box = child<QComboBox>(&dlg, "comboBoxPageManualServerType");
        // The zero shift leaves the window where it is, so the first opening comes straight after
        // the flip. The second round moves the window by 60 and 40 pixels from its position at
        // that time.
        for (const QPoint& shift : {QPoint(0, 0), QPoint(60, 40)}) {
            dlg.move(dlg.pos() + shift);
            QCoreApplication::processEvents();
            box->showPopup();
            // The view is only the list inside the popup; its window() is the top-level frame
            // whose position matters.
            QWidget* popup = box->view()->window();
            QTRY_VERIFY(popup->isVisible());
            // The point (0, height) in the box's own coordinates lies just below its left edge,
            // and mapToGlobal() turns it into the screen coordinates that a top-level window's
            // geometry uses.
            QCOMPARE(popup->geometry().topLeft(), box->mapToGlobal(QPoint(0, box->height())));
            box->hidePopup();
            // Waiting until the popup is gone makes the next round a real opening and not a look
            // at a list still on show.
            QTRY_VERIFY(!popup->isVisible());
        }
    }

    // In each language: the manual page's labels end where their fields
    // begin and hold their whole text (the two server labels in the
    // designed place where it fits), and every tip of both pages, with a
    // long host name, shows whole in the page's room.
    void languagesShowWhole_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("simplified") << "lang_CH";
        QTest::newRow("traditional") << "lang_TC";
        QTest::newRow("english") << "lang_EN";
    }
    void languagesShowWhole()
    {
        QFETCH(QString, language);
        QTranslator translator;
        QVERIFY(translator.load(installPath(QStringLiteral("language/%1").arg(language))));
        // The translator has to be in place before the dialog is built, so that texts set during
        // construction are already translated.
        QApplication::installTranslator(&translator);
        {
            // The enclosing block destroys the dialog before the translator is removed. If a check
            // fails and returns early, the locals still go in that order, and the QTranslator
            // destructor takes itself out of the application.
            loginDlg dlg;
            dlg.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dlg));
            for (const QString& type : {QStringLiteral("IMAP"), QStringLiteral("POP")}) {
                child<QComboBox>(&dlg, "comboBoxPageManualServerType")->setCurrentText(type);
                for (const char* name : {"label_3", "label_16", "label_15", "labelPageManualReceiveServer", "label_10",
                                         "label_11", "label_12"}) {
                    auto* label = child<QLabel>(&dlg, name);
                    // sizeHint() is the width the label's text asks for; a label narrower than
                    // that would cut it off.
                    QVERIFY2(label->sizeHint().width() <= label->width(),
                             qPrintable(QStringLiteral("%1 %2").arg(name, label->text())));
                    // A label that grows to the left to hold a long text must not run past its
                    // parent's edge.
                    QVERIFY(label->geometry().left() >= 0);
                }
                for (const char* name : {"labelPageManualReceiveServer", "label_10"}) {
                    auto* label = child<QLabel>(&dlg, name);
                    // QRect::right() is left + width - 1, so the designed place from 70 to 160 is
                    // 91 pixels wide, the limit used below. A text needing 100 pixels keeps the
                    // right edge at 160 and has to begin at 61 or further left.
                    QCOMPARE(label->geometry().right(), 160);
                    if (label->sizeHint().width() <= 91)
                        QCOMPARE(label->geometry().left(), 70);
                }
            }
            const QString host = QStringLiteral("pop.mail-server-of-a-rather-long-company-name.example.org");
            const QStringList tips = {
                dlg.tr("loginDlg_wrongTip_inputError", "loginDlgWrongTipInputError"),
                dlg.tr("loginDlg_wrongTip_emptyPassword", "loginDlgWrongTipEmptyPassword"),
                dlg.tr("loginDlg_wrongTip_hostNotFound", "loginDlgWrongTipHostNotFound").arg(host),
                dlg.tr("loginDlg_wrongTip_unreachable", "loginDlgWrongTipUnreachable").arg(host, "65535"),
                dlg.tr("loginDlg_wrongTip_certificate", "loginDlgWrongTipCertificate").arg(host),
                dlg.tr("loginDlg_wrongTip_tlsFailed", "loginDlgWrongTipTlsFailed").arg(host, "65535"),
                dlg.tr("loginDlg_wrongTip_loginRefused", "loginDlgWrongTipLoginRefused"),
                dlg.tr("loginDlg_wrongTip_plainRefused", "loginDlgWrongTipPlainRefused"),
                dlg.tr("msg_content_logginFailed", "msgContentLogginFailed"),
            };
            // Both tips are measured while the dialog stays on its automatic page, since
            // showPageTip() is told the page and the checks use geometry, not visibility.
            for (bool automaticPage : {true, false}) {
                auto* tip = child<QToolButton>(&dlg, automaticPage ? "toolButtonPageHomeWrongTip"
                                                                   : "toolButtonPageManualWrongTip");
                // What the tip must leave free: the Help link beside it, the
                // buttons under it.
                QList<QWidget*> neighbours;
                if (automaticPage)
                    neighbours = {button(&dlg, "pushButtonHelp"), button(&dlg, "pushButtonPageHomeCreate")};
                else
                    neighbours = {button(&dlg, "pushButtonPageManualCreate"), edit(&dlg, "lineEditPageManualSendServer")};
                for (const QString& text : tips) {
                    QVERIFY(QMetaObject::invokeMethod(&dlg, "showPageTip", Q_ARG(bool, automaticPage),
                                                      Q_ARG(QString, text)));
                    // tr() hands back its source text when it finds no translation, so meeting
                    // this key as a tip means the language file had no effect.
                    QVERIFY2(text != QLatin1String("loginDlg_wrongTip_inputError"), "no translation loaded");
                    QCOMPARE(tip->toolTip(), text);
                    // The button shows the tip broken into lines. Line breaks and blanks are
                    // removed from a copy, and blanks from the original, so wrapping may put in
                    // breaks or swallow blanks but may not lose or shorten a word.
                    QString joined = tip->text();
                    QCOMPARE(joined.remove(QLatin1Char('\n')).remove(QLatin1Char(' ')),
                             QString(text).remove(QLatin1Char(' ')));
                    const QFontMetrics metrics(tip->font());
                    // The icon's width and 8 further pixels are taken off the button's width; the
                    // rest is what a line of text may fill.
                    const int room = tip->width() - tip->iconSize().width() - 8;
                    for (const QString& line : tip->text().split(QLatin1Char('\n')))
                        QVERIFY2(metrics.horizontalAdvance(line) <= room, qPrintable(line));
                    // n line breaks mean n + 1 lines: n steps of lineSpacing() and one plain
                    // height() for the last line. Two breaks, for instance, need twice the spacing
                    // plus one height.
                    QVERIFY2(tip->text().count(QLatin1Char('\n')) * metrics.lineSpacing() + metrics.height()
                                 <= tip->height(),
                             qPrintable(tip->text()));
                    // geometry() is relative to the parent widget, so this comparison has a
                    // meaning only for neighbours that share the tip's parent.
                    for (QWidget* other : neighbours)
                        QVERIFY2(!tip->geometry().intersects(other->geometry()),
                                 qPrintable(other->objectName() + QStringLiteral(": ") + text));
                    QVERIFY(tip->parentWidget()->rect().contains(tip->geometry()));
                }
            }
        }
        QApplication::removeTranslator(&translator);
    }
};

QTEST_MAIN(TestLoginWizardFields)
#include "tst_loginWizardFields.moc"
