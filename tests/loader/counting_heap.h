// A counting heap for tests: the test executable wraps the platform's heap calls at link time
// (-Wl,--wrap), so every block the player allocates or releases passes through here.
#ifndef TESTS_LOADER_COUNTING_HEAP_H
#define TESTS_LOADER_COUNTING_HEAP_H

#include <cstddef>
#include <cstdint>

struct HeapCounts {
  int64_t allocations;     // successful allocations since the last reset
  int64_t liveBlocks;      // allocated and not yet released
  size_t liveBytes;
  size_t peakLiveBytes;
  size_t largestBlock;
};

void ResetHeapCounts();
HeapCounts CurrentHeapCounts();
// The allocation with this zero-based number (counted from the last reset) fails; -1 for none.
void FailAllocationNumber(int64_t number);

#endif
