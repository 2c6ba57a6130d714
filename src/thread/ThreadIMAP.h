#pragma once
// The IMAP receiver of one account: brings new mail headers of the standard
// folders and the user's archive folders into the store, removes the rows
// of mails gone from the server and takes over the server's read and star
// flags. One object per account, started again for every receive run.

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <atomic>
#include <memory>

#include "public/mail_message.h"
#include "public/getUserAccountInfo.h"
#include "public/operateDB.h"
#include "thread/MailReceiver.h"

class MailCurlSession;
class ImapSocketSession;
struct ImapReply;

class ThreadIMAP : public MailReceiver
{
    Q_OBJECT
public:
    explicit ThreadIMAP(QObject* parent = nullptr);
    ~ThreadIMAP() override;

    void initLoginInfo(const QString& account, const QString& password, const QString& server,
                       const QString& port);
    void resetReceiveState();

    // Record defaults before an IMAP header is parsed.
    static void resetMailMessage(mail_message& mail);

    // ---- pieces of a run, public so that they can be checked one by one

    // "display|server" entries: the five standard folders, then the archive
    // folders of the LIST reply.
    QStringList getReceiveBoxList();
    // Entries of a LIST reply (lines of "* LIST" responses).
    QStringList parseArchiveFolderList(const QString& listReply);
    // Known-mail filter: fills `newList` with "seq id" entries of the map
    // that `localIds` lacks and leaves in `localIds` what the server lost.
    void getNewMailList(QStringList& newList, QStringList& localIds, const QString& serverName);
    // UIDs of a "UID SEARCH <from>:<to>" reply into the sequence-number map,
    // numbered from firstSequence.
    void parseUIDList(int firstSequence, const QString& searchReply);

    // The header download of one folder's new mails.
    void getMailHeaderFromServerSslSocket(const QString& serverName, const QString& progressText,
                                          const QStringList& newMailEntries, mail_message& record);
    void getMailHeaderFromServerTcpSocket(const QString& serverName, const QString& progressText,
                                          const QStringList& newMailEntries, mail_message& record);

    // How long the header socket waits for the server; 0 (the default): the
    // installation's stall limit. Tests shorten it.
    void setSocketWaitMs(int ms) { m_socketWaitMs = ms; }
    // The bound of each libcurl request (30 s). A request that runs into it
    // ends the run with a failure, so a server that stops answering costs
    // one such wait, not one per request; tests shorten it.
    void setRequestTimeoutSeconds(long seconds) { m_requestTimeoutSeconds = seconds > 0 ? seconds : 30; }
    // Logins this object made on its raw sockets since construction.
    int socketLoginCount() const { return m_socketLogins; }
    // Folders of the last run passed over because neither the server's
    // status nor the stored rows had changed since their last complete pass.
    int skippedFolderCount() const { return m_skippedFolders; }

