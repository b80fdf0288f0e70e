// xmplay's command line.
#ifndef TOOLS_XMPLAY_OPTIONS_H
#define TOOLS_XMPLAY_OPTIONS_H

#include <string>
#include <vector>

struct PlayOptions {
  bool loop = false;     // --loop: each song plays until a key moves on
  int startOrder = 0;    // --start: the order entry each song starts at
  bool classic = false;     // --classic: the classic playback instead of the tracker playback
  bool nullDevice = false;  // --null: the clock-driven null device instead of the sound card
  bool shuffle = false;     // --shuffle: the files in a random order
  int repeat = -1;          // --repeat: play-throughs after the first (the library's repeat count); -1 not given
  int rate = 0;             // --rate: frames per second; 0 the library's default
  std::vector<std::string> files;  // files and folders as given
};

enum class ParseResult { Play, Help, Usage };

extern const char XMPLAY_USAGE[];

// Reads the arguments; for Usage, `problem` says what is wrong.
ParseResult ParsePlayOptions(int argc, const char* const* argv, PlayOptions* options, std::string* problem);

#endif
