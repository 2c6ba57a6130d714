/*
 * Holds the mail list as a tree of nodes and turns them into cell values. A mail is converted once
 * into a MailRowInfo, with its date parsed and sort key worked out, and data() builds the column
 * values from that record on request. A node owns its children, and each child stores its own row
 * number, so inserting or removing has to renumber the nodes behind.
 */
#include "mail/mailList/TreeItem.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QLocale>
#include <QStringList>
#include <QVariantMap>

#include "mail/mailList/mailListColumns.h"
#include "public/mail_message.h"
#include "public/operateDB.h"

using namespace mailList;

// ----------------------------------------------------------- MailRowInfo

void MailRowInfo::setDate(const QString& stored)
{
    // The text is kept as well: ColStoredDate returns it, and dateText() falls back on it when no
    // day could be parsed.
    date = stored;
    // Wall-clock parts, no local QDateTime: that looks the time zone up
    // (a file check) on every call, once per row of a 100,000-row box.
    operateDB::parseMailDateParts(stored, day, time);
    // Milliseconds on one continuous scale: Julian day 2451545 at 00:00:01 gives 2451545 *
    // 86400000 + 1000 = 211813488001000. Without a valid day the key is 0, which puts the mail
    // last when the newest come first.
    sortKey = day.isValid() ? day.toJulianDay() * 86400000 + time.msecsSinceStartOfDay() : 0;
}

bool MailRowInfo::lockable() const
{
    return canLockMail(isEncrypt, encryptState);
}

MailRowInfo MailRowInfo::fromMail(const mail_message& mail)
{
    MailRowInfo row;
    row.readFlag = mail.bMailReadFlag;
    row.starFlag = mail.bMailStarFlag;
    row.attachMark = mail.bMailAttachMark;
    row.sender = mail.qstrMailSenderComplete;
    row.subject = mail.qstrMailSubject;
    row.setDate(mail.qstrMailDate);
    row.size = mail.qstrMailSize;
    row.encryptState = mail.qstrMailEncryptedAttachName;
    row.boxType = mail.qstrMailBoxType;
    row.mailId = mail.qstrMailID;
    // Must follow the assignment of mailId, which it hashes.
    row.idHash = qHash(row.mailId);
    // With no CC the text ends in a comma; displaySender() skips the empty part.
    row.receivers = mail.qstrMailReceiver + QLatin1Char(',') + mail.qstrMailCC;
    row.lockFlag = mail.bMailIsLock;
    row.isEncrypt = mail.bMailIsEncrypt;
    return row;
}

// ----------------------------------------------------------- tree

TreeItem::TreeItem(TreeItem* parent)
    : m_parent(parent)
{
}

TreeItem::~TreeItem()
{
    qDeleteAll(m_children);
}

void TreeItem::appendChild(TreeItem* child)
{
    child->m_row = m_children.size();
    child->m_parent = this;
    m_children.append(child);
}

void TreeItem::insertChild(TreeItem* child, int row)
{
    // A refused child is not adopted: its parent and row stay unchanged and the caller still holds
    // it.
    if (row < 0 || row > m_children.size()) {
        qDebug().noquote() << QStringLiteral("insert tree item abnormal: %1 %2").arg(m_children.size()).arg(row);
        return;
    }
    // Runs before the insertion; afterwards the loop would also count the new child.
    for (int i = row; i < m_children.size(); ++i)
        ++m_children[i]->m_row;
    child->m_row = row;
    child->m_parent = this;
    m_children.insert(row, child);
}

TreeItem* TreeItem::child(int row) const
{
    return row >= 0 && row < m_children.size() ? m_children.at(row) : nullptr;
}

void TreeItem::removeChild(int row)
{
    removeChildren(row, 1);
}

void TreeItem::removeChildren(int row, int count)
{
    if (row < 0 || count <= 0 || row + count > m_children.size())
        return;
    for (int i = row; i < row + count; ++i)
        delete m_children.at(i);
    m_children.erase(m_children.begin() + row, m_children.begin() + row + count);
    // Only nodes behind the gap have moved: with 2 removed at row 1 of 5, former rows 3 and 4
    // become 1 and 2.
    for (int i = row; i < m_children.size(); ++i)
        m_children[i]->m_row = i;
}

// Ownership passes to the caller, as the destructor no longer sees these nodes. Their parent
// pointers and row numbers are left as they were.
QList<TreeItem*> TreeItem::takeChildren()
{
    QList<TreeItem*> taken;
    taken.swap(m_children);
    return taken;
}

// ----------------------------------------------------------- texts

QString TreeItem::displaySender(const MailRowInfo& row, bool recipients)
{
    auto cut = [](const QString& s) {
        const int lt = s.indexOf(QLatin1Char('<'));
        return lt < 0 ? s : s.left(lt);
    };
    if (!recipients)
        return cut(row.sender);
    QStringList names;
    const QStringList parts = row.receivers.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& p : parts)
        names << cut(p);
    return names.join(QLatin1Char(','));
}

QString TreeItem::senderText() const
{
    const MailRowInfo* m = mail();
    return m ? displaySender(*m, boxShowsRecipients(m->boxType)) : QString();
}

