// The contact list: one flat model of letter rows, each followed by its
// group's contacts (the others group last), under the filter proxy; the
// search, the letter index, clicks and the Up and Down keys, the detail
// page, and removing a contact's row.
#include "contact/ContactInfoForm.h"
#include "ui_ContactInfoForm.h"

#include "contact/ContactSortFilterProxyModel.h"
#include "public/getUserAccountInfo.h"
#include "public/operateDB.h"

#include <QAction>
#include <QCursor>
#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QSet>
#include <QStandardItemModel>

#include <algorithm>
#include <functional>

namespace {

// An initial found here gets a letter row of its own; a digit, say, sends its contact to the
// others group.
const QLatin1String letters("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
const QColor rowBackground(0xe5, 0xec, 0xef);
const char* const rowFontFamily = "Microsoft Yahei";

} // namespace

// The view works on the proxy, so an index taken from the view belongs to contactProxy and one
// from contactModel must go through mapFromSource before the view can use it.
void ContactInfoForm::setUpList()
{
    contactModel = new QStandardItemModel(0, 1, this);
    contactProxy = new ContactSortFilterProxyModel(this);
    contactProxy->setSourceModel(contactModel);
    contactProxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    contactProxy->setFilterKeyColumn(0);
    ui->listViewContactFormContactList->setModel(contactProxy);
}

// --------------------------------------------------------------- rows

QStandardItem* ContactInfoForm::makeLetterItem(const QString& letter) const
{
    auto* item = new QStandardItem(letter);
    // The width is the list's at the moment the row is made; a later resize does not change the
    // hint of rows already there.
    item->setSizeHint(QSize(ui->listViewContactFormContactList->width(), 30));
    item->setBackground(rowBackground);
    QFont font(QLatin1String(rowFontFamily), 12, 75);
    item->setFont(font);
    return item;
}

// Sets the data id that isContactRow looks for. It reads the id through contactDataIdRole, so
// dataIdRole has to be that same role, and an empty id would make the row count as a letter row.
QStandardItem* ContactInfoForm::makeContactItem(const QString& name, const QString& mail, const QString& dataId) const
{
    // splitRowText cuts this text at the first line feed, so the name comes first and must not
    // hold a line feed itself.
    auto* item = new QStandardItem(name + QLatin1Char('\n') + mail);
    item->setData(dataId, dataIdRole);
    item->setSizeHint(QSize(ui->listViewContactFormContactList->width(), 55));
    item->setBackground(rowBackground);
    QFont font(QLatin1String(rowFontFamily), 10, 50);
    item->setFont(font);
    return item;
}

void ContactInfoForm::addLetterRow(QString letter)
{
    contactModel->appendRow(makeLetterItem(letter));
}

void ContactInfoForm::addContactRow(QString name, QString mail, QString dataId)
{
    contactModel->appendRow(makeContactItem(name, mail, dataId));
}

// Needs the rows sorted by pinyin, because a letter row is made whenever the initial differs from
// the one before: the initials A, A, B give two letter rows, while A, B, A would give three, two
// of them for A.
void ContactInfoForm::loadContactsFromLocalDB()
{
    const QVector<contact_info> rows = operateDB().loadContactList(currentAccount);
    // All rows go in at once: one insertion for the proxy and the view.
    QList<QStandardItem*> items;
    // Room for the contacts and the headings: 26 letters and the others row make 27.
    items.reserve(rows.size() + 27);
    QString lastLetter;
    // These point into rows, which is const and lives until the function ends, so the contacts
    // stay where they are.
    QVector<const contact_info*> others;
    for (const contact_info& c : rows) {
        const QString letter = c.friendnamepinyin.left(1).toUpper();
        // An empty string counts as contained in the letters, so a contact without pinyin needs
        // the isEmpty test to reach the others group.
        if (letter.isEmpty() || !letters.contains(letter)) {
            others.append(&c);
            continue;
        }
        if (letter != lastLetter) {
            items.append(makeLetterItem(letter));
            lastLetter = letter;
        }
        items.append(makeContactItem(c.friendnickname, c.friendmail, c.dataid));
    }
    if (!others.isEmpty()) {
        // slotNameIndexAction finds this row by the same translated text, so the two tr calls must
        // stay alike.
        items.append(makeLetterItem(tr("contact_list_others", "contactListOthers")));
        for (const contact_info* c : qAsConst(others))
            items.append(makeContactItem(c->friendnickname, c->friendmail, c->dataid));
    }
    if (!items.isEmpty())
        contactModel->invisibleRootItem()->appendRows(items);
}

// Loads the contacts of currentAccount, so a caller that switches accounts sets it first. The
// proxy keeps its filter text, and the new rows are filtered by it at once.
void ContactInfoForm::reloadList()
{
    // One reset instead of thousands of removals.
    contactModel->clear();
    // clear() takes the columns away together with the rows.
    contactModel->setColumnCount(1);
    loadContactsFromLocalDB();
}

QModelIndex ContactInfoForm::sourceIndexOfDataId(const QString& dataId) const
{
    // Letter rows give an empty string for this role, so an empty id would find the first of them.
    if (dataId.isEmpty())
        return {};
    for (int r = 0; r < contactModel->rowCount(); ++r) {
        const QModelIndex index = contactModel->index(r, 0);
        if (index.data(dataIdRole).toString() == dataId)
            return index;
    }
    return {};
}

// The result is invalid for an id the model lacks and also for a contact that the search hides, so
// check it before use.
QModelIndex ContactInfoForm::viewIndexOfDataId(const QString& dataId) const
{
    return contactProxy->mapFromSource(sourceIndexOfDataId(dataId));
}

// Empty when the list has no current row or when a letter row is current.
QString ContactInfoForm::currentDataId() const
{
    return ui->listViewContactFormContactList->currentIndex().data(dataIdRole).toString();
}

// The reverse of the text made in makeContactItem. Without a line feed the whole text is the name
// and the address is empty. Both pointers are written to, so neither may be null.
void ContactInfoForm::splitRowText(const QString& text, QString* name, QString* address)
{
    const int lineFeed = text.indexOf(QLatin1Char('\n'));
    *name = (lineFeed < 0 ? text : text.left(lineFeed)).trimmed();
    *address = (lineFeed < 0 ? QString() : text.mid(lineFeed + 1)).trimmed();
}

void ContactInfoForm::removeContactRow(QString dataId)
{
    removeContactRows(QStringList{dataId});
}

// The ids must not be empty, since an empty one would also match the letter rows. Example with the
// rows A, a1, a2, B, b1, removing the three contacts: row 4 takes B at row 3 with it; row 2 has a
// contact above and goes alone; row 1 now has A above and nothing below, so rows 0 and 1 go
// together.
void ContactInfoForm::removeContactRows(const QStringList& dataIds)
{
    // Found by their ids in the model: the selection may have been emptied
    // by a reload since the user chose the contacts. One scan, then the
    // rows from the bottom up, so the rows still to go keep their places.
    const QSet<QString> wanted(dataIds.cbegin(), dataIds.cend());
    QVector<int> rows;
    for (int r = 0; r < contactModel->rowCount(); ++r)
        if (wanted.contains(contactModel->index(r, 0).data(dataIdRole).toString()))
            rows.append(r);
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (const int row : qAsConst(rows)) {
        // The group's letter row goes with its last contact. The neighbours
        // are the model's, not the filtered view's: a contact hidden by the
        // search still belongs to the group.
        const auto isContact = [this](int r) {
            return ContactSortFilterProxyModel::isContactRow(contactModel->index(r, 0));
        };
        const bool letterAbove = row > 0 && !isContact(row - 1);
        // The row count is read anew for each contact, as the model shrinks with every removal.
        const bool groupEnds = row + 1 >= contactModel->rowCount() || !isContact(row + 1);
        if (letterAbove && groupEnds)
            contactModel->removeRows(row - 1, 2);
        else
            contactModel->removeRow(row);
    }
    if (!rows.isEmpty())
        contactProxy->refilterGroups();
}

// ------------------------------------------------------ search and index

void ContactInfoForm::slotLineEditSearchContactTextChanged(QString text)
{
    // The contact on the detail page may be one that the new text hides.
    ui->stackedWidgetContactFormContactInfo->setCurrentWidget(ui->pageBlank);
    // Stored first, because setFilterFixedString starts the filter pass that reads it.
    contactProxy->setFilterText(text);
    contactProxy->setFilterFixedString(text);
}

void ContactInfoForm::slotPushButtonNameIndexClicked()
{
    QPoint pos = QCursor::pos();
    pos.ry() += ui->pushButtonNameIndex->height();
    runMenu(buildNameIndexMenu(), pos);
}

void ContactInfoForm::slotNameIndexAction()
{
    // The slot depends on being run by an action's signal; called directly it has no sender and
    // does nothing.
    const QObject* action = sender();
    if (!action)
        return;
    QString target = action->objectName();
    if (target == QLatin1String("#"))
        target = tr("contact_list_others", "contactListOthers");
    // This is the view's filtered model, so a letter whose group is hidden by the search is not
    // found and the list stays as it is.
    const QAbstractItemModel* model = ui->listViewContactFormContactList->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex index = model->index(r, 0);
        // Letter rows only: a contact named like a letter is no group.
        if (ContactSortFilterProxyModel::isContactRow(index) || index.data().toString() != target)
            continue;
        ui->listViewContactFormContactList->setCurrentIndex(index);
        // Setting the current index from code sends no clicked signal, so it is sent by hand.
        emit ui->listViewContactFormContactList->clicked(index);
        ui->listViewContactFormContactList->scrollTo(index, QAbstractItemView::EnsureVisible);
        return;
    }
}

