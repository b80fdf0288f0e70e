/*
 * Effect steps that either defer to the shared ApplyVibrato, ApplyTremolo and ApplyTremor or, by
 * the tracker rules or for a MOD, adjust or replace their outcome on the channel.
 */
#include "replayer/rule_steps.h"

#include "replayer/effect_numbers.h"
#include "replayer/effect_steps.h"
#include "replayer/replay_context.h"

namespace xm {

namespace {

// The MOD tracker's highest and lowest notes, in the replayer's Amiga periods (four times finer).
constexpr int32_t MOD_LOWEST_PERIOD = 113 * 4;
// In replayer units the MOD range is 452..3424.
constexpr int32_t MOD_HIGHEST_PERIOD = 856 * 4;
constexpr uint8_t TREMOLO_RAMP = 1;  // waveform 1 of E7y

}  // namespace

void Vibrato(const Module* module, Channel* channel) {
  ApplyVibrato(channel);
  // Songflag bit 0 clear means Amiga periods, and negating the offset flips the direction of the
  // cycle.
  if ((module->songFlags & 1) == 0 && TrackerRules(module)) channel->periodDelta = -channel->periodDelta;
}

void KeepModPeriodInRange(const Module* module, Channel* channel) {
  if (module->fileFormat != FILE_FORMAT_MOD) return;
  if (channel->period < MOD_LOWEST_PERIOD) channel->period = MOD_LOWEST_PERIOD;
  if (channel->period > MOD_HIGHEST_PERIOD) channel->period = MOD_HIGHEST_PERIOD;
}

void Tremolo(const Module* module, Channel* channel) {
  if (!TrackerRules(module) || ((channel->waveControl >> 4) & 3) != TREMOLO_RAMP) {
    ApplyTremolo(channel);
    return;
  }
  const int8_t phase = channel->tremoloPos;
  // The ramp climbs 8 per phase step within each half: phase 10 gives 80, or 175 when the
  // vibrato's phase is negative.
  int32_t wave = 8 * (phase & 31);
  if (channel->vibratoPos < 0) wave = 255 - wave;
  const int32_t depth = channel->tremoloDepth * wave / 64;
  // The offset is clamped so that volume plus offset stays within 0..MAX_VOLUME.
  if (phase >= 0) {
    channel->volumeDelta = channel->volume + depth > MAX_VOLUME ? MAX_VOLUME - channel->volume : depth;
  } else {
    channel->volumeDelta = depth > channel->volume ? -channel->volume : -depth;
  }
  const int32_t next = phase + channel->tremoloSpeed;
  // The phase wraps from past 31 back into the negative half: 30 plus speed 4 gives -30.
  channel->tremoloPos = static_cast<int8_t>(next > 31 ? next - 64 : next);
  channel->updateFlags |= CH_VOLUME;
}

void Tremor(const Module* module, Channel* channel) {
  if (!TrackerRules(module)) {
    ApplyTremor(channel);
    return;
  }
  // With on 2 and off 3, counts 0 and 1 sound, counts 2 to 4 are muted, and then the counter
  // returns to 0.
  channel->tremorMuted = channel->tremorCounter >= channel->tremorOn;
  channel->tremorCounter += 1;
  if (channel->tremorCounter >= channel->tremorOn + channel->tremorOff) channel->tremorCounter = 0;
  channel->updateFlags |= CH_VOLUME;
}

void TremorLatch(const Module* module, Channel* channel) {
  if (!TrackerRules(module) || !channel->tremorMuted) return;
  channel->volumeDelta = -channel->volume;
  channel->updateFlags |= CH_VOLUME;
}

bool KeepsSlideMemory(const Module* module) { return module->fileFormat != FILE_FORMAT_MOD; }

}  // namespace xm
