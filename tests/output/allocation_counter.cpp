/*
 * Replaces malloc, calloc, realloc, free and the aligned allocators with versions that forward to
 * glibc's __libc_ entry points and keep two relaxed atomic tallies: blocks handed out and blocks
 * still live. A size set through FailAllocationsOfSize makes every request of exactly that many
 * bytes return null before the allocator is reached, so a test can make one chosen buffer fail.
 * When an address or thread sanitizer is detected, that runtime owns these symbols, so only stubs
 * are built: they report counting as unavailable, return zero and ignore the failing size.
 */
#include "tests/output/allocation_counter.h"

#include <atomic>
#include <cerrno>


#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define XM_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define XM_SANITIZED_BUILD 1
#endif
#endif

#ifdef XM_SANITIZED_BUILD

bool AllocationCountingAvailable() { return false; }
void FailAllocationsOfSize(size_t) {}
uint64_t AllocationCount() { return 0; }
int64_t LiveBlockCount() { return 0; }

#else

namespace {
// Relaxed increments suffice: the tallies are plain counts and order no other memory.
std::atomic<uint64_t> allocations{0};
std::atomic<int64_t> liveBlocks{0};
std::atomic<size_t> failingSize{0};

bool Fails(size_t bytes) {
  size_t failing = failingSize.load(std::memory_order_relaxed);
  // Zero means no failing size, so a zero-byte request never fails.
  return failing != 0 && bytes == failing;
}
void CountAllocation(const void* block) {
  // A null block from the allocator is not counted.
  if (!block) return;
  allocations.fetch_add(1, std::memory_order_relaxed);
  liveBlocks.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

bool AllocationCountingAvailable() { return true; }
void FailAllocationsOfSize(size_t bytes) { failingSize.store(bytes); }
uint64_t AllocationCount() { return allocations.load(); }
int64_t LiveBlockCount() { return liveBlocks.load(); }

extern "C" {
// The allocator's own entry points, reached directly so that the replacements below do not call
// themselves.
void* __libc_malloc(size_t bytes);
void* __libc_calloc(size_t count, size_t bytes);
void* __libc_realloc(void* block, size_t bytes);
void* __libc_memalign(size_t alignment, size_t bytes);
void __libc_free(void* block);

void* malloc(size_t bytes) {
  if (Fails(bytes)) return nullptr;
  void* block = __libc_malloc(bytes);
  CountAllocation(block);
  return block;
}

void* calloc(size_t count, size_t bytes) {
  if (Fails(count * bytes)) return nullptr;
  void* block = __libc_calloc(count, bytes);
  CountAllocation(block);
  return block;
}

void* realloc(void* block, size_t bytes) {
  if (Fails(bytes)) return nullptr;
  void* moved = __libc_realloc(block, bytes);
  // A null block makes realloc act as malloc; with a zero size, a null result means the old block
  // was freed, so one fewer is live; a moved block counts as handed out while the live count stays
  // the same.
  if (!block) {
    CountAllocation(moved);
  } else if (bytes == 0 && !moved) {
    liveBlocks.fetch_sub(1, std::memory_order_relaxed);
  } else if (moved) {
    allocations.fetch_add(1, std::memory_order_relaxed);
  }
  return moved;
}

void* memalign(size_t alignment, size_t bytes) {
  if (Fails(bytes)) return nullptr;
  void* block = __libc_memalign(alignment, bytes);
  CountAllocation(block);
  return block;
}

// Forwarding to memalign counts the block once and applies the failing size.
void* aligned_alloc(size_t alignment, size_t bytes) { return memalign(alignment, bytes); }

int posix_memalign(void** result, size_t alignment, size_t bytes) {
  void* block = memalign(alignment, bytes);
  // On failure *result is left untouched.
  if (!block) return ENOMEM;
  *result = block;
  return 0;
}

void free(void* block) {
  // Freeing null changes no count, so the live tally stays balanced.
  if (!block) return;
  liveBlocks.fetch_sub(1, std::memory_order_relaxed);
  __libc_free(block);
}
}

#endif
