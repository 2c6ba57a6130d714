// Draft upload (mode 9) and single-message fetch (mode 14) of the
// multi-purpose worker.

#include "thread/ThreadPublic.h"

#include <QtDebug>

#include <cstring>

#include "mail/mime/MimeWire.h"
#include "public/constants.h"
#include "public/mailUid.h"
#include "public/redact.h"
#include "thread/ImapCurl.h"
#include "thread/ImapSocketFetch.h"
#include "thread/ImapWire.h"
#include "thread/curlSupport.h"

namespace {

// Read position in a message being uploaded. The bytes are borrowed, so they must stay alive and
// unchanged until the transfer has ended.
struct DraftSource
{
    const QByteArray* data = nullptr;
    qint64 offset = 0;
};

// libcurl's read callback: copies the next piece and moves the offset on. A message of 100000
// bytes with a 65536-byte buffer goes out as 65536 and then 34464 bytes; the next call returns 0,
// which means the end of the data.
size_t readDraft(char* buffer, size_t size, size_t count, void* userp)
{
    auto* src = static_cast<DraftSource*>(userp);
    const qint64 n = qMin(qint64(size * count), src->data->size() - src->offset);
    if (n <= 0)
        return 0;
    std::memcpy(buffer, src->data->constData() + src->offset, size_t(n));
    src->offset += n;
    return size_t(n);
}

// A local mail id that can name a file directly below "tmp/".
bool isPlainFileStem(const QString& id)
{
    // The leading dot rules out "." and "..", the separators below rule out a path into another
    // folder, and control characters are refused as well.
    if (id.isEmpty() || id.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : id)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            return false;
    return true;
}

// The UID of "[APPENDUID <validity> <uid>]" among the server's lines.
QString appendUidOf(const QByteArray& lines)
{
    // A line with "[APPENDUID 7 42]" splits into three parts and gives "42". A UID that is zero or
    // no plain number is passed over and the search goes on; an empty result means that the server
    // named none.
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

} // namespace

// ------------------------------------------------------------ draft upload

bool ThreadPublic::sendDraftToServer()
{
    // Cleared first, so a failed upload or a server that sends no UID cannot leave the UID of an
    // earlier draft behind.
    m_appendUid.clear();
    const QString path = messageFilePath(m_sendingMailId);
    // The id is checked before the file is opened; an unsuitable one yields an empty message and
    // ends in the failure branch below.
    const MimeWireMessage wire = isPlainFileStem(m_sendingMailId) ? mimeWireFormOfFile(path) : MimeWireMessage{};
    if (!isPlainFileStem(m_sendingMailId) || !wire.isValid() || wire.bytes.isEmpty()) {
        qDebug().noquote() << QStringLiteral("send draft can't open eml file");
        return false;
    }
    if (!isMailHostName(m_server))
        return false;
    const bool tls = m_store.getVariantFromLocalDB(m_account, settingTableName, QStringLiteral("recssl")).toBool();

    // The upload may take long for a big draft: bounded by the low-speed
    // limit and ten minutes overall.
    MailCurlSession curl(m_account, m_password, 600, &m_abort, m_allowUnencrypted);
    if (!curl.isValid())
        return false;
    // Both this position and the wire bytes live on the stack of this method, which outlasts the
    // two possible transfers.
    DraftSource source;
    source.data = &wire.bytes;
    curl_easy_setopt(curl.handle(), CURLOPT_READFUNCTION, readDraft);
    curl_easy_setopt(curl.handle(), CURLOPT_READDATA, &source);
    // IMAP announces the length of the message before its bytes, so the size has to be known up
    // front.
    curl_easy_setopt(curl.handle(), CURLOPT_INFILESIZE_LARGE, curl_off_t(wire.bytes.size()));
    // With an IMAP URL, an upload makes libcurl append the data to the mailbox named in the path.
    curl_easy_setopt(curl.handle(), CURLOPT_UPLOAD, 1L);

    const QString box = QLatin1Char('/') + QString::fromLatin1(imapwire::urlPathOfMailbox(mailboxDrafts));
    if (curl.perform(mailUrl(tls ? schemeImaps : schemeImap, m_server, m_port) + box, QByteArray()) == CURLE_OK) {
        m_appendUid = appendUidOf(curl.responseLines());
        return true;
    }
    qDebug().noquote() << QStringLiteral("ssl:") + (tls ? QStringLiteral("true") : QStringLiteral("false"))
                              + QStringLiteral("send draft error: ") + curl.errorText();
    // The retry goes only from plain to TLS, never the other way, and not after an abort.
    if (tls || m_abort)
        return false;
    // The failed attempt may have consumed part of the message; without the rewind the retry would
    // send only the rest, or nothing.
    source.offset = 0;
    if (curl.perform(mailUrl(schemeImaps, m_server, m_tlsRetryPort.isEmpty() ? portImaps : m_tlsRetryPort) + box,
                     QByteArray())
        == CURLE_OK) {
        m_appendUid = appendUidOf(curl.responseLines());
        return true;
    }
    qDebug().noquote() << QStringLiteral("send draft ssl error: ") + curl.errorText();
    return false;
}

// Meant to follow a successful sendDraftToServer(), which leaves the UID in m_appendUid. If the
// folder lookup finds no UID either, the draft keeps its local id.
void ThreadPublic::updateDraftMailID()
{
    QString uid = m_appendUid;
    if (uid.isEmpty()) {
        // A server without UIDPLUS: the newest mail of the folder is taken
        // for the draft just appended.
        uid = lastUidOfFolder(imapFolderUrl(mailboxDrafts));
    }
    if (uid.isEmpty())
        return;
    // The id the receiver gives the same server mail, so the next receive
    // knows it.
    m_store.takeServerIdForDraft(m_account, m_sendingMailId, mailuid::make(mailboxDrafts, uid), mailboxDrafts);
}

// ---------------------------------------------------- single-message fetch

QByteArray ThreadPublic::fetchWholeMessage(bool tls)
{
    // Splits the object name into mailbox and UID: "INBOX-uid-42" gives "INBOX" and 42. An empty
    // result stands for every kind of failure; the details go only to the log.
    const QString prefix = tls ? QStringLiteral("ssl") : QStringLiteral("tcp");
    const QString mailId = objectName();
    const int at = mailId.indexOf(QLatin1String("-uid-"));
    bool uidOk = false;
    const quint32 uid = mailId.mid(mailId.lastIndexOf(QLatin1Char('-')) + 1).toUInt(&uidOk);
    const QString box = at < 0 ? mailId : mailId.left(at);
    // Ids without "-uid-", with UID 0 or with an unusable mailbox or host name are turned away
    // before a connection is opened.
    if (at < 0 || !uidOk || uid == 0 || !imapwire::isSendableMailboxName(box) || !isMailHostName(m_server)) {
        qDebug().noquote() << "fetch of a mail that is not an IMAP mail:" << mailId;
        return QByteArray();
    }

    ImapSocketSession session;
    const ImapEndpoint endpoint = ImapEndpoint::forAccount(m_server, m_port, tls, m_account, m_password, m_allowUnencrypted);
    if (!session.open(endpoint)) {
        const QString error = redactSecrets(session.errorText());
        // The stage only selects the log text; the result is empty in both cases.
        if (session.failedStage() == ImapSocketSession::StageConnect)
            qDebug().noquote() << QStringLiteral("connect %1 socket error---").arg(prefix) + error;
        else
            qDebug().noquote() << QStringLiteral("%1 readyRead login error---").arg(prefix) + error;
        return QByteArray();
    }
    const ImapReply selected = session.select(box);
    if (!selected.ok()) {
        qDebug().noquote() << QStringLiteral("%1 readyRead select folder error---").arg(prefix) + selected.errorText;
        session.logout();
        return QByteArray();
    }
    // PEEK keeps the server from marking the mail as read just because it was fetched.
    const ImapReply reply = session.command("UID FETCH " + QByteArray::number(uid) + " (UID BODY.PEEK[])");
    QByteArray raw;
    for (const imapwire::Response& r : reply.untagged) {
        imapwire::FetchData data;
        // A server may mix in FETCH responses of its own, such as flag updates, so only one that
        // has both the requested UID and the body counts.
        if (imapwire::parseFetchResponse(r, data) && data.uid() == uid && data.has("BODY[]")) {
            raw = data.section("BODY[]");
            break;
        }
    }
    if (!reply.ok())
        qDebug().noquote() << (tls ? QStringLiteral("ssl wait rsp waitForReadyRead err---")
                                   : QStringLiteral("tcp ReadyRead fetch err---"))
                                  + reply.errorText;
    session.logout();
    // Without a final OK the body is dropped even if one arrived, as it may be incomplete. A mail
    // that no longer exists can end in OK without a body, which is empty too.
    return reply.ok() ? raw : QByteArray();
}

QByteArray ThreadPublic::getStreamFromServerBySslSocket()
{
    return fetchWholeMessage(true);
}

QByteArray ThreadPublic::getStreamFromServerByTcpSocket()
{
    return fetchWholeMessage(false);
}

QString ThreadPublic::getMailBodyFromServer()
{
    // The account's setting alone picks the TLS or the plain way; unlike the draft upload, a
    // failed plain fetch is not tried again over TLS.
    const bool tls = m_store.getVariantFromLocalDB(m_account, settingTableName, QStringLiteral("recssl")).toBool();
    const QByteArray raw = tls ? getStreamFromServerBySslSocket() : getStreamFromServerByTcpSocket();
    if (raw.isEmpty())
        return QString::fromLatin1(resultError);
    m_mailParse.parseMailMessage(m_account, objectName(), raw);
    return resultSuccess;
}
