// What the mixer and the voice update take from their player: the output rate and the
// length of the gain ramps, both fixed at every start.
#ifndef MIXER_MIXER_SETTINGS_H
#define MIXER_MIXER_SETTINGS_H

#include <cstdint>

namespace xm {

struct MixerSettings {
  int32_t mixingRate;
  int32_t rampLength;   // frames of one gain ramp
  float invRampLength;  // 1 / rampLength in single precision
};

}  // namespace xm

#endif
