// The lookups the replayer makes through a loaded song, ending at the fill-in records.
#include <gtest/gtest.h>

#include "loader/song_lookup.h"
#include "tests/loader/loader_test_util.h"

using namespace xm;

namespace {

// Map entry 16 lies past the 16 sample slots, and entry 2 lies past this instrument's 2 samples;
// both must give emptySample. Instrument 1 has no samples, and indices 3 and 127 lie past the
// three instruments, so they give emptyInstrument. Its lookups end at a sample with no data and no
// loop.
TEST(SongLookup, InstrumentsAndSamplesFallBackToTheFillInRecords) {
  XmwSong song = RichSong();
  song.instruments[0].sampleMap[0] = 16;
  song.instruments[0].sampleMap[1] = 2;  // a slot at or above sampleCount
  ModulePtr module = LoadSong(song);
  ASSERT_TRUE(module);
  const Instrument* first = InstrumentOfIndex(module.get(), 0);
  EXPECT_EQ(first, &module->instruments[0]);
  EXPECT_EQ(SampleOfNote(first, 2), first->samples[0]);
  EXPECT_EQ(SampleOfNote(first, 60), first->samples[1]);
  EXPECT_EQ(SampleOfNote(first, 0), &emptySample) << "map entry 16";
  EXPECT_EQ(SampleOfNote(first, 1), &emptySample) << "map entry past sampleCount";
  const Instrument* noSamples = InstrumentOfIndex(module.get(), 1);
  for (int note = 0; note < 96; ++note) EXPECT_EQ(SampleOfNote(noSamples, note), &emptySample);
  EXPECT_EQ(InstrumentOfIndex(module.get(), 3), &emptyInstrument);
  EXPECT_EQ(InstrumentOfIndex(module.get(), 127), &emptyInstrument);
  EXPECT_EQ(SampleOfNote(&emptyInstrument, 10), &emptySample);
  EXPECT_EQ(emptySample.data, nullptr);
  EXPECT_EQ(emptySample.loopType, 0);
}

// Order 3 names a filler pattern and order 1 a 2-row one. The third argument of RowCells is a row:
// rows 4, -1 and 300 fall outside the 4 rows yet still give a readable empty row. Order 256 lies
// past the order table, so it gives no pattern.
TEST(SongLookup, EveryOrderOfTheSongNamesAPatternWithCells) {
  ModulePtr module = LoadSong(RichSong());
  ASSERT_TRUE(module);
  for (int order = 0; order < module->songLength; ++order) {
    const Pattern* pattern = PatternOfOrder(module.get(), order);
    ASSERT_NE(pattern, nullptr) << order;
    ASSERT_LT(pattern - module->patterns, module->patternSlots) << order;
    EXPECT_NE(pattern->cells, nullptr) << order;
  }
  EXPECT_EQ(PatternOfOrder(module.get(), 3)->rows, 64) << "filler pattern";
  EXPECT_EQ(PatternOfOrder(module.get(), 1)->rows, 2);
  EXPECT_EQ(RowCells(module.get(), 0, 0)[0].note, 49);
  EXPECT_EQ(RowCells(module.get(), 0, 1)[1].note, 255);
  EXPECT_EQ(RowCells(module.get(), 0, 3)[1].instrument, 3);
  // Rows outside the pattern read as empty rows, never outside the cells.
  for (int32_t row : {4, -1, 300}) {
    const NoteCell* cells = RowCells(module.get(), 0, row);
    ASSERT_NE(cells, nullptr) << row;
    EXPECT_EQ(cells[0].note, 0) << row;
    EXPECT_EQ(cells[1].instrument, 0) << row;
  }
  EXPECT_EQ(PatternOfOrder(module.get(), 256), nullptr);
}

}  // namespace
