// Players: any number of independent players, each with a device of its own or none.
#include "output/offline_render.h"
#include "output/play_through.h"
#include "output/player.h"
#include "platform/system.h"
#include "replayer/replay_context.h"

namespace xm {

namespace {

Player* NewPlayer() {
  auto* player = static_cast<Player*>(HeapAllocZeroed(sizeof(Player)));
  if (player) InitEngineSettings(player);
  return player;
}

void DeletePlayer(Player* player) { HeapRelease(player); }

XmPositionReport PublicReport(const PositionReport& report, int64_t endFrame) {
  XmPositionReport copy;
  copy.order = report.order;
  copy.row = report.row;
  copy.timeMs = report.timeMs;
  copy.frame = endFrame;
  return copy;
}

// What playing a song changes in the song itself: the finetunes that E5y sets and the global
// volume slide memory, which no start resets. Saved before a measure and put back after it.
struct SongChanges {
  int8_t* finetunes;
  uint8_t globalVolumeSlideMemory;
};

int32_t OwnSampleCount(const Module* module) {
  int32_t count = 0;
  for (int32_t i = 0; i < module->instrumentCount; ++i) count += module->instruments[i].sampleCount;
  return count;
}

bool SaveSongChanges(const Module* module, SongChanges* saved) {
  saved->globalVolumeSlideMemory = module->globalVolumeSlideMemory;
  const int32_t samples = OwnSampleCount(module);
  saved->finetunes = static_cast<int8_t*>(HeapAllocZeroed(static_cast<size_t>(samples)));
  if (!saved->finetunes) return false;
  int32_t next = 0;
  for (int32_t i = 0; i < module->instrumentCount; ++i) {
    const Instrument& instrument = module->instruments[i];
    for (int32_t s = 0; s < instrument.sampleCount; ++s) saved->finetunes[next++] = instrument.samples[s]->finetune;
  }
  return true;
}

void RestoreSongChanges(Module* module, SongChanges* saved) {
  module->globalVolumeSlideMemory = saved->globalVolumeSlideMemory;
  int32_t next = 0;
  for (int32_t i = 0; i < module->instrumentCount; ++i) {
    Instrument& instrument = module->instruments[i];
    for (int32_t s = 0; s < instrument.sampleCount; ++s) instrument.samples[s]->finetune = saved->finetunes[next++];
  }
  HeapRelease(saved->finetunes);
}

// The song's ticks alone, from its start, on a scratch player: the sequencer never depends on
// the mixer, so the end falls where a render finds it.
int64_t RunTicksToPlayThroughEnd(Player* scratch, Module* module, int32_t startOrder, int64_t limitFrames) {
  ComputeEngineSizes(scratch);
  scratch->replay.rules = scratch->nextRules;
  StartReplay(&scratch->replay, module, startOrder);
  PlayThroughWatch* watch = &scratch->watch;
  ResetPlayThroughWatch(watch, startOrder);
  while (watch->endFrame.load() < 0 && watch->framesBegun < limitFrames) {
    WatchTickStart(watch, module);
    module->tickHandler(module);
    WatchTickFrames(watch, module->samplesPerTick >= 1 ? module->samplesPerTick : 1);
  }
  EndReplay(&scratch->replay, module);
  const int64_t end = watch->endFrame.load();
  return end >= 0 && end < limitFrames ? end : limitFrames;
}

}  // namespace

}  // namespace xm

XmPlayer* XmPlayerCreate(XmDeviceKind kind) {
  const xm::WaveDevice* device;
  switch (kind) {
    case XM_DEVICE_DEFAULT:
      device = xm::PlatformWaveDevice();
      break;
    case XM_DEVICE_NULL:
      device = xm::NullWaveDevice();
      break;
    case XM_DEVICE_NONE:
      device = nullptr;
      break;
    default:
      return nullptr;
  }
  xm::Player* player = xm::NewPlayer();
  if (player) player->device = device;
  return player;
}

