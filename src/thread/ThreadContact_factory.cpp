// The window factory's entry for the contact worker.
#include "public/windowFactory.h"
#include "thread/ThreadContact.h"

QThread* WindowFactory::createThreadContact(const QString& account, int action, QObject* parent)
{
    return new ThreadContact(account, ThreadContactAction(action), parent);
}
