#include "thread/MailReceiver.h"

#include "platform/crashHandler.h"
#include "mail/mail_message.h"

MailReceiver::MailReceiver(QObject* parent)
    : QThread(parent)
{
    registerMailMessageMetaType();
    QBreakpadHandler::instance()->setDumpPath(dumpFolderOfToday());
}
