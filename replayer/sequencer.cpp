/*
 * Drives the song clock: each PlayerTick either starts a row on tick 0 or runs the later ticks'
 * effects, and a row lasts speed plus any pattern delay ticks. Starting a row applies the pending
 * nextOrder and nextRow and processes the row. Unless a row effect chose the next position, it
 * then advances one row, moving to the next order entry past the pattern's end.
 */
#include "replayer/sequencer.h"

#include "loader/song_lookup.h"
#include "replayer/channel.h"
#include "replayer/numeric.h"
#include "replayer/replay_context.h"
#include "replayer/row_processing.h"
#include "replayer/tick_effects.h"

namespace xm {

namespace {

constexpr float TICKS_PER_BEAT_FACTOR = 0.4f;
constexpr float MS_TO_SECONDS = 0.001f;
int32_t RowsOfOrder(const Module* module, int32_t order) {
  const Pattern* pattern = PatternOfOrder(module, order);
  return pattern ? pattern->rows : 0;
}

// The order after the song's last entry; a restart position outside the song starts it over.
int32_t RestartOrder(const Module* module) {
  int32_t restart = module->restartPosition;
  return (restart >= 0 && restart < module->songLength) ? restart : 0;
}

void StartRow(Module* module) {
  if (module->nextOrder >= 0) module->order = module->nextOrder;
  if (module->nextRow >= 0) module->row = module->nextRow;
  ProcessRow(module);
  // ProcessRow resets nextRow to -1, so any other value is a jump, break or loop, and that
  // overrides the plain advance.
  if (module->nextRow != -1) return;
  module->nextRow = module->row + 1;
  if (module->nextRow >= RowsOfOrder(module, module->order)) {
    module->nextOrder = module->order + 1 >= module->songLength ? RestartOrder(module) : module->order + 1;
    module->nextRow = 0;
  }
}

}  // namespace

void SetTempo(Module* module, int32_t bpm) {
  module->bpm = bpm;
  int32_t timedBpm = bpm < 1 ? 1 : bpm;
  if (TrackerRules(module)) {
    // The format's tracker counts whole frames and drops the fraction.
    int64_t frames = int64_t{module->replay->mixer.mixingRate} * 5 / (2 * int64_t{timedBpm});
    module->samplesPerTick = frames < 1 ? 1 : static_cast<int32_t>(frames);
    return;
  }
  // At 125 BPM a tick is 20 ms, which is 882 frames at 44,100 Hz, rounded to the nearest frame.
  double tickMs = 1000.0 / (timedBpm * static_cast<double>(TICKS_PER_BEAT_FACTOR));
  double frames = tickMs * module->replay->mixer.mixingRate * static_cast<double>(MS_TO_SECONDS);
  int32_t samplesPerTick = RoundToInt32(frames);
  module->samplesPerTick = samplesPerTick < 1 ? 1 : samplesPerTick;
}

void ResetPlayState(Module* module, int32_t startOrder) {
  module->globalVolume = module->initialGlobalVolume;
  module->nextOrder = -1;
  module->nextRow = -1;
  module->speed = module->defaultSpeed;
  module->row = 0;
  module->order = startOrder;
  module->tickSamplesLeft = 0;
  module->tick = 0;
  module->patternDelayTicks = 0;
  module->elapsedMs = 0;
  SetTempo(module, module->defaultBpm);
}

void PlayerTick(Module* module) {
  if (module->tick != 0) {
    ProcessTickEffects(module);
  } else {
    StartRow(module);
  }
  module->tick += 1;
  // Speed 6 with a pattern delay of 2 rows (12 ticks) makes the row last 18 ticks.
  if (module->tick >= module->speed + module->patternDelayTicks) {
    module->tick = 0;
    module->patternDelayTicks = 0;
  }
}

}  // namespace xm
