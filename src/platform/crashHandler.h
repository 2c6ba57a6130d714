#pragma once
#include <QString>

#include <csignal>

// Last-chance handler for fatal signals (segmentation fault, bus error,
// illegal instruction, arithmetic fault, abort): writes a dump file that
// says what happened, the signal and a backtrace, then lets the process end.
// Only async-signal-safe calls run in the handler; it takes no lock.
void ApplicationCrashHandler(int sig, siginfo_t* info, void* ucontext);

// Installs ApplicationCrashHandler for the fatal signals (once).
void installApplicationCrashHandler();

// Where dumps go: "<appDataPath>/dmp/yyyy-MM-dd_hh-mm-ss.dmp" by default, or
// into the folder last given to QBreakpadHandler::setDumpPath.
class QBreakpadHandler
{
public:
    static QBreakpadHandler* instance();   // created on first use, lives until exit

    // Dumps of crashes after this call go into this folder (created when
    // missing at crash time).
    void setDumpPath(const QString& folder);
    QString dumpPath() const;

private:
    QBreakpadHandler() = default;
};

// Sets the default folder from appDataPath ("<appDataPath>/dmp"); called once
// appDataPath is known.
void setCrashDumpBaseFolder(const QString& appData);

// "%1/dmp/%2" with the data folder and today's date.
QString dumpFolderOfToday(const QString& appData);