// ----------------------------------------------------- clicks and keys

void ContactInfoForm::slotListViewContactFormContactListItemClicked(QModelIndex index)
{
    if (!index.isValid())
        return;
    // A letter row holds no '@', nor does a contact without an address, and both lead to the blank
    // page.
    if (index.data().toString().contains(QLatin1Char('@'))) {
        ui->stackedWidgetContactFormContactInfo->setCurrentWidget(ui->pageDetailed);
        // Reads the view's current index and not the one passed in, so the two must be the same
        // row.
        showContactDetail();
    } else {
        ui->stackedWidgetContactFormContactInfo->setCurrentWidget(ui->pageBlank);
    }
}

bool ContactInfoForm::eventFilter(QObject* watched, QEvent* event)
{
    // The view moves its current row on the key press, so at the release currentIndex is already
    // the new row. The event is still passed on below.
    if (watched == ui->listViewContactFormContactList && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down)
            emit ui->listViewContactFormContactList->clicked(ui->listViewContactFormContactList->currentIndex());
    }
    return QWidget::eventFilter(watched, event);
}

void ContactInfoForm::slotListViewContactListCustomContextMenuRequested(QPoint pos)
{
    const QModelIndex index = ui->listViewContactFormContactList->indexAt(pos);
    if (!index.isValid() || !index.data().toString().contains(QLatin1Char('@')))
        return;
    runMenu(buildContactListMenu(), QCursor::pos());
}

