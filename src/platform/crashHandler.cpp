/*
 * Writes a small text dump when a fatal signal strikes, then lets that signal end the process.
 * Normal code does beforehand what a signal handler may not do: it encodes the folder path, works
 * out the UTC offset and publishes both. The handler reads them without a lock and builds the file
 * name and text in stack buffers. It may be installed before a folder is known; a crash until then
 * leaves no dump but still ends the process by its signal.
 */
#include "platform/crashHandler.h"


#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QMutex>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folder paths are prepared in normal code and published through an atomic
// index, so the handler only reads finished buffers.
constexpr size_t kPathMax = 4096;
char g_dirs[2][kPathMax];
std::atomic<int> g_current{-1};
QMutex g_setMutex;   // serialises writers only; the handler never takes it
QString g_dumpPathText;
std::atomic<long> g_utcOffset{0};
std::atomic<bool> g_installed{false};
char g_altStack[64 * 1024];

// Fills the buffer that is not published and only then switches the index, so a crash during the
// copy still finds the previous complete path. The index goes from -1 to 0, then 1, then 0 again.
// A path longer than 4095 bytes is cut. Takes g_setMutex itself, so callers must have released it.
void publishDir(const QByteArray& dir)
{
    QMutexLocker lock(&g_setMutex);
    const int next = g_current.load() == 0 ? 1 : 0;
    const size_t n = std::min(size_t(dir.size()), kPathMax - 1);
    std::memcpy(g_dirs[next], dir.constData(), n);
    g_dirs[next][n] = '\0';
    g_current.store(next);
    // localtime_r() is not async-signal-safe, so the offset is worked out here and the handler
    // only adds it to time().
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    g_utcOffset.store(local.tm_gmtoff);
}

// Small async-signal-safe text helpers.
size_t append(char* buf, size_t pos, size_t cap, const char* s)
{
    while (*s && pos + 1 < cap)
        buf[pos++] = *s++;
    buf[pos] = '\0';
    return pos;
}

// Digits come out lowest first and are copied back in reverse: 7 in base 10 with width 2 is held
// as "7", padded to "70" and written as "07". Zero still gives one digit.
size_t appendNum(char* buf, size_t pos, size_t cap, unsigned long long v, int base, int width)
{
    char tmp[32];
    int n = 0;
    do {
        const int d = int(v % unsigned(base));
        tmp[n++] = char(d < 10 ? '0' + d : 'a' + d - 10);
        v /= unsigned(base);
    } while (v && n < 31);
    while (n < width && n < 31)
        tmp[n++] = '0';
    while (n > 0 && pos + 1 < cap)
        buf[pos++] = tmp[--n];
    buf[pos] = '\0';
    return pos;
}

// A write may take only part of the text, so the loop goes on from there. An interrupted write is
// repeated; another failure ends the attempt quietly.
void writeAll(int fd, const char* s, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, s, n);
        if (w <= 0) {
            if (w < 0 && errno == EINTR)
                continue;
            return;
        }
        s += w;
        n -= size_t(w);
    }
}

void writeStr(int fd, const char* s) { writeAll(fd, s, std::strlen(s)); }

// Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
void civilFromDays(long long z, int& y, unsigned& m, unsigned& d)
{
    // Years are counted from March here, so a leap day falls at their end. Day 0 becomes 719468:
    // era 4, doe 135080, yoe 369, doy 306, mp 10. That gives day 1, month 1 and year 1969, raised
    // to 1970 because January belongs to the next calendar year.
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = (long long)yoe + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = int(yy + (m <= 2));
}

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

} // namespace

