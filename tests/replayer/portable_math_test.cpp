// The replayer's own 2^x and sin x against the C library's (the GNU one on the machines that
// pin our renders), over every argument the replayer can produce: every frequency, period and
// waveform value must come out as it did with the library, and every value within one unit in
// the last place of the library's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "replayer/effect_steps.h"
#include "replayer/numeric.h"
#include "replayer/pitch.h"
#include "replayer/portable_math.h"
#include "replayer/wave_tables.h"

using namespace xm;

namespace {

const double C12 = static_cast<double>(1.0f / 12);
const double C768 = static_cast<double>(1.0f / 768);
const double AUTO_VIBRATO_ANGLE_STEP = static_cast<double>(0.0245436877f);
const double HALF_WAVE_ANGLE_STEP = static_cast<double>(0.049087375f);

// The power as the replayer computed it with the C library.
double LibraryPow(double base, double exponent) {
  double power = exponent * std::log2(base);
  double whole = std::nearbyint(power);
  if (whole > 4096.0) whole = 4096.0;
  if (whole < -4096.0) whole = -4096.0;
  return std::ldexp(std::exp2(power - whole), static_cast<int>(whole));
}

// Units in the last place between two finite doubles of the same sign.
int64_t UlpsApart(double a, double b) {
  int64_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x > y ? x - y : y - x;
}

// Counts the arguments where a value differs from the library's, and checks it stays within one unit.
struct ValueDifferences {
  int64_t count = 0;
  void Check(double ours, double library, const char* what, double argument) {
    if (ours == library) return;
    ++count;
    EXPECT_LE(UlpsApart(ours, library), 1) << what << "(" << argument << "): " << ours << " against " << library;
  }
};

// Past 2^20 units of pitch (2^1365 times the base frequency) both sides are infinite or 0.
constexpr int64_t PITCH_REACH = int64_t{1} << 20;

TEST(PortableMath, LinearFrequenciesAreTheLibrarys) {
  ValueDifferences values;
  for (int64_t pitch = -PITCH_REACH; pitch <= PITCH_REACH; ++pitch) {
    const double power = static_cast<double>(pitch) * C768;
    const double whole = std::nearbyint(power);
    values.Check(Exp2(power - whole), std::exp2(power - whole), "exp2", power - whole);
    const int32_t period = static_cast<int32_t>(4608 - pitch);
    const int32_t library = RoundToInt32(8363.0 * LibraryPow(2.0, static_cast<double>(pitch) * C768));
    const int32_t ours = PeriodToFrequency(period, 0, true);
    if (ours != library) {
      ADD_FAILURE() << "pitch " << pitch << ": " << ours << " Hz against " << library;
      break;
    }
  }
  // The ends of what a period and its delta can be.
  for (int32_t period : {INT32_MIN, -1, 1, INT32_MAX}) {
    for (int32_t delta : {INT32_MIN, 0, INT32_MAX}) {
      const int64_t pitch = int64_t{4608} - period + delta;
      EXPECT_EQ(PeriodToFrequency(period, delta, true),
                RoundToInt32(8363.0 * LibraryPow(2.0, static_cast<double>(pitch) * C768)))
          << period << " + " << delta;
    }
  }
  std::printf("2^x differs from the C library's by one unit in the last place at %lld of %lld pitches\n",
              static_cast<long long>(values.count), static_cast<long long>(2 * PITCH_REACH + 1));
}

TEST(PortableMath, AmigaPeriodsAreTheLibrarys) {
  ValueDifferences values;
  // Past 13,200 notes from 132 both sides are infinite or 0.
  for (int32_t note = -20000; note <= 20000; ++note) {
    const double power = static_cast<double>(132 - note) * C12;
    const double whole = std::nearbyint(power);
    values.Check(Exp2(power - whole), std::exp2(power - whole), "exp2", power - whole);
    const int32_t library = RoundToInt32(13.375 * LibraryPow(2.0, static_cast<double>(132 - note) * C12));
    ASSERT_EQ(NoteToAmigaPeriod(note, 0), library) << "note " << note;
  }
}

TEST(PortableMath, WaveformValuesAreTheLibrarys) {
  ValueDifferences values;
  for (int32_t phase = -128; phase < 128; ++phase) {
    const int32_t p = phase < 0 ? phase + 32 : phase;
    const double angle = 2.0 * p * HALF_WAVE_ANGLE_STEP;
    values.Check(Sine(angle), std::sin(angle), "sin", angle);
    EXPECT_EQ(VibratoWave(0, static_cast<int8_t>(phase)), RoundToInt32(std::fabs(std::sin(angle)) * 256.0)) << phase;
  }
  for (int32_t position = 0; position < 256; ++position) {
    const double angle = position * AUTO_VIBRATO_ANGLE_STEP;
    values.Check(Sine(angle), std::sin(angle), "sin", angle);
    EXPECT_EQ(RoundToInt32(64.0 * Sine(angle)), RoundToInt32(64.0 * std::sin(angle))) << position;
    EXPECT_EQ(AutoVibratoSineAt(position), RoundToInt32(64.0 * std::sin(angle))) << position;  // the table
  }
}

TEST(PortableMath, Exp2AtItsEdges) {
  constexpr double INFINITE = std::numeric_limits<double>::infinity();
  struct Case {
    double x, expected;
  } cases[] = {{0.0, 1.0},          {1.0, 2.0},           {-1.0, 0.5},         {10.0, 1024.0},
               {1023.0, 0x1p1023},  {1023.5, 0x1.6a09e667f3bcdp+1023},          {1024.0, INFINITE},
               {-1022.0, 0x1p-1022}, {-1074.0, 0x1p-1074}, {-1080.0, 0.0},      {-1e9, 0.0},
               {1e9, INFINITE},     {0.5, 0x1.6a09e667f3bcdp+0}};
  for (const Case& c : cases) EXPECT_EQ(Exp2(c.x), c.expected) << c.x;
  EXPECT_TRUE(std::isnan(Exp2(std::nan(""))));
}

}  // namespace
