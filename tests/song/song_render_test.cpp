// A full offline render of the song as the program plays it: from the start until
// 1508 ms after order 44 is reached. No clipped sample, loudness and peak within
// bounds, left and right balanced, orders in sequence, and the last chord faded out.
// The shape: a quiet break, levels that move, a breath before the last hit, and a last
// hit that stands out and then dies away steadily. The balance: weight below 60 Hz and
// a middle that leaves room, measured on the spectrum of the whole render.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "output/player.h"
#include "output/offline_render.h"
#include "tests/support/memory_song.h"
#include "xm_records.h"
#include "xmplayer/xmplayer.h"

using namespace xm;

namespace {

double Dbfs(double rms) { return 20.0 * std::log10(rms / 32768.0); }

constexpr int kLastOrder = 44;
constexpr int kThemeA[2] = {6, 13}, kThemeB[2] = {15, 22}, kBreak[2] = {23, 26};
constexpr int kBreathOrder = 43, kBreathFirstRow = 28;

// In place, radix 2; the size a power of two.
void Fft(std::vector<std::complex<double>>& x) {
  const size_t n = x.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (size_t length = 2; length <= n; length <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2.0 * M_PI / length);
    for (size_t start = 0; start < n; start += length) {
      std::complex<double> w = 1.0;
      for (size_t k = 0; k < length / 2; ++k, w *= step) {
        std::complex<double> a = x[start + k], b = x[start + k + length / 2] * w;
        x[start + k] = a + b;
        x[start + k + length / 2] = a - b;
      }
    }
  }
}

// The power spectrum of a mono signal, averaged over Hann-windowed blocks that overlap
// by half (Welch's method).
struct Spectrum {
  static constexpr size_t kSize = 8192;
  std::vector<double> power = std::vector<double>(kSize / 2 + 1, 0.0);
  // The share of the power between `fromHz` and `toHz`, in dB of the whole (DC left out).
  double BandDb(double fromHz, double toHz) const {
    double band = 0, whole = 0;
    for (size_t k = 1; k < power.size(); ++k) {
      double hz = k * 44100.0 / kSize;
      whole += power[k];
      if (hz >= fromHz && hz < toHz) band += power[k];
    }
    return 10.0 * std::log10(band / whole);
  }
};

Spectrum SpectrumOf(const std::vector<float>& mono) {
  Spectrum spectrum;
  std::vector<std::complex<double>> block(Spectrum::kSize);
  for (size_t start = 0; start + Spectrum::kSize <= mono.size(); start += Spectrum::kSize / 2) {
    for (size_t i = 0; i < Spectrum::kSize; ++i)
      block[i] = mono[start + i] * (0.5 - 0.5 * std::cos(2.0 * M_PI * i / Spectrum::kSize));
    Fft(block);
    for (size_t k = 0; k < spectrum.power.size(); ++k) spectrum.power[k] += std::norm(block[k]);
  }
  return spectrum;
}

// The level of a stretch of chunks from their summed squares and sample count.
struct Level {
  double sumSquares = 0;
  int64_t samples = 0;
  void Add(const Level& other) {
    sumSquares += other.sumSquares;
    samples += other.samples;
  }
  double Db() const { return Dbfs(std::sqrt(sumSquares / samples)); }
};

struct RenderFacts {
  bool started = false;
  std::vector<int> orders;  // order of each chunk's report
  std::vector<int> rows;    // row of each chunk's report
  std::vector<Level> chunkLevels;
  std::vector<int16_t> lastOrderPcm;  // from the chunk that first reports order 44 to the stop
  int64_t framesToLastOrder = -1;
  int64_t frames = 0;
  int32_t peak = 0;
  int64_t clipped = 0;
  double sumSquaresLeft = 0, sumSquaresRight = 0;
  double tailSumSquares = 0;  // the last 100 ms before the stop, both sides
  int64_t tailSamples = 0;
  std::vector<float> mono;  // the whole render, left and right averaged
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
    facts.rows.push_back(report.row);
    Level chunk;
    for (int16_t value : pcm) chunk.sumSquares += static_cast<double>(value) * value;
    chunk.samples = static_cast<int64_t>(pcm.size());
    facts.chunkLevels.push_back(chunk);
    for (size_t i = 0; i < pcm.size(); i += 2) {
      for (int side = 0; side < 2; ++side) {
        int32_t value = pcm[i + side];
        int32_t magnitude = value < 0 ? -value : value;
        if (magnitude > facts.peak) facts.peak = magnitude;
        if (value >= 32767 || value <= -32768) ++facts.clipped;
        (side == 0 ? facts.sumSquaresLeft : facts.sumSquaresRight) += static_cast<double>(value) * value;
      }
    }
    for (size_t i = 0; i < pcm.size(); i += 2) facts.mono.push_back(0.5f * (pcm[i] + pcm[i + 1]));
    facts.frames += chunkFrames;
    if (facts.framesToLastOrder < 0 && report.order == kLastOrder) facts.framesToLastOrder = facts.frames;
    if (facts.framesToLastOrder >= 0) {
      history.insert(history.end(), pcm.begin(), pcm.end());
      if (facts.frames >= facts.framesToLastOrder + holdFrames) break;
    }
  }
  OfflineStop(DefaultPlayer());
  facts.lastOrderPcm = history;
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

