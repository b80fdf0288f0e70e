#include "replayer/rule_steps.h"

#include "replayer/effect_steps.h"
#include "replayer/replay_context.h"

namespace xm {

namespace {

// The MOD tracker's highest and lowest notes, in the replayer's Amiga periods (four times finer).
constexpr int32_t MOD_LOWEST_PERIOD = 113 * 4;
constexpr int32_t MOD_HIGHEST_PERIOD = 856 * 4;

}  // namespace

void Vibrato(const Module* module, Channel* channel) {
  ApplyVibrato(channel);
  if ((module->songFlags & 1) == 0 && TrackerRules(module)) channel->periodDelta = -channel->periodDelta;
}

void KeepModPeriodInRange(const Module* module, Channel* channel) {
  if (module->fileFormat != FILE_FORMAT_MOD) return;
  if (channel->period < MOD_LOWEST_PERIOD) channel->period = MOD_LOWEST_PERIOD;
  if (channel->period > MOD_HIGHEST_PERIOD) channel->period = MOD_HIGHEST_PERIOD;
}

void Tremor(const Module* module, Channel* channel) {
  if (!TrackerRules(module)) {
    ApplyTremor(channel);
    return;
  }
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
