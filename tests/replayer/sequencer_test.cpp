// The song clock and sequencer on small songs built in memory.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tests/support/test_context.h"
#include "replayer/channel.h"
#include "replayer/effect_numbers.h"
#include "replayer/sequencer.h"
#include "tests/replayer/fixture_song.h"

using namespace xm;

namespace {

using Position = std::pair<int32_t, int32_t>;  // order, row

// The (order, row) of every row started during `ticks` ticks.
std::vector<Position> RowsStarted(FixtureSong* song, int32_t ticks) {
  std::vector<Position> rows;
  for (int32_t i = 0; i < ticks; ++i) {
    // The tick counter is read before the tick is played: a tick that starts at 0 starts a row,
    // and the position after it is that row.
    bool rowTick = song->module.tick == 0;
    PlayerTick(&song->module);
    if (rowTick) rows.emplace_back(song->module.order, song->module.row);
  }
  return rows;
}

// Speed 3, tempo 100, two channels, one 4-row pattern.
TEST(Sequencer, StartStateAndTheFirstRow) {
  auto song = NewSong(2, {4}, {0}, true, 3, 100);
  song->module.initialGlobalVolume = 40;
  song->module.globalVolumeSlideMemory = 0x12;
  StartSong(song.get());
  const Module& m = song->module;
  // 1103 is the rounded 44100 × 2.5 / 100.
  EXPECT_EQ(m.samplesPerTick, 1103);
  EXPECT_EQ(m.speed, 3);
  EXPECT_EQ(m.globalVolume, 40);
  // StartSong leaves the global volume slide memory set beforehand.
  EXPECT_EQ(m.globalVolumeSlideMemory, 0x12);
  // nextRow and nextOrder hold −1 when no row change is pending.
  EXPECT_EQ(m.nextRow, -1);
  EXPECT_EQ(m.nextOrder, -1);
  EXPECT_EQ(channelTable[1].voice, &voiceTable[1]);
  // At speed 3, ticks 0, 3 and 6 start rows, so 7 ticks start rows 0 to 2.
  EXPECT_EQ(RowsStarted(song.get(), 7), (std::vector<Position>{{0, 0}, {0, 1}, {0, 2}}));
  EXPECT_EQ(m.tick, 1);
  // Tick 1 of row 2 already holds row 3 as the next row, while nextOrder stays −1 within the
  // pattern.
  EXPECT_EQ(m.nextRow, 3);
  EXPECT_EQ(m.nextOrder, -1);
}

// Three orders of a 2-row pattern at speed 1, so each tick starts a row. Restart 1 returns to
// order 1. Restarts of 3 (the song length), 300 and −1 all return to order 0.
TEST(Sequencer, SongsRepeatFromTheRestartPosition) {
  struct Case {
    int16_t restart;
    std::vector<Position> rows;
  } cases[] = {
      {0, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {0, 0}, {0, 1}}},
      {1, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {1, 0}, {1, 1}}},
      {3, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {0, 0}, {0, 1}}},    // beyond the song
      {300, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {0, 0}, {0, 1}}},  // beyond the order table
      {-1, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {0, 0}, {0, 1}}},
  };
  for (const Case& c : cases) {
    auto song = NewSong(1, {2}, {0, 0, 0}, true, 1);
    song->module.restartPosition = c.restart;
    StartSong(song.get());
    EXPECT_EQ(RowsStarted(song.get(), 8), c.rows) << "restart " << c.restart;
  }
  // A one-order song of 3 rows at speed 2 repeats it from row 0 every 6 ticks.
  auto single = NewSong(1, {3}, {0}, true, 2);
  StartSong(single.get());
  EXPECT_EQ(RowsStarted(single.get(), 14),
            (std::vector<Position>{{0, 0}, {0, 1}, {0, 2}, {0, 0}, {0, 1}, {0, 2}, {0, 0}}));
}

