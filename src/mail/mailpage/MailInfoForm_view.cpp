// Requests that come back from the panes: next and previous mail, the IMAP
// body the page's own pane asks for, and the reload after a download.
#include "mail/mailpage/MailInfoForm.h"

#include <QItemSelectionModel>
#include <QMetaMethod>
#include <QStackedWidget>
#include <QTreeView>
#include <QtDebug>

#include "mail/mailpage/folderTreeRules.h"
#include "mail/mailList/mailListColumns.h"
#include "mail/mailList/TreeModel.h"
#include "public/constants.h"
#include "public/operateDB.h"
#include "public/windowFactory.h"
#include "thread/ThreadPublic.h"

using namespace mailList;

bool MailInfoForm::mayOpenMails(const QStringList& mailIds)
{
    for (const QString& id : mailIds)
        if (!mayOpenMail(currentAccount, id))
            return false;
    return true;
}

void MailInfoForm::clickMailRow(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    // A click the program makes opens the mail; it never lands on a flag
    // column, where it would toggle read, star or lock.
    const QModelIndex target = index.parent().isValid() ? index.sibling(index.row(), ColSubject) : index;
    slotTreeViewMailListClicked(target);
}

void MailInfoForm::slotTreeViewMailListItemChangedFromView(bool next, QSqlRecord)
{
    const QModelIndex current = treeViewMailList->currentIndex();
    if (!current.isValid())
        return;
    const QModelIndex target =
        next ? treeViewMailList->indexBelow(current) : treeViewMailList->indexAbove(current);
    if (!target.isValid())
        return;
    treeViewMailList->setCurrentIndex(target);
    clickMailRow(target);
}

void MailInfoForm::slotGetImapBodyText(QString account, QString mailId)
{
    // One fetch per mail at a time: the worker is named by the mail id. A
    // fetch a viewer started answers the page's pane as well.
    for (ThreadPublic* worker : qAsConst(runningPublicWorkers)) {
        if (worker && worker->objectName() == mailId) {
            qDebug().noquote() << "imap body is downloading: " + account;
            connect(worker, &ThreadPublic::signalGetMailForImapOver, this, &MailInfoForm::slotGetImapBodyTextOver,
                    Qt::UniqueConnection);
            return;
        }
    }
    ThreadPublic* job = WindowFactory::instance().createThreadPublic(account, ThreadPublic::ModeFetchMessage,
                                                                     QString(), QString(), QString(), nullptr);
    if (!job)
        return;
    connect(job, &ThreadPublic::signalGetMailForImapOver, this, &MailInfoForm::slotGetImapBodyTextOver,
            Qt::UniqueConnection);
    startPublicJob(job, mailId);
}

void MailInfoForm::refreshAttachMark(const QString& account, const QString& mailId)
{
    // The whole text replaced the header's guess in the store; the row
    // shows what the store says now.
    if (account != currentAccount || !mailListModel)
        return;
    const QString stored = operateDB()
                               .getStringListBySql(account,
                                                   QStringLiteral("SELECT attachmark FROM %1 WHERE mailid=?")
                                                       .arg(mailTableName),
                                                   {mailId})
                               .value(0);
    if (stored.isEmpty())
        return;
    const bool mark = stored == QLatin1String("1") || stored.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    for (const QModelIndex& row : sourceRowsOfMails({mailId}))
        mailListModel->setData(row.sibling(row.row(), ColAttach), mark, Qt::DisplayRole);
}

void MailInfoForm::slotGetImapBodyTextOver(QString account, QString mailId, QString result)
{
    removePublicWorker(mailId);
    if (result == resultSuccess)
        refreshAttachMark(account, mailId);
    slotProcessDownloadAttachmentOver(account, mailId, result.toLatin1());
}

void MailInfoForm::slotProcessDownloadAttachmentOver(QString account, QString mailId, QByteArray result)
{
    if (QString::fromLatin1(result) != resultSuccess) {
        showTip(tr("msg_content_networkAbnormal", "msgContentNetworkAbnormal"));
        return;
    }
    if (account != currentAccount)
        return;
    // The pane reloads the mail it shows; its row is found by id, as the
    // list may have changed while the download ran.
    if (currentMailRecord.value(QStringLiteral("mailid")).toString() == mailId) {
        const QModelIndex row = viewIndexOfMail(mailId, ColSubject);
        if (row.isValid()) {
            treeViewMailList->setCurrentIndex(row);
            clickMailRow(row);
        }
    }
    qDebug() << "exit dl att";
}
