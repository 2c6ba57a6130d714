/*
 * Serves a two-level tree to Qt views: date groups at the top, mail rows below, with a hidden root
 * above both. Each index carries a node pointer, and the node points at a record that the model
 * owns and must free itself, apart from the node. A load reads the whole query first and then
 * swaps the tree inside a model reset, while later additions and removals go in as row ranges
 * followed by a refresh of the group text. Two id collections answer whether a mail is listed; one
 * holds node pointers, so nodes have to be unlisted before they are deleted.
 */
#include "mail/mailList/TreeModel.h"

#include <QDebug>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVector>

#include <algorithm>
#include <memory>

#include "mail/mailList/mailListColumns.h"
#include "public/mail_message.h"
#include "public/DatabaseManager.h"
#include "public/getUserAccountInfo.h"

using namespace mailList;

namespace {

// Icons by path: the view asks for them on every paint of every cell.
QIcon cachedIcon(const QString& path)
{
    // One cache for the whole process, filled without a lock, so calls have to stay on the GUI
    // thread. Entries are not dropped, and an empty path is stored as a null icon.
    static QHash<QString, QIcon> icons;
    auto it = icons.constFind(path);
    if (it == icons.constEnd())
        it = icons.insert(path, path.isEmpty() ? QIcon() : QIcon(path));
    return it.value();
}

} // namespace

// The root keeps its default kind, so its mail() and group() both give null and the recursive
// freeing can start at it without a special case.
TreeModel::TreeModel(const QStringList& headers, QObject* parent)
    : QAbstractItemModel(parent)
    , m_headers(headers)
    , m_rootItem(new TreeItem(nullptr))
{
}

TreeModel::~TreeModel()
{
    // Has to come before the delete: nodes delete their children but not their payloads, and once
    // the nodes are gone nothing leads to the records any more.
    freeSubtreePayloads(m_rootItem);
    delete m_rootItem;
}

// ----------------------------------------------------------- structure

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const
{
    // Checks row and column against rowCount() and columnCount(), so the child look-up below runs
    // only for a row that exists.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    const TreeItem* parentItem = parent.isValid() ? static_cast<TreeItem*>(parent.internalPointer()) : m_rootItem;
    TreeItem* child = parentItem->child(row);
    // The node pointer inside the index is what the other methods work on, so an index kept past
    // the removal of its row must not be used.
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex TreeModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return QModelIndex();
    const TreeItem* item = static_cast<TreeItem*>(index.internalPointer());
    TreeItem* parentItem = item->parentItem();
    // Groups hang directly under the hidden root, so to a view they have no parent and get an
    // invalid index.
    if (!parentItem || parentItem == m_rootItem)
        return QModelIndex();
    return createIndex(parentItem->row(), 0, parentItem);
}

int TreeModel::rowCount(const QModelIndex& parent) const
{
    // By Qt convention only column 0 has children; parent() follows the same rule by building its
    // result in column 0.
    if (parent.column() > 0)
        return 0;
    const TreeItem* item = parent.isValid() ? static_cast<TreeItem*>(parent.internalPointer()) : m_rootItem;
    return item->childCount();
}

int TreeModel::columnCount(const QModelIndex&) const
{
    // The header list alone decides how many columns exist, for groups and mails alike; index()
    // refuses a column beyond it.
    return m_headers.size();
}

Qt::ItemFlags TreeModel::flags(const QModelIndex& index) const
{
    const TreeItem* item = itemFromIndex(index);
    if (!item)
        return Qt::NoItemFlags;
    // Said outright for mail rows: the view then skips its child look-ups
    // for every row it lays out.
    return item->kind() == TreeItem::Mail ? QAbstractItemModel::flags(index) | Qt::ItemNeverHasChildren
                                          : QAbstractItemModel::flags(index);
}

// The record still belongs to the model: the pointer is good until the row is removed or the list
// is loaded again. Group rows give null.
const MailRowInfo* TreeModel::rowInfo(const QModelIndex& sourceIndex) const
{
    const TreeItem* item = itemFromIndex(sourceIndex);
    return item ? item->mail() : nullptr;
}

