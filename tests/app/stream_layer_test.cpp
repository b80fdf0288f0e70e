// The stream layer against recording callbacks: what it calls, with what, and what it returns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loader/stream.h"
#include "tests/support/counting_heap.h"

using namespace xm;

namespace {

// The log and the results the recorders return, shared by both tables and reset in SetUp.
std::vector<std::string> calls;
void* openResult;
int32_t readResult;
int32_t tellResult;

// Pointers are logged as decimal numbers, so expected logs can be built from the same constants.
std::string Address(const void* pointer) { return std::to_string(reinterpret_cast<uintptr_t>(pointer)); }

// Two tables that differ only in the name they log, to tell which one was called.
template <char TABLE>
struct Recorder {
  // What Open returns becomes the stream's `userHandle` and is what every later callback receives.
  static void* Open(void* source) {
    calls.push_back(std::string(1, TABLE) + " open " + Address(source));
    return openResult;
  }
  static void Close(void* user) { calls.push_back(std::string(1, TABLE) + " close " + Address(user)); }
  // Logs the destination, count and handle exactly as received, then returns whatever `readResult`
  // holds.
  static int32_t Read(uint8_t* destination, int32_t count, void* user) {
    calls.push_back(std::string(1, TABLE) + " read " + Address(destination) + " " + std::to_string(count) + " " +
                    Address(user));
    return readResult;
  }
  static void Seek(void* user, int32_t offset, int32_t whence) {
    calls.push_back(std::string(1, TABLE) + " seek " + Address(user) + " " + std::to_string(offset) + " " +
                    std::to_string(whence));
  }
  static int32_t Tell(void* user) {
    calls.push_back(std::string(1, TABLE) + " tell " + Address(user));
    return tellResult;
  }
  // Installs this table's five functions as the process-wide callbacks.
  static void Install() { XmSetStreamCallbacks(Open, Close, Read, Seek, Tell); }
};
using TableA = Recorder<'A'>;
using TableB = Recorder<'B'>;

// Fixed values the recorders only print and the tests compare.
void* const SOURCE = reinterpret_cast<void*>(0x5000);
void* const USER = reinterpret_cast<void*>(0x7000);
uint8_t* const DESTINATION = reinterpret_cast<uint8_t*>(0x9000);

// Each test starts with table A installed and the heap counts reset. TearDown clears the table and
// requires no live heap blocks, so every record StreamOpen allocates must have been freed.
class StreamLayer : public testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    openResult = USER;
    readResult = 0;
    tellResult = 0;
    ResetHeapCounts();
    TableA::Install();
  }
  void TearDown() override {
    XmSetStreamCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(CurrentHeapCounts().liveBlocks, 0) << "a stream record was left behind";
  }
};

// Negative and very large counts, the unknown whence 7, and negative results all pass through
// unchanged, each call reaching A with the handle Open returned.
TEST_F(StreamLayer, ForwardsEveryArgumentUnchangedAndInOrder) {
  StreamHandle* stream = StreamOpen(ProcessStreamCallbacks(), SOURCE);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->userHandle, USER);
  readResult = -7;  // passed back as it stands
  EXPECT_EQ(StreamRead(DESTINATION, -3, stream), -7);
  readResult = 123456;
  EXPECT_EQ(StreamRead(DESTINATION, 2000000000, stream), 123456);
  StreamSeek(stream, -12, 2);
  StreamSeek(stream, 99, 1);
  StreamSeek(stream, 0, 7);
  tellResult = 4242;
  EXPECT_EQ(StreamTell(stream), 4242);
  StreamClose(stream);
  const std::string user = Address(USER), destination = Address(DESTINATION);
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "A open " + Address(SOURCE),
                       "A read " + destination + " -3 " + user,
                       "A read " + destination + " 2000000000 " + user,
                       "A seek " + user + " -12 2",
                       "A seek " + user + " 99 1",
                       "A seek " + user + " 0 7",
                       "A tell " + user,
                       "A close " + user,
                   }));
}

