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
#endif
}

} // namespace platform
