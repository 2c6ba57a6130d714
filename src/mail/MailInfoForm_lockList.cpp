// The account server's list of locked mails, fetched after each receive run,
// and its effect on the shown Inbox.
#include "mail/MailInfoForm.h"

#include "mail/mailList/TreeItem.h"
#include "mail/mailList/TreeModel.h"
#include "mail/mailList/mailListColumns.h"
#include "public/constants.h"
#include "public/operateDB.h"
#include "public/windowFactory.h"
#include "thread/ThreadPublic.h"

// Starts the fetch only for an account whose "havesetseccode" setting is true. It returns without
// waiting; the answer arrives in slotGetSecurityListOver().
void MailInfoForm::getSecurityListFromServer(QString account)
{
    if (!operateDB().getVariantFromLocalDB(account, settingTableName, QStringLiteral("havesetseccode")).toBool())
        return;
    ThreadPublic* job = WindowFactory::instance().createThreadPublic(account, ThreadPublic::ModeLockList, QString(),
                                                                     QString(), QString(), nullptr);
    if (!job)
        return;
    job->setObjectName(account + QString::number(ThreadPublic::ModeLockList));
    // Connected before the worker starts, so that a quick answer cannot be missed.
    connect(job, &ThreadPublic::signalGetSecurityListOver, this, &MailInfoForm::slotGetSecurityListOver);
    startDetachedWorker(job);
}

void MailInfoForm::slotGetSecurityListOver(QString account, QStringList lockedNames)
{
    // The worker has written the store; only the shown Inbox follows here.
    if (account != currentAccount || currentBox != mailboxInbox || !mailListModel)
        return;
    // The model has two levels, groups on top and mails below them, so each mail is addressed
    // through its group's index.
    for (int g = 0; g < mailListModel->rowCount(); ++g) {
        const QModelIndex group = mailListModel->index(g, 0);
        for (int r = 0; r < mailListModel->rowCount(group); ++r) {
            const MailRowInfo* info = mailListModel->rowInfo(r, group);
            // encryptState is what the server's names are matched against, so a row without one
            // keeps its flag.
            if (!info || info->encryptState.isEmpty())
                continue;
            const bool locked = lockedNames.contains(info->encryptState);
            // Works both ways: a listed mail gets locked and one no longer listed gets unlocked.
            // Rows that already agree are not written.
            if (locked != info->lockFlag)
                mailListModel->setData(mailListModel->index(r, mailList::ColEncrypt, group), locked, Qt::DisplayRole);
        }
    }
}