const MailRowInfo* TreeModel::rowInfo(int row, const QModelIndex& parent) const
{
    const TreeItem* parentItem = itemFromIndex(parent);
    const TreeItem* item = parentItem ? parentItem->child(row) : nullptr;
    return item ? item->mail() : nullptr;
}

// Stays invalid when no group with this key is in the tree; addMails depends on that to tell a new
// group from an existing one.
QModelIndex TreeModel::groupIndex(int key) const
{
    for (int i = 0; i < m_rootItem->childCount(); ++i) {
        TreeItem* g = m_rootItem->child(i);
        if (g->group() && g->group()->key == key)
            return createIndex(i, 0, g);
    }
    return QModelIndex();
}

// ----------------------------------------------------------- cells

QString TreeModel::cellIconPath(const TreeItem* item, int column)
{
    // A null item or a group row ends here with an empty path, which cachedIcon turns into a null
    // icon.
    const MailRowInfo* m = item ? item->mail() : nullptr;
    if (!m)
        return QString();
    switch (column) {
    case ColRead:
        return m->readFlag ? QStringLiteral(":/Skin/brelmond_duzhuangtai02.png")
                           : QStringLiteral(":/Skin/brelmond_duzhuangtai01.png");
    case ColStar:
        return m->starFlag ? QStringLiteral(":/Skin/brelmond_zhiding01.png")
                           : QStringLiteral(":/Skin/brelmond_zhiding02.png");
    case ColAttach:
        return m->attachMark ? QStringLiteral(":/Skin/brelmond_fujian2.png") : QString();
    case ColEncrypt:
        // Tested before lockable(), so a locked mail gets its sender's icon whatever else holds.
        // With a colour index of 3 the path ends in pc_suo3.png.
        if (m->lockFlag) {
            getUserAccountInfo info;
            return QStringLiteral(":/Skin/lock/pc_suo%1.png").arg(info.getPortraitColorIndex(m->sender));
        }
        return m->lockable() ? QStringLiteral(":/Skin/brelmond_suo_decrypt.png")
                             : QStringLiteral(":/Skin/brelmond_suo_normal.png");
    default:
        return QString();
    }
}

QVariant TreeModel::data(const QModelIndex& index, int role) const
{
    const TreeItem* item = itemFromIndex(index);
    if (!item)
        return QVariant();
    const int column = index.column();
    // Group rows answer just the text and icon roles; for other roles the view falls back to its
    // defaults.
    if (item->kind() == TreeItem::Group) {
        if (role == Qt::DisplayRole && (column == ColRead || column == ColCompact))
            return item->data(column, today());
        if (role == Qt::DecorationRole && column == ColRead)
            return cachedIcon(item->groupIcon());
        return QVariant();
    }
    const MailRowInfo* m = item->mail();
    if (!m)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        // The attachment and lock columns show only their icons (the lock
        // column's value is an encrypted attachment name, no text for people).
        if (column == ColAttach || column == ColEncrypt)
            return QVariant();
        // Follows the model-wide flag from setSenderHeader, not the box type of the single row.
        if (column == ColSender)
            return TreeItem::displaySender(*m, m_senderShowsRecipients);
        return item->data(column, today());
    case Qt::DecorationRole: {
        return cachedIcon(cellIconPath(item, column));
    }
    // Unread mails are bold. The font depends on readFlag alone, which is why setData can use this
    // role to mark a mail as read.
    case Qt::FontRole: {
        QFont font;
        font.setWeight(m->readFlag ? QFont::Normal : QFont::Bold);
        return font;
    }
    case Qt::TextAlignmentRole:
        if (column == ColDate)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (column == ColSize)
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    // The stored sender with its address, even while the column itself shows the recipients.
    case FullSenderRole:
        return column == ColSender ? QVariant(m->sender) : QVariant();
    // A number rather than text, so sorting needs no date parsing. Mails whose date did not parse
    // carry 0.
    case SortKeyRole:
        return column == ColStoredDate ? QVariant(m->sortKey) : QVariant();
    case LockableRole:
        return m->lockable();
    default:
        return QVariant();
    }
}

