// xmplay's view: cells in tracker notation, the pattern around the row heard, the level
// meters and mutes; and the songs a folder holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/xmplay/pattern_view.h"
#include "tools/xmplay/song_list.h"
#include "tools/xmwriter/xm_writer.h"

namespace {

TEST(XmplayView, CellsInTrackerNotation) {
  const struct {
    XmPatternCell cell;
    const char* text;
  } cases[] = {
      {{0, 0, 0, 0, 0}, "... .. .. ..."},
      {{49, 1, 0x50, 10, 0x0F}, "C-4 01 40 A0F"},
      {{1, 0x80, 0x10, 0, 0x37}, "C-0 80 00 037"},  // an arpeggio: effect 0 with a parameter
      {{96, 0, 0x6A, 35, 0xFF}, "B-7 .. -A ZFF"},
      {{97, 0, 0xF3, 0, 0}, "=== .. M3 ..."},
      {{14, 2, 0xC8, 0x0E, 0x91}, "C#1 02 P8 E91"},
  };
  for (const auto& c : cases) EXPECT_EQ(CellText(c.cell), c.text);
}

XmModule* SmallSong() {
  XmwSong song;
  song.name = "view song";
  song.channels = 8;
  song.orders = {0, 1};
  song.patterns.resize(2);
  song.patterns[1].rows = 16;
  song.patterns[1].cells.resize(16 * 8);
  song.patterns[1].cells[5 * 8 + 0] = {49, 1, 0x50, 10, 0x0F};  // row 5, channel 1
  song.patterns[1].cells[6 * 8 + 7] = {97, 0, 0, 0, 0};        // row 6, channel 8
  XmwInstrument instrument;
  instrument.name = "lead";
  XmwSample sample;
  sample.name = "saw";
  sample.data = {0, 64, -64, 0};
  instrument.samples.push_back(sample);
  song.instruments.push_back(instrument);
  const std::vector<uint8_t> bytes = WriteXm(song);
  return XmLoadModuleFromMemory(bytes.data(), bytes.size(), nullptr, nullptr);
}

TEST(XmplayView, ShowsThePatternAroundTheRowHeard) {
  XmModule* module = SmallSong();
  ASSERT_NE(module, nullptr);
  float levels[16] = {};
  levels[0] = 1.0f;   // channel 1 at full scale (left)
  levels[3] = 0.1f;   // channel 2, right: -20 dB
  bool muted[XM_MAX_CHANNELS] = {};
  muted[2] = true;
  ViewState state{"order   1/1   row  5", "view song", -3.0f, 1, 5, levels, 8, muted, 0, false, "a message"};
  std::vector<ViewLine> lines = BuildView(module, state, 80, 24);
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_EQ(lines[0].text, "order   1/1   row  5");
  EXPECT_EQ(lines[1].text, "\"view song\"  gain -3 dB  channels 1-5 of 8  (h: keys)");
  EXPECT_EQ(lines[2].text, "     1 ##########  2 ###         3 muted       4             5");
  // 20 pattern lines, the row heard in the middle; rows before the pattern's first are blank.
  EXPECT_EQ(lines[3].text, "");
  EXPECT_EQ(lines[13].text, "  5 C-4 01 40 A0F ... .. .. ... ... .. .. ... ... .. .. ... ... .. .. ...");
  EXPECT_TRUE(lines[13].highlight);
  EXPECT_FALSE(lines[14].highlight);
  EXPECT_EQ(lines[23].text, "a message");
  for (const ViewLine& line : lines) EXPECT_LE(line.text.size(), 79u);

  // Scrolled to the last channels: channel 8's key-off on row 6; 132 columns show 9 channels.
  state.firstChannel = 3;
  lines = BuildView(module, state, 80, 24);
  EXPECT_EQ(lines[14].text, "  6 ... .. .. ... ... .. .. ... ... .. .. ... ... .. .. ... === .. .. ...");
  EXPECT_EQ(ViewChannels(132), 9);
  EXPECT_EQ(ViewChannels(80), 5);

  // A message of two lines takes the last two.
  state.message = "first\nsecond";
  lines = BuildView(module, state, 80, 24);
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_EQ(lines[22].text, "first");
  EXPECT_EQ(lines[23].text, "second");

  // The names in place of the pattern.
  state.names = true;
  lines = BuildView(module, state, 80, 24);
  EXPECT_EQ(lines[3].text, "01 lead                   | saw");
  XmFreeModule(module);
}

struct Folder {
  std::filesystem::path path;
  Folder() {
    char name[] = "/tmp/xmplay-folder-XXXXXX";
    path = mkdtemp(name);
  }
  ~Folder() { std::filesystem::remove_all(path); }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::filesystem::create_directories((path / name).parent_path());
    std::ofstream(path / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
};

TEST(XmplaySongList, FolderGivesItsSongsInNameOrderByContent) {
  XmwSong song;
  song.orders = {0};
  song.patterns.resize(1);
  const std::vector<uint8_t> xm = WriteXm(song);
  std::vector<uint8_t> mod(1084 + 1024, 0);
  std::copy_n("M.K.", 4, mod.begin() + 1080);
  std::vector<uint8_t> sixChannels = mod;
  std::copy_n("6CHN", 4, sixChannels.begin() + 1080);
  const Folder folder;
  folder.Write("b/song.xm", xm);
  folder.Write("a.mod", mod);
  folder.Write("c.bin", sixChannels);   // any name: the content decides
  folder.Write("readme.txt", {'h', 'i'});
  folder.Write("a.xm.txt", std::vector<uint8_t>(2000, 'x'));
  const Folder empty;
  std::vector<std::string> problems;
  const std::string root = folder.path.string();
  EXPECT_EQ(ExpandFolders({"x.xm", root, empty.path.string()}, &problems),
            (std::vector<std::string>{"x.xm", root + "/a.mod", root + "/b/song.xm", root + "/c.bin"}));
  EXPECT_EQ(problems, (std::vector<std::string>{empty.path.string() + " holds no XM or MOD file"}));
}

}  // namespace
