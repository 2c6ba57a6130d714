// The mail page's list: set-up and the list operations, handed to the
// MailListController that holds model, filter and delegate.
#include "mail/mailpage/MailInfoForm.h"

#include <QHeaderView>
#include <QSplitter>
#include <QSqlRecord>
#include <QTreeView>

#include "mail/mailList/MailListController.h"
#include "mail/mailList/MailSortFilterProxyModel.h"
#include "mail/mailList/TreeModel.h"

void MailInfoForm::initMailListView()
{
    if (mailList)
        return;
    createMailListModel();
    // Whoever handles the flags connects to mailItemDelegate's three
    // signals (read, star, lock request) through mailListController().
}

void MailInfoForm::createMailListModel()
{
    mailList = new MailListController(treeViewMailList, this);
    mailListModel = mailList->model();
    mailListProxy = mailList->proxy();
    mailItemDelegate = mailList->itemDelegate();
    defaultItemDelegate = mailList->defaultItemDelegate();
}

void MailInfoForm::initMailListHeader()
{
    if (mailList)
        mailList->initMailListHeader();
}

void MailInfoForm::setMailListWideColumns(bool wide)
{
    if (mailList)
        mailList->setMailListWideColumns(wide);
}

void MailInfoForm::setGroupRowsSpanned(bool spanned)
{
    if (mailList)
        mailList->setGroupRowsSpanned(spanned);
}

void MailInfoForm::updateMailListLayout()
{
    if (mailList)
        mailList->applyListWidth(treeViewMailList->width());
}

void MailInfoForm::setMailGroupIcon(QModelIndex proxyIndex, const QString& path)
{
    if (mailList)
        mailList->model()->setGroupIcon(mailList->proxy()->mapToSource(proxyIndex), path);
}

void MailInfoForm::slotSplitterMailMoved(int pos, int index)
{
    Q_UNUSED(index);
    // In the bottom preview the handle sets the list's height, not its width.
    if (!mailList || splitterMail->orientation() == Qt::Vertical)
        return;
    mailList->applyListWidth(pos);
}

void MailInfoForm::deleteTreeViewItemWithIndex(QList<QModelIndex> proxyIndexes)
{
    if (mailList)
        mailList->deleteTreeViewItemWithIndex(proxyIndexes);
}

QList<QModelIndex> MailInfoForm::getGroupChildIndexes(QModelIndex groupIndex)
{
    return mailList ? mailList->getGroupChildIndexes(groupIndex) : QList<QModelIndex>();
}

QStringList MailInfoForm::getSelectedMailIds()
{
    return mailList ? mailList->getSelectedMailIds() : QStringList();
}

bool MailInfoForm::getSelectedFlagState(int column, bool value)
{
    return mailList ? mailList->getSelectedFlagState(column, value) : value;
}

QSqlRecord MailInfoForm::getMailRecordById(QString mailId)
{
    return MailListController::getMailRecordById(currentAccount, mailId);
}