// Changes the record in memory and tells the views; storing the new state in the database is not
// done here.
bool TreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    TreeItem* item = itemFromIndex(index);
    MailRowInfo* m = item ? item->mail() : nullptr;
    if (!m)
        return false;   // group rows are not edited
    // Writes come with DisplayRole, not Qt's usual EditRole. The result is true for every mail row
    // in this role, even if no field changed, so it says only that the row was found.
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case ColRead: m->readFlag = value.toBool(); break;
        case ColStar: m->starFlag = value.toBool(); break;
        // Set once a header-only mail's whole text told what it holds.
        case ColAttach: m->attachMark = value.toBool(); break;
        case ColEncrypt:
            // A mail that is not lockable keeps its flag, whichever value comes in.
            if (m->lockable())
                m->lockFlag = value.toBool();
            break;
        default: break;
        }
        emitRowChanged(index);
        return true;
    }
    // Shortcut for marking a mail as read: the value passed in is ignored. False for a mail
    // already read saves a repaint and tells the caller that nothing changed; going back to unread
    // needs DisplayRole on the read column.
    if (role == Qt::FontRole) {
        if (m->readFlag)
            return false;
        m->readFlag = true;
        emitRowChanged(index);
        return true;
    }
    return false;
}

void TreeModel::emitRowChanged(const QModelIndex& index)
{
    // The flags show in the icons, the font of every shown cell and the
    // card; the sort key (column 9) never changes here, so it stays out of
    // the range and the filter does not re-sort the group for a click.
    emit dataChanged(index.sibling(index.row(), 0), index.sibling(index.row(), ColCompact));
    // A one-cell range of its own, so that the wider range above need not be stretched to reach
    // it.
    emit dataChanged(index.sibling(index.row(), ColLockFlag), index.sibling(index.row(), ColLockFlag));
}

QVariant TreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_headers.size())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return m_headers.at(section);
    case Qt::DecorationRole:
        switch (section) {
        case ColRead: return cachedIcon(QStringLiteral(":/Skin/brelmond_duzhuangtai03.png"));
        case ColStar: return cachedIcon(QStringLiteral(":/Skin/brelmond_zhiding02.png"));
        case ColAttach: return cachedIcon(QStringLiteral(":/Skin/brelmond_fujian2.png"));
        case ColEncrypt: return cachedIcon(QStringLiteral(":/Skin/brelmond_suo_password.png"));
        default: return QIcon();
        }
    // Mirrors the alignment that data() gives the cells; change both together or headings and
    // values drift apart.
    case Qt::TextAlignmentRole:
        if (section == ColDate)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (section == ColSize)
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

void TreeModel::setSenderHeader(const QString& headerText, const QString& box)
{
    // data() reads this flag for each sender cell. No change signal goes out from here; a load
    // afterwards, with its model reset, makes the views read header and cells anew.
    m_senderShowsRecipients = mailList::boxShowsRecipients(box);
    if (m_headers.size() > ColSender)
        m_headers[ColSender] = headerText;
}

// ----------------------------------------------------------- groups

QString TreeModel::groupName(int key)
{
    // An unknown key falls into the oldest group's name. The second tr() argument is part of the
    // translation look-up, so changing it loses the translated text.
    switch (key) {
    case GroupToday: return tr("mailInfo_treeWidget_today", "mailInfoTreeWidgetToday");
    case GroupYesterday: return tr("mailInfo_treeWidget_yesterday", "mailInfoTreeWidgetYesterday");
    case GroupThisWeek: return tr("mailInfo_treeWidget_thisWeek", "mailInfoTreeWidgetThisWeek");
    case GroupLastWeek: return tr("mailInfo_treeWidget_lastWeek", "mailInfoTreeWidgetLastWeek");
    default: return tr("mailInfo_treeWidget_longAgo", "mailInfoTreeWidgetLongAgo");
    }
}

