#pragma once
// The mail list's source model: date groups at the top level, one row per
// mail below them. The view reaches it through MailSortFilterProxyModel.

#include <QAbstractItemModel>
#include <QDate>
#include <QMap>
#include <QModelIndexList>
#include <QPair>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include "mail/mailList/TreeItem.h"

class QSqlQuery;
struct mail_message;

class TreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit TreeModel(const QStringList& headers, QObject* parent = nullptr);
    ~TreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Rebuilds the tree from a list query on the account's store; values
    // are bound to the statement's "?" placeholders in order.
    void loadMails(const QString& account, const QString& connectionSuffix, const QString& sql,
                   const QVariantList& values = QVariantList());
    // Rebuilds the tree from an executed query positioned before its first row.
    void loadFromQuery(QSqlQuery& query);
    // Inserts one mail at the end of its group (the group is inserted at its
    // place, with the mail, when missing). Returns the group's index.
    QModelIndex addMail(const mail_message& mail);
    // Inserts mails at the end of their groups: one insertion and one count
    // change per group touched, a missing group inserted with its mails.
    // With maxWalk set, only the mails from the front whose insertion walks
    // the filter above takes stay within it (at least one), counted in rows
    // of the groups walked; *taken says how many went in. Returns the groups
    // touched (source indexes, in group order).
    QList<QModelIndex> addMails(const QList<mail_message>& mails, qint64 maxWalk = -1, int* taken = nullptr);
    // Whether a mail of this id is listed (the load notes the ids as it
    // reads them; additions and removals keep the note).
    bool containsMailId(const QString& mailId) const;
    // Removes every group row without mail rows.
    void removeEmptyGroups();
    // Removes the given mail rows (any column, any order, duplicates
    // allowed), group by group: highest rows first, one removal per run of
    // adjacent rows; a group with more runs than maxRemovalRuns is emptied
    // and its remaining rows inserted again (persistent indexes on those
    // rows do not survive that). Group indexes are ignored. Returns how
    // many went.
    int removeMailRows(const QModelIndexList& sourceIndexes);
    static constexpr int maxRemovalRuns = 16;

    void setSenderHeader(const QString& headerText, const QString& box);
    // The open/closed picture of a date-group row (source index).
    bool setGroupIcon(const QModelIndex& sourceGroup, const QString& path);
    bool senderShowsRecipients() const { return m_senderShowsRecipients; }

    TreeItem* itemFromIndex(const QModelIndex& sourceIndex) const
    {
        return sourceIndex.isValid() ? static_cast<TreeItem*>(sourceIndex.internalPointer()) : nullptr;
    }
    // The row record behind a mail-row index (any column), else null.
    const MailRowInfo* rowInfo(const QModelIndex& sourceIndex) const;
    // The same by row under a parent (a group index), without an index.
    const MailRowInfo* rowInfo(int row, const QModelIndex& parent) const;
    // The source index of the group with a key, invalid when absent.
    QModelIndex groupIndex(int key) const;

    // Records key -> name in groupKeys and returns the translated name.
    QString groupNameForDate(const QString& storedDate, const QDate& today);
    static QString groupName(int key);
    // Position a group of this key takes among the groups present.
    int groupRow(int key) const;
    const QMap<int, QString>& groupKeys() const { return m_groupKeys; }

    static QString cellIconPath(const TreeItem* item, int column);

    // The day the date texts and groups are computed for; the current date
    // when not set (tests and benchmarks fix it).
    void setReferenceDate(const QDate& day) { m_referenceDate = day; }
    QDate today() const { return m_referenceDate.isValid() ? m_referenceDate : QDate::currentDate(); }

private:
    void clearTree();
    void freeSubtreePayloads(TreeItem* item);
    void emitGroupChanged(TreeItem* group);
    void emitRowChanged(const QModelIndex& index);
    int removeRuns(TreeItem* group, const QVector<int>& rows);
    int rebuildGroupWithout(TreeItem* group, const QVector<int>& rows);

    // Takes rows about to be deleted out of the listed ids.
    void unlistIds(const QVector<const TreeItem*>& items);

    QStringList m_headers;
    TreeItem* m_rootItem = nullptr;
    QMap<int, QString> m_groupKeys;
    bool m_senderShowsRecipients = false;
    QDate m_referenceDate;
    // The listed ids: (hash, row) of the rows loaded, sorted by hash when
    // first asked, and the ids added since the load.
    mutable QVector<QPair<uint, const TreeItem*>> m_idHashes;
    mutable bool m_idHashesSorted = true;
    QSet<QString> m_addedIds;
};
