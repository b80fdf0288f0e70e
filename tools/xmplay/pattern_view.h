// The full-screen view of a playing song: the status line, the song's name and the gain, a
// level meter per channel, and the pattern heard with the row heard in the middle,
// highlighted; or, in its place, the instruments' and samples' names.
#ifndef TOOLS_XMPLAY_PATTERN_VIEW_H
#define TOOLS_XMPLAY_PATTERN_VIEW_H

#include <cstdint>
#include <string>
#include <vector>

#include "xmplayer/xmplayer.h"

// The smallest terminal the view is shown in; smaller ones get the status line alone.
constexpr int VIEW_MIN_COLUMNS = 80;
constexpr int VIEW_MIN_ROWS = 24;

// Lines above the pattern: status, name and gain, channel heads.
constexpr int VIEW_HEAD_LINES = 3;

struct ViewLine {
  std::string text;  // code page 437
  bool highlight;
  bool operator==(const ViewLine& other) const { return text == other.text && highlight == other.highlight; }
};

struct ViewState {
  std::string status;      // the status line
  std::string songName;
  float gainDb;
  int order;               // heard
  int row;                 // heard
  const float* levels;     // 2 per channel (left, right), 0..1
  int levelChannels;       // channels in `levels`
  const bool* muted;       // per channel
  int firstChannel;        // the leftmost channel shown (from 0)
  bool names;              // the instruments' names instead of the pattern
  std::string message;     // the bottom lines (split at line feeds): help, or what the last key did
};

// "C-4 01 40 A0F"; "... .. .. ..." empty; key-off "===".
std::string CellText(const XmPatternCell& cell);

// How many channels fit across `columns`.
int ViewChannels(int columns);

// The view's `rows` lines, each at most `columns` - 1 characters.
std::vector<ViewLine> BuildView(const XmModule* module, const ViewState& state, int columns, int rows);

// The instruments' names, one line each with their samples' names after them.
std::vector<std::string> InstrumentLines(const XmModule* module);

#endif