QString TreeModel::groupNameForDate(const QString& storedDate, const QDate& today)
{
    // A throwaway record sends the text through the same parsing and grouping as a loaded mail, so
    // the name agrees with the group that mail would be put in.
    MailRowInfo probe;
    probe.setDate(storedDate);
    const int key = TreeItem::groupKeyForDate(probe.day, today);
    const QString name = groupName(key);
    // The key is noted here even if the tree has no such group at the moment.
    m_groupKeys.insert(key, name);
    return name;
}

// Keeps the top level in ascending key order: the result is the row after the last group with a
// smaller key. With keys 0 and 3 present, key 2 gives row 1, and key 0 would give row 0.
int TreeModel::groupRow(int key) const
{
    int row = 0;
    for (int i = 0; i < m_rootItem->childCount(); ++i) {
        const MailGroupInfo* g = m_rootItem->child(i)->group();
        if (g && g->key < key)
            row = i + 1;
    }
    return row;
}

bool TreeModel::setGroupIcon(const QModelIndex& sourceGroup, const QString& path)
{
    TreeItem* item = itemFromIndex(sourceGroup);
    if (!item || item->kind() != TreeItem::Group || sourceGroup.parent().isValid())
        return false;
    item->setGroupIcon(path);
    // The icon is drawn in the read column only, so the signal names that cell whatever column the
    // caller's index had.
    const QModelIndex cell = createIndex(item->row(), ColRead, item);
    emit dataChanged(cell, cell, {Qt::DecorationRole});
    return true;
}

// Call it after the end of an insertion or removal, not inside one: the group's row and count must
// be settled when the views read them again.
void TreeModel::emitGroupChanged(TreeItem* group)
{
    // The count in the group text changed.
    emit dataChanged(createIndex(group->row(), 0, group), createIndex(group->row(), ColCompact, group));
}

// ----------------------------------------------------------- loading

void TreeModel::freeSubtreePayloads(TreeItem* item)
{
    // Children first, so a group's mails are freed along with it. The nodes themselves stay and
    // are left to the caller.
    for (int i = 0; i < item->childCount(); ++i)
        freeSubtreePayloads(item->child(i));
    // The kind lets at most one of the two getters return the payload, so the other delete gets
    // null and does nothing. The payload is then reset so that a second pass cannot free it twice.
    delete item->mail();
    delete item->group();
    item->setPayload(nullptr);
}

// Sends no row signals, so it may run only inside a model reset. It also leaves the id index
// pointing at deleted nodes, which the caller has to clear before the next look-up.
void TreeModel::clearTree()
{
    for (int i = m_rootItem->childCount() - 1; i >= 0; --i) {
        freeSubtreePayloads(m_rootItem->child(i));
        m_rootItem->removeChild(i);
    }
}

void TreeModel::loadMails(const QString& account, const QString& connectionSuffix, const QString& sql,
                          const QVariantList& values)
{
    DatabaseManager manager;
    QSqlQuery query = manager.getDataFromDBByBoxType(account, connectionSuffix, sql,
                                                     QStringLiteral("get mail from local db"), values);
    loadFromQuery(query);
    query.clear();
}

