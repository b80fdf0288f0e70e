// Positions at and past loop boundaries, the frame before a loop that starts at 0, and steps
// too large for the 8.24 pass count. Samples sit in blocks of exactly their length plus the
// 8 spare values, so an AddressSanitizer build reports any read outside them.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/test_context.h"
#include "mixer/mix_voices.h"
#include "tests/mixer/mix_reference.h"
#include "tests/mixer/mixer_test_support.h"

using namespace xm;

namespace {

double GainFactor(int32_t gain) {
  return static_cast<float>(static_cast<double>(gain) * static_cast<double>(1.0f / 255.0f));
}

std::vector<int16_t> Ramp(size_t length) {
  std::vector<int16_t> values(length);
  for (size_t i = 0; i < length; ++i) values[i] = static_cast<int16_t>(100 + 37 * static_cast<int>(i));
  return values;
}

// A pass cut short by the end of the buffer one frame before the boundary: the 8.24 count
// lets the 32.32 position run a hair past it.
constexpr uint64_t kCreepingStep = 256 * 10000 + 255;                                  // odd, below 1/1000
constexpr int64_t kCreepDistance = 256 * (500 * int64_t{10000} + 1);                    // 500.0001 steps in 8.24
constexpr int64_t kCreepTravel = 500 * static_cast<int64_t>(kCreepingStep & ~uint64_t{1}) + 1;  // 500 frames
constexpr uint32_t kOvershoot = static_cast<uint32_t>(kCreepTravel - kCreepDistance);

class MixVoicesBoundaryTest : public ::testing::Test {
 protected:
  void SetUp() override { SetMixerEngineValues(); }
  void TearDown() override { InitVoiceTable(voiceTable); }

