// The text xmplay shows: a song's description and the status line. Names stay in code page 437
// (the console layer shows them as the terminal expects).
#ifndef TOOLS_XMPLAY_SCREEN_TEXT_H
#define TOOLS_XMPLAY_SCREEN_TEXT_H

#include <cstdint>
#include <string>

#include "xmplayer/xmplayer.h"

// What the status line shows.
struct LiveStatus {
  int order;         // the entry being heard
  int orders;        // entries in the song (the last shown is orders - 1)
  int row;
  int64_t elapsedMs; // heard of this file, pauses left out; within the play-through after the first
  int64_t totalMs;   // one play-through; -1 while not known
  bool paused;
  int playThrough;   // 1 for the first play-through, 2 for the second ...
  float gainDb;      // shown when not 0
  std::string mutes; // the muted channels ("1 3"), shown when not empty
};

// A name field as it can be shown: control bytes as blanks, no trailing blanks.
std::string ShownName(const char* field);

// "m:ss" (or "h:mm:ss"); "-:--" for a negative time.
std::string FormatTime(int64_t ms);

// The lines shown on a terminal before a song plays, each ending in a line feed.
std::string SongDescription(const std::string& path, const XmModuleInfo& info);

// The one line for a song when standard output is not a terminal, with its line feed.
std::string PlainSongLine(const std::string& path, const XmModuleInfo& info, int64_t totalMs);

// The status line, at most 79 characters, without line end. From the second play-through on
// the time is that within the play-through, followed by "xN".
std::string StatusLine(const LiveStatus& status);

// The status line within `columns` - 1 characters (the last column would wrap it): without
// its bar, then cut, where it is too long.
std::string FitStatusLine(const LiveStatus& status, int columns);

#endif
