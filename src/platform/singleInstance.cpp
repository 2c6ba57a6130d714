/*
 * Guards a name against a second holder with an exclusive flock() on a per-user file. The
 * descriptor stays open in a table until release(), because closing it drops the lock. The system
 * does the same when the process ends, so a file left behind by a crash blocks nobody.
 */
#include "platform/singleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {
QMutex& heldMutex()
{
    static QMutex m;
    return m;
}
QHash<QString, int>& heldLocks()
{
    static QHash<QString, int> h;
    return h;
}
} // namespace

QString NamedMutex::lockFilePath(const QString& name)
{
    QString dir = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (dir.isEmpty() || !QDir(dir).exists())
        dir = QDir::tempPath() + QStringLiteral("/tavix-%1").arg(uint(getuid()));
    // A slash would point into another folder: "a/b" becomes "a_b.lock".
    QString safe = name;
    safe.replace(QLatin1Char('/'), QLatin1Char('_'));
    return dir + QLatin1Char('/') + safe + QStringLiteral(".lock");
}

NamedMutex::Result NamedMutex::tryCreate(const QString& name)
{
    const QString path = lockFilePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    // O_CLOEXEC keeps started programs from inheriting the descriptor and holding the lock after
    // this process ends.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        QMutexLocker lock(&heldMutex());
        heldLocks().insert(name, fd);
        return Created;
    }
    // Saved first, since close() may change errno.
    const int err = errno;
    ::close(fd);
    return err == EWOULDBLOCK ? AlreadyExists : Failed;
}

void NamedMutex::release(const QString& name)
{
    QMutexLocker lock(&heldMutex());
    const int fd = heldLocks().take(name);
    // take() gives 0 for a name that is not held.
    if (fd > 0)
        ::close(fd);
}

} // namespace platform
