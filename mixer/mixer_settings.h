// What the mixer and the voice update take from their player: the output rate, the length of
// the gain ramps and the gains' fineness, all fixed at every start.
#ifndef MIXER_MIXER_SETTINGS_H
#define MIXER_MIXER_SETTINGS_H

#include <cstdint>

namespace xm {

struct MixerSettings {
  int32_t mixingRate;
  int32_t rampLength;   // frames of one gain ramp
  float invRampLength;  // 1 / rampLength in single precision
  bool fineGains;       // voice gains in steps of 1/256 of the whole ones (the tracker rules)
  // What a host asks of each channel (voices c and c + MIXER_CHANNELS play channel c): a
  // muted channel's voices add nothing but move on exactly as if mixed; the others' gain
  // factors are scaled by their channel's gain when `channelGainsSet`. All zero: as mixed.
  uint32_t mutedChannels;
  bool channelGainsSet;
  float channelGains[32];
};

constexpr int MIXER_CHANNELS = 32;

// The fineness of the gains the voice update hands over (mix_arithmetic.h).
inline double GainFineness(const MixerSettings* settings) { return settings->fineGains ? 1.0 / 256.0 : 1.0; }

}  // namespace xm

#endif
