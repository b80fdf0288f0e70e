// A bare Escape against the sequences of other keys, as bytes arrive over time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/escape_keys.h"

using namespace xm;

namespace {

// One read of the terminal, as it is fed: every byte carries the same millisecond time stamp
// `atMs`.
struct Arrival {
  int64_t atMs;
  std::string bytes;
};

// One scenario: its reads in order, a last settle time after all of them, and the number of bare
// Escapes the parser must report in total.
struct Case {
  const char* name;
  std::vector<Arrival> arrivals;
  int64_t settleAtMs;
  uint32_t bareEscapes;
};

class EscapeKeys : public testing::TestWithParam<Case> {};

TEST_P(EscapeKeys, CountsOnlyBareEscapes) {
  const Case& c = GetParam();
  EscapeParser parser{};
  // Each arrival is one poll. The bytes are fed with their time, then the parser settles at that
  // same time, so an ESC that ends a read stays undecided until a later settle.
  for (const Arrival& arrival : c.arrivals) {
    // One key poll: what arrived is read, then a pending ESC is judged.
    for (char byte : arrival.bytes) EscapeParserFeed(&parser, static_cast<uint8_t>(byte), arrival.atMs);
    EscapeParserSettle(&parser, arrival.atMs);
  }
  // The last settle lets a pending ESC time out. With the ESC at 0 ms, settling at 30 ms counts it
  // and settling at 29 ms leaves it undecided, with a count of 0.
  EscapeParserSettle(&parser, c.settleAtMs);
  EXPECT_EQ(EscapeParserTake(&parser), c.bareEscapes);
  // Take must also clear the count, so a second Take straight after gives 0.
  EXPECT_EQ(EscapeParserTake(&parser), 0u) << "counted again after it was taken";
}

// Sequences split across reads or stalled inside their parameters count as no Escape. A byte 40 ms
// late leaves the ESC bare. ESC ESC reports the first ESC even when settled only 10 ms later.
INSTANTIATE_TEST_SUITE_P(
    Keys, EscapeKeys,
    testing::Values(
        Case{"BareEscape", {{0, "\x1b"}}, 30, 1},
        Case{"BareEscapeUndecidedBefore30Ms", {{0, "\x1b"}}, 29, 0},
        Case{"ArrowUp", {{0, "\x1b[A"}}, 100, 0},
        Case{"ArrowKeysInApplicationMode", {{0, "\x1bOA\x1bOD"}}, 100, 0},
        Case{"F1", {{0, "\x1bOP"}}, 100, 0},
        Case{"F5WithParameters", {{0, "\x1b[15~"}}, 100, 0},
        Case{"ShiftRight", {{0, "\x1b[1;2C"}}, 100, 0},
        Case{"SequenceSplitAcrossReads", {{0, "\x1b"}, {5, "[A"}}, 100, 0},
        Case{"SequenceStalledInsideItsParameters", {{0, "\x1b[1"}, {200, "5~"}}, 300, 0},
        Case{"ByteTooLateToBelongToTheEscape", {{0, "\x1b"}, {40, "A"}}, 100, 1},
        Case{"EscapeEscapeCountsTheFirstAndStartsOver", {{0, "\x1b\x1b"}}, 10, 1},
        Case{"EscapeEscapeBothBare", {{0, "\x1b\x1b"}}, 100, 2},
        Case{"EscapeThenAltArrow", {{0, "\x1b\x1b[A"}}, 100, 1},
        Case{"AltWithALetter", {{0, "\x1bx"}}, 100, 0},
        Case{"PlainKeys", {{0, "q \r\n"}}, 100, 0},
        Case{"TwoPressesBetweenQueries", {{0, "\x1b"}, {50, "\x1b"}}, 100, 2},
        Case{"EscapeAfterASequence", {{0, "\x1b[B"}, {50, "\x1b"}}, 100, 1}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
