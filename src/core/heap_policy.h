#pragma once

// When the C library's heap gives freed memory back to the system.
//
// By default glibc moves its thresholds as the program runs: once a block it had mapped on its
// own (over 128 KiB at first) is freed, blocks up to that size come from the heap, and the heap
// keeps up to twice that size free at its end. Each thread that allocates has a heap of its
// own, and malloc_trim gives back the free pages inside every heap but never the free end of a
// thread's heap: after a few large loads (the history's years of records) every thread that had
// built or counted one held the largest load's size resident for good.
//
// So the thresholds are fixed from the start at the values they reach after the first large load
// (large blocks come from the heap and nothing is given back while work goes on: a run of loads
// reuses the same pages), and a thread that has done such work gives its heap back once it is
// quiet (giveBackThreadHeap).
//
// Freed small blocks are not kept aside for a later merge (no "fast bins"): they merge at once.
// Kept aside, they piled up over a run of large loads, and the next large request or free merged
// all of them while it held that heap; the UI thread, freeing into the same heap, waited 10 to
// 15 ms in a frame.

namespace HeapPolicy {

// Blocks below this come from the heap (glibc's largest moving value).
inline constexpr int kMapThreshold = 32 * 1024 * 1024;
// While work goes on, a heap keeps up to this much free at its end.
inline constexpr int kTrimThreshold = 64 * 1024 * 1024;

// Call it at the start of main, before any other thread runs. Does nothing off glibc.
void fixThresholds();

enum class Heaps {
    // The free end of the calling thread's heap, and the free pages of every heap.
    Every,
    // Only the free end of the calling thread's heap, after merging its freed blocks.
    OwnOnly,
};

// Gives back what `heaps` says. Call it on a thread that built or freed large data, once that
// work has gone quiet: it takes a few milliseconds over a large heap, and the next large
// allocation faults its pages in again. Every holds each heap in turn while it returns that
// heap's free pages, so a thread that frees into one of them meanwhile (the UI thread into its
// own) waits that long.
void giveBackThreadHeap(Heaps heaps = Heaps::Every);

} // namespace HeapPolicy
