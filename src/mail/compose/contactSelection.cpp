/*
 * Lets the user pick contacts of one account at a time and appends them as recipient entries to a
 * list the caller owns. Choosing an account sets m_currentAccount and has loadContacts build a new
 * table model on that account's database. The view stays on the sorting proxy m_order throughout,
 * and only the proxy's source is exchanged. Confirming reads the selected rows through the proxy,
 * writes them to m_result and accepts the dialog; cancelling or closing leaves that list
 * untouched.
 */
#include "mail/compose/contactSelection.h"
#include "ui_contactSelection.h"

#include "mail/shared/recipientEntry.h"
#include "public/PinyinConverter.h"
#include "public/constants.h"
#include "public/getUserAccountInfo.h"
#include "public/operateDB.h"

#include <QFile>
#include <QHeaderView>
#include <QIcon>
#include <QMouseEvent>
#include <QSqlRecord>
#include <QSqlTableModel>

namespace {

// Positions of the fields in the contact table, which QSqlTableModel uses as column numbers; a
// change to the table's field order must be followed here and in the hidden columns of
// loadContacts.
enum ContactColumn { ColNickname = 2, ColMail = 3, ColPinyin = 6 };

} // namespace

// A stored key of blanks only counts as missing and is made from the nickname instead.
// Lower-casing lets lessThan compare plainly: a stored " Zhang " becomes "zhang" and sorts with
// "zhang".
QString contactPinyinOrder::sortKey(const QString& nickname, const QString& storedPinyin)
{
    const QString stored = storedPinyin.trimmed();
    return (stored.isEmpty() ? PinyinConverter().getPinyin(nickname) : stored).toLower();
}

// Both indexes belong to the source model, and only their rows matter; the column being sorted
// plays no part. The address decides only when the keys are equal.
bool contactPinyinOrder::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const QAbstractItemModel* m = sourceModel();
    auto key = [m](const QModelIndex& i) {
        return sortKey(m->index(i.row(), ColNickname).data().toString(),
                       m->index(i.row(), ColPinyin).data().toString());
    };
    const int c = QString::compare(key(left), key(right));
    if (c != 0)
        return c < 0;
    return QString::compare(m->index(left.row(), ColMail).data().toString(),
                            m->index(right.row(), ColMail).data().toString(), Qt::CaseInsensitive) < 0;
}

