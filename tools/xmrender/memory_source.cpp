/*
 * Serves a song held in a MemorySource to the player's stream callbacks.
 * InstallMemorySourceCallbacks registers five functions that all treat their handle as a
 * MemorySource, so the open callback must be given one, and opening rewinds it to the start. Reads
 * and seeks move one shared position, which stays between 0 and the byte count.
 */
#include "tools/xmrender/memory_source.h"

#include <cstring>

#include "xm_player.h"

using namespace xm;

namespace {

void* OpenSource(void* source) {
  auto* memory = static_cast<MemorySource*>(source);
  if (memory) memory->position = 0;
  return memory;
}

void CloseSource(void*) {}

int32_t ReadSource(uint8_t* destination, int32_t count, void* handle) {
  auto* memory = static_cast<MemorySource*>(handle);
  int64_t left = static_cast<int64_t>(memory->bytes.size()) - memory->position;
  // Reads are cut short at the end: 10 bytes asked for at position 95 of 100 copy 5, and at the
  // end nothing is copied and 0 is returned.
  int64_t n = count < left ? count : left;
  if (n <= 0) return 0;
  std::memcpy(destination, memory->bytes.data() + memory->position, static_cast<size_t>(n));
  memory->position += n;
  return static_cast<int32_t>(n);
}

void SeekSource(void* handle, int32_t offset, int32_t whence) {
  auto* memory = static_cast<MemorySource*>(handle);
  int64_t size = static_cast<int64_t>(memory->bytes.size());
  int64_t position = memory->position;
  if (whence == 0) position = offset;
  if (whence == 1) position += offset;
  if (whence == 2) position = size + offset;
  // A seek before the start stops at 0 and a seek past the end stops at the size, so ReadSource
  // never indexes outside the bytes.
  memory->position = position < 0 ? 0 : position > size ? size : position;
}

int32_t TellSource(void* handle) { return static_cast<int32_t>(static_cast<MemorySource*>(handle)->position); }

}  // namespace

void InstallMemorySourceCallbacks() { XmSetStreamCallbacks(OpenSource, CloseSource, ReadSource, SeekSource, TellSource); }
