/*
 * A counting heap for tests: each allocation attempt is counted, live blocks are tracked, and
 * refuseHeapAllocations makes every allocation fail.
 */
#include "tests/app/counting_heap.h"

#include <cstdlib>

#include "platform/system.h"

int32_t liveHeapBlocks;
int32_t heapAllocations;
bool refuseHeapAllocations;

namespace xm {

void* HeapAllocZeroed(size_t bytes) {
  ++heapAllocations;
  if (refuseHeapAllocations) return nullptr;
  // A zero-byte request still gets a one-byte block, so calloc never returns null for a successful
  // zero-size request.
  void* block = std::calloc(1, bytes ? bytes : 1);
  if (block) ++liveHeapBlocks;
  return block;
}

void HeapRelease(void* block) {
  if (!block) return;
  --liveHeapBlocks;
  std::free(block);
}

}  // namespace xm
