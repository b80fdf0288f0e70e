// Effects, the volume column and the instrument reset, on small songs played tick by tick.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/support/test_context.h"
#include "replayer/channel.h"
#include "replayer/effect_numbers.h"
#include "replayer/pitch.h"
#include "replayer/sequencer.h"
#include "tests/replayer/fixture_song.h"

using namespace xm;

namespace {

// The cell value is one above the channel's stored note: after a C4 cell, `Ch(0).note` reads 48.
constexpr uint8_t C4 = 49;  // note 48: linear period 4608
// Twelve above C4. Its linear period is 3840, which is 768 (12 × 64) below 4608, so one semitone
// is 64 period units.
constexpr uint8_t C5 = 61;

// Each test starts from a fresh `Make()`: one pattern of 16 rows, order list {0}, and one
// instrument with a 1000-frame sample. A test may call `Make()` again to throw the song away and
// build another.
struct EffectTest : ::testing::Test {
  std::unique_ptr<FixtureSong> song;
  uint8_t instrument = 0;

  // With the default speed of 6, a row lasts six `PlayerTick` calls, which is why the traces come
  // in groups of six. `instrument` keeps the 1-based number returned by `AddInstrument`.
  void Make(bool linear = true, int16_t speed = 6, int16_t channels = 2) {
    song = NewSong(channels, {16}, {0}, linear, speed);
    FixtureSample settings;
    settings.length = 1000;
    instrument = AddInstrument(song.get(), settings);
  }
  void SetUp() override { Make(); }

