// A player: everything one song needs while it plays or renders. Each start, render and
// stop works on one player; the classic operations use the process-wide default player.
//
// The owner's thread (the one that starts and stops the player) and, while a device plays,
// the player's feeder thread share the engine's flags and indexes (output/README.md); the
// channels, voices and the watch belong to whichever thread renders.
#ifndef OUTPUT_PLAYER_H
#define OUTPUT_PLAYER_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "output/engine.h"
#include "output/host_controls.h"
#include "output/song_at_start.h"
#include "output/play_through.h"
#include "platform/wave_out.h"
#include "replayer/replay_context.h"

namespace xm {

struct Player;

// What a player of the player interface does at each chunk beyond what the classic player
// does: take the host's requests, apply the master gain, keep the channel levels. The renderer
// reaches them through this table, which only the player interface fills in, so a program of
// classic operations alone carries none of them.
struct InterfaceSteps {
  void (*takeControls)(HostControls* controls, MixerSettings* mixer);
  void (*applyGain)(HostControls* controls, float* mix, int32_t frames);
  void (*storeLevels)(Player* player, int32_t index);
};

struct Player {
  Engine engine;
  // Channels, voices, the mixer's settings with the output rate, the rules; `owner` is this player.
  ReplayContext replay;
  // The device the player plays on; null: none (offline rendering only).
  const WaveDevice* device;
  WaveDevice ownDevice;  // a host's device table, copied: `device` then points here
  // The device's position may be read on any thread: one of the platform's devices, not a host's.
  bool positionAnyThread;
  // Why the last start could not open the device: its error (0: none) and the table that
  // returned it, which can describe it. Kept after the stop, cleared by the next start.
  uint32_t deviceError;
  const WaveDevice* deviceErrorSource;
  PlayThroughWatch watch;
  // The result of the last operation that returns one (XmPlayerLastResult).
  XmResult lastResult;
  // Each chunk's channel levels (left, right; 65535 is full scale), written with its report.
  uint16_t chunkLevels[ENGINE_MAX_CHUNKS][MAX_CHANNELS][2];
  int64_t chunksDelivered;  // offline: chunks handed out since the start
  // Frames rendered since the start, and for each chunk of the ring the count at its end,
  // read with the chunk's report.
  int64_t framesRendered;
  std::atomic<int64_t> chunkEndFrames[ENGINE_MAX_CHUNKS];
  // What the host asks of the sound (output/host_controls.h): gains, mutes and the repeat
  // count, picked up by the thread that renders at each chunk's start.
  HostControls controls;
  const InterfaceSteps* interfaceSteps;  // null: the classic player
  // Play-throughs ended by each chunk's end, read with the chunk's report.
  std::atomic<int32_t> chunkPlayThroughs[ENGINE_MAX_CHUNKS];
  // Offline players render each chunk when it is handed out (no ring rendered ahead).
  bool renderOnDemand;
  // Offline pulls (XmPlayerRender): the chunk being handed out (-1: none) and how many of its
  // frames were taken.
  int32_t pullIndex;
  int32_t pullTaken;
  // A seek: frames of the next chunk handed out that lie before the frame sought.
  int32_t pullSkip;
  // The order entry the song was started at, and chunks to move through without mixing
  // before a start renders anything (a seek on a device).
  int32_t startOrder;
  int64_t startSkipChunks;
  SongAtStart songAtStart;  // saved by XmPlayerStartAt, put back by a seek that starts again
};

// The public interface's opaque handle is this record.
inline Player* PlayerOf(XmPlayer* handle) { return reinterpret_cast<Player*>(handle); }
inline const Player* PlayerOf(const XmPlayer* handle) { return reinterpret_cast<const Player*>(handle); }
inline XmPlayer* HandleOf(Player* player) { return reinterpret_cast<XmPlayer*>(player); }

// Writes why the player's last start could not open its device into `text`, as the device
// describes it; false (and an empty text) when nothing failed or the device cannot tell.
bool DescribeDeviceError(const Player* player, char* text, size_t capacity);

// Where a song started at entry `startOrder` first starts row `row` of entry `order`, played
// as `like` plays it (rate and rules), found by its ticks alone on a scratch player: the frame
// from the start; -1 when the first play-through (or 30 minutes) passes without it, for a
// module that plays, or when memory runs out. The module is left as it was.
int64_t MeasureRowStart(const Player* like, Module* module, int32_t startOrder, int32_t order, int32_t row);

// The classic operations' player, on the platform's device unless a test chose another.
Player* DefaultPlayer();

// Sets the device the classic player opens at its next start (null: none); for tests.
void ChooseDefaultPlayerDevice(const WaveDevice* device);

}  // namespace xm

#endif
