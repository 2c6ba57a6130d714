/*
 * Blocks on one refresh-token request inside run() and logs its outcome, never the token itself.
 */
#include "mail/mailpage/GmailTokenFetch.h"

#include "public/getUserAccountInfo.h"

#include <QtDebug>

GmailTokenFetch::GmailTokenFetch(const QString& account, QObject* parent)
    : QThread(parent), m_account(account)
{
    setObjectName(account);
}

GmailTokenFetch::~GmailTokenFetch()
{
    // Destroying a QThread that still runs aborts the program, so deletion blocks until run()
    // returns.
    wait();
}

void GmailTokenFetch::run()
{
    getUserAccountInfo info;
    const QString token = info.getRefreshTokenFromServer(m_account);
    qDebug() << "gmail refresh token of" << m_account << (token.isEmpty() ? "not received" : "stored");
}

#include "moc_GmailTokenFetch.cpp"
