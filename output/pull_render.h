// Offline pulls of any size: the chunks an offline player renders, handed out in pieces.
#ifndef OUTPUT_PULL_RENDER_H
#define OUTPUT_PULL_RENDER_H

#include <cstdint>

#include "xmplayer/xmplayer.h"

namespace xm {

struct Player;

// Writes `frameCount` frames of `format` from where the last pull stopped, rendering chunks
// as needed; frames past the song's stop are silence. The frames of song written; -1 when
// the player runs no offline render.
int32_t PullFrames(Player* player, void* frames, int32_t frameCount, XmSampleFormat format);

// Moves an offline render to `frame` from the song's start: from where it stands when that
// is not behind, else from a new start at the same entry. False when the start fails.
bool SeekOffline(Player* player, int64_t frame);

}  // namespace xm

#endif
