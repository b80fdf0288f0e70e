// Vibrato, tremolo, tremor and tone portamento steps, and their waveforms.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "replayer/effect_steps.h"

using namespace xm;

namespace {

// memset zeroes every field, so each test starts from phase 0, no deltas and no update flags,
// apart from what it sets.
Channel FreshChannel() {
  Channel channel;
  std::memset(&channel, 0, sizeof(channel));
  return channel;
}

TEST(Waveforms, SineRampAndSquare) {
  const int32_t sine[32] = {0,   25,  50,  74,  98,  121, 142, 162, 181, 198, 213, 226, 237, 245, 251, 255,
                            256, 255, 251, 245, 237, 226, 213, 198, 181, 162, 142, 121, 98,  74,  50,  25};
  // Phases run over the whole range -32..31. (p + 32) % 32 maps -32..-1 onto the table, e.g. -16
  // reads 256.
  for (int p = -32; p < 32; ++p) {
    int8_t phase = static_cast<int8_t>(p);
    EXPECT_EQ(VibratoWave(0, phase), sine[(p + 32) % 32]) << p;
    EXPECT_EQ(TremoloWave(0, phase), sine[(p + 32) % 32]) << p;
    EXPECT_EQ(TremoloWave(3, phase), sine[(p + 32) % 32]) << p;
    // Examples: p = 31 gives 248, -1 gives 7 and -32 gives 255, as checked below.
    int32_t ramp = p >= 0 ? 8 * p : -8 * p - 1;
    EXPECT_EQ(VibratoWave(1, phase), ramp) << p;
    EXPECT_EQ(TremoloWave(1, phase), ramp) << p;
    EXPECT_EQ(VibratoWave(2, phase), 255);
    EXPECT_EQ(VibratoWave(3, phase), 255);
    EXPECT_EQ(TremoloWave(2, phase), 255);
  }
  EXPECT_EQ(VibratoWave(1, 31), 248);
  EXPECT_EQ(VibratoWave(1, -32), 255);
  EXPECT_EQ(VibratoWave(1, -1), 7);
}

TEST(Vibrato, DepthAndPhase) {
  Channel channel = FreshChannel();
  channel.vibratoDepth = 15;
  channel.vibratoPos = 16;
  ApplyVibrato(&channel);
  // 15 * 256 / 32 = 120, negative for a positive phase.
  EXPECT_EQ(channel.periodDelta, -120);
  EXPECT_EQ(channel.updateFlags, CH_PITCH);
  // ApplyVibrato leaves the phase; AdvanceVibratoPhase moves it.
  EXPECT_EQ(channel.vibratoPos, 16);  // not advanced

  channel.vibratoPos = -16;
  ApplyVibrato(&channel);
  EXPECT_EQ(channel.periodDelta, 120);

  // Rounded down to a multiple of 4: 7 * 98 / 32 = 21 -> 20.
  channel.vibratoDepth = 7;
  channel.vibratoPos = 4;
  ApplyVibrato(&channel);
  EXPECT_EQ(channel.periodDelta, -20);

  channel.vibratoPos = 0;
  channel.vibratoSpeed = 8;
  std::vector<int32_t> phases;
  for (int i = 0; i < 9; ++i) {
    phases.push_back(channel.vibratoPos);
    AdvanceVibratoPhase(&channel);
  }
  // Speed 8 steps the phase, and 24 + 8 = 32 wraps to -32.
  EXPECT_EQ(phases, (std::vector<int32_t>{0, 8, 16, 24, -32, -24, -16, -8, 0}));
}

TEST(Tremolo, ClampsAndAdvances) {
  struct Case {
    int32_t volume;
    int8_t phase;
    uint8_t control;
    int32_t delta;
  } cases[] = {
      {60, 8, 0x20, 4},    // square 255 * 10 / 64 = 39, held at 64 - 60
      {3, -8, 0x20, -3},   // cannot take away more than the volume
      {20, 8, 0x20, 39},
      {50, -8, 0x20, -39},
      {20, 16, 0x30, 40},  // waveform 3 is the sine: 10 * 256 / 64
      {20, 16, 0x10, 20},  // ramp 128
  };
  for (const Case& c : cases) {
    Channel channel = FreshChannel();
    channel.volume = c.volume;
    channel.tremoloPos = c.phase;
    channel.tremoloDepth = 10;
    channel.tremoloSpeed = 30;
    channel.waveControl = c.control;
    ApplyTremolo(&channel);
    EXPECT_EQ(channel.volumeDelta, c.delta) << c.volume << " " << int(c.phase) << " " << int(c.control);
    EXPECT_EQ(channel.updateFlags, CH_VOLUME);
    // The phase advances by the speed after applying: 8 + 30 = 38 wraps to -26.
    int32_t next = c.phase + 30;
    EXPECT_EQ(channel.tremoloPos, next > 31 ? next - 64 : next);
  }
}

TEST(Tremor, CountsEveryTick) {
  Channel channel = FreshChannel();
  channel.volume = 40;
  channel.tremorOn = 2;   // T12
  channel.tremorOff = 3;
  std::vector<int32_t> deltas;
  for (int i = 0; i < 10; ++i) {
    // Reset each tick so the recorded delta is this tick's alone.
    channel.volumeDelta = 0;
    ApplyTremor(&channel);
    deltas.push_back(channel.volumeDelta);
  }
  // Two ticks at full volume, then three silenced (-40 cancels volume 40), repeating every five
  // ticks.
  EXPECT_EQ(deltas, (std::vector<int32_t>{0, 0, -40, -40, -40, 0, 0, -40, -40, -40}));

  Channel silent = FreshChannel();  // T00 without a stored parameter: silent on every tick
  silent.volume = 40;
  for (int i = 0; i < 3; ++i) {
    ApplyTremor(&silent);
    EXPECT_EQ(silent.volumeDelta, -40);
    EXPECT_EQ(silent.tremorCounter, 0);
  }
}

TEST(TonePortamento, ArrivesExactlyAndStays) {
  Channel channel = FreshChannel();
  channel.period = 1000;
  channel.portaTarget = 1030;
  channel.portaSpeed = 4;
  std::vector<int32_t> periods;
  for (int i = 0; i < 4; ++i) {
    ApplyTonePortamento(&channel);
    periods.push_back(channel.period);
    EXPECT_EQ(channel.updateFlags & CH_PITCH, CH_PITCH);
  }
  // Each call moves 16 (4 per step); 1016 + 16 would pass 1030, so it stops at 1030 exactly.
  // CH_PITCH stays set after arrival.
  EXPECT_EQ(periods, (std::vector<int32_t>{1016, 1030, 1030, 1030}));
  channel.portaTarget = 1000;
  ApplyTonePortamento(&channel);
  ApplyTonePortamento(&channel);
  // Downward too: 1030, then 1014, then 1000 instead of 998.
  EXPECT_EQ(channel.period, 1000);
}

}  // namespace
