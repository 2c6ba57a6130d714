// Draft upload (mode 9) and single-message fetch (mode 14).

#include "thread/jobs/DraftJobs.h"

#include <QtDebug>

#include "mail/message/mime/MimeWire.h"
#include "mail/message/MailParse.h"
#include "public/constants.h"
#include "public/mailUid.h"
#include "public/operateDB.h"
#include "public/redact.h"
#include "thread/ImapCurl.h"
#include "thread/ImapSocketFetch.h"
#include "thread/ImapWire.h"
#include "thread/curlSupport.h"
#include "thread/jobs/UploadSource.h"

namespace jobs {

namespace {

// The UID of "[APPENDUID <validity> <uid>]" among the server's lines.
QString appendUidOf(const QByteArray& lines)
{
    // A line with "[APPENDUID 7 3955]" splits into three parts, keyword, validity and UID, and
    // gives "3955". Lines with another code, or with a UID that is zero or no plain number, are
    // passed over and the search goes on. Empty therefore means that no usable UID was named, not
    // that the upload failed.
    for (const imapwire::Response& r : imapwire::splitResponses(lines)) {
        const QList<QByteArray> code = imapwire::responseCode(r.text);
        if (code.size() == 3 && code.at(0).toUpper() == "APPENDUID") {
            bool ok = false;
            const uint uid = code.at(2).toUInt(&ok);
            if (ok && uid > 0)
                return QString::number(uid);
        }
    }
    return QString();
}


// The newest mail of the folder: "*" is its last message.
QString lastUidOfFolder(const JobContext& context, const QString& url)
{
    // Bounded at 30 seconds, far less than the upload itself, as only one short reply is expected.
    MailCurlSession curl(context.account, context.password, 30, context.abort, context.allowUnencrypted, context.cancel);
    if (curl.perform(url, QByteArrayLiteral("UID SEARCH *")) != CURLE_OK) {
        qDebug().noquote() << context.logLine(QStringLiteral("the newest UID of the folder cannot be read: ")
                                              + curl.errorText());
        return QString();
    }
    // value(0) yields an empty default when the reply names no number, as for an empty folder,
    // where at(0) would be out of range.
    return imapwire::searchNumbers(curl.reply()).value(0);
}

// True when the server took the draft; appendUid is then the UID it said
// it gave it (APPENDUID), or empty.
bool appendDraft(const JobContext& context, const QString& mailId, QString& appendUid)
{
    const QString path = messageFilePath(mailId);
    // The id becomes part of a file path, so its form is checked before the file is opened; an
    // unusable id leaves the default, empty message. The next test repeats the check so that such
    // an id ends in the same log line as an unreadable or empty file.
    const MimeWireMessage wire = isPlainFileStem(mailId) ? mimeWireFormOfFile(path) : MimeWireMessage{};
    if (!isPlainFileStem(mailId) || !wire.isValid() || wire.bytes.isEmpty()) {
        qDebug().noquote() << context.logLine(QStringLiteral("the message file cannot be read"));
        return false;
    }
    if (!isMailHostName(context.server))
        return false;
    operateDB store;
    // "recssl" picks the scheme of the first attempt and also decides further down whether a
    // second one follows.
    const bool tls = store.getVariantFromLocalDB(context.account, settingTableName, QStringLiteral("recssl")).toBool();

    // The upload may take long for a big draft: bounded by the low-speed
    // limit and ten minutes overall.
    MailCurlSession curl(context.account, context.password, 600, context.abort, context.allowUnencrypted, context.cancel);
    if (!curl.isValid())
        return false;
    // The source only points at the bytes of `wire`, so `wire` has to stay alive and unchanged
    // until the last perform() below has returned.
    UploadSource source;
    source.data = &wire.bytes;
    source.attachTo(curl.handle());

    const QString box = QLatin1Char('/') + QString::fromLatin1(imapwire::urlPathOfMailbox(mailboxDrafts));
    // The command is empty because this is an upload: the mailbox in the URL and the attached
    // source are what tell libcurl to append a message.
    if (curl.perform(mailUrl(tls ? schemeImaps : schemeImap, context.server, context.port) + box, QByteArray()) == CURLE_OK) {
        appendUid = appendUidOf(curl.responseLines());
        return true;
    }
    qDebug().noquote() << context.logLine(QStringLiteral("the upload %1 failed: ")
                                              .arg(tls ? QStringLiteral("over TLS") : QStringLiteral("without TLS"))
                                          + curl.errorText());
    // Only an attempt without TLS is tried again. When TLS was already used, a second try would
    // repeat the same thing, and after an abort nothing more is to be sent.
    if (tls || context.aborted())
        return false;
    // The failed attempt may have read part of the message already. Without going back to the
    // start, the retry would send only the rest of the draft.
    source.offset = 0;
    if (curl.perform(mailUrl(schemeImaps, context.server, context.tlsRetryPort.isEmpty() ? portImaps : context.tlsRetryPort) + box,
                     QByteArray())
        == CURLE_OK) {
        appendUid = appendUidOf(curl.responseLines());
        return true;
    }
    qDebug().noquote() << context.logLine(QStringLiteral("the retry over TLS failed: ") + curl.errorText());
    return false;
}

} // namespace

QString draftRowIdOfFile(const QString& fileId)
{
    // The size test keeps an id that consists of nothing but the ending: "17_f" becomes "17",
    // while "_f" stays "_f" instead of turning empty. The comparison is case-sensitive, so "17_F"
    // is left as it is.
    if (fileId.size() > 2 && (fileId.endsWith(QLatin1String("_f")) || fileId.endsWith(QLatin1String("_X"))))
        return fileId.left(fileId.size() - 2);
    return fileId;
}

JobResult runDraftUpload(const JobContext& context, const QString& mailId)
{
    QString uid;
    // From here on the draft is on the server. No later step may turn the job into a failure,
    // since a caller that tried again would append the draft a second time.
    if (!appendDraft(context, mailId, uid))
        return JobResult::failedWithText(QString());
    if (uid.isEmpty()) {
        // A server without UIDPLUS: the newest mail of the folder is taken
        // for the draft just appended.
        uid = lastUidOfFolder(context, imapFolderUrl(context, mailboxDrafts));
    }
    if (!uid.isEmpty()) {
        // The id the receiver gives the same server mail, so the next
        // receive knows it.
        operateDB store;
        const QString serverId = mailuid::make(mailboxDrafts, uid);
        // The row is looked up by the id without the flag ending, while the file above was read
        // under the full id. If the row does not take the server id, the job still ends well, only
        // with the plain success text.
        if (store.takeServerIdForDraft(context.account, draftRowIdOfFile(mailId), serverId, mailboxDrafts))
            return JobResult::done(serverId);
    }
    return JobResult::done(resultSuccess);
}

// ---------------------------------------------------- single-message fetch

namespace {

// Gives the raw message, or an empty array for every kind of failure; the reason goes to the log
// only. There is one attempt, over TLS or not as `tls` says, with no switch to the other kind.
QByteArray fetchWholeMessage(const JobContext& context, const QString& mailId, bool tls)
{
    const QString over = tls ? QStringLiteral("over TLS") : QStringLiteral("without TLS");
    const quint32 uid = mailuid::uidNumberOf(mailId);
    const QString box = mailuid::folderOf(mailId);
    // Both UID and folder are read out of the id, so a local id that names no server mail stops
    // here, before a connection is opened.
    if (uid == 0 || !imapwire::isSendableMailboxName(box) || !isMailHostName(context.server)) {
        qDebug().noquote() << context.logLine(QStringLiteral("not a mail of an IMAP folder: ") + mailId);
        return QByteArray();
    }

    ImapSocketSession session;
    // The lambda holds `context` by reference, which is sound because the session is local and
    // ends before the caller's context does.
    session.setAbortCheck([&context]() { return context.aborted() || context.cancelled(); });
    const ImapEndpoint endpoint = ImapEndpoint::forAccount(context.server, context.port, tls, context.account, context.password, context.allowUnencrypted);
    if (!session.open(endpoint)) {
        const QString error = redactSecrets(session.errorText());
        if (session.failedStage() == ImapSocketSession::StageConnect)
            qDebug().noquote() << context.logLine(QStringLiteral("cannot connect %1: ").arg(over) + error);
        else
            qDebug().noquote() << context.logLine(QStringLiteral("the login %1 failed: ").arg(over) + error);
        return QByteArray();
    }
    const ImapReply selected = session.select(box);
    if (!selected.ok()) {
        qDebug().noquote() << context.logLine(QStringLiteral("the folder cannot be selected: ") + selected.errorText);
        session.logout();
        return QByteArray();
    }
    // BODY.PEEK[] reads the message without setting its \Seen flag, which a plain BODY[] would do.
    // The UID is requested as well so that the answer can be matched below.
    const ImapReply reply = session.command("UID FETCH " + QByteArray::number(uid) + " (UID BODY.PEEK[])");
    QByteArray raw;
    // A server may send FETCH lines of its own accord, such as flag changes of other mails. Only a
    // line with both the wanted UID and a body is taken, and the first such line ends the search.
    for (const imapwire::Response& r : reply.untagged) {
        imapwire::FetchData data;
        if (imapwire::parseFetchResponse(r, data) && data.uid() == uid && data.has("BODY[]")) {
            raw = data.section("BODY[]");
            break;
        }
    }
    if (!reply.ok())
        qDebug().noquote() << context.logLine(QStringLiteral("the fetch %1 failed: ").arg(over) + reply.errorText);
    // No goodbye on a connection that failed: the server may be gone.
    if (reply.status == ImapReply::Failed)
        session.close();
    else
        session.logout();
    // A body that arrived before the command failed is thrown away, so a message that may be cut
    // short never reaches the parser.
    return reply.ok() ? raw : QByteArray();
}

} // namespace

JobResult runMessageFetch(const JobContext& context, const QString& mailId)
{
    operateDB store;
    const bool tls = store.getVariantFromLocalDB(context.account, settingTableName, QStringLiteral("recssl")).toBool();
    const QByteArray raw = fetchWholeMessage(context, mailId, tls);
    // An empty message counts as a failed fetch, so parsing starts only with content and what the
    // store holds is not touched otherwise.
    if (raw.isEmpty())
        return JobResult::failedWithText(QString::fromLatin1(resultError));
    MailParse parser;
    parser.parseMailMessage(context.account, mailId, raw);
    return JobResult::done(resultSuccess);
}

} // namespace jobs
