#include "tools/xmplay/options.h"

#include <cstdlib>

const char XMPLAY_USAGE[] =
    "usage: xmplay [--loop] [--start ORDER] [--null] [--classic] FILE...\n"
    "  Plays the files one after another on the default sound device, each from its start to\n"
    "  the end of one play-through.\n"
    "  --loop         play each song on and on, until a key moves on\n"
    "  --start ORDER  start each song at entry ORDER of its order table (0 is the first)\n"
    "  --null         play on a silent device that keeps time by the clock\n"
    "  --classic      the classic playback (the player's reference rules) instead of the\n"
    "                 tracker playback, which plays a song as the format's tracker does\n"
    "  Keys: Escape or q quit, space pauses and resumes, left and right arrows go to the\n"
    "  previous and next order entry, p and n to the previous and next file.\n"
    "  Exit code: 0 when every file played, 1 when a file could not be played or there is no\n"
    "  sound device, 2 for a wrong command line.\n";

namespace {

bool ParseOrder(const std::string& text, int* order) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 3) return false;
  long value = std::strtol(text.c_str(), nullptr, 10);
  if (value > 255) return false;
  *order = static_cast<int>(value);
  return true;
}

}  // namespace

ParseResult ParsePlayOptions(int argc, const char* const* argv, PlayOptions* options, std::string* problem) {
  bool optionsEnded = false;
  bool startGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      options->files.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help" || argument == "-h") {
      return ParseResult::Help;
    } else if (argument == "--loop") {
      options->loop = true;
    } else if (argument == "--null") {
      options->nullDevice = true;
    } else if (argument == "--classic") {
      options->classic = true;
    } else if (argument == "--start" || argument.compare(0, 8, "--start=") == 0) {
      std::string value;
      if (argument.size() > 7) {
        value = argument.substr(8);
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        *problem = "--start needs an order entry";
        return ParseResult::Usage;
      }
      if (startGiven) {
        *problem = "--start given twice";
        return ParseResult::Usage;
      }
      if (!ParseOrder(value, &options->startOrder)) {
        *problem = "--start needs a whole number from 0 to 255, not '" + value + "'";
        return ParseResult::Usage;
      }
      startGiven = true;
    } else {
      *problem = "unknown option " + argument;
      return ParseResult::Usage;
    }
  }
  if (options->files.empty()) {
    *problem = "no file to play";
    return ParseResult::Usage;
  }
  return ParseResult::Play;
}