    const QMap<int, QString>& sequenceNumberMap() const { return m_seqToUid; }

public slots:
    void slotManualStopReceiveMail();


protected:
    void run() override;

private:
    QString baseUrl(bool useTls) const;
    QString folderUrl(bool useTls, const QString& serverName) const;
    bool useTlsFromStore();
    // "IMAP receive for <account>: ", the start of every log line of a run.
    QString logPrefix() const;
    // silentMs: the failure is a server that sent nothing for this long.
    void failRun(const QString& reason, int silentMs = 0);
    bool runEnding() const;
    void noteCurlFailure(const MailCurlSession& curl);
    QStringList getArchiveFolderFromServer(bool* ok);
    // UIDs of the folder's mails that match a search key (UNSEEN, FLAGGED).
    bool searchUids(const QString& folderUrl, const QString& serverName, const QByteArray& key,
                    QStringList& uids);
    bool getMailPropertyFromServer(const QString& folderUrl, const QString& serverName);
    bool fetchUIDFromServer(const QString& folderUrl, const QString& serverName);
    bool loadLocalRows(const QString& serverName);
    // Compares the folder's UIDVALIDITY with the stored one; on a change
    // drops the folder's server-mail rows and raw copies. False when the
    // run cannot go on with the folder.
    bool checkUidValidity(const QString& serverName);
    void removeStoredCopies(const QStringList& mailIds);
    void parseNewMailFromServer(const QString& displayName, const QString& serverName);
    // True when the folder's stored server rows now match the server's
    // (every flag taken over, one row per message).
    bool updateLocalMailFlags(const QString& serverName);
    // Flag changes made while the server could not take them, carried over
    // before the folder's flags are read; those still not taken keep their
    // local state in the flag step.
    void pushPendingFlags(const QString& folderUrl, const QString& serverName);
    bool hasPendingFlags(const QString& serverName) const;
    QVector<operateDB::PendingFlag> m_pendingFlags;   // of the account, read at the start of a run
    QSet<QString> m_heldRead;    // ids whose read change is still waiting
    QSet<QString> m_heldStar;
    // Idle folder skip
    // The folder's STATUS with its modification sequence as one text; empty
    // when the server gives none (then every run takes the whole pass).
    QString folderStatusText(const QString& serverName);
    bool folderUnchanged(const QString& serverName, const QString& status);
    int m_skippedFolders = 0;
    // The server named CONDSTORE among its capabilities at login: only then
    // is STATUS asked for HIGHESTMODSEQ (libcurl drops the connection
    // after a refused command).
    bool m_modSeqStatus = false;
    QString progressTextOf(const QString& displayName) const;

    // UIDs of "<number> <mail id>" entries, newest (last) first.
    QVector<quint32> newestFirstUids(const QStringList& newMailEntries) const;
    void downloadHeaders(bool tls, const QString& serverName, const QString& progressText,
                         const QVector<quint32>& uidsNewestFirst, mail_message& record);
    bool ensureHeaderSession(bool tls, const QString& serverName);
    // politely: with a LOGOUT (the run went well); else the connection is
    // only closed, as after a failure or a stop.
    void closeHeaderSession(bool politely = false);

    std::atomic<bool> m_stop{false};
    getUserAccountInfo m_utils;
    QStringList m_unseen;     // UIDs of unseen mails of the folder being received
    QStringList m_flagged;    // UIDs of flagged mails
    QString m_lastMailId;
    QString m_lastBox;
    int m_storedCount = 0;
    QString m_account;
    QString m_password;
    QString m_server;
    QString m_port;
    QMap<int, QString> m_seqToUid;
    int m_exists = 0;         // messages of the folder being received
    quint32 m_uidValidity = 0;   // its UIDVALIDITY; 0 when the server named none
    bool m_folderChanged = false;   // the header session met another UIDVALIDITY
    // The folder's server-mail rows: id -> read (1) and star (2) flags, kept
    // from the comparison to the flag step.
    QHash<QString, quint8> m_localFlags;
    static quint8 flagBits(bool read, bool star) { return quint8((read ? 1 : 0) | (star ? 2 : 0)); }
    // Rows this run stored, by UID with their flags: a first receive stores
    // one per mail of the folder, so not as ids.
    QVector<std::pair<quint32, quint8>> m_insertedFlags;
    bool m_localRowsLoaded = false;
    operateDB m_db;

    // Live only while a run is under way (worker thread).
    MailCurlSession* m_curl = nullptr;
    bool m_listOk = false;
    QSet<QString> m_listedNames;   // lower case, of the last folder list
    QSet<QString> m_unselectable;  // of those, the ones marked \Noselect or \NonExistent
    std::unique_ptr<ImapSocketSession> m_headerSession;
    bool m_headerSessionTls = false;
    int m_socketWaitMs = 0;
    long m_requestTimeoutSeconds = 30;
    bool m_useTls = false;             // from the settings row, read before connecting
    bool m_allowUnencrypted = false;   // likewise: the user's consent to a plain connection
    QString m_failure;                 // the run's first failure; empty while there is none
    int m_failureSilentMs = 0;         // that failure was a server silent for this long; 0: it was not
    bool m_storeFailed = false;        // the store or the raw copies' folder refused mails
    QStringList m_folderCounts;        // "folder: stored count" of this run
    int m_socketLogins = 0;
};
