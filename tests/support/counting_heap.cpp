/*
 * Counts the player's library heap traffic and, outside sanitizer builds, every malloc-family
 * block in the process. The three wrapped entry points share counters under one mutex: allocations
 * pass through CountedAllocation, which may refuse a request as the test asked and records each
 * block's size. Releases subtract a block only if that size map knows it. Tests reset first, then
 * arm failures or read the counts. The process-wide count is a separate atomic fed by replacement
 * malloc-family functions that call glibc's internal ones.
 */
#include "tests/support/counting_heap.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <unordered_map>

// ---- the library's heap ---------------------------------------------------------------------

// The linker sends the player's calls here and the originals to __real_*.
extern "C" void* __real__ZN2xm15HeapAllocZeroedEm(size_t bytes);
extern "C" void* __real__ZN2xm17HeapAllocUnfilledEm(size_t bytes);
extern "C" void __real__ZN2xm11HeapReleaseEPv(void* block);

namespace {

std::mutex heapMutex;
HeapCounts counts;
int64_t attempts;
int64_t failingAttempt = -1;
size_t failingSize = 0;

std::unordered_map<void*, size_t>& BlockSizes() {
  // Allocated once and never deleted, so the map outlives static destruction and late releases in
  // the process still find it.
  static auto* sizes = new std::unordered_map<void*, size_t>();
  return *sizes;
}

// One library allocation through `allocate`, counted, or failed as the test asked.
void* CountedAllocation(size_t bytes, void* (*allocate)(size_t)) {
  std::lock_guard<std::mutex> lock(heapMutex);
  // The attempt number advances even for refused requests, so numbering covers every call since
  // the reset: after FailAllocationNumber(2) the third request returns null and later ones
  // proceed. A refused or failed request is neither counted nor recorded.
  if (attempts++ == failingAttempt || (failingSize != 0 && bytes == failingSize)) return nullptr;
  void* block = allocate(bytes);
  if (!block) return nullptr;
  BlockSizes()[block] = bytes;
  ++counts.allocations;
  ++counts.liveBlocks;
  counts.liveBytes += bytes;
  counts.peakLiveBytes = std::max(counts.peakLiveBytes, counts.liveBytes);
  counts.largestBlock = std::max(counts.largestBlock, bytes);
  return block;
}

}  // namespace

extern "C" void* __wrap__ZN2xm15HeapAllocZeroedEm(size_t bytes) {
  return CountedAllocation(bytes, __real__ZN2xm15HeapAllocZeroedEm);
}

extern "C" void* __wrap__ZN2xm17HeapAllocUnfilledEm(size_t bytes) {
  return CountedAllocation(bytes, __real__ZN2xm17HeapAllocUnfilledEm);
}

extern "C" void __wrap__ZN2xm11HeapReleaseEPv(void* block) {
  {
    std::lock_guard<std::mutex> lock(heapMutex);
    auto found = BlockSizes().find(block);
    if (found != BlockSizes().end()) {
      --counts.liveBlocks;
      counts.liveBytes -= found->second;
      BlockSizes().erase(found);
    }
  }
  // The real release runs after the lock is dropped; blocks the map does not know, such as those
  // allocated before a reset, are released without touching the counts.
  __real__ZN2xm11HeapReleaseEPv(block);
}

void ResetHeapCounts() {
  std::lock_guard<std::mutex> lock(heapMutex);
  counts = HeapCounts{0, 0, 0, 0, 0};
  // Forgetting the sizes means blocks allocated before the reset stay uncounted when released, so
  // liveBlocks and liveBytes only reflect blocks from after it.
  BlockSizes().clear();
  attempts = 0;
  failingAttempt = -1;
  failingSize = 0;
}

HeapCounts CurrentHeapCounts() {
  std::lock_guard<std::mutex> lock(heapMutex);
  return counts;
}

void FailAllocationNumber(int64_t number) {
  std::lock_guard<std::mutex> lock(heapMutex);
  failingAttempt = number;
}

void FailAllocationsOfSize(size_t bytes) {
  std::lock_guard<std::mutex> lock(heapMutex);
  failingSize = bytes;
}

// ---- the whole process ----------------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define XM_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define XM_SANITIZED_BUILD 1
#endif
#endif

#ifdef XM_SANITIZED_BUILD

bool ProcessAllocationCountingAvailable() { return false; }
uint64_t ProcessAllocationCount() { return 0; }

#else

namespace {

// Updated without a lock, since malloc runs on any thread and may be entered while heapMutex is
// held.
std::atomic<uint64_t> processAllocations{0};

void CountBlock(const void* block) {
  if (block) processAllocations.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

bool ProcessAllocationCountingAvailable() { return true; }
uint64_t ProcessAllocationCount() { return processAllocations.load(); }

// glibc's own entry points under the names it exports for this purpose.
extern "C" {
void* __libc_malloc(size_t bytes);
void* __libc_calloc(size_t count, size_t bytes);
void* __libc_realloc(void* block, size_t bytes);
void* __libc_memalign(size_t alignment, size_t bytes);
void __libc_free(void* block);

void* malloc(size_t bytes) {
  void* block = __libc_malloc(bytes);
  CountBlock(block);
  return block;
}

void* calloc(size_t count, size_t bytes) {
  void* block = __libc_calloc(count, bytes);
  CountBlock(block);
  return block;
}

void* realloc(void* block, size_t bytes) {
  void* moved = __libc_realloc(block, bytes);
  // Any non-null result counts as one block, whether realloc moved the block or resized it in
  // place.
  if (moved) processAllocations.fetch_add(1, std::memory_order_relaxed);
  return moved;
}

void* memalign(size_t alignment, size_t bytes) {
  void* block = __libc_memalign(alignment, bytes);
  CountBlock(block);
  return block;
}

// Routed through memalign so each aligned block is counted once; posix_memalign does the same and
// turns a null into ENOMEM.
void* aligned_alloc(size_t alignment, size_t bytes) { return memalign(alignment, bytes); }

int posix_memalign(void** result, size_t alignment, size_t bytes) {
  void* block = memalign(alignment, bytes);
  if (!block) return ENOMEM;
  *result = block;
  return 0;
}

// Releases are passed on uncounted: the count only grows.
void free(void* block) { __libc_free(block); }
}

#endif