void ApplicationCrashHandler(int sig, siginfo_t* info, void* /*ucontext*/)
{
    const int idx = g_current.load();
    if (idx >= 0) {
        char path[kPathMax + 64];
        size_t p = append(path, 0, sizeof path, g_dirs[idx]);
        ::mkdir(path, 0700);   // the parent "dmp" is made when the folder is set

        const long long t = (long long)time(nullptr) + g_utcOffset.load();
        long long days = t / 86400;
        long long secs = t % 86400;
        // Division rounds toward zero, so a time before 1970 needs this step: -3600 gives day 0
        // and -3600 seconds, turned into day -1 and 82800.
        if (secs < 0) { secs += 86400; --days; }
        int y; unsigned mo, d;
        civilFromDays(days, y, mo, d);
        p = append(path, p, sizeof path, "/");
        p = appendNum(path, p, sizeof path, (unsigned long long)y, 10, 4);
        p = append(path, p, sizeof path, "-");
        p = appendNum(path, p, sizeof path, mo, 10, 2);
        p = append(path, p, sizeof path, "-");
        p = appendNum(path, p, sizeof path, d, 10, 2);
        p = append(path, p, sizeof path, "_");
        p = appendNum(path, p, sizeof path, (unsigned long long)(secs / 3600), 10, 2);
        p = append(path, p, sizeof path, "-");
        p = appendNum(path, p, sizeof path, (unsigned long long)(secs / 60 % 60), 10, 2);
        p = append(path, p, sizeof path, "-");
        p = appendNum(path, p, sizeof path, (unsigned long long)(secs % 60), 10, 2);
        append(path, p, sizeof path, ".dmp");

        const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            char line[256];
            size_t q = append(line, 0, sizeof line, "Tavix crash dump\nerrCode: ");
            q = append(line, q, sizeof line, signalName(sig));
            q = append(line, q, sizeof line, " (");
            q = appendNum(line, q, sizeof line, (unsigned long long)sig, 10, 1);
            q = append(line, q, sizeof line, ")\nerrAddr: ");
            q = appendNum(line, q, sizeof line, (unsigned long long)(uintptr_t)(info ? info->si_addr : nullptr), 16, 1);
            q = append(line, q, sizeof line, "\nerrFlag: ");
            q = appendNum(line, q, sizeof line, (unsigned long long)(unsigned)(info ? info->si_code : 0), 16, 1);
            q = append(line, q, sizeof line, "\npid: ");
            q = appendNum(line, q, sizeof line, (unsigned long long)getpid(), 10, 1);
            append(line, q, sizeof line, "\nbacktrace:\n");
            writeStr(fd, line);
            void* frames[64];
            const int n = backtrace(frames, 64);
            backtrace_symbols_fd(frames, n, fd);
            ::close(fd);
        }
    }
    // Let the default action end the process, so the parent sees the signal.
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigaction(sig, &dfl, nullptr);
    // The signal is blocked while its handler runs, so the raised one stays pending and takes the
    // default action when the handler returns.
    raise(sig);
}

void installApplicationCrashHandler()
{
    if (g_installed.exchange(true))
        return;
    // backtrace() loads its unwinder on first use; do that now, not in the handler.
    void* warm[2];
    backtrace(warm, 2);

    stack_t ss;
    std::memset(&ss, 0, sizeof ss);
    // After a stack overflow the normal stack has no room for a handler; SA_ONSTACK below moves it
    // to this one. The registration counts for the calling thread.
    ss.ss_sp = g_altStack;
    ss.ss_size = sizeof g_altStack;
    sigaltstack(&ss, nullptr);

    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = ApplicationCrashHandler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int s : kSignals)
        sigaction(s, &sa, nullptr);
}

void setCrashDumpBaseFolder(const QString& appData)
{
    if (appData.isEmpty())
        return;
    const QString dir = appData + QStringLiteral("/dmp");
    QDir().mkpath(dir);
    QMutexLocker lock(&g_setMutex);
    // Only setDumpPath() fills this text, so it also tells whether a folder was chosen explicitly.
    if (!g_dumpPathText.isEmpty())
        return;   // a kit folder was set already; keep it
    // publishDir() locks the same non-recursive mutex; still holding it would deadlock.
    lock.unlock();
    publishDir(QFile::encodeName(dir));
}

QBreakpadHandler* QBreakpadHandler::instance()
{
    static QBreakpadHandler handler;
    return &handler;
}

void QBreakpadHandler::setDumpPath(const QString& folder)
{
    if (folder.isEmpty())
        return;
    // The parent must exist; the day's folder itself is made at crash time.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    {
        QMutexLocker lock(&g_setMutex);
        g_dumpPathText = folder;
    }
    publishDir(QFile::encodeName(folder));
}

// Empty while just the default folder is in use, which setCrashDumpBaseFolder() publishes without
// storing it here.
QString QBreakpadHandler::dumpPath() const
{
    QMutexLocker lock(&g_setMutex);
    return g_dumpPathText;
}

QString dumpFolderOfToday(const QString& appData)
{
    return QStringLiteral("%1/dmp/%2").arg(appData, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
}
