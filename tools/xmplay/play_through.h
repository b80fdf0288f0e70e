// How long one play-through of a song lasts from a given order entry.
#ifndef TOOLS_XMPLAY_PLAY_THROUGH_H
#define TOOLS_XMPLAY_PLAY_THROUGH_H

#include <cstdint>
#include <vector>

// The frames from entry `order` to where the first play-through ends, at most `limitFrames`;
// -1 when the song cannot be loaded or memory runs out. Works on a copy of the song loaded from
// `bytes`: playing changes a loaded song (finetunes, effect memories), and the song that will
// be heard must start as loaded. From entry 0 the ticks alone are run; from another entry the
// song is rendered offline (there is no measure from an entry), well over a thousand times
// faster than it plays.
int64_t MeasurePlayThroughFrom(const std::vector<unsigned char>& bytes, int order, int64_t limitFrames);

#endif
