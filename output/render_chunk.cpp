#include "output/render_chunk.h"

void RenderChunk() {}
void ConvertToPcm16(int16_t*, const float*, int32_t) {}
