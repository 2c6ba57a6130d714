#pragma once
// Memory figures of the running benchmark, from /proc (Linux).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace bench {

// A "Key:" line of /proc/self/status in KiB (VmRSS:, VmHWM:), -1 when absent.
inline long statusKiB(const char* key)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long value = -1;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0)
            value = std::strtol(line + n, nullptr, 10);
    std::fclose(f);
    return value;
}

// Resets the peak resident size (VmHWM) to the current one.
inline void resetPeak()
{
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// With TAVIX_BENCH_ARENAS=N, glibc may use N malloc arenas instead of what
// the program sets: the same build measured both ways.
inline void overrideArenas()
{
#if defined(__GLIBC__)
    if (const char* n = std::getenv("TAVIX_BENCH_ARENAS"))
        if (std::atoi(n) > 0)
            mallopt(M_ARENA_MAX, std::atoi(n));
#endif
}

// With TAVIX_BENCH_SMAPS=FOLDER, copies /proc/self/smaps to
// FOLDER/<pid>-<stage>.smaps: where the resident size of a run lies.
inline void dumpMappings(const char* stage)
{
    const char* folder = std::getenv("TAVIX_BENCH_SMAPS");
    if (!folder || !*folder)
        return;
    char path[512];
    std::snprintf(path, sizeof path, "%s/%ld-%s.smaps", folder, long(getpid()), stage);
    FILE* in = std::fopen("/proc/self/smaps", "r");
    FILE* out = std::fopen(path, "w");
    char buffer[65536];
    size_t n = 0;
    while (in && out && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        std::fwrite(buffer, 1, n, out);
    if (in)
        std::fclose(in);
    if (out)
        std::fclose(out);
}

} // namespace bench