// The level of every order entry, from the chunks that report it (order 44 until the
// program stops).
std::vector<double> OrderLevels(const RenderFacts& facts) {
  std::vector<Level> levels(kLastOrder + 1);
  for (size_t chunk = 0; chunk < facts.orders.size(); ++chunk)
    levels[facts.orders[chunk]].Add(facts.chunkLevels[chunk]);
  std::vector<double> db;
  for (const Level& level : levels) db.push_back(level.samples ? level.Db() : -200.0);
  return db;
}

// The mean power of the orders of both themes, in dBFS.
double ThemesLevel(const std::vector<double>& db) {
  double power = 0;
  int orders = 0;
  for (const int* range : {kThemeA, kThemeB}) {
    for (int order = range[0]; order <= range[1]; ++order, ++orders) power += std::pow(10.0, db[order] / 10.0);
  }
  return 10.0 * std::log10(power / orders);
}

TEST_F(SongRender, BreakIsAtLeastSixDbBelowTheThemes) {
  std::vector<double> db = OrderLevels(*facts_);
  double themes = ThemesLevel(db);
  for (int order = kBreak[0]; order <= kBreak[1]; ++order)
    EXPECT_LE(db[order], themes - 6.0) << "order " << order << " against the themes' " << themes << " dBFS";
}

// A level that moves: at most half of the order entries lie within 1 dB of the median
// order level.
TEST_F(SongRender, AtMostHalfTheOrdersSitNearTheMedianLevel) {
  std::vector<double> db = OrderLevels(*facts_);
  std::vector<double> sorted = db;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  int near = 0;
  for (double level : db) near += std::fabs(level - median) <= 1.0;
  EXPECT_LE(2 * near, static_cast<int>(db.size())) << near << " orders within 1 dB of " << median << " dBFS";
}

// The bars before the breath: order 42 and order 43 up to the breath's first row.
Level BarsBeforeTheBreath(const RenderFacts& facts, Level* breath) {
  Level bars;
  for (size_t chunk = 0; chunk < facts.orders.size(); ++chunk) {
    int order = facts.orders[chunk], row = facts.rows[chunk];
    bool breathRow = order == kBreathOrder && row >= kBreathFirstRow;
    if (order == kBreathOrder - 1 || (order == kBreathOrder && !breathRow)) bars.Add(facts.chunkLevels[chunk]);
    if (breathRow && breath) breath->Add(facts.chunkLevels[chunk]);
  }
  return bars;
}

TEST_F(SongRender, TheBandHoldsItsBreathBeforeTheLastHit) {
  Level breath;
  Level bars = BarsBeforeTheBreath(*facts_, &breath);
  ASSERT_GT(breath.samples, 0);
  EXPECT_LE(breath.Db(), bars.Db() - 12.0) << "bars " << bars.Db() << " dBFS";
}

Level PcmLevel(const std::vector<int16_t>& pcm, size_t firstFrame, size_t frames) {
  Level level;
  for (size_t i = 2 * firstFrame; i < 2 * (firstFrame + frames) && i < pcm.size(); ++i, ++level.samples)
    level.sumSquares += static_cast<double>(pcm[i]) * pcm[i];
  return level;
}

// Over its first 400 ms the last hit is 2 to 3 dB louder than the bars before the breath.
TEST_F(SongRender, LastHitStandsTwoToThreeDbAboveTheBarsBefore) {
  double bars = BarsBeforeTheBreath(*facts_, nullptr).Db();
  double hit = PcmLevel(facts_->lastOrderPcm, 0, 400 * 44100 / 1000).Db();
  EXPECT_GE(hit - bars, 2.0) << "hit " << hit << " dBFS, bars " << bars << " dBFS";
  EXPECT_LE(hit - bars, 3.0) << "hit " << hit << " dBFS, bars " << bars << " dBFS";
}

// After its loudest 50 ms the last hit never grows by more than 1 dB from one 50 ms to
// the next, and from 1.3 s on it is silent (below -60 dBFS).
TEST_F(SongRender, LastHitDiesAwaySteadilyWithin1300Ms) {
  const size_t window = 2205;
  const std::vector<int16_t>& pcm = facts_->lastOrderPcm;
  std::vector<double> db;
  for (size_t frame = 0; frame + window <= 1300 * 44100 / 1000; frame += window)
    db.push_back(PcmLevel(pcm, frame, window).Db());
  size_t loudest = std::max_element(db.begin(), db.end()) - db.begin();
  for (size_t i = loudest + 1; i < db.size(); ++i)
    EXPECT_LE(db[i], db[i - 1] + 1.0) << "50 ms window " << i << " after " << db[i - 1] << " dBFS";
  const size_t from = 1300 * 44100 / 1000;
  ASSERT_GT(pcm.size() / 2, from);
  EXPECT_LT(PcmLevel(pcm, from, pcm.size() / 2 - from).Db(), -60.0);
}

// Weight below: at least -8 dB of the whole power lies below 60 Hz (kick and the bass's
// sub partial). Room in the middle: at most -11 dB of it lies between 1 and 4 kHz.
TEST_F(SongRender, PowerBelow60HzAndBetween1And4KHz) {
  Spectrum spectrum = SpectrumOf(facts_->mono);
  EXPECT_GE(spectrum.BandDb(0.0, 60.0), -8.0);
  EXPECT_LE(spectrum.BandDb(1000.0, 4000.0), -11.0);
}

}  // namespace