// A null stream returns 0 from Read and Tell and calls no callback for any of the four operations.
TEST_F(StreamLayer, NullStreamCallsNothing) {
  EXPECT_EQ(StreamRead(DESTINATION, 10, nullptr), 0);
  EXPECT_EQ(StreamTell(nullptr), 0);
  StreamSeek(nullptr, 5, 0);
  StreamClose(nullptr);
  EXPECT_TRUE(calls.empty());
}

// The record is allocated before Open is called (one allocation). When Open returns null, the
// record is released, which TearDown's live-block check confirms.
TEST_F(StreamLayer, OpenThatFailsLeavesNothingAllocated) {
  openResult = nullptr;
  EXPECT_EQ(StreamOpen(ProcessStreamCallbacks(), SOURCE), nullptr);
  EXPECT_EQ(calls, std::vector<std::string>{"A open " + Address(SOURCE)});
  EXPECT_EQ(CurrentHeapCounts().allocations, 1);
}

// Failing the first allocation makes StreamOpen return null before it ever calls Open.
TEST_F(StreamLayer, FailedRecordAllocationNeverCallsOpen) {
  FailAllocationNumber(0);
  EXPECT_EQ(StreamOpen(ProcessStreamCallbacks(), SOURCE), nullptr);
  EXPECT_TRUE(calls.empty());
}

// Each of the five callbacks is made null in turn. Any one null clears the whole table, so neither
// A nor B can be reached, and StreamOpen allocates nothing.
TEST_F(StreamLayer, AnyNullCallbackClearsTheWholeTable) {
  for (int missing = 0; missing < 5; ++missing) {
    TableA::Install();
    ASSERT_TRUE(StreamCallbacksInstalled());
    XmSetStreamCallbacks(missing == 0 ? nullptr : TableB::Open, missing == 1 ? nullptr : TableB::Close,
                         missing == 2 ? nullptr : TableB::Read, missing == 3 ? nullptr : TableB::Seek,
                         missing == 4 ? nullptr : TableB::Tell);
    EXPECT_FALSE(StreamCallbacksInstalled()) << "callback " << missing << " missing";
    // Nothing of either table is left to call: a cleared table opens nothing.
    EXPECT_EQ(StreamOpen(ProcessStreamCallbacks(), SOURCE), nullptr);
    EXPECT_EQ(CurrentHeapCounts().allocations, 0);
    EXPECT_TRUE(calls.empty()) << calls.front();
  }
}

// A stream opened under A outlives a table cleared by a null Tell. Read and Tell then give 0
// despite the scripted 55 and 66, Seek calls nothing, and Close still frees the record.
TEST_F(StreamLayer, StreamOutlivingAClearedTableCallsNothingAndStillCloses) {
  StreamHandle* stream = StreamOpen(ProcessStreamCallbacks(), SOURCE);
  ASSERT_NE(stream, nullptr);
  calls.clear();
  XmSetStreamCallbacks(TableB::Open, TableB::Close, TableB::Read, TableB::Seek, nullptr);
  readResult = 55;
  tellResult = 66;
  EXPECT_EQ(StreamRead(DESTINATION, 10, stream), 0);
  EXPECT_EQ(StreamTell(stream), 0);
  StreamSeek(stream, 1, 0);
  StreamClose(stream);  // the record is released all the same
  EXPECT_TRUE(calls.empty());
}

// After table B replaces A, calls on a stream opened under A go to B, still carrying the handle
// A's Open returned.
TEST_F(StreamLayer, ReplacedTableServesAnOpenStreamWithItsOldHandle) {
  StreamHandle* stream = StreamOpen(ProcessStreamCallbacks(), SOURCE);
  ASSERT_NE(stream, nullptr);
  TableB::Install();
  calls.clear();
  StreamRead(DESTINATION, 4, stream);
  StreamSeek(stream, 8, 0);
  StreamTell(stream);
  StreamClose(stream);
  const std::string user = Address(USER);
  EXPECT_EQ(calls, (std::vector<std::string>{"B read " + Address(DESTINATION) + " 4 " + user, "B seek " + user + " 8 0",
                                             "B tell " + user, "B close " + user}));
}

}  // namespace
