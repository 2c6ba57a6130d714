#pragma once
// The contact picker of the compose window's recipient fields: the
// signed-in accounts on the left, the chosen account's contacts on the
// right, sorted by the pinyin of their names. Confirming hands back one
// "nickname<address>" entry per selected contact.
#include <QDialog>
#include <QPoint>
#include <QSortFilterProxyModel>
#include <QStringList>

class QSqlTableModel;
class QTreeWidgetItem;

namespace Ui {
class contactSelection;
}

// Orders contacts by the pinyin of the nickname whatever column is
// clicked: the stored key where there is one, else one made from the name;
// equal keys by address, so the order does not depend on the store's.
class contactPinyinOrder : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    static QString sortKey(const QString& nickname, const QString& storedPinyin);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

class contactSelection : public QDialog
{
    Q_OBJECT

public:
    contactSelection(QStringList* result, QWidget* parent = nullptr);
    ~contactSelection() override;

    // The entry a contact gives (recipientEntry::entryFor).
    static QString entryFor(const QString& nickname, const QString& address);

    QString currentAccount() const { return m_currentAccount; }
    QAbstractItemModel* contactModel() const;

public slots:
    void slotTreeWidgetUserAccountItemClicked(QTreeWidgetItem* item, int column);
    void slotPushButtonConfirmClicked();
    void slotTableViewSortIndicatorChanged(int column, Qt::SortOrder order);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void initAccountTree();
    void loadContacts(const QString& table);

    Ui::contactSelection* ui;
    QString m_currentAccount;
    QSqlTableModel* m_model = nullptr;
    contactPinyinOrder* m_order = nullptr;
    QStringList* m_result;
    QPoint m_lastPos;
};
