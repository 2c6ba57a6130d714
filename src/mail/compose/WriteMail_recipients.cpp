// The recipient fields of the compose window: chips made by the separator
// keys, Backspace, completion from the sender's contacts, the picker
// buttons, the heights of the three lists.
//
// The chips' what's-this strings are the only store of the recipients;
// duplicates are found by bare address, ignoring case
// (recipientAddress.h).
#include "mail/compose/WriteMail.h"
#include "ui_WriteMail.h"

#include "mail/compose/WriteMailAddressItem.h"
#include "mail/compose/contactCompletionModel.h"
#include "mail/compose/contactSelection.h"
#include "mail/compose/recipientAddress.h"
#include "public/dialogRunner.h"

#include <QCompleter>
#include <QCursor>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QtDebug>

namespace {

// The entry row's size hint uses this width, so the entry line takes part in the line count of
// adjustAddressListHeight like a chip: 300 plus a spacing of 2 on both sides makes 304.
constexpr int entryMinWidth = 300;
constexpr int lineHeight = 30;

} // namespace

// Expects the three entry lines to exist and the last row of each list to be the entry row. The
// rest of the recipient code depends on that order: chips are rows 0 to count - 2, and whatever
// inserts or removes them must leave the last row in place.
void WriteMail::setUpRecipients()
{
    lineEditReceiver->setObjectName(QStringLiteral("lineEditReceiver"));
    lineEditCC->setObjectName(QStringLiteral("lineEditCC"));
    lineEditBCC->setObjectName(QStringLiteral("lineEditBCC"));
    // Read before the loop, which sets this list to a fixed 30. A list 40 high gives entry lines
    // of 30; one of 20 would give 10, and the qMax below raises that to 16.
    const int entryHeight = ui->listWidgetReceiver->height() - 10;
    for (int i = FieldTo; i <= FieldBcc; ++i) {
        const RecipientField f = field(i);
        f.list->setMinimumHeight(lineHeight);
        f.list->setMaximumHeight(3 * lineHeight);
        f.list->setFrameShape(QFrame::NoFrame);
        f.list->setResizeMode(QListView::Adjust);
        f.list->setSpacing(2);
        f.list->setBatchSize(50);
        f.list->setWordWrap(true);
        // The rows' own texts must never show behind their chips.
        f.list->setStyleSheet(QStringLiteral("QListWidget{border-radius:3px;border:1px solid #c4c4c4;"
                                             "font-size:10.5pt;background:white;color:white;}"));
        f.entry->setStyleSheet(
            QStringLiteral("min-height:%1px;min-width:%2;border:none;").arg(qMax(entryHeight, 16)).arg(entryMinWidth));
        QListWidgetItem* entryRow = f.list->item(f.list->count() - 1);
        if (entryRow)
            entryRow->setSizeHint(QSize(entryMinWidth, 24));
        f.list->setFixedHeight(lineHeight);
        // A click anywhere in the field means the entry line: were the list
        // itself focused, its first key would only move the focus to the
        // line (the item view's "edit" of the entry row) and be lost.
        f.list->setFocusProxy(f.entry);
    }
    ui->pushButtonReceiver->setFixedSize(20, 20);
    ui->pushButtonCC->setFixedSize(20, 20);
    ui->pushButtonBCC->setFixedSize(20, 20);

    // String-based connections are matched by name and signature at run time. A renamed slot still
    // compiles, and the button or menu then does nothing but log a warning.
    connect(ui->pushButtonReceiver, SIGNAL(clicked()), this, SLOT(slotPushButtonReceiverClicked()));
    connect(ui->pushButtonCC, SIGNAL(clicked()), this, SLOT(slotPushButtonCCClicked()));
    connect(ui->pushButtonBCC, SIGNAL(clicked()), this, SLOT(slotPushButtonBCCClicked()));
    connect(ui->listWidgetReceiver, SIGNAL(customContextMenuRequested(QPoint)), this,
            SLOT(slotLineEditReceiverCustomContextMenuRequested(QPoint)));
    connect(ui->listWidgetCC, SIGNAL(customContextMenuRequested(QPoint)), this,
            SLOT(slotLineEditCCCustomContextMenuRequested(QPoint)));
    connect(ui->listWidgetBCC, SIGNAL(customContextMenuRequested(QPoint)), this,
            SLOT(slotLineEditBCCCustomContextMenuRequested(QPoint)));
    connect(ui->lineEditNewMessageSubject, SIGNAL(customContextMenuRequested(QPoint)), this,
            SLOT(slotLineEditSubjectCustomContextMenuRequested(QPoint)));
}

