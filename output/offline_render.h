// Rendering without a device: the start sequence, then chunk after chunk exactly as the
// device would receive them: first the prefilled ring in order, then every chunk as the
// feeder renders it again on the ring's later laps.
#ifndef OUTPUT_OFFLINE_RENDER_H
#define OUTPUT_OFFLINE_RENDER_H

#include <cstdint>

#include "output/engine.h"

namespace xm {

// Stops any playback and runs the start sequence without opening a device. False for a
// null module, missing stream callbacks or a buffer that cannot be allocated; the engine
// is stopped then.
bool XmOfflineStart(Module* module);

// Copies the next chunk (XmOfflineChunkFrames() frames of 16-bit stereo, left first) and
// its position report; either pointer may be null. False when no offline render runs
// (none was started, or a stop or a live start came in between).
bool XmOfflineNextChunk(int16_t* pcm, PositionReport* report);

// Frames per chunk (884 at 44,100 Hz).
int32_t XmOfflineChunkFrames();

// Ends the offline render and frees the engine's buffers.
void XmOfflineStop();

}  // namespace xm

#endif
