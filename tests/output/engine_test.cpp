// The playback engine against the scripted device: start, prefill, the feeder following
// the device position, the audible order, and every way of stopping.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "tests/support/default_player.h"
#include "output/engine.h"
#include "platform/scripted/wave_scripted.h"
#include "tests/support/scripted_wait.h"
#include "platform/system.h"
#include "tests/output/test_module.h"
#include "tests/support/memory_song.h"
#include "xm_records.h"
#include "xmplayer/xmplayer.h"

using namespace xm;

namespace {

constexpr uint32_t CHUNK_BYTES = 884 * 4;
constexpr uint32_t RING_BYTES = 88400 * 4;

// Moves the device into `chunk` (frames past the ring's start, laps included) and waits
// until the feeder has caught up with it.
bool PlayDeviceTo(uint32_t bytes) {
  ScriptedWaveSetPosition(bytes);
  int32_t chunk = static_cast<int32_t>((bytes / 4 % 88400) / 884);
  return WaitFor([&] { return engine.playingIndex.load() == chunk && engine.renderIndex.load() == chunk; });
}

std::vector<ScriptedWaveCall> DeviceLog() {
  std::vector<ScriptedWaveCall> log(64);
  log.resize(static_cast<size_t>(ScriptedWaveLog(log.data(), 64)));
  return log;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptedWaveClear();
    ChooseDefaultPlayerDevice(ScriptedWaveDevice());
    InstallMemoryStreamCallbacks();
    InitCountingModule(&module);
  }
  void TearDown() override {
    countingTicks.release.store(true);  // never leave the feeder held in a tick
    XmStopPlayback(&module);
    ScriptedWaveClear();
    ChooseDefaultPlayerDevice(ScriptedWaveDevice());
  }
  Module module{};
};

// Seen from inside WaveOutWriteRing: what had been rendered when the device started.
struct PrefillSeen {
  int64_t ticks;
  int32_t renderIndex;
  int positionQueries;
  bool feederStarted;
  std::vector<uint8_t> orders;
} prefillSeen;

void SeePrefill(const void*, uint32_t) {
  prefillSeen.ticks = countingTicks.calls.load();
  prefillSeen.renderIndex = engine.renderIndex.load();
  prefillSeen.positionQueries = ScriptedWaveCallCount(SCRIPTED_POSITION);
  prefillSeen.feederStarted = engine.feederThread != nullptr;
  prefillSeen.orders.clear();
  for (int k = 0; k < EngineChunkCount(engine); ++k) prefillSeen.orders.push_back(engine.reports[k].order);
}

TEST_F(EngineTest, StartPrefillsTheWholeRingBeforeTheDeviceStarts) {
  ScriptedWaveSetWriteHook(SeePrefill);
  ASSERT_TRUE(XmStartPlayback(&module));

  // One tick per chunk: a hundred ticks rendered the hundred chunks before the write.
  EXPECT_EQ(prefillSeen.ticks, 100);
  EXPECT_EQ(prefillSeen.renderIndex, 0);
  EXPECT_EQ(prefillSeen.positionQueries, 0);
  EXPECT_FALSE(prefillSeen.feederStarted);
  ASSERT_EQ(prefillSeen.orders.size(), 100u);
  for (int k = 0; k < 100; ++k) EXPECT_EQ(prefillSeen.orders[k], k + 1) << "chunk " << k;

  EXPECT_EQ(DeviceLog(), (std::vector<ScriptedWaveCall>{SCRIPTED_OPEN, SCRIPTED_PREPARE, SCRIPTED_WRITE}));
  EXPECT_TRUE(ScriptedWaveIsPlaying());
  EXPECT_EQ(ScriptedWaveRing(), engine.pcmBuffer);
  EXPECT_EQ(ScriptedWaveRingBytes(), 353600u);
}

TEST_F(EngineTest, SizesAtTheFixedSettings) {
  ASSERT_TRUE(XmStartPlayback(&module));
  EXPECT_EQ(engine.chunkFrames, 884);
  EXPECT_EQ(engine.ringFrames, 88400);
  EXPECT_EQ(EngineChunkCount(engine), 100);
  EXPECT_EQ(mixerSettings.rampLength, 128);
  EXPECT_EQ(mixerSettings.invRampLength, 0.0078125f);
  EXPECT_EQ(engine.invRate, 1.0f / 44100.0f);
  auto mixAddress = reinterpret_cast<uintptr_t>(engine.mixBuffer);
  auto allocation = reinterpret_cast<uintptr_t>(engine.mixAllocation);
  EXPECT_EQ(mixAddress % 16, 0u);
  EXPECT_LE(mixAddress + 884u * 8u, allocation + 884u * 8u + 256u);  // one chunk of the mix
  EXPECT_EQ(engine.currentModule, &module);
}

