// Instrument headers: fields, instruments without samples, the sample count limit, envelopes.
#include <gtest/gtest.h>

#include "tests/support/counting_heap.h"
#include "tests/loader/loader_test_util.h"

using namespace xm;

namespace {

// In RichSong's first instrument, map entries 47 and 48 show where the split between its two
// samples falls. The 3-point volume envelope keeps type 3, and the 1-point panning envelope is
// switched off. Fadeout reads doubled, as the next test pins down.
TEST(LoaderInstrument, ReadsTheHeaderFields) {
  ModulePtr module = LoadSong(RichSong());
  ASSERT_TRUE(module);
  ASSERT_EQ(module->instrumentCount, 3);
  const Instrument& instrument = module->instruments[0];
  EXPECT_EQ(instrument.sampleCount, 2);
  EXPECT_EQ(instrument.sampleMap[47], 0);
  EXPECT_EQ(instrument.sampleMap[48], 1);
  EXPECT_EQ(instrument.sampleMap[95], 1);
  EXPECT_EQ(instrument.volumePointCount, 3);
  EXPECT_EQ(instrument.volumeEnvelope[1].tick, 10);
  EXPECT_EQ(instrument.volumeEnvelope[1].value, 32);
  EXPECT_EQ(instrument.volumeEnvelope[2].tick, 20);
  EXPECT_EQ(instrument.volumeType, 3);
  EXPECT_EQ(instrument.volumeSustain, 1);
  EXPECT_EQ(instrument.panningPointCount, 1);
  EXPECT_EQ(instrument.panningEnvelope[0].value, 32);
  EXPECT_EQ(instrument.panningType, 0) << "an envelope of fewer than 2 points is off";
  EXPECT_EQ(instrument.autoVibratoType, 1);
  EXPECT_EQ(instrument.autoVibratoDepth, 8);
  EXPECT_EQ(instrument.autoVibratoRate, 64);
  EXPECT_EQ(instrument.fadeout, 0x1FFE);
  // Slots past sampleCount point at the shared emptySample, compared by address, not at null.
  for (int slot = 2; slot < 16; ++slot) EXPECT_EQ(instrument.samples[slot], &emptySample) << slot;
  // The envelope has room past the 12 stored points, and those entries read as zero.
  for (int point = 12; point < 20; ++point) EXPECT_EQ(instrument.volumeEnvelope[point].value, 0);
}

// The doubling is done in 16 bits: 0x7FFF gives 0xFFFE, 0x8000 * 2 wraps to 0, 0x8001 to 2 and
// 0xFFFF to 0xFFFE.
TEST(LoaderInstrument, FadeoutIsDoubledAndKeptTo16Bits) {
  for (uint16_t stored : {0x0000, 0x0FFF, 0x7FFF, 0x8000, 0x8001, 0xFFFF}) {
    XmwSong song = MinimalSong();
    song.instruments.push_back(InstrumentOf({Sample8({1})}));
    song.instruments[0].fadeout = stored;
    ModulePtr module = LoadSong(song);
    ASSERT_TRUE(module);
    EXPECT_EQ(module->instruments[0].fadeout, static_cast<uint16_t>(stored * 2)) << stored;
  }
}

// 29 bytes reach just past the sample-count field at offset 27. With no samples the loader skips
// the whole stored header size, and the 16-bit instrument after it loading right shows the skip
// was exact.
TEST(LoaderInstrument, WithoutSamplesOnlyTheHeaderSizeIsRead) {
  for (uint32_t headerSize : {29u, 40u, 263u}) {
    XmwSong song = MinimalSong();
    XmwInstrument empty;
    empty.headerSize = headerSize;
    song.instruments.push_back(empty);
    song.instruments.push_back(InstrumentOf({Sample16({-3, 4, 5})}));
    ModulePtr module = LoadSong(song);
    ASSERT_TRUE(module) << headerSize;
    const Instrument& instrument = module->instruments[0];
    EXPECT_EQ(instrument.sampleCount, 0);
    for (Sample* slot : instrument.samples) EXPECT_EQ(slot, &emptySample);
    EXPECT_EQ(instrument.fadeout, 0);
    EXPECT_EQ(instrument.volumeType, 0);
    ASSERT_EQ(module->instruments[1].sampleCount, 1) << "the next instrument starts at start + S";
    EXPECT_EQ(Values(module->instruments[1].samples[0], 3), (std::vector<int16_t>{-3, 4, 5}));
  }
}

// The 17-sample instrument is placed second, so the load fails only after the header and the first
// instrument have been allocated, hence more than 3 allocations; no block may stay live after the
// failure.
TEST(LoaderInstrument, MoreThan16SamplesFailTheLoadAndReleaseEverything) {
  XmwSong song = RichSong();
  XmwInstrument tooMany = InstrumentOf({Sample8({1, 2, 3})});
  tooMany.sampleCountOverride = 17;
  song.instruments.insert(song.instruments.begin() + 1, tooMany);
  // Counting starts here, so the counts cover this one load and not the song building above.
  ResetHeapCounts();
  XmLoadInfo report;
  XM_INIT_RECORD(report);
  EXPECT_FALSE(LoadReported(WriteXm(song), &report));
  EXPECT_EQ(report.result, XM_LOAD_TOO_MANY_SAMPLES);
  EXPECT_GT(CurrentHeapCounts().allocations, 3);
  EXPECT_EQ(CurrentHeapCounts().liveBlocks, 0);

  // Sixteen samples, the limit itself, load; each added sample is the 8-bit value 4, read back as
  // 4 * 256.
  song.instruments[1].sampleCountOverride = 16;
  song.instruments[1].samples.resize(16, Sample8({4}));
  ModulePtr module = LoadSong(song);
  ASSERT_TRUE(module);
  EXPECT_EQ(module->instruments[1].sampleCount, 16);
  EXPECT_EQ(module->instruments[1].samples[15]->data[0], 4 * 256);
}

// An envelope uses its 12 stored points at most, and its loop start is one of them.
TEST(LoaderInstrument, EnvelopeCountsAndLoopStartsStayInsideTheStoredPoints) {
  // Traced from the table: a count above 12 becomes 12, and a loop start past the last point moves
  // to that point (12 and 200 to 11, 6 of 4 points to 3). An envelope of 0 or 1 points gets type
  // 0, and with 0 points the loop start 5 is kept as stored. Types 7, 5 and 1 survive on 2 or more
  // points.
  struct Case {
    uint8_t count, type, sustain, loopStart, loopEnd;
    uint8_t wantCount, wantType, wantLoopStart;
  } cases[] = {
      {2, 7, 1, 0, 1, 2, 7, 0},       {12, 5, 11, 11, 11, 12, 5, 11},  {13, 5, 0, 12, 12, 12, 5, 11},
      {255, 1, 200, 200, 200, 12, 1, 11}, {4, 7, 9, 6, 9, 4, 7, 3},    {1, 7, 0, 0, 0, 1, 0, 0},
      {0, 1, 5, 5, 5, 0, 0, 5},
  };
  for (const Case& c : cases) {
    XmwSong song = MinimalSong();
    XmwInstrument instrument = InstrumentOf({Sample8({1})});
    // Twelve points are always written, at ticks 0 to 44, so between cases only the count fields
    // change.
    for (int point = 0; point < 12; ++point) instrument.volumeEnvelope.push_back({static_cast<uint16_t>(point * 4), 64});
    instrument.panningEnvelope = instrument.volumeEnvelope;
    instrument.volumePointCountOverride = instrument.panningPointCountOverride = c.count;
    instrument.volumeType = instrument.panningType = c.type;
    instrument.volumeSustain = instrument.panningSustain = c.sustain;
    instrument.volumeLoopStart = instrument.panningLoopStart = c.loopStart;
    instrument.volumeLoopEnd = instrument.panningLoopEnd = c.loopEnd;
    song.instruments.push_back(instrument);
    ModulePtr module = LoadSong(song);
    ASSERT_TRUE(module);
    const Instrument& loaded = module->instruments[0];
    const int count = c.count;
    EXPECT_EQ(loaded.volumePointCount, c.wantCount) << count;
    EXPECT_EQ(loaded.panningPointCount, c.wantCount) << count;
    EXPECT_EQ(loaded.volumeType, c.wantType) << count;
    EXPECT_EQ(loaded.panningType, c.wantType) << count;
    EXPECT_EQ(loaded.volumeLoopStart, c.wantLoopStart) << count;
    EXPECT_EQ(loaded.panningLoopStart, c.wantLoopStart) << count;
    // Past the points these never match a point, so they stay as stored.
    EXPECT_EQ(loaded.volumeSustain, c.sustain) << count;
    EXPECT_EQ(loaded.volumeLoopEnd, c.loopEnd) << count;
  }
}

}  // namespace
