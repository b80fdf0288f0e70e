// A player's quick start: the start renders the first chunk, the feeder renders the rest of the
// first ring and only then starts the device. The device hears what the classic start (the
// whole ring first) gives it, frame for frame; a stop at any moment of the fill is clean; and a
// host device's own thread can read the ring after each ringWritten notice.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "output/player.h"
#include "platform/scripted/wave_scripted.h"
#include "tests/replayer/golden_songs.h"
#include "tests/support/memory_song.h"
#include "tests/support/scripted_wait.h"
#include "xmplayer/xmplayer.h"

using namespace xm;

namespace {

constexpr int CHUNK_FRAMES = 884;
constexpr uint32_t CHUNK_BYTES = CHUNK_FRAMES * 4;
constexpr int RING_CHUNKS = 100;
constexpr int HEARD_CHUNKS = 250;  // two and a half laps of the ring

XmModule* Load(const std::vector<uint8_t>& bytes) {
  return XmLoadModuleFromMemory(bytes.data(), bytes.size(), nullptr, nullptr);
}

// The first `chunks` chunks as an offline player hands them out.
std::vector<int16_t> OfflineSound(const std::vector<uint8_t>& bytes, int chunks,
                                  XmPlayback playback = XM_PLAYBACK_TRACKER) {
  std::vector<int16_t> sound;
  XmModule* module = Load(bytes);
  XmPlayerConfig config;
  XM_INIT_RECORD(config);
  config.deviceKind = XM_DEVICE_NONE;
  config.playback = playback;
  XmPlayer* player = nullptr;
  XmPlayerCreateWithConfig(&config, &player);
  EXPECT_TRUE(module && player && (XmPlayerStart(player, module) == XM_OK));
  std::vector<int16_t> chunk(CHUNK_FRAMES * 2);
  for (int k = 0; k < chunks && (XmPlayerRenderChunk(player, chunk.data(), XmPlayerChunkFrames(nullptr), nullptr) == XM_OK); ++k) {
    sound.insert(sound.end(), chunk.begin(), chunk.end());
  }
  XmPlayerDestroy(player);
  XmFreeModule(module);
  return sound;
}

// What the scripted device plays in `chunks` chunks from its start: it waits for its ring, then
// takes each chunk once the feeder has caught up with it (nothing in it is rewritten any more)
// and moves on by a chunk.
std::vector<int16_t> ScriptedSound(const Engine& engine, int chunks) {
  std::vector<int16_t> sound;
  if (!WaitFor([] { return ScriptedWaveIsPlaying(); })) {
    ADD_FAILURE() << "the device never got its ring";
    return sound;
  }
  for (int k = 0; k < chunks; ++k) {
    const int32_t chunk = k % RING_CHUNKS;
    if (!WaitFor([&] { return engine.renderIndex.load() == chunk && engine.playingIndex.load() == chunk; })) {
      ADD_FAILURE() << "the feeder did not follow the device to chunk " << k;
      break;
    }
    const auto* ring = static_cast<const int16_t*>(ScriptedWaveRing());
    sound.insert(sound.end(), ring + chunk * CHUNK_FRAMES * 2, ring + (chunk + 1) * CHUNK_FRAMES * 2);
    ScriptedWaveSetPosition(static_cast<uint32_t>(k + 1) * CHUNK_BYTES);
  }
  return sound;
}

std::vector<ScriptedWaveCall> DeviceLog() {
  std::vector<ScriptedWaveCall> log(64);
  log.resize(static_cast<size_t>(ScriptedWaveLog(log.data(), 64)));
  return log;
}

bool SameReport(const XmPositionReport& a, const XmPositionReport& b) {
  return a.order == b.order && a.row == b.row && a.timeMs == b.timeMs && a.frame == b.frame;
}

TEST(QuickStart, ThePlayersDeviceHearsWhatTheClassicStartGivesIt) {
  const std::vector<uint8_t> bytes = WriteXm(GoldenLinearSong());

  // The classic start, the whole first ring before the device starts.
  ScriptedWaveClear();
  ChooseDefaultPlayerDevice(ScriptedWaveDevice());
  InstallMemoryStreamCallbacks();
  XmModule* classicModule = Load(bytes);
  ASSERT_TRUE(XmStartPlayback(classicModule));
  XmPositionReport classicAtStart;
  XM_INIT_RECORD(classicAtStart);
  ASSERT_TRUE(XmPlayerGetPosition(HandleOf(DefaultPlayer()), &classicAtStart));
  const int64_t classicEndAtStart = XmPlayerPlayThroughEnd(HandleOf(DefaultPlayer()));
  const std::vector<int16_t> classic = ScriptedSound(DefaultPlayer()->engine, HEARD_CHUNKS);
  const int64_t classicEnd = XmPlayerPlayThroughEnd(HandleOf(DefaultPlayer()));
  XmStopPlayback(classicModule);
  XmFreeModule(classicModule);
  ChooseDefaultPlayerDevice(nullptr);

  // A player on the same device, by the same rules: its start returns before the ring is full.
  ScriptedWaveClear();
  XmModule* module = Load(bytes);
  XmPlayerConfig config;
  XM_INIT_RECORD(config);
  config.device = ScriptedWaveDevice();
  config.playback = XM_PLAYBACK_CLASSIC;
  XmPlayer* player = nullptr;
  ASSERT_EQ(XmPlayerCreateWithConfig(&config, &player), XM_OK);
  ASSERT_EQ(XmPlayerStart(player, module), XM_OK);
  XmPositionReport atStart;
  XM_INIT_RECORD(atStart);
  ASSERT_TRUE(XmPlayerGetPosition(player, &atStart));
  EXPECT_TRUE(SameReport(atStart, classicAtStart)) << "the first chunk's report is there at once";
  const std::vector<int16_t> quick = ScriptedSound(PlayerOf(player)->engine, HEARD_CHUNKS);
  // Once the device has its ring, the watch has seen what the classic start's had.
  if (classicEndAtStart >= 0) {
    EXPECT_EQ(classicEndAtStart, classicEnd);
  }
  EXPECT_EQ(XmPlayerPlayThroughEnd(player), classicEnd);
  XmPositionReport after;
  XM_INIT_RECORD(after);
  ASSERT_TRUE(XmPlayerGetPosition(player, &after));
  EXPECT_EQ(after.frame, int64_t{HEARD_CHUNKS} * CHUNK_FRAMES);
  ASSERT_TRUE(XmPlayerStop(player));
  EXPECT_EQ(DeviceLog(), (std::vector<ScriptedWaveCall>{SCRIPTED_OPEN, SCRIPTED_PREPARE, SCRIPTED_WRITE, SCRIPTED_RESET,
                                                        SCRIPTED_UNPREPARE, SCRIPTED_CLOSE}));
  XmPlayerDestroy(player);
  XmFreeModule(module);

  ASSERT_EQ(classic.size(), size_t{HEARD_CHUNKS} * CHUNK_FRAMES * 2);
  EXPECT_TRUE(quick == classic);
  EXPECT_TRUE(quick == OfflineSound(bytes, HEARD_CHUNKS, XM_PLAYBACK_CLASSIC));
}

// Stops, restarts, frees and pauses at every moment of the fill: the device is reset and
// closed, never written after its reset, and the player plays again afterwards.
TEST(QuickStart, AStopDuringTheFillIsClean) {
  const std::vector<uint8_t> bytes = WriteXm(GoldenLinearSong());
  XmModule* module = Load(bytes);
  XmPlayer* player = XmPlayerCreateWithDevice(ScriptedWaveDevice());
  ASSERT_NE(player, nullptr);
  const std::vector<ScriptedWaveCall> unwritten = {SCRIPTED_OPEN, SCRIPTED_PREPARE, SCRIPTED_RESET, SCRIPTED_UNPREPARE,
                                                   SCRIPTED_CLOSE};
  const std::vector<ScriptedWaveCall> written = {SCRIPTED_OPEN,  SCRIPTED_PREPARE,   SCRIPTED_WRITE,
                                                 SCRIPTED_RESET, SCRIPTED_UNPREPARE, SCRIPTED_CLOSE};
  for (const int delayUs : {0, 0, 0, 50, 200, 1000, 3000, 10000, 50000}) {
    SCOPED_TRACE(delayUs);
    ScriptedWaveClear();
    ASSERT_EQ(XmPlayerStart(player, module), XM_OK);
    if (delayUs) std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
    ASSERT_TRUE(XmPlayerStop(player));
    const std::vector<ScriptedWaveCall> log = DeviceLog();
    EXPECT_TRUE(log == unwritten || log == written);
    EXPECT_FALSE(ScriptedWaveIsOpen());
    EXPECT_FALSE(ScriptedWaveIsPlaying());
    EXPECT_FALSE(XmPlayerGetPosition(player, nullptr));
  }

  // A start over a start that is still filling, then a destroy in the middle of the fill.
  ScriptedWaveClear();
  ASSERT_EQ(XmPlayerStart(player, module), XM_OK);
  ASSERT_EQ(XmPlayerStart(player, module), XM_OK);
  EXPECT_TRUE(WaitFor([] { return ScriptedWaveIsPlaying(); }));
  ASSERT_EQ(XmPlayerStart(player, module), XM_OK);
  XmPlayerDestroy(player);
  EXPECT_FALSE(ScriptedWaveIsOpen());

  // Freeing the module stops the player that fills its ring.
  player = XmPlayerCreateWithDevice(ScriptedWaveDevice());
  ScriptedWaveClear();
  ASSERT_EQ(XmPlayerStart(player, module), XM_OK);
  XmFreeModule(module);
  EXPECT_FALSE(ScriptedWaveIsOpen());
  EXPECT_FALSE(XmPlayerGetPosition(player, nullptr));

  // A pause right after the start waits for the device to have its ring, and holds.
  module = Load(bytes);
  ScriptedWaveClear();
  ASSERT_EQ(XmPlayerStart(player, module), XM_OK);
  EXPECT_EQ(XmPlayerPause(player, true), XM_OK);
  EXPECT_TRUE(ScriptedWaveIsPaused());
  EXPECT_EQ(DeviceLog(), (std::vector<ScriptedWaveCall>{SCRIPTED_OPEN, SCRIPTED_PREPARE, SCRIPTED_WRITE, SCRIPTED_PAUSE}));
  XmPlayerDestroy(player);
  XmFreeModule(module);
  ScriptedWaveClear();
}

// ---- a host device that reads the ring on a thread of its own ------------------------------

// Its reader plays from writeRing on: it takes chunk n of the ring once the notice of that
// chunk's lap has come (acquire), then says it has played it (the position, release), so
// the feeder renders that chunk again only after the read. Nothing else orders the reader's
// reads after the feeder's writes (the notice count it also waits for is only its pace).
struct ReadingHost {
  std::atomic<const int16_t*> ring{nullptr};
  std::atomic<uint32_t> laps[RING_CHUNKS] = {};
  std::atomic<uint32_t> position{0};
  std::atomic<bool> started{false};
  std::atomic<bool> leave{false};
  std::atomic<bool> done{false};
  std::thread reader;
  std::vector<int16_t> heard;  // the reader's, until it is done
  // What the notices said, on the threads that sent them.
  std::atomic<int> notices{0};
  std::atomic<int> misplacedNotices{0};
  std::atomic<int> noticesBeforeWrite{-1};
  std::thread::id firstNoticeThread;
  std::thread::id laterNoticeThread;
};

ReadingHost* Host(void* device) { return static_cast<ReadingHost*>(device); }

void Read(ReadingHost* host) {
  while (!host->started.load(std::memory_order_acquire)) {
    if (host->leave.load()) return;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  const int16_t* ring = host->ring.load(std::memory_order_acquire);
  for (int n = 0; n < HEARD_CHUNKS; ++n) {
    const int chunk = n % RING_CHUNKS;
    const uint32_t lap = static_cast<uint32_t>(n / RING_CHUNKS);
    // As a device in real time, it never plays a ring ahead of the feeder: it goes on once the
    // feeder has followed it to this chunk (rendered every chunk before it again).
    while (host->laps[chunk].load(std::memory_order_acquire) <= lap || host->notices.load() < RING_CHUNKS + n) {
      if (host->leave.load()) return;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    host->heard.insert(host->heard.end(), ring + chunk * CHUNK_FRAMES * 2, ring + (chunk + 1) * CHUNK_FRAMES * 2);
    host->position.store(static_cast<uint32_t>(n + 1) * CHUNK_BYTES, std::memory_order_release);
  }
  host->done.store(true);
}

uint32_t ReadingOpen(void* user, int32_t, void** device) {
  ReadingHost* host = Host(user);
  host->reader = std::thread(Read, host);
  *device = host;
  return 0;
}
uint32_t ReadingPrepare(void* device, void* ring, uint32_t) {
  Host(device)->ring.store(static_cast<const int16_t*>(ring), std::memory_order_release);
  return 0;
}
uint32_t ReadingWrite(void* device) {
  ReadingHost* host = Host(device);
  host->noticesBeforeWrite.store(host->notices.load());
  host->started.store(true, std::memory_order_release);
  return 0;
}
uint32_t ReadingPosition(void* device, uint32_t* bytesPlayed) {
  *bytesPlayed = Host(device)->position.load(std::memory_order_acquire);
  return 0;
}
uint32_t ReadingReset(void* device) {
  Host(device)->leave.store(true);
  return 0;
}
uint32_t ReadingUnprepare(void*) { return 0; }
uint32_t ReadingClose(void* device) {
  ReadingHost* host = Host(device);
  host->leave.store(true);
  if (host->reader.joinable()) host->reader.join();
  return 0;
}
uint32_t ReadingRingWritten(void* device, uint32_t offsetBytes, uint32_t bytes) {
  ReadingHost* host = Host(device);
  const int count = host->notices.fetch_add(1);
  // Chunk after chunk through the ring, lap after lap.
  if (offsetBytes != static_cast<uint32_t>(count % RING_CHUNKS) * CHUNK_BYTES || bytes != CHUNK_BYTES) {
    host->misplacedNotices.fetch_add(1);
    return 0;
  }
  if (count == 0) host->firstNoticeThread = std::this_thread::get_id();
  if (count == 1) host->laterNoticeThread = std::this_thread::get_id();
  host->laps[offsetBytes / CHUNK_BYTES].fetch_add(1, std::memory_order_release);
  return 0;
}

TEST(QuickStart, AHostDevicesThreadReadsTheRingAfterEachNotice) {
  const std::vector<uint8_t> bytes = WriteXm(GoldenLinearSong());
  ReadingHost host;
  const XmWaveDevice table = {sizeof(XmWaveDevice), &host,         ReadingOpen,   ReadingPrepare, ReadingWrite,
                              ReadingPosition, ReadingReset, ReadingUnprepare, ReadingClose,
                              nullptr,         nullptr,      ReadingRingWritten};
  XmPlayer* player = XmPlayerCreateWithDevice(&table);
  ASSERT_NE(player, nullptr);
  XmModule* module = Load(bytes);
  ASSERT_EQ(XmPlayerStart(player, module), XM_OK);
  EXPECT_EQ(host.firstNoticeThread, std::this_thread::get_id()) << "the start renders the first chunk";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!host.done.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(XmPlayerStop(player));  // its close ends the reader
  EXPECT_TRUE(host.done.load()) << "the reader got " << host.heard.size() / (CHUNK_FRAMES * 2) << " chunks";
  EXPECT_NE(host.laterNoticeThread, std::this_thread::get_id()) << "the feeder renders the rest";
  EXPECT_EQ(host.noticesBeforeWrite.load(), RING_CHUNKS) << "the whole ring, then writeRing";
  EXPECT_EQ(host.misplacedNotices.load(), 0);
  EXPECT_GE(host.notices.load(), HEARD_CHUNKS);
  EXPECT_TRUE(host.heard == OfflineSound(bytes, HEARD_CHUNKS));
  XmPlayerDestroy(player);
  XmFreeModule(module);
}

}  // namespace
