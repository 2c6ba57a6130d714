/*
 * Joins a mail tree model, its sorting and filtering proxy and a QTreeView into one list with two
 * layouts, a table and a column of cards. Rows enter and leave through the source model, while
 * selection, expansion and spans use proxy indexes, so methods map between the two. Whether
 * ColCompact is hidden tells the group methods which layout is on. Search texts wait in
 * m_pendingTexts until a zero timer or the next load applies them.
 */
#include "mail/mailList/MailListController.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

#include "mail/mailList/MailItemDelegate.h"
#include "mail/mailList/MailSortFilterProxyModel.h"
#include "mail/mailList/TreeModel.h"
#include "mail/mailList/mailListColumns.h"
#include "public/constants.h"
#include "public/mail_message.h"
#include "public/operateDB.h"

using namespace mailList;

MailListController::MailListController(QTreeView* view, QObject* parent)
    : QObject(parent)
    , m_view(view)
{
    m_model = new TreeModel(headerLabels(), view);
    m_proxy = new MailSortFilterProxyModel(this);
    m_proxy->setFilterKeyColumn(-1);
    m_proxy->setSourceModel(m_model);
    m_proxy->sort(ColStoredDate, Qt::DescendingOrder);
    // Taken before another delegate is set, so applyListWidth() can give it back to the table
    // layout.
    m_defaultDelegate = view->itemDelegate();
    m_delegate = new MailItemDelegate(this);
    // Must come before initMailListHeader(): the header gets its sections from the model, and a
    // resize mode can only be set on an existing section.
    view->setModel(m_proxy);
    initMailListHeader();
    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(0);
    connect(m_searchTimer, &QTimer::timeout, this, &MailListController::applyPendingSearch);
}

MailListController::~MailListController() = default;

QStringList MailListController::headerLabels()
{
    QStringList labels;
    for (int i = 0; i < ColumnCount; ++i)
        labels << QString();
    labels[ColSender] = QCoreApplication::translate("MailInfoForm", "mailInfo_header_sender", "mailInfoHeaderSender");
    labels[ColSubject] = QCoreApplication::translate("MailInfoForm", "mailInfo_header_subject", "mailInfoHeaderSubject");
    labels[ColDate] = QCoreApplication::translate("MailInfoForm", "mailInfo_header_date", "mailInfoHeaderDate");
    labels[ColSize] = QCoreApplication::translate("MailInfoForm", "mailInfo_header_size", "mailInfoHeaderSize");
    labels[ColCompact] = QCoreApplication::translate("MailInfoForm", "mailInfo_header_compact", "mailInfoHeaderCompact");
    return labels;
}

void MailListController::initMailListHeader()
{
    QHeaderView* header = m_view->header();
    header->setStretchLastSection(false);
    const struct { int column; int width; } fixed[] = {
        {ColRead, 25}, {ColStar, 25}, {ColAttach, 25}, {ColSize, 65}, {ColEncrypt, 30}};
    for (const auto& f : fixed) {
        header->setSectionResizeMode(f.column, QHeaderView::Fixed);
        m_view->setColumnWidth(f.column, f.width);
    }
    for (int c : {int(ColSender), int(ColSubject), int(ColDate), int(ColCompact)})
        header->setSectionResizeMode(c, QHeaderView::Stretch);
    for (int c : {int(ColStoredDate), int(ColMailId), int(ColBox), int(ColLockFlag)})
        m_view->setColumnWidth(c, 0);
    // Relies on the column order. Columns after ColCompact stay hidden in both layouts, as
    // setMailListWideColumns() does not touch them.
    for (int c = ColCompact; c < ColumnCount; ++c)
        m_view->setColumnHidden(c, true);
    m_wide = true;
    // Table rows all have one height; telling the view so spares it a size
    // hint per row above anything it has to place (selections, scrolling).
    m_view->setUniformRowHeights(true);
}

// refreshAllGroups() and refreshGroup() read the hidden state of ColCompact to decide on spans, so
// it must change together with the rest of applyListWidth().
void MailListController::setMailListWideColumns(bool wide)
{
    m_view->setColumnHidden(ColCompact, wide);
    for (int c = ColRead; c <= ColEncrypt; ++c)
        m_view->setColumnHidden(c, !wide);
}

