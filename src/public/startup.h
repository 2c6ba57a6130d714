#pragma once
// The steps of start-up that run before the windows exist.

#include <QString>

// Name of the single-instance lock.
extern const QString singleInstanceName;   // "Ta·vix"

// True when another instance holds the lock through all attempts.
// attempts and waitMs are the production values unless a test passes others.
bool checkProcessExist(int attempts = 6, int waitMs = 1000);

// Sets appDataPath and creates the folder layout below it. Returns why the
// data folder or its log folder cannot be used (not a folder, not
// writable), empty when they can.
QString checkAppDataFolders();

// Recursive folder copy. replaceExisting removes an existing target file
// first; without it an existing file is kept and skipped. Stops at the first
// entry that fails and returns false. A store's log and journal go along
// with their store and never beside a store that is kept.
bool copyDirectoryFiles(const QString& fromDir, const QString& toDir, bool replaceExisting);

// One-time migration from the installation folder when Common/needSync is set.
void syncInstallData();

// Creates "papers/" beside the program when missing.
void checkPapersPath();

// Two information lines about the system and the installed product.
void printInfo();

// Deletes the files directly inside "tmp" below appDataPath (not its
// folders). Only when the program really ends, after every worker has
// ended: a send or a draft upload may still read its file there.
void emptyTmpFolder();
