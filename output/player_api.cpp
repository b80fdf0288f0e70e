// Players: any number of independent players, each with a device of its own or none.
#include <cstring>

#include "output/channel_levels.h"
#include "output/offline_render.h"
#include "output/play_through.h"
#include "output/player.h"
#include "platform/system.h"
#include "replayer/replay_context.h"
#include "xm_record_size.h"

namespace xm {

namespace {

// Every player made by NewPlayer points here, which is what sets it apart from the classic player,
// whose interfaceSteps stays null.
const InterfaceSteps interfaceSteps = {TakeHostControls, ApplyMasterGain, StoreChunkLevels};

Player* NewPlayer() {
  // Zeroed memory gives every field a zero start (no module, no device, counts at zero) before
  // InitEngineSettings sets the engine's own values.
  auto* player = static_cast<Player*>(HeapAllocZeroed(sizeof(Player)));
  if (!player) return nullptr;
  InitEngineSettings(player);
  player->interfaceSteps = &interfaceSteps;
  return player;
}

void DeletePlayer(Player* player) { HeapRelease(player); }

// Records the result for XmPlayerLastResult and passes it through, so each exit can read return
// Remember(player, ...).
XmResult Remember(Player* player, XmResult result) {
  player->lastResult = result;
  return result;
}

void CopyReportOut(XmPositionReport* position, const PositionReport& report, int64_t endFrame,
                   const Player* player, int32_t index) {
  // A null record or one whose size does not cover its fields gets nothing. playThroughs and ended
  // stay zero unless the player still has a module; ended turns true once the chunk's end frame
  // reaches the stop frame, e.g. stop 88,400 and endFrame 88,400 give true, endFrame 87,516 gives
  // false.
  if (!RecordHasFields(position)) return;
  XmPositionReport copy{};
  copy.order = report.order;
  copy.row = report.row;
  copy.timeMs = report.timeMs;
  copy.frame = endFrame;
  if (player && player->engine.currentModule) {
    // Relaxed: the count is read together with the chunk's report, as the report itself is.
    copy.playThroughs = player->chunkPlayThroughs[index].load(std::memory_order_relaxed);
    const int64_t stopFrame = player->watch.stopFrame.load();
    copy.ended = stopFrame >= 0 && endFrame >= stopFrame;
  }
  CopyRecordOut(position, copy);
}

// A host's table is usable only with these seven operations; pause is not required here, and
// XmPlayerPause checks for it on its own.
bool DeviceComplete(const XmWaveDevice& device) {
  return device.open && device.prepareRing && device.writeRing && device.getPosition && device.reset &&
         device.unprepareRing && device.close;
}

// A host's enumerator as the number it holds: a C host may pass any int, which must not be
// read as the enum (a value outside its enumerators is no value of it in C++).
template <typename Enum>
int32_t EnumValue(const Enum& field) {
  static_assert(sizeof(Enum) == sizeof(int32_t), "a C enum is an int");
  int32_t value;
  // The bytes are copied rather than the enum read, so an out-of-range int from a C host arrives
  // as a plain number for the checks that follow.
  std::memcpy(&value, &field, sizeof value);
  return value;
}

// The device a kind names; false for an unknown kind.
bool DeviceOfKind(int32_t kind, const WaveDevice** device) {
  // Any number not listed falls through to false, so an unknown kind from a host is refused rather
  // than mapped.
  switch (kind) {
    case XM_DEVICE_DEFAULT:
      *device = PlatformWaveDevice();
      return true;
    case XM_DEVICE_NULL:
      *device = NullWaveDevice();
      return true;
    case XM_DEVICE_NONE:
      *device = nullptr;
      return true;
  }
  return false;
}

// Every check comes before NewPlayer, so a refused config allocates nothing and leaves *made
// untouched; *made is set only together with XM_OK.
XmResult CreatePlayer(const XmPlayerConfig& config, Player** made) {
  const WaveDevice* device = nullptr;
  WaveDevice hostDevice{};
  // A host's table takes precedence: deviceKind is not read at all then.
  if (config.device) {
    if (!RecordHasFields(config.device)) return XM_ERROR_INVALID_ARGUMENT;
    // Copied in, so the player keeps its own table in ownDevice and does not rely on the host's
    // record after this call.
    hostDevice = CopyRecordIn(config.device);
    if (!DeviceComplete(hostDevice)) return XM_ERROR_INVALID_ARGUMENT;
  } else if (!DeviceOfKind(EnumValue(config.deviceKind), &device)) {
    return XM_ERROR_INVALID_ARGUMENT;
  }
  // Rate 0 means XM_OUTPUT_RATE; any other rate must lie within XM_MIN_RATE..XM_MAX_RATE, both
  // ends included.
  const int32_t rate = config.rate == 0 ? XM_OUTPUT_RATE : config.rate;
  if (rate < XM_MIN_RATE || rate > XM_MAX_RATE) return XM_ERROR_INVALID_ARGUMENT;
  const int32_t playback = EnumValue(config.playback);
  if (playback != XM_PLAYBACK_TRACKER && playback != XM_PLAYBACK_CLASSIC) return XM_ERROR_INVALID_ARGUMENT;
  Player* player = NewPlayer();
  if (!player) return XM_ERROR_OUT_OF_MEMORY;
  if (config.device) {
    player->ownDevice = hostDevice;
    // The device points into the player itself, so it lives exactly as long as the player.
    device = &player->ownDevice;
  }
  player->device = device;
  // True only for a device chosen by kind (default or null device); false for a host's table and
  // for no device.
  player->positionAnyThread = device != nullptr && !config.device;
  player->replay.mixer.mixingRate = rate;
  // Comes after the rate is stored, so the sizes are computed for this player's rate.
  ComputeEngineSizes(player);
  // Offline players render each chunk when it is asked for, so what the host changes
  // (gains, mutes, seeks) is heard from the next chunk on.
  player->renderOnDemand = device == nullptr;
  // Any other playback number was refused above, so only these two map.
  player->replay.rules = playback == XM_PLAYBACK_CLASSIC ? PLAYBACK_CLASSIC : PLAYBACK_TRACKER;
  *made = player;
  return XM_OK;
}

// Why a start failed, from what it left behind.
XmResult StartFailure(const Player* player, const Module* module) {
  // Checked in this order: the module bound to another player's replay, then a device error the
  // start recorded; anything else is reported as memory.
  if (module->replay != nullptr && module->replay != &player->replay) return XM_ERROR_MODULE_IN_USE;
  if (player->deviceError != 0) return XM_ERROR_DEVICE_OPEN;
  return XM_ERROR_OUT_OF_MEMORY;
}

// What playing a song changes in the song itself: the finetunes that E5y sets and the global
// volume slide memory, which no start resets. Saved before a measure and put back after it.
struct SongChanges {
  // One finetune per sample, instrument by instrument; heap memory that RestoreSongChanges frees.
  int8_t* finetunes;
  uint8_t globalVolumeSlideMemory;
};

// Sums sampleCount over all instruments: the size of the finetune save.
int32_t OwnSampleCount(const Module* module) {
  int32_t count = 0;
  for (int32_t i = 0; i < module->instrumentCount; ++i) count += module->instruments[i].sampleCount;
  return count;
}

// On false nothing needs freeing; on true the caller must call RestoreSongChanges, which both
// restores and frees.
bool SaveSongChanges(const Module* module, SongChanges* saved) {
  saved->globalVolumeSlideMemory = module->globalVolumeSlideMemory;
  const int32_t samples = OwnSampleCount(module);
  saved->finetunes = static_cast<int8_t*>(HeapAllocZeroed(static_cast<size_t>(samples)));
  if (!saved->finetunes) return false;
  int32_t next = 0;
  for (int32_t i = 0; i < module->instrumentCount; ++i) {
    const Instrument& instrument = module->instruments[i];
    // Saved instrument-major, sample-minor; RestoreSongChanges walks the same order, so the
    // instrument and sample counts must not change in between.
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

// The song's ticks alone, from its start, on a scratch player that leaves the voices alone:
// the sequencer never depends on the mixer or the voices, so the end falls where a render
// finds it.
int64_t RunTicksToPlayThroughEnd(Player* scratch, Module* module, int32_t startOrder, int64_t limitFrames) {
  ComputeEngineSizes(scratch);
  // Timing only: the sequencer runs its ticks without the scratch player touching the voices.
  scratch->replay.timingOnly = true;
  StartReplay(&scratch->replay, module, startOrder);
  PlayThroughWatch* watch = &scratch->watch;
  // Reset after StartReplay, with the start entry already marked played.
  ResetPlayThroughWatch(watch, startOrder);
  // Stops at the first end of a play-through or once limitFrames frames have begun.
  while (watch->endFrame.load() < 0 && watch->framesBegun < limitFrames) {
    WatchTickStart(watch, module);
    module->tickHandler(module);
    // A tick of fewer than one sample still counts as one frame, so the loop always moves toward
    // limitFrames.
    WatchTickFrames(watch, module->samplesPerTick >= 1 ? module->samplesPerTick : 1);
  }
  EndReplay(&scratch->replay, module);
  const int64_t end = watch->endFrame.load();
  // An end found is always below the limit, since ticks start only while framesBegun <
  // limitFrames; so a result equal to limitFrames means no end was seen, e.g. a limit of 1,323,000
  // (30 s at 44,100 Hz).
  return end >= 0 && end < limitFrames ? end : limitFrames;
}

}  // namespace

int64_t MeasureRowStart(const Player* like, Module* module, int32_t startOrder, int32_t order, int32_t row) {
  // A module bound to a replay is refused, since measuring runs its sequencer.
  if (module->replay) return -1;
  Player* scratch = NewPlayer();
  if (!scratch) return -1;
  // Rate and rules are copied from `like`, so ticks last here what they last on that player.
  scratch->replay.mixer.mixingRate = like->replay.mixer.mixingRate;
  scratch->replay.rules = like->replay.rules;
  SongChanges saved;
  int64_t found = -1;
  if (SaveSongChanges(module, &saved)) {
    ComputeEngineSizes(scratch);
    scratch->replay.timingOnly = true;
    StartReplay(&scratch->replay, module, startOrder);
    PlayThroughWatch* watch = &scratch->watch;
    ResetPlayThroughWatch(watch, startOrder);
    // 30 minutes of frames: at 44,100 Hz, 30 * 60 * 44,100 = 79,380,000.
    const int64_t limitFrames = int64_t{30} * 60 * scratch->replay.mixer.mixingRate;
    while (watch->endFrame.load() < 0 && watch->framesBegun < limitFrames) {
      // Sampled before the handler runs, since the handler moves the tick on.
      const bool rowStarts = module->tick == 0;
      WatchTickStart(watch, module);
      // The play-through ends before the row was seen: give up with -1 before the handler runs the
      // repeated row, so a row played again is never matched.
      if (watch->endFrame.load() >= 0) break;
      module->tickHandler(module);
      // After the handler, order and row name the row just started; found is the frames of all
      // earlier ticks, e.g. rows of 6 ticks of 882 frames put row 1 of entry 0 at 5,292.
      if (rowStarts && module->order == order && module->row == row) {
        found = watch->framesBegun;
        break;
      }
      // Added after the check, so a found row's start excludes its own first tick.
      WatchTickFrames(watch, module->samplesPerTick >= 1 ? module->samplesPerTick : 1);
    }
    EndReplay(&scratch->replay, module);
    // Puts back the finetunes and slide memory the ticks changed, and frees the save.
    RestoreSongChanges(module, &saved);
  }
  DeletePlayer(scratch);
  return found;
}

}  // namespace xm

XmResult XmPlayerCreateWithConfig(const XmPlayerConfig* config, XmPlayer** player) {
  if (!player) return XM_ERROR_INVALID_ARGUMENT;
  *player = nullptr;
  XmPlayerConfig defaults;
  XM_INIT_RECORD(defaults);
  // A config whose size does not cover its fields is refused; a null config means all defaults.
  if (config && !xm::RecordHasFields(config)) return XM_ERROR_INVALID_ARGUMENT;
  const XmPlayerConfig settings = config ? xm::CopyRecordIn(config) : defaults;
  xm::Player* made = nullptr;
  const XmResult result = xm::CreatePlayer(settings, &made);
  // CreatePlayer fills `made` only on XM_OK, so the first lastResult is XM_OK.
  if (made) {
    made->lastResult = result;
    *player = xm::HandleOf(made);
  }
  return result;
}

XmPlayer* XmPlayerCreate(XmDeviceKind kind) {
  XmPlayerConfig config;
  XM_INIT_RECORD(config);
  // Copied as bytes into the field, matching how EnumValue reads it back, so an unknown kind is
  // refused by CreatePlayer.
  std::memcpy(&config.deviceKind, &kind, sizeof kind);
  XmPlayer* player = nullptr;
  // The result is not passed on: any failure shows only as a null player.
  XmPlayerCreateWithConfig(&config, &player);
  return player;
}

XmPlayer* XmPlayerCreateWithDevice(const XmWaveDevice* device) {
  // Refused here because a null config.device would fall back to choosing a device by kind.
  if (!device) return nullptr;
  XmPlayerConfig config;
  XM_INIT_RECORD(config);
  config.device = device;
  XmPlayer* player = nullptr;
  XmPlayerCreateWithConfig(&config, &player);
  return player;
}

void XmPlayerDestroy(XmPlayer* handle) {
  xm::Player* player = xm::PlayerOf(handle);
  if (!player) return;
  // Stopped before the memory is released, so nothing keeps using the player.
  xm::StopEngine(player);
  xm::DeletePlayer(player);
}

XmResult XmPlayerLastResult(const XmPlayer* handle) {
  const xm::Player* player = xm::PlayerOf(handle);
  // With a null handle there is no record to read, so the error is returned and remembered
  // nowhere.
  return player ? player->lastResult : XM_ERROR_INVALID_ARGUMENT;
}

XmResult XmPlayerStart(XmPlayer* player, XmModule* module) { return XmPlayerStartAt(player, module, 0); }

XmResult XmPlayerStartAt(XmPlayer* handle, XmModule* moduleHandle, int32_t order) {
  xm::Player* player = xm::PlayerOf(handle);
  xm::Module* module = xm::ModuleOf(moduleHandle);
  if (!player) return XM_ERROR_INVALID_ARGUMENT;
  // The order must lie within 0..songLength-1; the error is remembered on the player.
  if (!module || order < 0 || order >= module->songLength) return xm::Remember(player, XM_ERROR_INVALID_ARGUMENT);
  player->startOrder = order;
  // A module already bound to a replay (this player's too, on a restart) is not saved again; the
  // state saved earlier stays.
  if (!module->replay) xm::SaveSongAtStart(&player->songAtStart, module);
  // No pull in progress: the first pull after a start takes the first chunk whole.
  player->pullIndex = -1;
  player->pullSkip = 0;
  if (xm::StartEngine(player, module, true, order)) return xm::Remember(player, XM_OK);
  // The reason is read from what the failed start left behind, before StopEngine releases it.
  const XmResult why = xm::StartFailure(player, module);
  xm::StopEngine(player);  // no half-started state for players: stopped, everything released
  return xm::Remember(player, why);
}

XmResult XmPlayerPause(XmPlayer* handle, bool paused) {
  xm::Player* player = xm::PlayerOf(handle);
  if (!player) return XM_ERROR_INVALID_ARGUMENT;
  const xm::Engine& engine = player->engine;
  if (!engine.currentModule) return xm::Remember(player, XM_ERROR_NOT_PLAYING);
  // Pausing needs a device whose table has a pause operation.
  if (!engine.waveDevice || !engine.waveOps->pause) return xm::Remember(player, XM_ERROR_NOT_SUPPORTED);
  return xm::Remember(player, xm::PauseEngine(player, paused) ? XM_OK : XM_ERROR_DEVICE);
}

bool XmPlayerStop(XmPlayer* handle) {
  xm::Player* player = xm::PlayerOf(handle);
  if (!player) return false;
  xm::StopEngine(player);
  return true;
}

bool XmPlayerGetPosition(const XmPlayer* handle, XmPositionReport* position) {
  const xm::Player* player = xm::PlayerOf(handle);
  xm::PositionReport report{};
  int64_t endFrame = 0;
  int32_t index = 0;
  // A null player counts as not playing; the zero report is still copied out below.
  const bool playing = player && xm::PlayingPosition(player, &report, &endFrame, &index);
  // Copied even when nothing plays, so the caller's record is zeroed then.
  xm::CopyReportOut(position, report, endFrame, player, index);
  return playing;
}

int32_t XmPlayerGetChannelLevels(const XmPlayer* handle, float* levels, int32_t channels) {
  const xm::Player* player = xm::PlayerOf(handle);
  return player ? xm::HeardChannelLevels(player, levels, channels) : 0;
}

bool XmPlayerDeviceError(const XmPlayer* handle, char* text, size_t capacity) {
  return xm::DescribeDeviceError(xm::PlayerOf(handle), text, capacity);
}

int32_t XmPlayerChunkFrames(const XmPlayer* handle) {
  const xm::Player* player = xm::PlayerOf(handle);
  // A null handle gives the chunk size at the default rate.
  return xm::ChunkFramesFor(player ? player->replay.mixer.mixingRate : XM_OUTPUT_RATE);
}

XmResult XmPlayerRenderChunk(XmPlayer* handle, int16_t* pcm, int32_t capacityFrames, XmPositionReport* report) {
  xm::Player* player = xm::PlayerOf(handle);
  if (!player) return XM_ERROR_INVALID_ARGUMENT;
  // Only device-less players hand out chunks here; a device player is fed by its own thread.
  if (player->device) return xm::Remember(player, XM_ERROR_NOT_SUPPORTED);
  // A null pcm takes only the report; otherwise the buffer must hold one whole chunk, e.g. 884
  // frames at 44,100 Hz.
  if (pcm && capacityFrames < XmPlayerChunkFrames(handle)) return xm::Remember(player, XM_ERROR_INVALID_ARGUMENT);
  xm::PositionReport chunkReport{};
  if (!xm::OfflineNextChunk(player, pcm, &chunkReport)) return xm::Remember(player, XM_ERROR_NOT_PLAYING);
  // The chunk OfflineNextChunk just handed out.
  const int32_t index = player->engine.playingIndex.load();
  player->pullIndex = -1;  // a pull goes on with the next chunk
  player->pullSkip = 0;
  // chunkEndFrames gives the count of frames rendered at that chunk's end, which becomes the
  // report's frame.
  xm::CopyReportOut(report, chunkReport, player->chunkEndFrames[index].load(std::memory_order_relaxed), player, index);
  return xm::Remember(player, XM_OK);
}

int64_t XmPlayerPlayThroughEnd(const XmPlayer* handle) {
  const xm::Player* player = xm::PlayerOf(handle);
  // -1 with no module, and also while the end has not been seen.
  if (!player || !player->engine.currentModule) return -1;
  return player->watch.endFrame.load();
}

int64_t XmMeasurePlayThrough(XmModule* module, int64_t limitFrames) {
  return XmMeasurePlayThroughFor(nullptr, module, 0, limitFrames);
}

int64_t XmMeasurePlayThroughFrom(XmModule* module, int32_t order, int64_t limitFrames) {
  return XmMeasurePlayThroughFor(nullptr, module, order, limitFrames);
}

int64_t XmMeasurePlayThroughFor(const XmPlayerConfig* config, XmModule* handle, int32_t order, int64_t limitFrames) {
  xm::Module* module = xm::ModuleOf(handle);
  // Refuses a module bound to a replay, an order outside 0..songLength-1 or a negative limit.
  if (!module || module->replay || order < 0 || order >= module->songLength || limitFrames < 0) return -1;
  if (config && !xm::RecordHasFields(config)) return -1;
  XmPlayerConfig settings;
  XM_INIT_RECORD(settings);
  if (config) settings = xm::CopyRecordIn(config);
  // Forced device-less whatever the config names, so only its rate and playback count.
  settings.device = nullptr;
  settings.deviceKind = XM_DEVICE_NONE;
  xm::Player* scratch = nullptr;
  // A bad rate or playback, or no memory, gives -1.
  if (xm::CreatePlayer(settings, &scratch) != XM_OK) return -1;
  xm::SongChanges saved;
  int64_t end = -1;
  // If the save cannot be allocated nothing runs and the result stays -1.
  if (xm::SaveSongChanges(module, &saved)) {
    end = xm::RunTicksToPlayThroughEnd(scratch, module, order, limitFrames);
    xm::RestoreSongChanges(module, &saved);
  }
  xm::DeletePlayer(scratch);
  return end;
}
