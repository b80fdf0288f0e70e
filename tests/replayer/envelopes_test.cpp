// Envelopes, fadeout and auto-vibrato.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/support/test_context.h"
#include "replayer/effect_numbers.h"
#include "replayer/envelopes.h"
#include "tests/replayer/fixture_song.h"

using namespace xm;

namespace {

struct EnvelopeCase {
  // The fields are copied into a zeroed `Instrument` by `VolumeEnvelopeOutputs`.
  std::vector<EnvelopePoint> points;
  uint8_t type;
  uint8_t sustain, loopStart, loopEnd;
  uint8_t pointCount;  // 0: the number of points given
};

// The defaults give an envelope that is switched on, with no sustain or loop.
EnvelopeCase Envelope(std::vector<EnvelopePoint> points, uint8_t type = ENVELOPE_ON, uint8_t sustain = 0,
                      uint8_t loopStart = 0, uint8_t loopEnd = 0, uint8_t pointCount = 0) {
  EnvelopeCase c;
  c.points = std::move(points);
  c.type = type;
  c.sustain = sustain;
  c.loopStart = loopStart;
  c.loopEnd = loopEnd;
  c.pointCount = pointCount;
  return c;
}

// Outputs of `ticks` volume envelope steps from an instrument reset; stepping stops once done.
std::vector<int32_t> VolumeEnvelopeOutputs(const EnvelopeCase& c, int32_t ticks, Channel* channel) {
  // The instrument is zeroed so that every field this case does not set is 0.
  Instrument instrument;
  std::memset(&instrument, 0, sizeof(instrument));
  for (size_t i = 0; i < c.points.size(); ++i) instrument.volumeEnvelope[i] = c.points[i];
  instrument.volumeType = c.type;
  // An explicit `pointCount` lets a case claim more points than it stores, as the count of 200
  // below does.
  instrument.volumePointCount = c.pointCount ? c.pointCount : static_cast<uint8_t>(c.points.size());
  instrument.volumeSustain = c.sustain;
  instrument.volumeLoopStart = c.loopStart;
  instrument.volumeLoopEnd = c.loopEnd;
  std::vector<int32_t> outputs;
  for (int32_t t = 0; t < ticks; ++t) {
    // Once `volEnvDone` is set the loop stops stepping and only records the last output again.
    if (!channel->volEnvDone) {
      // Cleared first so the check sees only the flags set by this step, which must be exactly
      // `CH_VOLUME`.
      channel->updateFlags = 0;
      StepEnvelope(channel, VolumeEnvelopeOf(channel, &instrument));
      EXPECT_EQ(channel->updateFlags, CH_VOLUME);
    }
    outputs.push_back(channel->volEnvOut);
  }
  return outputs;
}

std::vector<int32_t> VolumeEnvelopeOutputs(const EnvelopeCase& c, int32_t ticks) {
  Channel channel;
  std::memset(&channel, 0, sizeof(channel));
  // The helper starts from a zeroed channel whose `volEnvOut` is 64.
  channel.volEnvOut = 64;
  return VolumeEnvelopeOutputs(c, ticks, &channel);
}

TEST(StepEnvelope, Shapes) {
  struct Case {
    const char* name;
    EnvelopeCase envelope;
    std::vector<int32_t> outputs;
  };
  // Values between points are truncated: 64 to 0 over 10 ticks falls 6.4 per tick, giving 57.6 →
  // 57 and 51.2 → 51. On reaching loop end point 2, the output jumps back to point 1's 64.
  const std::vector<Case> cases = {
      {"falling line", Envelope({{0, 64}, {10, 0}}), {64, 57, 51, 44, 38, 32, 25, 19, 12, 6, 0, 0}},
      {"loop from point 1 to 2",
       Envelope({{0, 0}, {4, 64}, {8, 32}}, ENVELOPE_ON | ENVELOPE_LOOP, 0, 1, 2),
       {0, 16, 32, 48, 64, 56, 48, 40, 64, 56, 48, 40, 64, 56}},
      {"sustain holds without a key-off",
       Envelope({{0, 64}, {4, 32}, {8, 0}}, ENVELOPE_ON | ENVELOPE_SUSTAIN, 1),
       {64, 56, 48, 40, 32, 32, 32, 32, 32}},
      {"loop start equal to loop end does not hold",
       Envelope({{0, 0}, {2, 64}, {4, 0}}, ENVELOPE_ON | ENVELOPE_LOOP, 0, 1, 1),
       {0, 32, 64, 32, 0, 0, 0}},
      {"a second point on the same tick is never reached", Envelope({{0, 10}, {0, 50}, {2, 0}}), {10, 10, 10, 10}},
      {"first point after tick 0 shows the old value", Envelope({{3, 40}, {5, 0}}), {0, 0, 0, 40, 20, 0}},
      {"count above the stored points", Envelope({{0, 0}, {1, 8}, {2, 16}, {3, 24}, {4, 32}, {5, 40}, {6, 48}, {7, 56},
                                         {8, 60}, {9, 62}, {10, 63}, {11, 64}},
                                        ENVELOPE_ON, 0, 0, 0, 200),
       {0, 8, 16, 24, 32, 40, 48, 56, 60, 62, 63, 64, 64, 64}},
      {"loop start past the points is not taken",
       Envelope({{0, 0}, {2, 64}, {4, 0}}, ENVELOPE_ON | ENVELOPE_LOOP, 0, 50, 1),
       {0, 32, 64, 32, 0, 0}},
      {"no points", Envelope({}, ENVELOPE_ON), {0, 0}},
  };
  for (const Case& c : cases) {
    // Each case runs for as many ticks as it lists outputs.
    EXPECT_EQ(VolumeEnvelopeOutputs(c.envelope, static_cast<int32_t>(c.outputs.size())), c.outputs) << c.name;
  }
}

TEST(StepEnvelope, DoneAtTheLastPointAndValuesAreWrappedNotOverflowed) {
  Channel channel;
  std::memset(&channel, 0, sizeof(channel));
  // The second point's value of 65535 is far above 64. It must come out unchanged.
  EnvelopeCase odd = Envelope({{0, 0}, {1, 65535}});
  std::vector<int32_t> outputs = VolumeEnvelopeOutputs(odd, 2, &channel);
  EXPECT_EQ(outputs[1], 65535);
  EXPECT_EQ(channel.volEnvDone, 1);
  EXPECT_EQ(channel.volEnvPoint, 1);
}

TEST(SetVolumeEnvelopePosition, PlacesTheEnvelope) {
  Instrument instrument;
  std::memset(&instrument, 0, sizeof(instrument));
  instrument.volumeEnvelope[0] = {0, 64};
  instrument.volumeEnvelope[1] = {10, 0};
  instrument.volumePointCount = 2;
  Channel channel;
  std::memset(&channel, 0, sizeof(channel));
  channel.volEnvOut = 64;

  SetVolumeEnvelopePosition(&channel, &instrument, 5);  // envelope off: nothing happens
  EXPECT_EQ(channel.volEnvTick, 0);

  instrument.volumeType = ENVELOPE_ON;
  SetVolumeEnvelopePosition(&channel, &instrument, 5);
  EXPECT_EQ(channel.volEnvTick, 5);
  EXPECT_EQ(channel.volEnvPoint, 1);
  // The slope is the 16.16 step from 64 to 0 over 10 ticks: −64 × 65536 / 10 = −419430.4,
  // truncated to −419430.
  EXPECT_EQ(channel.volEnvSlope, -419430);
  EXPECT_EQ(channel.volEnvValue16, 64 * 65536 - 5 * 419430);
  // The 16.16 value 4194304 − 2097150 = 2097154 has 32 as its integer part.
  EXPECT_EQ(channel.volEnvOut, 32);
  EXPECT_EQ(channel.volEnvDone, 0);

  // Position 11 is past the last point at tick 10. The output becomes 0 and the envelope is done,
  // but `volEnvTick` keeps the earlier 5.
  SetVolumeEnvelopePosition(&channel, &instrument, 11);
  EXPECT_EQ(channel.volEnvOut, 0);
  EXPECT_EQ(channel.volEnvDone, 1);
  EXPECT_EQ(channel.volEnvTick, 5);
}

TEST(AutoVibrato, Waveforms) {
  struct Case {
    uint8_t type;
    std::vector<std::pair<int32_t, int32_t>> values;  // position, waveform value
  } cases[] = {
      {1, {{0, 64}, {127, 64}, {128, -64}, {255, -64}}},
      {2, {{0, 0}, {1, -1}, {2, -1}, {127, -64}, {128, 64}, {129, 63}, {255, 0}}},
      {3, {{0, 0}, {1, 0}, {128, 64}, {129, -64}, {255, -1}}},
  };
  Instrument instrument;
  std::memset(&instrument, 0, sizeof(instrument));
  instrument.autoVibratoDepth = 64;  // periodDelta = value
  for (const Case& c : cases) {
    instrument.autoVibratoType = c.type;
    // Each position uses a zeroed channel, so the sweep is 0 and the result depends only on the
    // position and the waveform.
    for (const auto& v : c.values) {
      Channel channel;
      std::memset(&channel, 0, sizeof(channel));
      channel.autoVibratoPos = v.first;
      ApplyAutoVibrato(&channel, &instrument);
      EXPECT_EQ(channel.periodDelta, v.second) << "type " << int(c.type) << " pos " << v.first;
      EXPECT_EQ(channel.updateFlags, CH_PITCH);
    }
  }
  // The sine equals 64 sin(2 pi pos / 256) rounded; types above 3 play the sine.
  for (uint8_t type : {0, 4, 255}) {
    instrument.autoVibratoType = type;
    // All 256 positions are checked, and `std::lrint` rounds to the nearest integer.
    for (int32_t pos = 0; pos < 256; ++pos) {
      Channel channel;
      std::memset(&channel, 0, sizeof(channel));
      channel.autoVibratoPos = pos;
      ApplyAutoVibrato(&channel, &instrument);
      double exact = 64.0 * std::sin(2.0 * M_PI * pos / 256.0);
      ASSERT_EQ(channel.periodDelta, static_cast<int32_t>(std::lrint(exact))) << "type " << int(type) << " pos " << pos;
    }
  }
}

TEST(AutoVibrato, SquareDepthRateAndSweep) {
  Instrument instrument;
  std::memset(&instrument, 0, sizeof(instrument));
  instrument.autoVibratoType = 1;
  instrument.autoVibratoDepth = 8;
  instrument.autoVibratoRate = 64;
  Channel channel;
  std::memset(&channel, 0, sizeof(channel));
  std::vector<int32_t> deltas;
  for (int t = 0; t < 8; ++t) {
    // `periodDelta` is cleared before each call, so each entry holds only this call's output.
    channel.periodDelta = 0;
    ApplyAutoVibrato(&channel, &instrument);
    deltas.push_back(channel.periodDelta);
  }
  // Rate 64 moves the position 64 per call, so the square turns over every two calls. Depth 8
  // scales ±64 down to ±8.
  EXPECT_EQ(deltas, (std::vector<int32_t>{8, 8, -8, -8, 8, 8, -8, -8}));

  // Sweep 4: a quarter more depth each tick, full from the fifth.
  instrument.autoVibratoDepth = 32;
  instrument.autoVibratoRate = 0;
  instrument.autoVibratoSweep = 4;
  std::memset(&channel, 0, sizeof(channel));
  deltas.clear();
  // With rate 0 the position stays at 0, where the square is +64, so only the sweep changes the
  // result: 32 × sweepPos / 4 with sweepPos 0 to 4.
  for (int t = 0; t < 7; ++t) {
    channel.periodDelta = 0;
    ApplyAutoVibrato(&channel, &instrument);
    deltas.push_back(channel.periodDelta);
  }
  EXPECT_EQ(deltas, (std::vector<int32_t>{0, 8, 16, 24, 32, 32, 32}));
  EXPECT_EQ(channel.autoVibratoSweepPos, 4);

  // Negative values round down.
  instrument.autoVibratoSweep = 0;
  // `autoVibratoType` is still 1, so position 128 reads −64, and depth 1 scales it to −1.
  instrument.autoVibratoDepth = 1;
  channel.autoVibratoPos = 128;
  channel.periodDelta = 0;
  ApplyAutoVibrato(&channel, &instrument);
  EXPECT_EQ(channel.periodDelta, -1);
}

// Key-off timing, fadeout and key-off without a volume envelope, played through rows.
struct KeyOffTest : ::testing::Test {
  // Speed 1 makes every tick a new row, so row numbers below are also tick numbers.
  std::unique_ptr<FixtureSong> song = NewSong(1, {32}, {0}, true, 1);
  uint8_t instrument = AddInstrument(song.get());

