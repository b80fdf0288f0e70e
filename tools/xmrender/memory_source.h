// Stream callbacks over a song held in memory: the source handed to XmLoadModule is a
// MemorySource.
#ifndef TOOLS_XMRENDER_MEMORY_SOURCE_H
#define TOOLS_XMRENDER_MEMORY_SOURCE_H

#include <cstdint>
#include <vector>

struct MemorySource {
  std::vector<uint8_t> bytes;
  int64_t position;
};

void InstallMemorySourceCallbacks();

#endif