void TreeModel::loadFromQuery(QSqlQuery& query)
{
    // Taken once, so that a load running over midnight still sorts all its mails by the same day.
    const QDate day = today();
    // Read everything first: the old tree stays valid while the query runs.
    QVector<MailGroupInfo*> groups(GroupLongAgo + 1, nullptr);
    const QSqlRecord rec = query.record();
    // Positions are looked up once instead of by name for each row. A column the query lacks gives
    // -1, which the two helpers below turn into an empty text or false.
    const int cRead = rec.indexOf(QStringLiteral("readflag"));
    const int cStar = rec.indexOf(QStringLiteral("starflag"));
    const int cAttach = rec.indexOf(QStringLiteral("attachmark"));
    const int cEncName = rec.indexOf(QStringLiteral("encryptedattachname"));
    const int cIsEnc = rec.indexOf(QStringLiteral("isencrypt"));
    const int cSender = rec.indexOf(QStringLiteral("sendercomplete"));
    const int cSubject = rec.indexOf(QStringLiteral("subject"));
    const int cDate = rec.indexOf(QStringLiteral("date"));
    const int cSize = rec.indexOf(QStringLiteral("size"));
    const int cBox = rec.indexOf(QStringLiteral("boxtype"));
    const int cId = rec.indexOf(QStringLiteral("mailid"));
    const int cLock = rec.indexOf(QStringLiteral("islock"));
    const int cReceiver = rec.indexOf(QStringLiteral("receiver"));
    const int cCc = rec.indexOf(QStringLiteral("cc"));
    auto text = [&query](int c) { return c < 0 ? QString() : query.value(c).toString(); };
    // A box's rows share one box name instead of a copy each.
    QString lastBox;
    auto flag = [&query](int c) { return c >= 0 && query.value(c).toBool(); };
    int rows = 0;
    // A query that failed returns no rows here, and the list then ends up empty instead of keeping
    // the old mails.
    while (query.next()) {
        auto* row = new MailRowInfo;
        row->readFlag = flag(cRead);
        row->starFlag = flag(cStar);
        row->attachMark = flag(cAttach);
        row->encryptState = text(cEncName);
        row->isEncrypt = flag(cIsEnc);
        row->sender = text(cSender);
        row->subject = text(cSubject);
        row->setDate(text(cDate));
        row->size = text(cSize);
        const QString box = text(cBox);
        // The string read for this row is dropped when it equals the last one; assigning lastBox
        // then only shares its buffer.
        if (box != lastBox)
            lastBox = box;
        row->boxType = lastBox;
        row->mailId = text(cId);
        // Has to be the same hash that containsMailId takes, or look-ups would miss the mail.
        row->idHash = qHash(row->mailId);
        row->lockFlag = flag(cLock);
        row->receivers = text(cReceiver) + QLatin1Char(',') + text(cCc);
        // Used directly as a position in the groups vector, so it must lie between 0 and
        // GroupLongAgo.
        const int key = TreeItem::groupKeyForDate(row->day, day);
        if (!groups[key]) {
            groups[key] = new MailGroupInfo;
            groups[key]->key = key;
            groups[key]->name = groupName(key);
        }
        groups[key]->mails.append(row);
        groups[key]->took(row->sortKey);
        ++rows;
    }

    // The records are complete by now, so the reset covers only the swap of the trees.
    beginResetModel();
    clearTree();
    m_groupKeys.clear();
    // The entries point at nodes that clearTree has just deleted. The index is filled again below
    // in tree order, and the sort is put off until the first look-up.
    m_idHashes.clear();
    m_idHashes.reserve(rows);
    m_idHashesSorted = false;
    m_addedIds.clear();
    // Walking the vector by key gives the ascending group order that groupRow counts on; keys
    // without mails get no node.
    for (MailGroupInfo* g : groups) {
        if (!g)
            continue;
        m_groupKeys.insert(g->key, g->name);
        auto* groupItem = new TreeItem(m_rootItem);
        groupItem->setKind(TreeItem::Group);
        groupItem->setPayload(g);
        m_rootItem->appendChild(groupItem);
        for (MailRowInfo* row : qAsConst(g->mails)) {
            auto* mailItem = new TreeItem(groupItem);
            mailItem->setKind(TreeItem::Mail);
            mailItem->setPayload(row);
            mailItem->setSortKey(row->sortKey);
            groupItem->appendChild(mailItem);
            m_idHashes.append({row->idHash, mailItem});
        }
        // From here on the tree owns the records; the list served the build.
        g->mails.clear();
    }
    endResetModel();
}

// Returns the index of the group the mail went into, not of the mail itself.
QModelIndex TreeModel::addMail(const mail_message& mail)
{
    const QList<QModelIndex> groups = addMails({mail});
    return groups.value(0);
}