// A group has its text in ColRead and in ColCompact. In the table ColRead is 25 pixels wide, so
// the text needs the whole row; in the card layout ColCompact shows it and the span goes.
void MailListController::setGroupRowsSpanned(bool spanned)
{
    // Setting a span lays the view out first; skip rows already right.
    for (int row = 0; row < m_proxy->rowCount(); ++row) {
        if (m_view->isFirstColumnSpanned(row, QModelIndex()) != spanned)
            m_view->setFirstColumnSpanned(row, QModelIndex(), spanned);
    }
}

bool MailListController::applyListWidth(int width)
{
    const bool wide = isWideLayout(width);
    // Resizing within one layout ends here, before any work on the rows.
    if (wide == m_wide)
        return wide;
    m_wide = wide;
    // Cards have two heights, 60 for a mail and 33 for a group. Uniform heights would give every
    // row that of the first, so only the table uses them.
    m_view->setItemDelegate(wide ? m_defaultDelegate : m_delegate);
    // Cards: groups are lower than mails.
    m_view->setUniformRowHeights(wide);
    setMailListWideColumns(wide);
    setGroupRowsSpanned(wide);
    return wide;
}

void MailListController::refreshAllGroups()
{
    // Opened first: while a layout is pending that only marks them, and the
    // first span then lays the view out once.
    expandAllGroups();
    setGroupRowsSpanned(m_view->isColumnHidden(ColCompact));
}

void MailListController::expandAllGroups()
{
    // Group by group: skipping those already open spares a layout each.
    for (int row = 0; row < m_proxy->rowCount(); ++row) {
        const QModelIndex group = m_proxy->index(row, 0);
        if (!m_view->isExpanded(group))
            m_view->expand(group);
    }
}

void MailListController::refreshGroup(const QModelIndex& sourceGroup)
{
    const QModelIndex group = m_proxy->mapFromSource(sourceGroup);
    // A group whose mails are all filtered out has no proxy row to open or span.
    if (!group.isValid())
        return;
    if (!m_view->isExpanded(group))
        m_view->expand(group);
    const bool spanned = m_view->isColumnHidden(ColCompact);
    if (m_view->isFirstColumnSpanned(group.row(), QModelIndex()) != spanned)
        m_view->setFirstColumnSpanned(group.row(), QModelIndex(), spanned);
}

void MailListController::loadMails(const QString& account, const QString& connectionSuffix, const QString& sql,
                                   const QVariantList& values)
{
    // The waiting texts must reach the proxy before the model resets, since the reset filters the
    // new rows with them. Clearing flag and timer prevents a second pass.
    if (m_searchPending) {
        m_searchPending = false;
        m_searchTimer->stop();
        m_proxy->setSearchTextsForReset(m_pendingTexts[0], m_pendingTexts[1], m_pendingTexts[2]);
    }
    m_model->loadMails(account, connectionSuffix, sql, values);
    refreshAllGroups();
}

int MailListController::addMails(const QList<mail_message>& mails, qint64 maxWalk)
{
    if (mails.isEmpty())
        return 0;
    int taken = 0;
    const QList<QModelIndex> groups = m_model->addMails(mails, maxWalk, &taken);
    for (const QModelIndex& group : groups)
        refreshGroup(group);
    return taken;
}

void MailListController::requestSearch(const QString& senderText, const QString& receiverText,
                                       const QString& subjectText)
{
    m_pendingTexts[0] = senderText;
    m_pendingTexts[1] = receiverText;
    m_pendingTexts[2] = subjectText;
    m_searchPending = true;
    // A running timer is left alone and only the texts change: typing a, ab, abc before the event
    // loop returns costs one pass, for abc.
    if (!m_searchTimer->isActive())
        m_searchTimer->start();
}

void MailListController::applyPendingSearch()
{
    if (!m_searchPending)
        return;
    // Cleared before the pass, so a requestSearch() made from a slot of signalSearchApplied stays
    // pending. Stopping the timer keeps a direct call from being followed by a second run.
    m_searchPending = false;
    m_searchTimer->stop();
    m_proxy->setSearchTexts(m_pendingTexts[0], m_pendingTexts[1], m_pendingTexts[2]);
    refreshAllGroups();
    emit signalSearchApplied();
}

