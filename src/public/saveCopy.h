#pragma once
// "Save a copy as": where the user wants the copy, and the copy itself.

#include <QString>

class QWidget;

// Where save dialogs start: the Download folder of the data folder, or the
// user's home folder when there is none; never the working folder.
QString saveStartFolder();

// Asks for the target of a copy in a save dialog run through DialogRunner.
// A proposed bare name starts in saveStartFolder(). Empty when the user
// cancels, or when the dialog went away with its parent while it waited.
QString askSaveFilePath(QWidget* parent, const QString& caption, const QString& proposed, const QString& filter);

// Copies source to target through a file beside the target that replaces it
// only once the whole copy is written: a failed copy never destroys a file
// the user chose to replace. `error`, when given, gets the reason of a failure.
bool copyFileReplacing(const QString& source, const QString& target, QString* error = nullptr);
