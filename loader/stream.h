// The stream layer: one opened song source, forwarded to a table of five callbacks.
#ifndef LOADER_STREAM_H
#define LOADER_STREAM_H

#include <cstdint>

#include "xmplayer/xmplayer.h"

namespace xm {

typedef XmStreamCallbacks StreamCallbacks;

// `callbacks` is the table the stream calls through, looked at anew on every call: for the
// process-wide table, a later XmSetStreamCallbacks changes what an open stream calls.
struct StreamHandle {
  void* userHandle;
  const StreamCallbacks* callbacks;
};

// The process-wide table of XmSetStreamCallbacks.
const StreamCallbacks* ProcessStreamCallbacks();
// True when all five callbacks of `callbacks` are set.
bool StreamCallbacksComplete(const StreamCallbacks* callbacks);
// True when all five process-wide callbacks are installed (a classic start needs them).
bool StreamCallbacksInstalled();

// Null when the table is incomplete, the record cannot be allocated or `open` returns 0.
StreamHandle* StreamOpen(const StreamCallbacks* callbacks, void* source);
void StreamClose(StreamHandle* stream);
int32_t StreamRead(void* destination, int32_t byteCount, StreamHandle* stream);
void StreamSeek(StreamHandle* stream, int32_t offset, int32_t whence);
int32_t StreamTell(StreamHandle* stream);

}  // namespace xm

#endif
