// Pitch model and song clock: reference values, and Pow checked against extended precision.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/support/test_context.h"
#include "replayer/pitch.h"
#include "replayer/portable_math.h"
#include "replayer/sequencer.h"

using namespace xm;

namespace {

// Both steps are the float quotient widened to double, not the exact double 1/12 or 1/768. The
// long double references below are built from them, so those tests check the power and its
// rounding, not the step.
const double C12 = static_cast<double>(1.0f / 12);
const double C768 = static_cast<double>(1.0f / 768);

// Distance of x from the nearest rounding tie (k + 0.5).
long double DistanceFromTie(long double x) { return std::fabs(x - std::floor(x) - 0.5L); }

// The expected frames fit 44100 × 2.5 / bpm rounded to nearest: 125 gives exactly 882, 100 gives
// 1102.5 → 1103, 36 gives 3062.5 → 3063, 32 gives 3445.3 → 3445 and 255 gives 432.35 → 432.
TEST(SetTempo, FramesPerTickAt44100) {
  mixerSettings.mixingRate = 44100;
  struct Case {
    int32_t bpm, frames;
  } cases[] = {{125, 882}, {100, 1103}, {36, 3063}, {32, 3445}, {255, 432}};
  for (const Case& c : cases) {
    Module module;
    // Each case starts from a zeroed module with only the replay pointer set, so no tempo state
    // carries over from the case before.
    std::memset(&module, 0, sizeof(module));
    module.replay = &testContext;
    SetTempo(&module, c.bpm);
    EXPECT_EQ(module.bpm, c.bpm);
    EXPECT_EQ(module.samplesPerTick, c.frames) << "bpm " << c.bpm;
  }
}

TEST(SetTempo, TempoBelowOneIsTimedAsOneBpm) {
  mixerSettings.mixingRate = 44100;
  for (int32_t bpm : {0, -5}) {
    Module module;
    std::memset(&module, 0, sizeof(module));
    module.replay = &testContext;
    SetTempo(&module, bpm);
    EXPECT_EQ(module.bpm, bpm);
    // 110250 is 44100 × 2.5, the 1 BPM value, while module.bpm keeps the 0 or −5 that was passed
    // in.
    EXPECT_EQ(module.samplesPerTick, 110250);
  }
}

TEST(Pow, PowersOfTwo) {
  EXPECT_EQ(Pow2(0.0), 1.0);
  EXPECT_EQ(Pow2(10.0), 1024.0);
  EXPECT_EQ(Pow2(-3.0), 0.125);
  EXPECT_EQ(Pow2(0.5), std::sqrt(2.0));
  EXPECT_EQ(Pow2(1e9), HUGE_VAL);
  EXPECT_EQ(Pow2(-1e9), 0.0);
  // Scaled as ldexp scales, rounded once below the normal range.
  for (int exponent : {1026, 1025, 1024, 1023, 0, -1, -1022, -1023, -1050, -1074, -1075, -1076, -1086, -1087, -1091}) {
    for (double value : {0.5, 0.7071067811865476, 1.0, 1.4142135623730951, 1.9999999999999998}) {
      // ScaleByPowerOfTwo must equal ldexp bit for bit, even where the exponent overflows to
      // infinity or pushes the result through the subnormal range down to 0.
      EXPECT_EQ(ScaleByPowerOfTwo(value, exponent), std::ldexp(value, exponent)) << value << " x 2^" << exponent;
    }
  }
}

// Base periods follow 13.375 × 2^((132 − note)/12): note 0 gives 13.375 × 2^11 = 27392 and note 48
// gives 13.375 × 2^7 = 1712.
TEST(AmigaPeriods, BaseOctavesZeroAndFour) {
  const int32_t octave0[12] = {27392, 25855, 24404, 23034, 21741, 20521, 19369, 18282, 17256, 16287, 15373, 14510};
  const int32_t octave4[12] = {1712, 1616, 1525, 1440, 1359, 1283, 1211, 1143, 1078, 1018, 961, 907};
  for (int n = 0; n < 12; ++n) {
    EXPECT_EQ(NoteToAmigaPeriod(n, 0), octave0[n]) << "note " << n;
    EXPECT_EQ(NoteToAmigaPeriod(48 + n, 0), octave4[n]) << "note " << 48 + n;
  }
}

TEST(AmigaPeriods, EveryBasePeriodMatchesExtendedPrecision) {
  for (int n = 0; n < 300; ++n) {
    long double exact = 13.375L * std::exp2l(static_cast<long double>((132 - n) * C12));
    // The reference must lie clearly off a .5 tie; otherwise a double and a long double could
    // round it to different integers.
    ASSERT_GT(DistanceFromTie(exact), 1e-7L) << "note " << n;
    EXPECT_EQ(NoteToAmigaPeriod(n, 0), static_cast<int32_t>(std::llrint(exact))) << "note " << n;
  }
  // From note 189 the period rounds to 0: 13.375 × 2^(−57/12) is about 0.497, while note 188 gives
  // about 0.527, which rounds to 1.
  for (int n = 189; n < 300; ++n) EXPECT_EQ(NoteToAmigaPeriod(n, 0), 0) << "note " << n;
  EXPECT_EQ(NoteToAmigaPeriod(188, 0), 1);
}

// Finetune ±1 leaves note 48 at 1712. −128 gives 1814, the period of note 47, so a full semitone;
// 127 gives 1617, one above note 49's 1616.
TEST(AmigaPeriods, Finetune) {
  struct Case {
    int32_t note, finetune, period;
  } cases[] = {{48, 0, 1712},   {48, 127, 1617}, {48, -128, 1814}, {48, 1, 1712},
               {48, -1, 1712},  {0, -128, 28929}, {95, 127, 108}};
  for (const Case& c : cases) {
    EXPECT_EQ(NoteToAmigaPeriod(c.note, c.finetune), c.period) << c.note << "," << c.finetune;
  }
}

// The cases fit 7680 − 64 × note − finetune / 2, with the halving truncating toward zero. −3
// halves to −1 (4609), ±1 halves to 0, 127 to 63 (4545) and −128 to −64 (4672). Note 255 gives
// −8640.
TEST(LinearPeriods, HalvedFinetuneTruncatesTowardZero) {
  struct Case {
    int32_t note, finetune, period;
  } cases[] = {{48, 0, 4608}, {48, 1, 4608},     {48, -1, 4608}, {48, -3, 4609},
               {48, 127, 4545}, {48, -128, 4672}, {0, 0, 7680},   {120, 0, 0}, {255, 0, -8640}};
  for (const Case& c : cases) {
    EXPECT_EQ(LinearNotePeriod(c.note, c.finetune), c.period) << c.note << "," << c.finetune;
  }
}

// Linear rows fit 8363 × 2^((4608 − period)/768): 768 units are an octave (3840 gives 16726) and
// 64 are a semitone (4544 gives 8860). For Amiga rows, 428 is a quarter of 1712 and gives four
// times the frequency.
TEST(PeriodToFrequency, ReferenceValues) {
  struct Case {
    int32_t period;
    bool linear;
    int32_t hertz;
  } cases[] = {{4608, true, 8363},  {4544, true, 8860},   {4672, true, 7894},   {3840, true, 16726},
               {5376, true, 4181},  {7680, true, 523},    {0, true, 535232},    {1712, false, 8362},
               {428, false, 33451}, {27392, false, 522},  {-1712, false, -8362}};
  for (const Case& c : cases) {
    EXPECT_EQ(PeriodToFrequency(c.period, 0, c.linear), c.hertz) << c.period << (c.linear ? " linear" : " amiga");
  }
  // The offset raises the pitch with linear periods and lowers it with Amiga periods.
  EXPECT_EQ(PeriodToFrequency(4672, 64, true), 8363);
  // The offset is subtracted from a linear period (4672 − 64 = 4608) and added to an Amiga one
  // (1700 + 12 = 1712), so both land on the reference pitch.
  EXPECT_EQ(PeriodToFrequency(1700, 12, false), 8362);
}

TEST(PeriodToFrequency, LinearMatchesExtendedPrecisionBelow2To31Hz) {
  // −9193 is the lowest period whose frequency still fits in 32 bits. ASSERT stops this
  // 49,194-period sweep at the first mismatch.
  for (int32_t period = -9193; period <= 40000; ++period) {
    long double exact = 8363.0L * std::exp2l(static_cast<long double>((4608 - period) * C768));
    ASSERT_GT(DistanceFromTie(exact), 1e-6L) << "period " << period;
    ASSERT_EQ(PeriodToFrequency(period, 0, true), static_cast<int32_t>(std::llrint(exact))) << "period " << period;
  }
}

TEST(PeriodToFrequency, LinearBeyond32BitsSaturates) {
  EXPECT_LT(PeriodToFrequency(-9193, 0, true), INT32_MAX);
  // One unit lower passes 2^31 Hz and saturates to INT32_MAX.
  EXPECT_EQ(PeriodToFrequency(-9194, 0, true), INT32_MAX);
  EXPECT_EQ(PeriodToFrequency(INT32_MIN, -5, true), INT32_MAX);
  EXPECT_EQ(PeriodToFrequency(INT32_MAX, 0, true), 0);
}

TEST(FrequencyToStep, ReferenceStepsAndFloor) {
  struct Case {
    int32_t hertz;
    uint32_t stepInt, stepFrac;
  } cases[] = {{8363, 0, 814485521}, {100, 0, 9739154}, {44100, 1, 0},
               {40, 0, 9739154},     {-8362, 0, 9739154}, {88200 + 22050, 2, 0x80000000u}};
  for (const Case& c : cases) {
    Step step = FrequencyToStep(c.hertz, 44100);
    EXPECT_EQ(step.stepInt, c.stepInt) << c.hertz;
    EXPECT_EQ(step.stepFrac, c.stepFrac) << c.hertz;
  }
}

// At 256 × 44100 Hz and above, up to INT32_MAX, the step is held at that of 256 × 44100 − 1 Hz, so
// stepInt never reaches 256.
TEST(FrequencyToStep, StepsStayBelow256FramesPerFrame) {
  Step below = FrequencyToStep(256 * 44100 - 1, 44100);
  EXPECT_EQ(below.stepInt, 255u);
  for (int32_t hertz : {256 * 44100, 300 * 44100, INT32_MAX}) {
    Step step = FrequencyToStep(hertz, 44100);
    EXPECT_EQ(step.stepInt, below.stepInt) << hertz;
    EXPECT_EQ(step.stepFrac, below.stepFrac) << hertz;
  }
}

}  // namespace
