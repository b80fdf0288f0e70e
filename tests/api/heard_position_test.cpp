// The chunk a player on one of the platform's devices says is heard.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "output/player.h"
#include "tests/replayer/golden_songs.h"
#include "tests/support/scripted_wait.h"
#include "xmplayer/xmplayer.h"

using namespace xm;

namespace {

// On the platform's devices the chunk heard is the device's own whenever it is asked for, not
// the one the feeder saw at its last wake-up (it sleeps for 25 chunks): between two queries of
// the device, the position names a chunk from the first to the second.
TEST(HeardPosition, APlayerOnTheNullDeviceHearsTheChunkTheDevicePlays) {
  const std::vector<uint8_t> bytes = WriteXm(GoldenLinearSong());
  XmModule* module = XmLoadModuleFromMemory(bytes.data(), bytes.size(), nullptr, nullptr);
  XmPlayer* handle = XmPlayerCreate(XM_DEVICE_NULL);
  ASSERT_EQ(XmPlayerStart(handle, module), XM_OK);
  const Player* player = PlayerOf(handle);
  const Engine& engine = player->engine;
  ASSERT_TRUE(WaitFor([&] { return engine.deviceHasRing.load() != 0; }));
  const int32_t chunks = EngineChunkCount(engine);
  auto deviceChunk = [&] {
    uint32_t played = 0;
    EXPECT_EQ(engine.waveOps->getPosition(engine.waveDevice, &played), 0u);
    return static_cast<int32_t>((played / 4 % static_cast<uint32_t>(engine.ringFrames)) / 884);
  };
  for (int round = 0; round < 40; ++round) {
    const int32_t before = deviceChunk();
    PositionReport report{};
    int64_t endFrame = 0;
    int32_t heard = -1;
    ASSERT_TRUE(PlayingPosition(player, &report, &endFrame, &heard));
    const int32_t after = deviceChunk();
    EXPECT_LE((heard - before + chunks) % chunks, (after - before + chunks) % chunks)
        << "heard " << heard << ", device from " << before << " to " << after;
    EXPECT_GT(endFrame, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(7));
  }
  XmPlayerDestroy(handle);
  XmFreeModule(module);
}

}  // namespace
