/*
 * Turns termination signals into an orderly quit by way of a socket pair. The handler writes to
 * one end, the event loop sees the other end become readable, and the notifier's slot drains it
 * and calls quit(). The pair and the notifier are set up before the handlers, so no signal meets
 * an unset descriptor.
 */
#include "platform/terminationSignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QtDebug>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

int pipeFds[2] = {-1, -1};   // [0] written by the handler, [1] read by the notifier

void onSignal(int)
{
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char byte = 1;
    // Async-signal-safe; a full pipe means a quit is pending already.
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[0], &byte, 1);
    errno = saved;
}

} // namespace

bool installTerminationQuit(QObject* parent)
{
    // A repeated call changes nothing: the notifier stays with its first parent.
    if (pipeFds[0] >= 0)
        return true;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeFds) != 0) {
        qDebug() << "termination signals not handled: socketpair failed," << errno;
        pipeFds[0] = pipeFds[1] = -1;
        return false;
    }
    auto* notifier = new QSocketNotifier(pipeFds[1], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char buffer[16];
        // The socket is non-blocking, so this ends once it is empty, and several waiting signals
        // give one quit.
        while (::read(pipeFds[1], buffer, sizeof buffer) > 0) {
        }
        qDebug() << "termination signal: quitting";
        QCoreApplication::quit();
    });

    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT})
        ::sigaction(sig, &sa, nullptr);
    return true;
}

} // namespace platform
