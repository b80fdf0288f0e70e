/*
 * Follows the song row by row the way the sequencer would, starting at order 0 row 0, and records
 * each row it plays with the frame at 44,100 per second where that row begins. Each row's effects
 * are read across all channels first, and only then is the clock advanced and the next row chosen,
 * so tempo changes take effect on the row that holds them. Pattern loop state is kept per channel,
 * as the player keeps it. The walk stops when the next order would be an earlier or already played
 * one, or after 100000 rows.
 */
#include "tools/songgen/play_time.h"

#include <set>

// This is 2.5 * 44100 / bpm with halves rounded up, done in integers: bpm 125 gives 220625 / 250 =
// 882, and bpm 100 gives 220600 / 200 = 1103 where the exact value is 1102.5.
int32_t FramesPerTick(int bpm) {
  // The player's single-precision constants round an exact half up.
  return static_cast<int32_t>((44100LL * 5 + bpm) / (2LL * bpm));
}

PlayTrace TracePlay(const XmwSong& song) {
  PlayTrace trace;
  const int songLength = static_cast<int>(song.orders.size());
  const int channels = song.channels;
  trace.orderStartFrame.assign(songLength, -1);
  int speed = song.speed, bpm = song.bpm;
  int order = 0, row = 0;
  int64_t frame = 0;
  std::vector<int> loopRow(channels, 0), loopCount(channels, 0);
  std::set<int> ordersPlayed;
  for (int guard = 0; guard < 100000; ++guard) {
    const XmwPattern& pattern = song.patterns[song.orders[order]];
    if (trace.orderStartFrame[order] < 0) trace.orderStartFrame[order] = frame;
    ordersPlayed.insert(order);
    trace.rows.push_back(PlayedRow{order, song.orders[order], row, frame});
    int nextRow = -1, nextOrder = -1, delayTicks = 0;
    bool jumpSeen = false;
    for (int c = 0; c < channels; ++c) {
      size_t index = static_cast<size_t>(row) * channels + c;
      if (row >= pattern.rows || index >= pattern.cells.size()) break;
      const XmwCell& cell = pattern.cells[index];
      int x = cell.param >> 4, y = cell.param & 15;
      switch (cell.effect) {
        // An out-of-range order target falls back to 0. jumpSeen lets a D in a later channel of
        // the same row keep this order target and set only the row.
        case 0xB:
          nextOrder = cell.param >= songLength ? 0 : cell.param;
          nextRow = 0;
          jumpSeen = true;
          break;
        case 0xD:
          // The D parameter is read as two decimal digits, so D32 goes to row 32; anything past 63
          // goes to row 0.
          nextRow = 10 * x + y > 63 ? 0 : 10 * x + y;
          if (!jumpSeen) nextOrder = order + 1;
          if (nextOrder >= songLength) nextOrder = 0;
          break;
        case 0xE:
          if (x == 6 && y == 0) loopRow[c] = row;
          if (x == 6 && y != 0) {
            // E62, for example, jumps back on its first two visits (count 2, then 1) and falls
            // through on the third, which is where the count reaches 0. The block therefore plays
            // three times in all.
            loopCount[c] = loopCount[c] == 0 ? y : loopCount[c] - 1;
            if (loopCount[c] != 0) nextRow = loopRow[c];
          }
          if (x == 0xE) delayTicks = y * speed;
          break;
        case 0xF:
          if (cell.param < 32) speed = cell.param; else bpm = cell.param;
          break;
        default:
          break;
      }
    }
    int ticks = speed + delayTicks;
    // A speed of 0 from F00 still costs one tick, so the walk always moves forward in time.
    frame += static_cast<int64_t>(ticks < 1 ? 1 : ticks) * FramesPerTick(bpm);
    if (nextRow == -1) {
      nextRow = row + 1;
      if (nextRow >= pattern.rows) {
        nextOrder = order + 1 >= songLength ? song.restartPosition : order + 1;
        nextRow = 0;
      }
    }
    if (nextOrder >= 0 && nextOrder != order) {
      // A jump from the last order is not counted as out of sequence. Reaching the end of the last
      // order leads to restartPosition, which is never later than the current order, so the walk
      // ends there.
      bool past = nextOrder <= order || ordersPlayed.count(nextOrder);
      if (nextOrder != order + 1 && order + 1 < songLength) trace.inSequence = false;
      if (past) break;
      order = nextOrder;
    }
    row = nextRow;
  }
  trace.endFrame = frame;
  return trace;
}
