#pragma once
// Walks the program's sources (src/ of the source tree).

#include <QDirIterator>
#include <QFile>
#include <QStringList>

namespace sourcescan {

inline QString sourceRoot()
{
    return QStringLiteral(TAVIX_SOURCE_DIR "/src");
}

// Every .cpp, .h and .ui file below src/, sorted so row names are stable.
inline QStringList sourceFiles()
{
    QStringList files;
    QDirIterator it(sourceRoot(), {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.ui")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

inline QString relativeName(const QString& path)
{
    return path.mid(sourceRoot().size() + 1);
}

} // namespace sourcescan
