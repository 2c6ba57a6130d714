// The sign-in wizard and the walkthroughs.

#include "scenes.h"

#include "login/loginDlg.h"
#include "login/loginNetEaseDlg.h"
#include "login/loginQQDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPair>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace shots {

// The sign-in wizard's pages and states, and the walkthroughs' home and
// picture pages.
void loginWindows()
{
    {
        // Each window gets a block of its own, so it is gone before the next one opens. The
        // QPointer turns null if the dialog destroys itself earlier; the delete at the end of the
        // block then gets a null pointer and does nothing.
        QPointer<loginDlg> d = new loginDlg;
        d->show();
        save(d, QStringLiteral("login_home"));
        // The widgets are looked up by object name at run time. Renaming one in the dialog needs
        // the same change here, since the compiler cannot notice a name that no longer matches.
        d->findChild<QLineEdit*>(QStringLiteral("lineEditPageHomeEmailAddress"))->setText(QStringLiteral("mira.stone@qq.com"));
        d->findChild<QLineEdit*>(QStringLiteral("lineEditPageHomePassword"))->setText(QStringLiteral("secret"));
        save(d, QStringLiteral("login_home_tip"));
        // Two spaces rather than an empty text: the field holds characters but no address. The
        // click runs the dialog's own check, with the password from above still filled in.
        d->findChild<QLineEdit*>(QStringLiteral("lineEditPageHomeEmailAddress"))->setText(QStringLiteral("  "));
        d->findChild<QPushButton*>(QStringLiteral("pushButtonPageHomeCreate"))->click();
        save(d, QStringLiteral("login_home_error"));
        // Every cause a login test can end with, as the automatic page
        // tells it (the host is the one it guessed).
        const QString guessed = QStringLiteral("pop.example.org");
        // Each entry pairs the name of a shot with its text. The texts come through loginDlg::tr,
        // because the translations are filed under that class. Where a text has two places, the
        // host goes in first and the port second.
        const QList<QPair<QString, QString>> homeTips = {
            {QStringLiteral("login_home_tip_hostnotfound"),
             loginDlg::tr("loginDlg_wrongTip_hostNotFound", "loginDlgWrongTipHostNotFound").arg(guessed)},
            {QStringLiteral("login_home_tip_unreachable"),
             loginDlg::tr("loginDlg_wrongTip_unreachable", "loginDlgWrongTipUnreachable").arg(guessed, "995")},
            {QStringLiteral("login_home_tip_certificate"),
             loginDlg::tr("loginDlg_wrongTip_certificate", "loginDlgWrongTipCertificate").arg(guessed)},
            {QStringLiteral("login_home_tip_refused"),
             loginDlg::tr("loginDlg_wrongTip_loginRefused", "loginDlgWrongTipLoginRefused")},
            {QStringLiteral("login_home_tip_plainrefused"),
             loginDlg::tr("loginDlg_wrongTip_plainRefused", "loginDlgWrongTipPlainRefused")},
            {QStringLiteral("login_home_tip_failed"), loginDlg::tr("msg_content_logginFailed", "msgContentLogginFailed")},
        };
        // showPageTip is called by its name, so it has to stay known to Qt's meta-object system
        // with exactly a bool and a QString. The dialog lives in this thread, so the call runs at
        // once and the tip is set before the shot. True stands for the home page, false for the
        // manual page further down.
        for (const auto& tip : homeTips) {
            QMetaObject::invokeMethod(d, "showPageTip", Q_ARG(bool, true), Q_ARG(QString, tip.second));
            save(d, tip.first);
        }
        d->findChild<QLineEdit*>(QStringLiteral("lineEditPageHomeEmailAddress"))->setText(QStringLiteral("mira.stone@gmail.com"));
        save(d, QStringLiteral("login_home_gmail"));
        d->findChild<QLineEdit*>(QStringLiteral("lineEditPageHomeEmailAddress"))->setText(QStringLiteral("mira.stone@example.org"));
        // The change to the manual page is animated, and the animation only moves while events are
        // processed. The loop therefore keeps the event loop going until the flip is over. After
        // 3000 ms it gives up and the shot is taken as the dialog then stands.
        QMetaObject::invokeMethod(d, "slotPushButtonPageHomeManualSetClicked");
        QElapsedTimer clock;
        clock.start();
        while (d->isFlipping() && clock.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        save(d, QStringLiteral("login_manual"));
        // The entry is chosen by its visible text and has to read exactly IMAP; a combo box that
        // is not editable keeps its old entry when no text matches.
        d->findChild<QComboBox*>(QStringLiteral("comboBoxPageManualServerType"))->setCurrentText(QStringLiteral("IMAP"));
        d->findChild<QCheckBox*>(QStringLiteral("checkBoxPageManualReceive"))->setChecked(true);
        d->findChild<QCheckBox*>(QStringLiteral("checkBoxPageManualSend"))->setChecked(true);
        save(d, QStringLiteral("login_manual_imap_ssl"));
        // A server on ports of its own (five digits), and the tips of the
        // manual page.
        d->findChild<QLineEdit*>(QStringLiteral("lineEditPageManualRecServer"))->setText(QStringLiteral("127.0.0.1"));
        // Servers and ports are filled in after the type and the two check boxes, so these values
        // stand in the shot even if a change of those writes to the same fields.
        d->findChild<QLineEdit*>(QStringLiteral("lineEditPageManualRecPort"))->setText(QStringLiteral("10993"));
        d->findChild<QLineEdit*>(QStringLiteral("lineEditPageManualSendServer"))->setText(QStringLiteral("127.0.0.1"));
        d->findChild<QLineEdit*>(QStringLiteral("lineEditPageManualSendPort"))->setText(QStringLiteral("10465"));
        save(d, QStringLiteral("login_manual_ports"));
        const QList<QPair<QString, QString>> manualTips = {
            {QStringLiteral("login_manual_tip_input"), loginDlg::tr("loginDlg_wrongTip_inputError", "loginDlgWrongTipInputError")},
            {QStringLiteral("login_manual_tip_tls"),
             loginDlg::tr("loginDlg_wrongTip_tlsFailed", "loginDlgWrongTipTlsFailed").arg("127.0.0.1", "10993")},
            {QStringLiteral("login_manual_tip_certificate"),
             loginDlg::tr("loginDlg_wrongTip_certificate", "loginDlgWrongTipCertificate").arg("127.0.0.1")},
            {QStringLiteral("login_manual_tip_unreachable"),
             loginDlg::tr("loginDlg_wrongTip_unreachable", "loginDlgWrongTipUnreachable").arg("127.0.0.1", "10993")},
        };
        for (const auto& tip : manualTips) {
            QMetaObject::invokeMethod(d, "showPageTip", Q_ARG(bool, false), Q_ARG(QString, tip.second));
            save(d, tip.first);
        }
        delete d.data();
    }
    {
        QPointer<loginQQDlg> d = new loginQQDlg;
        d->show();
        save(d, QStringLiteral("walkthrough_qq_home"));
        // The second page is reached only by the two clicks, in this order: the first opens the
        // IMAP walkthrough, the second turns its first page.
        d->findChild<QPushButton*>(QStringLiteral("pushButtonOpenIMAP"))->click();
        d->findChild<QPushButton*>(QStringLiteral("pushButtonPageOpenImap1Next"))->click();
        save(d, QStringLiteral("walkthrough_qq_imap2"));
        delete d.data();
    }
    {
        QPointer<loginNetEaseDlg> d = new loginNetEaseDlg;
        d->show();
        save(d, QStringLiteral("walkthrough_netease_home"));
        d->findChild<QPushButton*>(QStringLiteral("pushButtonOpenIMAP"))->click();
        // The same button is pressed four times to turn the pages one by one; no shot is taken of
        // the pages between.
        for (int i = 0; i < 4; ++i)
            d->findChild<QPushButton*>(QStringLiteral("pushButtonNext"))->click();
        save(d, QStringLiteral("walkthrough_netease_code"));
        delete d.data();
    }
}


} // namespace shots
