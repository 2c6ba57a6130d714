// The window factory's entry for the job worker.
#include "public/windowFactory.h"
#include "thread/ThreadPublic.h"

ThreadPublic* WindowFactory::createThreadPublic(const QString& account, int mode, const QString& password,
                                                const QString& server, const QString& port, QObject* parent)
{
    return new ThreadPublic(account, mode, password, server, port, parent);
}
