// IMAP folder list, flag, copy, move and folder jobs of the multi-purpose
// worker (modes 1-6 and 10-12).

#include "thread/ThreadPublic.h"

#include <QRegularExpression>
#include <QThread>
#include <QtDebug>

#include "public/constants.h"
#include "thread/ImapCurl.h"
#include "thread/ImapWire.h"
#include "thread/curlSupport.h"

namespace {

// Gives a failure the same leading resultError text and colon as the POP3 delete job uses, with
// the reason behind it.
QString failure(const QString& why)
{
    return QString::fromLatin1(resultError) + QStringLiteral(": ") + why;
}

} // namespace

// The recssl setting is read again on each call, so a changed setting counts from the next URL on.
// A port that is no number from 1 to 65535 is left out by mailUrl, and libcurl then takes the
// scheme's default port.
QString ThreadPublic::imapBaseUrl()
{
    const bool tls = m_store.getVariantFromLocalDB(m_account, settingTableName, QStringLiteral("recssl")).toBool();
    return mailUrl(tls ? schemeImaps : schemeImap, m_server, m_port);
}

// The folder in the URL path makes libcurl select that mailbox before it sends a custom command,
// which the UID commands below depend on.
QString ThreadPublic::imapFolderUrl(const QString& box)
{
    return imapBaseUrl() + QLatin1Char('/') + QString::fromLatin1(imapwire::urlPathOfMailbox(box));
}

// The marker is five characters long, so "x-uid-42" gives "42". An id without the marker comes
// back unchanged, which lets the same lookup serve ids that are plain UIDs.
QString ThreadPublic::uidOfMailId(const QString& mailId)
{
    const int at = mailId.indexOf(QLatin1String("-uid-"));
    return at < 0 ? mailId : mailId.mid(at + 5);
}

// ------------------------------------------------------------ folder list

QString ThreadPublic::parseArchiveFolderList(const QString& listReply)
{
    // The semicolon-joined text is the form that diffArchiveLists takes apart again and that the
    // archivefolder setting stores.
    return imapwire::archiveFolderEntries(listReply.toUtf8()).join(QLatin1Char(';'));
}

// An empty result can mean a failed listing or a listing without archive folders. Callers that
// must tell the two apart pass listOk, which may be null.
QString ThreadPublic::getMailRootFolder(bool* listOk)
{
    // Set to false first, so that each early return below reports a failure without setting it
    // again.
    if (listOk)
        *listOk = false;
    if (!isMailHostName(m_server)) {
        qDebug().noquote() << QStringLiteral("publicgetfolderfailed: ") + QStringLiteral("server name not usable");
        return QString();
    }
    MailCurlSession curl(m_account, m_password, 20, &m_abort, m_allowUnencrypted);
    if (curl.perform(imapBaseUrl(), QByteArray()) != CURLE_OK) {
        qDebug().noquote() << QStringLiteral("publicgetfolderfailed: ") + curl.errorText();
        return QString();
    }
    if (listOk)
        *listOk = true;
    return parseArchiveFolderList(QString::fromUtf8(curl.reply()));
}

