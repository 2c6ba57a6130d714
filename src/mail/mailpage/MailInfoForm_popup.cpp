// The new-mail announcement of a receive run: the pop-up, then the sound.

#include "mail/mailpage/MailInfoForm.h"

#include "mail/shared/systemPopUpDialog.h"
#include "platform/soundPlayer.h"
#include "public/constants.h"

#include <QSettings>

// The two settings are independent: either the pop-up or the sound can be on without the other.
// Both are read afresh on each call, so a change applies from the next announcement.
void MailInfoForm::popupNewMailTip(int newCount, QString account, QString mailId, QString box)
{
    const QSettings config(appDataPath + QStringLiteral("/config.ini"), QSettings::IniFormat);
    if (newCount > 0 && config.value(QStringLiteral("GenaralSettings/NewMessageTip"), false).toBool()) {
        auto* popup = new systemPopUpDialog(account, newCount, mailId, box);
        // Only one new mail names a mail to open.
        if (newCount == 1)
            connect(popup, SIGNAL(signalShowRecord(QString,QString,QString)),
                    this, SLOT(slotShowViewMailForm(QString,QString,QString)));
        // show() returns at once, so the sound below does not wait for the user to close the
        // pop-up.
        popup->show();
    }
    if (config.value(QStringLiteral("GenaralSettings/NewMessageSound"), false).toBool()) {
        // With no path stored, the resolver is handed an empty string; an empty result means
        // nothing is played.
        const QString path = resolveNewMailSoundPath(
            config.value(QStringLiteral("GenaralSettings/NewMessageSoundPath")).toString());
        if (!path.isEmpty())
            platform::SoundPlayer::instance().play(path);
    }
}
