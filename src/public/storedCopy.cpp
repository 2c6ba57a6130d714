#include "public/storedCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <cstring>

QByteArray withLfLineEnds(const QByteArray& raw)
{
    // One pass with memchr: the receivers run this over every mail, big
    // ones included.
    QByteArray out(raw.size() + 1, Qt::Uninitialized);
    const char* from = raw.constData();
    const char* const end = from + raw.size();
    char* to = out.data();
    while (from < end) {
        const char* cr = static_cast<const char*>(std::memchr(from, '\r', size_t(end - from)));
        const char* stop = cr ? cr : end;
        std::memcpy(to, from, size_t(stop - from));
        to += stop - from;
        from = stop;
        if (!cr)
            break;
        if (cr + 1 < end && cr[1] == '\n') {
            *to++ = '\n';
            from = cr + 2;
        } else {
            *to++ = '\r';
            from = cr + 1;
        }
    }
    *to++ = '\n';
    out.truncate(int(to - out.constData()));
    return out;
}

bool writeStoredCopy(const QString& path, const QByteArray& raw, QString* error)
{
    const QByteArray copy = withLfLineEnds(raw);
    // The receivers write one copy per mail into a folder that is nearly
    // always there: open first and create the folder only when that fails,
    // instead of walking the path for every mail. Unbuffered, the copy goes
    // out in one write with no extra buffer in between.
    QFile file(path);
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered;
    bool opened = file.open(mode);
    if (!opened && QDir().mkpath(QFileInfo(path).absolutePath()))
        opened = file.open(mode);
    if (opened && file.write(copy) == copy.size())
        return true;
    const QString why = QStringLiteral("the raw copy of a mail cannot be written: ") + path + QStringLiteral(": ")
                        + file.errorString();
    qDebug().noquote() << QStringLiteral("write file failed: ") + why;
    file.close();
    file.remove();
    if (error)
        *error = why;
    return false;
}