XmPlayer* XmPlayerCreateWithDevice(const XmWaveDevice* device) {
  if (!device || !device->open || !device->prepareRing || !device->writeRing || !device->getPosition ||
      !device->reset || !device->unprepareRing || !device->close) {
    return nullptr;
  }
  xm::Player* player = xm::NewPlayer();
  if (!player) return nullptr;
  player->ownDevice = *device;
  player->device = &player->ownDevice;
  return player;
}

void XmPlayerDestroy(XmPlayer* player) {
  if (!player) return;
  xm::StopEngine(player);
  xm::DeletePlayer(player);
}

bool XmPlayerSetPlayback(XmPlayer* player, XmPlayback playback) {
  if (!player || (playback != XM_PLAYBACK_CLASSIC && playback != XM_PLAYBACK_TRACKER)) return false;
  // Read at the start, and by the replayer on every tick: only a stopped player takes it over
  // safely; a playing one keeps what it started with until its next start.
  player->nextRules = playback == XM_PLAYBACK_TRACKER ? xm::PLAYBACK_TRACKER : xm::PLAYBACK_CLASSIC;
  return true;
}

bool XmPlayerStart(XmPlayer* player, XmModule* module) { return XmPlayerStartAt(player, module, 0); }

bool XmPlayerStartAt(XmPlayer* player, XmModule* module, int32_t order) {
  if (!player || !module || order < 0 || order >= module->songLength) return false;
  if (xm::StartEngine(player, module, true, order)) return true;
  xm::StopEngine(player);  // no half-started state for players: stopped, everything released
  return false;
}

bool XmPlayerPause(XmPlayer* player, bool paused) { return player && xm::PauseEngine(player, paused); }

bool XmPlayerStop(XmPlayer* player) {
  if (!player) return false;
  xm::StopEngine(player);
  return true;
}

bool XmPlayerGetPosition(const XmPlayer* player, XmPositionReport* position) {
  xm::PositionReport report{};
  int64_t endFrame = 0;
  const bool playing = player && xm::PlayingPosition(player, &report, &endFrame);
  if (position) *position = xm::PublicReport(report, endFrame);
  return playing;
}

bool XmPlayerDeviceError(const XmPlayer* player, char* text, size_t capacity) {
  return xm::DescribeDeviceError(player, text, capacity);
}

int32_t XmPlayerChunkFrames(const XmPlayer* player) {
  return xm::ChunkFramesFor(player ? player->replay.mixer.mixingRate : xm::ENGINE_MIXING_RATE);
}

bool XmPlayerRenderChunk(XmPlayer* player, int16_t* pcm, XmPositionReport* report) {
  if (!player) return false;
  xm::PositionReport chunkReport{};
  if (!xm::OfflineNextChunk(player, pcm, &chunkReport)) return false;
  if (report) {
    const int32_t index = player->engine.playingIndex.load();
    *report = xm::PublicReport(chunkReport, player->chunkEndFrames[index].load(std::memory_order_relaxed));
  }
  return true;
}

int64_t XmPlayerPlayThroughEnd(const XmPlayer* player) {
  if (!player || !player->engine.currentModule) return -1;
  return player->watch.endFrame.load();
}

int64_t XmMeasurePlayThrough(XmModule* module, int64_t limitFrames) {
  return XmMeasurePlayThroughFrom(module, 0, limitFrames);
}

int64_t XmMeasurePlayThroughFrom(XmModule* module, int32_t order, int64_t limitFrames) {
  if (!module || module->replay || order < 0 || order >= module->songLength) return -1;
  xm::Player* scratch = xm::NewPlayer();
  if (!scratch) return -1;
  xm::SongChanges saved;
  int64_t end = -1;
  if (xm::SaveSongChanges(module, &saved)) {
    end = xm::RunTicksToPlayThroughEnd(scratch, module, order, limitFrames);
    xm::RestoreSongChanges(module, &saved);
  }
  xm::DeletePlayer(scratch);
  return end;
}
