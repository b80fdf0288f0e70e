/*
 * Serves the embedded song to the module loader as a stream over one global record, memStream.
 * MemOpen points it at the embedded bytes, MemRead copies from the current position and advances
 * it, MemSeek moves it within [0, size], and MemTell reports it. Every handle argument is ignored.
 */
#include "app/mem_stream.h"

#include <cstring>

#include "app/embedded_song.h"

namespace xm {

MemStream memStream;

void* MemOpen(void*) {
  // Opening again does not rewind: the loader seeks to 0 first.
  memStream.size = embeddedModuleSize;
  memStream.data = embeddedModule;
  return &memStream;
}

void MemClose(void*) {}

int32_t MemRead(uint8_t* destination, int32_t count, void*) {
  if (count <= 0) return 0;  // a negative count reads nothing
  int64_t n = count;
  // Clips at the end: with size 100 and position 90, a count of 20 gives n = 10; at position 100,
  // n is 0 and nothing is read.
  if (static_cast<int64_t>(memStream.position) + count >= memStream.size) n = memStream.size - memStream.position;
  if (n <= 0) return 0;
  std::memcpy(destination, memStream.data + memStream.position, static_cast<size_t>(n));
  memStream.position += static_cast<int32_t>(n);
  return static_cast<int32_t>(n);
}

void MemSeek(void*, int32_t offset, int32_t whence) {
  // Widened to 64 bits so position plus offset cannot overflow before the clamps below.
  int64_t position = memStream.position;
  // 0, 1 and 2 seek from the start, the current position and the end; any other whence only
  // re-clamps the current position.
  switch (static_cast<uint8_t>(whence)) {
    case 0: position = offset; break;
    case 1: position += offset; break;
    case 2: position = static_cast<int64_t>(memStream.size) + offset; break;
    default: break;
  }
  if (position > memStream.size) position = memStream.size;
  if (position < 0) position = 0;  // negative positions clamp at the start
  memStream.position = static_cast<int32_t>(position);
}

int32_t MemTell(void*) { return memStream.position; }

}  // namespace xm