TEST_F(EngineTest, PlayingIndexFollowsTheDeviceAndOrderIsTheAudibleChunks) {
  EXPECT_EQ(XmGetPlayingOrder(&module), 0);  // before any start
  ASSERT_TRUE(XmStartPlayback(&module));
  // Right after the start: the report of the first chunk (tick 1).
  EXPECT_EQ(XmGetPlayingOrder(&module), 1);

  // A few frames into chunk 1: chunk 0 is rendered again (its second lap, tick 101).
  ASSERT_TRUE(PlayDeviceTo(CHUNK_BYTES + 40));
  EXPECT_EQ(XmGetPlayingOrder(&module), 2);
  EXPECT_EQ(engine.reports[0].order, 101);
  EXPECT_EQ(engine.reports[1].order, 2);

  ASSERT_TRUE(PlayDeviceTo(CHUNK_BYTES * 2));  // exactly at the start of chunk 2
  EXPECT_EQ(XmGetPlayingOrder(&module), 3);
  ASSERT_TRUE(PlayDeviceTo(CHUNK_BYTES * 3 - 4));  // the last frame of chunk 2: no render
  EXPECT_EQ(countingTicks.calls.load(), 102);

  // Round the ring's end: the byte count runs on, the chunk wraps into the ring again.
  ASSERT_TRUE(PlayDeviceTo(CHUNK_BYTES * 99));
  ASSERT_TRUE(PlayDeviceTo(RING_BYTES + CHUNK_BYTES * 4 + 4));
  EXPECT_EQ(countingTicks.calls.load(), 204);
  // Chunk c (2 <= c <= 98) got tick 101 + c on the second lap; 99, 0..3 ticks 200..204.
  EXPECT_EQ(XmGetPlayingOrder(&module), 105);
  EXPECT_EQ(engine.reports[99].order, 200 % ORDER_MODULUS);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(engine.reports[k].order, (201 + k) % ORDER_MODULUS) << k;
  for (int k = 4; k < 99; ++k) EXPECT_EQ(engine.reports[k].order, (101 + k) % ORDER_MODULUS) << k;

  ASSERT_TRUE(XmStopPlayback(&module));
  EXPECT_EQ(XmGetPlayingOrder(&module), 0);  // after the stop
  EXPECT_EQ(XmGetPlayingOrder(static_cast<XmModule*>(nullptr)), 0);
}

TEST_F(EngineTest, OnePassCatchesUpAfterAStall) {
  ASSERT_TRUE(XmStartPlayback(&module));
  ASSERT_TRUE(PlayDeviceTo(CHUNK_BYTES * 3));
  // The device runs 57 chunks ahead while the feeder looks away; the next pass renders
  // them all, and the audible chunk jumps with it.
  int passesBefore = ScriptedWaveCallCount(SCRIPTED_POSITION);
  ASSERT_TRUE(PlayDeviceTo(CHUNK_BYTES * 60 + 100));
  EXPECT_EQ(countingTicks.calls.load(), 100 + 60);
  EXPECT_EQ(XmGetPlayingOrder(&module), 61);
  EXPECT_LE(ScriptedWaveCallCount(SCRIPTED_POSITION) - passesBefore, 3);
}

TEST_F(EngineTest, AFailedPositionQuerySkipsThePass) {
  ASSERT_TRUE(XmStartPlayback(&module));
  ScriptedWaveFailPosition(true);
  ScriptedWaveSetPosition(CHUNK_BYTES * 10);
  ASSERT_TRUE(WaitForFeederPasses(5));
  EXPECT_EQ(engine.renderIndex.load(), 0);
  EXPECT_EQ(engine.playingIndex.load(), 0);
  EXPECT_EQ(countingTicks.calls.load(), 100);

  ScriptedWaveFailPosition(false);
  ASSERT_TRUE(PlayDeviceTo(CHUNK_BYTES * 10));
  EXPECT_EQ(countingTicks.calls.load(), 110);
}

