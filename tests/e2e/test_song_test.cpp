// The songs of the program's test builds: the committed files are what the generator makes,
// the broken one fails to load, and the test song is what the end-to-end runs count on:
// 45 order entries, a sound in every one of them, order 44 heard within a few seconds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "output/player.h"
#include "output/offline_render.h"
#include "tests/support/memory_song.h"
#include "xm_records.h"
#include "xmplayer/xmplayer.h"

using namespace xm;

namespace {

void ExpectSameBytes(const char* committedPath, const char* generatedPath) {
  std::vector<uint8_t> committed = ReadFileBytes(committedPath);
  std::vector<uint8_t> generated = ReadFileBytes(generatedPath);
  ASSERT_FALSE(committed.empty()) << committedPath;
  ASSERT_FALSE(generated.empty()) << generatedPath;
  EXPECT_TRUE(committed == generated) << committedPath << " differs from the generator's output " << generatedPath
                                      << "; regenerate it: cmake --build --preset release --target test_song_update";
}

TEST(TestSong, CommittedFilesEqualTheGeneratorsOutput) {
  ExpectSameBytes(XM_TEST_SONG, XM_GENERATED_TEST_SONG);
  ExpectSameBytes(XM_BROKEN_SONG, XM_GENERATED_BROKEN_SONG);
}

TEST(TestSong, TheBrokenSongFailsToLoad) {
  std::vector<uint8_t> bytes = ReadFileBytes(XM_BROKEN_SONG);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(LoadXmBytes(bytes), nullptr);
}

TEST(TestSong, EveryOrderSoundsAndOrder44ComesWithinSeconds) {
  Module* module = LoadXmBytes(ReadFileBytes(XM_TEST_SONG));
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->songLength, 45);
  ASSERT_TRUE(OfflineStart(DefaultPlayer(), module));

  const int32_t chunkFrames = OfflineChunkFrames(DefaultPlayer());
  std::vector<int16_t> pcm(static_cast<size_t>(chunkFrames) * 2);
  int peak[256] = {};
  int64_t firstChunkOf44 = -1;
  // Up to the song's first return to order 0.
  bool left0 = false;
  for (int64_t chunk = 0; chunk < 1000; ++chunk) {
    PositionReport report{};
    ASSERT_TRUE(OfflineNextChunk(DefaultPlayer(), pcm.data(), &report));
    if (report.order != 0) left0 = true;
    if (left0 && report.order == 0) break;
    if (report.order == 44 && firstChunkOf44 < 0) firstChunkOf44 = chunk;
    for (int16_t sample : pcm) {
      int magnitude = std::abs(static_cast<int>(sample));
      if (magnitude > peak[report.order]) peak[report.order] = magnitude;
    }
  }
  OfflineStop(DefaultPlayer());
  XmFreeModule(module);

  // Each chunk's level is booked to the order named at its end: clearly audible everywhere.
  for (int order = 0; order < 45; ++order) EXPECT_GT(peak[order], 2000) << "order " << order;
  ASSERT_GE(firstChunkOf44, 0) << "order 44 never came";
  const double seconds = static_cast<double>(firstChunkOf44 * chunkFrames) / 44100.0;
  EXPECT_GT(seconds, 2.5) << "order 44 should come after the prefilled ring, from the feeder";
  EXPECT_LT(seconds, 8.0);
}

}  // namespace
