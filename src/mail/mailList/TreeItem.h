#pragma once
// Nodes of the mail-list tree and the small records they point at.

#include <QDate>
#include <QTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <limits>

struct mail_message;

// One mail row of the list: only what the list shows.
struct MailRowInfo
{
    bool readFlag = false;
    bool starFlag = false;
    bool attachMark = false;
    QString sender;        // sendercomplete: name, then the address in angle brackets
    QString subject;
    QString date;          // as stored, "yyyy-MM-dd(ddd) hh:mm:ss"
    QString size;
    QString encryptState;  // encryptedattachname
    QString boxType;
    QString mailId;
    QString receivers;     // receiver + "," + cc
    bool lockFlag = false;
    bool isEncrypt = false;
    uint idHash = 0;       // qHash(mailId), taken while the id is at hand
    // The stored date read once; both invalid when the text does not parse.
    QDate day;
    QTime time;
    qint64 sortKey = 0;    // when as wall-clock ms (Julian day based), 0 when invalid

    void setDate(const QString& stored);
    bool lockable() const;
    static MailRowInfo fromMail(const mail_message& mail);
};

// One date group.
struct MailGroupInfo
{
    int key = 0;   // mailList::GroupKey
    QString name;  // translated group name
    QList<MailRowInfo*> mails;
    // Sort keys of the newest and oldest mail the group was given (removals
    // leave them as they were, so they may span more than the rows left).
    qint64 newest = std::numeric_limits<qint64>::min();
    qint64 oldest = std::numeric_limits<qint64>::max();
    void took(qint64 sortKey)
    {
        newest = qMax(newest, sortKey);
        oldest = qMin(oldest, sortKey);
    }
};

class TreeItem
{
public:
    enum Kind { Root = 0, Group = 1, Mail = 2 };

    explicit TreeItem(TreeItem* parent = nullptr);
    ~TreeItem();
    TreeItem(const TreeItem&) = delete;
    TreeItem& operator=(const TreeItem&) = delete;

    void appendChild(TreeItem* child);
    // Logs and leaves the tree unchanged when row is past the end.
    void insertChild(TreeItem* child, int row);
    TreeItem* child(int row) const;
    // Deletes the child with its subtree (not its payload).
    void removeChild(int row);
    // Deletes count children from row on in one go; rows after them move up.
    void removeChildren(int row, int count);
    // Hands every child over to the caller and leaves the node without any.
    QList<TreeItem*> takeChildren();
    TreeItem* parentItem() const { return m_parent; }
    int row() const { return m_row; }
    int childCount() const { return m_children.size(); }

    int kind() const { return m_kind; }
    void setKind(int kind) { m_kind = kind; }
    MailRowInfo* mail() const { return m_kind == Mail ? static_cast<MailRowInfo*>(m_payload) : nullptr; }
    MailGroupInfo* group() const { return m_kind == Group ? static_cast<MailGroupInfo*>(m_payload) : nullptr; }
    void setPayload(void* payload) { m_payload = payload; }
    // Mail rows: the record's sort key, kept on the node so that sorting
    // touches one object per row.
    qint64 sortKey() const { return m_sortKey; }
    void setSortKey(qint64 key) { m_sortKey = key; }

    QString groupIcon() const { return m_groupIcon; }
    void setGroupIcon(const QString& path) { m_groupIcon = path; }

    // The cell values of one column (mail rows read today's date).
    QVariant data(int column) const;
    QVariant data(int column, const QDate& today) const;

    // The sender as the list shows it: recipients' names for a Sent-box row.
    QString senderText() const;
    static QString displaySender(const MailRowInfo& row, bool recipients);

    // Date text of a stored date seen on the day today.
    static QString dateText(const QString& storedDate, const QDate& today);
    static QString dateText(const QDate& day, const QTime& time, const QString& storedDate, const QDate& today);
    // mailList::GroupKey of a mail's day seen on the day today (today for
    // an invalid day).
    static int groupKeyForDate(const QDate& day, const QDate& today);

    QString groupText() const;

private:
    QList<TreeItem*> m_children;
    TreeItem* m_parent = nullptr;
    int m_kind = Root;
    void* m_payload = nullptr;
    int m_row = 0;
    qint64 m_sortKey = 0;
    QString m_groupIcon;
};
