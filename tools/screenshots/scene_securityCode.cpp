// The security-code dialogs: setting a code, entering it, and the
// forgotten-code pages.

#include "scenes.h"

#include "public/operateDB.h"
#include "securityCode/SecurityCodeForget.h"
#include "securityCode/SecurityCodeInput.h"
#include "securityCode/SecurityCodeSetting.h"

#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>

namespace shots {

namespace {

// An account store whose settings row holds the security-code state.
QString securityAccount(const QString& address, const QString& binding, const QString& sentAt = QString())
{
    operateDB db;
    // main runs this scene once per language over one data folder, so from the second pass on the
    // store already exists. Removing it first leaves the INSERT below as the start of a fresh
    // settings row instead of adding to the old one. The connection is released before the file
    // goes because the new store takes the same path.
    operateDB::releaseThreadConnection(address);
    QFile::remove(operateDB::storeFilePath(address));
    db.createAccountStore(address, false);
    // The three placeholders are bound in list order: address, binding, sentAt. With the default
    // sentAt the row carries no send time; the flag 0 and the count '5' are the same for each
    // account made here.
    db.executeSqlQueryAction(address,
                             QStringLiteral("INSERT INTO settingInfoTable (mailaddress, bindingaccount, havesetseccode, "
                                            "securitytimes, sendcodetime) VALUES (?, ?, 0, '5', ?)"),
                             QStringLiteral("screenshots"), {address, binding, sentAt});
    return address;
}

} // namespace

// The three security-code dialogs in their states. States that need the
// account server's answer are reached through what the dialogs offer
// without one (a started countdown, retrieve mode, a page switch).
void securityCodeDialogs()
{
    // The accounts differ only in binding and send time: none, a phone number, a mail address, and
    // a phone number with a code sent just now. The setting and the input dialog both open on
    // `fresh`, one after the other, without the store being rebuilt in between.
    const QString fresh = securityAccount(QStringLiteral("ivan.petrov@example.org"), QString());
    const QString phone = securityAccount(QStringLiteral("anna.berg@example.org"), QStringLiteral("13812345678"));
    const QString mail = securityAccount(QStringLiteral("lena.wu@example.org"), QStringLiteral("lena.wu@example.net"));
    const QString recent = securityAccount(QStringLiteral("omar.haddad@example.org"), QStringLiteral("13812345678"),
                                           operateDB::formatMailDate(QDateTime::currentDateTime()));

    {
        // QPointer turns null if the dialog is destroyed on its own, and the delete at the end of
        // the block is then a no-op.
        QPointer<SecurityCodeSetting> d = new SecurityCodeSetting(fresh);
        d->show();
        save(d, QStringLiteral("securitycode_setting"));
        part<QPushButton>(d, "pushButtonNext")->click();
        save(d, QStringLiteral("securitycode_setting_tip"));
        part<QLineEdit>(d, "lineEditBindingAccount")->setText(QStringLiteral("13812345678"));
        d->startResendCountdown();
        // The dialog lives in this thread, so the slot runs directly and has returned before
        // save() is called; the picture need not wait for a timer.
        QMetaObject::invokeMethod(d, "slotSendValidationCodeTimeOut");
        save(d, QStringLiteral("securitycode_setting_countdown"));
        part<QStackedWidget>(d, "stackedWidgetSecurityCodeSetting")->setCurrentIndex(1);
        // The two entries differ in the last digit, 7315 against 7316, so Save is clicked with a
        // pair that does not match.
        part<QLineEdit>(d, "lineEditNew")->setText(QStringLiteral("7315"));
        part<QLineEdit>(d, "lineEditNewAgain")->setText(QStringLiteral("7316"));
        part<QPushButton>(d, "pushButtonSave")->click();
        save(d, QStringLiteral("securitycode_setting_code"));
        delete d.data();
    }
    {
        QPointer<SecurityCodeSetting> d = new SecurityCodeSetting(recent);
        d->show();
        // Nothing is clicked here: what sets this picture apart from the first one is the stored
        // binding and send time.
        save(d, QStringLiteral("securitycode_setting_later"));
        delete d.data();
    }
    {
        QPointer<SecurityCodeInput> d = new SecurityCodeInput(fresh);
        d->show();
        save(d, QStringLiteral("securitycode_input"));
        // Three digits, one fewer than the codes typed in the other blocks, on an account whose
        // row says no code has been set.
        part<QLineEdit>(d, "lineEditSecurityCode")->setText(QStringLiteral("731"));
        part<QPushButton>(d, "pushButtonSecurityCodeConfirm")->click();
        save(d, QStringLiteral("securitycode_input_tip"));
        // Retrieve mode is entered on the same dialog, so the plain and the tip pictures have to
        // be taken before it.
        d->enterRetrieveMode();
        save(d, QStringLiteral("securitycode_input_retrieve"));
        delete d.data();
    }
    {
        QPointer<SecurityCodeForget> d = new SecurityCodeForget(phone);
        d->show();
        save(d, QStringLiteral("securitycode_forget_phone"));
        part<QStackedWidget>(d, "stackedWidgetSecurityCodeForget")->setCurrentIndex(1);
        part<QLineEdit>(d, "lineEditNew")->setText(QStringLiteral("2468"));
        part<QLineEdit>(d, "lineEditNewAgain")->setText(QStringLiteral("2469"));
        part<QPushButton>(d, "pushButtonSave")->click();
        save(d, QStringLiteral("securitycode_forget_reset"));
        delete d.data();
    }
    {
        QPointer<SecurityCodeForget> d = new SecurityCodeForget(mail);
        d->show();
        part<QLineEdit>(d, "lineEditVerificationCode")->setText(QStringLiteral("4021"));
        part<QPushButton>(d, "pushButtonNext")->click();
        save(d, QStringLiteral("securitycode_forget_mail"));
        d->startResendCountdown();
        QMetaObject::invokeMethod(d, "slotSendValidationCodeTimeOut");
        save(d, QStringLiteral("securitycode_forget_countdown"));
        delete d.data();
    }
    {
        // Same row contents as `fresh`, but in a store that no earlier dialog has opened.
        QPointer<SecurityCodeForget> d =
            new SecurityCodeForget(securityAccount(QStringLiteral("mira.stone@example.org"), QString()));
        d->show();
        save(d, QStringLiteral("securitycode_forget_nobind"));
        delete d.data();
    }
}


} // namespace shots
