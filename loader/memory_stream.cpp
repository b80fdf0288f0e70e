/*
 * Serves a MemorySource as a stream: open hands back the source itself as the handle, reads and
 * seeks move its position, and close has nothing to free.
 */
#include "loader/memory_stream.h"

#include <cstring>

namespace xm {

namespace {

MemorySource* Of(void* handle) { return static_cast<MemorySource*>(handle); }

void* MemorySourceOpen(void* source) { return source; }

void MemorySourceClose(void*) {}

int32_t MemorySourceRead(uint8_t* destination, int32_t count, void* handle) {
  MemorySource* memory = Of(handle);
  const int32_t left = memory->size - memory->position;
  // A negative count copies nothing, and a count past the end is cut: size 10, position 8, count 5
  // copies 2.
  const int32_t copied = count < 0 ? 0 : count < left ? count : left;
  if (copied > 0) std::memcpy(destination, memory->data + memory->position, static_cast<size_t>(copied));
  memory->position += copied;
  return copied;
}

void MemorySourceSeek(void* handle, int32_t offset, int32_t whence) {
  MemorySource* memory = Of(handle);
  // Any whence other than 0, 1 or 2 leaves the position unchanged; 64-bit arithmetic keeps base
  // plus offset from overflowing.
  int64_t base = whence == 0 ? 0 : whence == 1 ? memory->position : whence == 2 ? memory->size : -1;
  if (base < 0) return;
  int64_t position = base + offset;
  // Clamps into 0 .. size: size 100, whence 2, offset 50 gives 150, then 100.
  if (position < 0) position = 0;
  if (position > memory->size) position = memory->size;
  memory->position = static_cast<int32_t>(position);
}

int32_t MemorySourceTell(void* handle) { return Of(handle)->position; }

const StreamCallbacks memoryStreamCallbacks = {MemorySourceOpen, MemorySourceClose, MemorySourceRead,
                                               MemorySourceSeek, MemorySourceTell};

}  // namespace

const StreamCallbacks* MemoryStreamCallbacks() { return &memoryStreamCallbacks; }

}  // namespace xm