void MailListController::deleteTreeViewItemWithIndex(QList<QModelIndex> proxyIndexes)
{
    QItemSelectionModel* selection = m_view->selectionModel();
    const bool fromSelection = proxyIndexes.isEmpty();
    if (fromSelection && selection)
        proxyIndexes = selection->selectedIndexes();
    // Everything is mapped before anything goes, so no index is remapped
    // after a removal; the model then works group by group.
    QModelIndexList sources;
    // Cells of one row share the node behind internalPointer(), so three fully selected rows of 14
    // cells give 42 indexes but 3 sources. Group rows have no parent and are skipped.
    QSet<const void*> seen;
    for (const QModelIndex& index : qAsConst(proxyIndexes)) {
        if (!index.isValid() || !index.parent().isValid())
            continue;
        const QModelIndex source = m_proxy->mapToSource(index.sibling(index.row(), 0));
        if (!source.isValid() || !source.internalPointer())
            continue;
        if (seen.contains(source.internalPointer()))
            continue;
        seen.insert(source.internalPointer());
        sources << source;
    }
    if (sources.isEmpty())
        return;
    // The selection would be re-mapped on every removal; it all goes anyway.
    if (fromSelection && selection)
        selection->clear();
    const int removed = m_model->removeMailRows(sources);
    if (removed != sources.size())
        qDebug().noquote() << QStringLiteral("delete row error: %1 of %2 rows removed").arg(removed).arg(sources.size());
    m_model->removeEmptyGroups();
}

QList<QModelIndex> MailListController::getGroupChildIndexes(const QModelIndex& proxyGroupIndex) const
{
    QList<QModelIndex> children;
    if (!proxyGroupIndex.isValid())
        return children;
    // Children hang under column 0, whichever cell was passed in. Only mails the search lets
    // through are listed, in the order shown.
    const QModelIndex group = proxyGroupIndex.sibling(proxyGroupIndex.row(), 0);
    for (int row = 0; row < m_proxy->rowCount(group); ++row)
        children << m_proxy->index(row, 0, group);
    return children;
}

QStringList MailListController::getSelectedMailIds() const
{
    QStringList ids;
    if (!m_view->selectionModel())
        return ids;
    QSet<QString> seen;
    const QModelIndexList selected = m_view->selectionModel()->selectedIndexes();
    for (const QModelIndex& index : selected) {
        // A row counts through its ColMailId cell, so whole rows must be selected; hiding the
        // column does not take it out of such a selection.
        if (index.column() != ColMailId || !index.parent().isValid())
            continue;
        const QString id = m_proxy->mapToSource(index).data().toString();
        if (id.isEmpty() || seen.contains(id))
            continue;
        seen.insert(id);
        ids << id;
    }
    return ids;
}

// Returns value only if no selected mail differs from it. Asked for true with flags true, true,
// false it returns false; with no mail selected it returns value.
bool MailListController::getSelectedFlagState(int column, bool value) const
{
    if (!m_view->selectionModel())
        return value;
    const QModelIndexList selected = m_view->selectionModel()->selectedIndexes();
    for (const QModelIndex& index : selected) {
        if (!index.parent().isValid())
            continue;
        if (index.sibling(index.row(), column).data().toBool() != value)
            return !value;
    }
    return value;
}

QSqlRecord MailListController::getMailRecordById(const QString& account, const QString& mailId)
{
    operateDB store;
    // A Qt SQL connection may only be used in the thread that opened it, hence the thread suffix.
    QSqlDatabase db = store.getDatabaseByConnectionName(account, operateDB::currentThreadSuffix());
    if (!db.isOpen())
        return QSqlRecord();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    QSqlRecord last;
    if (query.prepare(QStringLiteral("SELECT * FROM %1 WHERE mailid=?").arg(mailTableName))) {
        query.addBindValue(mailId);
        if (query.exec()) {
            // If several rows carry the id, the last one read wins. A closed database, a failed
            // query and an unknown id all give an empty record.
            while (query.next())
                last = query.record();
        } else {
            qDebug().noquote() << QStringLiteral("get mail record failed: ") + query.lastError().text();
        }
    }
    query.clear();
    return last;
}

#include "moc_MailListController.cpp"
