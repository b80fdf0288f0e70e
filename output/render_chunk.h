#ifndef OUTPUT_RENDER_CHUNK_H
#define OUTPUT_RENDER_CHUNK_H

#include <cstdint>

void RenderChunk();
void ConvertToPcm16(int16_t* destination, const float* source, int32_t frames);

#endif
