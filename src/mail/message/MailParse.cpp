#include "mail/message/MailParse.h"

#include <QDebug>

#include "mail/message/MimeParse.h"
#include "public/mail_message.h"
#include "public/constants.h"
#include "public/getUserAccountInfo.h"
#include "public/operateDB.h"
#include "public/storedCopy.h"

MailParse::MailParse()
    : QObject(nullptr)
{
}

void MailParse::parseMailMessage(const QString& account, const QString& mailId, const QString& raw)
{
    parseMailMessage(account, mailId, raw.toUtf8());
}

void MailParse::parseMailMessage(const QString& account, const QString& mailId, const QByteArray& raw)
{
    qDebug() << "enter parseMailDetailedInfo--";
    mail_message mail;
    resetMailMessageForReceive(mail, mailId);
    mail.qstrMailSize = getUserAccountInfo().getSizeWithUnit(QString::number(raw.size()));

    // The stored copy, with LF line ends; an encrypted mail's copy is
    // replaced by its opened inner message while it is parsed.
    if (!appDataPath.isEmpty() && !mailId.isEmpty())
        writeStoredCopy(MimeParse::storedCopyPath(account, mailId), raw);

    MimeParse parser;
    parser.dismemberMime(account, raw, mail);
    operateDB().updateLocalMail(account, mailId, mail);
}

#include "moc_MailParse.cpp"
