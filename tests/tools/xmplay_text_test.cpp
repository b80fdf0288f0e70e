// What xmplay shows and says: the song's description, the status line, and why a file cannot
// be played.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/xmplay/screen_text.h"
#include "tools/xmplay/song_file.h"
#include "tools/xmwriter/xm_writer.h"

namespace {

// A 14-byte name holding a code page 437 byte, a control byte and trailing spaces, plus a tracker
// name padded with spaces.
XmModuleInfo SomeInfo() {
  XmModuleInfo info{};
  std::memcpy(info.name, "Caf\x82 \x01tune   ", 14);  // code page 437 e-acute, a control byte
  std::strcpy(info.trackerName, "FastTracker v2.00   ");
  info.channels = 8;
  info.patterns = 1;
  info.instruments = 15;
  info.orders = 45;
  info.linearFrequencies = false;
  return info;
}

// The expected texts show the control byte turned into a space, the code page 437 byte passed
// through, and trailing spaces dropped. linearFrequencies false is worded as Amiga frequencies,
// and one pattern takes the singular.
TEST(XmplayText, DescribesTheSong) {
  const XmModuleInfo info = SomeInfo();
  EXPECT_EQ(SongDescription("dir/a.xm", info),
            "dir/a.xm\n  \"Caf\x82  tune\", saved by FastTracker v2.00\n"
            "  8 channels, 1 pattern, 15 instruments, Amiga frequencies\n");
  // The length is in milliseconds: 125400 shows as 2:05.
  EXPECT_EQ(PlainSongLine("a.xm", info, 125400),
            "a.xm: \"Caf\x82  tune\" (FastTracker v2.00), 8 channels, 1 pattern, 15 instruments, "
            "Amiga frequencies, 2:05\n");
  XmModuleInfo nameless = info;
  nameless.name[0] = '\0';
  nameless.trackerName[0] = '\0';
  nameless.linearFrequencies = true;
  // With no song or tracker name the line keeps empty quotes and drops the tracker part, and a
  // length of -1 shows as -:--.
  EXPECT_EQ(PlainSongLine("b.xm", nameless, -1),
            "b.xm: \"\", 8 channels, 1 pattern, 15 instruments, linear frequencies, -:--\n");
}

TEST(XmplayText, StatusLineShowsPositionTimesAndBar) {
  // The order shows as n/count-1, so 45 entries show 3/44. 61000 of 122000 ms is half of the
  // 24-cell bar, 12 marks.
  EXPECT_EQ(StatusLine({3, 45, 17, 61000, 122000, false, 1, 0.0f, ""}), "order   3/44  row 17  1:01 / 2:02  [############------------]");
  // An unknown length of -1 shows the total as -:-- and leaves the bar empty.
  EXPECT_EQ(StatusLine({0, 1, 0, 0, -1, true, 1, 0.0f, ""}), "order   0/0   row  0  0:00 / -:--  [------------------------]  paused");
  // A looping song starts its bar over after each play-through.
  EXPECT_EQ(StatusLine({0, 2, 0, 130000, 120000, false, 1, 0.0f, ""}), "order   0/1   row  0  2:10 / 2:00  [##----------------------]");
  // At exactly the length the bar is full rather than starting over. Above, 130000 of 120000
  // leaves 10000/120000 of 24 cells, which is two marks.
  EXPECT_EQ(StatusLine({0, 2, 0, 120000, 120000, false, 1, 0.0f, ""}), "order   0/1   row  0  2:00 / 2:00  [########################]");
  // Even the widest values fit in 79 columns.
  EXPECT_LE(StatusLine({255, 256, 255, 36000000, 36000000, true, 1, 0.0f, ""}).size(), 79u);
  // 3723000 ms is 1 h 2 min 3 s: past an hour the hours lead, and minutes take two digits.
  EXPECT_EQ(FormatTime(3723000), "1:02:03");
}

TEST(XmplayText, StatusLineCountsPlayThroughsAndShowsTheKeys) {
  // A play-through count above 1 adds x3 after the length. A non-zero gain and a mute list add
  // their fields before paused, and 5000 of 120000 ms gives one mark.
  EXPECT_EQ(StatusLine({1, 2, 4, 5000, 120000, true, 3, -6.0f, "1 3"}),
            "order   1/1   row  4  0:05 / 2:00 x3  [#-----------------------]  gain -6 dB  mute 1 3  paused");
}

// A line one column short of the terminal never wraps: the bar goes first, then the rest is cut.
TEST(XmplayText, StatusLineFitsNarrowTerminals) {
  const LiveStatus status{12, 45, 3, 61000, 122000, true, 1, 0.0f, ""};
  const struct {
    int columns;
    std::string line;
  } cases[] = {
      {132, StatusLine(status)},
      {80, StatusLine(status)},
      {50, "order  12/44  row  3  1:01 / 2:02  paused"},
      {30, "order  12/44  row  3  1:01 / "},
      {1, ""},
  };
  // At 80 columns or more the whole line fits. At 50 the bar is dropped and the rest kept. At 30
  // the bar-less line is cut to 29 characters, and a single column leaves nothing.
  for (const auto& c : cases) EXPECT_EQ(FitStatusLine(status, c.columns), c.line) << c.columns;
}

// Writes the bytes to a fresh file from mkstemp and removes it when the test ends, and an empty
// vector gives an empty file. write's count is checked so a short write fails the test instead of
// quietly making a shorter file.
struct TempFile {
  std::string path;
  explicit TempFile(const std::vector<uint8_t>& bytes) {
    char name[] = "/tmp/xmplay-test-XXXXXX";
    int fd = mkstemp(name);
    path = name;
    if (fd >= 0) {
      if (!bytes.empty()) {
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      }
      close(fd);
    }
  }
  ~TempFile() { std::remove(path.c_str()); }
};

TEST(XmplayLoad, NamesTheFileAndWhy) {
  XmwSong song;
  song.orders = {0};
  song.patterns.resize(1);
  const std::vector<uint8_t> whole = WriteXm(song);
  std::vector<uint8_t> wrongMagic = whole;
  // Byte 9 falls inside the opening text, so this copy no longer starts like an XM file.
  wrongMagic[9] = 'm';
  const TempFile good(whole), cut(std::vector<uint8_t>(whole.begin(), whole.begin() + 100)),
      truncated(std::vector<uint8_t>(whole.begin(), whole.end() - 3)), notXm(wrongMagic), empty({});

  SongFile loaded = LoadSongFile(good.path);
  ASSERT_NE(loaded.module, nullptr) << loaded.problem;
  EXPECT_EQ(loaded.problem, "");
  EXPECT_EQ(loaded.warning, "");
  XmFreeModule(loaded.module);

  loaded = LoadSongFile(truncated.path);
  ASSERT_NE(loaded.module, nullptr) << loaded.problem;
  // A file cut short at its end still loads. Only the start of the warning is compared, and it
  // must name the byte where the file ended.
  EXPECT_EQ(loaded.warning.rfind(truncated.path + ": truncated at byte " + std::to_string(whole.size() - 3), 0), 0u)
      << loaded.warning;
  XmFreeModule(loaded.module);

  const struct {
    std::string path;
    std::string problem;
  } failures[] = {
      {notXm.path, notXm.path + " is not an XM file: it does not start with \"Extended Module: \""},
      {cut.path, cut.path + " is too short for an XM file: it ends at byte 100, inside the 336-byte header"},
      {empty.path, empty.path + " is empty"},
      {"/nonexistent/song.xm", "cannot read /nonexistent/song.xm: No such file or directory"},
      {"/tmp", "cannot read /tmp: Is a directory"},
  };
  // Each failure gives no module and one exact problem. A cut at byte 100 falls inside the
  // 336-byte header, while a missing path or a folder gives the system's error text.
  for (const auto& failure : failures) {
    loaded = LoadSongFile(failure.path);
    EXPECT_EQ(loaded.module, nullptr) << failure.path;
    EXPECT_EQ(loaded.problem, failure.problem);
  }
}

}  // namespace
