// Single-mail windows of the mail page: opening one (double click, the
// new-mail pop-up), wiring it and its pane to the page, deleting exactly the
// mails a window shows, and the message bodies its pane asks for.
#include "mail/mailpage/MailInfoForm.h"

#include "mail/mailpage/folderTreeRules.h"
#include "mail/mailList/MailSortFilterProxyModel.h"
#include "mail/mailList/TreeItem.h"
#include "mail/mailList/TreeModel.h"
#include "public/connectByName.h"
#include "public/constants.h"
#include "public/operateDB.h"
#include "public/windowFactory.h"
#include "thread/ThreadPublic.h"

#include <QMap>
#include <QPointer>
#include <QSqlRecord>
#include <QStackedWidget>
#include <QtDebug>

void MailInfoForm::slotTreeViewMailListDoubleClicked(QModelIndex index)
{
    // Date-group rows open nothing.
    if (!index.isValid() || !index.parent().isValid() || !mailListModel || !mailListProxy)
        return;
    const MailRowInfo* info = mailListModel->rowInfo(mailListProxy->mapToSource(index));
    if (!info || info->mailId.isEmpty())
        return;
    const QString id = info->mailId;
    // The click before has asked already for the mail it opened; this only
    // keeps a locked mail from opening by a double click alone (or by the
    // menu's re-edit of another row).
    if (id != lastOpenedMailId && !mayOpenMail(currentAccount, id))
        return;
    loadClickedMail(id);
    if (currentBox == folderTree::boxDrafts || currentBox == folderTree::boxSending)
        openWriteMailWindow(currentMailRecord, 4, currentBox, currentAccount);
    else
        openViewMailWindow(currentAccount, {id}, currentBox);
}

void MailInfoForm::openViewMailWindow(QString account, QStringList mailIds, QString box)
{
    if (account.isEmpty() || mailIds.isEmpty())
        return;
    QWidget* viewer = WindowFactory::instance().createViewMail(mailIds, account, box, nullptr);
    if (!viewer)
        return;
    connectByName(viewer, "signalDeleteCurrentRecord(QString,QStringList,QString)", this,
                  "slotDeleteMailsFromViewer(QString,QStringList,QString)");
    connectByName(viewer, "signalShowWriteMailWindow(QSqlRecord,int,QString,QString)", this,
                  "slotShowWriteMailForm(QSqlRecord,int,QString,QString)");
    connectByName(viewer, "signalGetImapBodyText(QString,QString)", this,
                  "slotGetImapBodyTextForViewer(QString,QString)");

    QWidget* pane = nullptr;
    if (viewer->metaObject()->indexOfMethod("conversationPane()") >= 0)
        QMetaObject::invokeMethod(viewer, "conversationPane", Q_RETURN_ARG(QWidget*, pane));
    if (pane) {
        // As the page's own pane, but the flag changes come as ToView, and
        // a finished download is answered by the viewer itself.
        const struct {
            bool fromPane;
            const char* signal;
            const char* slot;
        } wires[] = {
            {true, "signalChangeMailLockStateFromChat(QString,QStringList,bool)",
             "slotChangeMailLockStateFromView(QString,QStringList,bool)"},
            {true, "signalChangeMailStarStateFromChat(QString,QStringList,bool)",
             "slotChangeMailStarStateFromView(QString,QStringList,bool)"},
            {true, "signalChangeMailReadStateFromChat(QString,QStringList,bool)",
             "slotChangeMailReadStateFromView(QString,QStringList,bool)"},
            {true, "signalMailListItemChanged(bool,QSqlRecord)",
             "slotTreeViewMailListItemChangedFromView(bool,QSqlRecord)"},
            {true, "signalQuickSendMailOver(QString,QStringList,bool)",
             "slotQuickSendMailOver(QString,QStringList,bool)"},
            {true, "signalActionFromChatForm(QString,QSqlRecord,int)", "slotActionFromChatForm(QString,QSqlRecord,int)"},
            {true, "signalDeleteFromChatForm(QString,QSqlRecord,int)", "slotDeleteFromChatForm(QString,QSqlRecord,int)"},
            {true, "signalMoveCopyFromChatForm(QString,QString,QString,bool)",
             "slotMoveCopyFromChatForm(QString,QString,QString,bool)"},
            {true, "signalDownloadAttachmentOverFromDetailed(QString,QString,QByteArray)",
             "slotViewerPartOver(QString,QString,QByteArray)"},
            {false, "signalChangeMailReadStateToView(QString,bool)", "slotChangeMailReadStateFromMailInfo(QString,bool)"},
            {false, "signalChangeMailStarStateToView(QString,bool)", "slotChangeMailStarStateFromMailInfo(QString,bool)"},
            {false, "signalChangeMailLockStateToView(QString,bool)", "slotChangeMailLockStateFromMailInfo(QString,bool)"},
        };
        for (const auto& w : wires) {
            if (w.fromPane)
                connectByName(pane, w.signal, this, w.slot);
            else
                connectByName(this, w.signal, pane, w.slot);
        }
    }
    viewer->show();
}

