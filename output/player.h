// A player: everything one song needs while it plays or renders. Each start, render and
// stop works on one player; the classic operations use the process-wide default player.
//
// The owner's thread (the one that starts and stops the player) and, while a device plays,
// the player's feeder thread share the engine's flags and indexes (output/README.md); the
// channels, voices and the watch belong to whichever thread renders.
#ifndef OUTPUT_PLAYER_H
#define OUTPUT_PLAYER_H

#include <atomic>
#include <cstdint>

#include "mixer/mixer_settings.h"
#include "mixer/voice.h"
#include "output/engine.h"
#include "output/play_through.h"
#include "platform/wave_out.h"
#include "replayer/channel.h"

namespace xm {

struct Player {
  Engine engine;
  MixerSettings mixer;
  Voice voiceTable[MIXED_VOICES];
  Channel channelTable[MAX_CHANNELS];
  // The device the player plays on; null: none (offline rendering only).
  const WaveDevice* device;
  WaveDevice ownDevice;  // a host's device table, copied: `device` then points here
  PlayThroughWatch watch;
  int64_t chunksDelivered;  // offline: chunks handed out since the start
  // Frames rendered since the start, and for each chunk of the ring the count at its end,
  // read with the chunk's report.
  int64_t framesRendered;
  std::atomic<int64_t> chunkEndFrames[ENGINE_MAX_CHUNKS];
};

// The classic operations' player, on the platform's device unless a test chose another.
Player* DefaultPlayer();

// Sets the device the classic player opens at its next start (null: none); for tests.
void ChooseDefaultPlayerDevice(const WaveDevice* device);

}  // namespace xm

#endif
