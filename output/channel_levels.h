// Each chunk's channel levels, for a host's level meters: per channel the loudest of its two
// voices' current gains times the peak of the sample the voice plays. An estimate made once a
// chunk from the voices, so it costs nothing per frame.
#ifndef OUTPUT_CHANNEL_LEVELS_H
#define OUTPUT_CHANNEL_LEVELS_H

#include <cstdint>

namespace xm {

struct Player;

// Stores the levels of the chunk at `index` as the voices stand after it was mixed. Runs on
// the thread that renders.
void StoreChunkLevels(Player* player, int32_t index);

// The levels of the chunk being heard, as floats from 0 to 1, left then right for each of at
// most `channels` channels; the channels written (0 when nothing plays). Never blocks.
int32_t HeardChannelLevels(const Player* player, float* levels, int32_t channels);

}  // namespace xm

#endif