void MailInfoForm::slotShowWriteMailForm(QSqlRecord mail, int mode, QString box, QString account)
{
    // A viewer forwards without looking; the sender's wish holds here as
    // it does for the toolbar and the pane.
    if (mode == 3 && mail.value(QStringLiteral("isdisableforwarding")).toBool()) {
        showTip(tr("msg_can_not_forward", "msgCanNotForward"));
        return;
    }
    openWriteMailWindow(mail, mode, box, account);
}

void MailInfoForm::slotActionFromChatForm(QString account, QSqlRecord mail, int mode)
{
    if (mode < 1 || mode > 3 || mail.isEmpty())
        return;
    slotShowWriteMailForm(mail, mode, mail.value(QStringLiteral("boxtype")).toString(), account);
}

void MailInfoForm::slotDeleteMailsFromViewer(QString account, QStringList mailIds, QString box)
{
    deleteMailsOfAccount(account, mailIds, box);
}

bool MailInfoForm::deleteMailsOfAccount(QString account, QStringList mailIds, QString box)
{
    if (account.isEmpty() || mailIds.isEmpty())
        return false;
    // Each mail by the box it is stored in now: it may have moved since the
    // window opened. Mails no longer stored are gone already.
    QMap<QString, QStringList> byBox;
    operateDB store;
    for (const QString& id : qAsConst(mailIds)) {
        const QString stored = store.getStringListBySql(account, QStringLiteral("SELECT boxtype FROM %1 WHERE mailid=?")
                                                                     .arg(mailTableName),
                                                        {id})
                                   .value(0);
        if (!stored.isEmpty())
            byBox[stored] << id;
        else
            qDebug().noquote() << "viewer delete: no stored mail" << id << "in" << box;
    }
    QStringList deleted;
    for (auto it = byBox.cbegin(); it != byBox.cend(); ++it) {
        if (!deleteMails(account, it.key(), it.value()))
            break;
        deleted += it.value();
    }
    if (deleted.isEmpty())
        return false;
    if (account == currentAccount) {
        removeMailRowsFromList(deleted);
        if (deleted.contains(lastOpenedMailId)) {
            lastOpenedMailId.clear();
            currentMailRecord = QSqlRecord();
            stackedWidgetDetailedMailInfoForm->setCurrentIndex(0);
        }
    }
    return deleted.size() == mailIds.size();
}

void MailInfoForm::slotGetImapBodyTextForViewer(QString account, QString mailId)
{
    QObject* viewer = sender();
    if (account.isEmpty() || mailId.isEmpty())
        return;
    if (viewer) {
        QList<QPointer<QObject>>& waiting = viewersWaitingForBody[mailId];
        waiting.removeAll(QPointer<QObject>());
        if (!waiting.contains(viewer))
            waiting << viewer;
    }
    // One fetch per mail at a time: a running one answers every window.
    for (ThreadPublic* worker : qAsConst(runningPublicWorkers)) {
        if (worker && worker->objectName() == mailId) {
            qDebug().noquote() << "imap body is downloading: " + account;
            connect(worker, &ThreadPublic::signalGetMailForImapOver, this, &MailInfoForm::slotViewerBodyOver,
                    Qt::UniqueConnection);
            return;
        }
    }
    ThreadPublic* job = WindowFactory::instance().createThreadPublic(account, ThreadPublic::ModeFetchMessage, QString(),
                                                                     QString(), QString(), this);
    if (!job)
        return;
    connect(job, &ThreadPublic::signalGetMailForImapOver, this, &MailInfoForm::slotViewerBodyOver,
            Qt::UniqueConnection);
    startPublicJob(job, mailId);
}

void MailInfoForm::slotViewerBodyOver(QString account, QString mailId, QString result)
{
    if (auto* worker = qobject_cast<ThreadPublic*>(sender())) {
        if (runningPublicWorkers.removeOne(worker) && worker->isFinished())
            worker->deleteLater();
    }
    if (result == resultSuccess)
        refreshAttachMark(account, mailId);
    const QList<QPointer<QObject>> waiting = viewersWaitingForBody.take(mailId);
    for (const QPointer<QObject>& viewer : waiting) {
        if (viewer)
            QMetaObject::invokeMethod(viewer, "slotImapBodyTextOver", Q_ARG(QString, account), Q_ARG(QString, mailId),
                                      Q_ARG(QString, result));
    }
    slotViewerPartOver(account, mailId, result.toLatin1());
}

void MailInfoForm::slotViewerPartOver(QString, QString, QByteArray result)
{
    if (QString::fromLatin1(result) != resultSuccess)
        showTip(tr("msg_content_networkAbnormal", "msgContentNetworkAbnormal"));
}