  // Plays one tick at a time and reads the chosen `Channel` member through the member pointer
  // after each tick.
  std::vector<int32_t> Play(int32_t ticks, int32_t Channel::*field) {
    std::vector<int32_t> values;
    for (int32_t t = 0; t < ticks; ++t) {
      PlayTicks(song.get(), 1);
      values.push_back(channelTable[0].*field);
    }
    return values;
  }
};

TEST_F(KeyOffTest, SustainIsReleasedOnTheKeyOffTick) {
  Instrument& ins = InstrumentOf(song.get(), instrument);
  ins.volumeEnvelope[0] = {0, 64};
  ins.volumeEnvelope[1] = {2, 32};
  ins.volumeEnvelope[2] = {6, 0};
  ins.volumePointCount = 3;
  ins.volumeSustain = 1;
  ins.volumeType = ENVELOPE_ON | ENVELOPE_SUSTAIN;
  SetCell(song.get(), 0, 0, 0, 49, instrument);
  SetCell(song.get(), 0, 4, 0, KEY_OFF_NOTE, 0);
  StartSong(song.get());
  // Sustain holds 32 at point 1 from tick 2. After the key-off at row 4, the output falls from 32
  // to 0 over ticks 5–8, 8 per tick.
  EXPECT_EQ(Play(9, &Channel::volEnvOut), (std::vector<int32_t>{64, 48, 32, 32, 32, 24, 16, 8, 0}));
  EXPECT_EQ(channelTable[0].fadeoutVolume, 65536);  // fadeout 0 keeps the volume
}

TEST_F(KeyOffTest, FadeoutReachesZeroOnTheSixteenthTick) {
  Instrument& ins = InstrumentOf(song.get(), instrument);
  ins.volumeEnvelope[0] = {0, 64};
  ins.volumeEnvelope[1] = {100, 64};
  ins.volumePointCount = 2;
  ins.volumeType = ENVELOPE_ON;
  ins.fadeout = 4096;
  SetCell(song.get(), 0, 0, 0, 49, instrument);
  SetCell(song.get(), 0, 1, 0, 0, 0, 0, FX_KEY_OFF, 0x37);
  StartSong(song.get());
  // Row 0 is played first, so `fade[0]` is the key-off tick, row 1.
  PlayTicks(song.get(), 1);
  std::vector<int32_t> fade = Play(17, &Channel::fadeoutVolume);
  // Each tick subtracts the fadeout of 4096 from 65536: 65536 − 4096 = 61440. After 16
  // subtractions, at `fade[15]`, it is 0 and stays there.
  EXPECT_EQ(fade[0], 61440);
  EXPECT_EQ(fade[14], 4096);
  EXPECT_EQ(fade[15], 0);
  EXPECT_EQ(fade[16], 0);
  EXPECT_EQ(channelTable[0].voice->volume, 0);
  // The fade silences the voice while the envelope output stays at 64.
  EXPECT_EQ(channelTable[0].volEnvOut, 64);
}

TEST_F(KeyOffTest, KeyOffWithoutVolumeEnvelopeSilencesAtOnce) {
  song->module.defaultSpeed = 3;
  SetCell(song.get(), 0, 0, 0, 49, instrument);
  SetCell(song.get(), 0, 1, 0, KEY_OFF_NOTE, 0);
  StartSong(song.get());
  // With speed 3, these three ticks are row 0, and the key-off row begins on the next tick.
  PlayTicks(song.get(), 3);
  EXPECT_EQ(channelTable[0].voice->volume, 128);
  PlayTicks(song.get(), 1);
  // On the key-off tick itself the envelope output, the voice volume and the right gain all drop
  // to 0.
  EXPECT_EQ(channelTable[0].volEnvOut, 0);
  EXPECT_EQ(channelTable[0].keyOff, 1);
  EXPECT_EQ(channelTable[0].voice->volume, 0);
  EXPECT_EQ(channelTable[0].voice->gainRight, 0);
}

}  // namespace
