// Loading and freeing songs through the public interface: the loader builds the module, and
// this layer hands it the song's tick handler; a module that plays is stopped before it is
// freed. Nothing here touches the process-wide table or the classic player but XmLoadModule.
#include "loader/memory_stream.h"
#include "loader/xm_loader.h"
#include "output/engine.h"
#include "output/player.h"
#include "replayer/sequencer.h"
#include "xm_record_size.h"

namespace xm {

namespace {

XmModule* LoadPlayable(const StreamCallbacks* callbacks, void* source, XmSampleDecoder decoder, XmLoadInfo* info) {
  XmLoadInfo found;
  XM_INIT_RECORD(found);
  Module* module = LoadModule(callbacks, source, decoder, &found);
  if (module) module->tickHandler = PlayerTick;
  if (RecordHasFields(info)) CopyRecordOut(info, found);
  return HandleOf(module);
}

// A load that never reaches the loader: no module, and why.
XmModule* Refused(XmLoadInfo* info, XmResult why) {
  if (RecordHasFields(info)) {
    XmLoadInfo found;
    XM_INIT_RECORD(found);
    found.result = why;
    CopyRecordOut(info, found);
  }
  return nullptr;
}

}  // namespace

}  // namespace xm

XmModule* XmLoadModule(void* source, XmSampleDecoder decoder) {
  return xm::LoadPlayable(xm::ProcessStreamCallbacks(), source, decoder, nullptr);
}

XmModule* XmLoadModuleWith(const XmStreamCallbacks* callbacks, void* source, XmSampleDecoder decoder,
                           XmLoadInfo* info) {
  if (!xm::StreamCallbacksComplete(callbacks)) return xm::Refused(info, XM_LOAD_NO_SOURCE);
  // The table is the caller's for this call only: the stream calls through a copy.
  const xm::StreamCallbacks table = *callbacks;
  return xm::LoadPlayable(&table, source, decoder, info);
}

XmModule* XmLoadModuleFromMemory(const void* data, size_t size, XmSampleDecoder decoder, XmLoadInfo* info) {
  if (!data || size == 0 || size > static_cast<size_t>(INT32_MAX)) return xm::Refused(info, XM_LOAD_NO_SOURCE);
  xm::MemorySource source{static_cast<const uint8_t*>(data), static_cast<int32_t>(size), 0};
  return XmLoadModuleWith(xm::MemoryStreamCallbacks(), &source, decoder, info);
}

bool XmFreeModule(XmModule* handle) {
  xm::Module* module = xm::ModuleOf(handle);
  if (!module) return false;
  // Whatever plays this module stops first (the classic player or any other); players that
  // play other modules, perhaps on other threads, are left alone.
  if (module->replay) xm::StopEngine(static_cast<xm::Player*>(module->replay->owner));
  xm::FreeModule(module);
  return true;
}
