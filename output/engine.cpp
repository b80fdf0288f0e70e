// Playback engine: start, stop, the audible order and the feeder thread.
#include "output/engine.h"

#include <cstddef>

#include "output/player.h"
#include "output/render_chunk.h"
#include "replayer/replay_context.h"

namespace xm {

namespace {

constexpr uint32_t FEEDER_POLL_MS = 5;
// A player's feeder (not the classic one's, which polls every FEEDER_POLL_MS) sleeps until the
// device is about to leave the chunk it plays, but no longer than FEEDER_MOST_WAIT_MS: a
// device's position may jump ahead (a sound server's delay measured anew), and the chunk heard
// (playingIndex, which a player's end and its displays follow) lags the device by at most that
// long. One more millisecond lets the device get past the boundary; a device whose position
// moves in larger steps is still asked no more often than every FEEDER_POLL_MS.
constexpr uint32_t FEEDER_PAST_BOUNDARY_MS = 1;
constexpr uint32_t FEEDER_MOST_WAIT_MS = 10;
// Where the device itself says which chunk is heard, the feeder only has to keep the ring
// ahead of the device (two seconds, of which a sound server holds at most one): it wakes
// twice a second, which leaves half a second for a late wake-up, and at once for a stop.
constexpr uint32_t FEEDER_DEVICE_WAIT_MS = 500;
constexpr uint32_t STOP_POLL_MS = 10;
constexpr uintptr_t MIX_BUFFER_ALIGNMENT = 16;

bool AllocateReports(Engine& engine) {
  engine.reports = static_cast<PositionReport*>(
      HeapAllocZeroed(static_cast<size_t>(EngineChunkCount(engine)) * sizeof(PositionReport)));
  return engine.reports != nullptr;
}

// A player's ring and mix buffer are left unfilled (a megabyte of zeros is a good part of a
// quick start): every chunk is rendered, its mix region cleared first, before anything reads
// it, and the device gets the ring only once all of it is rendered. The classic start keeps
// its zero-filled blocks.
void* AllocateBuffer(size_t bytes, bool zeroFilled) {
  return zeroFilled ? HeapAllocZeroed(bytes) : HeapAllocUnfilled(bytes);
}

bool AllocatePcmBuffer(Engine& engine, bool zeroFilled) {
  const size_t frames = static_cast<size_t>(engine.pcmChunks) * static_cast<size_t>(engine.chunkFrames);
  engine.pcmBuffer = static_cast<int16_t*>(AllocateBuffer(frames * 4, zeroFilled));
  return engine.pcmBuffer != nullptr;
}

bool AllocateMixBuffer(Engine& engine, bool zeroFilled) {
  // One chunk: each is mixed, converted into the ring and done with before the next.
  engine.mixAllocation = AllocateBuffer(static_cast<size_t>(engine.chunkFrames) * 8 + 256, zeroFilled);
  if (!engine.mixAllocation) return false;
  uintptr_t address = reinterpret_cast<uintptr_t>(engine.mixAllocation);
  address = (address + MIX_BUFFER_ALIGNMENT - 1) & ~(MIX_BUFFER_ALIGNMENT - 1);
  engine.mixBuffer = reinterpret_cast<float*>(address);
  return true;
}

// Renders the chunk at renderIndex and, on a device that asks for it, tells the device which
// bytes of the ring now hold it (its ringWritten), on the thread that rendered them.
void RenderChunkForDevice(Player* player) {
  Engine& engine = player->engine;
  const uint32_t chunkBytes = static_cast<uint32_t>(engine.chunkFrames) * 4;
  const uint32_t offsetBytes = static_cast<uint32_t>(engine.renderIndex.load()) * chunkBytes;
  RenderChunk(player);
  if (engine.deviceOpen && engine.waveOps->ringWritten) {
    engine.waveOps->ringWritten(engine.waveDevice, offsetBytes, chunkBytes);
  }
}

// Renders from renderIndex to the ring's end (the whole ring from a fresh start).
void Prefill(Player* player) {
  do {
    RenderChunkForDevice(player);
  } while (player->engine.renderIndex.load() != 0);
}

void WriteRing(Engine& engine) {
  engine.waveOps->writeRing(engine.waveDevice);
  engine.deviceHasRing.store(1);
}

// False when no thread could be made.
bool StartFeederThread(Player* player) {
  Engine& engine = player->engine;
  engine.stopRequested.store(0);
  // Marked as running before the thread exists, so that a stop coming before the thread's
  // first instruction still waits for it (and never leaves it running on freed buffers).
  engine.feederExited.store(0);
  // Without a wake-up the feeder sleeps its time out plainly, and a stop waits for it.
  if (player != DefaultPlayer()) engine.feederWake = WakeCreate();
  engine.feederThread = ThreadStart(FeederThread, player);
  if (!engine.feederThread) {
    engine.feederExited.store(1);
    WakeRelease(engine.feederWake);
    engine.feederWake = nullptr;
    return false;
  }
  // A feeder that fills the first ring first takes the priority itself afterwards: at the
  // highest priority it would keep the starting thread off a busy machine's processors until
  // the ring is full, which is the wait a quick start saves.
  if (!engine.feederFillsRing) ThreadSetTimeCritical(engine.feederThread);
  return true;
}

// The quick start's first ring on the feeder thread: the chunks the start did not render,
// then the device's start. A stop on the way ends it before the device gets its ring. False
// when the stop came.
bool FillRingThenWrite(Player* player) {
  Engine& engine = player->engine;
  // The starting thread first: it only has to return, and on a busy machine this new thread
  // would otherwise often take its processor for the whole fill.
  ThreadYield();
  while (engine.renderIndex.load() != 0) {
    if (engine.stopRequested.load() != 0) return false;
    engine.renderBusy.store(1);
    RenderChunkForDevice(player);
    engine.renderBusy.store(0);
  }
  if (engine.stopRequested.load() != 0) return false;
  // The stop waits for this thread before its reset, so the reset always follows this write.
  WriteRing(engine);
  ThreadSetCurrentTimeCritical();
  return true;
}

}  // namespace

void ComputeEngineSizes(Player* player) {
  Engine& engine = player->engine;
  const int32_t mixingRate = player->replay.mixer.mixingRate;
  engine.invRate = 1.0f / static_cast<float>(mixingRate);
  engine.chunkFrames = ChunkFramesFor(mixingRate);
  engine.ringFrames = RingFramesFor(mixingRate, engine.bufferLengthMs);
  SetReplayRate(&player->replay, mixingRate);
}

void InitEngineSettings(Player* player) {
  player->replay.mixer.mixingRate = ENGINE_MIXING_RATE;
  player->replay.owner = player;
  player->engine.bufferLengthMs = ENGINE_BUFFER_LENGTH_MS;
  ComputeEngineSizes(player);
}

bool StartEngine(Player* player, Module* module, bool openDevice, int32_t startOrder) {
  if (!module) return false;
  StopEngine(player);
  player->deviceError = 0;
  player->deviceErrorSource = nullptr;
  // A module has one play state: it plays on one player at a time.
  if (module->replay != nullptr) return false;

  Engine& engine = player->engine;
  ComputeEngineSizes(player);
  StartReplay(&player->replay, module, startOrder);
  ResetPlayThroughWatch(&player->watch, startOrder);
  player->chunksDelivered = 0;
  player->framesRendered = 0;
  engine.currentModule = module;
  if (!AllocateReports(engine)) {
    StopEngine(player);
    return false;
  }

  const WaveDevice* device = openDevice ? player->device : nullptr;
  if (device) {
    void* opened = nullptr;
    const uint32_t error = device->open(device->user, player->replay.mixer.mixingRate, &opened);
    if (error != 0) {
      player->deviceError = error;
      player->deviceErrorSource = device;
      // Half-started: reports and module stay until the next stop.
      return false;
    }
    // The handle is the device's own business: a null one is as good as any.
    engine.deviceOpen = true;
    engine.waveDevice = opened;
    engine.waveOps = device;
  }

  const bool classic = player == DefaultPlayer();
  engine.positionFromDevice = engine.deviceOpen && !classic && player->positionAnyThread;
  engine.pcmChunks = player->renderOnDemand ? 1 : EngineChunkCount(engine);
  if (!AllocatePcmBuffer(engine, classic)) {
    StopEngine(player);
    return false;
  }
  if (engine.deviceOpen) {
    device->prepareRing(engine.waveDevice, engine.pcmBuffer, static_cast<uint32_t>(engine.ringFrames) * 4);
    engine.ringPrepared = true;
  }
  if (!AllocateMixBuffer(engine, classic)) {
    StopEngine(player);
    return false;
  }

  // A seek lands here: the song moves on without mixing to the chunk sought.
  for (; player->startSkipChunks > 0; --player->startSkipChunks) SkipChunk(player);

  if (engine.deviceOpen && !classic) {
    // Quick: the first chunk here, the rest of the ring on the feeder. Without a thread the
    // start falls back to the whole ring here.
    RenderChunkForDevice(player);
    engine.feederFillsRing = true;
    if (StartFeederThread(player)) return true;
    engine.feederFillsRing = false;
  }

  // An offline player renders each chunk when it is asked for.
  if (!player->renderOnDemand) Prefill(player);

  if (engine.deviceOpen) {
    WriteRing(engine);
    StartFeederThread(player);  // without a thread the device repeats the first ring until the stop
  }
  return true;
}

void StopEngine(Player* player) {
  Engine& engine = player->engine;
  const WaveDevice* device = engine.waveOps;
  engine.stopRequested.store(1);
  WakeGive(engine.feederWake);
  while (engine.renderBusy.load() != 0) {
  }
  if (engine.feederThread) {
    while (engine.feederExited.load() == 0) SleepMs(STOP_POLL_MS);
    ThreadRelease(engine.feederThread);
    engine.feederThread = nullptr;
  }
  WakeRelease(engine.feederWake);
  engine.feederWake = nullptr;
  if (engine.mixAllocation) {
    HeapRelease(engine.mixAllocation);
    engine.mixAllocation = nullptr;
    engine.mixBuffer = nullptr;
  }
  if (engine.deviceOpen) device->reset(engine.waveDevice);
  if (engine.pcmBuffer) {
    // A device that still plays the ring (its reset never came back) keeps it: the memory is
    // left to it, never freed under it.
    const bool kept = engine.ringPrepared && device->unprepareRing(engine.waveDevice) == WAVE_ERROR_STILL_PLAYING;
    engine.ringPrepared = false;
    if (!kept) HeapRelease(engine.pcmBuffer);
    engine.pcmBuffer = nullptr;
  }
  EndReplay(&player->replay, engine.currentModule);
  engine.currentModule = nullptr;
  if (engine.reports) {
    HeapRelease(engine.reports);
    engine.reports = nullptr;
  }
  if (engine.deviceOpen) {
    device->close(engine.waveDevice);
    engine.deviceOpen = false;
    engine.waveDevice = nullptr;
    engine.waveOps = nullptr;
  }
  engine.renderIndex.store(0);
  engine.playingIndex.store(0);
  engine.feederFillsRing = false;
  engine.positionFromDevice = false;
  engine.deviceHasRing.store(0);
  engine.paused = false;
}

bool PauseEngine(Player* player, bool paused) {
  Engine& engine = player->engine;
  if (!engine.deviceOpen || !engine.currentModule || !engine.waveOps->pause) return false;
  if (engine.paused == paused) return true;
  // Right after a quick start the feeder may still be rendering the first ring: the device
  // can pause once it plays (a feeder that has left never writes it: the pause then fails).
  while (engine.deviceHasRing.load() == 0 && engine.feederExited.load() == 0) SleepMs(1);
  if (engine.waveOps->pause(engine.waveDevice, paused ? 1 : 0) != 0) return false;
  engine.paused = paused;
  return true;
}

namespace {

// The ring's chunk that holds the frame a device has played `bytesPlayed` bytes up to.
int32_t DeviceChunk(const Engine& engine, uint32_t bytesPlayed) {
  const uint32_t framesPlayed = bytesPlayed / 4;
  return static_cast<int32_t>((framesPlayed % static_cast<uint32_t>(engine.ringFrames)) /
                              static_cast<uint32_t>(engine.chunkFrames));
}

}  // namespace

int32_t HeardChunk(const Player* player) {
  const Engine& engine = player->engine;
  uint32_t bytesPlayed = 0;
  if (engine.positionFromDevice && engine.deviceHasRing.load() != 0 &&
      engine.waveOps->getPosition(engine.waveDevice, &bytesPlayed) == 0) {
    return DeviceChunk(engine, bytesPlayed);
  }
  return engine.playingIndex.load();
}

bool PlayingPosition(const Player* player, PositionReport* position, int64_t* endFrame, int32_t* index) {
  const Engine& engine = player->engine;
  *position = PositionReport{};
  if (endFrame) *endFrame = 0;
  if (index) *index = 0;
  if (!engine.reports) return false;
  // The feeder renders a chunk again only once the device has left it (and, where the feeder
  // says what is heard, after moving playingIndex past it), so the entry read here is not being
  // rewritten unless the chunk heard moved on meanwhile: read again then.
  int32_t chunk = HeardChunk(player);
  for (;;) {
    const PositionReport* report = &engine.reports[chunk];
    position->order = ReportOrder(report);
    position->row = ReportRow(report);
    position->timeMs = ReportTimeMs(report);
    if (endFrame) *endFrame = player->chunkEndFrames[chunk].load(std::memory_order_relaxed);
    const int32_t again = HeardChunk(player);
    if (again == chunk) break;
    chunk = again;
  }
  if (index) *index = chunk;
  return true;
}

namespace {

// How long a player's feeder sleeps when the device has played `framesPlayed` frames: until
// the device leaves the chunk it plays, from FEEDER_POLL_MS to FEEDER_MOST_WAIT_MS.
uint32_t FeederWaitMs(uint32_t framesPlayed, uint32_t chunkFrames, int32_t rate) {
  const uint32_t framesLeft = chunkFrames - framesPlayed % chunkFrames;
  const uint32_t ms = static_cast<uint32_t>((uint64_t{framesLeft} * 1000 + static_cast<uint32_t>(rate) - 1) /
                                            static_cast<uint32_t>(rate)) + FEEDER_PAST_BOUNDARY_MS;
  return ms < FEEDER_POLL_MS ? FEEDER_POLL_MS : (ms > FEEDER_MOST_WAIT_MS ? FEEDER_MOST_WAIT_MS : ms);
}

}  // namespace

// Runs on the time-critical thread: no allocation, no lock, no output, no file access.
uint32_t FeederThread(void* parameter) {
  Player* player = static_cast<Player*>(parameter);
  Engine& engine = player->engine;
  const WaveDevice* device = engine.waveOps;
  const int32_t chunkCount = EngineChunkCount(engine);
  const uint32_t chunkFrames = static_cast<uint32_t>(engine.chunkFrames);
  const int32_t rate = player->replay.mixer.mixingRate;
  // The classic player keeps its fixed polling period.
  const bool waitsForChunks = player != DefaultPlayer();
  engine.feederExited.store(0);
  if (engine.feederFillsRing && !FillRingThenWrite(player)) {
    engine.feederExited.store(1);
    return 0;
  }
  while (engine.stopRequested.load() == 0) {
    uint32_t bytesPlayed = 0;
    uint32_t waitMs = FEEDER_POLL_MS;
    // A failed query skips the pass: nothing is rendered on a guess.
    if (device->getPosition(engine.waveDevice, &bytesPlayed) == 0) {
      const int32_t deviceChunk = DeviceChunk(engine, bytesPlayed);
      while (engine.renderIndex.load() != deviceChunk) {
        engine.renderBusy.store(1);
        int32_t playing = engine.playingIndex.load() + 1;
        engine.playingIndex.store(playing == chunkCount ? 0 : playing);
        RenderChunkForDevice(player);
        engine.renderBusy.store(0);
      }
      if (waitsForChunks) {
        waitMs = engine.positionFromDevice ? FEEDER_DEVICE_WAIT_MS : FeederWaitMs(bytesPlayed / 4, chunkFrames, rate);
      }
    }
    WakeSleepMs(engine.feederWake, waitMs);
  }
  engine.feederExited.store(1);
  return 0;
}

}  // namespace xm
