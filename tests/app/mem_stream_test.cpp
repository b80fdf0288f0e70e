// The embedded song and the five callbacks that serve it.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "app/embedded_song.h"
#include "app/mem_stream.h"
#include "loader/stream.h"
#include "tests/support/memory_song.h"

using namespace xm;

namespace {

// As at process start: every field zero.
void ResetMemStream() { memStream = MemStream{}; }

// Compares the sizes first, so `memcmp` never reads past either buffer.
TEST(EmbeddedSong, HoldsTheSongFileByteForByte) {
  const std::vector<uint8_t> file = ReadFileBytes(XM_EMBEDDED_SONG_PATH);
  ASSERT_FALSE(file.empty()) << "cannot read " << XM_EMBEDDED_SONG_PATH;
  ASSERT_EQ(embeddedModuleSize, static_cast<int32_t>(file.size()));
  EXPECT_EQ(std::memcmp(embeddedModule, file.data(), file.size()), 0);
}

// Goes through the process-wide callback table. The leftover position 17 shows why the explicit
// seek to 0 is needed: MemOpen does not rewind. The buffer is 100 bytes larger and filled with
// 0xEE to show the read stops at the song's end.
TEST(EmbeddedSong, ReadsWholeThroughTheStreamLayer) {
  const std::vector<uint8_t> file = ReadFileBytes(XM_EMBEDDED_SONG_PATH);
  ResetMemStream();
  memStream.position = 17;  // left over from an earlier load
  XmSetStreamCallbacks(MemOpen, MemClose, MemRead, MemSeek, MemTell);
  StreamHandle* stream = StreamOpen(ProcessStreamCallbacks(), nullptr);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->userHandle, &memStream);
  StreamSeek(stream, 0, 0);
  std::vector<uint8_t> bytes(file.size() + 100, 0xEE);
  EXPECT_EQ(StreamRead(bytes.data(), static_cast<int32_t>(bytes.size()), stream), embeddedModuleSize);
  EXPECT_EQ(StreamTell(stream), embeddedModuleSize);
  StreamClose(stream);
  EXPECT_TRUE(std::equal(file.begin(), file.end(), bytes.begin()));
  EXPECT_EQ(bytes[file.size()], 0xEE) << "wrote past what it read";
  // Clears the table, so no later test inherits the memory-stream callbacks.
  XmSetStreamCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
}

// MemOpen ignores its argument and returns `&memStream`, setting size and data. The position
// survives both a second open and MemClose: after a seek to 7, the position is still 7 after each.
TEST(MemStream, OpenSetsSizeAndDataButDoesNotRewind) {
  ResetMemStream();
  // Before any open the size is zero, so a read returns 0 even with a null destination.
  EXPECT_EQ(MemRead(nullptr, 10, nullptr), 0) << "a read before any open has nothing to give";
  EXPECT_EQ(MemOpen(reinterpret_cast<void*>(1234)), &memStream);
  EXPECT_EQ(memStream.size, embeddedModuleSize);
  EXPECT_EQ(memStream.data, embeddedModule);
  EXPECT_EQ(memStream.position, 0);
  MemSeek(nullptr, 7, 0);
  EXPECT_EQ(MemOpen(nullptr), &memStream);
  EXPECT_EQ(MemTell(nullptr), 7);
  MemClose(&memStream);
  EXPECT_EQ(MemTell(nullptr), 7);
}

// For example, starting 10 bytes from the end with a count of 100 copies 10 bytes and leaves the
// position at the end.
struct ReadCase {
  const char* name;
  int32_t startFromEnd;  // position before the read, counted back from the end
  int32_t count;
  int32_t copied;        // expected result and bytes copied
};

class MemStreamRead : public testing::TestWithParam<ReadCase> {};

// Seeks to `size - startFromEnd` and reads into a 200-byte buffer of 0xEE. It checks the result,
// how far the position moved, the copied bytes, and that the byte after them is untouched.
TEST_P(MemStreamRead, CopiesWhatIsThereAndAdvances) {
  const ReadCase& c = GetParam();
  ResetMemStream();
  MemOpen(nullptr);
  const int32_t start = embeddedModuleSize - c.startFromEnd;
  MemSeek(nullptr, start, 0);
  std::vector<uint8_t> destination(200, 0xEE);
  EXPECT_EQ(MemRead(destination.data(), c.count, nullptr), c.copied);
  EXPECT_EQ(MemTell(nullptr), start + c.copied);
  EXPECT_EQ(std::memcmp(destination.data(), embeddedModule + start, static_cast<size_t>(c.copied)), 0);
  EXPECT_EQ(destination[static_cast<size_t>(c.copied)], 0xEE) << "copied more than it reported";
}

