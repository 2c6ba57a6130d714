#pragma once
// IMAP jobs on folders and on mails already received: the folder list
// (mode 1), flag changes (2-4), copy and move (5-6), and folder create,
// delete and rename (10-12).

#include <QMap>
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
    // The folder's server name; for a rename the old one.
    QString argument;
    // A rename's new server name.
    QString renameTo;
    // 0 or 1: a copy or move of the folder's mails was just started by
    // another worker, so the command waits a little first.
    int waitCode = -1;
};

// The server's reply ("success" when it said nothing). After a rename the
// folder's rows follow it (ids re-keyed with their stored copies), then the
// folder list is read again, stored and handed on.
JobResult runFolderCommand(const JobContext& context, const FolderCommandInput& input);

// The rows of a renamed folder follow it: their box, their ids (the box is
// part of an id) and the stored copies kept under those ids, so that the
// next receive knows the mails. Used by the rename job and by the form.
bool moveFolderRows(const QString& account, const QString& oldBox, const QString& newBox);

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

// The server's reply to the change ("success" when it said nothing). Only
// ids of input.box count. After a move the rows follow the mails (see
// followMovedMails).
JobResult runMailChange(const JobContext& context, const MailChangeInput& input);

// Old UID -> new UID from the COPYUID codes among a command's response lines.
QMap<quint32, quint32> copyUidMap(const QByteArray& responseLines);

// The rows of mails moved on the server, whose box the form already set to
// targetBox: re-keyed to "<target>-uid-<new>" with their stored copies when
// the server said the new UID; otherwise dropped, so the next receive of
// the target brings each back once. A row the user moved on meanwhile is
// left alone.
void followMovedMails(const QString& account, const QString& sourceBox, const QString& targetBox,
                      const QList<quint32>& uids, const QMap<quint32, quint32>& newUids);

// Archive lists ("display|path" entries joined by ";"): the entries of the
// stored list that the fresh one lacks, and the other way round.
void diffArchiveLists(const QString& stored, const QString& fresh, QString& vanished, QString& added);

} // namespace jobs
