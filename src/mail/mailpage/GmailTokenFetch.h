#pragma once
// Fetches a Gmail account's refresh token from the account server and
// stores it, in a thread of its own: the request waits for its reply, and
// the window must not wait with it. The request has its own time-out, so
// the run always ends.

#include <QString>
#include <QThread>

class GmailTokenFetch : public QThread
{
    Q_OBJECT
public:
    explicit GmailTokenFetch(const QString& account, QObject* parent = nullptr);
    ~GmailTokenFetch() override;

    QString account() const { return m_account; }

public slots:
    // The request cannot be cut short; the teardown waits for it, bounded.
    void slotStopThreadByManual() {}

protected:
    void run() override;

private:
    QString m_account;
};