// Zero and negative counts, down to `INT32_MIN`, copy nothing and leave the position where it was.
INSTANTIATE_TEST_SUITE_P(
    Reads, MemStreamRead,
    testing::Values(ReadCase{"WithinTheSong", 50, 20, 20},
                    ReadCase{"EndingExactlyAtTheEnd", 20, 20, 20},
                    ReadCase{"PastTheEndCopiesTheRest", 10, 100, 10},
                    ReadCase{"AtTheEndCopiesNothing", 0, 100, 0},
                    ReadCase{"ZeroCount", 50, 0, 0},
                    ReadCase{"NegativeCountReadsNothing", 50, -5, 0},
                    ReadCase{"MostNegativeCount", 50, INT32_MIN, 0}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// Seeks 3 bytes back from the end (whence 2). A read of 8 returns 3. A further read returns 0,
// writes nothing and leaves the position at the size.
TEST(MemStream, ReadAfterAShortReadReturnsNothing) {
  ResetMemStream();
  MemOpen(nullptr);
  MemSeek(nullptr, -3, 2);
  uint8_t destination[8] = {};
  EXPECT_EQ(MemRead(destination, 8, nullptr), 3);
  std::memset(destination, 0xEE, sizeof destination);
  EXPECT_EQ(MemRead(destination, 8, nullptr), 0);
  EXPECT_EQ(destination[0], 0xEE);
  EXPECT_EQ(MemTell(nullptr), embeddedModuleSize);
}

// For example, "FromEndTenBack" starts at 5, seeks -10 from the end (whence 2) and expects `size -
// 10`.
struct SeekCase {
  const char* name;
  int32_t from;    // position before the seek
  int32_t offset;  // added to `size` where `offsetFromSize` is set
  bool offsetFromSize;
  int32_t whence;
  int32_t to;      // expected position, added to `size` where `toFromSize` is set
  bool toFromSize;
};

class MemStreamSeek : public testing::TestWithParam<SeekCase> {};

// The first seek places the start point from the beginning. Requiring a size over 100 keeps points
// such as 50 and `size - 10` inside the song.
TEST_P(MemStreamSeek, PlacesThePositionWithinTheSong) {
  const SeekCase& c = GetParam();
  ResetMemStream();
  MemOpen(nullptr);
  const int32_t size = embeddedModuleSize;
  ASSERT_GT(size, 100);
  MemSeek(nullptr, c.from, 0);
  MemSeek(nullptr, c.offsetFromSize ? size + c.offset : c.offset, c.whence);
  EXPECT_EQ(MemTell(nullptr), c.toFromSize ? size + c.to : c.to);
}

// Whence 0, 1 and 2 count from the start, the current position and the end, with the result held
// within 0 to size. `INT32_MAX` added to 50 lands at the end rather than wrapping. Only the low
// byte of whence is compared: 0x100 acts as 0 and 0x101 as 1. Values 3 and -1 leave the position
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Seeks, MemStreamSeek,
    testing::Values(SeekCase{"FromStart", 5, 40, false, 0, 40, false},
                    SeekCase{"FromCurrent", 5, 40, false, 1, 45, false},
                    SeekCase{"FromEndZero", 5, 0, false, 2, 0, true},
                    SeekCase{"FromEndTenBack", 5, -10, false, 2, -10, true},
                    SeekCase{"FromStartPastTheEnd", 5, 1, true, 0, 0, true},
                    SeekCase{"FromCurrentPastTheEnd", 5, 0, true, 1, 0, true},
                    SeekCase{"FromEndPastTheEnd", 5, 1, false, 2, 0, true},
                    SeekCase{"FromCurrentWithoutOverflow", 50, INT32_MAX, false, 1, 0, true},
                    SeekCase{"NegativeFromStartClampsAtZero", 5, -1, false, 0, 0, false},
                    SeekCase{"NegativeFromCurrentClampsAtZero", 5, -6, false, 1, 0, false},
                    SeekCase{"NegativeFromEndClampsAtZero", 5, INT32_MIN, false, 2, 0, false},
                    SeekCase{"MostNegativeFromCurrent", 5, INT32_MIN, false, 1, 0, false},
                    SeekCase{"UnknownWhenceLeavesIt", 5, 40, false, 3, 5, false},
                    SeekCase{"WhenceIsComparedAsAByte0", 5, 40, false, 0x100, 40, false},
                    SeekCase{"WhenceIsComparedAsAByte1", 5, 40, false, 0x101, 45, false},
                    SeekCase{"WhenceAllOnesIsUnknown", 5, 40, false, -1, 5, false}),
    [](const testing::TestParamInfo<SeekCase>& info) { return std::string(info.param.name); });

}  // namespace
