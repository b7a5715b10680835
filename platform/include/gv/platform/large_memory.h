// Memory for large buffers (pixels, cells): from 2 MB on, a mapping of its
// own with transparent huge pages asked for and (unless the caller fills it
// on several threads) the pages populated at once, so a reader filling the
// buffer is not slowed by a page fault per 4 KB, and the memory goes back
// to the system when it is released. Smaller
// buffers, and every buffer under the address sanitizer (whose checks need
// its own heap), come from operator new.
#pragma once

#include <cstddef>

#include "gv/platform/types.h"

namespace gv::platform {

// nullptr when the memory cannot be had. prefault false leaves a mapping's
// pages to be faulted in by whoever writes them first: threads that fill
// their own parts of a buffer then take the faults in parallel, where
// populating them at once would cost the calling thread alone.
GV_PLATFORM_API void* allocateLarge(std::size_t bytes, bool prefault = true) noexcept;
// Releases what allocateLarge(bytes) gave.
GV_PLATFORM_API void releaseLarge(void* block, std::size_t bytes) noexcept;

}  // namespace gv::platform
