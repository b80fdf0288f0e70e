// Rendering without a device: the start sequence, then chunk after chunk exactly as
// the device would receive them.
#ifndef OUTPUT_OFFLINE_RENDER_H
#define OUTPUT_OFFLINE_RENDER_H

#include <cstdint>

#include "output/engine.h"

// Runs the start sequence without opening a device. False for a null module or when a
// buffer cannot be allocated (the engine is then stopped).
bool XmOfflineStart(Module* module);
// Copies the next chunk (engine.chunkFrames frames, 16-bit stereo) and its report.
void XmOfflineNextChunk(int16_t* pcm, PositionReport* report);
// Frames per chunk after a start (884 at 44,100 Hz).
int32_t XmOfflineChunkFrames();
void XmOfflineStop();

#endif
