#pragma once
// The C library allocator's settings for this program, set once at start-up.

namespace platform {

// Blocks of 256 KiB and more (a big mail's reply buffer and its parse) are
// mapped from the system and handed back when freed, instead of the
// allocator raising that limit after the first big mail and keeping such
// blocks in every worker thread's heap for the rest of the run.
void tuneAllocator();

} // namespace platform