TEST_F(EngineTest, StartWhilePlayingStartsAgainWithAFreshPrefill) {
  ASSERT_TRUE(XmStartPlayback(&module));
  ASSERT_TRUE(PlayDeviceTo(CHUNK_BYTES * 30));
  EXPECT_EQ(countingTicks.calls.load(), 130);

  // The feeder is idle (the device stands still); the second run marks its ticks.
  countingTicks.generation.store(2);
  int64_t ticksBefore = countingTicks.calls.load();
  ASSERT_TRUE(XmStartPlayback(&module));
  EXPECT_EQ(countingTicks.calls.load() - ticksBefore, 100);
  EXPECT_EQ(engine.renderIndex.load(), 0);
  EXPECT_EQ(engine.playingIndex.load(), 0);
  for (int k = 0; k < 100; ++k) EXPECT_EQ(engine.reports[k].row, 2) << "chunk " << k;
  EXPECT_EQ(DeviceLog(), (std::vector<ScriptedWaveCall>{SCRIPTED_OPEN, SCRIPTED_PREPARE, SCRIPTED_WRITE,
                                                        SCRIPTED_RESET, SCRIPTED_UNPREPARE, SCRIPTED_CLOSE,
                                                        SCRIPTED_OPEN, SCRIPTED_PREPARE, SCRIPTED_WRITE}));
  // The new run follows the device from the ring's start.
  ASSERT_TRUE(PlayDeviceTo(CHUNK_BYTES * 2));
  EXPECT_EQ(engine.reports[0].row, 2);
}

TEST_F(EngineTest, StopReleasesEverythingAndAgainChangesNothing) {
  // Nothing playing: true, no device call, both indexes 0.
  EXPECT_TRUE(XmStopPlayback(&module));
  EXPECT_TRUE(DeviceLog().empty());

  ASSERT_TRUE(XmStartPlayback(&module));
  ASSERT_TRUE(PlayDeviceTo(CHUNK_BYTES * 7));
  ASSERT_TRUE(XmStopPlayback(&module));
  EXPECT_EQ(DeviceLog(), (std::vector<ScriptedWaveCall>{SCRIPTED_OPEN, SCRIPTED_PREPARE, SCRIPTED_WRITE,
                                                        SCRIPTED_RESET, SCRIPTED_UNPREPARE, SCRIPTED_CLOSE}));
  EXPECT_FALSE(ScriptedWaveIsOpen());
  EXPECT_EQ(engine.reports, nullptr);
  EXPECT_EQ(engine.pcmBuffer, nullptr);
  EXPECT_EQ(engine.mixAllocation, nullptr);
  EXPECT_EQ(engine.waveDevice, nullptr);
  EXPECT_EQ(engine.feederThread, nullptr);
  EXPECT_EQ(engine.currentModule, nullptr);
  EXPECT_EQ(engine.feederExited.load(), 1);
  EXPECT_EQ(engine.renderIndex.load(), 0);
  EXPECT_EQ(engine.playingIndex.load(), 0);

  // The thread is gone: nothing queries the device or renders any more.
  int queries = ScriptedWaveCallCount(SCRIPTED_POSITION);
  int64_t ticks = countingTicks.calls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(ScriptedWaveCallCount(SCRIPTED_POSITION), queries);
  EXPECT_EQ(countingTicks.calls.load(), ticks);

  EXPECT_TRUE(XmStopPlayback(&module));  // twice in a row
  EXPECT_EQ(DeviceLog().size(), 6u);
  EXPECT_EQ(engine.renderIndex.load(), 0);
  EXPECT_EQ(engine.playingIndex.load(), 0);
}

// A device whose reset did not work still reads the ring: the stop leaves the memory to it.
// (Under AddressSanitizer, a ring freed under the device shows as a read of freed memory.)
TEST_F(EngineTest, ARingTheDeviceStillHoldsIsNotFreedUnderIt) {
  ScriptedWaveHoldRing(true);
  ASSERT_TRUE(XmStartPlayback(&module));
  ASSERT_TRUE(XmStopPlayback(&module));
  EXPECT_EQ(engine.pcmBuffer, nullptr);
  EXPECT_FALSE(ScriptedWaveIsOpen());
  const auto* ring = static_cast<const volatile uint8_t*>(ScriptedWaveRing());
  ASSERT_NE(ring, nullptr);
  uint32_t sum = 0;
  for (uint32_t i = 0; i < RING_BYTES; ++i) sum += ring[i];
  (void)sum;
  HeapRelease(const_cast<uint8_t*>(ring));  // the device lets go in the end: the memory is its own
}

TEST_F(EngineTest, NullModuleAndMissingCallbacksStartNothing) {
  EXPECT_FALSE(XmStartPlayback(static_cast<XmModule*>(nullptr)));
  EXPECT_FALSE(XmStopPlayback(static_cast<XmModule*>(nullptr)));
  EXPECT_TRUE(DeviceLog().empty());

  ASSERT_TRUE(XmStartPlayback(&module));
  EXPECT_FALSE(XmStopPlayback(static_cast<XmModule*>(nullptr)));  // changes nothing
  EXPECT_TRUE(ScriptedWaveIsPlaying());
  EXPECT_EQ(XmGetPlayingOrder(static_cast<XmModule*>(nullptr)), 0);

  // A cleared callback table: the start stops what plays and fails.
  XmSetStreamCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(XmStartPlayback(&module));
  EXPECT_FALSE(ScriptedWaveIsOpen());
  EXPECT_EQ(ScriptedWaveCallCount(SCRIPTED_OPEN), 1);
  EXPECT_EQ(engine.reports, nullptr);
  EXPECT_EQ(engine.currentModule, nullptr);
  EXPECT_EQ(engine.feederThread, nullptr);
}

