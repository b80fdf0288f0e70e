#include "replayer/wave_tables.h"

#include <cmath>

#include "replayer/portable_math.h"
#include "xm_rounding.h"

namespace xm {

namespace {

constexpr float HALF_WAVE_ANGLE_STEP = 0.049087375f;     // pi / 64, as the waveform's cycle is 64 phases
constexpr float AUTO_VIBRATO_ANGLE_STEP = 0.0245436877f;  // just below 2 pi / 256
constexpr int32_t AUTO_VIBRATO_POSITIONS = 256;

int32_t ComputeSineWave(int8_t phase) {
  int32_t p = phase < 0 ? phase + 32 : phase;
  return RoundToInt32(std::fabs(Sine(2.0 * p * static_cast<double>(HALF_WAVE_ANGLE_STEP))) * 256.0);
}

int32_t ComputeAutoVibratoSine(int32_t pos) {
  return RoundToInt32(64.0 * Sine(pos * static_cast<double>(AUTO_VIBRATO_ANGLE_STEP)));
}

struct WaveTables {
  int16_t sineWave[256];  // by the phase's byte
  int8_t autoVibratoSine[AUTO_VIBRATO_POSITIONS];
};

WaveTables ComputeWaveTables() {
  WaveTables tables;
  for (int32_t byte = 0; byte < 256; ++byte) {
    tables.sineWave[byte] = static_cast<int16_t>(ComputeSineWave(static_cast<int8_t>(static_cast<uint8_t>(byte))));
  }
  for (int32_t pos = 0; pos < AUTO_VIBRATO_POSITIONS; ++pos) {
    tables.autoVibratoSine[pos] = static_cast<int8_t>(ComputeAutoVibratoSine(pos));
  }
  return tables;
}

// Filled before main runs (a few hundred sines), read-only afterwards: any thread may read it.
const WaveTables waveTables = ComputeWaveTables();

}  // namespace

int32_t SineWaveAt(int8_t phase) { return waveTables.sineWave[static_cast<uint8_t>(phase)]; }

int32_t AutoVibratoSineAt(int32_t pos) {
  if (pos >= 0 && pos < AUTO_VIBRATO_POSITIONS) return waveTables.autoVibratoSine[pos];
  return ComputeAutoVibratoSine(pos);
}

}  // namespace xm
