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
    // Source files by their place below src/, installed pages below the
    // source tree.
    if (path.startsWith(sourceRoot() + QLatin1Char('/')))
        return path.mid(sourceRoot().size() + 1);
    return path.mid(QStringLiteral(TAVIX_SOURCE_DIR).size() + 1);
}

// The pages installed beside the program (templates, the editor page),
// which name skin pictures as qrc:///Skin/... addresses.
inline QStringList pageFiles()
{
    QStringList files;
    for (const char* folder : {"/resources/template", "/resources/ueditor"}) {
        QDirIterator it(QStringLiteral(TAVIX_SOURCE_DIR) + QLatin1String(folder),
                        {QStringLiteral("*.html"), QStringLiteral("*.js"), QStringLiteral("*.css")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
    }
    files.sort();
    return files;
}

} // namespace sourcescan
