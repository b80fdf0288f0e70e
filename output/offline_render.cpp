#include "output/offline_render.h"

#include <cstring>

#include "output/render_chunk.h"

namespace xm {

namespace {

// The module and ring of the running offline render: a live start or a stop in between
// replaces or frees them, and the render then ends.
Module* offlineModule = nullptr;
int16_t* offlineRing = nullptr;
int64_t chunksDelivered = 0;

bool OfflineRenderRuns() {
  return offlineModule && engine.currentModule == offlineModule && engine.pcmBuffer == offlineRing &&
         offlineRing != nullptr && !engine.waveDevice;
}

}  // namespace

bool XmOfflineStart(Module* module) {
  offlineModule = nullptr;
  offlineRing = nullptr;
  chunksDelivered = 0;
  if (!StartEngine(module, false)) {
    StopEngine();
    return false;
  }
  offlineModule = module;
  offlineRing = engine.pcmBuffer;
  return true;
}

bool XmOfflineNextChunk(int16_t* pcm, PositionReport* report) {
  if (!OfflineRenderRuns()) return false;
  const int32_t chunkCount = EngineChunkCount();
  int32_t index;
  if (chunksDelivered < chunkCount) {
    // The prefill already rendered the first lap.
    index = static_cast<int32_t>(chunksDelivered);
  } else {
    index = engine.renderIndex.load();
    RenderChunk();
  }
  ++chunksDelivered;
  const size_t chunkSamples = static_cast<size_t>(engine.chunkFrames) * 2;
  if (pcm) std::memcpy(pcm, engine.pcmBuffer + static_cast<size_t>(index) * chunkSamples, chunkSamples * 2);
  if (report) *report = engine.reports[index];
  return true;
}

int32_t XmOfflineChunkFrames() { return ChunkFramesFor(engine.mixingRate); }

void XmOfflineStop() {
  if (OfflineRenderRuns()) StopEngine();
  offlineModule = nullptr;
  offlineRing = nullptr;
  chunksDelivered = 0;
}

}  // namespace xm
