/*
 * Turns xmplay's arguments into a PlayOptions record, and keeps the usage text shown for help and
 * for errors. ParsePlayOptions walks the arguments once. Each one becomes a flag, a value option,
 * or an entry in the file list, and ParseNumber or ParseOrder checks each value. The helpers Named
 * and OptionValue accept both "--name=value" and "--name value". The first bad argument stops the
 * walk with a Usage result and a message in problem. Checks across options run after the walk, so
 * they see the final values.
 */
#include "tools/xmplay/options.h"

#include <cstdlib>

#include "xmplayer/xmplayer.h"

const char XMPLAY_USAGE[] =
    "usage: xmplay [OPTION]... FILE_OR_FOLDER...\n"
    "  Plays the files one after another on the default sound device, each from its start to\n"
    "  the end of one play-through. A folder plays the XM and MOD files in it and in its\n"
    "  folders, in name order (other files are passed over).\n"
    "  --loop         play each song on and on, until a key moves on\n"
    "  --repeat N     play each song N more times after its first play-through\n"
    "  --start ORDER  start each song at entry ORDER of its order table (0 is the first)\n"
    "  --shuffle      play the files in a random order\n"
    "  --rate HZ      frames per second, 8000 to 192000 (44100 unless given)\n"
    "  --null         play on a silent device that keeps time by the clock\n"
    "  --classic      the classic playback (the player's reference rules) instead of the\n"
    "                 tracker playback, which plays a song as the format's tracker does\n"
    "  Keys: Escape or q quit, space pauses and resumes, left and right arrows go to the\n"
    "  previous and next order entry, p and n to the previous and next file, comma and period\n"
    "  10 s back and on, + and - the gain by 1 dB, 1 to 9 and 0 mute channels 1 to 10, s and\n"
    "  a number plays that channel alone, < and > scroll the channels, i the instruments'\n"
    "  and samples' names, h the keys. A terminal of 80x24 or more shows the pattern heard.\n"
    "  Exit code: 0 when every file played, 1 when a file could not be played or there is no\n"
    "  sound device, 2 for a wrong command line.\n";

namespace {

// Accepts one to three decimal digits and nothing else, so signs, spaces and "1e2" fail. The
// length check keeps strtol's value at most 999 before the 255 cap: "300" fails and "255" gives
// 255.
bool ParseOrder(const std::string& text, int* order) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 3) return false;
  long value = std::strtol(text.c_str(), nullptr, 10);
  if (value > 255) return false;
  *order = static_cast<int>(value);
  return true;
}

// Same digit-only rule as ParseOrder but with up to six digits, so any accepted text fits in an
// int before it is checked against low and high.
bool ParseNumber(const std::string& text, long low, long high, int* number) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 6) return false;
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (value < low || value > high) return false;
  *number = static_cast<int>(value);
  return true;
}

// An option's value: after '=' or the next argument. False when there is none.
bool OptionValue(const std::string& argument, size_t nameLength, int argc, const char* const* argv, int* i,
                 std::string* value) {
  // Named has already matched, so a longer argument must be "name=value" and the value starts
  // after the '='. "--rate=" gives an empty value, which the number check then rejects.
  if (argument.size() > nameLength) {
    *value = argument.substr(nameLength + 1);
    return true;
  }
  // Takes the next argument as the value and advances the caller's index, so the loop in
  // ParsePlayOptions skips it. The value is taken even when it starts with '-'.
  if (*i + 1 >= argc) return false;
  *value = argv[++*i];
  return true;
}

// Matches the bare name, or the name followed by '=', so "--repeats" is not taken for "--repeat".
bool Named(const std::string& argument, const std::string& name) {
  return argument == name || argument.compare(0, name.size() + 1, name + "=") == 0;
}

}  // namespace

ParseResult ParsePlayOptions(int argc, const char* const* argv, PlayOptions* options, std::string* problem) {
  bool optionsEnded = false;
  bool startGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // After "--", and for "-" alone or any word not starting with '-', the argument is a file or
    // folder, kept in the order given.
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
    } else if (argument == "--shuffle") {
      options->shuffle = true;
    } else if (Named(argument, "--repeat")) {
      std::string value;
      if (!OptionValue(argument, 8, argc, argv, &i, &value)) {
        *problem = "--repeat needs a count";
        return ParseResult::Usage;
      }
      if (!ParseNumber(value, 0, 1000, &options->repeat)) {
        *problem = "--repeat needs a whole number from 0 to 1000, not '" + value + "'";
        return ParseResult::Usage;
      }
    } else if (Named(argument, "--rate")) {
      std::string value;
      if (!OptionValue(argument, 6, argc, argv, &i, &value)) {
        *problem = "--rate needs frames per second";
        return ParseResult::Usage;
      }
      // The bounds come from the player library's rate limits. A later --rate or --repeat
      // overwrites an earlier one, while --start refuses a second use.
      if (!ParseNumber(value, XM_MIN_RATE, XM_MAX_RATE, &options->rate)) {
        *problem = "--rate needs a whole number from 8000 to 192000, not '" + value + "'";
        return ParseResult::Usage;
      }
    } else if (argument == "--start" || argument.compare(0, 8, "--start=") == 0) {
      std::string value;
      // Longer than "--start" means "--start=" matched, so the value begins at index 8.
      if (argument.size() > 7) {
        value = argument.substr(8);
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        *problem = "--start needs an order entry";
        return ParseResult::Usage;
      }
      // Checked after the value is taken, so "--start 3 --start 4" reports the repetition rather
      // than checking the second value.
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
  // repeat stays -1 unless --repeat was given, so even "--repeat 0" conflicts with --loop.
  if (options->loop && options->repeat >= 0) {
    *problem = "--loop and --repeat cannot go together";
    return ParseResult::Usage;
  }
  if (options->files.empty()) {
    *problem = "no file to play";
    return ParseResult::Usage;
  }
  return ParseResult::Play;
}
