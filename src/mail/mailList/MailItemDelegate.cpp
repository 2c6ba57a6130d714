/*
 * Paints the compact column of the mail list by hand and turns left presses on its icons into
 * model changes and signals. Rows with a parent are mails and rows without one are group headings.
 * Painting and mouse handling both get their rectangles from layout() with the same option
 * rectangle and sender, so an icon is clickable exactly where it is drawn. Other columns are left
 * to the base class for painting and ignore the mouse here.
 */
#include "mail/mailList/MailItemDelegate.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QVariantMap>

#include "mail/mailList/mailListColumns.h"
#include "public/getUserAccountInfo.h"

using namespace mailList;

namespace {

const QColor selectionFill(QStringLiteral("#93acc1"));
const QColor separatorColour(QStringLiteral("#dcdcdc"));

QFont cardFont(bool bold)
{
    QFont font(QStringLiteral("Microsoft Yahei"));
    font.setPointSize(10);
    font.setItalic(false);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    return font;
}

bool isMailRow(const QModelIndex& index)
{
    return index.parent().isValid();
}

} // namespace

MailItemDelegate::MailItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

MailItemDelegate::~MailItemDelegate() = default;

// For a rectangle at 0,0 of 300 by 60, right is 299 and bottom 59: the read icon sits at 5,8, the
// star at 5,35, the lock at 278,38 and the date starts at 219. Change positions only here, since
// the hit test in editorEvent() depends on them too.
MailItemDelegate::Layout MailItemDelegate::layout(const QRect& optionRect, const QString& sender)
{
    // R: the option rectangle one pixel smaller, right/bottom = left/top + size.
    const int left = optionRect.x();
    const int top = optionRect.y();
    const int width = optionRect.width() - 1;
    const int height = optionRect.height() - 1;
    const int right = left + width;
    const int bottom = top + height;
    Layout l;
    l.read = QRect(left + 5, top + 8, 14, 14);
    l.star = QRect(left + 5, bottom - 24, 14, 14);
    l.lock = QRect(right - 21, bottom - 21, 16, 16);
    // The width is estimated from the text's units and capped: 10 units give 83 pixels, 12 give
    // 99, and from 13 on it stays at 100. The attachment icon follows the sender, so it moves with
    // this width.
    const int senderWidth = qMin(8 * senderWidthUnits(sender) + 3, 100);
    l.sender = QRect(l.read.x() + l.read.width() + 5, top + 5, senderWidth, 20);
    l.attach = QRect(l.sender.x() + l.sender.width() + 5, top + 7, 14, 14);
    l.subject = QRect(l.star.x() + l.star.width() + 5, bottom - 25, width - 10 - l.star.width(), 20);
    l.date = QRect(right - 80, top + 5, 78, 20);
    l.groupArrow = QRect(left + 5, top + 10, 11, 11);
    l.groupLabel = QRect(l.groupArrow.x() + l.groupArrow.width() + 5, top + 5, 200, 20);
    return l;
}

QSize MailItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return QSize(option.rect.width(), isMailRow(index) ? mailRowHeight : groupRowHeight);
}

void MailItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid())
        return;
    // Each return below this line must restore the painter first, or the pen, brush and font would
    // leak into the next cell.
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    // drawRect() with a one-pixel pen covers one pixel more than the rectangle's size each way, so
    // the smaller rectangle fills the cell exactly.
    const QRect r(option.rect.x(), option.rect.y(), option.rect.width() - 1, option.rect.height() - 1);
    if (selected) {
        painter->setPen(selectionFill);
        painter->setBrush(selectionFill);
        painter->drawRect(r);
    }
    if (index.column() != ColCompact) {
        QStyledItemDelegate::paint(painter, option, index);
        painter->restore();
        return;
    }
    const QColor textColour = selected ? Qt::white : Qt::black;
    // For a row 60 high at top 0, r is 59 high and the line falls on y 59, the last pixel row of
    // the cell.
    auto separator = [&] {
        painter->setPen(separatorColour);
        painter->drawLine(r.left(), r.top() + r.height(), r.left() + r.width(), r.top() + r.height());
    };
    if (!isMailRow(index)) {
        // A heading's text may carry the path of its arrow picture after a line break:
        // "Today\npath" gives the label "Today" and the picture at "path". Without a break the
        // whole text is the label and no arrow is drawn.
        const QString text = index.data().toString();
        const int nl = text.indexOf(QLatin1Char('\n'));
        const QString label = nl < 0 ? text : text.left(nl);
        const QString arrow = nl < 0 ? QString() : text.mid(nl + 1).trimmed();
        // The heading's rectangles do not depend on the sender, so an empty one will do.
        const Layout l = layout(option.rect, QString());
        if (!arrow.isEmpty())
            painter->drawPixmap(l.groupArrow, QPixmap(arrow));
        painter->setFont(cardFont(false));
        painter->setPen(textColour);
        painter->drawText(l.groupLabel, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
        separator();
        painter->restore();
        return;
    }
    // A mail row's data is a map; a missing key reads as false or as empty text.
    const QVariantMap map = index.data().toMap();
    const bool read = map.value(mapKey::read()).toBool();
    const QString sender = map.value(mapKey::sender()).toString();
    const Layout l = layout(option.rect, sender);
    painter->drawPixmap(l.read, QPixmap(read ? QStringLiteral(":/Skin/brelmond_duzhuangtai02.png")
                                             : QStringLiteral(":/Skin/brelmond_duzhuangtai01.png")));
    painter->drawPixmap(l.star, QPixmap(map.value(mapKey::star()).toBool()
                                            ? QStringLiteral(":/Skin/brelmond_zhiding01.png")
                                            : QStringLiteral(":/Skin/brelmond_zhiding02.png")));
    QString lockIcon;
    // The lock flag wins over lockable, and a locked mail gets the icon in the colour index of its
    // sender.
    if (map.value(mapKey::lock()).toBool()) {
        getUserAccountInfo info;
        lockIcon = QStringLiteral(":/Skin/lock/pc_suo%1.png").arg(info.getPortraitColorIndex(sender));
    } else if (map.value(mapKey::lockable()).toBool()) {
        lockIcon = QStringLiteral(":/Skin/brelmond_suo_decrypt.png");
    } else {
        lockIcon = QStringLiteral(":/Skin/brelmond_suo_normal.png");
    }
    painter->drawPixmap(l.lock, QPixmap(lockIcon));

    // Unread mails are bold. The font must be set before the date is measured below, because
    // fontMetrics() follows the painter's current font.
    painter->setFont(cardFont(!read));
    painter->setPen(textColour);
    const int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    painter->drawText(l.sender, Qt::AlignLeft | flags, sender);
    if (map.value(mapKey::attach()).toBool())
        painter->drawPixmap(l.attach, QPixmap(QStringLiteral(":/Skin/brelmond_fujian2.png")));
    painter->drawText(l.subject, Qt::AlignLeft | flags, map.value(mapKey::subject()).toString());
    // The date keeps its right edge and grows to the left when its text
    // (a long time word, another year's date) is wider than the slot,
    // never into the sender or the clip.
    const QString date = map.value(mapKey::date()).toString();
    QRect dateRect = l.date;
    // With a cell 300 wide the slot runs from 219 to 296; a date needing 100 pixels moves its left
    // edge to 296 + 1 - 100 = 197.
    const int needed = painter->fontMetrics().horizontalAdvance(date) + 2;
    // An 83 pixel sender ends at 107, so the limit is 112 without an attachment icon and 131 with
    // one. When space is short, this limit wins over the width the date needs.
    const int leftmost = (map.value(mapKey::attach()).toBool() ? l.attach.x() + l.attach.width()
                                                                : l.sender.x() + l.sender.width()) + 5;
    if (needed > dateRect.width())
        dateRect.setLeft(qMax(leftmost, dateRect.right() + 1 - needed));
    painter->drawText(dateRect, Qt::AlignRight | flags, date);
    separator();
    painter->restore();
}

// A press on an icon acts on that icon alone, and a press elsewhere marks an unread mail as read.
// The signals carry the state before the press, not the new one, so receivers must invert it.
bool MailItemDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    if (!index.isValid() || index.column() != ColCompact || !isMailRow(index))
        return false;
    // The type is tested first because only then is the cast to a mouse event valid. The second
    // press of a double click arrives as another event type and does not toggle again.
    if (event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const QPoint p = static_cast<QMouseEvent*>(event)->pos();
        const QVariantMap map = index.data().toMap();
        const QString mailId = index.sibling(index.row(), ColMailId).data().toString();
        const Layout l = layout(option.rect, map.value(mapKey::sender()).toString());
        // Read before setData() changes the model, so the signals below can still report the old
        // state.
        const bool read = map.value(mapKey::read()).toBool();
        if (l.read.contains(p)) {
            // The change is written to the read column of the same row, not into the map of the
            // compact column.
            model->setData(index.sibling(index.row(), ColRead), !read, Qt::DisplayRole);
            emit signalChangeReadState(mailId, read);
        } else if (l.star.contains(p)) {
            const bool star = map.value(mapKey::star()).toBool();
            model->setData(index.sibling(index.row(), ColStar), !star, Qt::DisplayRole);
            emit signalChangeStarState(mailId, star);
        } else if (l.lock.contains(p)) {
            // The model stays untouched here; only the request goes out. For a mail that is not
            // lockable the press does nothing, and it does not mark the mail as read either.
            if (map.value(mapKey::lockable()).toBool())
                emit signalChangeLockState(mailId, map.value(mapKey::lock()).toBool());
        } else if (!read) {
            // Reached only for unread mails, so the old state sent along is always false.
            model->setData(index.sibling(index.row(), ColRead), true, Qt::DisplayRole);
            emit signalChangeReadState(mailId, false);
        }
    }
    // The base class still gets the event after an icon was hit, and its answer is the result.
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

#include "moc_MailItemDelegate.cpp"
