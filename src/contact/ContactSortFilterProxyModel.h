#pragma once
// The filter of the contacts page's list. The source model is flat: letter
// rows, each followed by the contact rows of its group. A contact row holds
// a data id in contactDataIdRole and "nickname\naddress" as its text; a
// letter row holds no data id.
//
// A contact row is shown when its text contains the filter text, ignoring
// case; a letter row while one of the contact rows of its group is shown.
// An empty filter text shows everything.

#include <QSortFilterProxyModel>
#include <QString>

class ContactSortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    // Qt::UserRole + 1: what tells the two kinds of rows apart everywhere.
    static constexpr int contactDataIdRole = Qt::UserRole + 1;

    explicit ContactSortFilterProxyModel(QObject* parent = nullptr);
    ~ContactSortFilterProxyModel() override;

    // Stores the text; the caller re-runs the filter (setFilterFixedString).
    void setFilterText(const QString& text);
    QString filterText() const { return m_filterText; }

    static bool isContactRow(const QModelIndex& index);
    // One filter pass again while a text is set: a letter row's answer
    // depends on its group, which the base class does not re-check when a
    // contact row is removed or changed.
    void refilterGroups();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    bool contactMatches(int sourceRow, const QModelIndex& sourceParent) const;

    QString m_filterText;
};
