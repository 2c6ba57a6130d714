/*
 * Shows a file to the user by starting a desktop program, or hands the path to an installed
 * handler instead. reveal() asks the file manager over D-Bus and falls back to opening the folder
 * when dbus-send cannot be started. Its result tells that a program was started, not what that
 * program then did.
 */
#include "platform/fileReveal.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace platform {

namespace {

FileReveal::Handler& handler()
{
    static FileReveal::Handler h;
    return h;
}

} // namespace

bool FileReveal::reveal(const QString& nativePath)
{
    if (handler())
        return handler()(nativePath);
    const QString path = QDir::fromNativeSeparators(nativePath);
    if (QProcess::startDetached(QStringLiteral("dbus-send"), showItemsArguments(nativePath)))
        return true;
    // No file-manager service to ask: open the folder at least.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {QFileInfo(path).absolutePath()});
}

QStringList FileReveal::showItemsArguments(const QString& nativePath)
{
    // dbus-send splits array items at commas: they go percent-encoded.
    QString uri = QUrl::fromLocalFile(QDir::fromNativeSeparators(nativePath)).toString(QUrl::FullyEncoded);
    uri.replace(QLatin1Char(','), QLatin1String("%2C"));
    return {QStringLiteral("--session"),
            QStringLiteral("--dest=org.freedesktop.FileManager1"),
            QStringLiteral("--type=method_call"),
            QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
            QStringLiteral("array:string:") + uri,
            QStringLiteral("string:")};
}

void FileReveal::setHandler(Handler h)
{
    handler() = std::move(h);
}

} // namespace platform
