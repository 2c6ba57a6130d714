#pragma once
// Memory figures of the running benchmark, from /proc (Linux).

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

} // namespace bench
