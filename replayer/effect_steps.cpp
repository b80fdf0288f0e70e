/*
 * Per-tick effect arithmetic for one channel: vibrato and tremolo waveforms, the tone portamento
 * walk, tremor gating and clamped volume and panning slides. Each step writes only the channel's
 * own fields and ORs in the matching updateFlags bit.
 */
#include "replayer/effect_steps.h"

#include <cmath>

#include "replayer/effect_numbers.h"
#include "replayer/numeric.h"
#include "replayer/wave_tables.h"

namespace xm {

namespace {

enum : uint8_t { WAVE_SINE = 0, WAVE_RAMP = 1, WAVE_SQUARE = 2, WAVE_THIRD = 3 };

// Both halves of the cycle have the same magnitudes.
int32_t SineWave(int8_t phase) { return SineWaveAt(phase); }

// A negative phase p gives -8p - 1, so phase 31 gives 248, -1 gives 7 and -32 gives 255.
int32_t RampWave(int8_t phase) { return phase >= 0 ? 8 * phase : -8 * phase - 1; }

// Phases stay in -32..31: 30 + 4 = 34 wraps to -30.
int32_t WrapPhase(int32_t phase) { return phase > 31 ? phase - 64 : phase; }

}  // namespace

int32_t VibratoWave(uint8_t control, int8_t phase) {
  // Low two bits: 0 is sine, 1 is ramp, and both 2 and 3 give a flat 255.
  switch (control & 3) {
    case WAVE_SINE:
      return SineWave(phase);
    case WAVE_RAMP:
      return RampWave(phase);
    default:
      return 255;
  }
}

int32_t TremoloWave(uint8_t control, int8_t phase) {
  switch (control & 3) {
    case WAVE_RAMP:
      return RampWave(phase);
    case WAVE_SQUARE:
      return 255;
    default:
      // Here 3 plays as sine; only 2 is the flat 255.
      return SineWave(phase);
  }
}

void ApplyTonePortamento(Channel* channel) {
  int64_t period = channel->period;
  // Each tick moves 4 units per speed, in 64 bits, and stops on the target: period 1000, target
  // 1010 and speed 4 give 1016, clamped to 1010.
  int64_t stride = 4 * int64_t{channel->portaSpeed};
  if (period < channel->portaTarget) {
    period += stride;
    if (period > channel->portaTarget) period = channel->portaTarget;
  } else if (period > channel->portaTarget) {
    period -= stride;
    if (period < channel->portaTarget) period = channel->portaTarget;
  }
  channel->period = static_cast<int32_t>(period);  // lies between the old period and the target
  channel->updateFlags |= CH_PITCH;
}

void ApplyVibrato(Channel* channel) {
  int8_t phase = channel->vibratoPos;
  int32_t depth = channel->vibratoDepth * VibratoWave(channel->waveControl & 0x0F, phase) / 32;
  // Depth 8 on wave 255 gives 2040 / 32 = 63, cleared to 60; a non-negative phase subtracts it
  // from the period.
  depth &= ~3;
  channel->periodDelta = phase >= 0 ? -depth : depth;
  channel->updateFlags |= CH_PITCH;
}

void AdvanceVibratoPhase(Channel* channel) {
  channel->vibratoPos = static_cast<int8_t>(WrapPhase(channel->vibratoPos + channel->vibratoSpeed));
}

void ApplyTremolo(Channel* channel) {
  int8_t phase = channel->tremoloPos;
  int32_t depth = channel->tremoloDepth * TremoloWave(channel->waveControl >> 4, phase) / 64;
  if (phase >= 0) {
    // The delta keeps volume + delta within 0..64: volume 60 with depth 31 gives 4.
    channel->volumeDelta = channel->volume + depth > 64 ? 64 - channel->volume : depth;
  } else {
    channel->volumeDelta = depth > channel->volume ? -channel->volume : -depth;
  }
  channel->tremoloPos = static_cast<int8_t>(WrapPhase(phase + channel->tremoloSpeed));
  channel->updateFlags |= CH_VOLUME;
}

void ApplyTremor(Channel* channel) {
  // With on 2 and off 1, counts 0 and 1 play, 2 is muted, then the count returns to 0.
  if (channel->tremorCounter >= channel->tremorOn) channel->volumeDelta = -channel->volume;
  channel->tremorCounter += 1;
  if (channel->tremorCounter >= channel->tremorOn + channel->tremorOff) channel->tremorCounter = 0;
  channel->updateFlags |= CH_VOLUME;
}

void RaiseVolume(Channel* channel, int32_t amount) {
  channel->volume += amount;
  if (channel->volume > MAX_VOLUME) channel->volume = MAX_VOLUME;
  channel->updateFlags |= CH_VOLUME;
}

void LowerVolume(Channel* channel, int32_t amount) {
  channel->volume -= amount;
  if (channel->volume < 0) channel->volume = 0;
  channel->updateFlags |= CH_VOLUME;
}

void SlidePanningFreely(Channel* channel, int32_t amount) {
  channel->panning = SaturatingAdd(channel->panning, amount);
  channel->updateFlags |= CH_PAN;
}

}  // namespace xm
