// Playback engine state: settings, derived sizes, buffers, device and the flags the
// main thread and the feeder thread share.
//
// The ring: `ringFrames` frames cut into chunks of `chunkFrames`; the device loops it,
// the feeder thread renders again every chunk the device has left. Chunk k lies at frame
// k x chunkFrames of `pcmBuffer` (a player that renders on demand keeps only the chunk just
// rendered, at frame 0), each chunk is mixed in `mixBuffer`, which holds one chunk, and
// `reports[k]` describes its last rendering. See output/README.md for the handshake between the two threads.
#ifndef OUTPUT_ENGINE_H
#define OUTPUT_ENGINE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/system.h"
#include "xm_records.h"

namespace xm {

#pragma pack(push, 1)
struct PositionReport {
  uint8_t order;  // the one field the main thread reads while the feeder writes: see ReportOrder
  uint8_t row;
  int32_t timeMs;
};
#pragma pack(pop)

// Sizes at the fixed settings; recomputed at every start by ComputeEngineSizes. The output
// rate and the ramp length belong to the player's replay context (replayer/replay_context.h).
constexpr int32_t ENGINE_MIXING_RATE = 44100;
constexpr int32_t ENGINE_BUFFER_LENGTH_MS = 1000;
constexpr int32_t ChunkFramesFor(int32_t mixingRate) { return (mixingRate * 20 / 1000 + 3) / 4 * 4; }
constexpr int32_t RingFramesFor(int32_t mixingRate, int32_t bufferLengthMs) {
  return (bufferLengthMs / 20) * ChunkFramesFor(mixingRate) * 2;
}
// Chunks in the ring at the fixed settings; the settings never change.
constexpr int32_t ENGINE_MAX_CHUNKS = RingFramesFor(ENGINE_MIXING_RATE, ENGINE_BUFFER_LENGTH_MS) /
                                      ChunkFramesFor(ENGINE_MIXING_RATE);

// A zero-filled record is a stopped engine without settings: InitEngineSettings gives it the
// fixed settings and the sizes they make (a player does that when it is made).
struct Engine {
  // Settings (the output rate is the replay context's).
  int32_t bufferLengthMs;
  // Derived from the settings, again at every start.
  float invRate;
  int32_t chunkFrames;
  int32_t ringFrames;
  // Buffers: heap blocks allocated at start and freed at stop (the reports zero-filled; the ring
  // and the mix buffer as they come, each chunk written before it is read).
  PositionReport* reports;
  int16_t* pcmBuffer;
  // Chunks pcmBuffer holds: the ring's (a device plays them, a prefilled render hands them out
  // later), or 1 for a player that renders each chunk when it is asked for.
  int32_t pcmChunks;
  void* mixAllocation;
  float* mixBuffer;  // one chunk of the mix; mixAllocation rounded up to 16 bytes
  // Device and thread. `deviceOpen` says a device is open: `waveDevice` is then its own
  // handle (whatever its open gave, null included) and `waveOps` the operations it was opened
  // with.
  bool deviceOpen;
  void* waveDevice;
  const XmWaveDevice* waveOps;
  bool ringPrepared;
  // A quick start (a player's, not the classic one's) leaves the first ring to the feeder: it
  // renders the chunks the start did not and only then calls the device's writeRing. Set
  // before the feeder thread starts and read by it.
  bool feederFillsRing;
  // The device has its ring (writeRing came back), on whichever thread wrote it.
  std::atomic<uint8_t> deviceHasRing;
  // The device stands paused (XmPlayerPause); only the owner's thread reads or writes it.
  bool paused;
  ThreadHandle feederThread;
  // A player's feeder sleeps on it (the stop wakes it); null for the classic feeder, which
  // polls, and where none could be made.
  WakeHandle feederWake;
  // A player on a device whose position may be read on any thread (the platform's, not a
  // host's) asks the device which chunk it plays when asked; its feeder, needed no longer for
  // that, sleeps for several chunks.
  bool positionFromDevice;
  // Shared run state. Every access is sequentially consistent (the std::atomic default).
  // `feederExited` counts only while feederThread names a thread (see StartFeederThread).
  Module* currentModule;
  std::atomic<uint8_t> stopRequested;
  std::atomic<uint8_t> renderBusy;
  std::atomic<uint8_t> feederExited;
  std::atomic<int32_t> renderIndex;
  std::atomic<int32_t> playingIndex;
};

// Chunks in the ring; never stored, so it always follows the current sizes.
inline int32_t EngineChunkCount(const Engine& engine) { return engine.ringFrames / engine.chunkFrames; }

// The frame of pcmBuffer where chunk `index` of the ring lies.
inline int32_t PcmChunkFirstFrame(const Engine& engine, int32_t index) {
  return engine.pcmChunks == 1 ? 0 : index * engine.chunkFrames;
}

// A report is written by the thread that renders while the owner's thread may read it (the
// reader checks playingIndex again and retries, output/README.md), so every byte of it is
// accessed atomically. The record is packed: timeMs is read and written byte by byte.
inline uint8_t ReportOrder(const PositionReport* report) {
  return __atomic_load_n(&report->order, __ATOMIC_SEQ_CST);
}
inline void StoreReportOrder(PositionReport* report, uint8_t order) {
  __atomic_store_n(&report->order, order, __ATOMIC_SEQ_CST);
}
inline uint8_t ReportRow(const PositionReport* report) { return __atomic_load_n(&report->row, __ATOMIC_RELAXED); }
inline void StoreReportRow(PositionReport* report, uint8_t row) {
  __atomic_store_n(&report->row, row, __ATOMIC_RELAXED);
}
inline int32_t ReportTimeMs(const PositionReport* report) {
  const uint8_t* field = reinterpret_cast<const uint8_t*>(report) + offsetof(PositionReport, timeMs);
  uint8_t bytes[sizeof(int32_t)];
  for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = __atomic_load_n(field + i, __ATOMIC_RELAXED);
  int32_t timeMs;
  std::memcpy(&timeMs, bytes, sizeof timeMs);
  return timeMs;
}
inline void StoreReportTimeMs(PositionReport* report, int32_t timeMs) {
  uint8_t* field = reinterpret_cast<uint8_t*>(report) + offsetof(PositionReport, timeMs);
  uint8_t bytes[sizeof(int32_t)];
  std::memcpy(bytes, &timeMs, sizeof bytes);
  for (size_t i = 0; i < sizeof bytes; ++i) __atomic_store_n(field + i, bytes[i], __ATOMIC_RELAXED);
}

struct Player;

// Step 4 of a start: invRate, chunkFrames and ringFrames from the replay context's rate.
void ComputeEngineSizes(Player* player);

// The fixed settings (44,100 Hz, a ring of 1000 ms per half) and the sizes they make, for a
// zero-filled player.
void InitEngineSettings(Player* player);

// The start sequence on `player`, from row 0 of order entry `startOrder` (0..songLength-1;
// the caller checks it). With `openDevice` false, or a player without a device,
// no device is opened or started and no feeder thread runs: the ring is prefilled and the
// caller renders on (offline use). False for a null module, a module that another player
// plays, a device that cannot be opened (the engine is then half-started, as a live start
// leaves it) or a buffer that cannot be allocated (the engine is then stopped).
//
// On a device, the classic player's start renders the whole first ring before it starts the
// device and the feeder. Any other player's start is quick: it renders the first chunk (so
// the position reports are there at once), starts the feeder, and the feeder renders the rest
// of the ring and then starts the device (writeRing on the feeder thread). The device hears
// the same frames either way, and reports, playingIndex and the play-through watch go as with
// the whole ring rendered first.
bool StartEngine(Player* player, Module* module, bool openDevice, int32_t startOrder);

// The stop sequence of XmStopPlayback. It ends a pause.
void StopEngine(Player* player);

// Pauses or resumes the device the player plays on. While the device stands the feeder
// finds its position unchanged and renders nothing, so the ring plays on from the next frame
// when it resumes. True when the player now is in the state asked for; false when it plays
// on no device, the device cannot pause, or the device's pause failed.
bool PauseEngine(Player* player, bool paused);

// The chunk of the ring being heard: the device's own (positionFromDevice, once it has the
// ring), else playingIndex. The feeder never rewrites it before the device has left it.
int32_t HeardChunk(const Player* player);

// The report of the chunk heard and the frames from the song's start to its end; false (and
// zeros) when the player has no reports. Never reads the entry while the feeder rewrites it
// for the next lap. `endFrame` and `index` (the chunk read) may be null.
bool PlayingPosition(const Player* player, PositionReport* position, int64_t* endFrame, int32_t* index = nullptr);

// The feeder thread of `parameter`, a Player.
uint32_t FeederThread(void* parameter);

}  // namespace xm

#endif
