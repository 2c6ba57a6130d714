#pragma once
// Columns, roles and shared rules of the mail list. Model, filter, delegate
// and view all take them from here, so they cannot drift apart.

#include <QString>
#include <Qt>

#include "public/constants.h"

namespace mailList {

enum Column {
    ColRead = 0,
    ColStar = 1,
    ColAttach = 2,
    ColSender = 3,      // recipients in the boxes of boxShowsRecipients
    ColSubject = 4,
    ColDate = 5,        // date text
    ColSize = 6,
    ColEncrypt = 7,     // encrypt state, lock icon
    ColCompact = 8,     // row map of the compact card
    ColStoredDate = 9,  // stored date text; sorted through SortKeyRole
    ColReceivers = 10,
    ColMailId = 11,
    ColBox = 12,
    ColLockFlag = 13,
    ColumnCount = 14
};

enum Role {
    // Full sender (name and address), column 3.
    FullSenderRole = Qt::WhatsThisRole,
    // Parsed date as wall-clock milliseconds (column 9); the list sorts on it.
    SortKeyRole = Qt::UserRole + 1,
    // True for a row that can be locked or unlocked (any column of a mail row).
    LockableRole = Qt::UserRole + 2
};

// Date groups, in display order.
enum GroupKey { GroupToday = 0, GroupYesterday = 1, GroupThisWeek = 2, GroupLastWeek = 3, GroupLongAgo = 4 };

// Keys of the compact row map (column 8).
namespace mapKey {
inline QString read() { return QStringLiteral("ReadState"); }
inline QString star() { return QStringLiteral("StarState"); }
inline QString attach() { return QStringLiteral("AttachState"); }
inline QString sender() { return QStringLiteral("Sender"); }
inline QString subject() { return QStringLiteral("Subject"); }
inline QString date() { return QStringLiteral("Date"); }
inline QString size() { return QStringLiteral("Size"); }
inline QString encrypt() { return QStringLiteral("EncryptState"); }
inline QString lock() { return QStringLiteral("LockState"); }
inline QString lockable() { return QStringLiteral("Lockable"); }
} // namespace mapKey

// The one rule for "can this mail be locked": it carries the program's
// encrypted body, and the server knows it by its encrypted attachment name.
inline bool canLockMail(bool isEncrypt, const QString& encryptedAttachName)
{
    return isEncrypt && !encryptedAttachName.isEmpty();
}

// Boxes of the account's own mails (sent, being sent, drafts): their
// rows show the recipients where other boxes show the sender.
inline bool boxShowsRecipients(const QString& box)
{
    return box == mailboxSent || box == mailboxDrafts || box == mailboxSending;
}

// Columns a list load must select (by name) for the model to fill a row.
inline QString listQueryColumns()
{
    return QStringLiteral("mailid,readflag,starflag,attachmark,sendercomplete,subject,date,size,"
                          "isencrypt,encryptedattachname,boxtype,islock,receiver,cc");
}

// Width units of a sender text: two for every character outside ASCII, as
// the layout was made for a 2-byte encoding of CJK text.
inline int senderWidthUnits(const QString& text)
{
    int units = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        units += c.unicode() < 0x80 ? 1 : 2;
    }
    return units;
}

// The compact layout is used up to this list width; wider is the table.
constexpr int compactLayoutMaxWidth = 350;
inline bool isWideLayout(int listWidth) { return listWidth > compactLayoutMaxWidth; }

} // namespace mailList
