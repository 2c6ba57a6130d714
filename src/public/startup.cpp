/*
 * Prepares the program's surroundings before its windows open: the single-instance lock, the data
 * folder with its subfolders, and files taken over from the installation. checkAppDataFolders sets
 * the global appDataPath, which syncInstallData, printInfo and emptyTmpFolder read, so it has to
 * run before them. checkProcessExist does not depend on that path. copyDirectoryFiles does the
 * copying both for a missing template folder and for the migration.
 */
#include "public/startup.h"

#include "platform/desktopEnv.h"
#include "platform/singleInstance.h"
#include "public/constants.h"
#include "public/installPaths.h"
#include "public/operateDB.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <QtDebug>

const QString singleInstanceName = QString::fromUtf8("Ta\u00b7vix");

// Tries to take the lock up to `attempts` times and returns false as soon as it succeeds. After
// each attempt that finds another holder it waits waitMs, the last one included, so with the
// defaults a lock that stays held costs about 6 x 1000 ms before true comes back.
bool checkProcessExist(int attempts, int waitMs)
{
    bool foundPresent = false;
    for (int i = 0; i < attempts; ++i) {
        const platform::NamedMutex::Result r = platform::NamedMutex::tryCreate(singleInstanceName);
        if (r == platform::NamedMutex::Created)
            return false;
        // A failed call does not tell whether another instance runs, so it neither counts as one
        // nor waits. If every attempt fails, the result is false and the caller sees no other
        // instance.
        if (r == platform::NamedMutex::Failed)
            continue;
        foundPresent = true;
        qDebug() << "Only one instance can be run at a time!";
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < waitMs)
            QThread::msleep(10);
    }
    return foundPresent;
}

// Returns at the first problem, leaving the later steps undone; appDataPath stays set even then.
QString checkAppDataFolders()
{
    appDataPath = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir dir;
    if (!dir.exists(appDataPath))
        dir.mkpath(appDataPath);
    // QDir::exists() is also true for a plain file of that name, so only isDir() shows that the
    // folder is really there. This also catches a failed mkpath.
    if (!QFileInfo(appDataPath).isDir())
        return QStringLiteral("the data folder %1 cannot be made (is it a file?)").arg(appDataPath);
    for (const char* sub : {"Accounts", "Download", "eml", "tmp", "log"}) {
        const QString path = appDataPath + QLatin1Char('/') + QLatin1String(sub);
        if (!dir.exists(path))
            dir.mkdir(path);
        if (!QFileInfo(path).isDir())
            return QStringLiteral("the folder %1 cannot be made (is it a file?)").arg(path);
    }
    // A folder that exists can still refuse writes (a read-only mount).
    for (const char* sub : {"", "/log"}) {
        QFile probe(appDataPath + QLatin1String(sub) + QStringLiteral("/.write-test"));
        // QFile buffers what it writes, so write() can succeed although nothing reached the
        // system; flush() brings such an error out.
        const bool written = probe.open(QIODevice::WriteOnly | QIODevice::Truncate) && probe.write("x", 1) == 1
                             && probe.flush();
        // Taken before close() and remove(), which would reset or replace the error.
        const QString error = probe.errorString();
        probe.close();
        probe.remove();
        if (!written)
            return QStringLiteral("the folder %1 cannot be written: %2")
                .arg(QFileInfo(probe.fileName()).absolutePath(), error);
    }
    const QString templateDir = appDataPath + QStringLiteral("/template");
    if (!dir.exists(templateDir))
        copyDirectoryFiles(installPath(QStringLiteral("template")), templateDir, true);
    platform::setHiddenSystemAttributes(appDataPath + downloadFolderName);
    platform::setHiddenSystemAttributes(appDataPath + QStringLiteral("/eml"));
    checkPapersPath();
    return QString();
}

