// The window factory's entry for the Gmail refresh-token fetch.
#include "mail/mailpage/GmailTokenFetch.h"
#include "public/windowFactory.h"

QThread* WindowFactory::createGmailTokenFetch(const QString& account, QObject* parent)
{
    return new GmailTokenFetch(account, parent);
}
