// The position of the chunk a player's device is playing.
#ifndef OUTPUT_POSITION_H
#define OUTPUT_POSITION_H

#include "output/engine.h"

namespace xm {

struct Player;

// The report of the chunk at playingIndex; false (and a zero report) when the player has
// no reports. Never reads the entry while the feeder rewrites it for the next lap.
bool PlayingPosition(const Player* player, PositionReport* position);

}  // namespace xm

#endif