// Single mapping from a field index to its widgets, used by the shared code below so that To, Cc
// and Bcc behave alike. The pointers are borrowed, and an index other than Cc or Bcc yields the To
// field.
WriteMail::RecipientField WriteMail::field(int index) const
{
    switch (index) {
    case FieldCc:
        return {ui->listWidgetCC, lineEditCC, QStringLiteral(";")};
    case FieldBcc:
        return {ui->listWidgetBCC, lineEditBCC, QStringLiteral(";")};
    default:
        // To also splits at commas, while Cc and Bcc split at semicolons alone. These separators
        // apply to whole texts in addSeveralAddresses; the separator keys in eventFilter are the
        // same for the three fields.
        return {ui->listWidgetReceiver, lineEditReceiver, QStringLiteral(";,")};
    }
}

// Also tells eventFilter whether a watched object is an entry line at all. Null gives -1, so a
// completer without a widget can be passed straight in.
int WriteMail::fieldOfEntry(const QObject* entry) const
{
    for (int i = FieldTo; i <= FieldBcc; ++i) {
        if (entry && field(i).entry == entry)
            return i;
    }
    return -1;
}

QStringList WriteMail::getAddressesOfList(QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i) {
        // Rows with a blank what's-this string are left out, so an entry row that carries none
        // does not count as a recipient.
        const QString text = list->item(i)->whatsThis().trimmed();
        if (!text.isEmpty())
            out << text;
    }
    return out;
}

bool WriteMail::isAddressInList(QListWidget* list, const QString& text) const
{
    return recipientAddress::isPresent(getAddressesOfList(list), text);
}

// Works in two modes. Without a set it compares against the list and adjusts the height itself.
// With a set, the caller has collected the bare addresses beforehand and adjusts the height once
// after the last chip.
void WriteMail::addOneAddress(int index, const QString& text, QSet<QString>* present)
{
    const RecipientField f = field(index);
    // Done before the checks, so a blank or duplicate address also empties the line and leaves the
    // cursor there for the next one.
    f.entry->clearFocus();
    f.entry->clear();
    f.entry->setFocus(Qt::OtherFocusReason);

    const QString address = text.trimmed();
    if (address.isEmpty())
        return;
    if (present ? recipientAddress::isPresent(*present, address) : isAddressInList(f.list, address))
        return;
    if (present) {
        for (const QString& bare : recipientAddress::bareAddresses(address))
            present->insert(bare);
    }
    auto* row = new QListWidgetItem(address);
    row->setWhatsThis(address);
    // Inserts in front of the entry row: with two chips the count is 3, the new row gets index 2
    // and the entry row moves to 3.
    f.list->insertItem(f.list->count() - 1, row);
    auto* chip = new WriteMailAddressItem(address);
    // Indexed by field, so the order must stay To, Cc, Bcc.
    static const char* const removers[] = {SLOT(slotDeleteReceiverMailAdress(QString)),
                                           SLOT(slotDeleteCcMailAdress(QString)),
                                           SLOT(slotDeleteBccMailAdress(QString))};
    connect(chip, SIGNAL(signalDeleteButtonClicked(QString)), this, removers[index]);
    // adjustAddressListHeight reads this hint, not the chip, so it has to be set before the height
    // is worked out.
    row->setSizeHint(chip->sizeHint());
    f.list->setItemWidget(row, chip);
    if (!present)
        adjustAddressListHeight(f.list);
}

// Scans the list once for all parts. If the split yields nothing, as after a cancelled picker, the
// entry line and the focus stay untouched.
void WriteMail::addSeveralAddresses(int index, const QString& text)
{
    const QStringList parts = recipientAddress::split(text, field(index).separators);
    if (parts.isEmpty())
        return;
    QListWidget* list = field(index).list;
    QSet<QString> present = recipientAddress::bareAddressSet(getAddressesOfList(list));
    for (const QString& part : parts)
        addOneAddress(index, part, &present);
    adjustAddressListHeight(list);
}

void WriteMail::addReceiverAddress(const QString& text) { addOneAddress(FieldTo, text); }
void WriteMail::addCCAddress(const QString& text) { addOneAddress(FieldCc, text); }
void WriteMail::addBCCAddress(const QString& text) { addOneAddress(FieldBcc, text); }
void WriteMail::addReceiverAddresses(const QString& text) { addSeveralAddresses(FieldTo, text); }
void WriteMail::addCCAddresses(const QString& text) { addSeveralAddresses(FieldCc, text); }
void WriteMail::addBCCAddresses(const QString& text) { addSeveralAddresses(FieldBcc, text); }

