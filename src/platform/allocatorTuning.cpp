#include "platform/allocatorTuning.h"

#include <cstdlib>   // defines __GLIBC__ on glibc systems
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void tuneAllocator()
{
#if defined(__GLIBC__)
    // A fixed threshold also turns off glibc's dynamic one.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // Two arenas: with one per thread (the default allows eight per core)
    // every receive and parse thread keeps its own heap of freed pieces;
    // measured, two cost a receive no time and save it about 2 MiB.
    mallopt(M_ARENA_MAX, 2);
#endif
}

} // namespace platform
