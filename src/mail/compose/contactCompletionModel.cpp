/*
 * Hands the contacts to the completion list in reverse order and gives each row the same size.
 */
#include "mail/compose/contactCompletionModel.h"

#include <algorithm>

void contactCompletionModel::setContacts(const QStringList& contacts, const QSize& rowSize)
{
    QStringList reversed = contacts;
    std::reverse(reversed.begin(), reversed.end());
    // Set before the list, whose reset can make a view ask for sizes.
    m_rowSize = rowSize;
    setStringList(reversed);
}

QVariant contactCompletionModel::data(const QModelIndex& index, int role) const
{
    if (role == Qt::SizeHintRole && index.isValid() && index.row() < rowCount())
        return m_rowSize;
    return QStringListModel::data(index, role);
}

#include "moc_contactCompletionModel.cpp"
