// Counting heaps for tests, at two depths.
//
// The library's heap: every HeapAllocZeroed, HeapAllocUnfilled and HeapRelease of the player passes through here
// (the test executable wraps them at link time: xm_count_heap() in tests/CMakeLists.txt). Tests
// count blocks and bytes and make a chosen allocation fail.
//
// The whole process: malloc and its relatives are stood in for here as well, so a test can show
// that nothing at all is allocated while something runs. Not in sanitizer builds, whose
// runtimes own those functions.
#ifndef TESTS_SUPPORT_COUNTING_HEAP_H
#define TESTS_SUPPORT_COUNTING_HEAP_H

#include <cstddef>
#include <cstdint>

struct HeapCounts {
  int64_t allocations;  // successful allocations since the last reset
  int64_t liveBlocks;   // allocated since the last reset and not yet released
  size_t liveBytes;
  size_t peakLiveBytes;
  size_t largestBlock;
};

// Forgets everything counted so far (blocks allocated before stay uncounted when released) and
// every failure asked for.
void ResetHeapCounts();
HeapCounts CurrentHeapCounts();
// The library allocation with this zero-based number (counted from the last reset) fails; -1:
// none.
void FailAllocationNumber(int64_t number);
// Every library allocation of exactly `bytes` bytes fails; 0 ends that.
void FailAllocationsOfSize(size_t bytes);

// Whole-process counting: false in sanitizer builds (the count then stays 0).
bool ProcessAllocationCountingAvailable();
// Blocks handed out by malloc and its relatives so far, on any thread.
uint64_t ProcessAllocationCount();

#endif
