#include "core/heap_policy.h"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>

#include <cstdlib>
#endif

namespace HeapPolicy {

void fixThresholds() {
#if defined(__GLIBC__)
    // Setting either one stops both from moving.
    mallopt(M_MMAP_THRESHOLD, kMapThreshold);
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
    mallopt(M_MXFAST, 0);
#endif
}

void giveBackThreadHeap(Heaps heaps) {
#if defined(__GLIBC__)
    // glibc shrinks a thread's heap to its last used block when a block of 64 KiB or more is
    // freed into it and the free end passes the trim threshold: lower the threshold for one such
    // block of this thread. Other threads that free a large block meanwhile shrink their heaps
    // too, which is as good.
    static std::mutex lowered;
    {
        const std::lock_guard<std::mutex> lock(lowered);
        mallopt(M_TRIM_THRESHOLD, 0);
        void *block = std::malloc(64 * 1024);
        // Read back so that the allocation is not left out.
        static void *volatile sink;
        sink = block;
        std::free(sink);
        mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
    }
    // The free pages inside every heap, and the end of the main one.
    if (heaps == Heaps::Every)
        malloc_trim(0);
#endif
}

} // namespace HeapPolicy
