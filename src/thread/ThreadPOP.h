#pragma once
// The POP3 receiver of one account: lists the server's mails, drops those
// already stored, downloads the others newest first, keeps each raw text
// below "eml/", parses it, stores it in batches and announces it.
//
// The mail-list form keeps one object per account and starts it again for
// every receive run: initLoginInfo, start, the signals, and
// signalReceiveOverAllMails at the end of every run, after which the form
// calls resetReceiveState.

#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>

#include <curl/curl.h>

#include "public/mail_message.h"
#include "public/getUserAccountInfo.h"
#include "public/operateDB.h"
#include "thread/BatchCommitter.h"
#include "thread/MailReceiver.h"

struct TransferBuffer;

class ThreadPOP : public MailReceiver
{
    Q_OBJECT
public:
    explicit ThreadPOP(QObject* parent = nullptr);
    ~ThreadPOP() override;

    // Keeps the values for the next run and creates the account's folder
    // below "eml/". port: the configured port as decimal text; every request
    // of the run goes to it.
    void initLoginInfo(QString account, QString password, QString server, QString port, QStringList knownIds);
    // Clears the stop flag and the counts before the object is started again.
    void resetReceiveState();
    // Port of the one retry over "pop3s://" after a failed plain download.
    // Empty (the default): the scheme's own port, 995. The plain port is
    // never reused for TLS.
    void setTlsRetryPort(const QString& port);

    // Mails above this size are fetched as header only (TOP n 0).
    static constexpr qint64 headerOnlyLimit = 52428800;
    // The store's batches: committed after 100 mails, and early when the
    // run waits for a download and the batch has been open 5 s.
    static constexpr BatchCommitter::Rule batchRule{100, 0, 5000};


public slots:
    void slotManualStopReceiveMail();

protected:
    void run() override;

private:
    struct Pending;
    struct Session;
    struct Phase;

    bool stopRequested() const;
    // Ends the run early with a failure (the store or the disk refuses);
    // the first reason is the one reported.
    void endRun(const QString& reason);
    // Tells the form why the run did not do all its work (nothing after a
    // stop); silentMs: the server sent nothing for this long.
    void reportFailure(const QString& reason, int silentMs = 0);
    void reportFailure(const Session& session);
    // Keeps why a transfer of the session failed, and whether the server
    // went silent.
    void noteFailure(Session& session, CURLcode code);
    // Releases the run's connection and emits the end signal.
    void finishRun(const QString& lastMailId, const QString& lastBox);

    bool openSession(Session& session);
    QStringList getMailSizeListFromServer(Session& session);
    QString getUIDFromServer(Session& session);
    void getNewMailList(const QString& uidlText, QStringList& uidList, QStringList& sizeList);
    void parseNewMailFromServer(QStringList uidList, QStringList sizeList);

    bool listTransfer(Session& session, const char* customRequest, QByteArray& reply);
    bool downloadMail(Session& session, const QString& number, bool headerOnly, TransferBuffer& buffer);
    bool fetchMail(Session& session, const QString& number, bool headerOnly, TransferBuffer& buffer);
    void downloadAll(Phase& phase, const QStringList& uidList, const QStringList& sizeList);
    void sleepUnlessStopped(int ms);
    // Raw copy and parse; runs on a parse thread and touches only the mail.
    static void parseFetchedMail(const QString& account, Pending* pending);

    static int popProgressCallback(void* session, curl_off_t downloadTotal, curl_off_t downloadNow,
                                   curl_off_t uploadTotal, curl_off_t uploadNow);

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_endRun{false};
    QString m_endReason;   // written before m_endRun is set
    bool m_runFailed = false;   // a failure was reported in this run
    getUserAccountInfo m_util;
    QSet<QString> m_knownMailIds;
    int m_storedCount = 0;
    QString m_account;
    QString m_password;
    QString m_server;
    QString m_port;
    bool m_useTls = false;   // from the store at the start of every run
    bool m_allowUnencrypted = false;   // likewise: the user's consent to a plain connection
    operateDB m_store;

    QString m_tlsRetryPort;
    Session* m_session = nullptr;   // the run's connection (LIST, UIDL, downloads)
};
