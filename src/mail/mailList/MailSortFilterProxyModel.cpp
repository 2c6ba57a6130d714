#include "mail/mailList/MailSortFilterProxyModel.h"

#include "mail/mailList/TreeModel.h"
#include "mail/mailList/mailListColumns.h"

using namespace mailList;

MailSortFilterProxyModel::MailSortFilterProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    setFilterCaseSensitivity(Qt::CaseInsensitive);
    setRecursiveFilteringEnabled(true);
    setSortRole(SortKeyRole);
}

MailSortFilterProxyModel::~MailSortFilterProxyModel() = default;

void MailSortFilterProxyModel::setSourceModel(QAbstractItemModel* sourceModel)
{
    m_treeModel = qobject_cast<TreeModel*>(sourceModel);
    QSortFilterProxyModel::setSourceModel(sourceModel);
}

void MailSortFilterProxyModel::setSearchTexts(const QString& senderText, const QString& receiverText,
                                              const QString& subjectText)
{
    if (senderText == m_senderText && receiverText == m_receiverText && subjectText == m_subjectText)
        return;
    m_senderText = senderText;
    m_receiverText = receiverText;
    m_subjectText = subjectText;
    // invalidateFilter() would hide and show the rows range by range, each
    // range a removal or insertion that the view, the selection and every
    // persistent index go through: quadratic at 100,000 rows. One layout
    // change drops the mapping, which is rebuilt in one pass when the view
    // asks for it.
    invalidate();
}

void MailSortFilterProxyModel::setSearchTextsForReset(const QString& senderText, const QString& receiverText,
                                                      const QString& subjectText)
{
    m_senderText = senderText;
    m_receiverText = receiverText;
    m_subjectText = subjectText;
}

bool MailSortFilterProxyModel::hasChildren(const QModelIndex& parent) const
{
    if (m_treeModel && parent.isValid()) {
        const TreeItem* item = m_treeModel->itemFromIndex(mapToSource(parent));
        if (item && item->kind() == TreeItem::Mail)
            return false;
    }
    return QSortFilterProxyModel::hasChildren(parent);
}

bool MailSortFilterProxyModel::matches(const QString& fullSender, const QString& receivers,
                                       const QString& subject) const
{
    auto senderMatch = [&] { return m_senderText.isEmpty() || fullSender.contains(m_senderText, Qt::CaseInsensitive); };
    auto receiverMatch = [&] {
        return m_receiverText.isEmpty() || receivers.contains(m_receiverText, Qt::CaseInsensitive);
    };
    auto subjectMatch = [&] { return m_subjectText.isEmpty() || subject.contains(m_subjectText, Qt::CaseInsensitive); };
    // All three set (the quick search gives its one text three times): any
    // field will do; otherwise every set text must match.
    if (!m_senderText.isEmpty() && !m_receiverText.isEmpty() && !m_subjectText.isEmpty())
        return senderMatch() || receiverMatch() || subjectMatch();
    return senderMatch() && receiverMatch() && subjectMatch();
}

bool MailSortFilterProxyModel::matchesSearchTexts(int sourceRow, const QModelIndex& sourceParent) const
{
    if (m_senderText.isEmpty() && m_receiverText.isEmpty() && m_subjectText.isEmpty())
        return true;
    const QAbstractItemModel* source = sourceModel();
    if (!source)
        return true;
    if (m_treeModel) {
        // Straight from the row record: the filter runs over every row on
        // each keystroke, and three QVariant round trips per row add up.
        if (const MailRowInfo* row = m_treeModel->rowInfo(sourceRow, sourceParent))
            return matches(row->sender, row->receivers, row->subject);
        return matches(QString(), QString(), QString());
    }
    return matches(source->index(sourceRow, ColSender, sourceParent).data(FullSenderRole).toString(),
                   source->index(sourceRow, ColReceivers, sourceParent).data().toString(),
                   source->index(sourceRow, ColSubject, sourceParent).data().toString());
}

bool MailSortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    // A group's own cells are empty, so it passes only when no text is set;
    // recursive filtering shows it for any accepted mail.
    return matchesSearchTexts(sourceRow, sourceParent);
}

bool MailSortFilterProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    if (m_treeModel) {
        // Straight from the nodes: a sort compares a row some twenty times.
        const TreeItem* l = m_treeModel->itemFromIndex(left);
        const TreeItem* r = m_treeModel->itemFromIndex(right);
        if (!l || !r)
            return false;
        // Date groups keep the model's order (today first). Comparing them as
        // equal is not enough: a group inserted later would be placed after
        // its equals, not at its row in the model. The list sorts descending,
        // so the earlier model row must compare greater.
        if (l->kind() == TreeItem::Group && r->kind() == TreeItem::Group)
            return l->row() > r->row();
        return l->kind() == TreeItem::Mail && r->kind() == TreeItem::Mail && l->sortKey() < r->sortKey();
    }
    if (!left.parent().isValid() && !right.parent().isValid())
        return left.row() > right.row();
    if (!left.parent().isValid() || !right.parent().isValid())
        return false;
    return left.sibling(left.row(), ColStoredDate).data(SortKeyRole).toLongLong()
           < right.sibling(right.row(), ColStoredDate).data(SortKeyRole).toLongLong();
}
