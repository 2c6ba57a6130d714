/*
 * The setup runs in the constructor, so it is done before any run can emit a mail.
 */
#include "thread/MailReceiver.h"

#include "platform/crashHandler.h"
#include "public/constants.h"
#include "public/mail_message.h"

MailReceiver::MailReceiver(QObject* parent)
    : QThread(parent)
{
    registerMailMessageMetaType();
    QBreakpadHandler::instance()->setDumpPath(dumpFolderOfToday(appDataPath));
}

#include "moc_MailReceiver.cpp"
