#pragma once
// IMAP jobs on folders and on mails already received: the folder list
// (mode 1), flag changes (2-4), copy and move (5-6), and folder create,
// delete and rename (10-12).

#include <QString>
#include <QStringList>

#include <variant>

#include "thread/jobs/JobContext.h"

namespace jobs {

// The folder list as "display|server" entries joined by ";". On success
// (ok) the stored list follows, and the rows of folders gone from the
// server go; a list that could not be read gives an empty text.
JobResult runFolderList(const JobContext& context);

enum class FolderCommand { Create, Delete, Rename };

struct FolderCommandInput
{
    FolderCommand command = FolderCommand::Create;
    // The folder's server name; for a rename "old new".
    QString argument;
    // 0 or 1: a copy or move of the folder's mails was just started by
    // another worker, so the command waits a little first.
    int waitCode = -1;
};

// The server's reply ("success" when it said nothing); a rename then
// reads the folder list again and hands that on, its rows following the
// folder.
JobResult runFolderCommand(const JobContext& context, const FolderCommandInput& input);

// "+" or "-" with a flag word ("Seen", "Flagged", "Deleted").
struct FlagChange
{
    QString sign;
    QString word;
};

struct CopyChange
{
    QString targetFolder;
    bool move = false;
};

struct MailChangeInput
{
    QString box;            // the folder the mails are in
    QStringList mailIds;    // "<box>-uid-<n>"
    std::variant<FlagChange, CopyChange> change;
};

// The server's reply to the change ("success" when it said nothing).
JobResult runMailChange(const JobContext& context, const MailChangeInput& input);

// Archive lists ("display|path" entries joined by ";"): the entries of the
// stored list that the fresh one lacks, and the other way round.
void diffArchiveLists(const QString& stored, const QString& fresh, QString& vanished, QString& added);

} // namespace jobs
