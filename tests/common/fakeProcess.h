#pragma once
// Starting and stopping a scripted fake server of the tests: the fake picks a
// free port and writes it into a file, which is read back here.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QThread>

namespace fakeProcess {

// Starts `program args` and waits (bounded) until the port file names a port.
inline bool start(QProcess& process, const QString& program, const QStringList& args, const QString& portFile,
                  quint16& port)
{
    process.start(program, args);
    if (!process.waitForStarted(10000))
        return false;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
        QFile p(portFile);
        if (p.open(QIODevice::ReadOnly)) {
            port = p.readAll().trimmed().toUShort();
            if (port)
                return true;
        }
        QThread::msleep(50);
    }
    return false;
}

inline void stop(QProcess& process)
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();   // our own child, by its handle
        process.waitForFinished(5000);
    }
}

} // namespace fakeProcess
