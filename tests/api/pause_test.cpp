// Pausing and resuming a player: the sound the device plays across a pause is the sound it
// plays without one, frame for frame; and every way a pause is refused or ended.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "output/player.h"
#include "platform/scripted/wave_scripted.h"
#include "tests/support/scripted_wait.h"
#include "tests/replayer/golden_songs.h"
#include "xmplayer/xmplayer.h"

using namespace xm;

namespace {

constexpr uint32_t CHUNK_BYTES = 884 * 4;
constexpr uint32_t RING_BYTES = 88400 * 4;

struct Fixture {
  std::vector<uint8_t> bytes = WriteXm(GoldenLinearSong());
  XmModule* module = XmLoadModuleFromMemory(bytes.data(), bytes.size(), nullptr, nullptr);
  XmPlayer* player = nullptr;

  explicit Fixture(const XmWaveDevice* device = ScriptedWaveDevice()) {
    ScriptedWaveClear();
    player = XmPlayerCreateWithDevice(device);
  }
  ~Fixture() {
    XmPlayerDestroy(player);
    XmFreeModule(module);
    ScriptedWaveClear();
  }
};

// What the scripted device plays in `chunks` chunks of its time, chunk by chunk: each chunk
// is taken from the ring once the feeder has caught up with the device (so nothing in it is
// rewritten any more). With `pauseAt` >= 0 the player pauses there while `pausedBytes` of
// the device's time pass, during which the feeder must render nothing.
std::vector<int16_t> PlayedSound(int chunks, int pauseAt, uint32_t pausedBytes) {
  Fixture fixture;
  std::vector<int16_t> sound;
  if (!fixture.module || (XmPlayerStart(fixture.player, fixture.module) != XM_OK)) {
    ADD_FAILURE() << "no start";
    return sound;
  }
  const Engine& engine = PlayerOf(fixture.player)->engine;
  uint32_t clock = 0;   // the device's time
  uint32_t played = 0;  // what it has played of the ring
  for (int k = 0; k < chunks; ++k) {
    const int32_t chunk = static_cast<int32_t>(played % RING_BYTES / CHUNK_BYTES);
    if (!WaitFor([&] { return engine.renderIndex.load() == chunk && engine.playingIndex.load() == chunk; })) {
      ADD_FAILURE() << "the feeder did not follow the device to chunk " << chunk;
      break;
    }
    if (k == pauseAt) {
      EXPECT_EQ(XmPlayerPause(fixture.player, true), XM_OK);
      EXPECT_TRUE(ScriptedWaveIsPaused());
      const int32_t renderIndex = engine.renderIndex.load();
      XmPositionReport before;
      XM_INIT_RECORD(before);
      XmPlayerGetPosition(fixture.player, &before);
      clock += pausedBytes;
      ScriptedWaveSetPosition(clock);
      EXPECT_TRUE(WaitForFeederPasses(3));
      EXPECT_EQ(engine.renderIndex.load(), renderIndex);
      XmPositionReport during;
      XM_INIT_RECORD(during);
      XmPlayerGetPosition(fixture.player, &during);
      EXPECT_EQ(during.frame, before.frame);
      EXPECT_EQ(XmPlayerPause(fixture.player, false), XM_OK);
      EXPECT_FALSE(ScriptedWaveIsPaused());
    }
    const auto* ring = static_cast<const int16_t*>(ScriptedWaveRing());
    sound.insert(sound.end(), ring + chunk * 884 * 2, ring + (chunk + 1) * 884 * 2);
    clock += CHUNK_BYTES;
    played += CHUNK_BYTES;
    ScriptedWaveSetPosition(clock);
  }
  return sound;
}

TEST(Pause, TheDevicePlaysOnFromTheVeryNextFrame) {
  const int chunks = 160;  // a pause in the second lap of the ring
  const std::vector<int16_t> unpaused = PlayedSound(chunks, -1, 0);
  ASSERT_EQ(unpaused.size(), static_cast<size_t>(chunks) * 884 * 2);
  // Paused for longer than a ring, and for part of a chunk.
  for (const uint32_t pausedBytes : {RING_BYTES + 7 * CHUNK_BYTES, CHUNK_BYTES / 2 + 4}) {
    SCOPED_TRACE(pausedBytes);
    EXPECT_TRUE(PlayedSound(chunks, 120, pausedBytes) == unpaused);
  }
}

uint32_t NoPause(void*, int32_t) { return 0; }

TEST(Pause, WhoCanPauseAndWhatEndsAPause) {
  Fixture fixture;
  EXPECT_NE(XmPlayerPause(nullptr, true), XM_OK);
  EXPECT_NE(XmPlayerPause(fixture.player, true), XM_OK);  // nothing plays
  ASSERT_EQ(XmPlayerStart(fixture.player, fixture.module), XM_OK);

  // Asking for the state the player is in changes nothing and asks the device nothing.
  EXPECT_EQ(XmPlayerPause(fixture.player, false), XM_OK);
  EXPECT_EQ(XmPlayerPause(fixture.player, true), XM_OK);
  EXPECT_EQ(XmPlayerPause(fixture.player, true), XM_OK);
  EXPECT_EQ(ScriptedWaveCallCount(SCRIPTED_PAUSE), 1);

  // A device that fails leaves the player as it was.
  ScriptedWaveFailPause(9);
  EXPECT_NE(XmPlayerPause(fixture.player, false), XM_OK);
  EXPECT_TRUE(ScriptedWaveIsPaused());
  ScriptedWaveFailPause(0);
  EXPECT_EQ(XmPlayerPause(fixture.player, false), XM_OK);
  EXPECT_FALSE(ScriptedWaveIsPaused());
  EXPECT_EQ(XmPlayerPause(fixture.player, true), XM_OK);

  // A start, and a stop, end the pause: the next pause asks the device again.
  ASSERT_EQ(XmPlayerStartAt(fixture.player, fixture.module, 1), XM_OK);
  EXPECT_FALSE(ScriptedWaveIsPaused());
  EXPECT_EQ(XmPlayerPause(fixture.player, true), XM_OK);
  EXPECT_EQ(ScriptedWaveCallCount(SCRIPTED_PAUSE), 5);
  XmPlayerStop(fixture.player);
  EXPECT_NE(XmPlayerPause(fixture.player, false), XM_OK);
  ASSERT_EQ(XmPlayerStart(fixture.player, fixture.module), XM_OK);
  EXPECT_EQ(XmPlayerPause(fixture.player, false), XM_OK);
  EXPECT_EQ(ScriptedWaveCallCount(SCRIPTED_PAUSE), 5);
  XmPlayerStop(fixture.player);

  // Without a device, or on a device without the operation, there is no pause.
  XmPlayer* offline = XmPlayerCreate(XM_DEVICE_NONE);
  ASSERT_EQ(XmPlayerStart(offline, fixture.module), XM_OK);
  EXPECT_NE(XmPlayerPause(offline, true), XM_OK);
  XmPlayerDestroy(offline);
  XmWaveDevice withoutPause = *ScriptedWaveDevice();
  withoutPause.pause = nullptr;
  XmPlayer* cannot = XmPlayerCreateWithDevice(&withoutPause);
  ASSERT_EQ(XmPlayerStart(cannot, fixture.module), XM_OK);
  EXPECT_NE(XmPlayerPause(cannot, true), XM_OK);
  EXPECT_NE(XmPlayerPause(cannot, false), XM_OK);
  XmPlayerDestroy(cannot);
  withoutPause.pause = NoPause;  // the copy a player holds is the one that counts
  EXPECT_EQ(ScriptedWaveCallCount(SCRIPTED_PAUSE), 5);
}

// The null device's clock stands while paused and goes on from where it stood.
TEST(Pause, TheNullDevicesClockStandsAndGoesOn) {
  const XmWaveDevice* device = NullWaveDevice();
  ASSERT_NE(device->pause, nullptr);
  void* opened = nullptr;
  std::vector<int16_t> ring(884 * 2 * 100);
  ASSERT_EQ(device->open(nullptr, 44100, &opened), 0u);
  ASSERT_EQ(device->prepareRing(opened, ring.data(), static_cast<uint32_t>(ring.size() * 2)), 0u);
  ASSERT_EQ(device->writeRing(opened), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(device->pause(opened, 1), 0u);
  uint32_t stood = 0;
  uint32_t later = 0;
  ASSERT_EQ(device->getPosition(opened, &stood), 0u);
  EXPECT_GT(stood, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  ASSERT_EQ(device->getPosition(opened, &later), 0u);
  EXPECT_EQ(later, stood);
  EXPECT_EQ(device->pause(opened, 1), 0u);  // again: still where it stood
  ASSERT_EQ(device->pause(opened, 0), 0u);
  ASSERT_EQ(device->getPosition(opened, &later), 0u);
  EXPECT_GE(later, stood);
  EXPECT_LT(later, stood + 44100 * 4 / 50);  // on from there, not from the 60 ms paused
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ASSERT_EQ(device->getPosition(opened, &later), 0u);
  EXPECT_GE(later, stood + 44100 * 4 / 50);  // and running again
  EXPECT_EQ(device->reset(opened), 0u);
  EXPECT_EQ(device->unprepareRing(opened), 0u);
  EXPECT_EQ(device->close(opened), 0u);

  // Through a player: the chunk being played stands while paused.
  const std::vector<uint8_t> bytes = WriteXm(GoldenLinearSong());
  XmModule* module = XmLoadModuleFromMemory(bytes.data(), bytes.size(), nullptr, nullptr);
  XmPlayer* player = XmPlayerCreate(XM_DEVICE_NULL);
  ASSERT_EQ(XmPlayerStart(player, module), XM_OK);
  ASSERT_EQ(XmPlayerPause(player, true), XM_OK);
  XmPositionReport before;
  XM_INIT_RECORD(before);
  XmPositionReport after;
  XM_INIT_RECORD(after);
  XmPlayerGetPosition(player, &before);
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  XmPlayerGetPosition(player, &after);
  EXPECT_EQ(after.frame, before.frame);
  ASSERT_EQ(XmPlayerPause(player, false), XM_OK);
  EXPECT_TRUE(WaitFor([&] {
    XmPlayerGetPosition(player, &after);
    return after.frame > before.frame;
  }));
  XmPlayerDestroy(player);
  XmFreeModule(module);
}

}  // namespace
