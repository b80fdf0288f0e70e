// The mixer's rules on tiny hand-made samples, each expected value worked out here from the
// rule itself: ramps, call splits, unlooped ends, forward and ping-pong loops, reflections,
// the empty sample and the fade-out of a handed-over voice.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/test_context.h"
#include "mixer/mix_voices.h"
#include "tests/mixer/mixer_test_support.h"

using namespace xm;

namespace {

// The single-precision factor of a gain: gain x (1/255).
double GainFactor(int32_t gain) {
  // Rounds gain times the single-precision 1/255 to float, so the expected values carry the same
  // rounding as a float factor; 128 gives about 0.50196.
  return static_cast<float>(static_cast<double>(gain) * static_cast<double>(1.0f / 255.0f));
}

// A current gain (x 256) as a factor.
double CurrentFactor(int32_t currentGain) {
  // Current gains are kept times 256, so 128 * 256 = 32768 maps back to the same factor as
  // GainFactor(128).
  return static_cast<float>(static_cast<double>(currentGain) / 256.0 * static_cast<double>(1.0f / 255.0f));
}

// Per-frame ramp delta for a gain difference over 128 frames.
double Delta(int32_t difference) {
  // 0.0078125 is 1/128, spreading a factor difference evenly over the 128 ramp frames; Delta(128)
  // is about 0.0039215 per frame.
  return static_cast<float>(static_cast<double>(difference) * static_cast<double>(1.0f / 255.0f) * 0.0078125);
}

// Adds one sample value times a factor to what the buffer held, in double, then rounds once to
// float; the tests compare buffers against this exactly.
float Added(float before, double value, double factor) {
  return static_cast<float>(static_cast<double>(before) + value * factor);
}

std::vector<int16_t> Constant(size_t length, int16_t value) { return std::vector<int16_t>(length, value); }

// Each test starts from the replay rate set in SetMixerEngineValues and leaves the global voice
// table reset, so no voice from one test sounds in the next.
class MixVoicesRulesTest : public ::testing::Test {
 protected:
  void SetUp() override { SetMixerEngineValues(); }
  void TearDown() override { InitVoiceTable(voiceTable); }
};

// (A loop boundary inside a ramp would restart it from the rounded current gains; these
// samples are long enough to keep boundaries out of the ramps.)
TEST_F(MixVoicesRulesTest, NoteRampsUpLinearlyOver128FramesThenMixesAtTheTarget) {
  // A constant 1000 makes each frame depend only on the gain applied, so the ramp can be read
  // straight off the buffer.
  auto sample = MakeTestSample(Constant(400, 1000), LOOP_FORWARD, 0, 400);
  // StartTestVoice leaves the current gains at zero, so the mixer has to ramp up from silence.
  Voice* voice = StartTestVoice(0, &sample->sample, 0, kStepOne, 128, 0);  // full left, volume 128
  std::vector<float> buffer(2 * 200, 0.0f);
  MixVoices(voiceTable, &mixerSettings, buffer.data(), 200);
  const double delta = Delta(128);
  // Frame k is mixed at k deltas, so frame 0 is silent and frame 127 is one delta below the
  // target.
  for (int k = 0; k < 128; ++k) {
    ASSERT_EQ(buffer[2 * k], Added(0.0f, 1000.0, k * delta)) << "frame " << k;
    ASSERT_EQ(buffer[2 * k + 1], 0.0f) << "frame " << k;
  }
  for (int k = 128; k < 200; ++k) {
    ASSERT_EQ(buffer[2 * k], Added(0.0f, 1000.0, GainFactor(128))) << "frame " << k;
    ASSERT_EQ(buffer[2 * k + 1], 0.0f) << "frame " << k;
  }
  // When the ramp ends the current gain is set to the target exactly, not left at the float sum of
  // the deltas.
  EXPECT_EQ(voice->curGainLeft, 128 * 256);
  EXPECT_EQ(voice->curGainRight, 0);
  EXPECT_EQ(voice->rampFrames, 0);
  EXPECT_EQ(voice->rampDeltaLeft, 0.0f);
}

TEST_F(MixVoicesRulesTest, RampSplitAcrossCallsGoesOnFromWholeStepsOf1Over256) {
  auto sample = MakeTestSample(Constant(400, 1000), LOOP_FORWARD, 0, 400);
  Voice* voice = StartTestVoice(0, &sample->sample, 0, kStepOne, 100, 37);
  std::vector<float> buffer(2 * 200, 0.0f);
  MixVoices(voiceTable, &mixerSettings, buffer.data(), 50);
  const double deltaLeft = Delta(100);
  const double deltaRight = Delta(37);
  // The gain reached is the float ramp turned back into whole steps of 1/256: 50 frames of
  // Delta(100) give about 50 * 100 * 256 / 128 = 10000, and of Delta(37) about 3700.
  const int32_t reachedLeft = static_cast<int32_t>(std::nearbyint(50 * deltaLeft * 255.0 * 256.0));
  const int32_t reachedRight = static_cast<int32_t>(std::nearbyint(50 * deltaRight * 255.0 * 256.0));
  EXPECT_EQ(voice->curGainLeft, reachedLeft);
  EXPECT_EQ(voice->curGainRight, reachedRight);
  // 128 - 50 frames of the ramp remain.
  EXPECT_EQ(voice->rampFrames, 78);

  MixVoices(voiceTable, &mixerSettings, buffer.data() + 2 * 50, 150);
  // The second call goes on from the rounded gain reached, not from the float sum of the first
  // call, adding the same deltas per frame.
  double left = CurrentFactor(reachedLeft);
  double right = CurrentFactor(reachedRight);
  for (int k = 50; k < 128; ++k) {
    ASSERT_EQ(buffer[2 * k], Added(0.0f, 1000.0, left)) << "frame " << k;
    ASSERT_EQ(buffer[2 * k + 1], Added(0.0f, 1000.0, right)) << "frame " << k;
    left += deltaLeft;
    right += deltaRight;
  }
  for (int k = 128; k < 200; ++k) {
    ASSERT_EQ(buffer[2 * k], Added(0.0f, 1000.0, GainFactor(100))) << "frame " << k;
    ASSERT_EQ(buffer[2 * k + 1], Added(0.0f, 1000.0, GainFactor(37))) << "frame " << k;
  }
  EXPECT_EQ(voice->curGainLeft, 100 * 256);
  EXPECT_EQ(voice->curGainRight, 37 * 256);
}

TEST_F(MixVoicesRulesTest, TargetChangeDuringARampRestartsItFromTheGainReached) {
  auto sample = MakeTestSample(Constant(400, 1000), LOOP_FORWARD, 0, 400);
  Voice* voice = StartTestVoice(0, &sample->sample, 0, kStepOne, 128, 128);
  std::vector<float> buffer(2 * 65, 0.0f);
  MixVoices(voiceTable, &mixerSettings, buffer.data(), 64);
  // 64 frames of Delta(128) reach about 16384, half the target of 32768.
  const int32_t reached = static_cast<int32_t>(std::nearbyint(64 * Delta(128) * 255.0 * 256.0));
  ASSERT_EQ(voice->curGainLeft, reached);
  voice->gainLeft = 32;
  MixVoices(voiceTable, &mixerSettings, buffer.data() + 128, 1);
  // A fresh 128-frame ramp began and the one frame mixed leaves 127; its deltas run from the whole
  // part of the reached gain, about 64, to the new targets.
  EXPECT_EQ(voice->rampFrames, 127);
  EXPECT_EQ(voice->rampDeltaLeft, static_cast<float>(Delta(32 - reached / 256)));
  EXPECT_EQ(voice->rampDeltaRight, static_cast<float>(Delta(128 - reached / 256)));
  // buffer[128] is frame 64 left, mixed at the gain reached before any new delta is added.
  EXPECT_EQ(buffer[128], Added(0.0f, 1000.0, CurrentFactor(reached)));
}

TEST_F(MixVoicesRulesTest, CallsSplitAnywhereGiveTheSameSamplesWithoutRampOrBoundary) {
  std::vector<int16_t> values(1000);
  // Values spread over the full int16 range, so any frame read at the wrong place changes the
  // output.
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int16_t>((i * 7919) % 65536 - 32768);
  auto sample = MakeTestSample(values, LOOP_FORWARD, 0, 1000);
  // About 0.7312 frames per output frame; setting the lowest bit keeps the fraction from being a
  // round binary value.
  const uint64_t step = (kStepOne * 7312) / 10000 | 1;  // fractional and odd
  std::vector<float> prefill(2 * 256);
  // A nonzero prefill shows that the mixer adds into the buffer instead of overwriting it.
  for (size_t i = 0; i < prefill.size(); ++i) prefill[i] = static_cast<float>(static_cast<double>(i) * 13.37 - 3000.0);
  // Splits in the middle, at an odd count, after one frame and one frame before the end.
  for (int32_t split : {100, 101, 1, 255}) {
    // Steady voices have no ramp, and 256 frames at about 0.73 from frame 10 end near frame 197,
    // far below the loop end at 1000, so only the split differs between the two runs.
    StartSteadyTestVoice(9, &sample->sample, FramePosition(10, 0x12345678), step, 77, 51);
    std::vector<float> whole = prefill;
    MixVoices(voiceTable, &mixerSettings, whole.data(), 256);
    // Copied because the second run starts voice 9 again over the same table entry.
    const Voice afterWhole = voiceTable[9];

    StartSteadyTestVoice(9, &sample->sample, FramePosition(10, 0x12345678), step, 77, 51);
    std::vector<float> parts = prefill;
    MixVoices(voiceTable, &mixerSettings, parts.data(), split);
    MixVoices(voiceTable, &mixerSettings, parts.data() + 2 * split, 256 - split);
    EXPECT_EQ(DescribeBufferDifference(whole, parts), "") << split << " + " << 256 - split;
    EXPECT_EQ(DescribeVoiceDifference(afterWhole, voiceTable[9]), "") << split << " + " << 256 - split;
  }
}

TEST_F(MixVoicesRulesTest, UnloopedSampleSoundsForExactlyItsLengthAtStepOne) {
  std::vector<int16_t> values(37);
  // 100 * i + 1 makes every value nonzero and distinct, so a missing, repeated or extra frame
  // shows in the buffer.
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int16_t>(100 * i + 1);
  auto sample = MakeTestSample(values, LOOP_NONE);
  // The end falls after the first call, inside the second, exactly at the split, and one frame
  // before it.
  for (int32_t firstCall : {60, 20, 37, 36}) {
    Voice* voice = StartSteadyTestVoice(3, &sample->sample, 0, kStepOne, 64, 63);
    std::vector<float> buffer(2 * 60, 0.0f);
    MixVoices(voiceTable, &mixerSettings, buffer.data(), firstCall);
    MixVoices(voiceTable, &mixerSettings, buffer.data() + 2 * firstCall, 60 - firstCall);
    for (int k = 0; k < 60; ++k) {
      // Frames past the end add 0, leaving 0.0 in the buffer.
      const double value = k < 37 ? values[static_cast<size_t>(k)] : 0.0;
      ASSERT_EQ(buffer[2 * k], Added(0.0f, value, GainFactor(64))) << "frame " << k << ", first call " << firstCall;
      ASSERT_EQ(buffer[2 * k + 1], Added(0.0f, value, GainFactor(63))) << "frame " << k;
    }
    // At the end the voice is stopped: its sample cleared and its position reset to zero.
    EXPECT_EQ(voice->sample, nullptr);
    EXPECT_EQ(voice->posInt, 0);
    EXPECT_EQ(voice->posFrac, 0u);
  }
}

TEST_F(MixVoicesRulesTest, ForwardLoopAtStepOnePlaysEachLoopFrameOnceARound) {
  std::vector<int16_t> values(20);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int16_t>(100 * (i + 1));
  // Loop frames 5 to 14, so frames 0 to 14 play once and then 5 to 14 repeat.
  auto sample = MakeTestSample(values, LOOP_FORWARD, 5, 10);
  StartSteadyTestVoice(0, &sample->sample, 0, kStepOne, 10, 20);
  std::vector<float> buffer(2 * 100, 0.0f);
  MixVoices(voiceTable, &mixerSettings, buffer.data(), 100);
  for (int k = 0; k < 100; ++k) {
    // From frame 15 the index wraps into the loop; frame 27 plays 5 + 12 % 10 = 7.
    const int index = k < 15 ? k : 5 + (k - 15) % 10;
    ASSERT_EQ(buffer[2 * k], Added(0.0f, values[static_cast<size_t>(index)], GainFactor(10))) << "frame " << k;
  }
  // 100 frames leave the voice at 5 + 85 % 10 = 10 exactly, with no fraction.
  EXPECT_EQ(voiceTable[0].posInt, 5 + (100 - 15) % 10);
  EXPECT_EQ(voiceTable[0].posFrac, 0u);
}

TEST_F(MixVoicesRulesTest, ForwardLoopsAtFractionalStepsInterpolateAcrossTheGuard) {
  struct Case {
    uint64_t step;
    std::vector<int16_t> values;
    std::vector<double> expected;  // one loop round from frame 0
  };
  // The forward guard copies the loop's first value, so the last read before wrapping leans
  // towards it: at step 0.5, 3.5 gives 300 + 0.5 * (0 - 300) = 150; at step 0.75, 2.25 gives 800 +
  // 0.25 * (0 - 800) = 600, and 3.0 wraps to 0.
  const Case cases[] = {
      {kStepOne / 2, {0, 100, 200, 300}, {0, 50, 100, 150, 200, 250, 300, 150}},
      {kStepOne / 4 * 3, {0, 400, 800}, {0, 300, 600, 600}},
  };
  for (const Case& c : cases) {
    auto sample = MakeTestSample(c.values, LOOP_FORWARD, 0, static_cast<uint32_t>(c.values.size()));
    StartSteadyTestVoice(1, &sample->sample, 0, c.step, 128, 0);
    // Three rounds check that the wrap repeats identically.
    const int frames = static_cast<int>(3 * c.expected.size());
    std::vector<float> buffer(2 * static_cast<size_t>(frames), 0.0f);
    MixVoices(voiceTable, &mixerSettings, buffer.data(), frames);
    for (int k = 0; k < frames; ++k) {
      ASSERT_EQ(buffer[2 * k], Added(0.0f, c.expected[static_cast<size_t>(k) % c.expected.size()], GainFactor(128)))
          << "frame " << k;
    }
    // Each case plays whole rounds (8 frames of 0.5 cover 4, 4 frames of 0.75 cover 3), so the
    // position ends exactly at 0.
    EXPECT_EQ(VoicePosition(voiceTable[1]), 0);
  }
}

// After the turn at the loop end the position is just below it, the guard (a copy of the
// last loop frame) makes that read exact, and the passes alternate L frames each way.
TEST_F(MixVoicesRulesTest, PingPongLoopAtStepOneAlternatesPassesOfTheLoopLength) {
  std::vector<int16_t> values = {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000};
  // Loop frames 2 to 5; the guard at index 6 copies values[5].
  auto sample = MakeTestSample(values, LOOP_PINGPONG, 2, 4);
  Voice* voice = StartSteadyTestVoice(0, &sample->sample, 0, kStepOne, 128, 0);
  const double factor = GainFactor(128);
  std::vector<float> buffer(2 * 6, 0.0f);
  MixVoices(voiceTable, &mixerSettings, buffer.data(), 6);
  for (int k = 0; k < 6; ++k) ASSERT_EQ(buffer[2 * k], Added(0.0f, values[static_cast<size_t>(k)], factor));
  // Reaching 6.0 reflects the position to 6 - 2^-32 and turns the voice backward.
  EXPECT_EQ(voice->posInt, 5);
  EXPECT_EQ(voice->posFrac, 0xFFFFFFFFu);
  EXPECT_EQ(voice->direction, DIR_BACKWARD);

  // The expected weight of the next value is the fraction's top 31 bits over 2^31, so a fraction
  // of 0xFFFFFFFF weighs it by just under 1.
  const double nearlyOne = static_cast<double>(0x7FFFFFFF) / 2147483648.0;
  for (int round = 0; round < 3; ++round) {
    std::vector<float> backward(2 * 4, 0.0f);
    MixVoices(voiceTable, &mixerSettings, backward.data(), 4);
    for (int k = 0; k < 4; ++k) {
      const int index = 5 - k;  // reads at index + 0.99999...
      const int32_t value0 = values[static_cast<size_t>(index)];
      // At index 5 the next value read is the guard, equal to values[5], so that read gives 6000
      // exactly.
      const int32_t value1 = index == 5 ? values[5] : values[static_cast<size_t>(index + 1)];
      ASSERT_EQ(backward[2 * k], Added(0.0f, value0 + nearlyOne * (value1 - value0), factor)) << round << "/" << k;
    }
    // After four backward frames the start reflection is asserted to leave the position at 2 plus
    // 2^-32, heading forward.
    EXPECT_EQ(voice->posInt, 2);
    EXPECT_EQ(voice->posFrac, 1u);
    EXPECT_EQ(voice->direction, DIR_FORWARD);
    std::vector<float> forward(2 * 4, 0.0f);
    MixVoices(voiceTable, &mixerSettings, forward.data(), 4);
    // A fraction of 1 loses its only bit in the 31-bit weight, so the forward reads equal the
    // plain values.
    for (int k = 0; k < 4; ++k) ASSERT_EQ(forward[2 * k], Added(0.0f, values[static_cast<size_t>(2 + k)], factor));
    EXPECT_EQ(voice->posInt, 5);
    EXPECT_EQ(voice->posFrac, 0xFFFFFFFFu);
    EXPECT_EQ(voice->direction, DIR_BACKWARD);
  }
}

TEST_F(MixVoicesRulesTest, PingPongLoopAtHalfStepTurnsAtBothEnds) {
  auto sample = MakeTestSample({0, 1000}, LOOP_PINGPONG, 0, 2);
  // Only the right gain is set, so the right channel is the one checked.
  Voice* voice = StartSteadyTestVoice(0, &sample->sample, 0, kStepOne / 2, 0, 128);
  std::vector<float> buffer(2 * 8, 0.0f);
  MixVoices(voiceTable, &mixerSettings, buffer.data(), 8);
  const double w1 = static_cast<double>(0x7FFFFFFF) / 2147483648.0;  // fraction 0xFFFFFFFE
  const double w2 = static_cast<double>(0x3FFFFFFF) / 2147483648.0;  // fraction 0x7FFFFFFE
  // The guard copies 1000, so every read between index 1 and 2 gives 1000 in both directions; the
  // last two frames are the backward reads below 1, weighted by w1 and w2.
  const double expected[8] = {0, 500, 1000, 1000, 1000, 1000, 1000 * w1, 1000 * w2};
  for (int k = 0; k < 8; ++k) ASSERT_EQ(buffer[2 * k + 1], Added(0.0f, expected[k], GainFactor(128))) << k;
  EXPECT_EQ(voice->posInt, 0);  // -2^-31 reflected at the start: 2^-32
  EXPECT_EQ(voice->posFrac, 1u);
  EXPECT_EQ(voice->direction, DIR_FORWARD);
}

TEST_F(MixVoicesRulesTest, ReflectionMirrorsTheOvershootAboutAPointJustInsideTheBoundary) {
  auto sample = MakeTestSample({10, 20, 30, 40}, LOOP_PINGPONG, 0, 4);
  std::vector<float> buffer(2, 0.0f);
  Voice* voice = StartSteadyTestVoice(0, &sample->sample, FramePosition(3, 0xC0000000), kStepOne / 2, 1, 1);
  MixVoices(voiceTable, &mixerSettings, buffer.data(), 1);  // 3.75 + 0.5 = 4.25 -> 8 - 2^-32 - 4.25
  // 3.75 - 2^-32 is whole part 3 with fraction 0xC0000000 - 1.
  EXPECT_EQ(voice->posInt, 3);
  EXPECT_EQ(voice->posFrac, 0xBFFFFFFFu);
  EXPECT_EQ(voice->direction, DIR_BACKWARD);

  voice = StartSteadyTestVoice(0, &sample->sample, FramePosition(0, 0x40000000), kStepOne / 2, 1, 1);
  voice->direction = DIR_BACKWARD;
  MixVoices(voiceTable, &mixerSettings, buffer.data(), 1);  // 0.25 - 0.5 = -0.25 -> -2^-32 + 0.25
  EXPECT_EQ(voice->posInt, 0);
  // 0.25 - 2^-32 is fraction 0x40000000 - 1.
  EXPECT_EQ(voice->posFrac, 0x3FFFFFFFu);
  EXPECT_EQ(voice->direction, DIR_FORWARD);
}

TEST_F(MixVoicesRulesTest, EmptySampleStopsItsVoiceWithoutReadingOrAdding) {
  auto empty = MakeTestSample({}, LOOP_NONE);
  // Both the shared emptySample and a zero-length sample that has no data block.
  for (Sample* sample : {&emptySample, &empty->sample}) {
    Voice* voice = StartSteadyTestVoice(7, sample, 0, kStepOne, 64, 64);
    // The 3.5 prefill shows that nothing is added.
    std::vector<float> buffer(2 * 10, 3.5f);
    MixVoices(voiceTable, &mixerSettings, buffer.data(), 10);
    EXPECT_EQ(voice->sample, nullptr);
    EXPECT_EQ(buffer, std::vector<float>(2 * 10, 3.5f));
  }
}

TEST_F(MixVoicesRulesTest, HandedOverVoiceFadesOutInOneRampThenRunsOnSilently) {
  std::vector<int16_t> values(200);
  // Descending values reach -150 * 199 = -29850, still inside int16.
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int16_t>(-150 * static_cast<int>(i));
  auto sample = MakeTestSample(values, LOOP_FORWARD, 10, 190);
  // Steady gains of 63 and 64 make the voice start already sounding, with no ramp pending.
  Voice* voice = StartSteadyTestVoice(37, &sample->sample, FramePosition(3), kStepOne, 63, 64);
  // Zero targets against current gains of 63 * 256 and 64 * 256 start one 128-frame ramp down.
  voice->volume = voice->gainLeft = voice->gainRight = 0;  // what the hand-over leaves
  std::vector<float> buffer(2 * 300, 0.0f);
  MixVoices(voiceTable, &mixerSettings, buffer.data(), 300);
  double left = CurrentFactor(63 * 256);
  double right = CurrentFactor(64 * 256);
  // Frame k reads index k + 3, its factor dropping by one delta a frame from the steady gains.
  for (int k = 0; k < 128; ++k) {
    const int index = k + 3;
    ASSERT_EQ(buffer[2 * k], Added(0.0f, values[static_cast<size_t>(index)], left)) << k;
    ASSERT_EQ(buffer[2 * k + 1], Added(0.0f, values[static_cast<size_t>(index)], right)) << k;
    left += Delta(-63);
    right += Delta(-64);
  }
  // After the ramp both current gains are zero, so every frame adds exactly 0.
  for (int k = 128; k < 300; ++k) ASSERT_EQ(buffer[2 * k], 0.0f) << k;
  EXPECT_EQ(voice->sample, &sample->sample);  // still sounding, silently
  EXPECT_EQ(voice->curGainLeft, 0);
  EXPECT_EQ(voice->curGainRight, 0);
  EXPECT_EQ(voice->rampFrames, 0);
  // The position keeps moving while silent: 3 + 300 = 303 passes the loop end 200 by 103, landing
  // at 10 + 103 % 190 = 113.
  EXPECT_EQ(voice->posInt, 10 + (300 + 3 - 200) % 190);
}

TEST_F(MixVoicesRulesTest, NothingHappensForEmptyCalls) {
  auto sample = MakeTestSample(Constant(16, 1000), LOOP_FORWARD, 0, 16);
  StartTestVoice(0, &sample->sample, 0, kStepOne, 128, 0);
  const Voice before = voiceTable[0];
  std::vector<float> buffer(2, 1.0f);
  // A zero count and a negative count must both leave the voice and the buffer unchanged.
  MixVoices(voiceTable, &mixerSettings, buffer.data(), 0);
  MixVoices(voiceTable, &mixerSettings, buffer.data(), -5);
  EXPECT_EQ(DescribeVoiceDifference(before, voiceTable[0]), "");
  EXPECT_EQ(buffer, std::vector<float>(2, 1.0f));
}

// Not a fixture test, so InitVoiceTable here is the only reset; entries 12 and 40 are dirtied
// first to show they get cleared.
TEST(VoiceTableTest, InitialisationLeavesEveryVoiceIdleWithItsIndexAndStepOne) {
  voiceTable[12].sample = &emptySample;
  voiceTable[40].gainLeft = 99;
  InitVoiceTable(voiceTable);
  for (int i = 0; i < MIXED_VOICES; ++i) {
    Voice expected{};
    expected.index = i;
    // An idle voice is all zero apart from its index and a whole step of 1.
    expected.stepInt = 1;
    EXPECT_EQ(DescribeVoiceDifference(expected, voiceTable[i]), "");
  }
}

}  // namespace
