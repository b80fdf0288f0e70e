// The song read as a score, from the committed file: few literal repeats, a theme A
// lead that moves by step and falls between the beats of the bass and the arp, a
// reprise that brings new music rather than the themes again, and A minor found as the
// home key when the drums are left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

#include "tests/support/memory_song.h"
#include "xm_records.h"
#include "xmplayer/xmplayer.h"

using namespace xm;

namespace {

constexpr int kBassChannel = 4, kLeadChannel = 5, kArpChannel = 8;
constexpr int kThemeAFirstOrder = 6, kThemeALastOrder = 13;
constexpr int kThemesLastOrder = 22;  // theme A, the turn and theme B
constexpr int kRepriseFirstOrder = 29, kRepriseLastOrder = 42;
constexpr uint8_t kKeyOff = 255;

bool IsNote(uint8_t note) { return note >= 1 && note <= 96; }

class SongScore : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bytes_ = new std::vector<uint8_t>(ReadFileBytes(XM_COMMITTED_SONG));
    module_ = LoadXmBytes(*bytes_);
  }
  static void TearDownTestSuite() {
    if (module_) XmFreeModule(module_);
    delete bytes_;
    module_ = nullptr;
    bytes_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(module_, nullptr); }
  static const NoteCell& Cell(int order, int row, int channel) {
    const Pattern& pattern = module_->patterns[module_->orderTable[order]];
    return pattern.cells[row * module_->channelCount + channel];
  }
  static int Rows(int order) { return module_->patterns[module_->orderTable[order]].rows; }
  static std::vector<uint8_t>* bytes_;
  static Module* module_;
};

std::vector<uint8_t>* SongScore::bytes_ = nullptr;
Module* SongScore::module_ = nullptr;

bool SamePattern(const Pattern& a, const Pattern& b, int channels) {
  if (a.rows != b.rows) return false;
  for (int i = 0; i < a.rows * channels; ++i) {
    const NoteCell &x = a.cells[i], &y = b.cells[i];
    if (x.note != y.note || x.instrument != y.instrument || x.volume != y.volume || x.effect != y.effect ||
        x.param != y.param)
      return false;
  }
  return true;
}

// An order entry repeats literally when an earlier entry plays the same pattern or one
// with the same cells.
TEST_F(SongScore, AtMostFiveOrdersReplayAnotherOrdersPattern) {
  int repeats = 0;
  for (int order = 1; order < module_->songLength; ++order) {
    const Pattern& pattern = module_->patterns[module_->orderTable[order]];
    for (int earlier = 0; earlier < order; ++earlier) {
      if (module_->orderTable[earlier] == module_->orderTable[order] ||
          SamePattern(module_->patterns[module_->orderTable[earlier]], pattern, module_->channelCount)) {
        ++repeats;
        break;
      }
    }
  }
  EXPECT_LE(repeats, 5);
}

// A melody rather than broken chords: at least half of the steps from note to note are a
// whole tone or less, and at least a third of the notes start where neither the bass nor
// the arp starts one.
TEST_F(SongScore, ThemeALeadMovesByStepBetweenTheBassAndArpOnsets) {
  std::vector<int> notes;
  int onsets = 0, onsetsBetween = 0;
  for (int order = kThemeAFirstOrder; order <= kThemeALastOrder; ++order) {
    for (int row = 0; row < Rows(order); ++row) {
      uint8_t note = Cell(order, row, kLeadChannel).note;
      if (!IsNote(note)) continue;
      notes.push_back(note);
      ++onsets;
      if (!IsNote(Cell(order, row, kBassChannel).note) && !IsNote(Cell(order, row, kArpChannel).note)) ++onsetsBetween;
    }
  }
  ASSERT_GE(notes.size(), 32u);
  int steps = 0;
  for (size_t i = 1; i < notes.size(); ++i) steps += std::abs(notes[i] - notes[i - 1]) <= 2;
  EXPECT_GE(2 * steps, static_cast<int>(notes.size()) - 1) << steps << " steps in " << notes.size() - 1;
  EXPECT_GE(3 * onsetsBetween, onsets) << onsetsBetween << " of " << onsets << " onsets between";
}

// The notes an order entry starts, as (row, note) pairs over all channels (drums
// included, at the pitch they play).
std::set<std::pair<int, int>> NoteCells(const Module& module, int order) {
  const Pattern& pattern = module.patterns[module.orderTable[order]];
  std::set<std::pair<int, int>> cells;
  for (int row = 0; row < pattern.rows; ++row) {
    for (int c = 0; c < module.channelCount; ++c) {
      uint8_t note = pattern.cells[row * module.channelCount + c].note;
      if (IsNote(note)) cells.insert({row, note});
    }
  }
  return cells;
}

