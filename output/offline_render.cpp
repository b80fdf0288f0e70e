#include "output/offline_render.h"

bool XmOfflineStart(Module*) { return false; }
void XmOfflineNextChunk(int16_t*, PositionReport*) {}
int32_t XmOfflineChunkFrames() { return 884; }
void XmOfflineStop() {}
