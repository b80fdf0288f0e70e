// Loading with a stream table given for the call, or from a block of memory: nothing here
// touches the process-wide table or the classic player.
#include "loader/memory_stream.h"
#include "loader/xm_loader.h"

XmModule* XmLoadModuleWith(const XmStreamCallbacks* callbacks, void* source, XmSampleDecoder decoder,
                           XmLoadInfo* info) {
  if (info) *info = XmLoadInfo{};
  if (!xm::StreamCallbacksComplete(callbacks)) {
    if (info) info->status = XM_LOAD_NO_SOURCE;
    return nullptr;
  }
  // The table is the caller's for this call only: the stream calls through a copy.
  const xm::StreamCallbacks table = *callbacks;
  return xm::LoadModule(&table, source, decoder, info);
}

XmModule* XmLoadModuleFromMemory(const void* data, size_t size, XmSampleDecoder decoder, XmLoadInfo* info) {
  if (info) *info = XmLoadInfo{};
  if (!data || size > static_cast<size_t>(INT32_MAX)) {
    if (info) info->status = XM_LOAD_NO_SOURCE;
    return nullptr;
  }
  xm::MemorySource source{static_cast<const uint8_t*>(data), static_cast<int32_t>(size), 0};
  return XmLoadModuleWith(xm::MemoryStreamCallbacks(), &source, decoder, info);
}
