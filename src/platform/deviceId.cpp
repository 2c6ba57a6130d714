/*
 * Finds a text that identifies this machine by reading small system files. Disk serial numbers
 * come first, the machine id files after them, and the first non-empty text wins. An unreadable
 * file counts as empty, so an empty result means that no source gave anything.
 */
#include "platform/desktopEnv.h"

#include <QDir>
#include <QFile>

namespace platform {

namespace {
QString readTrimmed(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.read(256)).trimmed();
}
} // namespace

QString deviceIdentifier()
{
    // Disks in name order; virtual devices (loop, ram, zram, dm) have no serial.
    const QStringList disks = QDir(QStringLiteral("/sys/block")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Name order keeps the choice repeatable: nvme0n1 is asked before sda.
    for (const QString& d : disks) {
        if (d.startsWith(QLatin1String("loop")) || d.startsWith(QLatin1String("ram"))
            || d.startsWith(QLatin1String("zram")) || d.startsWith(QLatin1String("dm-")))
            continue;
        for (const char* rel : {"/device/serial", "/serial", "/device/vpd_pg80"}) {
            QString s = readTrimmed(QStringLiteral("/sys/block/") + d + QLatin1String(rel));
            // Done before the test, so a text of NULs alone counts as no serial.
            s.remove(QChar(0));
            if (!s.isEmpty())
                return s;
        }
    }
    for (const char* p : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        const QString id = readTrimmed(QLatin1String(p));
        if (!id.isEmpty())
            return id;
    }
    return {};
}

} // namespace platform
