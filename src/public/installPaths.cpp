/*
 * Builds file paths on one folder: an override kept in a static string when set, otherwise one
 * asked from Qt.
 */
#include "public/installPaths.h"

#include <QCoreApplication>
#include <QDir>

namespace {
QString& overrideDir()
{
    static QString dir;
    return dir;
}
} // namespace

QString installDir()
{
    if (!overrideDir().isEmpty())
        return overrideDir();
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

void setInstallDir(const QString& dir)
{
    // Made absolute at once, so that a later change of the working directory cannot move it.
    overrideDir() = dir.isEmpty() ? QString() : QDir(dir).absolutePath();
}

QString installPath(const QString& relative)
{
    return QDir(installDir()).filePath(relative);
}
