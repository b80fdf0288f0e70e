// The canonical 44-byte header of a 16-bit stereo PCM WAV file.
#ifndef TOOLS_XMRENDER_WAV_HEADER_H
#define TOOLS_XMRENDER_WAV_HEADER_H

#include <cstdint>

constexpr int WAV_HEADER_BYTES = 44;
// The data size a WAV header can state (its RIFF size field is 32 bits).
constexpr uint64_t WAV_MAX_DATA_BYTES = 0xFFFFFFFFull - 36;

// Fills `header` for `dataBytes` bytes of 16-bit stereo frames at `rate`.
void MakeWavHeader(uint8_t header[WAV_HEADER_BYTES], uint32_t dataBytes, uint32_t rate);

#endif
