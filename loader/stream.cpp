#include "loader/stream.h"

#include "platform/system.h"

namespace xm {

namespace {

struct StreamCallbacks {
  XmStreamOpen open;
  XmStreamClose close;
  XmStreamRead read;
  XmStreamSeek seek;
  XmStreamTell tell;
};

StreamCallbacks streamCallbacks;

}  // namespace

void XmSetStreamCallbacks(XmStreamOpen open, XmStreamClose close, XmStreamRead read, XmStreamSeek seek,
                          XmStreamTell tell) {
  if (open && close && read && seek && tell) {
    streamCallbacks = {open, close, read, seek, tell};
  } else {
    streamCallbacks = {};  // never partly filled
  }
}

bool StreamCallbacksInstalled() {
  return streamCallbacks.open && streamCallbacks.close && streamCallbacks.read && streamCallbacks.seek &&
         streamCallbacks.tell;
}

StreamHandle* StreamOpen(void* source) {
  // A cleared table opens nothing, and a failed allocation never reaches `open`.
  if (!StreamCallbacksInstalled()) return nullptr;
  auto* stream = static_cast<StreamHandle*>(HeapAllocZeroed(sizeof(StreamHandle)));
  if (!stream) return nullptr;
  stream->userHandle = streamCallbacks.open(source);
  if (!stream->userHandle) {
    HeapRelease(stream);
    return nullptr;
  }
  return stream;
}

void StreamClose(StreamHandle* stream) {
  if (!stream) return;
  if (streamCallbacks.close) streamCallbacks.close(stream->userHandle);
  HeapRelease(stream);
}

int32_t StreamRead(void* destination, int32_t byteCount, StreamHandle* stream) {
  if (!stream || !streamCallbacks.read) return 0;
  return streamCallbacks.read(static_cast<uint8_t*>(destination), byteCount, stream->userHandle);
}

void StreamSeek(StreamHandle* stream, int32_t offset, int32_t whence) {
  if (!stream || !streamCallbacks.seek) return;
  streamCallbacks.seek(stream->userHandle, offset, whence);
}

int32_t StreamTell(StreamHandle* stream) {
  if (!stream || !streamCallbacks.tell) return 0;
  return streamCallbacks.tell(stream->userHandle);
}

}  // namespace xm
