// Reading one song file into the player, and saying why it could not be played.
#ifndef TOOLS_XMPLAY_SONG_FILE_H
#define TOOLS_XMPLAY_SONG_FILE_H

#include <string>

#include "xmplayer/xmplayer.h"

struct SongFile {
  XmModule* module;     // null when the file cannot be played
  std::string problem;  // why not, naming the file (no "xmplay: ")
  std::string warning;  // something to tell although it plays (a file cut short)
};

// Reads the whole file, then loads it from memory.
SongFile LoadSongFile(const std::string& path);

#endif