// Effects sit on row 1 of order 0 at speed 1, so rows[2] is the row that follows them. Break
// parameters are decimal digits: 0x10 is row 10 and 0x1F is 1 × 10 + 15 = 25. 0x64, row 64, is
// past the 32 rows, so order 1 starts at row 0. A jump placed after a break resets the row to 0.
TEST(Sequencer, JumpsAndBreaks) {
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, NoteCell>> cells;  // channel, cell on row 1 of order 0
    Position next;
  } cases[] = {
      {"B05 then D10", {{0, {0, 0, 0, FX_POSITION_JUMP, 5}}, {3, {0, 0, 0, FX_PATTERN_BREAK, 0x10}}}, {5, 10}},
      {"D10 then B05", {{0, {0, 0, 0, FX_PATTERN_BREAK, 0x10}}, {3, {0, 0, 0, FX_POSITION_JUMP, 5}}}, {5, 0}},
      {"D64", {{2, {0, 0, 0, FX_PATTERN_BREAK, 0x64}}}, {1, 0}},
      {"D1F", {{2, {0, 0, 0, FX_PATTERN_BREAK, 0x1F}}}, {1, 25}},
      {"B06 beyond the song", {{1, {0, 0, 0, FX_POSITION_JUMP, 6}}}, {0, 0}},
      {"B03", {{1, {0, 0, 0, FX_POSITION_JUMP, 3}}}, {3, 0}},
      {"loop and break: the later channel's row",
       {{0, {0, 0, 0, FX_EXTENDED, 0x62}}, {1, {0, 0, 0, FX_PATTERN_BREAK, 0x05}}},
       {1, 5}},
  };
  for (const Case& c : cases) {
    auto song = NewSong(4, {32}, {0, 0, 0, 0, 0, 0}, true, 1);
    for (const auto& cell : c.cells) CellAt(song.get(), 0, 1, cell.first) = cell.second;
    StartSong(song.get());
    std::vector<Position> rows = RowsStarted(song.get(), 3);
    EXPECT_EQ(rows[2], c.next) << c.name;
  }
}

// Every order plays pattern 0, so the D00 on row 2 ends each order after rows 0 to 2. The ninth
// row is (2, 2), and the next one wraps to order 0, not to restart position 1.
TEST(Sequencer, BreakOnTheLastOrderWrapsToOrderZero) {
  auto song = NewSong(1, {4}, {0, 0, 0}, true, 1);
  song->module.restartPosition = 1;
  SetCell(song.get(), 0, 2, 0, 0, 0, 0, FX_PATTERN_BREAK, 0x00);
  StartSong(song.get());
  std::vector<Position> rows = RowsStarted(song.get(), 10);
  EXPECT_EQ(rows[8], Position(2, 2));
  EXPECT_EQ(rows[9], Position(0, 0));
}

// E60 on row 4 marks the loop start and E62 on row 8 plays rows 4 to 8 twice more. That gives 21
// rows in 21 ticks at speed 1.
TEST(Sequencer, PatternLoopPlaysRowsFourToEightThreeTimes) {
  auto song = NewSong(2, {12}, {0}, true, 1);
  SetCell(song.get(), 0, 4, 1, 0, 0, 0, FX_EXTENDED, 0x60);
  SetCell(song.get(), 0, 8, 1, 0, 0, 0, FX_EXTENDED, 0x62);
  StartSong(song.get());
  std::vector<Position> rows = RowsStarted(song.get(), 21);
  std::vector<int32_t> played;
  for (const Position& p : rows) played.push_back(p.second);
  EXPECT_EQ(played, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 4, 5, 6, 7, 8, 4, 5, 6, 7, 8, 9, 10}));
}

// Rows 0 to 3 play, and E61 returns to row 0, so the fifth row started is (0, 0).
TEST(Sequencer, LoopWithoutStartReturnsToTheRowStoredLastOrZero) {
  auto song = NewSong(1, {6, 6}, {0, 1}, true, 1);
  SetCell(song.get(), 0, 3, 0, 0, 0, 0, FX_EXTENDED, 0x61);  // no E60 yet: back to row 0
  StartSong(song.get());
  std::vector<Position> rows = RowsStarted(song.get(), 6);
  EXPECT_EQ(rows[4], Position(0, 0));
}