// ----------------------------------------------------------- detail page

void ContactInfoForm::applyInitialsPortrait(QPushButton* button, const QString& name) const
{
    QString initials;
    int colorIndex = 0;
    getUserAccountInfo().getHeadPortraitInfo(name, initials, colorIndex);
    // The index picks both the picture and the text colour: 0 gives blue text on pc_touxiang0.png,
    // 3 gives white text on pc_touxiang3.png.
    button->setStyleSheet(
        QStringLiteral("border:none;font:18px;color:%1;border-image:url(:/Skin/lock/pc_touxiang%2.png)")
            .arg(colorIndex == 0 ? QStringLiteral("#204dac") : QStringLiteral("white"))
            .arg(colorIndex));
    button->setText(initials);
    // An icon left from before would be drawn beside the initials.
    button->setIcon(QIcon());
}

void ContactInfoForm::showContactDetail()
{
    fillDetailPage(ui->listViewContactFormContactList->currentIndex().data().toString());
}

void ContactInfoForm::fillDetailPage(const QString& rowText)
{
    QString name;
    QString address;
    splitRowText(rowText, &name, &address);
    applyInitialsPortrait(ui->pushButtonPageDetailedPortrait, name);
    QLabel* nameLabel = ui->labelPageDetailedName;
    // The style sheet's font size counts once the label is polished.
    nameLabel->ensurePolished();
    // The label may hold a shortened name, so the full one has to come from the row's text.
    nameLabel->setText(QFontMetrics(nameLabel->font()).elidedText(name, Qt::ElideRight, nameLabel->width()));
    QLabel* addressLabel = ui->labelPageDetailedMailAddress;
    // Set whole, unlike the name, because the related-mails slot reads the address back from this
    // label.
    addressLabel->setText(address);
    // The label must take its new size before its width is used to place the button, which would
    // otherwise stand where the last address ended.
    addressLabel->adjustSize();
    // The related-mails button follows the address.
    QPushButton* allMail = ui->pushButtonPageDetailedAllMail;
    allMail->move(addressLabel->x() + addressLabel->width(), allMail->y());
}
