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

// Loads the song as the file is read (a file that is no XM file fails on its first bytes),
// and closes the file.
SongFile LoadSongFile(const std::string& path);

#endif
