/*
 * Wrapped versions of the player's zeroed-allocation and release calls count each block under one
 * mutex. Each block's size goes into a map so that a release can subtract it. One numbered attempt
 * can be made to fail without reaching the real allocator. A reset clears the counts, the map and
 * the failing number.
 */
#include "tests/loader/counting_heap.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>


// The linker sends the player's calls here and the originals to __real_*.
extern "C" void* __real__ZN2xm15HeapAllocZeroedEm(size_t bytes);
extern "C" void __real__ZN2xm11HeapReleaseEPv(void* block);

namespace {

std::mutex heapMutex;
HeapCounts counts;
int64_t attempts;
int64_t failingAttempt = -1;

std::unordered_map<void*, size_t>& BlockSizes() {
  static auto* sizes = new std::unordered_map<void*, size_t>();
  return *sizes;
}

}  // namespace

extern "C" void* __wrap__ZN2xm15HeapAllocZeroedEm(size_t bytes) {
  std::lock_guard<std::mutex> lock(heapMutex);
  // Every attempt gets a number, failed ones included: after a reset and FailAllocationNumber(2),
  // the third call returns null. With -1 no attempt matches, since numbering starts at 0 and only
  // grows.
  if (attempts++ == failingAttempt) return nullptr;
  void* block = __real__ZN2xm15HeapAllocZeroedEm(bytes);
  if (!block) return nullptr;
  BlockSizes()[block] = bytes;
  ++counts.allocations;
  ++counts.liveBlocks;
  counts.liveBytes += bytes;
  counts.peakLiveBytes = std::max(counts.peakLiveBytes, counts.liveBytes);
  counts.largestBlock = std::max(counts.largestBlock, bytes);
  return block;
}

extern "C" void __wrap__ZN2xm11HeapReleaseEPv(void* block) {
  {
    std::lock_guard<std::mutex> lock(heapMutex);
    auto found = BlockSizes().find(block);
    // Blocks not in the map, such as those allocated before the last reset, change no count but
    // are still passed on to the real release.
    if (found != BlockSizes().end()) {
      --counts.liveBlocks;
      counts.liveBytes -= found->second;
      BlockSizes().erase(found);
    }
  }
  // The real release runs after the lock has been dropped.
  __real__ZN2xm11HeapReleaseEPv(block);
}

void ResetHeapCounts() {
  std::lock_guard<std::mutex> lock(heapMutex);
  // Blocks allocated before the reset are forgotten: releasing them later changes no count.
  counts = HeapCounts{0, 0, 0, 0, 0};
  BlockSizes().clear();
  attempts = 0;
  failingAttempt = -1;
}

HeapCounts CurrentHeapCounts() {
  std::lock_guard<std::mutex> lock(heapMutex);
  return counts;
}

void FailAllocationNumber(int64_t number) {
  std::lock_guard<std::mutex> lock(heapMutex);
  failingAttempt = number;
}