// Takes mails from the front of the list until the walk budget is used up; taken tells how many,
// so that the caller can pass the rest later. A negative maxWalk means no limit. The result holds
// one index per group that grew, in key order.
QList<QModelIndex> TreeModel::addMails(const QList<mail_message>& mails, qint64 maxWalk, int* taken)
{
    // Each place of a group's sorted rows that new mails land at is one
    // insertion for the filter above, and it walks the group's whole
    // mapping for it: mails newer (or older) than all the group holds land
    // at one place, a mail between them at the place of its date.
    struct Plan
    {
        TreeItem* group = nullptr;
        // Places already paid for: either end of the group, or the sort keys in between. They
        // start empty with each call.
        bool top = false, bottom = false;
        QSet<qint64> inside;
        QVector<MailRowInfo*> rows;
    };
    const QDate day = today();
    QVector<Plan> plans(GroupLongAgo + 1);
    for (int key = 0; key < plans.size(); ++key)
        plans[key].group = itemFromIndex(groupIndex(key));
    qint64 walk = 0;
    int count = 0;
    for (const mail_message& mail : mails) {
        // Held by a unique_ptr because the budget check may leave the loop before the record is
        // handed to a plan.
        auto row = std::make_unique<MailRowInfo>(MailRowInfo::fromMail(mail));
        Plan& plan = plans[TreeItem::groupKeyForDate(row->day, day)];
        bool* end = nullptr;
        bool newPlace = false;
        if (plan.group) {
            const MailGroupInfo* info = plan.group->group();
            // The bounds stay as they were during planning. With oldest 100 and newest 900, keys
            // 950 and 1000 both count as the top and cost one walk; two mails with key 500 share a
            // place, while 500 and 600 make two.
            if (row->sortKey >= info->newest)
                end = &plan.top;
            else if (row->sortKey <= info->oldest)
                end = &plan.bottom;
            newPlace = end ? !*end : !plan.inside.contains(row->sortKey);
        }
        // A missing group costs nothing, since it goes in whole as one insertion.
        const qint64 more = newPlace ? plan.group->childCount() : 0;
        // The first mail is taken even if it alone exceeds the limit, so repeated calls make
        // progress. For a group of 40,000 rows and a limit of 100,000, two new places make 80,000;
        // a third would reach 120,000 and stops the loop with two taken.
        if (count > 0 && maxWalk >= 0 && walk + more > maxWalk)
            break;
        walk += more;
        if (end)
            *end = true;
        else if (plan.group)
            plan.inside.insert(row->sortKey);
        plan.rows << row.release();
        ++count;
    }
    if (taken)
        *taken = count;

    // Sends no signals: the caller either brackets it with an insertion or uses it on a group not
    // yet in the tree.
    auto append = [](TreeItem* group, const QVector<MailRowInfo*>& rows) {
        MailGroupInfo* info = group->group();
        for (MailRowInfo* row : rows) {
            auto* item = new TreeItem(group);
            item->setKind(TreeItem::Mail);
            item->setPayload(row);
            item->setSortKey(row->sortKey);
            group->appendChild(item);
            info->took(row->sortKey);
        }
    };
    QList<TreeItem*> touched;
    for (int key = 0; key < plans.size(); ++key) {
        const Plan& plan = plans.at(key);
        if (plan.rows.isEmpty())
            continue;
        m_groupKeys.insert(key, groupName(key));
        // New ids go to a separate set instead of the hash index, which can thus stay sorted;
        // containsMailId looks in both.
        for (const MailRowInfo* row : plan.rows)
            m_addedIds.insert(row->mailId);
        TreeItem* groupItem = plan.group;
        if (!groupItem) {
            // A new group goes in whole: one insertion for it and its mails.
            auto* info = new MailGroupInfo;
            info->key = key;
            info->name = groupName(key);
            groupItem = new TreeItem(m_rootItem);
            groupItem->setKind(TreeItem::Group);
            groupItem->setPayload(info);
            // Filled while still detached from the root, so the views learn of the group and its
            // mails through the single insertion below.
            append(groupItem, plan.rows);
            const int at = groupRow(key);
            beginInsertRows(QModelIndex(), at, at);
            m_rootItem->insertChild(groupItem, at);
            endInsertRows();
        } else {
            // New mails go to the end whatever their date; the order shown is left to the filter
            // above. A group of 10 rows given 3 mails announces rows 10 to 12.
            const int first = groupItem->childCount();
            beginInsertRows(createIndex(groupItem->row(), 0, groupItem), first, first + plan.rows.size() - 1);
            append(groupItem, plan.rows);
            endInsertRows();
            emitGroupChanged(groupItem);
        }
        touched << groupItem;
    }
    // Positions once all groups are in: a group inserted above moves the
    // ones touched before it.
    QList<QModelIndex> groups;
    for (TreeItem* g : qAsConst(touched))
        groups << createIndex(g->row(), 0, g);
    return groups;
}

