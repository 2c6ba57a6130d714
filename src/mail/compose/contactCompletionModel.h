#pragma once
// The one-column list the recipient entry lines complete from: the sender
// account's contacts, newest stored last shown first, each row as high as a
// chip line. A string list, so that a sender switch refills it in one step.
#include <QSize>
#include <QStringListModel>

class contactCompletionModel : public QStringListModel
{
    Q_OBJECT
public:
    using QStringListModel::QStringListModel;

    // The rows show the contacts in the reverse order of the list.
    void setContacts(const QStringList& contacts, const QSize& rowSize);

    QVariant data(const QModelIndex& index, int role) const override;

private:
    QSize m_rowSize;
};
