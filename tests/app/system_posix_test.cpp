// Heap blocks and threads of the POSIX system layer.
#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
