#pragma once
// Small helpers shared by the parser tests.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace parsertest {

inline QString corpusDir()
{
    return QStringLiteral(TAVIX_TEST_DATA_DIR "/mail");
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

inline QByteArray corpusMail(const QString& name)
{
    return readFile(corpusDir() + QLatin1Char('/') + name);
}

// File names directly inside a folder, sorted.
inline QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

inline void emptyFolder(const QString& dir)
{
    QDir d(dir);
    for (const QString& f : d.entryList(QDir::Files | QDir::Hidden))
        d.remove(f);
}

} // namespace parsertest
