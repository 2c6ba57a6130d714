// Opening mails from the list (the click: flags, the lock gate, the pane)
// and the compose window (new, reply, reply all, forward).
#include "mail/mailpage/MailInfoForm.h"

#include "mail/mailpage/folderTreeRules.h"
#include "mail/mailList/MailSortFilterProxyModel.h"
#include "mail/mailList/TreeItem.h"
#include "mail/mailList/TreeModel.h"
#include "mail/mailList/mailListColumns.h"
#include "public/MsgBox.h"
#include "public/windowFactory.h"
#include "ui_MailInfoForm.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>

#include <QSqlRecord>
#include <QWidget>

void MailInfoForm::slotToolButtonMailInfoWindowMenuWrite()
{
    openWriteMailWindow(QSqlRecord(), 0, currentBox, currentAccount);
}

void MailInfoForm::openWriteMailWindow(const QSqlRecord& mail, int mode, QString box, QString account)
{
    QWidget* window = WindowFactory::instance().createWriteMail(mail, mode, box, account, nullptr);
    if (!window)
        return;
    // The window is top-level and deletes itself when it closes.
    connect(window, SIGNAL(signalSendMailOver(QString,bool,QStringList)), this,
            SLOT(slotSendMailOverProcess(QString,bool,QStringList)));
    connect(window, SIGNAL(signalSendDraft(QString,QString,QString)), this,
            SLOT(slotSendDraftProcess(QString,QString,QString)));
    // The window names its uploaded copy by the server's id from then on.
    connect(this, SIGNAL(signalDraftMailIdChanged(QString,QString,QString)), window,
            SLOT(slotDraftMailIdChanged(QString,QString,QString)));
    window->show();
}

void MailInfoForm::slotTreeViewMailListClicked(QModelIndex index)
{
    if (!index.isValid() || !mailListModel)
        return;
    if (!index.parent().isValid()) {
        const QModelIndex group = index.sibling(index.row(), 0);
        treeViewMailList->setExpanded(group, !treeViewMailList->isExpanded(group));
        stackedWidgetDetailedMailInfoForm->setCurrentWidget(ui->pageBlank);
        return;
    }
    const MailRowInfo* info = mailListModel->rowInfo(mailListProxy->mapToSource(index));
    if (!info)
        return;
    const int column = index.column();
    const QString id = info->mailId;
    const QStringList ids{id};
    const bool locked = info->lockFlag;
    const bool unread = !info->readFlag;

    if (column == mailList::ColStar) {
        changeMailsFlag(MailFlag::Star, currentAccount, ids, info->starFlag, true);
        return;
    }
    if (column == mailList::ColRead) {
        changeMailsFlag(MailFlag::Read, currentAccount, ids, info->readFlag, true);
        return;
    }
    if (column == mailList::ColEncrypt && !info->encryptState.isEmpty()) {
        // An unlock asks for the code first; the row changes only after.
        if (locked && !mayOpenMail(currentAccount, id))
            return;
        slotChangeMailLockStateFromView(currentAccount, ids, locked);
        loadClickedMail(id);
        return;
    }
    // A locked mail shows only after the code, in every box but the lock
    // box (asked when it was selected); the mail already open is not asked
    // for again.
    if (locked && id != lastOpenedMailId) {
        stackedWidgetDetailedMailInfoForm->setCurrentWidget(ui->pageBlank);
        if (!mayOpenMail(currentAccount, id))
            return;
    }
    // The compact card marks its mail read itself.
    if (unread && column != mailList::ColCompact)
        changeMailsFlag(MailFlag::Read, currentAccount, ids, false, true);
    loadClickedMail(id);
}

void MailInfoForm::connectListKeys()
{
    // The pane follows the current row when the keys move it, with the
    // read marks of a click; a click itself comes by clicked().
    treeViewMailList->installEventFilter(this);
    connect(treeViewMailList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!keysMoveCurrent || !current.isValid())
                    return;
                // After the key's own handling; every row passed is opened,
                // so none of them stays unread.
                const QPersistentModelIndex row(current);
                QMetaObject::invokeMethod(this, [this, row] { openRowReachedByKeys(row); }, Qt::QueuedConnection);
            });
}

bool MailInfoForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == treeViewMailList && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            keysMoveCurrent = true;
            QMetaObject::invokeMethod(this, [this] { keysMoveCurrent = false; }, Qt::QueuedConnection);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MailInfoForm::openRowReachedByKeys(const QPersistentModelIndex& row)
{
    if (!row.isValid())
        return;
    if (!row.parent().isValid()) {
        // A date group: nothing to read, and the keys do not fold it.
        stackedWidgetDetailedMailInfoForm->setCurrentWidget(ui->pageBlank);
        return;
    }
    clickMailRow(row);
}

void MailInfoForm::loadClickedMail(const QString& mailId)
{
    lastOpenedMailId = mailId;
    currentMailRecord = getMailRecordById(mailId);
    toolButtonMailInfoWindowMenuForward->setEnabled(
        !currentMailRecord.value(QStringLiteral("isdisableforwarding")).toBool());
    showMailConversation({mailId});
}

void MailInfoForm::slotToolButtonMailInfoWindowMenuReply()
{
    answerOpenedMail(1);
}

void MailInfoForm::slotToolButtonMailInfoWindowMenuReplyAll()
{
    answerOpenedMail(2);
}

void MailInfoForm::slotToolButtonMailInfoWindowMenuForward()
{
    answerOpenedMail(3);
}

void MailInfoForm::answerOpenedMail(int mode)
{
    if (currentMailRecord.isEmpty()) {
        showTip(tr("msg_content_selectRecord", "msgContentSelectRecord"));
        return;
    }
    const QString id = currentMailRecord.value(QStringLiteral("mailid")).toString();
    // The lock guards replies and forwards as it guards reading.
    if (!mayOpenMail(currentAccount, id))
        return;
    if (mode == 3 && currentMailRecord.value(QStringLiteral("isdisableforwarding")).toBool()) {
        showTip(tr("msg_can_not_forward", "msgCanNotForward"));
        return;
    }
    openWriteMailWindow(currentMailRecord, mode, currentBox, currentAccount);
}

void MailInfoForm::showTip(const QString& text)
{
    messageBox = new MsgBox(tr("msg_title_tip", "msgTitleTip"), text, 2, true);
    messageBox->setAttribute(Qt::WA_DeleteOnClose);
    messageBox->show();
}
