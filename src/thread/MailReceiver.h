#pragma once
// What the mail-list form sees of a receiver, POP3 (ThreadPOP) or IMAP
// (ThreadIMAP): one run per start, told through these signals, so that the
// form handles both through one pointer.

#include <QString>
#include <QThread>

#include "public/mail_message.h"

class MailReceiver : public QThread
{
    Q_OBJECT
public:
    // Registers the mail record for queued signals and points crash dumps
    // at today's folder.
    explicit MailReceiver(QObject* parent = nullptr);

signals:
    void signalUpdateProgressBarStepByStep(QString progressText);
    // Always emitted once at the end of a run: 0, the stored count, the
    // account, the id and box of the last mail taken up (empty when none).
    void signalReceiveOverAllMails(int status, int storedCount, QString account, QString lastMailId,
                                   QString lastBox);
    void signalUpdateProgressBarTotalNum(int total, QString progressText);
    void signalDownloadSingleMailProgress(int percent);
    void signalNotifyChangeToSSL(QString account);
    void signalUpdateMailList(QString account, QString box, MailMessage mail);
    // The run ended early or could not do all of its work: login refused,
    // server unreachable or no longer answering, certificate not trusted,
    // no STARTTLS, mails that could not be downloaded, the local store or
    // the raw copies' folder unusable. The reason says which, in words a
    // user can act on. Comes before the end signal.
    void signalReceiveMailFailed(QString account, QString reason);
    // The failure that ended the run was a server that sent nothing for
    // silentMs, the stall limit (in whatever phase); comes right before
    // signalReceiveMailFailed, whose reason says the same for the log.
    void signalReceiveServerSilent(QString account, int silentMs);
};
