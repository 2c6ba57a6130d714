#pragma once
// The multi-purpose worker: one short job per object, chosen by the mode
// given to the constructor, configured through the setters before start()
// and heard from only through the signals.
//
// Modes: 0 login test, 1 folder list, 2-4 flag change, 5 move, 6 copy,
// 7 nothing, 8 SMTP send, 9 draft upload, 10-12 folder create, delete and
// rename, 13 POP3 delete, 14 single-message fetch, 15 key pair, 16 version
// check, 17 security-code flag, 18 lock list, 19 blacklist, 20 blacklist
// update, 21 network settings, 22 account-server token.
//
// Each mode, or family of modes, is a small job of its own under jobs/,
// with its own input and a JobResult (jobs/MailJobs.h: login test and
// send; jobs/ImapJobs.h: folder list, flag, copy and folder jobs;
// jobs/DraftJobs.h: draft upload and single-message fetch;
// jobs/PopDeleteJob.h: POP3 delete; jobs/AccountServerJobs.h: account
// server, version and network settings). run() hands each job its input
// and emits the mode's signal from the result.

#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>

#include "thread/jobs/JobContext.h"

class ThreadPublic : public QThread
{
    Q_OBJECT
public:
    enum Mode {
        ModeLoginTest = 0,
        ModeFolderList = 1,
        ModeSeenFlag = 2,
        ModeStarFlag = 3,
        ModeDeletedFlag = 4,
        ModeMove = 5,
        ModeCopy = 6,
        ModeNothing = 7,
        ModeSendMail = 8,
        ModeDraftUpload = 9,
        ModeCreateFolder = 10,
        ModeDeleteFolder = 11,
        ModeRenameFolder = 12,
        ModePopDelete = 13,
        ModeFetchMessage = 14,
        ModeKeyPair = 15,
        ModeVersionCheck = 16,
        ModeSecurityCodeFlag = 17,
        ModeLockList = 18,
        ModeBlacklist = 19,
        ModeBlacklistUpdate = 20,
        ModeNetworkSettings = 21,
        ModeAccountToken = 22,
    };

    // An empty password with a non-empty account reads password, server and
    // port from the account's settings row (the send server for mode 8, the
    // receive server otherwise). A stored password that does not open with
    // the settings key is never sent: the mail-server jobs then end at once
    // with an error that says so.
    ThreadPublic(QString account, int mode, QString password, QString server, QString port,
                 QObject* parent = nullptr);
    ~ThreadPublic() override;

    void setAddOrRemoveFlag(QString sign, QString flagWord);
    void setBlackListPara(QString address, bool add);
    void setBoxName(QString box);
    void setFolderOperationWait(int code);
    void setLoginTrySSL(bool trySsl);
    void setMailIDList(QStringList ids);
    void setMoveCopyPara(QString targetFolder, bool move);
    // Modes 10 and 11: the folder's server name.
    void setOperateFolderName(QString folderArgument);
    // Mode 12: the old and the new server name, each as it stands (names
    // may hold spaces).
    void setRenameFolderNames(QString oldServerName, QString newServerName);
    // "," and CR LF become ";", then the text is trimmed.
    void setReceivers(QString receivers);
    void setSendSSL(bool sendSsl);
    void setSendingMailID(QString mailId);
    // Port of the one retry over TLS of the login test and of a send. Empty
    // (the default): the TLS scheme's own port (995, 993, 465). The plain
    // attempt's port is never reused for TLS.
    void setTlsRetryPort(QString port);
    // The user's consent to a connection without TLS when a plain port's
    // server offers no STARTTLS; read from the account's settings row by the
    // constructor, set here by the sign-in wizard before a row exists.
    void setAllowUnencrypted(bool allow);

    // The account address followed by the mode number.
    QString jobTag() const;

    // What the setters gave, for whoever checks a job before it runs.
    QString boxName() const { return m_boxName; }
    QStringList mailIdList() const { return m_mailIds; }
    QString flagChange() const { return m_flagSign + m_flagWord; }
    QString moveCopyTarget() const { return m_targetFolder; }
    QString sendingMailId() const { return m_sendingMailId; }

