// The hand-over from a channel's tick to its voice.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/test_context.h"
#include "replayer/voice_update.h"
#include "replayer/pitch.h"

using namespace xm;

namespace {

// Each test drives voice 5 of the shared voiceTable through one channel. The sample holds 400
// values and loops forward over 100..299, and channel, envelope, fadeout and global volume all
// start full, so one changed input shows in one result.
struct VoiceUpdateTest : ::testing::Test {
  Module module;
  Channel channel;
  Sample sample;
  int16_t data[400 + SAMPLE_SPARE_VALUES] = {};

  void SetUp() override {
    // mixerSettings and voiceTable are globals, so SetUp resets them before every test. songFlags
    // 1 selects the linear period table used in the pitch checks.
    mixerSettings.mixingRate = 44100;
    InitVoiceTable(voiceTable);
    std::memset(&module, 0, sizeof(module));
    module.replay = &testContext;
    module.songFlags = 1;
    module.globalVolume = 64;
    std::memset(&channel, 0, sizeof(channel));
    channel.voice = &voiceTable[5];
    channel.period = 4608;
    channel.volume = 64;
    channel.volEnvOut = 64;
    channel.fadeoutVolume = 65536;
    channel.panning = 128;
    channel.panEnvOut = 32;
    std::memset(&sample, 0, sizeof(sample));
    sample.data = data;
    sample.length = 400;
    sample.loopStart = 100;
    sample.loopLength = 200;
    sample.loopType = LOOP_FORWARD;
  }

