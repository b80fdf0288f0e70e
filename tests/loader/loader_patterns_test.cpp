// Stored patterns: packed and plain cells, empty patterns, and row counts.
#include <gtest/gtest.h>

#include "tests/loader/loader_test_util.h"

using namespace xm;

namespace {

// One test input: the raw bytes of a single cell and the NoteCell they must decode to.
struct CellCase {
  const char* what;
  std::vector<uint8_t> bytes;
  NoteCell want;
};

// Each case is one channel of row 0; a marker cell in row 1 shows where the reading stood.
TEST(LoaderCells, PackedAndPlainCellsUnpackAndConsumeTheirBytes) {
  // A first byte with 0x80 set is a mask: 0x01 note, 0x02 instrument, 0x04 volume, 0x08 effect,
  // 0x10 parameter. Each field present takes one byte, so 0x94 carries volume, then parameter.
  // Without 0x80 the byte is the note and four fixed bytes follow, which is why 0x7F reads as a
  // plain cell with note 127. Note 97 becomes 255, and instruments above 128 become 0.
  const CellCase cases[] = {
      {"mask without fields", {0x80}, {0, 0, 0, 0, 0}},
      {"note and instrument", {0x83, 61, 2}, {61, 2, 0, 0, 0}},
      {"all five fields", {0x9F, 12, 3, 0x40, 0x0F, 6}, {12, 3, 0x40, 0x0F, 6}},
      {"volume and parameter only", {0x94, 0x50, 0x33}, {0, 0, 0x50, 0, 0x33}},
      {"bits 0x20 and 0x40 mean nothing", {0xE1, 5}, {5, 0, 0, 0, 0}},
      {"plain cell", {49, 1, 0x10, 0x0C, 0x40}, {49, 1, 0x10, 0x0C, 0x40}},
      {"plain cell without note", {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
      {"key-off becomes 255", {0x81, 97}, {255, 0, 0, 0, 0}},
      {"plain key-off", {97, 0, 0, 0x14, 0}, {255, 0, 0, 0x14, 0}},
      {"instrument 128 stays", {0x82, 128}, {0, 128, 0, 0, 0}},
      {"instrument 129 becomes 0", {0x83, 30, 129}, {30, 0, 0, 0, 0}},
      {"instrument 255 becomes 0", {0x7F, 255, 1, 2, 3}, {0x7F, 0, 1, 2, 3}},
      {"notes past 97 are kept", {0x81, 98}, {98, 0, 0, 0, 0}},
  };
  // A full packed cell for row 1; finding note 96 and parameter 2 there shows that the case
  // consumed exactly its own bytes.
  const std::vector<uint8_t> marker = {0x9F, 96, 7, 0x30, 0x01, 0x02};
  for (const CellCase& c : cases) {
    XmwSong song = MinimalSong();
    song.channels = 1;
    song.patterns[0].rows = 2;
    std::vector<uint8_t> data = c.bytes;
    data.insert(data.end(), marker.begin(), marker.end());
    song.patterns[0].rawCellData = data;
    // Both patterns are checked, so the first one's stored size must also match what was read.
    song.patterns.push_back(song.patterns[0]);  // a second pattern must start right after
    ModulePtr module = LoadSong(song);
    ASSERT_TRUE(module) << c.what;
    for (int index = 0; index < 2; ++index) {
      const NoteCell* cells = module->patterns[index].cells;
      EXPECT_EQ(cells[0].note, c.want.note) << c.what;
      EXPECT_EQ(cells[0].instrument, c.want.instrument) << c.what;
      EXPECT_EQ(cells[0].volume, c.want.volume) << c.what;
      EXPECT_EQ(cells[0].effect, c.want.effect) << c.what;
      EXPECT_EQ(cells[0].param, c.want.param) << c.what;
      EXPECT_EQ(cells[1].note, 96) << c.what;
      EXPECT_EQ(cells[1].param, 2) << c.what;
    }
  }
}

// Cell index row * 3 + channel holds note index + 1, so the cells run through all channels of a
// row before the next row starts.
TEST(LoaderCells, CellsAreRowMajorAcrossChannels) {
  XmwSong song = MinimalSong();
  song.channels = 3;
  for (int row = 0; row < 4; ++row)
    for (int channel = 0; channel < 3; ++channel)
      XmwCellAt(song.patterns[0], 3, row, channel) = {static_cast<uint8_t>(1 + row * 3 + channel), 0, 0, 0, 0};
  ModulePtr module = LoadSong(song);
  ASSERT_TRUE(module);
  for (int index = 0; index < 12; ++index) EXPECT_EQ(module->patterns[0].cells[index].note, index + 1);
}

// A packed size of 0 still gives 16 rows of 2 channels, 32 empty cells.
TEST(LoaderCells, APatternWithoutPackedDataHasEmptyCells) {
  XmwSong song = MinimalSong();
  song.patterns[0].rows = 16;
  song.patterns[0].noData = true;
  XmwPattern after;
  after.rows = 1;
  XmwCellAt(after, song.channels, 0, 1) = {40, 0, 0, 0, 0};
  song.patterns.push_back(after);
  ModulePtr module = LoadSong(song);
  ASSERT_TRUE(module);
  EXPECT_EQ(module->patterns[0].rows, 16);
  for (int index = 0; index < 32; ++index) EXPECT_EQ(module->patterns[0].cells[index].note, 0);
  EXPECT_EQ(module->patterns[1].cells[1].note, 40) << "the next pattern follows the 9 header bytes";
}

// A pattern plays at least one row and at most 256; the stored cells are read all the same.
TEST(LoaderRows, RowCountsOutsideOneTo256AreClamped) {
  // Stored 0 rows play as 1 empty row, and 257 and 300 play as 256. Every stored row is still
  // read, so the next pattern's note 77 lands in its own cell 0.
  struct Case {
    uint16_t storedRows;
    int32_t wantRows;
  } cases[] = {{0, 1}, {1, 1}, {256, 256}, {257, 256}, {300, 256}};
  for (const Case& c : cases) {
    XmwSong song = MinimalSong();
    song.patterns[0].rows = c.storedRows;
    for (int row = 0; row < c.storedRows; ++row)
      XmwCellAt(song.patterns[0], song.channels, row, 1) = {static_cast<uint8_t>(1 + row % 96), 0, 0, 0, 0};
    XmwPattern after;
    after.rows = 1;
    XmwCellAt(after, song.channels, 0, 0) = {77, 0, 0, 0, 0};
    song.patterns.push_back(after);
    ModulePtr module = LoadSong(song);
    ASSERT_TRUE(module) << c.storedRows;
    EXPECT_EQ(module->patterns[0].rows, c.wantRows);
    const NoteCell* cells = module->patterns[0].cells;
    for (int row = 0; row < c.wantRows; ++row) {
      // Only the 0-row case has a played row without stored data, and that row reads as note 0.
      EXPECT_EQ(cells[row * 2 + 1].note, row < c.storedRows ? 1 + row % 96 : 0) << c.storedRows << " row " << row;
    }
    EXPECT_EQ(module->patterns[1].cells[0].note, 77) << c.storedRows;
  }
}

}  // namespace