// Merges fromDir into toDir: entries found only in the target stay. The folder above toDir must
// exist, because mkdir makes one level only. A missing or empty source gives an empty target
// folder and true.
bool copyDirectoryFiles(const QString& fromDir, const QString& toDir, bool replaceExisting)
{
    const QDir source(fromDir);
    QDir target(toDir);
    if (!target.exists()) {
        if (!target.mkdir(target.absolutePath()))
            return false;
    }
    const QFileInfoList entries = source.entryInfoList(QDir::NoFilter, QDir::Name | QDir::IgnoreCase);
    // A store's side files travel with it: its newest rows may be in its
    // log, and a log laid beside another store would be replayed into it.
    auto isSideFile = [&](const QString& name) {
        // An empty path yields the bare suffixes. A name such as "a-shm" counts as a side file
        // only if "a" exists in the source or the target; otherwise it is copied like an ordinary
        // file.
        for (const QString& suffix : operateDB::storeSideFiles(QString())) {
            if (name.size() > suffix.size() && name.endsWith(suffix)) {
                const QString base = name.left(name.size() - suffix.size());
                if (source.exists(base) || target.exists(base))
                    return true;
            }
        }
        return false;
    };
    for (const QFileInfo& entry : entries) {
        // Entering "." would make the recursion copy the same folder again without end, and ".."
        // would leave the source folder.
        if (entry.fileName() == QLatin1String(".") || entry.fileName() == QLatin1String(".."))
            continue;
        const QString targetPath = target.filePath(entry.fileName());
        if (entry.isDir()) {
            if (!copyDirectoryFiles(entry.filePath(), targetPath, replaceExisting))
                return false;
        } else if (!isSideFile(entry.fileName())) {
            if (QFileInfo::exists(targetPath)) {
                // Without replacing, an existing file is the user's and stays;
                // the rest of the folder is still copied.
                if (!replaceExisting)
                    continue;
                // QFile::copy refuses to overwrite, so the old file has to go first.
                QFile::remove(targetPath);
            }
            // Whatever the target had beside it belonged to the old file.
            for (const QString& side : operateDB::storeSideFiles(targetPath))
                QFile::remove(side);
            if (!QFile::copy(entry.filePath(), targetPath))
                return false;
            // The log index (-shm) is rebuilt from the log on the next open.
            const QStringList sources = operateDB::storeSideFiles(entry.filePath());
            // Both lists come from the same function, so equal indexes mean the same kind of side
            // file.
            const QStringList targets = operateDB::storeSideFiles(targetPath);
            for (int i = 0; i < sources.size(); ++i) {
                if (sources.at(i).endsWith(QLatin1String("-shm")) || !QFileInfo(sources.at(i)).isFile())
                    continue;
                if (!QFile::copy(sources.at(i), targets.at(i)))
                    return false;
            }
        }
    }
    return true;
}

// Does nothing unless the flag is set; a missing config.ini or key reads as false. Files already
// under Accounts are kept, while templates are replaced by the installed ones.
void syncInstallData()
{
    QSettings config(appDataPath + QStringLiteral("/config.ini"), QSettings::IniFormat);
    if (!config.value(QStringLiteral("Common/needSync"), false).toBool())
        return;
    copyDirectoryFiles(installPath(QStringLiteral("Accounts")), appDataPath + QStringLiteral("/Accounts"), false);
    copyDirectoryFiles(installPath(QStringLiteral("template")), appDataPath + QStringLiteral("/template"), true);
    // QFile::copy fails when the target exists, so a file already in the data folder is kept.
    QFile::copy(installPath(loginAccountFileName), appDataPath + QLatin1Char('/') + loginAccountFileName);
}

// Works on the installation folder, not on appDataPath. A failure is only logged and does not make
// checkAppDataFolders report an error.
void checkPapersPath()
{
    const QString papers = installPath(QStringLiteral("papers"));
    if (!QDir(papers).exists() && !QDir().mkpath(papers))
        qDebug() << "mkdir error.";
}

void printInfo()
{
    qDebug() << "system info,Type:" << QSysInfo::productType() << ",Version:" << QSysInfo::productVersion()
             << ",Cpu:" << QSysInfo::currentCpuArchitecture();
    QSettings config(appDataPath + QStringLiteral("/config.ini"), QSettings::IniFormat);
    qDebug() << "app info,product:" << config.value(QStringLiteral("CheckVersion/Product")).toString()
             << ",version:" << config.value(QStringLiteral("CheckVersion/Version")).toString();
}

void emptyTmpFolder()
{
    // Without a data folder the path would be the system's "/tmp" (or one
    // relative to the working directory): never empty anything then.
    if (appDataPath.isEmpty() || !QDir::isAbsolutePath(appDataPath)) {
        qWarning() << "tmp not emptied: no data folder is set";
        return;
    }
    QDir tmp(appDataPath + QStringLiteral("/tmp"));
    if (!tmp.exists())
        return;
    // Without QDir::Dirs in the filter, subfolders and their contents stay. A file that cannot be
    // removed is logged and the loop goes on.
    for (const QString& name : tmp.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!tmp.remove(name))
            qDebug() << "tmp file not removed:" << tmp.filePath(name);
    }
}
