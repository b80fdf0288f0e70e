// Walks the song as the player's sequencer does (speed, tempo, pattern breaks, position
// jumps, pattern delays and loops) and records which rows play and when.
#ifndef TOOLS_SONGGEN_PLAY_TIME_H
#define TOOLS_SONGGEN_PLAY_TIME_H

#include <cstdint>
#include <vector>

#include "tools/xmwriter/xm_writer.h"

struct PlayedRow {
  int order;
  int pattern;
  int row;
  int64_t startFrame;  // at 44,100 frames per second
};

struct PlayTrace {
  std::vector<PlayedRow> rows;
  std::vector<int64_t> orderStartFrame;  // first frame of each order entry, -1 if never played
  int64_t endFrame = 0;                  // where the song first steps past its last order entry
  bool inSequence = true;                // orders played as 0, 1, 2, ... without a jump back
};

// Plays the song once through, from order 0 until it leaves its last order entry or
// returns to an order it has played.
PlayTrace TracePlay(const XmwSong& song);

// Frames per tick at `bpm` and 44,100 frames per second, as the player rounds it.
int32_t FramesPerTick(int bpm);

#endif