    // Mode 22, also for direct callers: asks the account server for a token
    // with the login data of the last key-pair job. Blocks the calling thread
    // for at most one request time-out.
    bool getTokenForUser(QString& token);

    // Message file of a send: appDataPath + "/tmp/" + mail id + ".eml".
    static QString messageFilePath(const QString& sendingMailId);

    // IMAP jobs' rules, open for checks (jobs/ImapJobs.h, jobs/PopDeleteJob.h).
    // The UID of a local mail id (mailuid::uidOf): the text after the last "-uid-", else the whole id.
    static QString uidOfMailId(const QString& mailId);
    // Archive lists ("display|path" entries joined by ";"): the entries of
    // the stored list that the fresh one lacks, and the other way round.
    static void diffArchiveLists(const QString& stored, const QString& fresh, QString& vanished,
                                 QString& added);
    // For each id in order, the number of the first "number uid" pair whose
    // uid equals the id's UID; ids without one are skipped.
    static QStringList sequenceNumbersOfMails(const QStringList& mailIds, const QStringList& pairs);

signals:
    // Mode 0: "success" or why the login failed; whether a TLS retry was
    // allowed and whether TLS was used in the end.
    void signalLoginAuthOver(QString account, QString result, bool tlsRetryAllowed, bool tlsUsed);
    // Modes 2-6 and 13: jobKey is jobTag() followed by the mail ids joined
    // by ","; modes 10-11: jobTag() followed by the folder argument; mode 12:
    // jobTag() followed by the old name, one space and the new one; mode 15:
    // the account, with an empty result.
    void signalThreadPublicProcessOver(QString jobKey, QString result);
    // Mode 1: the "display|server" entries joined by ";", empty when the
    // list could not be read.
    void signalGetUIDListOver(QString jobTag, QString folderList);
    void signalSendMailSuccessStatus(QString account, QString mailId, bool sent, QString receivers);
    void signalSendDraftSuccessStatus(QString mailId, bool stored);
    // Mode 9, before the status: the draft's row now has the server's id.
    void signalDraftStoredAs(QString localMailId, QString serverMailId);
    // A send went through only on the retry over TLS.
    void signalNotifyChangeToSSL(QString account);
    // Mode 14: the mail id is the worker's object name.
    void signalGetMailForImapOver(QString account, QString mailId, QString result);
    void signalCheckNewVersionOver(bool newerVersionOut);
    void signalGetSecurityListOver(QString account, QStringList lockedNames);

public slots:
    void slotStopThreadByManual();
    // The stop of a window that goes away: like slotStopThreadByManual,
    // and a transfer under way ends at its next progress callback.
    void abortTransferByManual();
    // The user's cancel of a job under way: like slotStopThreadByManual,
    // and a transfer under way ends within a second, except a send whose
    // message has gone out whole: that one waits for the server's answer
    // (within the stall limit), so the completion signal says what the
    // server did.
    void cancelTransferByManual();

protected:
    void run() override;

private:
    static bool usesMailServer(int mode);
    // What the mode's job is, for the log: "Folder list", "Send", ...
    static QString jobName(int mode);
    void refuseWithoutPassword(const QString& why);
    jobs::JobContext jobContext() const;
    // The mode's signal text of a job on mails: the tag and the ids.
    QString mailsTag() const;
    // The signal text of a folder job (modes 10-12).
    QString folderJobKey() const;

    int m_mode = 0;
    QString m_boxName;
    QString m_account;
    QString m_password;
    QString m_server;
    QString m_port;
    QString m_flagSign;
    QString m_folderArgument;
    QString m_renameTo;
    QString m_flagWord;
    QString m_targetFolder;
    bool m_moveFlag = false;
    QString m_receivers;
    QStringList m_mailIds;
    QString m_sendingMailId;
    std::atomic<bool> m_stop{false};
    int m_folderWaitCode = -1;
    bool m_sendSsl = false;
    bool m_loginTrySsl = false;
    QString m_blackListAddress;
    bool m_blackListAdd = false;

    QString m_tlsRetryPort;
    bool m_allowUnencrypted = false;
    QString m_passwordProblem;   // why the stored password cannot be used; empty when it can
    // Set by the destructor: a transfer still running ends at once.
    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_cancel{false};   // cancelTransferByManual
};
