#pragma once

namespace tallimor {

// Every bill rewrites texts of a few hundred kilobytes (the offline queue, the
// order cache). The C library hands blocks that large out as fresh mappings
// and gives the heap's top back after each free, so every bill paid page
// faults and cache flushes for memory it held a moment before. Keeping such
// blocks on the heap costs a few megabytes of address space at most.
void keepLargeBlocksOnTheHeap();

}  // namespace tallimor