  // Mixes 500 frames from just before `boundary`, checks the voice ends a hair past it.
  Voice* CreepPast(Sample* sample, int64_t boundary) {
    Voice* voice = StartSteadyTestVoice(0, sample, FramePosition(boundary) - kCreepDistance, kCreepingStep, 64, 64);
    std::vector<float> buffer(2 * 500, 0.0f);
    MixVoices(voiceTable, &mixerSettings, buffer.data(), 500);
    EXPECT_EQ(voice->sample, sample);
    EXPECT_EQ(voice->posInt, boundary);
    EXPECT_EQ(voice->posFrac, kOvershoot);
    return voice;
  }
};

TEST_F(MixVoicesBoundaryTest, UnloopedVoiceAHairPastItsEndStopsAtTheNextCall) {
  auto sample = MakeTestSample(Ramp(100), LOOP_NONE);
  Voice* voice = CreepPast(&sample->sample, 100);
  std::vector<float> buffer(2 * 500, 2.5f);
  MixVoices(voiceTable, &mixerSettings, buffer.data(), 500);
  EXPECT_EQ(voice->sample, nullptr);
  EXPECT_EQ(buffer, std::vector<float>(2 * 500, 2.5f));
}

TEST_F(MixVoicesBoundaryTest, ForwardLoopAHairPastItsEndWrapsAtTheNextCall) {
  const std::vector<int16_t> values = Ramp(100);
  auto sample = MakeTestSample(values, LOOP_FORWARD, 40, 60);
  Voice* voice = CreepPast(&sample->sample, 100);
  std::vector<float> buffer(2, 0.0f);
  MixVoices(voiceTable, &mixerSettings, buffer.data(), 1);
  EXPECT_EQ(voice->posInt, 40);
  const double weight = static_cast<double>(kOvershoot >> 1) / 2147483648.0;
  EXPECT_EQ(buffer[0], static_cast<float>((values[40] + weight * (values[41] - values[40])) * GainFactor(64)));
}

TEST_F(MixVoicesBoundaryTest, PingPongLoopAHairPastItsEndTurnsAtTheNextCall) {
  const std::vector<int16_t> values = Ramp(120);
  auto sample = MakeTestSample(values, LOOP_PINGPONG, 40, 60);
  Voice* voice = CreepPast(&sample->sample, 100);
  std::vector<float> buffer(2, 0.0f);
  MixVoices(voiceTable, &mixerSettings, buffer.data(), 1);
  EXPECT_EQ(voice->direction, DIR_BACKWARD);
  EXPECT_EQ(voice->posInt, 99);
  // Read just below 100, where the guard repeats frame 99.
  EXPECT_EQ(buffer[0], static_cast<float>(values[99] * GainFactor(64)));
  std::vector<float> more(2 * 1000, 0.0f);
  MixVoices(voiceTable, &mixerSettings, more.data(), 1000);
  EXPECT_GE(voice->posInt, 39);
  EXPECT_LE(voice->posInt, 99);
}

TEST_F(MixVoicesBoundaryTest, PingPongLoopAHairBelowItsStartGoingBackwardTurnsAtTheNextCall) {
  for (uint32_t loopStart : {0u, 30u}) {
    auto sample = MakeTestSample(Ramp(100), LOOP_PINGPONG, loopStart, 60);
    Voice* voice = StartSteadyTestVoice(0, &sample->sample, FramePosition(loopStart) + kCreepDistance,
                                        kCreepingStep, 64, 64);
    voice->direction = DIR_BACKWARD;
    std::vector<float> buffer(2 * 500, 0.0f);
    MixVoices(voiceTable, &mixerSettings, buffer.data(), 500);
    // Going backward each frame moves by the step rounded up to even.
    const int64_t travel = 500 * static_cast<int64_t>((kCreepingStep + 1) & ~uint64_t{1}) - 1;
    EXPECT_EQ(VoicePosition(*voice), FramePosition(loopStart) + kCreepDistance - travel);
    EXPECT_LT(voice->posInt, static_cast<int32_t>(loopStart));
    EXPECT_EQ(voice->direction, DIR_BACKWARD);

    MixVoices(voiceTable, &mixerSettings, buffer.data(), 1);
    EXPECT_EQ(voice->direction, DIR_FORWARD);
    EXPECT_EQ(voice->posInt, static_cast<int32_t>(loopStart));
    std::vector<float> more(2 * 1000, 0.0f);
    MixVoices(voiceTable, &mixerSettings, more.data(), 1000);
    EXPECT_GE(voice->posInt, static_cast<int32_t>(loopStart) - 1);
    EXPECT_LE(voice->posInt, static_cast<int32_t>(loopStart) + 60);
  }
}

// A forward pass that ends 100 units of 2^-32 short of the loop end wraps to just below a
// loop start of 0; that frame interpolates from a value of 0 before the data.
TEST_F(MixVoicesBoundaryTest, FrameBeforeALoopStartingAtZeroReadsAsZero) {
  const std::vector<int16_t> values = Ramp(10);
  auto sample = MakeTestSample(values, LOOP_FORWARD, 0, 10);
  Voice* voice = StartSteadyTestVoice(0, &sample->sample, FramePosition(8) - 100, kStepOne, 128, 128);
  std::vector<float> buffer(2 * 3, 0.0f);
  MixVoices(voiceTable, &mixerSettings, buffer.data(), 2);
  EXPECT_EQ(voice->posInt, -1);
  EXPECT_EQ(voice->posFrac, 0xFFFFFFFFu - 99);
  MixVoices(voiceTable, &mixerSettings, buffer.data() + 4, 1);
  const double weight = static_cast<double>((0xFFFFFFFFu - 99) >> 1) / 2147483648.0;
  EXPECT_EQ(buffer[4], static_cast<float>(weight * values[0] * GainFactor(128)));
  EXPECT_EQ(voice->posInt, 0);
}

TEST_F(MixVoicesBoundaryTest, StepsOf256FramesOrMoreAreCappedJustBelow256) {
  const uint64_t cap = (uint64_t{256} << 32) - 1;
  for (uint8_t loopType : {LOOP_NONE, LOOP_FORWARD, LOOP_PINGPONG}) {
    auto sample = MakeTestSample(Ramp(300), loopType, 7, 3);
    for (uint64_t step : {uint64_t{256} << 32, uint64_t{1000} << 32, ~uint64_t{0}}) {
      StartSteadyTestVoice(0, &sample->sample, FramePosition(5, 0x9000), step, 90, 30);
      std::vector<float> big(2 * 300, 0.0f);
      MixVoices(voiceTable, &mixerSettings, big.data(), 300);
      const Voice afterBig = voiceTable[0];
      StartSteadyTestVoice(0, &sample->sample, FramePosition(5, 0x9000), cap, 90, 30);
      std::vector<float> capped(2 * 300, 0.0f);
      MixVoices(voiceTable, &mixerSettings, capped.data(), 300);
      EXPECT_EQ(DescribeBufferDifference(capped, big), "") << int{loopType} << " " << step;
      voiceTable[0].stepInt = afterBig.stepInt;
      voiceTable[0].stepFrac = afterBig.stepFrac;
      EXPECT_EQ(DescribeVoiceDifference(voiceTable[0], afterBig), "") << int{loopType} << " " << step;
    }
  }
}

// Far past the loop (a state the rules never make, but one a caller could leave): every wrap
// and reflection at once, as the one-at-a-time rule would, and no read outside the data.
TEST_F(MixVoicesBoundaryTest, PositionsFarPastTheLoopComeBackAsRepeatedTurnsWould) {
  for (uint8_t loopType : {LOOP_FORWARD, LOOP_PINGPONG}) {
    auto sample = MakeTestSample(Ramp(50), loopType, 0, 3);
    for (int32_t start : {3, 4, 5, 6, 7, 30, 49, 50, 57, 200}) {
      for (int32_t direction : {DIR_FORWARD, DIR_BACKWARD}) {
        if (direction == DIR_BACKWARD && loopType != LOOP_PINGPONG) continue;
        const int64_t position = direction == DIR_FORWARD ? FramePosition(start, 0x1234) : -FramePosition(start, 0x1234);
        StartSteadyTestVoice(0, &sample->sample, position, kStepOne / 3, 50, 60);
        voiceTable[0].direction = direction;
        std::vector<float> expected(2 * 40, 0.0f);
        MixVoicesReference(expected.data(), 40);
        const Voice expectedVoice = voiceTable[0];
        StartSteadyTestVoice(0, &sample->sample, position, kStepOne / 3, 50, 60);
        voiceTable[0].direction = direction;
        std::vector<float> actual(2 * 40, 0.0f);
        MixVoices(voiceTable, &mixerSettings, actual.data(), 40);
        EXPECT_EQ(DescribeBufferDifference(expected, actual), "") << int{loopType} << " " << start << " " << direction;
        EXPECT_EQ(DescribeVoiceDifference(expectedVoice, voiceTable[0]), "") << int{loopType} << " " << start;
      }
    }
  }
}

}  // namespace
