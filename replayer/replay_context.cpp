/*
 * Prepares a context for playing one module: the output rate fixes the gain-ramp length, a start
 * idles the voices, links the module and resets its state, and an end unlinks it.
 */
#include "replayer/replay_context.h"

#include "replayer/sequencer.h"

namespace xm {

namespace {

// Ramp frames at a rate: 128 at 44,100 Hz, in proportion elsewhere.
int32_t RampLengthFor(int32_t mixingRate) { return mixingRate * 128 / 44100; }

}  // namespace

void SetReplayRate(ReplayContext* context, int32_t mixingRate) {
  context->mixer.mixingRate = mixingRate;
  context->mixer.rampLength = RampLengthFor(mixingRate);
  context->mixer.invRampLength = 1.0f / static_cast<float>(static_cast<uint32_t>(context->mixer.rampLength));
}

void StartReplay(ReplayContext* context, Module* module, int32_t startOrder) {
  context->mixer.fineGains = context->rules == PLAYBACK_TRACKER;
  InitVoiceTable(context->voices);
  // The module is linked before the reset because the reset's tempo step reads the context's rate
  // and rules.
  module->replay = context;
  ResetPlayState(module, startOrder);
  ResetChannelTable(module);
}

void EndReplay(ReplayContext* context, Module* module) {
  if (module && module->replay == context) module->replay = nullptr;
}

}  // namespace xm
