// What a song holds, and starting it at an entry of its order table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "tools/xmwriter/xm_writer.h"
#include "xmplayer/xmplayer.h"

namespace {

constexpr int CHUNK_SAMPLES = 884 * 2;
constexpr uint16_t CHANNELS = 3;
constexpr uint16_t ROWS = 16;

XmwSample LoopedWave(int cycle, bool square) {
  XmwSample sample;
  sample.sixteenBit = true;
  for (int i = 0; i < 4 * cycle; ++i) {
    const int phase = i % cycle;
    sample.data.push_back(static_cast<int16_t>(square ? (phase < cycle / 3 ? 9000 : -9000) : phase * 18000 / cycle - 9000));
  }
  sample.loop = XMW_LOOP_FORWARD;
  sample.loopLength = static_cast<uint32_t>(sample.data.size());
  return sample;
}

// Four patterns, each of which sets on its first row everything that sounds: speed, note,
// instrument, volume and panning on every channel, so no entry hears anything of the ones
// before it. `firstEntry` cuts the order table to begin there.
XmwSong SelfContainedSong(int firstEntry) {
  XmwSong song;
  song.channels = CHANNELS;
  for (int wave = 0; wave < 2; ++wave) {
    XmwInstrument instrument;
    instrument.samples.push_back(LoopedWave(wave == 0 ? 64 : 48, wave == 1));
    song.instruments.push_back(instrument);
  }
  for (int p = 0; p < 4; ++p) {
    XmwPattern pattern;
    pattern.rows = ROWS;
    for (int c = 0; c < CHANNELS; ++c) {
      XmwCell& cell = XmwCellAt(pattern, CHANNELS, 0, c);
      cell.note = static_cast<uint8_t>(37 + 5 * p + 4 * c);
      cell.instrument = static_cast<uint8_t>(1 + (p + c) % 2);
      cell.volume = static_cast<uint8_t>(0x10 + 16 + 10 * p + 5 * c);
      cell.effect = 8;  // panning
      cell.param = static_cast<uint8_t>(40 + 60 * c + 10 * p);
    }
    XmwCellAt(pattern, CHANNELS, 1, 0) = XmwCell{0, 0, 0, 15, static_cast<uint8_t>(3 + p)};  // speed
    XmwCellAt(pattern, CHANNELS, 8, 1) = XmwCell{static_cast<uint8_t>(50 + p), 0, 0, 0, 0};
    song.patterns.push_back(pattern);
  }
  const std::vector<uint8_t> orders = {2, 0, 3, 1, 2};
  song.orders.assign(orders.begin() + firstEntry, orders.end());
  return song;
}

XmModule* Load(const std::vector<uint8_t>& bytes) {
  return XmLoadModuleFromMemory(bytes.data(), bytes.size(), nullptr, nullptr);
}

struct Render {
  std::vector<int16_t> pcm;
  std::vector<XmPositionReport> reports;
  int64_t playThroughEnd = -1;
};

Render RenderFrom(const XmwSong& song, int32_t order, int chunks) {
  Render render;
  const std::vector<uint8_t> bytes = WriteXm(song);
  XmModule* module = Load(bytes);
  XmPlayer* player = XmPlayerCreate(XM_DEVICE_NONE);
  if (!module || !player || (XmPlayerStartAt(player, module, order) != XM_OK)) {
    ADD_FAILURE() << "no offline start at " << order;
  } else {
    std::vector<int16_t> chunk(CHUNK_SAMPLES);
    XmPositionReport report;
    XM_INIT_RECORD(report);
    for (int k = 0; k < chunks && (XmPlayerRenderChunk(player, chunk.data(), XmPlayerChunkFrames(nullptr), &report) == XM_OK); ++k) {
      render.pcm.insert(render.pcm.end(), chunk.begin(), chunk.end());
      render.reports.push_back(report);
    }
    render.playThroughEnd = XmPlayerPlayThroughEnd(player);
  }
  XmPlayerDestroy(player);
  XmFreeModule(module);
  return render;
}

TEST(ModuleInfo, DescribesTheSongAsItsFileStatesIt) {
  XmwSong song = SelfContainedSong(0);
  song.name = "Twenty-byte name!!!!";  // exactly 20: no zero stored after it
  song.tracker = "trk  ";
  song.restartPosition = 3;
  song.flags = 0;
  song.speed = 5;
  song.bpm = 140;
  song.patternCountOverride = 5;  // the header says five; the file holds four
  const std::vector<uint8_t> bytes = WriteXm(song);
  XmModule* module = Load(bytes);
  ASSERT_NE(module, nullptr);

  XmModuleInfo info;
  XM_INIT_RECORD(info);
  std::memset(&info, 0x55, sizeof info);
  ASSERT_TRUE(XmGetModuleInfo(module, &info));
  // The names as stored (the writer pads with blanks), each with a zero after its 20 bytes.
  EXPECT_EQ(std::memcmp(info.name, "Twenty-byte name!!!!", 21), 0);
  EXPECT_EQ(std::memcmp(info.trackerName, bytes.data() + 38, 20), 0);
  EXPECT_EQ(std::memcmp(info.trackerName, "trk  ", 5), 0);
  EXPECT_EQ(info.trackerName[20], '\0');
  EXPECT_EQ(info.channels, CHANNELS);
  EXPECT_EQ(info.patterns, 5);
  EXPECT_EQ(info.instruments, 2);
  EXPECT_EQ(info.orders, 5);
  EXPECT_EQ(info.restartOrder, 3);
  EXPECT_FALSE(info.linearFrequencies);
  EXPECT_EQ(info.speed, 5);
  EXPECT_EQ(info.bpm, 140);

  XmModuleInfo untouched;
  XM_INIT_RECORD(untouched);
  untouched.channels = 77;
  EXPECT_FALSE(XmGetModuleInfo(nullptr, &untouched));
  EXPECT_EQ(untouched.channels, 77);
  EXPECT_FALSE(XmGetModuleInfo(module, nullptr));
  XmFreeModule(module);
}

// Each entry renders as the song that begins there: the same sound, rows, time and frames,
// the order counted from the entry, and the play-through ending where that song's ends.
// (After that end the two go on to different restart entries.)
TEST(StartAt, AnEntryRendersAsTheSongWhoseOrderTableBeginsThere) {
  const int chunks = 400;  // renders run a ring ahead: the whole song's end is seen
  for (int entry = 0; entry < 5; ++entry) {
    SCOPED_TRACE(entry);
    const Render started = RenderFrom(SelfContainedSong(0), entry, chunks);
    const Render cut = RenderFrom(SelfContainedSong(entry), 0, chunks);
    ASSERT_EQ(started.reports.size(), static_cast<size_t>(chunks));
    ASSERT_EQ(cut.reports.size(), static_cast<size_t>(chunks));
    ASSERT_GT(cut.playThroughEnd, 0);
    EXPECT_EQ(started.playThroughEnd, cut.playThroughEnd);
    const size_t frames = static_cast<size_t>(std::min<int64_t>(cut.playThroughEnd, int64_t{chunks} * 884));
    EXPECT_TRUE(std::equal(cut.pcm.begin(), cut.pcm.begin() + frames * 2, started.pcm.begin()));
    for (size_t k = 0; (k + 1) * 884 <= frames; ++k) {
      EXPECT_EQ(started.reports[k].order, cut.reports[k].order + entry) << k;
      EXPECT_EQ(started.reports[k].row, cut.reports[k].row) << k;
      EXPECT_EQ(started.reports[k].timeMs, cut.reports[k].timeMs) << k;
      EXPECT_EQ(started.reports[k].frame, cut.reports[k].frame) << k;
    }
    EXPECT_EQ(started.reports[0].order, entry);
    // Measured ahead of time from the entry, the same end.
    const std::vector<uint8_t> bytes = WriteXm(SelfContainedSong(0));
    XmModule* module = Load(bytes);
    EXPECT_EQ(XmMeasurePlayThroughFrom(module, entry, int64_t{chunks} * 884), cut.playThroughEnd);
    XmFreeModule(module);
  }
  // The entries differ: the comparison above is not one of silences.
  EXPECT_FALSE(RenderFrom(SelfContainedSong(0), 1, 10).pcm == RenderFrom(SelfContainedSong(0), 2, 10).pcm);
}

TEST(StartAt, EntryZeroIsAPlainStart) {
  const std::vector<uint8_t> bytes = WriteXm(SelfContainedSong(0));
  const Render atZero = RenderFrom(SelfContainedSong(0), 0, 120);
  XmModule* module = Load(bytes);
  XmPlayer* player = XmPlayerCreate(XM_DEVICE_NONE);
  ASSERT_EQ(XmPlayerStart(player, module), XM_OK);
  std::vector<int16_t> pcm;
  std::vector<int16_t> chunk(CHUNK_SAMPLES);
  for (int k = 0; k < 120 && (XmPlayerRenderChunk(player, chunk.data(), XmPlayerChunkFrames(nullptr), nullptr) == XM_OK); ++k) {
    pcm.insert(pcm.end(), chunk.begin(), chunk.end());
  }
  EXPECT_TRUE(pcm == atZero.pcm);
  XmPlayerDestroy(player);
  XmFreeModule(module);
}

// An entry outside the song is refused and changes nothing: what played plays on.
TEST(StartAt, EntriesOutsideTheSongAreRefused) {
  const std::vector<uint8_t> bytes = WriteXm(SelfContainedSong(0));
  XmModule* module = Load(bytes);
  XmPlayer* player = XmPlayerCreate(XM_DEVICE_NONE);
  ASSERT_NE(module, nullptr);
  EXPECT_NE(XmPlayerStartAt(nullptr, module, 0), XM_OK);
  EXPECT_NE(XmPlayerStartAt(player, nullptr, 0), XM_OK);
  ASSERT_EQ(XmPlayerStartAt(player, module, 4), XM_OK);
  for (const int32_t order : {-1, 5, 255, 256}) {
    SCOPED_TRACE(order);
    EXPECT_EQ(XmMeasurePlayThroughFrom(module, order, 1000), -1);
    EXPECT_NE(XmPlayerStartAt(player, module, order), XM_OK);
    XmPositionReport report;
    XM_INIT_RECORD(report);
    EXPECT_EQ(XmPlayerRenderChunk(player, nullptr, 0, &report), XM_OK);
    EXPECT_EQ(report.order, 4);
  }
  XmPlayerDestroy(player);
  XmFreeModule(module);
}

}  // namespace