// Sees keys only from objects it is installed on as an event filter. Returning true swallows the
// key; returning false lets the entry line handle it too.
bool WriteMail::eventFilter(QObject* watched, QEvent* event)
{
    const int index = fieldOfEntry(watched);
    if (index < 0 || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Backspace:
        // Runs before the line deletes its own character. With "a" left in the line, this press
        // removes the "a" and the next one removes the last chip.
        removeLastAddressOfLineEdit(index);
        return false;
    case Qt::Key_Space:
    case Qt::Key_Comma:
    case Qt::Key_Semicolon:
        // The key is swallowed even when no chip was made, so a typed separator does not end up in
        // the line. Pasted text can still contain separators.
        addAddressFromLineEdit(index);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        addAddressFromLineEdit(index);
        return false;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

// The entry line the key went to, not the one that happens to hold the
// focus: a key can only come from the line it is filtered on.
void WriteMail::addAddressFromLineEdit(int index)
{
    const RecipientField f = field(index);
    const QString text = f.entry->text().trimmed();
    // Text that is no address stays in the line for the user to correct.
    if (!text.isEmpty() && recipientAddress::isAddressList(text))
        addOneAddress(index, text);
}

void WriteMail::removeLastAddressOfLineEdit(int index)
{
    const RecipientField f = field(index);
    // A count below 2 means that just the entry row is left.
    if (!f.entry->text().isEmpty() || f.list->count() < 2)
        return;
    // The last chip sits right before the entry row: two chips make a count of 3, and row 1 goes.
    // takeItem hands the row over to the caller, hence the delete.
    delete f.list->takeItem(f.list->count() - 2);
    adjustAddressListHeight(f.list);
}

// Must run before the recipients are read, as slotSendClicked does, because typed text is not part
// of the chips' store. It splits at the field's separators, so one line can become several chips;
// text that is no address is left where it is.
void WriteMail::addPendingAddresses()
{
    for (int i = FieldTo; i <= FieldBcc; ++i) {
        const RecipientField f = field(i);
        const QString text = f.entry->text().trimmed();
        if (!text.isEmpty() && recipientAddress::isAddressList(text))
            addSeveralAddresses(i, text);
    }
}

void WriteMail::removeAddressOfField(int index, const QString& address)
{
    QListWidget* list = field(index).list;
    for (int i = 0; i < list->count() - 1; ++i) {
        // An exact comparison, unlike the duplicate check: the row holds the same string its chip
        // was created with.
        if (list->item(i)->whatsThis() == address) {
            delete list->takeItem(i);
            break;
        }
    }
    adjustAddressListHeight(list);
}

void WriteMail::slotDeleteReceiverMailAdress(QString address) { removeAddressOfField(FieldTo, address); }
void WriteMail::slotDeleteCcMailAdress(QString address) { removeAddressOfField(FieldCc, address); }
void WriteMail::slotDeleteBccMailAdress(QString address) { removeAddressOfField(FieldBcc, address); }

void WriteMail::showAddressMenu(int index, const QPoint& pos)
{
    QListWidget* list = field(index).list;
    QListWidgetItem* row = list->itemAt(pos);
    if (!row)
        return;
    // The action slots take no argument; the current row tells removeCurrentAddressOfField which
    // chip is meant. On the entry row the menu opens as well, but deleting does nothing.
    list->setCurrentItem(row);
    static const char* const actions[] = {SLOT(slotActionDeleteReceiverEmailAddressClicked()),
                                          SLOT(slotActionDeleteCCEmailAddressClicked()),
                                          SLOT(slotActionDeleteBCCEmailAddressClicked())};
    QMenu menu;
    QAction* remove = menu.addAction(tr("writeMail_action_delete", "writeMailActionDelete"));
    connect(remove, SIGNAL(triggered(bool)), this, actions[index]);
    menu.exec(QCursor::pos());
}

void WriteMail::removeCurrentAddressOfField(int index)
{
    QListWidget* list = field(index).list;
    const int row = list->currentRow();
    // The entry row is never removed.
    if (row < 0 || row >= list->count() - 1)
        return;
    delete list->takeItem(row);
}

void WriteMail::slotLineEditReceiverCustomContextMenuRequested(const QPoint& pos) { showAddressMenu(FieldTo, pos); }
void WriteMail::slotLineEditCCCustomContextMenuRequested(const QPoint& pos) { showAddressMenu(FieldCc, pos); }
void WriteMail::slotLineEditBCCCustomContextMenuRequested(const QPoint& pos) { showAddressMenu(FieldBcc, pos); }
void WriteMail::slotActionDeleteReceiverEmailAddressClicked() { removeCurrentAddressOfField(FieldTo); }
void WriteMail::slotActionDeleteCCEmailAddressClicked() { removeCurrentAddressOfField(FieldCc); }
void WriteMail::slotActionDeleteBCCEmailAddressClicked() { removeCurrentAddressOfField(FieldBcc); }

void WriteMail::slotLineEditSubjectCustomContextMenuRequested(const QPoint&)
{
    m_userInfo.showLineEditContextMenu(ui->lineEditNewMessageSubject);
}

// Lays the rows out left to right as the wrapping list does and counts the
// lines: one line 30, two 60, three or more 90.
void WriteMail::adjustAddressListHeight(QListWidget* list)
{
    // Needs the current viewport width, so the result is outdated once the window is resized. For
    // example, at width 400 three chips of 120 take 124 each, 372 together; the entry row's 304 no
    // longer fits and starts a second line, giving a height of 60.
    const int width = qMax(1, list->viewport()->width());
    const int spacing = list->spacing();
    int lines = 1;
    int x = 0;
    for (int i = 0; i < list->count(); ++i) {
        const int w = list->item(i)->sizeHint().width() + 2 * spacing;
        // The test for x > 0 keeps an item wider than the viewport from counting an empty line
        // before it: at width 200 the entry row alone is still one line.
        if (x > 0 && x + w > width) {
            ++lines;
            x = 0;
        }
        x += w;
    }
    list->setFixedHeight(qMin(lines, 3) * lineHeight);

    auto* layout = qobject_cast<QGridLayout*>(ui->widgetWriteMailMiddle->layout());
    if (!layout)
        return;
    const QMargins m = layout->contentsMargins();
    // A negative vertical spacing means none of its own, so the layout's general spacing is used.
    const int spacingRows = layout->verticalSpacing() < 0 ? layout->spacing() : layout->verticalSpacing();
    // Four rows, the three lists and the subject, have three gaps. With no margins, a spacing of
    // 6, a subject of 24 and lists of 60, 30 and 30 this is 18 + 24 + 120 = 162. The list's new
    // height must be set before this sum.
    ui->widgetWriteMailMiddle->setFixedHeight(m.top() + m.bottom() + 3 * spacingRows +
                                              ui->lineEditNewMessageSubject->sizeHint().height() +
                                              ui->listWidgetReceiver->height() + ui->listWidgetCC->height() +
                                              ui->listWidgetBCC->height());
}

void WriteMail::adjustAllAddressListHeights()
{
    for (int i = FieldTo; i <= FieldBcc; ++i)
        adjustAddressListHeight(field(i).list);
}

// Called on each sender change, so that completion offers the new account's contacts. The
// completer is rebuilt every time; the model is created once and refilled. Without contacts the
// entry lines are left with no completer.
void WriteMail::getCurrentUserContacts(const QString& account)
{
    const QStringList contacts = account.isEmpty() ? QStringList() : m_store.getContactAddressList(account);
    delete completer;
    completer = nullptr;
    if (contacts.isEmpty()) {
        qDebug() << "writeMail get contacts from db for association failed:" << account;
        for (int i = FieldTo; i <= FieldBcc; ++i)
            field(i).entry->setCompleter(nullptr);
        return;
    }
    // Filled before a completer watches it, in one step.
    if (!m_contactModel)
        m_contactModel = new contactCompletionModel(this);
    m_contactModel->setContacts(contacts, QSize(ui->listWidgetReceiver->width(), lineHeight));

    completer = new QCompleter(m_contactModel, this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    // One completer serves the three lines and attaches itself to the line that gains focus, so
    // slotOnEmailChoosed has to work out which field a choice belongs to.
    for (int i = FieldTo; i <= FieldBcc; ++i)
        field(i).entry->setCompleter(completer);
    // After the entry lines' own connection, which writes the choice into
    // the line: the chip then takes it out again.
    connect(completer, SIGNAL(activated(QString)), this, SLOT(slotOnEmailChoosed(QString)));
}

void WriteMail::slotOnEmailChoosed(const QString& text)
{
    int index = -1;
    for (int i = FieldTo; i <= FieldBcc && index < 0; ++i) {
        if (field(i).entry->hasFocus())
            index = i;
    }
    // When no entry line has the focus, the line the completer is attached to decides. If that
    // gives no field either, the choice is dropped.
    if (index < 0 && completer)
        index = fieldOfEntry(completer->widget());
    if (index >= 0)
        addOneAddress(index, text);
}

QString WriteMail::selectAddressesFromContacts()
{
    QStringList picked;
    auto* picker = new contactSelection(&picked, nullptr);
    if (DialogRunner::exec(picker) != QDialog::Accepted)
        return QString();
    QString out;
    for (const QString& entry : qAsConst(picked))
        out += entry + QLatin1Char(';');
    return out;
}

// The picker finishes before the adding starts, so duplicates are checked against the list as it
// is after the dialog.
void WriteMail::slotPushButtonReceiverClicked() { addReceiverAddresses(selectAddressesFromContacts()); }
void WriteMail::slotPushButtonCCClicked() { addCCAddresses(selectAddressesFromContacts()); }
void WriteMail::slotPushButtonBCCClicked() { addBCCAddresses(selectAddressesFromContacts()); }
