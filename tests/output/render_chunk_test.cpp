// The chunk renderer: tick placement across chunk boundaries, song time, reports, the
// 16-bit conversion, and offline rendering giving the device's chunks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "tests/support/default_player.h"
#include "mixer/voice.h"
#include "output/engine.h"
#include "output/offline_render.h"
#include "output/render_chunk.h"
#include "platform/scripted/wave_scripted.h"
#include "tests/output/test_module.h"
#include "tests/support/memory_song.h"
#include "xm_records.h"
#include "xmplayer/xmplayer.h"

using namespace xm;

namespace {

// Tick lengths handed out by the scripted tick handler, one per call (the last repeats).
std::vector<int32_t> tickLengths;
int tickCalls = 0;
std::vector<int32_t> tickCallChunks;  // renderIndex at each call

void ScriptedTick(Module* module) {
  size_t index = static_cast<size_t>(tickCalls);
  if (index >= tickLengths.size()) index = tickLengths.size() - 1;
  module->samplesPerTick = tickLengths[index];
  tickCallChunks.push_back(engine.renderIndex.load());
  ++tickCalls;
  module->row = tickCalls;
}

// RenderChunk on a ring of the test's own size, with buffers of its own.
class DirectRender : public ::testing::Test {
 protected:
  void UseRing(int32_t chunkFrames, int32_t chunkCount) {
    XmStopPlayback(&module);
    engine.chunkFrames = chunkFrames;
    engine.ringFrames = chunkFrames * chunkCount;
    engine.invRate = 1.0f / 44100.0f;
    reports.assign(static_cast<size_t>(chunkCount), PositionReport{});
    pcm.assign(static_cast<size_t>(engine.ringFrames) * 2, 7);
    mix.assign(static_cast<size_t>(engine.ringFrames) * 2, 1000.0f);
    engine.reports = reports.data();
    engine.pcmBuffer = pcm.data();
    engine.mixBuffer = mix.data();
    engine.currentModule = &module;
    engine.renderIndex.store(0);
    InitVoiceTable(voiceTable);
  }
  void SetUp() override {
    std::memset(&module, 0, sizeof(module));
    module.tickHandler = ScriptedTick;
    tickLengths.clear();
    tickCalls = 0;
    tickCallChunks.clear();
  }
  void TearDown() override {
    engine.reports = nullptr;
    engine.pcmBuffer = nullptr;
    engine.mixBuffer = nullptr;
    engine.currentModule = nullptr;
    engine.renderIndex.store(0);
    ComputeEngineSizes(DefaultPlayer());
  }
  Module module{};
  std::vector<PositionReport> reports;
  std::vector<int16_t> pcm;
  std::vector<float> mix;
};

TEST_F(DirectRender, TicksFallOnExactFramesAcrossChunkBoundaries) {
  // Chunks of 10 frames, ticks of 4: ticks start at frames 0, 4, 8 | 12, 16 | 20, 24, 28.
  // The tick of frames 16..19 ends exactly with chunk 1, so chunk 2 begins with a call.
  UseRing(10, 4);
  tickLengths = {4};
  struct Expected {
    int ticksSoFar;
    int32_t tickFramesLeft;
  };
  const Expected expected[] = {{3, 2}, {5, 0}, {8, 2}, {10, 0}};
  for (int k = 0; k < 4; ++k) {
    RenderChunk(DefaultPlayer());
    EXPECT_EQ(reports[k].row, expected[k].ticksSoFar) << "chunk " << k;
    EXPECT_EQ(module.tickSamplesLeft, expected[k].tickFramesLeft) << "chunk " << k;
  }
  EXPECT_EQ(tickCallChunks, (std::vector<int32_t>{0, 0, 0, 1, 1, 2, 2, 2, 3, 3}));
  EXPECT_EQ(engine.renderIndex.load(), 0);  // the last chunk wraps the index
}

TEST_F(DirectRender, AChunkInsideALongTickCallsNothing) {
  UseRing(10, 4);
  module.tickSamplesLeft = 25;
  tickLengths = {30};
  RenderChunk(DefaultPlayer());
  RenderChunk(DefaultPlayer());
  EXPECT_EQ(tickCalls, 0);
  EXPECT_EQ(module.tickSamplesLeft, 5);
  RenderChunk(DefaultPlayer());  // 5 frames of the old tick, then a tick of 30
  EXPECT_EQ(tickCalls, 1);
  EXPECT_EQ(module.tickSamplesLeft, 25);
}

TEST_F(DirectRender, ATempoChangeAppliesToTheTickThatMadeIt) {
  // The handler's first call sets 3 frames, its second 6: samplesPerTick is read after
  // each call, so the second tick already lasts 6 frames (frames 3..8).
  UseRing(10, 2);
  tickLengths = {3, 6, 100};
  RenderChunk(DefaultPlayer());
  EXPECT_EQ(tickCalls, 3);                // ticks at frames 0, 3, 9
  EXPECT_EQ(module.tickSamplesLeft, 99);  // one frame of the third tick is done
}

TEST_F(DirectRender, TicksBelowOneFrameLastOneFrame) {
  UseRing(10, 2);
  for (int32_t length : {0, -5}) {
    tickLengths = {length};
    tickCalls = 0;
    RenderChunk(DefaultPlayer());
    EXPECT_EQ(tickCalls, 10) << "samplesPerTick " << length;
    EXPECT_EQ(module.tickSamplesLeft, 0);
  }
}

// The mix buffer holds one chunk: every chunk is mixed at its start, from silence, and only
// the chunk's own region of the ring changes.
TEST_F(DirectRender, EachChunkStartsFromSilenceAndOnlyItsOwnRegionChanges) {
  UseRing(10, 4);
  tickLengths = {1000};
  engine.renderIndex.store(2);
  RenderChunk(DefaultPlayer());
  for (int i = 0; i < 80; ++i) {
    bool inChunk = i >= 40 && i < 60;
    EXPECT_EQ(pcm[i], inChunk ? 0 : 7) << i;
    EXPECT_EQ(mix[i], i < 20 ? 0.0f : 1000.0f) << i;
  }
  EXPECT_EQ(engine.renderIndex.load(), 3);
}

TEST_F(DirectRender, ReportsTakeTheLowBytesOfThePosition) {
  UseRing(10, 1);
  tickLengths = {100};
  module.tickHandler = [](Module* m) {
    m->samplesPerTick = 100;
    m->order = 0x1A5;
    m->row = 0x2FE;
  };
  RenderChunk(DefaultPlayer());
  EXPECT_EQ(reports[0].order, 0xA5);
  EXPECT_EQ(reports[0].row, 0xFE);
}

// Song time adds each segment rounded by itself: 22-frame ticks never move it, 23-frame
// ticks add a millisecond each (38 per chunk of 884 frames, 20 ms of sound).
TEST(SongTime, EverySegmentIsRoundedByItself) {
  struct Case {
    int32_t samplesPerTick;
    int32_t chunk0Ms;
    int32_t chunk9Ms;
    int32_t chunk99Ms;
  };
  const Case cases[] = {
      {882, 20, 200, 2005},  // 125 BPM
      {884, 20, 200, 2000},
      {22, 0, 0, 0},
      {23, 38, 375, 3748},
  };
  InstallMemoryStreamCallbacks();
  for (const Case& c : cases) {
    Module module;
    InitCountingModule(&module);
    countingTicks.samplesPerTick.store(c.samplesPerTick);
    ASSERT_TRUE(OfflineStart(DefaultPlayer(), &module));
    // Copied out first: the reports are packed, a reference to their field would be misaligned.
    const int32_t chunk0Ms = engine.reports[0].timeMs;
    const int32_t chunk9Ms = engine.reports[9].timeMs;
    const int32_t chunk99Ms = engine.reports[99].timeMs;
    EXPECT_EQ(chunk0Ms, c.chunk0Ms) << c.samplesPerTick;
    EXPECT_EQ(chunk9Ms, c.chunk9Ms) << c.samplesPerTick;
    EXPECT_EQ(chunk99Ms, c.chunk99Ms) << c.samplesPerTick;
    OfflineStop(DefaultPlayer());
  }
}

int16_t ReferencePcm16(float value) {
  double rounded = std::nearbyint(static_cast<double>(value));
  if (rounded > 32767.0) rounded = 32767.0;
  if (rounded < -32768.0) rounded = -32768.0;
  return static_cast<int16_t>(rounded);
}

TEST(ConvertToPcm16, RoundsHalfwayToEvenAndClamps) {
  const struct {
    float in;
    int16_t out;
  } cases[] = {
      {0.5f, 0},          {1.5f, 2},           {2.5f, 2},           {-0.5f, 0},
      {-1.5f, -2},        {-2.5f, -2},         {0.49999997f, 0},    {1.4999999f, 1},
      {32766.5f, 32766},  {32767.5f, 32767},   {32768.0f, 32767},   {40000.0f, 32767},
      {-32767.5f, -32768}, {-32768.5f, -32768}, {-40000.0f, -32768}, {1e30f, 32767},
      {-1e30f, -32768},   {-0.0f, 0},          {3.0f, 3},           {-3.75f, -4},
  };
  for (const auto& c : cases) {
    float source[2] = {c.in, -c.in};
    int16_t destination[2] = {1, 1};
    ConvertToPcm16(destination, source, 1);
    EXPECT_EQ(destination[0], c.out) << c.in;
    EXPECT_EQ(destination[1], ReferencePcm16(-c.in)) << -c.in;
  }
}

TEST(ConvertToPcm16, MatchesNearbyintOnEveryQuarterAndRandomValues) {
  std::vector<float> values;
  for (int quarter = -4 * 33000; quarter <= 4 * 33000; ++quarter) values.push_back(quarter * 0.25f);
  uint32_t seed = std::getenv("XM_TEST_SEED") ? static_cast<uint32_t>(std::atoi(std::getenv("XM_TEST_SEED"))) : 20240613u;
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> wide(-70000.0f, 70000.0f);
  std::uniform_real_distribution<float> narrow(-4.0f, 4.0f);
  for (int i = 0; i < 200000; ++i) values.push_back(i % 2 ? wide(random) : narrow(random));
  if (values.size() % 2) values.push_back(0.0f);
  std::vector<int16_t> converted(values.size());
  ConvertToPcm16(converted.data(), values.data(), static_cast<int32_t>(values.size() / 2));
  for (size_t i = 0; i < values.size(); ++i) {
    ASSERT_EQ(converted[i], ReferencePcm16(values[i])) << "value " << values[i] << " (seed " << seed << ")";
  }
}

// Long runs go through the processor's wide conversion: the same values, NaN included.
TEST(ConvertToPcm16, WideRunsGiveTheSameValuesAsOneAtATime) {
  const float special[] = {0.5f, 1.5f, 2.5f, -0.5f, -1.5f, -2.5f, 32767.5f, -32768.5f, 40000.0f, -40000.0f,
                           1e30f, -1e30f, -0.0f, 0.49999997f, std::nanf(""), -std::nanf("")};
  std::vector<float> values;
  for (int shift = 0; shift < 9; ++shift) {  // every place within a block of eight and the tail
    values.assign(static_cast<size_t>(shift), 7.25f);
    values.insert(values.end(), std::begin(special), std::end(special));
    if (values.size() % 2) values.push_back(-7.75f);
    std::vector<int16_t> wide(values.size());
    ConvertToPcm16(wide.data(), values.data(), static_cast<int32_t>(values.size() / 2));
    for (size_t i = 0; i < values.size(); ++i) {
      int16_t single[2];
      float pair[2] = {values[i], 0.0f};
      ConvertToPcm16(single, pair, 1);
      EXPECT_EQ(wide[i], single[0]) << "value " << values[i] << " at " << i;
    }
  }
}

TEST(ConvertToPcm16, NothingHappensWithoutFramesOrBuffers) {
  float source[2] = {5.0f, 6.0f};
  int16_t destination[2] = {9, 9};
  ConvertToPcm16(destination, source, 0);
  ConvertToPcm16(destination, source, -1);
  ConvertToPcm16(nullptr, source, 1);
  ConvertToPcm16(destination, nullptr, 1);
  EXPECT_EQ(destination[0], 9);
  EXPECT_EQ(destination[1], 9);
}

// What the device receives: the prefilled ring when it starts, then each chunk as the
// feeder renders it again. The offline render must hand out the same chunks in order.
TEST(OfflineRender, GivesTheChunksTheDeviceReceives) {
  constexpr int CHUNKS = 260;
  constexpr uint32_t CHUNK_BYTES = 884 * 4;
  InstallMemoryStreamCallbacks();
  ScriptedWaveClear();
  ChooseDefaultPlayerDevice(ScriptedWaveDevice());
  Module module;

  InitCountingModule(&module);
  countingTicks.samplesPerTick.store(700);
  std::vector<PositionReport> device;
  ASSERT_TRUE(XmStartPlayback(&module));
  for (int k = 0; k < 100; ++k) device.push_back(engine.reports[k]);
  for (int k = 100; k < CHUNKS; ++k) {
    // The device enters chunk k + 1 of its stream; the feeder renders chunk k again.
    ScriptedWaveSetPosition(static_cast<uint32_t>(k - 99) * CHUNK_BYTES);
    int32_t index = (k - 99) % 100;
    for (int wait = 0; wait < 5000 && engine.renderIndex.load() != index; ++wait) SleepMs(1);
    ASSERT_EQ(engine.renderIndex.load(), index);
    device.push_back(engine.reports[k % 100]);
  }
  XmStopPlayback(&module);

  InitCountingModule(&module);
  countingTicks.samplesPerTick.store(700);
  ASSERT_TRUE(OfflineStart(DefaultPlayer(), &module));
  EXPECT_EQ(OfflineChunkFrames(DefaultPlayer()), 884);
  std::vector<int16_t> chunk(884 * 2);
  for (int k = 0; k < CHUNKS; ++k) {
    PositionReport report{};
    ASSERT_TRUE(OfflineNextChunk(DefaultPlayer(), chunk.data(), &report));
    EXPECT_EQ(report.order, device[k].order) << "chunk " << k;
    const int32_t offlineMs = report.timeMs;  // packed: copied out, not referred to
    const int32_t deviceMs = device[k].timeMs;
    EXPECT_EQ(offlineMs, deviceMs) << "chunk " << k;
  }
  OfflineStop(DefaultPlayer());
  EXPECT_FALSE(OfflineNextChunk(DefaultPlayer(), chunk.data(), nullptr));
  EXPECT_EQ(engine.pcmBuffer, nullptr);
}

TEST(OfflineRender, ALiveStartEndsIt) {
  InstallMemoryStreamCallbacks();
  ScriptedWaveClear();
  ChooseDefaultPlayerDevice(ScriptedWaveDevice());
  Module module;
  InitCountingModule(&module);
  EXPECT_FALSE(OfflineNextChunk(DefaultPlayer(), nullptr, nullptr));  // none started
  ASSERT_TRUE(OfflineStart(DefaultPlayer(), &module));
  EXPECT_EQ(ScriptedWaveCallCount(SCRIPTED_OPEN), 0);  // no device
  ASSERT_TRUE(OfflineNextChunk(DefaultPlayer(), nullptr, nullptr));
  ASSERT_TRUE(XmStartPlayback(&module));
  EXPECT_FALSE(OfflineNextChunk(DefaultPlayer(), nullptr, nullptr));
  OfflineStop(DefaultPlayer());  // leaves the live run alone
  EXPECT_TRUE(ScriptedWaveIsPlaying());
  XmStopPlayback(&module);
  EXPECT_FALSE(OfflineStart(DefaultPlayer(), nullptr));
}

}  // namespace
