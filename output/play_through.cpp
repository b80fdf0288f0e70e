/*
 * Resets a watch for a start at entry 0: clears played orders, frame count and end frame.
 */
#include "output/play_through.h"

#include <cstring>

namespace xm {

void ResetPlayThroughWatch(PlayThroughWatch* watch) {
  std::memset(watch->ordersPlayed, 0, sizeof(watch->ordersPlayed));
  watch->ordersPlayed[0] = true;
  watch->framesBegun = 0;
  watch->endFrame.store(-1);
}

}  // namespace xm