TEST_F(EngineTest, ADeviceThatCannotOpenLeavesTheEngineHalfStarted) {
  ScriptedWaveFailOpen(2);
  EXPECT_FALSE(XmStartPlayback(&module));
  EXPECT_EQ(DeviceLog(), (std::vector<ScriptedWaveCall>{SCRIPTED_OPEN}));
  EXPECT_EQ(XmGetPlayingOrder(&module), 0);
  EXPECT_NE(engine.reports, nullptr);
  EXPECT_EQ(engine.currentModule, &module);
  EXPECT_EQ(engine.pcmBuffer, nullptr);
  EXPECT_EQ(engine.mixAllocation, nullptr);
  EXPECT_EQ(engine.feederThread, nullptr);
  EXPECT_EQ(countingTicks.calls.load(), 0);

  EXPECT_TRUE(XmStopPlayback(&module));
  EXPECT_EQ(engine.reports, nullptr);
  EXPECT_EQ(engine.currentModule, nullptr);
  EXPECT_EQ(DeviceLog().size(), 1u);  // no device was open: nothing to reset or close
}

// Starts and stops in a storm, some stops before the new feeder thread has run at all,
// some after it has rendered. Run it under ThreadSanitizer too (see output/README.md).
TEST_F(EngineTest, StartStopStormEndsEveryFeederAndLeavesNothingRunning) {
  constexpr int CYCLES = 2000;
  for (int cycle = 0; cycle < CYCLES; ++cycle) {
    ASSERT_TRUE(XmStartPlayback(&module)) << "cycle " << cycle;
    if (cycle % 4 == 1) {
      // The feeder renders while the main thread reads the audible order.
      ScriptedWaveSetPosition(CHUNK_BYTES * static_cast<uint32_t>(1 + cycle % 97));
      for (int read = 0; read < 20; ++read) {
        int32_t order = XmGetPlayingOrder(&module);
        ASSERT_GE(order, 0);
        ASSERT_LT(order, ORDER_MODULUS);
        std::this_thread::yield();
      }
    }
    if (cycle % 3 == 0) {
      ASSERT_TRUE(XmStopPlayback(&module));
      ASSERT_EQ(engine.feederThread, nullptr);
      ASSERT_EQ(engine.feederExited.load(), 1);
    }
  }
  ASSERT_TRUE(XmStopPlayback(&module));
  int queries = ScriptedWaveCallCount(SCRIPTED_POSITION);
  int64_t ticks = countingTicks.calls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(ScriptedWaveCallCount(SCRIPTED_POSITION), queries);
  EXPECT_EQ(countingTicks.calls.load(), ticks);
  EXPECT_EQ(ScriptedWaveCallCount(SCRIPTED_OPEN), CYCLES);
  EXPECT_EQ(ScriptedWaveCallCount(SCRIPTED_CLOSE), CYCLES);
  EXPECT_FALSE(ScriptedWaveIsOpen());
}

// The feeder moves the audible index on before it renders the chunk the device has left,
// so while that chunk's report is rewritten the main thread reads the next entry.
TEST_F(EngineTest, TheAudibleIndexMovesOnBeforeTheLeftChunkIsRewritten) {
  ASSERT_TRUE(XmStartPlayback(&module));
  countingTicks.holdAtCall.store(101);  // the feeder's first tick: chunk 0, second lap
  ScriptedWaveSetPosition(CHUNK_BYTES + 8);
  ASSERT_TRUE(WaitFor([] { return countingTicks.held.load(); }));

  EXPECT_EQ(engine.renderBusy.load(), 1);
  EXPECT_EQ(engine.playingIndex.load(), 1);
  EXPECT_EQ(XmGetPlayingOrder(&module), 2);  // chunk 1's report, first lap
  EXPECT_EQ(engine.reports[0].order, 1);     // chunk 0 not rewritten yet

  countingTicks.release.store(true);
  ASSERT_TRUE(WaitFor([] { return engine.renderIndex.load() == 1 && engine.renderBusy.load() == 0; }));
  EXPECT_EQ(engine.reports[0].order, 101);
  EXPECT_EQ(XmGetPlayingOrder(&module), 2);
}

}  // namespace
