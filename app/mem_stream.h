// The embedded song as a readable, seekable stream. One static stream record.
#ifndef APP_MEM_STREAM_H
#define APP_MEM_STREAM_H

#include <cstdint>

namespace xm {

struct MemStream {
  int32_t size;
  int32_t position;
  const uint8_t* data;
};

extern MemStream memStream;

void* MemOpen(void* source);
void MemClose(void* handle);
int32_t MemRead(uint8_t* destination, int32_t count, void* handle);
void MemSeek(void* handle, int32_t offset, int32_t whence);
int32_t MemTell(void* handle);

}  // namespace xm

#endif