bool TreeModel::containsMailId(const QString& mailId) const
{
    // Contiguous hashes sorted once: the rows themselves are spread over the
    // heap, and a walk over 100,000 of them costs tens of milliseconds.
    using Entry = QPair<uint, const TreeItem*>;
    // Runs at the first look-up after a load. Removals keep the order and additions go elsewhere,
    // so one sort lasts until the next load.
    if (!m_idHashesSorted) {
        std::sort(m_idHashes.begin(), m_idHashes.end(), [](const Entry& a, const Entry& b) { return a.first < b.first; });
        m_idHashesSorted = true;
    }
    const uint hash = qHash(mailId);
    auto it = std::lower_bound(m_idHashes.cbegin(), m_idHashes.cend(), hash,
                               [](const Entry& a, uint h) { return a.first < h; });
    // Different ids can share a hash, so each entry with this hash is checked by its real id.
    for (; it != m_idHashes.cend() && it->first == hash; ++it)
        if (it->second->mail()->mailId == mailId)
            return true;
    return m_addedIds.contains(mailId);
}

// Call it while the nodes and their records are still alive, since it reads the mail ids from
// them. Collecting the nodes in a set lets one pass over the index drop them all.
void TreeModel::unlistIds(const QVector<const TreeItem*>& items)
{
    if (items.isEmpty())
        return;
    QSet<const TreeItem*> gone;
    gone.reserve(items.size());
    for (const TreeItem* item : items) {
        gone.insert(item);
        if (const MailRowInfo* row = item->mail())
            m_addedIds.remove(row->mailId);
    }
    // Order kept: a sorted index stays sorted.
    m_idHashes.erase(std::remove_if(m_idHashes.begin(), m_idHashes.end(),
                                    [&gone](const QPair<uint, const TreeItem*>& e) { return gone.contains(e.second); }),
                     m_idHashes.end());
}

// ----------------------------------------------------------- removal

bool TreeModel::removeRows(int row, int count, const QModelIndex& parent)
{
    TreeItem* groupItem = itemFromIndex(parent);
    // A range that does not fit is refused as a whole, with nothing removed. Only mails inside a
    // group can go this way; the groups themselves are taken out by removeEmptyGroups.
    if (row < 0 || count <= 0 || !groupItem || groupItem->kind() != TreeItem::Group
        || row + count > groupItem->childCount())
        return false;
    const QModelIndex groupAt0 = createIndex(groupItem->row(), 0, groupItem);
    QVector<const TreeItem*> gone;
    for (int i = row; i < row + count; ++i)
        gone << groupItem->child(i);
    unlistIds(gone);
    beginRemoveRows(groupAt0, row, row + count - 1);
    // The records are freed only after beginRemoveRows, because views and filters may still read
    // the rows while that signal is handled.
    for (int i = row; i < row + count; ++i)
        freeSubtreePayloads(groupItem->child(i));
    groupItem->removeChildren(row, count);
    endRemoveRows();
    emitGroupChanged(groupItem);
    return true;
}

