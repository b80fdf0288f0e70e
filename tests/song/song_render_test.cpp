// A full offline render of the song as the program plays it: from the start until
// 1508 ms after order 44 is reached. No clipped sample, loudness and peak within
// bounds, left and right balanced, orders in sequence, and the last chord faded out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "output/player.h"
#include "output/offline_render.h"
#include "tests/support/memory_song.h"
#include "xm_records.h"
#include "xmplayer/xmplayer.h"

using namespace xm;

namespace {

double Dbfs(double rms) { return 20.0 * std::log10(rms / 32768.0); }

struct RenderFacts {
  bool started = false;
  std::vector<int> orders;  // order of each chunk's report
  int64_t framesToLastOrder = -1;
  int64_t frames = 0;
  int32_t peak = 0;
  int64_t clipped = 0;
  double sumSquaresLeft = 0, sumSquaresRight = 0;
  double tailSumSquares = 0;  // the last 100 ms before the stop, both sides
  int64_t tailSamples = 0;
};

RenderFacts RenderSong(Module* module) {
  RenderFacts facts;
  facts.started = OfflineStart(DefaultPlayer(), module);
  if (!facts.started) return facts;
  const int32_t chunkFrames = OfflineChunkFrames(DefaultPlayer());
  std::vector<int16_t> pcm(static_cast<size_t>(chunkFrames) * 2);
  const int64_t holdFrames = 1508 * 44100 / 1000;
  const int64_t tailFrames = 4410;
  const int64_t limitFrames = int64_t{300} * 44100;
  std::vector<int16_t> history;
  while (facts.frames < limitFrames) {
    PositionReport report{};
    OfflineNextChunk(DefaultPlayer(), pcm.data(), &report);
    facts.orders.push_back(report.order);
    for (size_t i = 0; i < pcm.size(); i += 2) {
      for (int side = 0; side < 2; ++side) {
        int32_t value = pcm[i + side];
        int32_t magnitude = value < 0 ? -value : value;
        if (magnitude > facts.peak) facts.peak = magnitude;
        if (value >= 32767 || value <= -32768) ++facts.clipped;
        (side == 0 ? facts.sumSquaresLeft : facts.sumSquaresRight) += static_cast<double>(value) * value;
      }
    }
    facts.frames += chunkFrames;
    if (facts.framesToLastOrder < 0 && report.order == 44) facts.framesToLastOrder = facts.frames;
    if (facts.framesToLastOrder >= 0) {
      history.insert(history.end(), pcm.begin(), pcm.end());
      if (facts.frames >= facts.framesToLastOrder + holdFrames) break;
    }
  }
  OfflineStop(DefaultPlayer());
  for (int64_t i = static_cast<int64_t>(history.size()) - 2 * tailFrames; i < static_cast<int64_t>(history.size());
       ++i) {
    if (i < 0) continue;
    facts.tailSumSquares += static_cast<double>(history[i]) * history[i];
    ++facts.tailSamples;
  }
  return facts;
}

class SongRender : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bytes_ = new std::vector<uint8_t>(ReadFileBytes(XM_COMMITTED_SONG));
    module_ = LoadXmBytes(*bytes_);
    if (module_) facts_ = new RenderFacts(RenderSong(module_));
  }
  static void TearDownTestSuite() {
    if (module_) XmFreeModule(module_);
    delete facts_;
    delete bytes_;
    module_ = nullptr;
    facts_ = nullptr;
    bytes_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(module_, nullptr);
    ASSERT_NE(facts_, nullptr);
    ASSERT_TRUE(facts_->started);
    ASSERT_GT(facts_->framesToLastOrder, 0) << "order 44 never reached";
  }
  static std::vector<uint8_t>* bytes_;
  static Module* module_;
  static RenderFacts* facts_;
};

std::vector<uint8_t>* SongRender::bytes_ = nullptr;
Module* SongRender::module_ = nullptr;
RenderFacts* SongRender::facts_ = nullptr;

TEST_F(SongRender, OrdersPlayInSequenceUpToTheLast) {
  int previous = 0;
  for (size_t chunk = 0; chunk < facts_->orders.size(); ++chunk) {
    int order = facts_->orders[chunk];
    ASSERT_TRUE(order == previous || order == previous + 1)
        << "chunk " << chunk << " reports order " << order << " after " << previous;
    previous = order;
  }
  EXPECT_EQ(previous, 44);
}

TEST_F(SongRender, LastOrderIsReachedWithinThePlayingTime) {
  double seconds = facts_->framesToLastOrder / 44100.0;
  EXPECT_GE(seconds, 150.0);
  EXPECT_LE(seconds, 240.0);
}

TEST_F(SongRender, NothingClipsAndThePeakStaysBelowMinusOneDbfs) {
  EXPECT_EQ(facts_->clipped, 0);
  EXPECT_LT(Dbfs(facts_->peak), -1.0) << "peak " << facts_->peak;
}

TEST_F(SongRender, LoudnessIsComfortableAndBalanced) {
  double left = Dbfs(std::sqrt(facts_->sumSquaresLeft / facts_->frames));
  double right = Dbfs(std::sqrt(facts_->sumSquaresRight / facts_->frames));
  double both = Dbfs(std::sqrt((facts_->sumSquaresLeft + facts_->sumSquaresRight) / (2.0 * facts_->frames)));
  EXPECT_GE(both, -18.0);
  EXPECT_LE(both, -14.0);
  EXPECT_LT(std::fabs(left - right), 1.0) << "left " << left << " dBFS, right " << right << " dBFS";
}

TEST_F(SongRender, LastChordHasDecayedWhenTheProgramStops) {
  ASSERT_GT(facts_->tailSamples, 0);
  EXPECT_LT(Dbfs(std::sqrt(facts_->tailSumSquares / facts_->tailSamples)), -40.0);
}

}  // namespace
