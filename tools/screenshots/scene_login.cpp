// The sign-in wizard and the walkthroughs.

#include "scenes.h"

#include "login/loginDlg.h"
#include "login/loginNetEaseDlg.h"
#include "login/loginQQDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace shots {

// The sign-in wizard's pages and states, and the walkthroughs' home and
// picture pages.
void loginWindows()
{
    {
        QPointer<loginDlg> d = new loginDlg;
        d->show();
        save(d, QStringLiteral("login_home"));
        d->findChild<QLineEdit*>(QStringLiteral("lineEditPageHomeEmailAddress"))->setText(QStringLiteral("mira.stone@qq.com"));
        d->findChild<QLineEdit*>(QStringLiteral("lineEditPageHomePassword"))->setText(QStringLiteral("secret"));
        save(d, QStringLiteral("login_home_tip"));
        d->findChild<QLineEdit*>(QStringLiteral("lineEditPageHomeEmailAddress"))->setText(QStringLiteral("  "));
        d->findChild<QPushButton*>(QStringLiteral("pushButtonPageHomeCreate"))->click();
        save(d, QStringLiteral("login_home_error"));
        d->findChild<QLineEdit*>(QStringLiteral("lineEditPageHomeEmailAddress"))->setText(QStringLiteral("mira.stone@gmail.com"));
        save(d, QStringLiteral("login_home_gmail"));
        d->findChild<QLineEdit*>(QStringLiteral("lineEditPageHomeEmailAddress"))->setText(QStringLiteral("mira.stone@example.org"));
        QMetaObject::invokeMethod(d, "slotPushButtonPageHomeManualSetClicked");
        QElapsedTimer clock;
        clock.start();
        while (d->isFlipping() && clock.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        save(d, QStringLiteral("login_manual"));
        d->findChild<QComboBox*>(QStringLiteral("comboBoxPageManualServerType"))->setCurrentText(QStringLiteral("IMAP"));
        d->findChild<QCheckBox*>(QStringLiteral("checkBoxPageManualReceive"))->setChecked(true);
        d->findChild<QCheckBox*>(QStringLiteral("checkBoxPageManualSend"))->setChecked(true);
        save(d, QStringLiteral("login_manual_imap_ssl"));
        delete d.data();
    }
    {
        QPointer<loginQQDlg> d = new loginQQDlg;
        d->show();
        save(d, QStringLiteral("walkthrough_qq_home"));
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
        for (int i = 0; i < 4; ++i)
            d->findChild<QPushButton*>(QStringLiteral("pushButtonNext"))->click();
        save(d, QStringLiteral("walkthrough_netease_code"));
        delete d.data();
    }
}


} // namespace shots
