#pragma once
// The mail list of the mail page put together: TreeModel under
// MailSortFilterProxyModel in a QTreeView, MailItemDelegate for the compact
// layout, and the list operations the rest of the page uses. MailInfoForm
// owns one; keeping it apart lets the list be tested without the page.

#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QSqlRecord>
#include <QStringList>
#include <QVariantList>

class QAbstractItemDelegate;
class QTimer;
class QTreeView;
class TreeModel;
class MailSortFilterProxyModel;
class MailItemDelegate;

class MailListController : public QObject
{
    Q_OBJECT
public:
    // Sets the view up: model (child of the view), proxy sorted newest
    // first, the compact delegate kept aside, header widths; wide layout.
    MailListController(QTreeView* view, QObject* parent);
    ~MailListController() override;

    // The 14 header labels, translated for the mail page.
    static QStringList headerLabels();

    QTreeView* view() const { return m_view; }
    TreeModel* model() const { return m_model; }
    MailSortFilterProxyModel* proxy() const { return m_proxy; }
    MailItemDelegate* itemDelegate() const { return m_delegate; }
    QAbstractItemDelegate* defaultItemDelegate() const { return m_defaultDelegate; }

    void initMailListHeader();
    void setMailListWideColumns(bool wide);
    void setGroupRowsSpanned(bool spanned);
    // Chooses the layout for a list width (wide above 350 pixels): delegate,
    // columns and spans. Returns whether the layout is wide.
    bool applyListWidth(int width);
    bool isWide() const { return m_wide; }

    // After a reload or a search: spans as the layout wants, all expanded.
    void refreshAllGroups();
    // Every date group open, the mail rows left alone (QTreeView::expandAll
    // would keep a persistent index for each of them).
    void expandAllGroups();
    // After an added mail: the same for its group only (a source index).
    void refreshGroup(const QModelIndex& sourceGroup);

    // A box's rows from its list query: one model reset, then the groups
    // opened and spanned. A search asked for meanwhile rides on the reset.
    void loadMails(const QString& account, const QString& connectionSuffix, const QString& sql,
                   const QVariantList& values);
    // Arrived mails into their groups (one insertion per group), the groups
    // touched opened and spanned; as many from the front as fit into
    // maxWalk (TreeModel::addMails). Returns how many went in.
    int addMails(const QList<struct mail_message>& mails, qint64 maxWalk = -1);

    // The search texts typed: the pass runs once the event loop is back, so
    // keys typed ahead of a pass cost one pass for the latest text.
    void requestSearch(const QString& senderText, const QString& receiverText, const QString& subjectText);
    bool hasPendingSearch() const { return m_searchPending; }
    // The pass asked for, now (nothing when none is pending).
    void applyPendingSearch();

    // Removes the mail rows of the given proxy indexes (the selection when
    // empty) and then the groups left empty.
    void deleteTreeViewItemWithIndex(QList<QModelIndex> proxyIndexes);
    QList<QModelIndex> getGroupChildIndexes(const QModelIndex& proxyGroupIndex) const;
    QStringList getSelectedMailIds() const;
    bool getSelectedFlagState(int column, bool value) const;

    // All columns of one mail's store row on the calling thread's
    // connection; an empty record when there is none.
    static QSqlRecord getMailRecordById(const QString& account, const QString& mailId);

signals:
    // A search pass ran and its groups are open.
    void signalSearchApplied();

private:
    QTreeView* m_view = nullptr;
    TreeModel* m_model = nullptr;
    MailSortFilterProxyModel* m_proxy = nullptr;
    MailItemDelegate* m_delegate = nullptr;
    QAbstractItemDelegate* m_defaultDelegate = nullptr;
    bool m_wide = true;
    QTimer* m_searchTimer = nullptr;
    bool m_searchPending = false;
    QString m_pendingTexts[3];
};
