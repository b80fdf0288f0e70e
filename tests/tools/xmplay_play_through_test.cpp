// The play-through's length from an order entry, on the test song: 45 entries of 5,292 frames.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "tools/xmplay/play_through.h"

namespace {

constexpr int64_t ENTRY_FRAMES = 4 * 3 * 441;  // 4 rows of 3 ticks of 441 frames

TEST(XmplayPlayThrough, FromAnyEntryToTheSongsEnd) {
  std::ifstream file(XM_TEST_SONG, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  const int64_t limit = 3600 * 44100;
  EXPECT_EQ(MeasurePlayThroughFrom(bytes, 0, limit), 45 * ENTRY_FRAMES);
  EXPECT_EQ(MeasurePlayThroughFrom(bytes, 40, limit), 5 * ENTRY_FRAMES);
  EXPECT_EQ(MeasurePlayThroughFrom(bytes, 44, limit), ENTRY_FRAMES);
  EXPECT_EQ(MeasurePlayThroughFrom(bytes, 40, 1000), 1000) << "the limit";
  EXPECT_EQ(MeasurePlayThroughFrom(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 17), 0, limit), -1);
}

}  // namespace
