// Song clock and sequencer.
#ifndef REPLAYER_SEQUENCER_H
#define REPLAYER_SEQUENCER_H

#include "xm_records.h"

namespace xm {

// Stores the tempo and the frames per tick it gives at the mixing rate of the module's context. A tempo below 1
// is timed as 1 BPM (it is still stored as given), and a tick lasts at least one frame.
void SetTempo(Module* module, int32_t bpm);
// The play state at the song's start, except that it stands at row 0 of order entry
// `startOrder` (0..songLength-1).
void ResetPlayState(Module* module, int32_t startOrder);
// The module's tick handler: one tick of the song.
void PlayerTick(Module* module);

}  // namespace xm

#endif
