// A small MOD file writer for tests and fixtures: periods, sample numbers and effects as the
// file stores them, sample loops and lengths in bytes (the writer stores words). Patterns and
// orders are given as the player sees them; an FLT8 song is stored the FLT8 way (two
// 4-channel halves per pattern, orders counting halves).
#ifndef TOOLS_MOD_WRITER_H
#define TOOLS_MOD_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

struct ModwCell {
  uint16_t period = 0;  // 0 none; 428 is the tracker's C-2
  uint8_t sample = 0;   // 1..31, 0 none
  uint8_t effect = 0;   // 0..15
  uint8_t param = 0;
};

struct ModwSample {
  std::vector<int8_t> data;  // an even count of values
  uint8_t volume = 64;
  uint8_t finetuneNibble = 0;  // 0..7 up, 8..15 down (-8..-1)
  uint32_t loopStart = 0;      // in values, even
  uint32_t loopLength = 0;     // in values, even; 0 or 2 for no loop
};

struct ModwSong {
  std::string name;
  std::string signature = "M.K.";
  int channels = 4;                              // the width of the patterns below
  std::vector<uint8_t> orders;                   // up to 128
  std::vector<std::vector<ModwCell>> patterns;   // 64 rows x channels each; missing cells are empty
  std::vector<ModwSample> samples;               // up to 31
};

// Cell of row r, channel c of pattern p (grows the tables as needed).
ModwCell& ModwCellAt(ModwSong& song, int pattern, int row, int channel);

std::vector<uint8_t> WriteMod(const ModwSong& song);

#endif
