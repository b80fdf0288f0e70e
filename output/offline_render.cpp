#include "output/offline_render.h"

#include <cstring>

#include "output/player.h"
#include "output/render_chunk.h"

namespace xm {

namespace {

// A start without a device leaves the buffers and no device: that is an offline render.
bool OfflineRenderRuns(const Player* player) {
  const Engine& engine = player->engine;
  return engine.currentModule != nullptr && engine.pcmBuffer != nullptr && !engine.deviceOpen;
}

}  // namespace

bool OfflineStart(Player* player, Module* module) {
  if (!StartEngine(player, module, false, 0)) {
    StopEngine(player);
    return false;
  }
  return true;
}

bool OfflineNextChunk(Player* player, int16_t* pcm, PositionReport* report) {
  if (!OfflineRenderRuns(player)) return false;
  Engine& engine = player->engine;
  const int32_t chunkCount = EngineChunkCount(engine);
  int32_t index;
  if (player->chunksDelivered < chunkCount && !player->renderOnDemand) {
    // The prefill already rendered the first lap.
    index = static_cast<int32_t>(player->chunksDelivered);
  } else {
    index = engine.renderIndex.load();
    RenderChunk(player);
  }
  ++player->chunksDelivered;
  // The chunk handed out is the one "playing": the position query reads its report.
  engine.playingIndex.store(index);
  const size_t chunkSamples = static_cast<size_t>(engine.chunkFrames) * 2;
  if (pcm) {
    std::memcpy(pcm, engine.pcmBuffer + static_cast<size_t>(PcmChunkFirstFrame(engine, index)) * 2, chunkSamples * 2);
  }
  if (report) *report = engine.reports[index];
  return true;
}

int32_t OfflineChunkFrames(const Player* player) { return ChunkFramesFor(player->replay.mixer.mixingRate); }

void OfflineStop(Player* player) {
  if (OfflineRenderRuns(player)) StopEngine(player);
}

}  // namespace xm
