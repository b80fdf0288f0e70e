// The stream layer: one opened song source, forwarded to the installed callbacks.
#ifndef LOADER_STREAM_H
#define LOADER_STREAM_H

#include <cstdint>

#include "xm_player.h"

namespace xm {

struct StreamHandle {
  void* userHandle;
};

StreamHandle* StreamOpen(void* source);
void StreamClose(StreamHandle* stream);
int32_t StreamRead(void* destination, int32_t byteCount, StreamHandle* stream);
void StreamSeek(StreamHandle* stream, int32_t offset, int32_t whence);
int32_t StreamTell(StreamHandle* stream);

// True when all five callbacks are installed (a start needs them).
bool StreamCallbacksInstalled();

}  // namespace xm

#endif
