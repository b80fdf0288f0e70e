/*
 * Finds where one play-through ends by wrapping the module's tick handler. WatchPlayThrough resets
 * the counts and installs WatchedTick, which checks the order being entered, calls the saved
 * handler and adds the tick's frames. The counts are file-level state, so only one module can be
 * watched at a time.
 */
#include "tools/xmrender/play_through.h"

#include <cstring>

using namespace xm;

namespace {

XmTickHandler watchedHandler = nullptr;
bool ordersPlayed[256];
int64_t framesBegun = 0;
int64_t endFrame = -1;

void WatchedTick(Module* module) {
  // On a row's first tick a non-negative nextOrder is the order the sequencer now enters.
  if (endFrame < 0 && module->tick == 0 && module->nextOrder >= 0) {
    int32_t target = module->nextOrder & 0xFF;
    // Stepping from the last order entry onto the restart position ends the play-through even when
    // that order has not been played yet.
    bool pastLastEntry = module->order >= module->songLength - 1 && target == module->restartPosition;
    // endFrame takes the frames of the ticks before this one, because this tick's frames are added
    // only after the handler has run.
    if (pastLastEntry || ordersPlayed[target]) endFrame = framesBegun;
    ordersPlayed[target] = true;
  }
  if (watchedHandler) watchedHandler(module);
  // A tick of 0 frames still counts 1, so RunTicksToPlayThroughEnd always moves toward its limit.
  framesBegun += module->samplesPerTick >= 1 ? module->samplesPerTick : 1;
}

}  // namespace

void WatchPlayThrough(Module* module) {
  watchedHandler = module->tickHandler;
  module->tickHandler = WatchedTick;
  std::memset(ordersPlayed, 0, sizeof(ordersPlayed));
  ordersPlayed[0] = true;  // the song starts in order 0
  framesBegun = 0;
  endFrame = -1;
}

int64_t PlayThroughEndFrame() { return endFrame; }

int64_t WatchedFrames() { return framesBegun; }

int64_t RunTicksToPlayThroughEnd(Module* module, int64_t limitFrames) {
  while (endFrame < 0 && framesBegun < limitFrames) module->tickHandler(module);
  return endFrame >= 0 && endFrame < limitFrames ? endFrame : limitFrames;
}
