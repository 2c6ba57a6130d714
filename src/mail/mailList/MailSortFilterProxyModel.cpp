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
    m_senderText = senderText;
    m_receiverText = receiverText;
    m_subjectText = subjectText;
    invalidateFilter();
}

bool MailSortFilterProxyModel::matches(const QString& fullSender, const QString& receivers,
                                       const QString& subject) const
{
    const bool senderMatch = m_senderText.isEmpty() || fullSender.contains(m_senderText, Qt::CaseInsensitive);
    const bool receiverMatch =
        m_receiverText.isEmpty() || receivers.contains(m_receiverText, Qt::CaseInsensitive);
    const bool subjectMatch = m_subjectText.isEmpty() || subject.contains(m_subjectText, Qt::CaseInsensitive);
    if (!m_senderText.isEmpty() && !m_receiverText.isEmpty() && !m_subjectText.isEmpty())
        return senderMatch || receiverMatch || subjectMatch;
    return senderMatch && receiverMatch && subjectMatch;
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
        const QModelIndex idx = m_treeModel->index(sourceRow, 0, sourceParent);
        if (const MailRowInfo* row = m_treeModel->rowInfo(idx))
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
    if (!left.parent().isValid() || !right.parent().isValid())
        return false;   // groups compare equal; the stable sort keeps their order
    if (m_treeModel) {
        const MailRowInfo* l = m_treeModel->rowInfo(left);
        const MailRowInfo* r = m_treeModel->rowInfo(right);
        if (l && r)
            return l->sortKey < r->sortKey;
    }
    return left.sibling(left.row(), ColStoredDate).data(SortKeyRole).toLongLong()
           < right.sibling(right.row(), ColStoredDate).data(SortKeyRole).toLongLong();
}