// Speed 6. On row 0, EE2 makes the row last 6 × 3 = 18 ticks, and ECF counts its 15 ticks across
// the repeats. On row 1, EE1 and EE3 collide, and EE3 in channel 1 wins: 6 + 18 ticks.
TEST(Sequencer, PatternDelayLengthensTheRow) {
  auto song = NewSong(2, {4}, {0}, true, 6);
  SetCell(song.get(), 0, 0, 0, 0, 0, 0, FX_EXTENDED, 0xE2);
  SetCell(song.get(), 0, 0, 1, 0, 0, 0, FX_EXTENDED, 0xCF);  // note cut on tick 15
  SetCell(song.get(), 0, 1, 0, 0, 0, 0, FX_EXTENDED, 0xE1);
  SetCell(song.get(), 0, 1, 1, 0, 0, 0, FX_EXTENDED, 0xE3);  // the higher channel counts
  StartSong(song.get());
  // The volume is set after StartSong so the note cut has something to zero.
  channelTable[1].volume = 50;
  PlayTicks(song.get(), 15);
  EXPECT_EQ(channelTable[1].volume, 50);
  PlayTicks(song.get(), 1);
  EXPECT_EQ(channelTable[1].volume, 0);
  PlayTicks(song.get(), 2);
  EXPECT_EQ(song->module.row, 0);
  // After 18 ticks, row 0 has played all its repeats and the counter is back at tick 0 with no
  // delay pending. The next tick starts row 1.
  EXPECT_EQ(song->module.tick, 0);
  EXPECT_EQ(song->module.patternDelayTicks, 0);
  PlayTicks(song.get(), 1);
  EXPECT_EQ(song->module.row, 1);
  EXPECT_EQ(song->module.patternDelayTicks, 18);
  // Row 1 has 24 ticks and one has gone, so the 24th tick from here starts row 2.
  EXPECT_EQ(RowsStarted(song.get(), 24), (std::vector<Position>{{0, 2}}));
}

// F00 sets speed 0, F1F sets speed 31 (below 0x20), and F20 sets tempo 32, giving 44100 × 2.5 / 32
// ≈ 3445 frames a tick.
TEST(Sequencer, SpeedAndTempo) {
  auto song = NewSong(2, {8}, {0}, true, 6);
  SetCell(song.get(), 0, 0, 0, 0, 0, 0, FX_SPEED_TEMPO, 0x00);
  SetCell(song.get(), 0, 3, 1, 0, 0, 0, FX_SPEED_TEMPO, 0x1F);
  SetCell(song.get(), 0, 4, 0, 0, 0, 0, FX_SPEED_TEMPO, 0x20);
  StartSong(song.get());
  // Speed 0: every tick is a row's first tick.
  EXPECT_EQ(RowsStarted(song.get(), 4), (std::vector<Position>{{0, 0}, {0, 1}, {0, 2}, {0, 3}}));
  EXPECT_EQ(song->module.speed, 31);
  // Row 3 began at speed 31, so its 30 remaining ticks pass before the 31st tick starts row 4.
  EXPECT_EQ(RowsStarted(song.get(), 31), (std::vector<Position>{{0, 4}}));
  EXPECT_EQ(song->module.bpm, 32);
  EXPECT_EQ(song->module.samplesPerTick, 3445);
}

TEST(Sequencer, RowsOutsideTheirPatternPlayAsEmptyRows) {
  auto song = NewSong(2, {64, 8, 64}, {0, 1, 2}, true, 1);
  SetCell(song.get(), 0, 0, 0, 0, 0, 0, FX_PATTERN_BREAK, 0x20);  // row 20 of an 8-row pattern
  SetCell(song.get(), 1, 0, 1, 0, 0, 0, FX_PATTERN_BREAK, 0x00);  // must not be read as row 20
  StartSong(song.get());
  std::vector<Position> rows = RowsStarted(song.get(), 3);
  // D20 lands on row 20 of an 8-row pattern. That row is played without reading cells, so the D00
  // in pattern 1 is skipped, and order 2 follows.
  EXPECT_EQ(rows, (std::vector<Position>{{0, 0}, {1, 20}, {2, 0}}));
}

TEST(Sequencer, OddSongsStaySafe) {
  // More channels than the table: the extra columns are not played.
  auto wide = NewSong(40, {2}, {0, 0}, true, 1);
  // Column 35's B01 would have jumped after row 0. Row 1 still plays, so the column is skipped.
  SetCell(wide.get(), 0, 0, 35, 0, 0, 0, FX_POSITION_JUMP, 1);
  StartSong(wide.get());
  EXPECT_EQ(RowsStarted(wide.get(), 3), (std::vector<Position>{{0, 0}, {0, 1}, {1, 0}}));

  // No song at all: the position still advances, nothing is read.
  auto empty = NewSong(0, {}, {}, true, 1);
  empty->module.defaultBpm = 0;
  StartSong(empty.get());
  // Tempo 0 is timed as 1 BPM: 44100 × 2.5 = 110250 frames a tick.
  EXPECT_EQ(empty->module.samplesPerTick, 110250);
  EXPECT_EQ(RowsStarted(empty.get(), 3), (std::vector<Position>{{0, 0}, {0, 0}, {0, 0}}));
}

}  // namespace