double Jaccard(const std::set<std::pair<int, int>>& a, const std::set<std::pair<int, int>>& b) {
  std::vector<std::pair<int, int>> common;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(common));
  size_t either = a.size() + b.size() - common.size();
  return either ? static_cast<double>(common.size()) / either : 1.0;
}

// A reprise order's newness is 1 minus its best Jaccard similarity, in (row, note)
// cells, with any order of the themes. The reprise brings new music on average (mean
// newness at least 0.5) and recalls a theme closely in at most 3 of its orders (newness
// below 0.25).
TEST_F(SongScore, RepriseIsNewAgainstTheThemes) {
  std::vector<std::set<std::pair<int, int>>> themes;
  for (int order = kThemeAFirstOrder; order <= kThemesLastOrder; ++order) themes.push_back(NoteCells(*module_, order));
  double sum = 0;
  int close = 0;
  for (int order = kRepriseFirstOrder; order <= kRepriseLastOrder; ++order) {
    std::set<std::pair<int, int>> cells = NoteCells(*module_, order);
    ASSERT_FALSE(cells.empty()) << "order " << order;
    double best = 0;
    for (const auto& theme : themes) best = std::max(best, Jaccard(cells, theme));
    sum += 1.0 - best;
    close += 1.0 - best < 0.25;
  }
  const int orders = kRepriseLastOrder - kRepriseFirstOrder + 1;
  EXPECT_GE(sum / orders, 0.5);
  EXPECT_LE(close, 3);
}

// Every pitched note counts for the rows it holds until the next note or key-off on its
// channel (arpeggio chords share them out); the drums (kick to tom, and the sweep) are
// left out. The profile that fits best, among the 24 major and minor keys, is A minor's.
TEST_F(SongScore, HomeKeyWithoutTheDrumsIsAMinor) {
  static const std::set<int> kUnpitched = {1, 2, 3, 4, 5, 6, 7, 13};
  static const double kMajor[12] = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
  static const double kMinor[12] = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17};
  const int channels = module_->channelCount;
  std::vector<int> instrument(channels, 0), note(channels, 0), arpX(channels, 0), arpY(channels, 0);
  double weight[12] = {};
  for (int order = 0; order < module_->songLength; ++order) {
    for (int row = 0; row < Rows(order); ++row) {
      for (int c = 0; c < channels; ++c) {
        const NoteCell& cell = Cell(order, row, c);
        if (cell.instrument) instrument[c] = cell.instrument;
        if (cell.note == kKeyOff) note[c] = 0;
        if (IsNote(cell.note)) note[c] = instrument[c] && !kUnpitched.count(instrument[c]) ? cell.note : 0;
        arpX[c] = cell.effect == 0 ? cell.param >> 4 : 0;
        arpY[c] = cell.effect == 0 ? cell.param & 15 : 0;
      }
      for (int c = 0; c < channels; ++c) {
        if (!note[c]) continue;
        int tones[3] = {note[c], note[c] + arpX[c], note[c] + arpY[c]};
        int count = 1 + (arpX[c] != 0) + (arpY[c] != 0);
        weight[(tones[0] - 1) % 12] += 1.0 / count;
        if (arpX[c]) weight[(tones[1] - 1) % 12] += 1.0 / count;
        if (arpY[c]) weight[(tones[2] - 1) % 12] += 1.0 / count;
      }
    }
  }
  auto correlation = [&](const double* profile, int tonic) {
    double meanW = 0, meanP = 0;
    for (int i = 0; i < 12; ++i) meanW += weight[i] / 12, meanP += profile[i] / 12;
    double sum = 0, sumW = 0, sumP = 0;
    for (int i = 0; i < 12; ++i) {
      double w = weight[i] - meanW, p = profile[(i - tonic + 12) % 12] - meanP;
      sum += w * p, sumW += w * w, sumP += p * p;
    }
    return sum / std::sqrt(sumW * sumP);
  };
  const int kA = 9;
  double aMinor = correlation(kMinor, kA);
  for (int tonic = 0; tonic < 12; ++tonic) {
    EXPECT_LT(correlation(kMajor, tonic), aMinor) << "major key on pitch class " << tonic;
    if (tonic != kA) {
      EXPECT_LT(correlation(kMinor, tonic), aMinor) << "minor key on pitch class " << tonic;
    }
  }
}

}  // namespace
