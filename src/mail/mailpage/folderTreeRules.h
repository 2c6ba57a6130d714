#pragma once
// Rules of the folder tree that need no widget: the stored archive-folder
// list, the server name of a folder the user names, the checks of such a
// name, and the selection rule of a box's mail list with its bound values.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "public/constants.h"

namespace folderTree {

// The box names as stored in "boxtype" (the lock box is no row's): the
// program's one set of names, under the tree's short names.
inline const QString& boxInbox = ::mailboxInbox;
inline const QString& boxEncrypt = ::mailboxEncrypt;
inline const QString& boxSending = ::mailboxSending;
inline const QString& boxDrafts = ::mailboxDrafts;
inline const QString& boxSent = ::mailboxSent;
inline const QString& boxDeleted = ::mailboxDeleted;
inline const QString& boxJunk = ::mailboxJunk;

// One archive folder of the stored list ("name|server" entries joined by
// ";"): the name the user sees and the server's name, which is also the
// "boxtype" of its mails.
struct ArchiveEntry
{
    QString name;
    QString server;
    bool operator==(const ArchiveEntry& other) const { return name == other.name && server == other.server; }
};

// Empty parts are skipped; an entry without "|" is its own server name.
QList<ArchiveEntry> parseArchiveList(const QString& stored);
QString joinArchiveList(const QList<ArchiveEntry>& entries);
// The whole list rewritten: only entries equal to the old one change or go,
// so "a" never touches "aa".
QString renameArchiveEntry(const QString& stored, const ArchiveEntry& from, const ArchiveEntry& to);
QString removeArchiveEntry(const QString& stored, const ArchiveEntry& entry);
QString appendArchiveEntry(const QString& stored, const ArchiveEntry& entry);

// A new folder's server name: its modified UTF-7 form (names the user may
// type hold no "/", so this never makes a folder below another one).
QString serverNameOf(const QString& displayName);

// Characters a folder name may not hold, in the order the warning shows.
extern const QString forbiddenFolderCharacters;
constexpr int maxFolderNameLength = 10;
enum class NameProblem { None, Empty, TooLong, ForbiddenCharacter };
NameProblem checkFolderName(const QString& name);

// Entries of the stored blacklist: split at ",", empty parts dropped, not
// trimmed.
QStringList blacklistEntries(const QString& blacklist);
// Whether the list query's blacklist conditions hide a row of this
// sendercomplete: an entry occurs in it, ASCII letters in either case (as
// the store's LIKE compares them), anything else exactly.
bool hiddenByBlacklist(const QString& senderComplete, const QStringList& entries);

// A WHERE clause with "?" placeholders and the values for them, in order.
struct SqlRule
{
    QString where;
    QVariantList values;
};
// The conditions that hide the blacklisted senders (empty for none); each
// entry is matched literally, "%" and "_" included.
SqlRule blacklistRule(const QStringList& entries);
// The rows a box lists: the lock box the locked Inbox rows and the Inbox
// its rows, both without blacklisted senders; any other box its rows.
SqlRule boxRule(const QString& box, const QStringList& blacklist);
// The list query of mailList::listQueryColumns() for a rule.
QString listQuery(const SqlRule& rule);

} // namespace folderTree
