// What a host asks of a player's sound: the master gain and its fades, each channel's mute and
// gain, and how many times the song repeats. The owner's thread writes the requests; the
// thread that renders takes them at the start of each chunk, so a request is heard from the
// next chunk rendered. A zero-filled record asks for nothing: unity gains, nothing muted, the
// song repeating for ever.
#ifndef OUTPUT_HOST_CONTROLS_H
#define OUTPUT_HOST_CONTROLS_H

#include <atomic>
#include <cstdint>

#include "mixer/mixer_settings.h"

namespace xm {

struct HostControls {
  // Requests (owner's thread). A gain request is its target factor and ramp length, made
  // visible by a new serial number.
  std::atomic<float> gainTarget;
  std::atomic<int32_t> gainRampFrames;
  std::atomic<uint32_t> gainSerial;
  std::atomic<uint32_t> mutedChannels;
  std::atomic<uint8_t> channelGainsSet;
  std::atomic<float> channelGains[MIXER_CHANNELS];
  std::atomic<int32_t> playThroughsToPlay;  // 0: for ever; n: stop at the end of the n-th

  // The renderer's own state of the master gain: while not `gainActive` the mix is left
  // as it is (a unity gain with no fade running).
  uint32_t gainSerialTaken;
  bool gainActive;
  float gain;
  float gainTo;
  float gainStep;
  int32_t gainFramesLeft;
};

// Takes the requests at a chunk's start: the mutes and channel gains into the mixer's
// settings, a new master gain into the fade.
void TakeHostControls(HostControls* controls, MixerSettings* mixer);

// Scales `frames` stereo frames of the float mix by the master gain, moving a fade on by one
// step per frame; nothing is touched at unity gain with no fade running.
void ApplyMasterGain(HostControls* controls, float* mix, int32_t frames);

}  // namespace xm

#endif
