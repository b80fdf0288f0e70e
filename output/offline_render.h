// Rendering without a device: the start sequence, then chunk after chunk exactly as the
// device would receive them: first the prefilled ring in order, then every chunk as the
// feeder renders it again on the ring's later laps.
#ifndef OUTPUT_OFFLINE_RENDER_H
#define OUTPUT_OFFLINE_RENDER_H

#include <cstdint>

#include "output/engine.h"

namespace xm {

struct Player;

// Stops whatever the player plays and runs the start sequence without opening a device.
// False for a null module, a module another player plays, or a buffer that cannot be
// allocated; the player is stopped then.
bool OfflineStart(Player* player, Module* module);

// Copies the next chunk (OfflineChunkFrames frames of 16-bit stereo, left first) and its
// position report; either pointer may be null. False when the player runs no offline render
// (none was started, or a stop or a live start came in between).
bool OfflineNextChunk(Player* player, int16_t* pcm, PositionReport* report);

// Frames per chunk (884 at 44,100 Hz).
int32_t OfflineChunkFrames(const Player* player);

// Ends the offline render, if one runs, and frees the player's buffers.
void OfflineStop(Player* player);

}  // namespace xm

#endif
