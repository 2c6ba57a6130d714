/*
 * Supplies what the mail record needs to be compared, reused and sent through queued signals.
 * Equality goes field by field, the two reset functions share one clearing step and then set what
 * differs between them, and the meta type registration runs by itself when the program or library
 * is loaded.
 */
#include "public/mail_message.h"

#include <QMetaType>

#include "public/constants.h"

// The chain stops at the first difference, and the id comes first, so two different mails are
// usually told apart by one comparison. A field added to the record takes part only once it is
// listed here.
bool operator==(const mail_message& a, const mail_message& b)
{
    return a.qstrMailID == b.qstrMailID
        && a.bMailReadFlag == b.bMailReadFlag
        && a.bMailStarFlag == b.bMailStarFlag
        && a.bMailAttachMark == b.bMailAttachMark
        && a.qstrMailSenderNick == b.qstrMailSenderNick
        && a.qstrMailSubject == b.qstrMailSubject
        && a.qstrMailDate == b.qstrMailDate
        && a.qstrMailSize == b.qstrMailSize
        && a.bMailIsEncrypt == b.bMailIsEncrypt
        && a.qstrMailReceiver == b.qstrMailReceiver
        && a.qstrMailCC == b.qstrMailCC
        && a.qstrMailBCC == b.qstrMailBCC
        && a.qstrMailContent == b.qstrMailContent
        && a.qstrMailTextPlain == b.qstrMailTextPlain
        && a.qstrMailAttachment == b.qstrMailAttachment
        && a.qstrMailSenderComplete == b.qstrMailSenderComplete
        && a.bMailIsNormalMail == b.bMailIsNormalMail
        && a.bMailIsLock == b.bMailIsLock
        && a.qstrMailBoxType == b.qstrMailBoxType
        && a.bMailIsImportant == b.bMailIsImportant
        && a.qstrMailEncryptedAttachName == b.qstrMailEncryptedAttachName
        && a.qstrMailQuickReplyContent == b.qstrMailQuickReplyContent
        && a.qstrMailAttachmentID == b.qstrMailAttachmentID
        && a.qstrMailMessageID == b.qstrMailMessageID
        && a.bMailIsDecryptFail == b.bMailIsDecryptFail
        && a.bMailIsBurn == b.bMailIsBurn
        && a.bMailIsDisableForwarding == b.bMailIsDisableForwarding
        && a.qstrMailInReplyTo == b.qstrMailInReplyTo
        && a.qstrMailReferenceID == b.qstrMailReferenceID
        && a.bMailAttachmentDownload == b.bMailAttachmentDownload;
}

bool operator!=(const mail_message& a, const mail_message& b)
{
    return !(a == b);
}

namespace {

// Texts and flags shared by both reset forms; box, id and attachmentdownload
// are set by the callers.
void clearCommon(mail_message& mail)
{
    mail.bMailReadFlag = false;
    mail.bMailStarFlag = false;
    mail.bMailAttachMark = false;
    // clear() leaves a null string, which QString compares as equal to an empty one, so a reset
    // record still matches one filled with "".
    mail.qstrMailSenderNick.clear();
    mail.qstrMailSubject.clear();
    mail.qstrMailDate.clear();
    mail.qstrMailSize.clear();
    mail.bMailIsEncrypt = false;
    mail.qstrMailReceiver.clear();
    mail.qstrMailCC.clear();
    mail.qstrMailBCC.clear();
    mail.qstrMailContent.clear();
    mail.qstrMailTextPlain.clear();
    mail.qstrMailAttachment.clear();
    mail.qstrMailSenderComplete.clear();
    // The one flag here that resets to true: a record counts as normal until something sets it
    // otherwise.
    mail.bMailIsNormalMail = true;
    mail.bMailIsLock = false;
    mail.qstrMailEncryptedAttachName.clear();
    mail.qstrMailQuickReplyContent.clear();
    mail.qstrMailMessageID.clear();
    mail.bMailIsDecryptFail = false;
    mail.bMailIsBurn = false;
    mail.bMailIsDisableForwarding = false;
    mail.qstrMailInReplyTo.clear();
    mail.qstrMailReferenceID.clear();
}

} // namespace

void resetMailMessageForReceive(mail_message& mail, const QString& mailId)
{
    clearCommon(mail);
    // mailId is a reference and may be the record's own qstrMailID, which clearCommon() leaves
    // alone. If it referred to one of the strings cleared there, it would already be empty here.
    mail.qstrMailID = mailId;
    mail.qstrMailBoxType = mailboxInbox;
    mail.bMailAttachmentDownload = true;
}

// Unlike the receive form, this one empties the id and turns bMailAttachmentDownload off. It does
// not touch the box type, so a reused record keeps the one it had.
void resetMailMessageHeaderOnly(mail_message& mail)
{
    clearCommon(mail);
    mail.qstrMailID.clear();
    mail.bMailAttachmentDownload = false;
}

int registerMailMessageMetaType()
{
    // qRegisterMetaType gives the copy/default construct and destruct
    // operations; the typedef name is what the signal signatures carry.
    qRegisterMetaType<mail_message>("mail_message");
    // Queued connections look an argument type up by the name written in the signal, so the alias
    // needs its own registration. Registering a name again for the same type gives the same id, so
    // repeated calls change nothing.
    return qRegisterMetaType<mail_message>("MailMessage");
}

// Registered as soon as the record's code is linked in, so a queued signal
// never meets an unknown "MailMessage"; the explicit call stays harmless.
Q_CONSTRUCTOR_FUNCTION(registerMailMessageMetaType)
