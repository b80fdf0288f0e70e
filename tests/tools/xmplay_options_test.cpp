// xmplay's command line: what it accepts and how it words what it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/xmplay/options.h"

namespace {

// One command line with the result it must give. problem holds the exact text expected, which is
// empty for the Help cases.
struct Case {
  std::vector<const char*> arguments;
  ParseResult result;
  std::string problem;  // for Usage
};

// Puts the program name in front, in argv[0]'s place, so each test lists only its arguments. The
// vector is taken by value, so the caller's list is left as written.
ParseResult Parse(std::vector<const char*> arguments, PlayOptions* options, std::string* problem) {
  arguments.insert(arguments.begin(), "xmplay");
  return ParsePlayOptions(static_cast<int>(arguments.size()), arguments.data(), options, problem);
}

// Options may follow file names. After -- every argument is a file, even one starting with -- or a
// lone -. --start takes its value from the next argument or after =.
TEST(XmplayOptions, ReadsEveryOption) {
  PlayOptions options;
  std::string problem;
  ASSERT_EQ(Parse({"--loop", "a.xm", "--start", "7", "--null", "--classic", "--", "--b.xm", "-"}, &options, &problem),
            ParseResult::Play);
  EXPECT_TRUE(options.loop);
  EXPECT_TRUE(options.nullDevice);
  EXPECT_TRUE(options.classic);
  EXPECT_EQ(options.startOrder, 7);
  EXPECT_EQ(options.files, (std::vector<std::string>{"a.xm", "--b.xm", "-"}));

  // Fields the command line leaves alone keep the values checked here, and --start=255 is the top
  // of its range.
  PlayOptions defaults;
  ASSERT_EQ(Parse({"--start=255", "song.xm"}, &defaults, &problem), ParseResult::Play);
  EXPECT_FALSE(defaults.loop);
  EXPECT_FALSE(defaults.nullDevice);
  EXPECT_FALSE(defaults.classic);  // the tracker playback
  EXPECT_EQ(defaults.startOrder, 255);
  EXPECT_FALSE(defaults.shuffle);
  EXPECT_EQ(defaults.repeat, -1);
  EXPECT_EQ(defaults.rate, 0);

  PlayOptions more;
  ASSERT_EQ(Parse({"--shuffle", "--repeat", "2", "--rate=48000", "dir"}, &more, &problem), ParseResult::Play);
  EXPECT_TRUE(more.shuffle);
  EXPECT_EQ(more.repeat, 2);
  EXPECT_EQ(more.rate, 48000);
}

// Each refusal is Usage with an exact text, and range errors quote the argument as given, so an
// empty value after = shows as ''. Options after a file still count: a trailing --help gives Help,
// and a trailing --start has no value.
TEST(XmplayOptions, RefusesWhatItCannotUse) {
  const Case cases[] = {
      {{}, ParseResult::Usage, "no file to play"},
      {{"--loop"}, ParseResult::Usage, "no file to play"},
      {{"a.xm", "--start"}, ParseResult::Usage, "--start needs an order entry"},
      {{"--start", "256", "a.xm"}, ParseResult::Usage, "--start needs a whole number from 0 to 255, not '256'"},
      {{"--start=-1", "a.xm"}, ParseResult::Usage, "--start needs a whole number from 0 to 255, not '-1'"},
      {{"--start", "2x", "a.xm"}, ParseResult::Usage, "--start needs a whole number from 0 to 255, not '2x'"},
      {{"--start=", "a.xm"}, ParseResult::Usage, "--start needs a whole number from 0 to 255, not ''"},
      {{"--start", "1", "--start", "2", "a.xm"}, ParseResult::Usage, "--start given twice"},
      {{"a.xm", "--repeat"}, ParseResult::Usage, "--repeat needs a count"},
      {{"--repeat=-1", "a.xm"}, ParseResult::Usage, "--repeat needs a whole number from 0 to 1000, not '-1'"},
      {{"--rate", "7999", "a.xm"}, ParseResult::Usage, "--rate needs a whole number from 8000 to 192000, not '7999'"},
      {{"--rate=192001", "a.xm"}, ParseResult::Usage, "--rate needs a whole number from 8000 to 192000, not '192001'"},
      {{"--loop", "--repeat", "1", "a.xm"}, ParseResult::Usage, "--loop and --repeat cannot go together"},
      {{"--random", "a.xm"}, ParseResult::Usage, "unknown option --random"},
      {{"a.xm", "--help"}, ParseResult::Help, ""},
      {{"-h"}, ParseResult::Help, ""},
  };
  // Each case gets a fresh options and problem, so text left from an earlier case cannot pass a
  // later check. The rebuilt command line is printed with any failure to name the case.
  for (const Case& c : cases) {
    PlayOptions options;
    std::string problem;
    std::string line;
    for (const char* argument : c.arguments) line += std::string(" ") + argument;
    EXPECT_EQ(Parse(c.arguments, &options, &problem), c.result) << line;
    EXPECT_EQ(problem, c.problem) << line;
  }
}

}  // namespace
