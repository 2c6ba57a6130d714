/*
 * Stores a received message's raw bytes as a file, parses the same bytes into a mail_message and
 * passes that to the local mail database. A file that cannot be written only logs a warning:
 * parsing and the update go on from the bytes in memory.
 */
#include "public/MailParse.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "mail/MimeParse.h"
#include "mail/mail_message.h"
#include "public/constants.h"
#include "public/getUserAccountInfo.h"
#include "public/operateDB.h"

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
    // This is the size as received, before the line ends are changed for the copy.
    mail.qstrMailSize = getUserAccountInfo().getSizeWithUnit(QString::number(raw.size()));

    // The stored copy, with LF line ends; an encrypted mail's copy is
    // replaced by its opened inner message while it is parsed.
    if (!appDataPath.isEmpty() && !mailId.isEmpty()) {
        const QString path = MimeParse::storedCopyPath(account, mailId);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            QByteArray copy = raw;
            // For example, a\r\nb is stored as a\nb\n.
            copy.replace("\r\n", "\n");
            copy += '\n';
            if (file.write(copy) != copy.size())
                qWarning().noquote() << "write file failed:" << file.errorString() << path;
        } else {
            qWarning().noquote() << "write file open failed:" << file.errorString() << path;
        }
    }

    MimeParse parser;
    // Parsing has to follow the write above, or the outer mail would overwrite the opened inner
    // message.
    parser.dismemberMime(account, raw, mail);
    operateDB().updateLocalMail(account, mailId, mail);
}