int TreeModel::removeMailRows(const QModelIndexList& sourceIndexes)
{
    // Rows by group; the items stay valid until their group is worked on.
    QMap<TreeItem*, QVector<int>> byGroup;
    for (const QModelIndex& index : sourceIndexes) {
        TreeItem* item = itemFromIndex(index);
        // A selection often holds several cells of one row, so the same row number can turn up
        // repeatedly; the sort and unique below reduce it to one.
        if (item && item->kind() == TreeItem::Mail && item->parentItem())
            byGroup[item->parentItem()].append(item->row());
    }
    int removed = 0;
    for (auto it = byGroup.begin(); it != byGroup.end(); ++it) {
        QVector<int>& rows = it.value();
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        // Counts stretches of adjacent rows: 2, 3, 4, 7, 9, 10 make three runs, as a new one
        // begins at 7 and at 9.
        int runs = 1;
        for (int i = 1; i < rows.size(); ++i)
            runs += rows.at(i) != rows.at(i - 1) + 1;
        removed += runs > maxRemovalRuns ? rebuildGroupWithout(it.key(), rows) : removeRuns(it.key(), rows);
    }
    return removed;
}

// Needs the rows sorted and without duplicates. For 2, 3, 4, 7, 9, 10 it removes 9 to 10, then 7,
// then 2 to 4, and returns 6.
int TreeModel::removeRuns(TreeItem* group, const QVector<int>& rows)
{
    const QModelIndex parent = createIndex(group->row(), 0, group);
    int removed = 0;
    // Highest run first keeps the lower row numbers valid.
    int end = rows.size() - 1;
    while (end >= 0) {
        int start = end;
        while (start > 0 && rows.at(start - 1) == rows.at(start) - 1)
            --start;
        const int count = end - start + 1;
        if (removeRows(rows.at(start), count, parent))
            removed += count;
        end = start - 1;
    }
    return removed;
}

int TreeModel::rebuildGroupWithout(TreeItem* group, const QVector<int>& rows)
{
    // Every run removed on its own costs the filter and the view a pass over
    // the whole group each; for many runs the group is emptied and its
    // remaining rows put back, two passes in all.
    const QModelIndex parent = createIndex(group->row(), 0, group);
    const int total = group->childCount();
    QVector<const TreeItem*> gone;
    for (int row : rows)
        gone << group->child(row);
    unlistIds(gone);
    // Announces all rows as removed, including those that come back, so selections and persistent
    // indexes on the kept mails are lost too.
    beginRemoveRows(parent, 0, total - 1);
    // The kept nodes are the same objects before and after, so their entries in the id index stay
    // valid and only the removed ones had to be unlisted.
    const QList<TreeItem*> children = group->takeChildren();
    endRemoveRows();
    QList<TreeItem*> kept;
    kept.reserve(total - rows.size());
    int next = 0;
    for (int i = 0; i < children.size(); ++i) {
        // Both sequences ascend, so one moving position in rows is enough; unsorted input would
        // leave rows undeleted.
        if (next < rows.size() && rows.at(next) == i) {
            ++next;
            freeSubtreePayloads(children.at(i));
            delete children.at(i);
        } else {
            kept.append(children.at(i));
        }
    }
    // With nothing kept, the range would run from 0 to -1, which beginInsertRows does not accept.
    if (!kept.isEmpty()) {
        beginInsertRows(parent, 0, kept.size() - 1);
        for (TreeItem* child : qAsConst(kept))
            group->appendChild(child);
        endInsertRows();
    }
    emitGroupChanged(group);
    return total - kept.size();
}

// Removals leave an emptied group in place, so this is a step of its own after them. Going from
// the last row up keeps the remaining row numbers valid.
void TreeModel::removeEmptyGroups()
{
    for (int i = m_rootItem->childCount() - 1; i >= 0; --i) {
        TreeItem* g = m_rootItem->child(i);
        if (g->childCount() > 0)
            continue;
        beginRemoveRows(QModelIndex(), i, i);
        // The key has to be read before the group's record is freed below. An empty group has no
        // mail nodes, so the id index needs no change.
        if (const MailGroupInfo* info = g->group())
            m_groupKeys.remove(info->key);
        freeSubtreePayloads(g);
        m_rootItem->removeChild(i);
        endRemoveRows();
    }
}

#include "moc_TreeModel.cpp"
