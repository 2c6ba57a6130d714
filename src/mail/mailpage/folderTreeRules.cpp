/*
 * Turns stored settings text into lists and back, checks folder names and builds the SQL that
 * picks the mails a box shows. The archive-list edits parse the stored text, change the entries
 * and join them again; they return the new text and leave saving it to the caller. For a mail list
 * the path runs from blacklistEntries through boxRule to listQuery, whose "?" marks still need the
 * rule's values bound in order. hiddenByBlacklist decides the same matter in memory for one
 * sender, so a change to the matching must be made on both sides.
 */
#include "mail/mailpage/folderTreeRules.h"

#include "mail/mailList/mailListColumns.h"
#include "public/constants.h"
#include "public/getUserAccountInfo.h"

namespace folderTree {

const QString forbiddenFolderCharacters = QStringLiteral("~!#$%^&*()=+|\\[]{};':\",?/<>.");

QList<ArchiveEntry> parseArchiveList(const QString& stored)
{
    QList<ArchiveEntry> out;
    for (const QString& part : stored.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Only the first bar splits: "a|b|c" gives the name "a" and the server name "b|c".
        const int bar = part.indexOf(QLatin1Char('|'));
        if (bar < 0)
            out.append({part, part});
        else
            out.append({part.left(bar), part.mid(bar + 1)});
    }
    return out;
}

QString joinArchiveList(const QList<ArchiveEntry>& entries)
{
    QStringList parts;
    // Nothing is escaped, so a name must hold neither ";" nor "|"; checkFolderName refuses both.
    // An entry read as "Work" is written back as "Work|Work", which parses to the same entry.
    for (const ArchiveEntry& e : entries)
        parts << e.name + QLatin1Char('|') + e.server;
    return parts.join(QLatin1Char(';'));
}

QString renameArchiveEntry(const QString& stored, const ArchiveEntry& from, const ArchiveEntry& to)
{
    QList<ArchiveEntry> entries = parseArchiveList(stored);
    for (ArchiveEntry& e : entries)
        if (e == from)
            e = to;
    return joinArchiveList(entries);
}

QString removeArchiveEntry(const QString& stored, const ArchiveEntry& entry)
{
    QList<ArchiveEntry> entries = parseArchiveList(stored);
    entries.removeAll(entry);
    return joinArchiveList(entries);
}

QString appendArchiveEntry(const QString& stored, const ArchiveEntry& entry)
{
    QList<ArchiveEntry> entries = parseArchiveList(stored);
    entries.append(entry);
    return joinArchiveList(entries);
}

QString serverNameOf(const QString& displayName)
{
    getUserAccountInfo utils;
    return utils.encodeImapFolderName(displayName);
}

NameProblem checkFolderName(const QString& name)
{
    if (name.trimmed().isEmpty())
        return NameProblem::Empty;
    // The length is that of the untrimmed name in UTF-16 units: 10 pass, 11 do not.
    if (name.size() > maxFolderNameLength)
        return NameProblem::TooLong;
    for (const QChar c : name)
        if (forbiddenFolderCharacters.contains(c))
            return NameProblem::ForbiddenCharacter;
    return NameProblem::None;
}

QStringList blacklistEntries(const QString& blacklist)
{
    return blacklist.split(QLatin1Char(','), Qt::SkipEmptyParts, Qt::CaseSensitive);
}

SqlRule blacklistRule(const QStringList& entries)
{
    SqlRule rule;
    QStringList conditions;
    // The backslash has to be doubled first, or the ones put before "%" and "_" would be doubled
    // too. "a_b" ends up as the pattern "%a\_b%".
    for (QString entry : entries) {
        // LIKE would take "%" and "_" of an entry as wildcards.
        entry.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        entry.replace(QLatin1Char('%'), QStringLiteral("\\%"));
        entry.replace(QLatin1Char('_'), QStringLiteral("\\_"));
        // A NULL sender would make NOT LIKE yield NULL, and the row would drop out of the list;
        // IFNULL keeps it.
        conditions << QStringLiteral("IFNULL(sendercomplete,'') NOT LIKE ? ESCAPE '\\'");
        rule.values << QStringLiteral("%") + entry + QStringLiteral("%");
    }
    rule.where = conditions.join(QStringLiteral(" AND "));
    return rule;
}

bool hiddenByBlacklist(const QString& senderComplete, const QStringList& entries)
{
    // toLower would also fold letters beyond ASCII and so match more than the query does.
    auto fold = [](QString s) {
        for (QChar& c : s)
            if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                c = QChar(c.unicode() + ('a' - 'A'));
        return s;
    };
    const QString sender = fold(senderComplete);
    for (const QString& entry : entries)
        if (!entry.isEmpty() && sender.contains(fold(entry)))
            return true;
    return false;
}

SqlRule boxRule(const QString& box, const QStringList& blacklist)
{
    SqlRule rule;
    if (box == boxEncrypt) {
        rule.where = QStringLiteral("islock=1 AND boxtype=?");
        rule.values << boxInbox;
    } else {
        rule.where = QStringLiteral("boxtype=?");
        rule.values << box;
    }
    if (box == boxEncrypt || box == boxInbox) {
        const SqlRule hidden = blacklistRule(blacklist);
        if (!hidden.where.isEmpty()) {
            // Values follow the order of their placeholders: the Inbox with entries "a" and "b"
            // binds the box name, "%a%", "%b%".
            rule.where += QStringLiteral(" AND ") + hidden.where;
            rule.values += hidden.values;
        }
    }
    return rule;
}

QString listQuery(const SqlRule& rule)
{
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(mailList::listQueryColumns(), mailTableName, rule.where);
}

} // namespace folderTree