  // Results are read back from voiceTable or channel.voice, since a trigger can move the channel
  // to another voice.
  void Update(uint8_t flags) {
    channel.updateFlags = flags;
    UpdateVoice(&channel, &sample, &module);
  }
};

// Halving both envelope and fadeout quarters the result, 128 to 32, and the all-ones case rounds
// to 0.
TEST_F(VoiceUpdateTest, VolumeRoundsTiesToEvenAndSplitsIntoGains) {
  struct Case {
    int32_t volume, envelope, fadeout, global, voiceVolume, right, left;
  } cases[] = {
      {64, 64, 65536, 64, 128, 64, 63},   // 127.5 rounds to 128
      {192, 64, 65536, 64, 382, 191, 190},  // 382.5 rounds to 382
      {64, 64, 65536, 63, 126, 63, 62},
      {64, 32, 32768, 64, 32, 16, 15},
      {1, 1, 1, 1, 0, 0, 0},
      {0, 64, 65536, 64, 0, 0, 0},
  };
  for (const Case& c : cases) {
    channel.volume = c.volume;
    channel.volEnvOut = c.envelope;
    channel.fadeoutVolume = c.fadeout;
    module.globalVolume = c.global;
    // Panning is pinned at 128, so the gains are volume * 128 / 255 and volume * 127 / 255,
    // truncated: 128 gives 64 and 63, and 382 gives 191 and 190.
    voiceTable[5].panning = 128;
    Update(CH_VOLUME);
    EXPECT_EQ(voiceTable[5].volume, c.voiceVolume) << c.volume << " " << c.envelope << " " << c.fadeout;
    EXPECT_EQ(voiceTable[5].gainRight, c.right);
    EXPECT_EQ(voiceTable[5].gainLeft, c.left);
  }
}

TEST_F(VoiceUpdateTest, VolumeDeltaIsAddedForTheTick) {
  // The delta counts for this tick: 40 + 24 = 64 gives the same 128 as full volume.
  channel.volume = 40;
  channel.volumeDelta = 24;
  Update(CH_VOLUME);
  EXPECT_EQ(voiceTable[5].volume, 128);
}

// Envelope 32 leaves panning as it is. At 128, envelope 33 moves it to 132 and 64 moves it to the
// limit 255, while at 100 one step moves it only 3, to 103 or 97. Out-of-range panning ends in
// 0..255.
TEST_F(VoiceUpdateTest, PanningFollowsTheEnvelopeAndIsClamped) {
  struct Case {
    int32_t panning, envelope, placed;
  } cases[] = {{128, 64, 255}, {128, 0, 0},   {128, 33, 132}, {100, 33, 103}, {100, 31, 97},
               {0, 64, 0},     {255, 0, 255}, {300, 32, 255}, {-20, 32, 0},   {-20, 0, 0}};
  // Voice volume is held at 128 and only CH_PAN is raised, so the gains depend on the placed
  // panning alone.
  voiceTable[5].volume = 128;
  for (const Case& c : cases) {
    channel.panning = c.panning;
    channel.panEnvOut = c.envelope;
    Update(CH_PAN);
    EXPECT_EQ(voiceTable[5].panning, c.placed) << c.panning << " " << c.envelope;
    EXPECT_EQ(voiceTable[5].gainRight, 128 * c.placed / 255);
    EXPECT_EQ(voiceTable[5].gainLeft, 128 * (255 - c.placed) / 255);
  }
}

TEST_F(VoiceUpdateTest, PitchSetsTheStepAndSkipsAZeroPeriod) {
  Update(CH_PITCH);
  EXPECT_EQ(voiceTable[5].stepInt, 0u);
  EXPECT_EQ(voiceTable[5].stepFrac, 814485521u);

  // Period plus delta is zero here, so the step keeps its earlier value and CH_PITCH is cleared
  // from the channel's flags.
  channel.period = 64;
  channel.periodDelta = -64;
  Update(CH_PITCH | CH_TRIGGER);
  EXPECT_EQ(channel.updateFlags & CH_PITCH, 0);
  EXPECT_EQ(voiceTable[5].stepFrac, 814485521u);

  // songFlags 0 selects the Amiga table, where a zero period is skipped too.
  module.songFlags = 0;
  channel.period = 0;
  channel.periodDelta = 0;
  Update(CH_PITCH);
  EXPECT_EQ(voiceTable[5].stepFrac, 814485521u);
  channel.period = -5;  // a negative Amiga sum plays at 100 Hz
  Update(CH_PITCH);
  EXPECT_EQ(voiceTable[5].stepInt, 0u);
  EXPECT_EQ(voiceTable[5].stepFrac, 9739154u);
}

// The step is kept from the last tick while the pitch stays; any input that changes (period,
// offset, period kind, mixing rate) makes a new one, on either partner voice.
TEST_F(VoiceUpdateTest, PitchStepIsRemadeWhenAnyInputChanges) {
  struct Case {
    int32_t period, delta, linear, rate;
    bool trigger;
  } cases[] = {{4608, 0, 1, 44100, false},  {4608, 0, 1, 44100, false}, {4608, 16, 1, 44100, false},
               {4624, 0, 1, 44100, false},  {4624, 0, 0, 44100, false}, {4624, 0, 0, 48000, false},
               {4624, 0, 0, 48000, true},   {4608, 0, 1, 48000, true},  {4608, 0, 1, 44100, false},
               {-5, 0, 0, 44100, false},    {-5, 0, 1, 44100, false},   {1, 0, 0, 44100, true},
               {4608, 0, 1, 44100, false}};
  for (const Case& c : cases) {
    channel.period = c.period;
    channel.periodDelta = c.delta;
    module.songFlags = static_cast<uint16_t>(c.linear);
    mixerSettings.mixingRate = c.rate;
    Update(static_cast<uint8_t>(CH_PITCH | (c.trigger ? CH_TRIGGER : 0)));
    // The expected step comes from the same pitch helpers, so this checks when the step is remade,
    // not its value. Trigger rows move the channel to the partner voice, whose step must match the
    // current inputs and not what that voice last held.
    const Step expected = FrequencyToStep(PeriodToFrequency(c.period, c.delta, c.linear != 0), c.rate);
    EXPECT_EQ(channel.voice->stepInt, expected.stepInt) << c.period << " " << c.delta << " " << c.rate;
    EXPECT_EQ(channel.voice->stepFrac, expected.stepFrac) << c.period << " " << c.delta << " " << c.rate;
  }
}

TEST_F(VoiceUpdateTest, TriggersAlternateBetweenPartnerVoices) {
  // Voice 5's partner is 37: each trigger on a voice that still holds a sample moves the channel
  // to the other one.
  const int32_t expected[3] = {5, 37, 5};
  for (int note = 0; note < 3; ++note) {
    Voice* before = channel.voice;
    // Later notes give the old voice a mid-play position, gain and ramp, so the test can show that
    // the switch keeps them.
    if (note > 0) {
      before->posInt = 250;
      before->posFrac = 77;
      before->curGainRight = 1000;
      before->rampFrames = 9;
    }
    Update(CH_TRIGGER | CH_VOLUME | CH_PITCH);
    Voice* now = channel.voice;
    ASSERT_EQ(now->index, expected[note]) << "note " << note;
    EXPECT_EQ(now->sample, &sample);
    // The new voice starts at position zero, going forward, from silence with no ramp.
    EXPECT_EQ(now->posInt, 0);
    EXPECT_EQ(now->posFrac, 0u);
    EXPECT_EQ(now->direction, DIR_FORWARD);
    EXPECT_EQ(now->curGainRight, 0);
    EXPECT_EQ(now->curGainLeft, 0);
    EXPECT_EQ(now->rampFrames, 0);
    EXPECT_EQ(now->volume, 128);
    EXPECT_EQ(now->stepFrac, 814485521u);
    if (note > 0) {
      // The old voice fades out from where it is and plays on silently.
      EXPECT_EQ(before->sample, &sample);
      EXPECT_EQ(before->posInt, 250);
      EXPECT_EQ(before->posFrac, 77u);
      EXPECT_EQ(before->curGainRight, 1000);
      EXPECT_EQ(before->rampFrames, 9);
      EXPECT_EQ(before->volume, 0);
      EXPECT_EQ(before->gainRight, 0);
      EXPECT_EQ(before->gainLeft, 0);
      EXPECT_EQ(before->stepFrac, 814485521u);
    }
  }
}

TEST_F(VoiceUpdateTest, TriggerOnIdleVoiceKeepsIt) {
  Update(CH_TRIGGER);
  // With its sample gone, voice 5 counts as idle, so the next trigger reuses it instead of moving
  // to voice 37.
  voiceTable[5].sample = nullptr;  // ran off its end
  Update(CH_TRIGGER);
  EXPECT_EQ(channel.voice->index, 5);
}

// The loop ends at 100 + 200 = 300: offset 299 is kept, while 300 and the largest uint32_t start
// at 0, and either way startOffset is used up.
TEST_F(VoiceUpdateTest, StartOffsetAtOrPastTheLoopEndStartsAtZero) {
  struct Case {
    uint32_t offset;
    int32_t start;
  } cases[] = {{0, 0}, {299, 299}, {300, 0}, {0xFFFFFFFFu, 0}};
  for (const Case& c : cases) {
    // Resetting the table each case leaves voice 5 without a sample, so the trigger stays on it.
    InitVoiceTable(voiceTable);
    channel.voice = &voiceTable[5];
    voiceTable[5].startOffset = c.offset;
    Update(CH_TRIGGER);
    EXPECT_EQ(channel.voice->posInt, c.start) << c.offset;
    EXPECT_EQ(channel.voice->startOffset, 0u);
  }
}

TEST_F(VoiceUpdateTest, RewindKeepsSampleStepAndGains) {
  Update(CH_TRIGGER | CH_VOLUME | CH_PAN | CH_PITCH);
  Voice* voice = channel.voice;
  voice->posInt = 180;
  voice->posFrac = 5;
  voice->direction = DIR_BACKWARD;
  voice->startOffset = 42;
  voice->curGainRight = 64 * 256;
  // Rewind moves only the position back and drops startOffset 42 without playing from it.
  // Direction, current gain and the target gain of 64 from the first update all stay.
  Update(CH_REWIND);
  EXPECT_EQ(voice->posInt, 0);
  EXPECT_EQ(voice->posFrac, 0u);
  EXPECT_EQ(voice->startOffset, 0u);
  EXPECT_EQ(voice->sample, &sample);
  EXPECT_EQ(voice->direction, DIR_BACKWARD);
  EXPECT_EQ(voice->curGainRight, 64 * 256);
  EXPECT_EQ(voice->gainRight, 64);

  // On a reset voice with no sample, rewind does not attach one.
  InitVoiceTable(voiceTable);
  Update(CH_REWIND);
  EXPECT_EQ(voiceTable[5].sample, nullptr);
}

}  // namespace
