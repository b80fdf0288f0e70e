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
#include "output/play_through.h"
#include "platform/wave_out.h"
#include "replayer/replay_context.h"

namespace xm {

struct Player {
  Engine engine;
  // Channels, voices, the mixer's settings with the output rate, the rules; `owner` is this player.
  ReplayContext replay;
  // The device the player plays on; null: none (offline rendering only).
  const WaveDevice* device;
  WaveDevice ownDevice;  // a host's device table, copied: `device` then points here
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
};

// The public interface's opaque handle is this record.
inline Player* PlayerOf(XmPlayer* handle) { return reinterpret_cast<Player*>(handle); }
inline const Player* PlayerOf(const XmPlayer* handle) { return reinterpret_cast<const Player*>(handle); }
inline XmPlayer* HandleOf(Player* player) { return reinterpret_cast<XmPlayer*>(player); }

// Writes why the player's last start could not open its device into `text`, as the device
// describes it; false (and an empty text) when nothing failed or the device cannot tell.
bool DescribeDeviceError(const Player* player, char* text, size_t capacity);

// The classic operations' player, on the platform's device unless a test chose another.
Player* DefaultPlayer();

// Sets the device the classic player opens at its next start (null: none); for tests.
void ChooseDefaultPlayerDevice(const WaveDevice* device);

}  // namespace xm

#endif
