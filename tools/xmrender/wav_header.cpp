/*
 * Builds the 44-byte RIFF/WAVE header for stereo audio, with little-endian fields written by Put16
 * and Put32. MakeWavHeader is the 16-bit PCM case of MakeWavHeaderOf.
 */
#include "tools/xmrender/wav_header.h"

#include <cstring>


namespace {
void Put16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}
void Put32(uint8_t* at, uint32_t value) {
  Put16(at, value & 0xFFFF);
  Put16(at + 2, value >> 16);
}
}  // namespace

void MakeWavHeader(uint8_t header[WAV_HEADER_BYTES], uint32_t dataBytes, uint32_t rate) {
  MakeWavHeaderOf(header, dataBytes, rate, false);
}

void MakeWavHeaderOf(uint8_t header[WAV_HEADER_BYTES], uint32_t dataBytes, uint32_t rate, bool floatSamples) {
  constexpr uint32_t CHANNELS = 2;
  const uint32_t BITS = floatSamples ? 32 : 16;
  const uint32_t BLOCK_ALIGN = CHANNELS * BITS / 8;
  std::memcpy(header, "RIFF", 4);
  // The RIFF size counts everything after its own field: the 36 header bytes that follow, plus the
  // data.
  Put32(header + 4, 36 + dataBytes);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  Put32(header + 16, 16);  // size of the fmt chunk
  Put16(header + 20, floatSamples ? 3 : 1);  // IEEE float, or PCM
  Put16(header + 22, CHANNELS);
  Put32(header + 24, rate);
  // The byte rate is the rate times the block align: 44100 Hz at 16 bits gives 44100 × 4 = 176400,
  // and 32-bit float gives 352800.
  Put32(header + 28, rate * BLOCK_ALIGN);
  Put16(header + 32, BLOCK_ALIGN);
  Put16(header + 34, BITS);
  std::memcpy(header + 36, "data", 4);
  Put32(header + 40, dataBytes);
}