// The result pointer is kept, not the list's contents, so the caller's list must still exist when
// the user confirms. The dialog is set to delete itself on close and so must be created with new.
contactSelection::contactSelection(QStringList* result, QWidget* parent)
    : QDialog(parent), ui(new Ui::contactSelection), m_result(result)
{
    ui->setupUi(this);
    connect(ui->pushButtonContactSelectionClose, SIGNAL(clicked()), this, SLOT(close()));
    connect(ui->treeWidgetUserAccount, SIGNAL(itemClicked(QTreeWidgetItem*, int)), this,
            SLOT(slotTreeWidgetUserAccountItemClicked(QTreeWidgetItem*, int)));
    connect(ui->tableViewContactInfo, SIGNAL(doubleClicked(QModelIndex)), this, SLOT(slotPushButtonConfirmClicked()));
    connect(ui->tableViewContactInfo->horizontalHeader(), SIGNAL(sortIndicatorChanged(int, Qt::SortOrder)), this,
            SLOT(slotTableViewSortIndicatorChanged(int, Qt::SortOrder)));
    connect(ui->pushButtonConfirm, SIGNAL(clicked()), this, SLOT(slotPushButtonConfirmClicked()));
    connect(ui->pushButtonCancel, SIGNAL(clicked()), this, SLOT(reject()));

    setWindowTitle(tr("contactSelect_form_title", "contactSelectFormTitle"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Dialog);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(QIcon(QStringLiteral(":/Skin/desktop.ico")));

    m_order = new contactPinyinOrder(this);
    // Sorting happens only when sort() is called, not on each change of the source.
    m_order->setDynamicSortFilter(false);
    ui->tableViewContactInfo->setModel(m_order);
    ui->tableViewContactInfo->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    initAccountTree();
}

contactSelection::~contactSelection()
{
    delete ui;
}

QAbstractItemModel* contactSelection::contactModel() const
{
    return m_order;
}

QString contactSelection::entryFor(const QString& nickname, const QString& address)
{
    return recipientEntry::entryFor(nickname, address);
}

void contactSelection::initAccountTree()
{
    QStringList accounts;
    getUserAccountInfo().getUserNameList(accounts);
    QTreeWidgetItem* first = nullptr;
    for (const QString& account : qAsConst(accounts)) {
        auto* item = new QTreeWidgetItem(ui->treeWidgetUserAccount, QStringList(account));
        // The part after the @ names the icon: an account at example.com looks for example.com.ico
        // in the resources and falls back to the default icon.
        const QString icon = QStringLiteral(":/Skin/icon/%1.ico").arg(account.section(QLatin1Char('@'), 1));
        item->setIcon(0, QIcon(QFile::exists(icon) ? icon : QStringLiteral(":/Skin/icon/brelmond_account_default.ico")));
        item->setExpanded(false);
        if (!first)
            first = item;
    }
    // Without an account there is no database to open, so the proxy keeps no source and the table
    // stays empty.
    if (!first)
        return;
    ui->treeWidgetUserAccount->setCurrentItem(first);
    m_currentAccount = first->text(0);
    loadContacts(contactTableName);
}

void contactSelection::loadContacts(const QString& table)
{
    // The proxy lets go of the old model before it is deleted, so that it never works on a dying
    // source.
    m_order->setSourceModel(nullptr);
    delete m_model;
    m_model = new QSqlTableModel(
        this, operateDB().getDatabaseByConnectionName(m_currentAccount, operateDB::currentThreadSuffix()));
    m_model->setTable(table);
    // Edits made in the view stay in the model, since nothing here submits them to the database.
    m_model->setEditStrategy(QSqlTableModel::OnManualSubmit);
    m_model->select();
    // Every contact, not only the first page the driver hands out.
    while (m_model->canFetchMore())
        m_model->fetchMore();
    m_model->setHeaderData(ColNickname, Qt::Horizontal, tr("contactSelect_table_name", "contactSelectTableName"));
    m_model->setHeaderData(ColMail, Qt::Horizontal, tr("contactSelect_table_mail", "contactSelectTableMail"));
    m_order->setSourceModel(m_model);
    // The column must be a valid one for the proxy to sort, though lessThan ignores which.
    // Descending puts the last keys of the alphabet on top.
    m_order->sort(ColPinyin, Qt::DescendingOrder);

    // Widths and hiding are applied after each load, because the header loses its sections while
    // the proxy has no source. The hidden columns stay in the model, where lessThan still reads
    // the pinyin.
    QTableView* view = ui->tableViewContactInfo;
    const int half = view->width() / 2;
    view->setColumnWidth(ColNickname, half);
    view->setColumnWidth(ColMail, half);
    for (int c : {0, 1, 4, 5, 6})
        view->setColumnHidden(c, true);
}

void contactSelection::slotTreeWidgetUserAccountItemClicked(QTreeWidgetItem* item, int column)
{
    if (!item)
        return;
    m_currentAccount = item->text(column);
    loadContacts(contactTableName);
}

void contactSelection::slotTableViewSortIndicatorChanged(int, Qt::SortOrder order)
{
    // A click on either header thus changes only the direction.
    m_order->sort(ColPinyin, order);
}

void contactSelection::slotPushButtonConfirmClicked()
{
    QItemSelectionModel* selection = ui->tableViewContactInfo->selectionModel();
    if (!selection || !selection->hasSelection())
        return;
    QModelIndexList rows = selection->selectedRows(0);
    // The selection gives no promised order, so the rows are sorted to append the entries as they
    // are shown.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& index : qAsConst(rows)) {
        const int row = index.row();
        m_result->append(entryFor(m_order->index(row, ColNickname).data().toString(),
                                  m_order->index(row, ColMail).data().toString()));
    }
    // Covers entries that were in the list before as well, keeping the first of equal ones: A in
    // the list, then A and B selected, leaves A, B.
    m_result->removeDuplicates();
    selection->clearSelection();
    accept();
}

void contactSelection::mousePressEvent(QMouseEvent* event)
{
    m_lastPos = event->globalPos();
    QDialog::mousePressEvent(event);
}

void contactSelection::mouseMoveEvent(QMouseEvent* event)
{
    // Moves by the step since the last event: from (100, 100) to (110, 105) shifts the window by
    // 10 and 5. The position is then renewed, or the next step would count this one again.
    move(pos() + event->globalPos() - m_lastPos);
    m_lastPos = event->globalPos();
}

void contactSelection::mouseReleaseEvent(QMouseEvent* event)
{
    move(pos() + event->globalPos() - m_lastPos);
    QDialog::mouseReleaseEvent(event);
}

#include "moc_contactSelection.cpp"
