// IMAP folder list, flag, copy, move and folder jobs.

#include "thread/jobs/ImapJobs.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QThread>
#include <QtDebug>

#include "mail/message/MimeParse.h"
#include "public/constants.h"
#include "public/mailUid.h"
#include "public/operateDB.h"
#include "thread/ImapCurl.h"
#include "thread/ImapWire.h"
#include "thread/curlSupport.h"

namespace jobs {

namespace {

// The entries of the stored folder list that the fresh one lacks, and the
// other way round.
void diffWithStoredList(const JobContext& context, const QString& fresh, QString& vanished, QString& added)
{
    operateDB store;
    // An account without a stored list gives an empty text here, and then every fresh entry counts
    // as added and none as vanished.
    const QString stored =
        store.getVariantFromLocalDB(context.account, settingTableName, QStringLiteral("archivefolder")).toString();
    diffArchiveLists(stored, fresh, vanished, added);
}

// The server name of a "display|server" entry.
QString serverNameOfEntry(const QString& entry)
{
    // Without a "|" indexOf() gives -1, so mid(0) returns the whole entry: "Work|INBOX.Work"
    // becomes "INBOX.Work", and "INBOX.Work" stays as it is.
    return entry.mid(entry.indexOf(QLatin1Char('|')) + 1);
}

// The folder list as the server has it now; ok only when it was read.
JobResult readFolderList(const JobContext& context)
{
    if (!isMailHostName(context.server)) {
        qDebug().noquote() << context.logLine(QStringLiteral("the server name cannot be used"));
        return JobResult::failedWithText(QString());
    }
    MailCurlSession curl(context.account, context.password, 20, context.abort, context.allowUnencrypted, context.cancel);
    // With an empty command and no mailbox in the URL, libcurl asks the server for its folder list
    // by itself.
    if (curl.perform(imapBaseUrl(context), QByteArray()) != CURLE_OK) {
        qDebug().noquote() << context.logLine(QStringLiteral("the folder list cannot be read: ") + curl.errorText());
        return JobResult::failedWithText(QString());
    }
    return JobResult::done(imapwire::archiveFolderEntries(curl.reply()).join(QLatin1Char(';')));
}

// The rows of folders gone from the server go; the stored list follows.
void storeFolderList(const JobContext& context, const QString& list)
{
    // A list read just before a stop request is dropped here, before any row is deleted.
    if (context.stopRequested())
        return;
    QString vanished;
    QString added;
    diffWithStoredList(context, list, vanished, added);
    QStringList boxes;
    for (const QString& entry : vanished.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        boxes << serverNameOfEntry(entry);
    operateDB store;
    // The rows go before the new list is written. If the job ended between the two steps, the old
    // list would still name the vanished folders and the next run would find them again; the other
    // way round their rows would stay behind.
    store.deleteMailsOfFolders(context.account, boxes);
    store.updateLocalDBForSingleField(context.account, settingTableName, QStringLiteral("archivefolder"), list);
}

QByteArray commandWord(FolderCommand command)
{
    switch (command) {
    case FolderCommand::Create:
        return "CREATE";
    case FolderCommand::Delete:
        return "DELETE";
    case FolderCommand::Rename:
        return "RENAME";
    }
    return QByteArray();
}

// Checks all names before it connects, so a refused name leaves the server untouched. It changes
// nothing in the store; what has to follow a rename is done by runFolderCommand.
JobResult sendFolderCommand(const JobContext& context, const FolderCommandInput& input)
{
    // Waits 50 times 100 ms, five seconds at most, and stops waiting once the job is aborted. It
    // does not learn whether the other worker has finished.
    if (input.waitCode == 0 || input.waitCode == 1) {
        // A copy or move of the folder's mails was just started by another worker.
        for (int i = 0; i < 50 && !context.aborted(); ++i)
            QThread::msleep(100);
    }
    // A line break ends an IMAP command, so a name containing one would be sent as two commands.
    if (input.argument.contains(QLatin1Char('\r')) || input.argument.contains(QLatin1Char('\n')))
        return JobResult::failed(QStringLiteral("the folder name cannot be sent"));
    QList<QByteArray> names;
    if (input.command == FolderCommand::Rename) {
        if (input.argument.isEmpty() || input.renameTo.isEmpty())
            return JobResult::failed(QStringLiteral("a rename needs the old and the new name"));
        if (input.renameTo.contains(QLatin1Char('\r')) || input.renameTo.contains(QLatin1Char('\n')))
            return JobResult::failed(QStringLiteral("the folder name cannot be sent"));
        // The order matters: RENAME takes the old name first and the new one second.
        names << input.argument.toUtf8() << input.renameTo.toUtf8();
    } else {
        names << input.argument.toUtf8();
    }
    QByteArray request = commandWord(input.command);
    // Each name adds one space and its quoted form, so a rename ends up as the command word with
    // two arguments, the others with one.
    for (const QByteArray& name : names) {
        if (!imapwire::isSendableMailboxName(QString::fromUtf8(name)))
            return JobResult::failed(QStringLiteral("the folder name cannot be sent"));
        request += ' ' + imapwire::quoted(name);
    }
    if (!isMailHostName(context.server))
        return JobResult::failed(QStringLiteral("the server name cannot be used"));
    MailCurlSession curl(context.account, context.password, 30, context.abort, context.allowUnencrypted, context.cancel);
    if (curl.perform(imapBaseUrl(context), request) != CURLE_OK) {
        qDebug().noquote() << context.logLine(QStringLiteral("the server did not carry out the command: ") + curl.errorText());
        return JobResult::failed(curl.errorText());
    }
    const QString reply = curl.replyText();
    // Many servers carry out such a command without any text of their own; callers then get the
    // success word instead of an empty string.
    return JobResult::done(reply.isEmpty() ? resultSuccess : reply);
}

// The UIDs of the ids that are server mails of the folder, in order. An id
// of another folder names another message that happens to share the UID.
QList<quint32> uidsOfMails(const QStringList& mailIds, const QString& box)
{
    QList<quint32> uids;
    // Ids of other folders and ids without a UID are skipped silently, so the result can be
    // shorter than the input, or empty. An id given twice stays in twice.
    for (const QString& id : mailIds) {
        if (!mailuid::belongsToFolder(id, box))
            continue;
        const quint32 uid = mailuid::uidNumberOf(id);
        if (uid > 0)
            uids << uid;
    }
    return uids;
}

// "3:5,9" in the order the server wrote it; empty when it does not parse.
QList<quint32> expandUidSet(const QByteArray& set)
{
    // "3:5,9" gives 3, 4, 5, 9. One bad part, such as an empty one, a zero or "3:4:5", makes the
    // whole result empty, because a set with gaps would shift the pairing in copyUidMap.
    QList<quint32> out;
    for (const QByteArray& part : set.split(',')) {
        const QList<QByteArray> range = part.split(':');
        bool ok1 = false;
        bool ok2 = true;
        const quint32 a = range.value(0).toUInt(&ok1);
        // A single number is treated as a range from itself to itself; ok2 starts as true because
        // no second number is parsed then.
        const quint32 b = range.size() == 2 ? range.at(1).toUInt(&ok2) : a;
        if (!ok1 || !ok2 || range.size() > 2 || a == 0 || b == 0)
            return {};
        const quint32 lo = qMin(a, b);
        const quint32 hi = qMax(a, b);
        // Keeps a nonsensical range in the reply from filling memory. The limit holds for each
        // range, not for the set: "1:100001" is still accepted, "1:100002" is not.
        if (hi - lo > 100000)
            return {};
        // A range written downwards is expanded downwards, so "5:3" gives 5, 4, 3 and positions
        // keep matching the other set. As zero was refused above, `lo` is at least 1 and the
        // downward loop ends without wrapping.
        if (a <= b)
            for (quint32 u = lo; u <= hi; ++u)
                out << u;
        else
            for (quint32 u = hi; u >= lo; --u)
                out << u;
    }
    return out;
}

} // namespace

// Pairs the two sets by position: "[COPYUID 7 3:5,9 21:24]" gives 3 to 21, 4 to 22, 5 to 23 and 9
// to 24. The second part, the validity, is not used. Several such codes are merged into one map,
// and a reply without any gives an empty one.
QMap<quint32, quint32> copyUidMap(const QByteArray& responseLines)
{
    QMap<quint32, quint32> map;
    for (const imapwire::Response& r : imapwire::splitResponses(responseLines)) {
        const QList<QByteArray> code = imapwire::responseCode(r.text);
        if (code.size() != 4 || code.at(0).toUpper() != "COPYUID")
            continue;
        const QList<quint32> from = expandUidSet(code.at(2));
        const QList<quint32> to = expandUidSet(code.at(3));
        // Sets of different length cannot be paired, and a wrong pair would tie a row to another
        // message. The UIDs are left out instead, and followMovedMails then drops their rows.
        if (from.isEmpty() || from.size() != to.size())
            continue;
        for (int i = 0; i < from.size(); ++i)
            map.insert(from.at(i), to.at(i));
    }
    return map;
}

void followMovedMails(const QString& account, const QString& sourceBox, const QString& targetBox,
                      const QList<quint32>& uids, const QMap<quint32, quint32>& newUids)
{
    operateDB store;
    for (const quint32 uid : uids) {
        const QString oldId = mailuid::make(sourceBox, uid);
        const QString oldCopy = MimeParse::storedCopyPath(account, oldId);
        if (!newUids.contains(uid)) {
            // Without the server's new UID the row could never be matched
            // with the moved message: it goes, and the next receive of the
            // target folder brings the message back under its real id.
            store.dropMovedMail(account, oldId, targetBox);
            QFile::remove(oldCopy);
            continue;
        }
        const QString newId = mailuid::make(targetBox, newUids.value(uid));
        // When the row was not re-keyed, its stored copy keeps the old name too, so file and row
        // do not drift apart.
        if (!store.rekeyMovedMail(account, oldId, newId, targetBox))
            continue;
        if (QFile::exists(oldCopy)) {
            const QString newCopy = MimeParse::storedCopyPath(account, newId);
            // QFile::rename() does not overwrite, so a leftover file under the new id has to go
            // first.
            QFile::remove(newCopy);
            if (!QFile::rename(oldCopy, newCopy))
                qDebug().noquote() << "The stored copy of a moved mail cannot follow it for" << account;
        }
    }
}

namespace {

} // namespace

// Matches are struck from both lists one for one, and what remains is the answer: stored "a;b;c"
// and fresh "b;d" give vanished "a;c" and added "d". Entries are compared as whole text, display
// name included. Repeats count singly, so stored "a;a" against fresh "a" leaves one "a" as
// vanished.
void diffArchiveLists(const QString& stored, const QString& fresh, QString& vanished, QString& added)
{
    QStringList s;
    for (const QString& e : stored.split(QLatin1Char(';')))
        if (!e.isEmpty())
            s << e;
    QStringList n;
    for (const QString& e : fresh.split(QLatin1Char(';')))
        if (!e.isEmpty())
            n << e;
    // Runs from the end so that removeAt() does not shift the entries still to be visited.
    for (int i = s.size() - 1; i >= 0; --i) {
        const int at = n.indexOf(s.at(i));
        if (at >= 0) {
            s.removeAt(i);
            n.removeAt(at);
        }
    }
    vanished = s.join(QLatin1Char(';'));
    added = n.join(QLatin1Char(';'));
}

bool moveFolderRows(const QString& account, const QString& oldBox, const QString& newBox)
{
    operateDB store;
    const QString oldPrefix = mailuid::prefixOf(oldBox);
    // The ids are read before the rows are renamed; afterwards no row would be found under the old
    // box, and the old file names would be lost.
    const QStringList ids = store.getStringListBySql(
        account, QStringLiteral("SELECT mailid FROM %1 WHERE boxtype=?").arg(mailTableName), {oldBox});
    // When the rows cannot be renamed, the files stay untouched and still match them.
    if (!store.renameFolderRows(account, oldBox, newBox))
        return false;
    bool ok = true;
    for (const QString& id : ids) {
        // Only ids that begin with the old folder's prefix have the box in them; the stored copies
        // of other rows in the folder keep their names.
        if (!id.startsWith(oldPrefix))
            continue;
        const QString from = MimeParse::storedCopyPath(account, id);
        if (!QFile::exists(from))
            continue;
        // Only the prefix is exchanged and the UID stays: "Old-uid-12" becomes "New-uid-12".
        const QString to = MimeParse::storedCopyPath(account, mailuid::prefixOf(newBox) + id.mid(oldPrefix.size()));
        QFile::remove(to);
        if (!QFile::rename(from, to)) {
            qDebug().noquote() << "The stored copy of a mail of a renamed folder cannot be moved for" << account;
            // One file that cannot be moved does not stop the others. The rows are renamed by
            // then, so false can also mean that only some copies were left behind.
            ok = false;
        }
    }
    return ok;
}

JobResult runFolderList(const JobContext& context)
{
    const JobResult list = readFolderList(context);
    // The list of a failed read is empty, and storing it would make every stored folder look
    // vanished and delete the mails of them all.
    if (list.ok)
        storeFolderList(context, list.text);
    return list;
}

JobResult runFolderCommand(const JobContext& context, const FolderCommandInput& input)
{
    const JobResult sent = sendFolderCommand(context, input);
    // Create and delete end here with the server's reply; the stored folder list is brought up to
    // date by the next runFolderList.
    if (input.command != FolderCommand::Rename || !sent.ok)
        return sent;
    // Has to come before storeFolderList: the fresh list no longer names the old folder, so rows
    // still kept under it would be deleted as those of a vanished one.
    if (!context.stopRequested())
        moveFolderRows(context.account, input.argument, input.renameTo);
    const JobResult list = readFolderList(context);
    if (list.ok)
        storeFolderList(context, list.text);
    // After a rename the caller gets the new folder list, not the reply to RENAME, and `ok` tells
    // whether that list could be read.
    return list;
}

JobResult runMailChange(const JobContext& context, const MailChangeInput& input)
{
    // The variant holds one of the two, so one pointer is set and the other null; the tests on
    // `flag` and `copy` below rely on this.
    const FlagChange* flag = std::get_if<FlagChange>(&input.change);
    const CopyChange* copy = std::get_if<CopyChange>(&input.change);
    if (context.account.isEmpty() || input.mailIds.isEmpty())
        return JobResult::failed(QStringLiteral("no mail given"));
    if (copy && (copy->targetFolder.contains(QLatin1Char('\r')) || copy->targetFolder.contains(QLatin1Char('\n'))))
        return JobResult::failed(QStringLiteral("the target folder name cannot be sent"));
    if (!isMailHostName(context.server) || !imapwire::isSendableMailboxName(input.box))
        return JobResult::failed(QStringLiteral("the server or folder name cannot be used"));

    // The mails are addressed by UID: a sequence number could point at
    // another mail once another client expunged some meanwhile.
    const QList<quint32> uids = uidsOfMails(input.mailIds, input.box);
    if (uids.isEmpty())
        return JobResult::failed(QStringLiteral("none of the mails is a server mail of the folder"));
    const QByteArray set = imapwire::uidSet(uids);

    QByteArray request;
    if (flag) {
        static const QRegularExpression word(QStringLiteral("^[A-Za-z]+$"));
        // The word goes into the command unquoted, so only letters are let through. "+" and "Seen"
        // for the UIDs 4 and 7 give "UID STORE 4,7 +FLAGS (\Seen)"; the backslash is added here
        // and does not belong in the word.
        if ((flag->sign != QLatin1String("+") && flag->sign != QLatin1String("-")) || !word.match(flag->word).hasMatch())
            return JobResult::failed(QStringLiteral("unknown flag change"));
        request = "UID STORE " + set + ' ' + flag->sign.toLatin1() + "FLAGS (\\" + flag->word.toLatin1() + ')';
    } else {
        if (!imapwire::isSendableMailboxName(copy->targetFolder))
            return JobResult::failed(QStringLiteral("the target folder name cannot be sent"));
        request = "UID COPY " + set + ' ' + imapwire::quoted(copy->targetFolder);
    }

    MailCurlSession curl(context.account, context.password, 20, context.abort, context.allowUnencrypted, context.cancel);
    if (!curl.isValid())
        return JobResult::failedWithText(QStringLiteral("imapupdread fail"));
    const QString url = imapFolderUrl(context, input.box);

    // A deletion flag and a move take the mails out of the folder.
    const bool removes = (flag && flag->sign == QLatin1String("+")
                          && flag->word.compare(QLatin1String("Deleted"), Qt::CaseInsensitive) == 0)
                         || (copy && copy->move);
    QStringList caps;
    // The capabilities matter only when mails leave the folder, so other changes save the round
    // trip. If the query fails, `caps` stays empty and the job takes the way that needs no
    // extension: COPY, STORE, EXPUNGE.
    if (removes) {
        if (curl.perform(url, QByteArrayLiteral("CAPABILITY")) == CURLE_OK)
            caps = imapwire::capabilities(imapwire::splitResponses(curl.reply()));
    }
    // MOVE does in one command what otherwise takes three, so the COPY prepared above is replaced.
    if (copy && copy->move && caps.contains(QStringLiteral("MOVE")))
        request = "UID MOVE " + set + ' ' + imapwire::quoted(copy->targetFolder);

    if (curl.perform(url, request) != CURLE_OK) {
        qDebug().noquote() << context.logLine(QStringLiteral("the request in %1 failed: %2").arg(url, curl.errorText()));
        return JobResult::failed(curl.errorText());
    }
    // The reply and the new UIDs are taken now, before STORE and EXPUNGE go through the same
    // session.
    const QString result = curl.replyText();
    // COPYUID comes with the COPY's tagged line, or untagged before a MOVE's
    // expunges; without UIDPLUS there is none.
    const QMap<quint32, quint32> newUids =
        caps.contains(QStringLiteral("UIDPLUS")) ? copyUidMap(curl.responseLines()) : QMap<quint32, quint32>();
    // After a MOVE the mails have already left the folder. A deletion flag needs only the expunge,
    // since its own request has set \Deleted; a copied mail has to be marked first. If either step
    // fails, the job returns before any row is touched.
    if (removes && !request.startsWith("UID MOVE")) {
        if (copy && curl.perform(url, "UID STORE " + set + " +FLAGS.SILENT (\\Deleted)") != CURLE_OK) {
            qDebug().noquote() << context.logLine(QStringLiteral("marking the copied mails deleted failed: ")
                                                  + curl.errorText());
            return JobResult::failed(curl.errorText());
        }
        // Only the job's own mails leave the folder where the server can say
        // so; otherwise the folder's other deleted mails go with them.
        const QByteArray expunge = caps.contains(QStringLiteral("UIDPLUS")) ? "UID EXPUNGE " + set : QByteArray("EXPUNGE");
        if (curl.perform(url, expunge) != CURLE_OK) {
            qDebug().noquote() << context.logLine(QStringLiteral("removing the mails from the folder failed: ")
                                                  + curl.errorText());
            return JobResult::failed(curl.errorText());
        }
    }
    // Reached only when the whole move went through on the server. With an empty `newUids` the
    // rows are dropped, and the next receive of the target folder brings the mails back.
    if (copy && copy->move && !context.stopRequested())
        followMovedMails(context.account, input.box, copy->targetFolder, uids, newUids);
    return JobResult::done(result.isEmpty() ? resultSuccess : result);
}

} // namespace jobs
