#pragma once
// One mail as it travels from the receivers and the MIME parser to the store
// and the mail list. A plain value: every text member is an implicitly shared
// QString, so copies are cheap and safe to hand to another thread.

#include <QMetaType>
#include <QString>

struct mail_message
{
    QString qstrMailID;                    // mailid
    bool bMailReadFlag = false;            // readflag
    bool bMailStarFlag = false;            // starflag
    bool bMailAttachMark = false;          // attachmark
    QString qstrMailSenderNick;            // sendernick
    QString qstrMailSubject;               // subject
    QString qstrMailDate;                  // date, "yyyy-MM-dd(ddd) hh:mm:ss"
    QString qstrMailSize;                  // size, text with unit
    bool bMailIsEncrypt = false;           // isencrypt
    QString qstrMailReceiver;              // receiver
    QString qstrMailCC;                    // cc
    QString qstrMailBCC;                   // bcc
    QString qstrMailContent;               // content (HTML body)
    QString qstrMailTextPlain;             // textplain
    QString qstrMailAttachment;            // attachment, paths joined by CR LF
    QString qstrMailSenderComplete;        // sendercomplete
    bool bMailIsNormalMail = false;        // isnormalmail
    bool bMailIsLock = false;              // islock
    QString qstrMailBoxType;               // boxtype
    bool bMailIsImportant = false;         // isimportant (Gmail table only)
    QString qstrMailEncryptedAttachName;   // encryptedattachname
    QString qstrMailQuickReplyContent;     // quickreplycontent
    QString qstrMailAttachmentID;          // attachmentid (Gmail table only)
    QString qstrMailMessageID;             // messageid
    bool bMailIsDecryptFail = false;       // isdecryptfail
    bool bMailIsBurn = false;              // isburn
    bool bMailIsDisableForwarding = false; // isdisableforwarding
    QString qstrMailInReplyTo;             // inreplyto
    QString qstrMailReferenceID;           // referenceid
    bool bMailAttachmentDownload = false;  // attachmentdownload
};

// The name the receivers' queued signals use for the record.
typedef mail_message MailMessage;

Q_DECLARE_METATYPE(mail_message)

// Member by member, all thirty.
bool operator==(const mail_message& a, const mail_message& b);
bool operator!=(const mail_message& a, const mail_message& b);

// Defaults before a whole mail is parsed: texts empty, the given id, box
// "INBOX", isnormalmail and attachmentdownload true, the other flags false.
// isimportant and attachmentid are left alone (only the Gmail receiver sets them).
void resetMailMessageForReceive(mail_message& mail, const QString& mailId);

// Defaults before an IMAP header is parsed: like the receive defaults, but the
// id is emptied (the UID is not known yet), the box keeps the caller's folder
// and attachmentdownload is false, so the parser takes the header only.
void resetMailMessageHeaderOnly(mail_message& mail);

// Registers the record under "MailMessage" (and its own name) for queued
// signals. Safe to call more than once and from any thread.
int registerMailMessageMetaType();
