// One chunk of the output ring: tick-exact rendering, its position report, 16-bit PCM.
#ifndef OUTPUT_RENDER_CHUNK_H
#define OUTPUT_RENDER_CHUNK_H

#include <cstdint>

namespace xm {

struct Player;

// Renders the chunk at the player's renderIndex for its currentModule and moves renderIndex
// on. Runs on one thread at a time; allocates nothing and makes no system call.
void RenderChunk(Player* player);

// The chunk RenderChunk would render next, without mixing: the song's ticks run and the voices
// move on through the same calls, so the chunk after it renders exactly as it would have. No
// buffer, report or index changes; the frames rendered count it.
void SkipChunk(Player* player);

// frames x 2 floats to 16-bit samples: nearest integer, ties to even, clamped to the
// 16-bit range. Nothing happens for frames <= 0 or a null pointer.
void ConvertToPcm16(int16_t* destination, const float* source, int32_t frames);

}  // namespace xm

#endif
