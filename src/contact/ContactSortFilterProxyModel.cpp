/*
 * Decides which rows of the contact list pass the search. During a filter pass the base class asks
 * filterAcceptsRow about the source rows, and the answer rests on m_filterText, not on the base
 * class's own pattern.
 */
#include "contact/ContactSortFilterProxyModel.h"

ContactSortFilterProxyModel::ContactSortFilterProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

ContactSortFilterProxyModel::~ContactSortFilterProxyModel() = default;

void ContactSortFilterProxyModel::setFilterText(const QString& text)
{
    m_filterText = text;
}

void ContactSortFilterProxyModel::refilterGroups()
{
    if (!m_filterText.isEmpty())
        invalidateFilter();
}

bool ContactSortFilterProxyModel::isContactRow(const QModelIndex& index)
{
    return index.isValid() && !index.data(contactDataIdRole).toString().isEmpty();
}

bool ContactSortFilterProxyModel::contactMatches(int sourceRow, const QModelIndex& sourceParent) const
{
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    return index.data(Qt::DisplayRole).toString().contains(m_filterText, Qt::CaseInsensitive);
}

bool ContactSortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (m_filterText.isEmpty())
        return true;
    const QAbstractItemModel* model = sourceModel();
    if (isContactRow(model->index(sourceRow, 0, sourceParent)))
        return contactMatches(sourceRow, sourceParent);
    // A letter row: shown while its group shows a contact.
    const int rows = model->rowCount(sourceParent);
    // The scan covers one group and ends at the next letter row. With the rows A, Ann, B, Bob and
    // the text "bob", A meets B first and is hidden, while B finds Bob and stays.
    for (int r = sourceRow + 1; r < rows; ++r) {
        if (!isContactRow(model->index(r, 0, sourceParent)))
            return false;
        if (contactMatches(r, sourceParent))
            return true;
    }
    return false;
}