// Compares the two lists as collections with duplicates: equal entries cancel one for one, and the
// order does not matter. For stored "a;b;b" and fresh "b;c", one "b" cancels, leaving vanished
// "a;b" and added "c".
void ThreadPublic::diffArchiveLists(const QString& stored, const QString& fresh, QString& vanished, QString& added)
{
    QStringList s;
    for (const QString& e : stored.split(QLatin1Char(';')))
        if (!e.isEmpty())
            s << e;
    QStringList n;
    for (const QString& e : fresh.split(QLatin1Char(';')))
        if (!e.isEmpty())
            n << e;
    // Runs from the back, because removeAt(i) shifts the later entries, which have been visited
    // already. A match also takes one entry out of n, so it cannot cancel a second duplicate.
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

// Both parameters are input and output: vanished comes in as the stored list and added as the
// fresh one. They are copied first because the results overwrite them.
void ThreadPublic::diffArchiveFolders(QString& vanished, QString& added)
{
    const QString stored = vanished;
    const QString fresh = added;
    diffArchiveLists(stored, fresh, vanished, added);
}

// Deletes the local mails of folders that are gone, then stores the new list. An empty list makes
// all stored folders count as vanished, so a failed listing must be told apart through listOk
// before this call.
void ThreadPublic::modLocalDatabaseAll(const QString& list)
{
    if (stopRequested())
        return;
    QString vanished = m_store.getVariantFromLocalDB(m_account, settingTableName, QStringLiteral("archivefolder")).toString();
    QString added = list;
    diffArchiveFolders(vanished, added);
    QStringList boxes;
    // An entry such as "Work|INBOX/Work" yields "INBOX/Work". Without a bar, indexOf gives -1, the
    // start becomes 0 and the entire entry is taken.
    for (const QString& entry : vanished.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        boxes << entry.mid(entry.indexOf(QLatin1Char('|')) + 1);
    m_store.deleteMailsOfFolders(m_account, boxes);
    m_store.updateLocalDBForSingleField(m_account, settingTableName, QStringLiteral("archivefolder"), list);
}

// Finds the renamed folder by comparing the stored list with the fresh one, so it has to run
// before modLocalDatabaseAll stores that list; afterwards the difference would be empty.
void ThreadPublic::modLocalDatabaseRename(const QString& list)
{
    if (stopRequested())
        return;
    QString vanished = m_store.getVariantFromLocalDB(m_account, settingTableName, QStringLiteral("archivefolder")).toString();
    QString added = list;
    diffArchiveFolders(vanished, added);
    // Exactly one vanished and one added entry can be read as a rename. A semicolon means at least
    // two entries, where old and new names could not be paired, so the rows stay as they are.
    if (vanished.isEmpty() || added.isEmpty() || vanished.contains(QLatin1Char(';'))
        || added.contains(QLatin1Char(';')))
        return;
    const QString oldPath = vanished.mid(vanished.indexOf(QLatin1Char('|')) + 1);
    const QString newPath = added.mid(added.indexOf(QLatin1Char('|')) + 1);
    m_store.renameFolderRows(m_account, oldPath, newPath);
}

// ---------------------------------------------------- flag, copy and move

QString ThreadPublic::lastUidOfFolder(const QString& url)
{
    // Expects a URL that names the folder. A failed search and a reply without numbers both give
    // an empty string.
    MailCurlSession curl(m_account, m_password, 30, &m_abort, m_allowUnencrypted);
    // "*" is the folder's last message.
    if (curl.perform(url, QByteArrayLiteral("UID SEARCH *")) != CURLE_OK) {
        qDebug().noquote() << QStringLiteral("imapget uidl failed: %1").arg(curl.errorText());
        return QString();
    }
    return imapwire::searchNumbers(curl.reply()).value(0);
}

// Each pair is a number, a space and a UID: for id "x-uid-77" the pairs "1 70" and "2 77" give
// "2". Results follow the order of mailIds, and an id without a match is skipped, so the output
// can be shorter than the input.
QStringList ThreadPublic::sequenceNumbersOfMails(const QStringList& mailIds, const QStringList& pairs)
{
    QStringList out;
    for (const QString& id : mailIds) {
        const QString uid = uidOfMailId(id);
        for (const QString& pair : pairs) {
            const int space = pair.indexOf(QLatin1Char(' '));
            if (space > 0 && pair.mid(space + 1) == uid) {
                out << pair.left(space);
                break;
            }
        }
    }
    return out;
}

QStringList ThreadPublic::getSequenceNumbersOfMails(const QStringList& pairs)
{
    return sequenceNumbersOfMails(m_mailIds, pairs);
}

// A STORE command changes a flag; any other command is treated as a copy, or as a move when
// m_moveFlag is set. The checks come before the session is opened, so a refused job causes no
// network traffic.
QString ThreadPublic::updateMailPropertyState(const QString& command, const QString& argument)
{
    Q_UNUSED(argument);
    if (m_account.isEmpty() || m_mailIds.isEmpty())
        return failure(QStringLiteral("no mail given"));
    if (m_targetFolder.contains(QLatin1Char('\r')) || m_targetFolder.contains(QLatin1Char('\n')))
        return failure(QStringLiteral("the target folder name cannot be sent"));
    if (!isMailHostName(m_server) || !imapwire::isSendableMailboxName(m_boxName))
        return failure(QStringLiteral("the server or folder name cannot be used"));

    // The mails are addressed by UID: a sequence number could point at
    // another mail once another client expunged some meanwhile.
    QList<quint32> uids;
    // Ids whose UID part is not a positive 32-bit number are skipped, since IMAP has no UID 0. The
    // job fails only if none remain.
    for (const QString& id : m_mailIds) {
        bool ok = false;
        const quint32 uid = uidOfMailId(id).toUInt(&ok);
        if (ok && uid > 0)
            uids << uid;
    }
    if (uids.isEmpty())
        return failure(QStringLiteral("none of the mails is a server mail"));
    const QByteArray set = imapwire::uidSet(uids);

    QByteArray request;
    const bool isStore = command.trimmed().compare(QLatin1String("STORE"), Qt::CaseInsensitive) == 0;
    if (isStore) {
        static const QRegularExpression word(QStringLiteral("^[A-Za-z]+$"));
        if ((m_flagSign != QLatin1String("+") && m_flagSign != QLatin1String("-"))
            || !word.match(m_flagWord).hasMatch())
            return failure(QStringLiteral("unknown flag change"));
        // With sign "+" and word "Seen" the request ends in "+FLAGS (\Seen)".
        request = "UID STORE " + set + ' ' + m_flagSign.toLatin1() + "FLAGS (\\" + m_flagWord.toLatin1() + ')';
    } else {
        if (!imapwire::isSendableMailboxName(m_targetFolder))
            return failure(QStringLiteral("the target folder name cannot be sent"));
        request = "UID COPY " + set + ' ' + imapwire::quoted(m_targetFolder);
    }

    MailCurlSession curl(m_account, m_password, 20, &m_abort, m_allowUnencrypted);
    if (!curl.isValid())
        return QStringLiteral("imapupdread fail");
    const QString url = imapFolderUrl(m_boxName);

    // True for setting the Deleted flag and for a move. A plain copy or taking the Deleted flag
    // away must not lead to an expunge.
    const bool removes = (isStore && m_flagSign == QLatin1String("+")
                          && m_flagWord.compare(QLatin1String("Deleted"), Qt::CaseInsensitive) == 0)
                         || (!isStore && m_moveFlag);
    QStringList caps;
    // If the CAPABILITY request fails, caps stays empty and the job goes on with the basic
    // commands: copy, flag and plain EXPUNGE.
    if (removes) {
        if (curl.perform(url, QByteArrayLiteral("CAPABILITY")) == CURLE_OK)
            caps = imapwire::capabilities(imapwire::splitResponses(curl.reply()));
    }
    if (!isStore && m_moveFlag && caps.contains(QStringLiteral("MOVE")))
        request = "UID MOVE " + set + ' ' + imapwire::quoted(m_targetFolder);

    if (curl.perform(url, request) != CURLE_OK) {
        qDebug().noquote() << QStringLiteral("updthdpubreadfail--") + curl.errorText() << url;
        return failure(curl.errorText());
    }
    // Taken before the follow-up commands, so the job returns the reply to the copy, move or flag
    // change and not the one to the expunge.
    QString result = curl.replyText();
    // MOVE has already taken the mails out of the folder. Otherwise this point is reached only
    // after the copy succeeded, so no mail is marked deleted without its copy in the target
    // folder.
    if (removes && !request.startsWith("UID MOVE")) {
        if (!isStore
            && curl.perform(url, "UID STORE " + set + " +FLAGS.SILENT (\\Deleted)") != CURLE_OK) {
            qDebug().noquote() << QStringLiteral("thdpubmovfail--") + curl.errorText();
            return failure(curl.errorText());
        }
        // Only the job's own mails leave the folder where the server can say
        // so; otherwise the folder's other deleted mails go with them.
        const QByteArray expunge = caps.contains(QStringLiteral("UIDPLUS")) ? "UID EXPUNGE " + set : QByteArray("EXPUNGE");
        if (curl.perform(url, expunge) != CURLE_OK) {
            qDebug().noquote() << QStringLiteral("thdpubmovfail--") + curl.errorText();
            return failure(curl.errorText());
        }
    }
    return result.isEmpty() ? resultSuccess : result;
}

// --------------------------------------------------------- folder commands

QString ThreadPublic::operateOnFolder(const QString& command)
{
    // The wait lasts at most 50 times 100 ms, which is 5 seconds, and ends early once m_abort is
    // set.
    if (m_folderWaitCode == 0 || m_folderWaitCode == 1) {
        // A copy or move of the folder's mails was just started by another worker.
        for (int i = 0; i < 50 && !m_abort; ++i)
            QThread::msleep(100);
    }
    const QString word = command.trimmed().toUpper();
    if (m_folderArgument.contains(QLatin1Char('\r')) || m_folderArgument.contains(QLatin1Char('\n')))
        return failure(QStringLiteral("the folder name cannot be sent"));
    QList<QByteArray> names;
    if (word == QLatin1String("RENAME")) {
        // The old and the new name are separated by one space, so a name that itself contains a
        // space gives more than two parts and is refused.
        const QStringList parts = m_folderArgument.split(QLatin1Char(' '));
        if (parts.size() != 2)
            return failure(QStringLiteral("a rename needs the old and the new name"));
        names << parts.at(0).toUtf8() << parts.at(1).toUtf8();
    } else {
        names << m_folderArgument.toUtf8();
    }
    QByteArray request = word.toLatin1();
    for (const QByteArray& name : names) {
        if (!imapwire::isSendableMailboxName(QString::fromUtf8(name)))
            return failure(QStringLiteral("the folder name cannot be sent"));
        request += ' ' + imapwire::quoted(name);
    }
    if (!isMailHostName(m_server))
        return failure(QStringLiteral("the server name cannot be used"));
    MailCurlSession curl(m_account, m_password, 30, &m_abort, m_allowUnencrypted);
    // The URL names no folder, so libcurl selects no mailbox before this command.
    if (curl.perform(imapBaseUrl(), request) != CURLE_OK) {
        qDebug().noquote() << QStringLiteral("folderoperatefailed: %1").arg(curl.errorText());
        return failure(curl.errorText());
    }
    const QString reply = curl.replyText();
    return reply.isEmpty() ? resultSuccess : reply;
}
