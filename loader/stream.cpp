/*
 * Forwards operations on one opened song source to a table of five callbacks, and holds the
 * process-wide table that XmSetStreamCallbacks fills. StreamOpen allocates the handle and calls
 * `open`. The read, seek and tell wrappers do nothing, or return 0, for a null handle. StreamClose
 * calls `close` and then frees the handle, so it must be the last call on it.
 */
#include "loader/stream.h"

#include "platform/system.h"

namespace xm {

namespace {

StreamCallbacks processStreamCallbacks;

}  // namespace

const StreamCallbacks* ProcessStreamCallbacks() { return &processStreamCallbacks; }

bool StreamCallbacksComplete(const StreamCallbacks* callbacks) {
  return callbacks && callbacks->open && callbacks->close && callbacks->read && callbacks->seek && callbacks->tell;
}

bool StreamCallbacksInstalled() { return StreamCallbacksComplete(&processStreamCallbacks); }

StreamHandle* StreamOpen(const StreamCallbacks* callbacks, void* source) {
  // An incomplete table opens nothing, and a failed allocation never reaches `open`.
  if (!StreamCallbacksComplete(callbacks)) return nullptr;
  // The handle is zero-filled, so userHandle stays null until `open` returns.
  auto* stream = static_cast<StreamHandle*>(HeapAllocZeroed(sizeof(StreamHandle)));
  if (!stream) return nullptr;
  stream->callbacks = callbacks;
  stream->userHandle = callbacks->open(source);
  // A null result from `open` is a failure; the handle is freed without calling `close`.
  if (!stream->userHandle) {
    HeapRelease(stream);
    return nullptr;
  }
  return stream;
}

void StreamClose(StreamHandle* stream) {
  if (!stream) return;
  if (stream->callbacks->close) stream->callbacks->close(stream->userHandle);
  HeapRelease(stream);
}

int32_t StreamRead(void* destination, int32_t byteCount, StreamHandle* stream) {
  if (!stream || !stream->callbacks->read) return 0;
  return stream->callbacks->read(static_cast<uint8_t*>(destination), byteCount, stream->userHandle);
}

void StreamSeek(StreamHandle* stream, int32_t offset, int32_t whence) {
  if (!stream || !stream->callbacks->seek) return;
  stream->callbacks->seek(stream->userHandle, offset, whence);
}

int32_t StreamTell(StreamHandle* stream) {
  if (!stream || !stream->callbacks->tell) return 0;
  return stream->callbacks->tell(stream->userHandle);
}

}  // namespace xm

void XmSetStreamCallbacks(XmStreamOpen open, XmStreamClose close, XmStreamRead read, XmStreamSeek seek,
                          XmStreamTell tell) {
  // Only a full set is stored, so StreamCallbacksInstalled never sees a partial table. A stream
  // opened with ProcessStreamCallbacks() keeps a pointer to this table, so its later calls use the
  // new entries.
  if (open && close && read && seek && tell) {
    xm::processStreamCallbacks = {open, close, read, seek, tell};
  } else {
    xm::processStreamCallbacks = {};  // never partly filled
  }
}