  // Always writes to pattern 0. A zero note, instrument, volume or effect leaves that column
  // empty.
  void Cell(int32_t row, int32_t channel, uint8_t note, uint8_t ins, uint8_t volume, uint8_t effect,
            uint8_t param) {
    SetCell(song.get(), 0, row, channel, note, ins, volume, effect, param);
  }
  // One value per tick, read after each of `ticks` ticks.
  std::vector<int32_t> Trace(int32_t ticks, const std::function<int32_t()>& read) {
    // The read runs after each tick, so `values[0]` is the state after the first tick of the
    // current row. Repeated calls carry on from wherever the song stands.
    std::vector<int32_t> values;
    for (int32_t t = 0; t < ticks; ++t) {
      PlayerTick(&song->module);
      values.push_back(read());
    }
    return values;
  }
  // `channelTable` is global, so these references follow whichever song `StartSong` began last.
  static Channel& Ch(int c) { return channelTable[c]; }
};

// Expected step fraction at 44100 Hz, the same rate that `StartSong` sets, so it can be compared
// directly with `voice->stepFrac`.
uint32_t StepFracOf(int32_t period, int32_t delta, bool linear) {
  return FrequencyToStep(PeriodToFrequency(period, delta, linear), 44100).stepFrac;
}

// Parameter 0x37 cycles base, +3 and +7 semitones. In linear mode these are deltas of 3 × 64 = 192
// and 7 × 64 = 448. The played period is 4608 minus the delta, so the step rises with the delta.
TEST_F(EffectTest, ArpeggioLinear) {
  Cell(0, 0, C4, instrument, 0, FX_ARPEGGIO, 0x37);
  StartSong(song.get());
  std::vector<uint32_t> steps;
  auto deltas = Trace(6, [&] {
    steps.push_back(Ch(0).voice->stepFrac);
    return Ch(0).periodDelta;
  });
  EXPECT_EQ(deltas, (std::vector<int32_t>{0, 192, 448, 0, 192, 448}));
  EXPECT_EQ(steps[1], StepFracOf(4608 - 192, 0, true));
  EXPECT_EQ(steps[2], StepFracOf(4608 - 448, 0, true));
  EXPECT_GT(steps[2], steps[1]);
  EXPECT_GT(steps[1], steps[0]);
}

// In Amiga mode the deltas are differences of table periods: base 1712, 1440 for +3 semitones and
// 1143 for +7. Each delta is negative, and a smaller period gives a higher step.
TEST_F(EffectTest, ArpeggioAmiga) {
  Make(false);
  Cell(0, 0, C4, instrument, 0, FX_ARPEGGIO, 0x37);
  StartSong(song.get());
  std::vector<uint32_t> steps;
  auto deltas = Trace(6, [&] {
    steps.push_back(Ch(0).voice->stepFrac);
    return Ch(0).periodDelta;
  });
  EXPECT_EQ(deltas, (std::vector<int32_t>{0, 1440 - 1712, 1143 - 1712, 0, 1440 - 1712, 1143 - 1712}));
  EXPECT_EQ(steps[1], StepFracOf(1440, 0, false));
  EXPECT_EQ(steps[2], StepFracOf(1143, 0, false));
  EXPECT_GT(steps[2], steps[1]);
  EXPECT_GT(steps[1], steps[0]);
}

TEST_F(EffectTest, PortamentoUpStopsAt56AndDownHasNoLimit) {
  // On linear periods each later tick takes 4 × 0xFF = 1020 off: 1600 − 1020 = 580, and the next
  // tick is held at 56.
  Cell(0, 0, 96, instrument, 0, FX_PORTA_UP, 0xFF);  // period 1600
  Cell(1, 0, 0, 0, 0, FX_PORTA_UP, 0x00);
  Cell(2, 0, 0, 0, 0, FX_PORTA_DOWN, 0x20);
  Cell(3, 0, 0, 0, 0, FX_PORTA_DOWN, 0x00);
  StartSong(song.get());
  // Rows begin at ticks 0, 6, 12 and 18. Parameter 0 on rows 1 and 3 reuses the previous speed.
  // The down slide of 4 × 0x20 = 128 runs on five ticks per row, so `periods[17]` is 5 × 128 above
  // 56 and `periods[23]` is ten times 128 above it.
  auto periods = Trace(24, [] { return Ch(0).period; });
  EXPECT_EQ(std::vector<int32_t>(periods.begin(), periods.begin() + 4), (std::vector<int32_t>{1600, 580, 56, 56}));
  EXPECT_EQ(periods[12], 56);
  EXPECT_EQ(periods[17], 56 + 5 * 128);
  EXPECT_EQ(periods[23], 56 + 10 * 128);
}

TEST_F(EffectTest, VolumeSlides) {
  Cell(0, 0, C4, instrument, 0x30, FX_VOLUME_SLIDE, 0x51);  // only the up nibble counts
  Cell(1, 0, 0, 0, 0, FX_VOLUME_SLIDE, 0x00);               // the memory goes on, held at 64
  Cell(0, 1, C4, instrument, 0x62, 0, 0);                   // volume column: every tick
  Cell(1, 1, 0, 0, 0, FX_VOLUME_SLIDE, 0x02);               // effect: later ticks only
  StartSong(song.get());
  std::vector<int32_t> column;
  // Channel 0 starts at 32 from column value 0x30 and gains 5 per tick on ticks 1–5. Channel 1
  // starts at 64 and loses 2 on every tick, the first included.
  auto up = Trace(6, [&] {
    column.push_back(Ch(1).volume);
    return Ch(0).volume;
  });
  EXPECT_EQ(up, (std::vector<int32_t>{32, 37, 42, 47, 52, 57}));
  EXPECT_EQ(column, (std::vector<int32_t>{62, 60, 58, 56, 54, 52}));
  std::vector<int32_t> effect;
  // Second row. Channel 0 continues from 57 and is clamped at 64. Channel 1's effect slide leaves
  // the first tick at 52 and then subtracts 2.
  up = Trace(6, [&] {
    effect.push_back(Ch(1).volume);
    return Ch(0).volume;
  });
  EXPECT_EQ(up, (std::vector<int32_t>{57, 62, 64, 64, 64, 64}));
  EXPECT_EQ(effect, (std::vector<int32_t>{52, 50, 48, 46, 44, 42}));
}

TEST_F(EffectTest, FineSlidesAndPortamentosOnTheFirstTickOnly) {
  // `period` and `volume` are the values after one row. In linear mode, 0x12 changes the period by
  // 2 × 4 = 8 and `FX_EXTRA_FINE_PORTA` 0x12 changes it by 2. Subcommand 0xB3 lowers the volume by
  // 3 (64 → 61).
  struct Case {
    uint8_t effect, param;
    int32_t period, volume;
  } cases[] = {
      {FX_EXTENDED, 0x12, 4600, 64},         {FX_EXTENDED, 0x22, 4616, 64},
      {FX_EXTRA_FINE_PORTA, 0x12, 4606, 64}, {FX_EXTRA_FINE_PORTA, 0x22, 4610, 64},
      {FX_EXTENDED, 0xA3, 4608, 64},         {FX_EXTENDED, 0xB3, 4608, 61},
  };
  for (const Case& c : cases) {
    Make();
    Cell(0, 0, C4, instrument, 0, c.effect, c.param);
    Cell(1, 0, 0, 0, 0, c.effect, static_cast<uint8_t>(c.param & 0xF0));  // the memory repeats it
    StartSong(song.get());
    auto periods = Trace(12, [] { return Ch(0).period; });
    EXPECT_EQ(periods[5], c.period) << int(c.effect) << " " << int(c.param);
    // Row 1 repeats the change through the memory, so the offset from the start doubles: for
    // example 4600 → 4592 and 61 → 58.
    EXPECT_EQ(periods[11], c.period + (c.period - 4608)) << int(c.effect) << " " << int(c.param);
    EXPECT_EQ(Ch(0).volume, c.volume - (64 - c.volume));
  }
}

// Channel 0 restarts every 3 ticks, and channel 1 is cut to volume 0 on tick 3. On row 1, value 0
// neither restarts nor cuts. The note and instrument there reset the volume to 64.
TEST_F(EffectTest, RetriggerAndNoteCut) {
  Cell(0, 0, C4, instrument, 0, FX_EXTENDED, 0x93);
  Cell(0, 1, C4, instrument, 0, FX_EXTENDED, 0xC3);
  Cell(1, 0, C4, instrument, 0, FX_EXTENDED, 0x90);
  Cell(1, 1, C4, instrument, 0, FX_EXTENDED, 0xC0);
  StartSong(song.get());
  std::vector<int32_t> volumes;
  auto voices = Trace(12, [&] {
    volumes.push_back(Ch(1).volume);
    return Ch(0).voice->index;
  });
  // The voice index switches from 0 to 32 on the restart tick and returns to 0 when row 1 starts
  // its note.
  EXPECT_EQ(voices, (std::vector<int32_t>{0, 0, 0, 32, 32, 32, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(volumes, (std::vector<int32_t>{64, 64, 64, 0, 0, 0, 64, 64, 64, 64, 64, 64}));
  EXPECT_EQ(channelTable[1].voice->volume, 128);
}

TEST_F(EffectTest, NoteDelay) {
  Cell(0, 0, C4, instrument, 0x20, 0, 0);
  Cell(1, 0, C5, 0, 0, FX_EXTENDED, 0xD3);  // no instrument number: still a fresh reset on tick 3
  Cell(2, 0, C4, 0, 0x30, FX_EXTENDED, 0xD0);  // never starts
  StartSong(song.get());
  // Plays all of row 0, so C4 is sounding at volume 0x20 − 0x10 = 32 before the delayed row.
  PlayTicks(song.get(), 6);
  Voice before = *Ch(0).voice;
  EXPECT_EQ(before.volume, 32);
  std::vector<Voice> voices;
  Trace(6, [&] {
    voices.push_back(*Ch(0).voice);
    return 0;
  });
  for (int t = 0; t < 3; ++t) {
    EXPECT_EQ(voices[t].index, before.index) << t;
    EXPECT_EQ(voices[t].volume, 32) << t;
    EXPECT_EQ(voices[t].stepFrac, before.stepFrac) << t;
  }
  // On tick 3 the delayed C5 starts from frame 0 at period 3840. The voice volume becomes 128
  // because the reset applies the sample volume 64.
  EXPECT_EQ(voices[3].index, 32);
  EXPECT_EQ(voices[3].volume, 128);
  EXPECT_EQ(voices[3].stepFrac, StepFracOf(3840, 0, true));
  EXPECT_EQ(voices[3].posInt, 0);

  Voice playing = *Ch(0).voice;
  // Row 2's note, delayed by 0, never sounds: the voice keeps C5's index, step and volume on every
  // tick of the row.
  Trace(6, [&] {
    EXPECT_EQ(Ch(0).voice->index, playing.index);
    EXPECT_EQ(Ch(0).voice->volume, 128);
    EXPECT_EQ(Ch(0).voice->stepFrac, playing.stepFrac);
    return 0;
  });
}

TEST_F(EffectTest, MultiRetriggerVolumeModes) {
  // Channel volume after the one restart on tick 3, starting from 32, for each mode. For example,
  // mode 1 gives 31, mode 6 gives 21 (two thirds, truncated), mode 7 gives 16 (half), mode 14
  // gives 48 (one and a half) and mode 15 gives 64 (double).
  const int32_t from32[16] = {32, 31, 30, 28, 24, 16, 21, 16, 32, 33, 34, 36, 40, 48, 48, 64};
  for (uint8_t mode = 0; mode < 16; ++mode) {
    Make();
    Cell(0, 0, C4, instrument, 0x30, FX_MULTI_RETRIGGER, static_cast<uint8_t>(mode << 4 | 3));
    StartSong(song.get());
    auto voices = Trace(6, [] { return Ch(0).voice->index; });
    EXPECT_EQ(voices, (std::vector<int32_t>{0, 0, 0, 32, 32, 32})) << "mode " << int(mode);
    EXPECT_EQ(Ch(0).volume, from32[mode]) << "mode " << int(mode);
  }
  Make();
  Cell(0, 0, C4, instrument, 0x50, FX_MULTI_RETRIGGER, 0xF1);  // doubling is held at 64
  Cell(1, 0, 0, 0, 0, FX_SET_VOLUME, 80);
  Cell(2, 0, 0, 0, 0, FX_MULTI_RETRIGGER, 0x81);  // mode 8 still limits to 64
  StartSong(song.get());
  // With interval 1 the first restart on tick 1 already doubles 64, and the result stays 64.
  PlayTicks(song.get(), 2);
  EXPECT_EQ(Ch(0).volume, 64);
  // These ticks cover row 1, where `FX_SET_VOLUME` is 80, and row 2. The check shows the volume
  // back at 64 at the end of row 2.
  PlayTicks(song.get(), 12);
  EXPECT_EQ(Ch(0).volume, 64);

  Make();
  Cell(0, 0, C4, instrument, 0, FX_MULTI_RETRIGGER, 0x00);  // interval 0: nothing
  StartSong(song.get());
  EXPECT_EQ(Trace(6, [] { return Ch(0).voice->index; }), (std::vector<int32_t>(6, 0)));
}

TEST_F(EffectTest, GlobalVolume) {
  Cell(0, 0, C4, instrument, 0, FX_SET_GLOBAL_VOLUME, 10);
  Cell(1, 0, 0, 0, 0, FX_GLOBAL_VOLUME_SLIDE, 0x10);
  Cell(1, 1, 0, 0, 0, FX_GLOBAL_VOLUME_SLIDE, 0x10);
  Cell(2, 0, 0, 0, 0, FX_SET_GLOBAL_VOLUME, 0x50);
  StartSong(song.get());
  PlayTicks(song.get(), 6);
  // Channel volume 64 at global volume 10 yields a voice volume of 20, which is 128 × 10 / 64.
  EXPECT_EQ(Ch(0).voice->volume, 20);
  // Both channels slide the global volume up by 1 on each of ticks 1–5, so it climbs 2 per tick
  // from 10 to 20.
  auto global = Trace(6, [&] { return song->module.globalVolume; });
  EXPECT_EQ(global, (std::vector<int32_t>{10, 12, 14, 16, 18, 20}));
  EXPECT_EQ(Ch(0).voice->volume, 20);  // H sets no channel flag
  PlayTicks(song.get(), 1);
  // 0x50 is 80, which is held at 64, and the voice volume returns to 128.
  EXPECT_EQ(song->module.globalVolume, 64);
  EXPECT_EQ(Ch(0).voice->volume, 128);
}

TEST_F(EffectTest, SetVolumeAbove64PlaysLouder) {
  Cell(0, 0, C4, instrument, 0, FX_SET_VOLUME, 0x50);
  StartSong(song.get());
  PlayTicks(song.get(), 1);
  EXPECT_EQ(Ch(0).volume, 80);
  EXPECT_EQ(Ch(0).voice->volume, 159);  // 159.375
}

TEST_F(EffectTest, VolumeColumnTonePortamento) {
  Cell(0, 0, C4, instrument, 0, 0, 0);
  Cell(1, 0, C5, 0, 0xF1, 0, 0);  // jumps to the new pitch, no new start
  Cell(2, 0, C4, 0, 0, FX_TONE_PORTA, 0x00);  // speed 16 from the column: target only
  Cell(3, 0, 0, 0, 0xF2, 0, 0);               // 64 * 2 units per tick
  StartSong(song.get());
  PlayTicks(song.get(), 6);
  // Row 1: the period stays at 3840 for the whole row, the voice keeps index 0, and the step
  // matches C5.
  auto periods = Trace(6, [] { return Ch(0).period; });
  EXPECT_EQ(periods, (std::vector<int32_t>(6, 3840)));
  EXPECT_EQ(Ch(0).voice->index, 0);
  EXPECT_EQ(Ch(0).voice->stepFrac, StepFracOf(3840, 0, true));
  periods = Trace(6, [] { return Ch(0).period; });
  // Row 2 takes speed 16 from the column and moves 64 per tick on ticks 1–5, towards its C4 target
  // of 4608.
  EXPECT_EQ(periods, (std::vector<int32_t>{3840, 3904, 3968, 4032, 4096, 4160}));
  periods = Trace(6, [] { return Ch(0).period; });
  // Row 3 moves 128 per tick and stops exactly at the target 4608.
  EXPECT_EQ(periods, (std::vector<int32_t>{4160, 4288, 4416, 4544, 4608, 4608}));
  EXPECT_EQ(Ch(0).voice->index, 0);
}

TEST_F(EffectTest, TonePortamentoRowKeepsNoteInstrumentAndSample) {
  FixtureSample other;
  other.volume = 40;
  other.relativeNote = 12;
  uint8_t second = AddInstrument(song.get(), other);
  Cell(0, 0, C4, instrument, 0x20, FX_VOLUME_SLIDE, 0x20);
  Cell(1, 0, C5, second, 0, FX_TONE_PORTA, 0x10);
  Cell(2, 0, 0, 0, 0x30, FX_TONE_PORTA_VOLUME_SLIDE, 0x00);  // 500: speed and memories stay
  Cell(3, 0, C4, 0, 0, FX_TONE_PORTA_VOLUME_SLIDE, 0x00);
  StartSong(song.get());
  PlayTicks(song.get(), 6);
  // Row 1: a tone porta cell with a new instrument keeps instrument index 0 (zero-based) and note
  // 48. Speed 0x10 moves the period 64 per tick towards 3840 on ticks 1–5.
  auto periods = Trace(6, [] { return Ch(0).period; });
  EXPECT_EQ(Ch(0).instrumentIndex, 0);
  EXPECT_EQ(Ch(0).note, 48);
  EXPECT_EQ(Ch(0).portaTarget, 3840);  // the old sample's relative note
  EXPECT_EQ(Ch(0).volume, 64);         // the reset used the channel's current sample
  EXPECT_EQ(Ch(0).voice->index, 0);
  EXPECT_EQ(periods, (std::vector<int32_t>{4608, 4544, 4480, 4416, 4352, 4288}));
  periods = Trace(6, [] { return Ch(0).period; });
  // Row 2: parameter 0 keeps the porta going. The column sets 32, and the slide memory 0x20 adds 2
  // per tick: 32 + 5 × 2 = 42.
  EXPECT_EQ(periods, (std::vector<int32_t>{4288, 4224, 4160, 4096, 4032, 3968}));
  EXPECT_EQ(Ch(0).volume, 42);
  periods = Trace(6, [] { return Ch(0).period; });
  // Row 3 only changes the target, back to 4608. The period turns and climbs at the same 64 per
  // tick.
  EXPECT_EQ(periods, (std::vector<int32_t>{3968, 4032, 4096, 4160, 4224, 4288}));
  EXPECT_EQ(Ch(0).portaSpeed, 16);
  EXPECT_EQ(Ch(0).volumeSlideMemory, 0x20);
  EXPECT_EQ(Ch(0).voice->index, 0);
}

TEST_F(EffectTest, VibratoFromColumnAndEffectAdvancesTwice) {
  Cell(0, 0, C4, instrument, 0xB4, FX_VIBRATO, 0x8F);
  StartSong(song.get());
  std::vector<int32_t> phases;
  // Column 0xB4 sets depth 4, and the effect's 8 sets speed 8. Its own depth of 15 is not what
  // remains.
  auto deltas = Trace(5, [&] {
    phases.push_back(Ch(0).vibratoPos);
    return Ch(0).periodDelta;
  });
  // Each tick moves the phase by 16, twice the speed of 8. The phase wraps from 32 to −32.
  EXPECT_EQ(phases, (std::vector<int32_t>{0, 16, -32, -16, 0}));
  EXPECT_EQ(deltas, (std::vector<int32_t>{0, -20, -20, 20, 20}));
  EXPECT_EQ(Ch(0).vibratoDepth, 4);
  EXPECT_EQ(Ch(0).vibratoSpeed, 8);
}

TEST_F(EffectTest, TremorT00SilencesEveryTick) {
  Cell(0, 0, C4, instrument, 0, FX_TREMOR, 0x00);
  StartSong(song.get());
  // With both parameter nibbles 0 the voice is silent from the first tick of the row.
  EXPECT_EQ(Trace(6, [] { return Ch(0).voice->volume; }), (std::vector<int32_t>(6, 0)));
}

TEST_F(EffectTest, TremoloOffsetIsCarriedIntoTheVolume) {
  // Column 0x30 gives volume 32. Tremolo 0x4F has speed 4 and depth 15.
  Cell(0, 0, C4, instrument, 0x30, FX_TREMOLO, 0x4F);
  Cell(1, 0, 0, 0, 0, FX_TREMOLO, 0x00);
  Cell(2, 0, 0, 0, 0, FX_VOLUME_SLIDE, 0x00);
  StartSong(song.get());
  auto deltas = Trace(6, [] { return Ch(0).volumeDelta; });
  // The delta stops at 32, where volume 32 plus 32 reaches 64.
  EXPECT_EQ(deltas, (std::vector<int32_t>{0, 0, 22, 32, 32, 32}));
  PlayTicks(song.get(), 1);
  // Row 1 continues the tremolo with parameter 0, so the volume itself is still 32.
  EXPECT_EQ(Ch(0).volume, 32);  // tremolo goes on: no carry
  PlayTicks(song.get(), 5);
  int32_t last = Ch(0).volumeDelta;
  PlayTicks(song.get(), 1);
  // On row 2, with another effect, the delta left from the last tremolo tick is added to the
  // volume and then cleared.
  EXPECT_EQ(Ch(0).volume, 32 + last);
  EXPECT_EQ(Ch(0).volumeDelta, 0);
}

TEST_F(EffectTest, SampleOffset) {
  Cell(0, 0, C4, instrument, 0, FX_SAMPLE_OFFSET, 0x02);
  Cell(1, 0, C4, instrument, 0, FX_SAMPLE_OFFSET, 0x04);  // 1024 is past the end of 1000 frames
  Cell(2, 0, 0, 0, 0, FX_SAMPLE_OFFSET, 0x03);            // no note: waits in the voice
  Cell(3, 0, C4, 0, 0, 0, 0);
  StartSong(song.get());
  PlayTicks(song.get(), 1);
  // Parameter 0x02 starts the voice at 2 × 256 = 512 frames.
  EXPECT_EQ(Ch(0).voice->posInt, 512);
  PlayTicks(song.get(), 5);
  // The position is moved so that the check below shows the out-of-range offset starting the voice
  // at frame 0, not leaving it at 700.
  Ch(0).voice->posInt = 700;
  PlayTicks(song.get(), 1);
  EXPECT_EQ(Ch(0).voice->index, 0);
  EXPECT_EQ(Ch(0).voice->posInt, 0);
  EXPECT_EQ(Ch(0).voice->sample, &SampleOf(song.get(), instrument));
  PlayTicks(song.get(), 6);
  // With no note the offset 3 × 256 = 768 is only stored in `startOffset`.
  EXPECT_EQ(Ch(0).voice->startOffset, 768u);
  PlayTicks(song.get(), 6);
  EXPECT_EQ(Ch(0).voice->index, 32);
  // Row 3's note starts at the stored 768 and clears `startOffset`.
  EXPECT_EQ(Ch(0).voice->posInt, 768);
  EXPECT_EQ(Ch(0).voice->startOffset, 0u);
}

TEST_F(EffectTest, SetFinetuneChangesTheSampleForLaterNotes) {
  Cell(0, 0, C4, instrument, 0, FX_EXTENDED, 0x5F);
  Cell(1, 1, C4, instrument, 0, 0, 0);
  Cell(2, 0, C4, 5, 0, FX_EXTENDED, 0x57);  // missing instrument: the stand-in stays all-zero
  StartSong(song.get());
  PlayTicks(song.get(), 1);
  // Finetune 15 is written into the sample, but the note already playing on channel 0 keeps 4608.
  EXPECT_EQ(Ch(0).period, 4608);
  EXPECT_EQ(SampleOf(song.get(), instrument).finetune, 15);
  PlayTicks(song.get(), 6);
  // A later note on channel 1 reads the changed sample: 4608 with finetune 15 gives 4601.
  EXPECT_EQ(Ch(1).period, 4601);
  PlayTicks(song.get(), 6);
  EXPECT_EQ(emptySample.finetune, 0);
}

TEST_F(EffectTest, Panning) {
  Cell(0, 0, C4, instrument, 0xD5, 0, 0);
  Cell(0, 1, C4, instrument, 0, FX_SET_PANNING, 250);
  Cell(1, 0, 0, 0, 0xC1, 0, 0);
  Cell(1, 1, 0, 0, 0, FX_PANNING_SLIDE, 0x40);
  Cell(2, 0, 0, 0, 0, FX_EXTENDED, 0x8F);
  Cell(2, 1, 0, 0, 0, FX_PANNING_SLIDE, 0x05);
  StartSong(song.get());
  // The column slide 0xD5 acts on every tick, including the first: 128 − 5 = 123, then 5 less per
  // tick.
  auto left = Trace(6, [] { return Ch(0).panning; });
  EXPECT_EQ(left, (std::vector<int32_t>{123, 118, 113, 108, 103, 98}));
  // Set to 250, then slide 0x40 adds 4 on ticks 1–5 and is held at 255.
  auto right = Trace(6, [] { return Ch(1).panning; });
  EXPECT_EQ(right, (std::vector<int32_t>{250, 254, 255, 255, 255, 255}));
  // Row 1's column 0xC1 sets 1 × 16 = 16.
  EXPECT_EQ(Ch(0).panning, 16);
  PlayTicks(song.get(), 1);
  // 0x8F sets 15 × 16 = 240, and the voice takes the value on the same tick.
  EXPECT_EQ(Ch(0).panning, 240);
  EXPECT_EQ(Ch(0).voice->panning, 240);
  PlayTicks(song.get(), 5);
  // Slide 0x05 takes 5 on each of five ticks from 255.
  EXPECT_EQ(Ch(1).panning, 255 - 25);

  // The column's slides are not limited.
  Make();
  Cell(0, 0, C4, instrument, 0xC0, 0, 0);
  Cell(1, 0, 0, 0, 0xD3, 0, 0);
  StartSong(song.get());
  // Row 1's 0xD3 subtracts 3 on all six ticks from 0, giving −18. The voice panning shows 0.
  PlayTicks(song.get(), 12);
  EXPECT_EQ(Ch(0).panning, -18);
  EXPECT_EQ(Ch(0).voice->panning, 0);
}

TEST_F(EffectTest, InstrumentResetAndWaveControl) {
  Cell(0, 0, C4, instrument, 0, FX_EXTENDED, 0x44);
  Cell(0, 1, C4, instrument, 0, FX_EXTENDED, 0x43);
  Cell(1, 0, 0, 0, 0, FX_EXTENDED, 0x74);
  Cell(1, 1, 0, 0, 0, FX_EXTENDED, 0x73);
  Cell(2, 0, 0, instrument, 0, 0, 0);
  Cell(2, 1, 0, instrument, 0, 0, 0);
  StartSong(song.get());
  // Rows 0 and 1 write 4 and 3 into both nibbles. Row 2's instrument-only cell resets the channels
  // on the next tick.
  PlayTicks(song.get(), 12);
  for (int c = 0; c < 2; ++c) {
    Ch(c).vibratoPos = 9;
    Ch(c).tremoloPos = -7;
  }
  PlayTicks(song.get(), 1);
  // With 4 in both nibbles, the reset leaves both phases as they were. With 3, it zeroes them.
  EXPECT_EQ(Ch(0).waveControl, 0x44);
  EXPECT_EQ(Ch(0).vibratoPos, 9);
  EXPECT_EQ(Ch(0).tremoloPos, -7);
  EXPECT_EQ(Ch(1).waveControl, 0x33);
  EXPECT_EQ(Ch(1).vibratoPos, 0);
  EXPECT_EQ(Ch(1).tremoloPos, 0);
}

TEST_F(EffectTest, MissingInstrumentsAndNotesAreSilentAndSafe) {
  Cell(0, 0, C4, 0, 0, 0, 0);          // a note before any instrument number
  Cell(0, 1, C4, 9, 0, 0, 0);          // beyond the instrument count
  Cell(1, 0, 120, instrument, 0, 0, 0);  // no note of the 96: read as no note
  Cell(1, 1, 254, 0, 0, 0, 0);
  // A non-null pointer is stored so that the check after the first tick shows it cleared.
  emptySample.data = reinterpret_cast<int16_t*>(&emptySample);
  StartSong(song.get());
  PlayTicks(song.get(), 1);
  // The C4 on channel 0 comes before any instrument number and plays at voice volume 0.
  EXPECT_EQ(Ch(0).voice->volume, 0);
  EXPECT_EQ(Ch(0).voice->sample, &SampleOf(song.get(), instrument));
  EXPECT_EQ(Ch(1).voice->volume, 0);
  EXPECT_EQ(Ch(1).voice->panning, 0);
  // Instrument 9 is past the single instrument, so the voice gets `emptySample` with volume and
  // panning 0.
  EXPECT_EQ(Ch(1).voice->sample, &emptySample);
  EXPECT_EQ(emptySample.data, nullptr);
  PlayTicks(song.get(), 6);
  // Row 1's notes 120 and 254 start nothing. Channel 0's instrument number still resets its volume
  // to 64, and both channels keep note 48.
  EXPECT_EQ(Ch(0).voice->index, 0);  // no new start
  EXPECT_EQ(Ch(0).note, 48);
  EXPECT_EQ(Ch(0).volume, 64);
  EXPECT_EQ(Ch(1).note, 48);
}

}  // namespace
