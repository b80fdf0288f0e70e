// Rendering allocates nothing at all, a start whose buffer cannot be allocated leaves nothing
// behind, and start/stop cycles do not leak (tests/support/counting_heap.h).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/default_player.h"
#include "output/engine.h"
#include "output/offline_render.h"
#include "platform/scripted/wave_scripted.h"
#include "tests/support/counting_heap.h"
#include "tests/output/test_module.h"
#include "tests/support/memory_song.h"
#include "xm_records.h"
#include "xmplayer/xmplayer.h"

using namespace xm;

namespace {

// Each test starts from reset heap counts, a cleared scripted device and a counting module whose
// ticks last 300 frames.
class AllocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHeapCounts();
    ScriptedWaveClear();
    ChooseDefaultPlayerDevice(ScriptedWaveDevice());
    InstallMemoryStreamCallbacks();
    InitCountingModule(&module);
    countingTicks.samplesPerTick.store(300);  // several ticks in every chunk
  }
  void TearDown() override {
    // The failing size is cleared first, so the stop here and later tests can allocate.
    FailAllocationsOfSize(0);
    XmStopPlayback(&module);
  }
  // Nothing at all may be allocated while rendering; the process's count exists outside
  // sanitizer builds only.
  static void SkipWithoutProcessCounting() {
    if (!ProcessAllocationCountingAvailable()) GTEST_SKIP() << "malloc cannot be counted in a sanitizer build";
  }
  Module module{};
};

TEST_F(AllocationTest, OfflineRenderingAllocatesNothing) {
  SkipWithoutProcessCounting();
  ASSERT_TRUE(OfflineStart(DefaultPlayer(), &module));
  // 884 frames of two channels, one offline chunk; OfflineStart's own allocations fall before the
  // count is read.
  static int16_t chunk[884 * 2];
  uint64_t before = ProcessAllocationCount();
  for (int k = 0; k < 300; ++k) OfflineNextChunk(DefaultPlayer(), chunk, nullptr);
  EXPECT_EQ(ProcessAllocationCount(), before);
  OfflineStop(DefaultPlayer());
}

TEST_F(AllocationTest, TheFeederAllocatesNothing) {
  SkipWithoutProcessCounting();
  ASSERT_TRUE(XmStartPlayback(&module));
  uint64_t before = ProcessAllocationCount();
  // Two laps of the ring, a few chunks at a time; the waits allocate nothing either.
  for (uint32_t chunk = 3; chunk <= 200; chunk += 3) {
    // Bytes are chunk × 884 frames × 4 bytes; chunk 102 gives 360672, one lap past the 353600-byte
    // ring, so the feeder should stop at index 2.
    ScriptedWaveSetPosition(chunk * 884 * 4);
    int32_t index = static_cast<int32_t>(chunk % 100);
    while (engine.renderIndex.load() != index) std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  uint64_t after = ProcessAllocationCount();
  EXPECT_EQ(after, before);
  EXPECT_EQ(countingTicks.calls.load() > 0, true);
}

TEST_F(AllocationTest, AFailedBufferAllocationStopsTheEngineAndLeaksNothing) {
  const struct {
    const char* buffer;
    size_t bytes;
  } buffers[] = {{"reports", 100 * sizeof(PositionReport)}, {"pcmBuffer", 353600}, {"mixAllocation", 884 * 8 + 256}};
  for (const auto& buffer : buffers) {
    ScriptedWaveClear();
    ChooseDefaultPlayerDevice(ScriptedWaveDevice());
    // The live count is read before each attempt, so only blocks the failed start leaves behind
    // show up.
    int64_t live = CurrentHeapCounts().liveBlocks;
    FailAllocationsOfSize(buffer.bytes);
    EXPECT_FALSE(XmStartPlayback(&module)) << buffer.buffer;
    // Cleared before the checks so that the restart below can allocate.
    FailAllocationsOfSize(0);
    EXPECT_EQ(CurrentHeapCounts().liveBlocks, live) << buffer.buffer;
    EXPECT_EQ(engine.reports, nullptr) << buffer.buffer;
    EXPECT_EQ(engine.pcmBuffer, nullptr) << buffer.buffer;
    EXPECT_EQ(engine.mixAllocation, nullptr) << buffer.buffer;
    EXPECT_EQ(engine.currentModule, nullptr) << buffer.buffer;
    EXPECT_EQ(engine.feederThread, nullptr) << buffer.buffer;
    EXPECT_FALSE(ScriptedWaveIsOpen()) << buffer.buffer;
    EXPECT_EQ(ScriptedWaveCallCount(SCRIPTED_WRITE), 0) << buffer.buffer;
    EXPECT_EQ(XmGetPlayingOrder(&module), 0) << buffer.buffer;
    // The next start works.
    EXPECT_TRUE(XmStartPlayback(&module)) << buffer.buffer;
    XmStopPlayback(&module);

    // The offline start is expected to fail on each of the same sizes and leave nothing live
    // either.
    live = CurrentHeapCounts().liveBlocks;
    FailAllocationsOfSize(buffer.bytes);
    EXPECT_FALSE(OfflineStart(DefaultPlayer(), &module)) << buffer.buffer;
    FailAllocationsOfSize(0);
    EXPECT_EQ(CurrentHeapCounts().liveBlocks, live) << buffer.buffer;
  }
}

TEST_F(AllocationTest, StartStopCyclesLeaveNoBlockBehind) {
  // Warm-up cycles let any blocks a start keeps for good exist before the baseline is read.
  for (int warmUp = 0; warmUp < 5; ++warmUp) {
    XmStartPlayback(&module);
    XmStopPlayback(&module);
  }
  int64_t live = CurrentHeapCounts().liveBlocks;
  for (int cycle = 0; cycle < 200; ++cycle) {
    ASSERT_TRUE(XmStartPlayback(&module));
    // Odd cycles move the device up to 49 chunks in, so some stops come after the feeder has
    // rendered.
    if (cycle % 2) ScriptedWaveSetPosition(884 * 4 * static_cast<uint32_t>(cycle % 50));
    ASSERT_TRUE(XmStopPlayback(&module));
  }
  EXPECT_EQ(CurrentHeapCounts().liveBlocks, live);
}

}  // namespace
