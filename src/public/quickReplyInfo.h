#pragma once
// One quick reply from the conversation view, stored as a mail row.

#include <QString>

struct QuickReplyInfo
{
    QString qstrOriginalMailID;   // the mail replied to (not stored with the reply)
    QString qstrReplyMailID;      // mailid of the reply row
    QString qstrReplySender;      // the account address; also picks the store
    QString qstrReplyReceiver;    // full sender address of the mail replied to
    QString qstrReplySubject;
    QString qstrReplyContent;
};