// The nearest match wins. With today a Wednesday in week 20, Tuesday gives GroupYesterday, Monday
// GroupThisWeek, week 19 GroupLastWeek and week 18 GroupLongAgo. Invalid and future dates go to
// GroupToday. Week numbers are compared only within one calendar year.
int TreeItem::groupKeyForDate(const QDate& d, const QDate& today)
{
    if (!d.isValid())
        return GroupToday;
    const qint64 n = d.daysTo(today);
    if (n < 1)
        return GroupToday;
    if (n == 1)
        return GroupYesterday;
    if (d.year() == today.year()) {
        const int week = d.weekNumber();
        const int todayWeek = today.weekNumber();
        if (week == todayWeek)
            return GroupThisWeek;
        if (week + 1 == todayWeek)
            return GroupLastWeek;
    }
    return GroupLongAgo;
}

QString TreeItem::dateText(const QString& storedDate, const QDate& today)
{
    QDate day;
    QTime time;
    operateDB::parseMailDateParts(storedDate, day, time);
    return dateText(day, time, storedDate, today);
}

QString TreeItem::dateText(const QDate& d, const QTime& time, const QString& storedDate, const QDate& today)
{
    // Built from the parsed moment: the stored weekday may be in any
    // language, so its length cannot be used to cut the text.
    if (!d.isValid())
        return storedDate.trimmed();
    // Plain arg() numbers: QDate::toString would use the system locale's digits.
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    const QString hm = two(time.hour()) + QLatin1Char(':') + two(time.minute());
    const QString monthDay = two(d.month()) + QLatin1Char('-') + two(d.day()) + QLatin1Char(' ') + hm;
    const qint64 n = d.daysTo(today);
    // Earlier days show as 03-07 09:05, with the year in front when it is not today's. Today and
    // later days go on to the wording below.
    if (n > 0)
        return d.year() == today.year() ? monthDay : QString::number(d.year()) + QLatin1Char('-') + monthDay;
    const int h = time.hour();
    if (h < 5 && hm == QLatin1String("00:00"))
        return monthDay;
    // A language names the part of the day before the clock ("上午 05:36"),
    // or places the clock in its word ("%1") and writes it in its own form
    // ("05:36 AM"): the clock's form is a text of the language as well.
    const QString clockForm = QObject::tr("mailTreeWidget_time_clock", "mailTreeWidgetTimeClock");
    // tr() returns its key when no translation exists, so getting the key back means hm is used.
    // The C locale keeps AM and PM independent of the system language.
    const QString clock = clockForm == QLatin1String("mailTreeWidget_time_clock")
                              ? hm
                              : QLocale::c().toString(QTime(time.hour(), time.minute()), clockForm);
    const QString word = h < 5    ? QObject::tr("mailTreeWidget_time_earlyMorning", "mailTreeWidgetTimeEarlyMorning")
                         : h < 12 ? QObject::tr("mailTreeWidget_time_morning", "mailTreeWidgetTimeMorning")
                         : h < 15 ? QObject::tr("mailTreeWidget_time_noon", "mailTreeWidgetTimeNoon")
                         : h < 20 ? QObject::tr("mailTreeWidget_time_afternoon", "mailTreeWidgetTimeAfternoon")
                                  : QObject::tr("mailTreeWidget_time_night", "mailTreeWidgetTimeEarlyNight");
    // For 05:36, a word like "at %1" becomes "at 05:36"; a word without the marker gets the clock
    // after a space.
    return word.contains(QLatin1String("%1")) ? word.arg(clock) : word + QLatin1Char(' ') + clock;
}

QString TreeItem::groupText() const
{
    const MailGroupInfo* g = group();
    // Counts the node's own children, so mails hidden by the search are included.
    return g ? QStringLiteral("%1 (%2)").arg(g->name).arg(m_children.size()) : QString();
}

// ----------------------------------------------------------- cells

QVariant TreeItem::data(int column) const
{
    return data(column, QDate::currentDate());
}

QVariant TreeItem::data(int column, const QDate& today) const
{
    if (m_kind == Group) {
        // The table reads a group's text from the first column, the cards from ColCompact, where
        // the icon follows on a second line.
        if (column == ColRead)
            return groupText();
        if (column == ColCompact)
            return groupText() + QLatin1Char('\n') + m_groupIcon;
        return QVariant();
    }
    const MailRowInfo* m = mail();
    if (!m)
        return QVariant();
    switch (column) {
    case ColRead: return m->readFlag;
    case ColStar: return m->starFlag;
    case ColAttach: return m->attachMark;
    case ColSender: return m->sender;
    case ColSubject: return m->subject;
    case ColDate: return dateText(m->day, m->time, m->date, today);
    case ColSize: return m->size;
    case ColEncrypt: return m->encryptState;
    case ColCompact: {
        // One value with all the card's parts. The sender is shortened by senderText(), while
        // ColSender gives the full text.
        QVariantMap map;
        map.insert(mapKey::read(), m->readFlag);
        map.insert(mapKey::star(), m->starFlag);
        map.insert(mapKey::attach(), m->attachMark);
        map.insert(mapKey::sender(), senderText());
        map.insert(mapKey::subject(), m->subject);
        map.insert(mapKey::date(), dateText(m->day, m->time, m->date, today));
        map.insert(mapKey::size(), m->size);
        map.insert(mapKey::encrypt(), m->encryptState);
        map.insert(mapKey::lock(), m->lockFlag);
        map.insert(mapKey::lockable(), m->lockable());
        return map;
    }
    case ColStoredDate: return m->date;
    case ColReceivers: return m->receivers;
    case ColMailId: return m->mailId;
    case ColBox: return m->boxType;
    case ColLockFlag: return m->lockFlag;
    default: return QVariant();
    }
}
