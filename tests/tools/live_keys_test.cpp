// The live player's keys out of the bytes a terminal sends, as they arrive over time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/live_keys.h"

using namespace xm;

namespace {

struct Arrival {
  int64_t atMs;
  std::string bytes;
};

struct Case {
  const char* name;
  std::vector<Arrival> arrivals;
  std::vector<LiveKey> keys;
};

class LiveKeys : public testing::TestWithParam<Case> {};

TEST_P(LiveKeys, DecidesTheKeysInOrder) {
  const Case& c = GetParam();
  LiveKeyParser parser{};
  std::vector<LiveKey> keys;
  for (const Arrival& arrival : c.arrivals) {
    // One key poll: what arrived is read, then a pending ESC is judged.
    for (char byte : arrival.bytes) LiveKeyFeed(&parser, static_cast<uint8_t>(byte), arrival.atMs);
    LiveKeySettle(&parser, arrival.atMs);
    for (LiveKey key = LiveKeyTake(&parser); key != LiveKey::None; key = LiveKeyTake(&parser)) keys.push_back(key);
  }
  EXPECT_EQ(keys, c.keys);
}

const int64_t LATE = ESCAPE_WAIT_MS;

INSTANTIATE_TEST_SUITE_P(
    Bytes, LiveKeys,
    testing::Values(
        Case{"letters", {{0, "qQ np"}, {5, "xzNP"}},
             {LiveKey::Quit, LiveKey::Quit, LiveKey::Pause, LiveKey::Next, LiveKey::Previous, LiveKey::Next,
              LiveKey::Previous}},
        Case{"view keys", {{0, "+=-sS,.iIhH?<>09"}},
             {LiveKey::GainUp, LiveKey::GainUp, LiveKey::GainDown, LiveKey::Solo, LiveKey::Solo, LiveKey::SeekBack,
              LiveKey::SeekForward, LiveKey::Info, LiveKey::Info, LiveKey::Help, LiveKey::Help, LiveKey::Help,
              LiveKey::ChannelsLeft, LiveKey::ChannelsRight, LiveKey::Digit0, LiveKey::Digit9}},
        Case{"arrows", {{0, "\x1b[C\x1b[D\x1bOC\x1bOD"}},
             {LiveKey::Right, LiveKey::Left, LiveKey::Right, LiveKey::Left}},
        // An arrow's bytes may come in two reads, within the wait.
        Case{"arrow split over reads", {{0, "\x1b"}, {LATE - 1, "[C"}}, {LiveKey::Right}},
        Case{"bare escape after the wait", {{0, "\x1b"}, {LATE - 1, ""}, {LATE, ""}}, {LiveKey::Escape}},
        Case{"late bytes are keys of their own", {{0, "\x1b"}, {LATE + 5, "[Cq"}}, {LiveKey::Escape, LiveKey::Quit}},
        Case{"escape escape", {{0, "\x1b\x1b"}, {LATE, ""}}, {LiveKey::Escape, LiveKey::Escape}},
        // Shift and Ctrl arrows, function keys, Alt with a letter: none of the player's keys.
        Case{"other sequences", {{0, "\x1b[1;2C\x1b[15~\x1bq\x1bOP"}, {LATE, ""}}, {}}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name = info.param.name;
      for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST(LiveKeysQueue, KeepsTheFirstKeysWhenFlooded) {
  LiveKeyParser parser{};
  for (int i = 0; i < LIVE_KEY_QUEUE + 5; ++i) LiveKeyFeed(&parser, i == 0 ? 'q' : ' ', 0);
  EXPECT_EQ(LiveKeyTake(&parser), LiveKey::Quit);
  int taken = 1;
  while (LiveKeyTake(&parser) != LiveKey::None) ++taken;
  EXPECT_EQ(taken, LIVE_KEY_QUEUE);
}

}  // namespace
