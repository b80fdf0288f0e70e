// The canonical 44-byte header of a stereo WAV file: 16-bit PCM, or 32-bit float.
#ifndef TOOLS_XMRENDER_WAV_HEADER_H
#define TOOLS_XMRENDER_WAV_HEADER_H

#include <cstdint>

constexpr int WAV_HEADER_BYTES = 44;
// The data size a WAV header can state (its RIFF size field is 32 bits).
constexpr uint64_t WAV_MAX_DATA_BYTES = 0xFFFFFFFFull - 36;

// Fills `header` for `dataBytes` bytes of 16-bit stereo frames at `rate`.
void MakeWavHeader(uint8_t header[WAV_HEADER_BYTES], uint32_t dataBytes, uint32_t rate);

// The same for 32-bit float stereo frames when `floatSamples` (format tag 3, IEEE float).
void MakeWavHeaderOf(uint8_t header[WAV_HEADER_BYTES], uint32_t dataBytes, uint32_t rate, bool floatSamples);

#endif
