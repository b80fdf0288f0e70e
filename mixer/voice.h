// The mixer's voices: channel i plays through voice i or voice i + 32.
#ifndef MIXER_VOICE_H
#define MIXER_VOICE_H

#include <cstdint>

#include "xm_records.h"

namespace xm {

enum : int32_t { DIR_FORWARD = 1, DIR_BACKWARD = 2 };

constexpr int MIXED_VOICES = 64;

struct Voice {
  int32_t index;
  int32_t volume;
  int32_t panning;
  uint32_t startOffset;
  Sample* sample;  // null: idle
  int32_t gainRight;
  int32_t gainLeft;
  int32_t posInt;
  uint32_t posFrac;
  uint32_t stepFrac;
  uint32_t stepInt;
  int32_t direction;
  int32_t lastGainRight;
  int32_t lastGainLeft;
  int32_t curGainRight;  // x 256
  int32_t curGainLeft;   // x 256
  float rampDeltaRight;
  float rampDeltaLeft;
  int32_t rampFrames;
  // The pitch last turned into the step, and that step: a tick whose pitch did not change
  // reuses it (no power of two, no division). A rate of 0 holds nothing.
  int32_t memoPeriod;
  int32_t memoPeriodDelta;
  int32_t memoMixingRate;
  uint32_t memoLinear;
  uint32_t memoStepInt;
  uint32_t memoStepFrac;
};

// Zeroes the MIXED_VOICES voices of `voiceTable`, then sets each one's index and a step of
// exactly 1.0.
void InitVoiceTable(Voice* voiceTable);

}  // namespace xm

#endif
