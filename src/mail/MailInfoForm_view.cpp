// Opening mails in their own windows and the requests that come back from
// the panes: the double click (viewer, or the compose window for a draft or
// an unsent mail), replies and forwards asked for by a pane, next and
// previous mail, the IMAP body fetched on demand and the reload after a
// download.
#include "mail/MailInfoForm.h"

#include <QItemSelectionModel>
#include <QMetaMethod>
#include <QStackedWidget>
#include <QTreeView>
#include <QtDebug>

#include "mail/folderTreeRules.h"
#include "mail/mailList/mailListColumns.h"
#include "public/constants.h"
#include "public/windowFactory.h"
#include "thread/ThreadPublic.h"

using namespace mailList;

namespace {

bool forwardingForbidden(const QSqlRecord& record)
{
    const QString text = record.value(QStringLiteral("isdisableforwarding")).toString();
    return text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

} // namespace

bool MailInfoForm::mayOpenMails(const QStringList& mailIds)
{
    for (const QString& id : mailIds)
        if (!mayOpenMail(currentAccount, id))
            return false;
    return true;
}

void MailInfoForm::slotTreeViewMailListDoubleClicked(QModelIndex index)
{
    if (!index.isValid() || !index.parent().isValid())
        return;
    const QString id = index.sibling(index.row(), ColMailId).data().toString();
    if (id.isEmpty())
        return;
    // The click before a double click passed the gate for the mail it
    // opened; any other mail (a re-edit from the menu) asks here.
    if (id != lastOpenedMailId && !mayOpenMail(currentAccount, id))
        return;
    const QStringList ids{id};
    currentMailRecord = getMailRecordById(id);
    lastOpenedMailId = id;
    showMailConversation(ids);
    if (currentBox == folderTree::boxDrafts || currentBox == folderTree::boxSending)
        openWriteMailWindow(currentMailRecord, 4, currentBox, currentAccount);
    else
        openViewMailWindow(currentAccount, ids, currentBox);
}

void MailInfoForm::openViewMailWindow(QString account, QStringList mailIds, QString box)
{
    if (account.isEmpty() || mailIds.isEmpty())
        return;
    QWidget* viewer = WindowFactory::instance().createViewMail(mailIds, account, box, nullptr);
    if (!viewer)
        return;
    struct Wire {
        QObject* sender;
        const char* signal;
        QObject* receiver;
        const char* slot;
    };
    // The viewer's pane, when it names it the usual way; otherwise the
    // viewer carries the pane's signals itself.
    QObject* pane = viewer->findChild<QObject*>(QStringLiteral("mailChatForm"));
    if (!pane)
        pane = viewer;
    const Wire wires[] = {
        {viewer, "signalDeleteCurrentRecord()", this, "slotToolButtonMailInfoWindowMenuDelete()"},
        {viewer, "signalShowWriteMailWindow(QSqlRecord,int,QString,QString)", this,
         "slotShowWriteMailForm(QSqlRecord,int,QString,QString)"},
        {pane, "signalChangeMailLockStateFromChat(QString,QStringList,bool)", this,
         "slotChangeMailLockStateFromView(QString,QStringList,bool)"},
        {pane, "signalChangeMailStarStateFromChat(QString,QStringList,bool)", this,
         "slotChangeMailStarStateFromView(QString,QStringList,bool)"},
        {pane, "signalChangeMailReadStateFromChat(QString,QStringList,bool)", this,
         "slotChangeMailReadStateFromView(QString,QStringList,bool)"},
        {pane, "signalMailListItemChanged(bool,QSqlRecord)", this,
         "slotTreeViewMailListItemChangedFromView(bool,QSqlRecord)"},
        {pane, "signalQuickSendMailOver(QString,QStringList,bool)", this,
         "slotQuickSendMailOver(QString,QStringList,bool)"},
        {pane, "signalActionFromChatForm(QString,QSqlRecord,int)", this,
         "slotActionFromChatForm(QString,QSqlRecord,int)"},
        {pane, "signalDeleteFromChatForm(QString,QSqlRecord,int)", this,
         "slotDeleteFromChatForm(QString,QSqlRecord,int)"},
        {pane, "signalMoveCopyFromChatForm(QString,QString,QString,bool)", this,
         "slotMoveCopyFromChatForm(QString,QString,QString,bool)"},
        {this, "signalChangeMailReadStateToView(QString,bool)", pane,
         "slotChangeMailReadStateFromMailInfo(QString,bool)"},
        {this, "signalChangeMailStarStateToView(QString,bool)", pane,
         "slotChangeMailStarStateFromMailInfo(QString,bool)"},
        {this, "signalChangeMailLockStateToView(QString,bool)", pane,
         "slotChangeMailLockStateFromMailInfo(QString,bool)"},
    };
    // Wired by signature, as the embedded pane is: a pair one side lacks is
    // left out.
    for (const Wire& w : wires) {
        const QMetaObject* from = w.sender->metaObject();
        const QMetaObject* to = w.receiver->metaObject();
        const int signal = from->indexOfSignal(w.signal);
        const int slot = to->indexOfMethod(w.slot);
        if (signal < 0 || slot < 0)
            continue;
        connect(w.sender, from->method(signal), w.receiver, to->method(slot));
    }
    viewer->show();
}

void MailInfoForm::slotShowWriteMailForm(QSqlRecord mail, int mode, QString box, QString account)
{
    // A viewer's forward obeys the sender's wish as every other does.
    if (mode == 3 && forwardingForbidden(mail)) {
        showTip(tr("msg_can_not_forward", "msgCanNotForward"));
        return;
    }
    openWriteMailWindow(mail, mode, box, account);
}

void MailInfoForm::slotActionFromChatForm(QString account, QSqlRecord mail, int mode)
{
    if (mode == 3 && forwardingForbidden(mail)) {
        showTip(tr("msg_can_not_forward", "msgCanNotForward"));
        return;
    }
    if (!mayOpenMail(account, mail.value(QStringLiteral("mailid")).toString()))
        return;
    openWriteMailWindow(mail, mode, mail.value(QStringLiteral("boxtype")).toString(), account);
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
    // One fetch per mail at a time: the worker is named by the mail id.
    if (isPublicWorkerRunning(mailId)) {
        qDebug().noquote() << "imap body is downloading: " + account;
        return;
    }
    ThreadPublic* job = WindowFactory::instance().createThreadPublic(account, ThreadPublic::ModeFetchMessage,
                                                                     QString(), QString(), QString(), nullptr);
    if (!job)
        return;
    connect(job, &ThreadPublic::signalGetMailForImapOver, this, &MailInfoForm::slotGetImapBodyTextOver);
    startPublicJob(job, mailId);
}

void MailInfoForm::slotGetImapBodyTextOver(QString account, QString mailId, QString result)
{
    removePublicWorker(mailId);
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
