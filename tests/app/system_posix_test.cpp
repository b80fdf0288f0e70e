// Heap blocks, threads and wake-ups of the POSIX system layer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>

#include "platform/system.h"

using namespace xm;

namespace {

TEST(SystemPosix, HeapBlocksAreZeroFilled) {
  for (size_t bytes : {size_t{0}, size_t{1}, size_t{4096}, size_t{1} << 20}) {
    auto* block = static_cast<uint8_t*>(HeapAllocZeroed(bytes));
    ASSERT_NE(block, nullptr) << bytes;
    for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(block[i], 0) << "byte " << i << " of " << bytes;
    std::memset(block, 0xAB, bytes);
    HeapRelease(block);
  }
  HeapRelease(nullptr);
}

std::atomic<int> threadRuns;

uint32_t CountRun(void* parameter) {
  SleepMs(20);  // still running while its priority is raised
  threadRuns.fetch_add(*static_cast<int*>(parameter));
  return 0;
}

TEST(SystemPosix, ThreadRunsItsProcedureAndIsReleasedAfterIt) {
  threadRuns = 0;
  int step = 3;
  for (int i = 0; i < 4; ++i) {
    ThreadHandle thread = ThreadStart(CountRun, &step);
    ASSERT_NE(thread, nullptr);
    ThreadSetTimeCritical(thread);  // best effort: allowed to change nothing
    ThreadRelease(thread);          // waits for the procedure to end
    EXPECT_EQ(threadRuns.load(), 3 * (i + 1));
  }
  ThreadSetTimeCritical(nullptr);
  ThreadRelease(nullptr);
}

// Milliseconds a sleep on `wake` of up to `milliseconds` lasted.
int64_t SleptMs(WakeHandle wake, uint32_t milliseconds) {
  const auto start = std::chrono::steady_clock::now();
  WakeSleepMs(wake, milliseconds);
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

uint32_t GiveAfterAWhile(void* wake) {
  SleepMs(30);
  WakeGive(static_cast<WakeHandle>(wake));
  return 0;
}

// A sleep ends when its wake-up is given, also one given before it began, and takes it; a
// sleep nobody wakes lasts its time. (The long sleeps would last a minute if a wake-up were
// lost: far beyond the bounds, which hold on any machine.)
TEST(SystemPosix, AWakeUpEndsOneSleepEvenWhenGivenBefore) {
  WakeHandle wake = WakeCreate();
  ASSERT_NE(wake, nullptr);
  EXPECT_GE(SleptMs(wake, 40), 40);
  WakeGive(wake);
  EXPECT_LT(SleptMs(wake, 60000), 30000);
  EXPECT_GE(SleptMs(wake, 40), 40);  // the wake-up was taken
  ThreadHandle giver = ThreadStart(GiveAfterAWhile, wake);
  ASSERT_NE(giver, nullptr);
  EXPECT_LT(SleptMs(wake, 60000), 30000);
  ThreadRelease(giver);
  WakeRelease(wake);
  EXPECT_GE(SleptMs(nullptr, 20), 20);  // no wake-up: a plain sleep
  WakeGive(nullptr);
  WakeRelease(nullptr);
}

}  // namespace
