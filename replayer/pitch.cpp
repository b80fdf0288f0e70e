/*
 * Converts notes to Amiga or linear periods, periods plus an offset to hertz, and hertz to the
 * mixer's 32.32 step per output frame. The powers of two go through Pow2, built on the portable
 * Exp2 and ScaleByPowerOfTwo.
 */
#include "replayer/pitch.h"

#include <cmath>

#include "replayer/numeric.h"
#include "replayer/portable_math.h"

namespace xm {

namespace {

// Constants in single precision widened to double, so the products use the float values noted.
constexpr float C12 = 1.0 / 12;    // 0.0833333358
constexpr float C768 = 1.0 / 768;  // 0.00130208337
constexpr int32_t MIN_FREQUENCY = 100;
// The mixer's boundary arithmetic holds an integer step part of 0..255 only.
constexpr int64_t MAX_STEP_INT = 255;

int32_t AmigaBasePeriod(int32_t note) {
  // Note 48 gives 13.375 * 2^7 = 1712.
  double power = Pow2(static_cast<double>(132 - note) * static_cast<double>(C12));
  return RoundToInt32(13.375 * power);
}

}  // namespace

double Pow2(double exponent) {
  double whole = std::nearbyint(exponent);
  // Far outside these bounds the result is 0 or infinite anyway; keeps the int conversion defined.
  if (whole > 4096.0) whole = 4096.0;
  if (whole < -4096.0) whole = -4096.0;
  return ScaleByPowerOfTwo(Exp2(exponent - whole), static_cast<int>(whole));
}

int32_t NoteToAmigaPeriod(int32_t note, int32_t finetune) {
  int32_t period = AmigaBasePeriod(note);
  if (finetune >= 0 || note == 0) {
    // Note 48 at finetune 64: 1712 - 64 * (1712 - 1616) / 128 = 1664. Note 0 uses the upper gap
    // for either sign.
    return period - finetune * (period - AmigaBasePeriod(note + 1)) / 128;
  }
  return period + -finetune * (AmigaBasePeriod(note - 1) - period) / 128;
}

int32_t LinearNotePeriod(int32_t realNote, int32_t finetune) { return 7680 - 64 * realNote - finetune / 2; }

int32_t PeriodToFrequency(int32_t period, int32_t periodDelta, bool linear, int32_t amigaClock) {
  if (linear) {
    int64_t pitch = int64_t{4608} - period + periodDelta;
    // Every 768 units double the frequency; period 4608 with no offset gives 8363 Hz.
    double frequency = 8363.0 * Pow2(static_cast<double>(pitch) * static_cast<double>(C768));
    return RoundToInt32(frequency);
  }
  int64_t sum = int64_t{period} + periodDelta;
  if (sum == 0) return 0;
  return static_cast<int32_t>(amigaClock / sum);
}

Step FrequencyToStep(int32_t frequency, int32_t mixingRate) {
  int64_t hertz = frequency < MIN_FREQUENCY ? MIN_FREQUENCY : frequency;
  // The ceiling holds stepInt at 255 or less; 22050 Hz at 44100 gives stepInt 0 and stepFrac 2^31.
  int64_t ceiling = (MAX_STEP_INT + 1) * mixingRate - 1;
  if (hertz > ceiling) hertz = ceiling;
  uint64_t remainder = static_cast<uint64_t>(hertz % mixingRate);
  Step step;
  step.stepInt = static_cast<uint32_t>(hertz / mixingRate);
  step.stepFrac = static_cast<uint32_t>((remainder << 32) / static_cast<uint64_t>(mixingRate));
  return step;
}

}  // namespace xm
