// The window factory's entries for the POP3 and IMAP receivers.
#include "public/windowFactory.h"
#include "thread/ThreadIMAP.h"
#include "thread/ThreadPOP.h"

ThreadPOP* WindowFactory::createThreadPOP(QObject* parent)
{
    return new ThreadPOP(parent);
}

ThreadIMAP* WindowFactory::createThreadIMAP(QObject* parent)
{
    return new ThreadIMAP(parent);
}
