// Stream callbacks over a block of memory: the source handed to `open` is a MemorySource.
#ifndef LOADER_MEMORY_STREAM_H
#define LOADER_MEMORY_STREAM_H

#include <cstdint>

#include "loader/stream.h"

namespace xm {

struct MemorySource {
  const uint8_t* data;
  int32_t size;
  int32_t position;
};

// Reads are cut at the end; seeks stay within 0 .. size.
const StreamCallbacks* MemoryStreamCallbacks();

}  // namespace xm

#endif
