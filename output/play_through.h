// Where one play-through of a song ends: the frame at which the song first steps past its
// last order entry (on to the restart position) or enters an order it has already played.
//
// The renderer looks, before each tick, at the order the sequencer is about to take (on a
// row's first tick a non-negative nextOrder is the order it now enters), and counts the
// frames of every tick begun.
#ifndef OUTPUT_PLAY_THROUGH_H
#define OUTPUT_PLAY_THROUGH_H

#include <atomic>
#include <cstdint>
#include <cstring>

#include "xm_records.h"

namespace xm {

struct PlayThroughWatch {
  bool ordersPlayed[256];
  int64_t framesBegun;  // frames of all ticks begun so far
  // -1 while not seen. Written by the thread that renders, read by the player's owner.
  std::atomic<int64_t> endFrame;
  // Play-throughs ended so far: each one ends as the first does, counted afresh from the
  // order it ends in.
  int32_t playThroughs;
  // Where the song stops for good: the end of play-through `stopAfter` (0: never); -1 while
  // not seen. Written by the thread that renders, read by the player's owner.
  int32_t stopAfter;
  std::atomic<int64_t> stopFrame;
};

// All counts at the start, which is in entry `startOrder`.
inline void ResetPlayThroughWatch(PlayThroughWatch* watch, int32_t startOrder) {
  std::memset(watch->ordersPlayed, 0, sizeof(watch->ordersPlayed));
  watch->ordersPlayed[startOrder & 0xFF] = true;
  watch->framesBegun = 0;
  watch->endFrame.store(-1);
  watch->playThroughs = 0;
  watch->stopFrame.store(-1);
}

// Before the module's tick handler runs: notes the end when the row about to start leaves
// the play-through.
inline void WatchTickStart(PlayThroughWatch* watch, const Module* module) {
  if (module->tick != 0 || module->nextOrder < 0) return;
  const int32_t target = module->nextOrder & 0xFF;
  const bool pastLastEntry = module->order >= module->songLength - 1 && target == module->restartPosition;
  if (pastLastEntry || watch->ordersPlayed[target]) {
    if (watch->endFrame.load(std::memory_order_relaxed) < 0) watch->endFrame.store(watch->framesBegun);
    ++watch->playThroughs;
    if (watch->stopAfter > 0 && watch->playThroughs >= watch->stopAfter && watch->stopFrame.load() < 0) {
      watch->stopFrame.store(watch->framesBegun);
    }
    std::memset(watch->ordersPlayed, 0, sizeof(watch->ordersPlayed));
  }
  watch->ordersPlayed[target] = true;
}

// After the tick handler: the tick lasts `frames`.
inline void WatchTickFrames(PlayThroughWatch* watch, int32_t frames) { watch->framesBegun += frames; }

}  // namespace xm

#endif
