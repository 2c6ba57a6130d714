/*
 * Picks a target path with a save dialog and copies a file to it. Both steps report through their
 * return values: an empty path means there is nothing to copy to, so a caller tests it before
 * starting the copy.
 */
#include "public/saveCopy.h"

#include "public/constants.h"
#include "public/dialogRunner.h"

#include <QByteArray>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>

QString saveStartFolder()
{
    const QString download = appDataPath.isEmpty() ? QString() : appDataPath + downloadFolderName;
    if (!download.isEmpty() && QFileInfo(download).isDir())
        return QDir(download).absolutePath();
    return QDir::homePath();
}

QString askSaveFilePath(QWidget* parent, const QString& caption, const QString& proposed, const QString& filter)
{
    const QString start = QDir::isAbsolutePath(proposed) ? proposed : QDir(saveStartFolder()).filePath(proposed);
    // While the dialog waits, its parent may be destroyed and delete it as a child. The QPointer
    // then turns null, which makes the result empty below and the delete harmless.
    QPointer<QFileDialog> dialog = new QFileDialog(parent, caption, start, filter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    const int result = DialogRunner::exec(dialog);
    const QString target = dialog && result == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString();
    delete dialog.data();
    return target;
}

bool copyFileReplacing(const QString& source, const QString& target, QString* error)
{
    auto fail = [error](const QFileDevice& device) {
        if (error)
            *error = device.errorString();
        return false;
    };
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(in);
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return fail(out);
    QByteArray chunk;
    // Reads 64 KiB at a time. An empty chunk means either the end of the file or a read error, so
    // in.error() has to be asked after the loop.
    while (!(chunk = in.read(1 << 16)).isEmpty()) {
        if (out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            return fail(out);
        }
    }
    if (in.error() != QFile::NoError) {
        out.cancelWriting();
        return fail(in);
    }
    // Only commit() puts the new content in the target's place; until then an existing target is
    // untouched.
    return out.commit() || fail(out);
}
