// Players through the public interface: independent players on threads of their own, offline
// rendering beside live playback, devices of the host's own, loading without the process-wide
// stream table, and the play-through measure.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "loader/memory_stream.h"
#include "output/player.h"
#include "platform/scripted/wave_scripted.h"
#include "tests/replayer/golden_songs.h"
#include "tests/support/memory_song.h"
#include "tests/support/sha256.h"
#include "xmplayer/xmplayer.h"

using namespace xm;

namespace {

// A chunk is 884 stereo frames, so it holds 1768 int16 samples.
constexpr int CHUNK_SAMPLES = 884 * 2;

std::vector<uint8_t> LinearSong() { return WriteXm(GoldenLinearSong()); }
std::vector<uint8_t> AmigaSong() { return WriteXm(GoldenAmigaSong()); }

// Gives null when the bytes do not load, with no stream table or load info passed.
XmModule* Load(const std::vector<uint8_t>& bytes) {
  return XmLoadModuleFromMemory(bytes.data(), bytes.size(), nullptr, nullptr);
}

// The first `chunks` chunks of a song on an offline player, as one hash per chunk.
std::vector<std::string> RenderHashes(XmModule* module, int chunks) {
  std::vector<std::string> hashes;
  // The offline player renders only when asked, so every chunk comes from this thread.
  XmPlayer* player = XmPlayerCreate(XM_DEVICE_NONE);
  if (!player || (XmPlayerStart(player, module) != XM_OK)) {
    ADD_FAILURE() << "no offline player";
    XmPlayerDestroy(player);
    return hashes;
  }
  std::vector<int16_t> pcm(CHUNK_SAMPLES);
  for (int k = 0; k < chunks; ++k) {
    XmPositionReport report;
    XM_INIT_RECORD(report);
    // XmPlayerChunkFrames gives 884 even for a null player, so the call asks for exactly one
    // chunk.
    if (XmPlayerRenderChunk(player, pcm.data(), XmPlayerChunkFrames(nullptr), &report) != XM_OK) break;
    // The report gives the frame at the end of the chunk just rendered: chunk 0 reports 884, chunk
    // 1 reports 1768.
    EXPECT_EQ(report.frame, int64_t{k + 1} * 884);
    // Each chunk is hashed over all its 1768 samples, or 3536 bytes.
    hashes.push_back(Sha256Hex(pcm.data(), pcm.size() * sizeof(int16_t)));
  }
  XmPlayerDestroy(player);
  return hashes;
}

// A song as loaded, rendered once: playing changes a loaded song (E5y), so each render
// gets a module of its own.
std::vector<std::string> RenderFresh(const std::vector<uint8_t>& bytes, int chunks) {
  // A fresh module for each render keeps the changes one playing makes out of the next render.
  XmModule* module = Load(bytes);
  if (!module) {
    ADD_FAILURE() << "the song does not load";
    return {};
  }
  std::vector<std::string> hashes = RenderHashes(module, chunks);
  XmFreeModule(module);
  return hashes;
}

TEST(Players, TwoSongsRenderAtOnceOnTwoThreadsExactlyAsAlone) {
  const std::vector<uint8_t> linear = LinearSong();
  const std::vector<uint8_t> amiga = AmigaSong();
  const int chunks = 400;  // past the first ring: the later laps render on the caller's thread
  const std::vector<std::string> linearAlone = RenderFresh(linear, chunks);
  const std::vector<std::string> amigaAlone = RenderFresh(amiga, chunks);
  ASSERT_EQ(linearAlone.size(), static_cast<size_t>(chunks));

  std::vector<std::string> linearTogether;
  std::vector<std::string> amigaTogether;
  // Each thread loads its own module and creates its own player through RenderFresh, so the two
  // threads share only the input bytes.
  std::thread first([&] { linearTogether = RenderFresh(linear, chunks); });
  std::thread second([&] { amigaTogether = RenderFresh(amiga, chunks); });
  first.join();
  second.join();
  EXPECT_EQ(linearTogether, linearAlone);
  EXPECT_EQ(amigaTogether, amigaAlone);
  // The two songs must differ, or a swap of the results between the threads would go unseen.
  EXPECT_NE(linearAlone, amigaAlone);
}

TEST(Players, OfflineRenderingLeavesClassicPlaybackAlone) {
  // The scripted device's record is cleared first so that its call counts start at zero for this
  // test.
  ScriptedWaveClear();
  // Makes the scripted device the one the process-wide default player plays on.
  ChooseDefaultPlayerDevice(ScriptedWaveDevice());
  const std::vector<uint8_t> linearBytes = LinearSong();
  const std::vector<uint8_t> amigaBytes = AmigaSong();
  // LoadXmBytes loads through the process-wide stream table, and HandleOf turns its result into
  // the public module type.
  XmModule* live = HandleOf(LoadXmBytes(linearBytes));  // through the process-wide table
  ASSERT_NE(live, nullptr);
  XmModule* offline = Load(amigaBytes);
  ASSERT_TRUE(XmStartPlayback(live));
  ASSERT_TRUE(ScriptedWaveIsPlaying());

  // 250 chunks are rendered offline while the classic player keeps playing.
  EXPECT_EQ(RenderHashes(offline, 250).size(), 250u);
  EXPECT_TRUE(ScriptedWaveIsPlaying());
  // The classic device was never reset, so offline rendering never interrupted it.
  EXPECT_EQ(ScriptedWaveCallCount(SCRIPTED_RESET), 0);
  // The default player's engine still holds the live module.
  EXPECT_EQ(DefaultPlayer()->engine.currentModule, ModuleOf(live));
  XmStopPlayback(live);
  XmFreeModule(live);
  XmFreeModule(offline);
}

TEST(Players, AModulePlaysOnOnePlayerAtATime) {
  const std::vector<uint8_t> bytes = LinearSong();
  XmModule* module = Load(bytes);
  ASSERT_NE(module, nullptr);
  XmPlayer* first = XmPlayerCreate(XM_DEVICE_NONE);
  XmPlayer* second = XmPlayerCreate(XM_DEVICE_NONE);
  ASSERT_EQ(XmPlayerStart(first, module), XM_OK);
  // The module is taken while the first player plays it.
  EXPECT_NE(XmPlayerStart(second, module), XM_OK);
  // Measuring a module that is playing is refused with -1.
  EXPECT_EQ(XmMeasurePlayThrough(module, 1000), -1);
  // Starting the same module again on the player that already holds it is allowed.
  EXPECT_EQ(XmPlayerStart(first, module), XM_OK);  // again on its own player: from the start
  ASSERT_TRUE(XmPlayerStop(first));
  // Once the first player stops, the module is free for the second.
  EXPECT_EQ(XmPlayerStart(second, module), XM_OK);

  // Freeing the module stops the player that plays it.
  XmFreeModule(module);
  XmPositionReport position;
  XM_INIT_RECORD(position);
  // After the module is freed, every query on the player that played it fails: no position, no
  // chunk, no play-through end.
  EXPECT_FALSE(XmPlayerGetPosition(second, &position));
  EXPECT_NE(XmPlayerRenderChunk(second, nullptr, 0, nullptr), XM_OK);
  EXPECT_EQ(XmPlayerPlayThroughEnd(second), -1);
  XmPlayerDestroy(first);
  XmPlayerDestroy(second);
}

TEST(Players, NullArgumentsAndUnknownKinds) {
  // 7 is not a device kind, so no player is made.
  EXPECT_EQ(XmPlayerCreate(static_cast<XmDeviceKind>(7)), nullptr);
  EXPECT_NE(XmPlayerStart(nullptr, static_cast<XmModule*>(nullptr)), XM_OK);
  EXPECT_FALSE(XmPlayerStop(nullptr));
  EXPECT_FALSE(XmPlayerGetPosition(nullptr, nullptr));
  EXPECT_NE(XmPlayerRenderChunk(nullptr, nullptr, 0, nullptr), XM_OK);
  EXPECT_EQ(XmPlayerPlayThroughEnd(nullptr), -1);
  EXPECT_EQ(XmMeasurePlayThrough(nullptr, 10), -1);
  // The chunk size does not depend on a player, so even a null player gets 884.
  EXPECT_EQ(XmPlayerChunkFrames(nullptr), 884);
  XmPlayerDestroy(nullptr);
  XmPlayer* player = XmPlayerCreate(XM_DEVICE_NONE);
  EXPECT_NE(XmPlayerStart(player, static_cast<XmModule*>(nullptr)), XM_OK);
  // Stopping a player that plays nothing still succeeds.
  EXPECT_TRUE(XmPlayerStop(player));  // nothing plays: still true
  XmPlayerDestroy(player);
}

// ---- loading -----------------------------------------------------------------------------

// The library's memory stream with an open that counts.
int opens = 0;
// Counts the open, then hands the call on to the library's own memory stream.
void* CountingOpen(void* source) {
  ++opens;
  return MemoryStreamCallbacks()->open(source);
}

MemorySource SourceOf(const std::vector<uint8_t>& bytes) {
  // The source starts at position 0; its size is held as an int32_t.
  return MemorySource{bytes.data(), static_cast<int32_t>(bytes.size()), 0};
}

TEST(Loading, AStreamTableForOneCallLeavesTheProcessTableAndTheClassicPlayerAlone) {
  ScriptedWaveClear();
  ChooseDefaultPlayerDevice(ScriptedWaveDevice());
  const std::vector<uint8_t> bytes = LinearSong();
  XmModule* live = HandleOf(LoadXmBytes(bytes));
  ASSERT_TRUE(XmStartPlayback(live));

  // A copy of the library's table with only open replaced, passed for this one call.
  XmStreamCallbacks table = *MemoryStreamCallbacks();
  table.open = CountingOpen;
  opens = 0;
  MemorySource source = SourceOf(bytes);
  XmLoadInfo info;
  XM_INIT_RECORD(info);
  XmModule* module = XmLoadModuleWith(&table, &source, nullptr, &info);
  ASSERT_NE(module, nullptr);
  // A successful load opened the source exactly once.
  EXPECT_EQ(opens, 1);
  EXPECT_FALSE(info.truncated);

  // A load that fails frees only its own module: the classic player plays on.
  const std::vector<uint8_t> notXm(400, 0x41);
  MemorySource bad = SourceOf(notXm);
  EXPECT_EQ(XmLoadModuleWith(&table, &bad, nullptr, nullptr), nullptr);
  EXPECT_EQ(XmLoadModuleFromMemory(notXm.data(), notXm.size(), nullptr, nullptr), nullptr);
  EXPECT_TRUE(ScriptedWaveIsPlaying());
  EXPECT_EQ(DefaultPlayer()->engine.currentModule, ModuleOf(live));

  // An incomplete table loads nothing and opens nothing.
  XmStreamCallbacks incomplete = table;
  // With tell missing, the table is incomplete and must be refused before any open.
  incomplete.tell = nullptr;
  opens = 0;
  // The earlier load moved the position, so it goes back to the start.
  source.position = 0;
  EXPECT_EQ(XmLoadModuleWith(&incomplete, &source, nullptr, nullptr), nullptr);
  EXPECT_EQ(XmLoadModuleWith(nullptr, &source, nullptr, nullptr), nullptr);
  EXPECT_EQ(opens, 0);
  // A null block is refused even when its length is not zero.
  EXPECT_EQ(XmLoadModuleFromMemory(nullptr, 10, nullptr, nullptr), nullptr);
  // A block of no bytes holds no data: it is not a file cut inside its header.
  XmLoadInfo emptyInfo;
  XM_INIT_RECORD(emptyInfo);
  // truncated starts true so that the call can be seen to clear it.
  emptyInfo.truncated = true;
  EXPECT_EQ(XmLoadModuleFromMemory(bytes.data(), 0, nullptr, &emptyInfo), nullptr);
  EXPECT_EQ(emptyInfo.result, XM_LOAD_NO_SOURCE);
  EXPECT_FALSE(emptyInfo.truncated);
  EXPECT_EQ(emptyInfo.bytesRead, 0);
  EXPECT_EQ(emptyInfo.bytesExpected, 0);

  // The song loaded through the table renders exactly as the same bytes from memory.
  EXPECT_EQ(RenderHashes(module, 120), RenderFresh(bytes, 120));
  XmStopPlayback(live);
  XmFreeModule(live);
  XmFreeModule(module);
}

// ---- devices -----------------------------------------------------------------------------

struct HostDevice {
  // Records the name of each call the player makes, in order.
  std::vector<std::string> calls;
  void* ring = nullptr;
  uint32_t ringBytes = 0;
  int32_t rate = 0;
  // Stands for the device's play position in bytes; the test thread sets it while the player reads
  // it through HostPosition.
  uint32_t position = 0;
};
HostDevice* Host(void* device) { return static_cast<HostDevice*>(device); }
uint32_t HostOpen(void* user, int32_t rate, void** device) {
  Host(user)->calls.push_back("open");
  Host(user)->rate = rate;
  *device = user;
  return 0;
}
uint32_t HostPrepare(void* device, void* ring, uint32_t bytes) {
  Host(device)->calls.push_back("prepare");
  Host(device)->ring = ring;
  Host(device)->ringBytes = bytes;
  return 0;
}
uint32_t HostWrite(void* device) {
  Host(device)->calls.push_back("write");
  return 0;
}
uint32_t HostPosition(void* device, uint32_t* bytesPlayed) {
  *bytesPlayed = __atomic_load_n(&Host(device)->position, __ATOMIC_SEQ_CST);
  return 0;
}
uint32_t HostReset(void* device) {
  Host(device)->calls.push_back("reset");
  return 0;
}
uint32_t HostUnprepare(void* device) {
  Host(device)->calls.push_back("unprepare");
  return 0;
}
uint32_t HostClose(void* device) {
  Host(device)->calls.push_back("close");
  return 0;
}

TEST(Devices, AHostsDeviceGetsItsUserPointerTheRingAndEveryCall) {
  HostDevice host;
  // Fields in order: size, user pointer, open, prepare, write, position, reset, unprepare, close,
  // then three more left null.
  XmWaveDevice table = {sizeof(XmWaveDevice), &host, HostOpen, HostPrepare, HostWrite, HostPosition, HostReset, HostUnprepare, HostClose, nullptr, nullptr, nullptr};
  XmPlayer* player = XmPlayerCreateWithDevice(&table);
  ASSERT_NE(player, nullptr);
  // Clearing open after creation shows the player works from its own copy of the table.
  table.open = nullptr;  // the player holds a copy
  const std::vector<uint8_t> bytes = LinearSong();
  XmModule* module = Load(bytes);
  ASSERT_EQ(XmPlayerStart(player, module), XM_OK);
  EXPECT_EQ(host.rate, 44100);
  // 88400 frames of 4 bytes each make the ring 100 chunks of 884 frames.
  EXPECT_EQ(host.ringBytes, 88400u * 4);
  ASSERT_NE(host.ring, nullptr);

  // The device moves into chunk 3: the position is that of chunk 3's report.
  __atomic_store_n(&host.position, 3u * 884 * 4 + 8, __ATOMIC_SEQ_CST);
  XmPositionReport position;
  XM_INIT_RECORD(position);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Polls for up to five seconds, because the player picks up the new position on its own time.
  while (XmPlayerGetPosition(player, &position) && position.frame != 4 * 884 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(position.frame, 4 * 884);
  EXPECT_TRUE(XmPlayerStop(player));
  // Start makes the first three calls and stop the last three, each exactly once and in this
  // order.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"open", "prepare", "write", "reset", "unprepare", "close"}));
  XmFreeModule(module);
  XmPlayerDestroy(player);

  // A table without getPosition is refused when the player is created.
  XmWaveDevice missing = {sizeof(XmWaveDevice), &host, HostOpen, HostPrepare, HostWrite, nullptr, HostReset, HostUnprepare, HostClose, nullptr, nullptr, nullptr};
  EXPECT_EQ(XmPlayerCreateWithDevice(&missing), nullptr);
  EXPECT_EQ(XmPlayerCreateWithDevice(nullptr), nullptr);
}

// A device that cannot open: the player hands on the device's own words for it until its
// next start, and nothing when the device cannot describe it.
uint32_t RefusingOpen(void*, int32_t, void** device) {
  *device = nullptr;
  // Fails with the error code 0x1234 and gives no handle.
  return 0x1234;
}
uint32_t DescribeRefusal(void* user, uint32_t error, char* text, uint32_t capacity) {
  // Writes the user text followed by the error in hex, so this device gives "no such device:
  // 1234".
  std::snprintf(text, capacity, "%s %x", static_cast<const char*>(user), error);
  return 0;
}

TEST(Devices, APlayerSaysWhyItsDeviceDidNotOpen) {
  char user[] = "no such device:";
  // DescribeRefusal fills the error-text slot; the copy called silent clears it.
  const XmWaveDevice refusing = {sizeof(XmWaveDevice), user,      RefusingOpen,  HostPrepare, HostWrite,      HostPosition,
                                 HostReset, HostUnprepare, HostClose,   DescribeRefusal, nullptr, nullptr};
  XmWaveDevice silent = refusing;
  silent.errorText = nullptr;
  HostDevice host;
  const XmWaveDevice working = {sizeof(XmWaveDevice), &host,     HostOpen,      HostPrepare, HostWrite,      HostPosition,
                                HostReset, HostUnprepare, HostClose,   DescribeRefusal, nullptr, nullptr};
  const std::vector<uint8_t> bytes = LinearSong();
  XmModule* module = Load(bytes);
  struct Case {
    const XmWaveDevice* device;
    XmResult starts;
    const char* error;  // null: none to tell
  };
  const Case cases[] = {{&refusing, XM_ERROR_DEVICE_OPEN, "no such device: 1234"},
                        {&silent, XM_ERROR_DEVICE_OPEN, nullptr},
                        {&working, XM_OK, nullptr}};
  for (const Case& c : cases) {
    XmPlayer* player = XmPlayerCreateWithDevice(c.device);
    ASSERT_NE(player, nullptr);
    char text[64] = "stale";
    // Before any start there is nothing to tell, and the buffer is still cleared to an empty
    // string.
    EXPECT_FALSE(XmPlayerDeviceError(player, text, sizeof text));  // no start yet
    EXPECT_STREQ(text, "");
    EXPECT_EQ(XmPlayerStart(player, module), c.starts);
    std::strcpy(text, "stale");
    EXPECT_EQ(XmPlayerDeviceError(player, text, sizeof text), c.error != nullptr);
    EXPECT_STREQ(text, c.error ? c.error : "");
    if (c.error) {
      char cut[8];
      // An 8-byte buffer takes 7 characters and the terminator, so the text is cut to "no such".
      EXPECT_TRUE(XmPlayerDeviceError(player, cut, sizeof cut));
      EXPECT_STREQ(cut, "no such");
    }
    XmPlayerDestroy(player);
  }
  XmFreeModule(module);
  EXPECT_FALSE(XmPlayerDeviceError(nullptr, nullptr, 0));
}

// A device whose open succeeds with a null handle (its state lives behind `user`): the start
// is accepted, every later operation gets that null handle, and no error is invented for it.
struct HandlelessDevice {
  std::vector<std::string> calls;
  bool nonNullHandle = false;
  bool errorAsked = false;
  uint32_t position = 0;
} handleless;
void Note(void* device, const char* call) {
  // Any call that receives a handle other than null is noted, so the test can show that none did.
  if (device != nullptr) handleless.nonNullHandle = true;
  handleless.calls.push_back(call);
}
uint32_t HandlelessOpen(void*, int32_t, void** device) {
  *device = nullptr;
  handleless.calls.push_back("open");
  return 0;
}
// The comma expression records the call, then returns 0 for success.
uint32_t HandlelessPrepare(void* device, void*, uint32_t) { return Note(device, "prepare"), 0; }
uint32_t HandlelessWrite(void* device) { return Note(device, "write"), 0; }
uint32_t HandlelessPosition(void* device, uint32_t* bytesPlayed) {
  // Stored atomically because this may run on the player's own thread.
  if (device != nullptr) __atomic_store_n(&handleless.nonNullHandle, true, __ATOMIC_SEQ_CST);
  *bytesPlayed = __atomic_load_n(&handleless.position, __ATOMIC_SEQ_CST);
  return 0;
}
uint32_t HandlelessReset(void* device) { return Note(device, "reset"), 0; }
uint32_t HandlelessUnprepare(void* device) { return Note(device, "unprepare"), 0; }
uint32_t HandlelessClose(void* device) { return Note(device, "close"), 0; }
// Marks that it was asked; the test expects it never to be asked, since no open failed.
uint32_t HandlelessErrorText(void*, uint32_t, char* text, uint32_t) {
  handleless.errorAsked = true;
  text[0] = '?';
  text[1] = '\0';
  return 0;
}

TEST(Devices, AnOpenThatSucceedsWithANullHandleIsAccepted) {
  // The global record is reset so that this test starts with no calls noted.
  handleless = HandlelessDevice{};
  const XmWaveDevice table = {sizeof(XmWaveDevice), nullptr,        HandlelessOpen,      HandlelessPrepare, HandlelessWrite,
                              HandlelessPosition, HandlelessReset, HandlelessUnprepare, HandlelessClose,
                              HandlelessErrorText, nullptr, nullptr};
  XmPlayer* player = XmPlayerCreateWithDevice(&table);
  ASSERT_NE(player, nullptr);
  const std::vector<uint8_t> bytes = LinearSong();
  XmModule* module = Load(bytes);
  ASSERT_EQ(XmPlayerStart(player, module), XM_OK);
  char text[16] = "stale";
  EXPECT_FALSE(XmPlayerDeviceError(player, text, sizeof text));
  EXPECT_STREQ(text, "");
  // The feeder follows the device's position through the null handle.
  __atomic_store_n(&handleless.position, 3u * 884 * 4 + 8, __ATOMIC_SEQ_CST);
  XmPositionReport position;
  XM_INIT_RECORD(position);
  // The deadline is generous; the loop ends as soon as chunk 3's report arrives.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (XmPlayerGetPosition(player, &position) && position.frame != 4 * 884 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(position.frame, 4 * 884);
  EXPECT_TRUE(XmPlayerStop(player));
  EXPECT_EQ(handleless.calls, (std::vector<std::string>{"open", "prepare", "write", "reset", "unprepare", "close"}));
  // Every call after open received the null handle that open gave back.
  EXPECT_FALSE(handleless.nonNullHandle);
  EXPECT_FALSE(handleless.errorAsked);
  XmFreeModule(module);
  XmPlayerDestroy(player);
}

TEST(Devices, TheNullDeviceKeepsTimeByTheClock) {
  XmPlayer* player = XmPlayerCreate(XM_DEVICE_NULL);
  const std::vector<uint8_t> bytes = LinearSong();
  XmModule* module = Load(bytes);
  ASSERT_EQ(XmPlayerStart(player, module), XM_OK);
  XmPositionReport first;
  XM_INIT_RECORD(first);
  ASSERT_TRUE(XmPlayerGetPosition(player, &first));
  // Its position moves on by itself: wait until the chunk being played has changed twice.
  XmPositionReport now = first;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The null device moves its position on by itself, so the test waits for at least two chunks,
  // 1768 frames, past the first report.
  while (now.frame < first.frame + 2 * 884 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    XmPlayerGetPosition(player, &now);
  }
  EXPECT_GE(now.frame, first.frame + 2 * 884);
  EXPECT_TRUE(XmPlayerStop(player));
  XmFreeModule(module);
  XmPlayerDestroy(player);
}

// ---- where a play-through ends -----------------------------------------------------------

// A negative limit is a wrong argument (-1), never a frame count that looks like one.
TEST(PlayThrough, ANegativeLimitIsRefused) {
  const std::vector<uint8_t> bytes = LinearSong();
  XmModule* module = Load(bytes);
  ASSERT_NE(module, nullptr);
  // INT64_MIN is included so that the most negative limit also gets -1 and never a value that
  // could pass for a frame count.
  for (const int64_t limit : {int64_t{-5}, int64_t{-1}, INT64_MIN}) {
    EXPECT_EQ(XmMeasurePlayThrough(module, limit), -1) << limit;
    EXPECT_EQ(XmMeasurePlayThroughFrom(module, 0, limit), -1) << limit;
  }
  // A limit of zero measures zero frames, not an error.
  EXPECT_EQ(XmMeasurePlayThrough(module, 0), 0);
  XmFreeModule(module);
}

TEST(PlayThrough, TheMeasureFindsTheRendersEndAndLeavesTheSongAsLoaded) {
  for (const std::vector<uint8_t>& bytes : {LinearSong(), AmigaSong()}) {
    XmModule* measured = Load(bytes);
    // Thirty minutes at 44100 frames a second is a limit of 79,380,000 frames, far past the end of
    // either song.
    const int64_t end = XmMeasurePlayThrough(measured, 30 * 60 * 44100);
    ASSERT_GT(end, 0);
    // A smaller limit caps the measure: the result is the smaller of the end and 1000.
    EXPECT_EQ(XmMeasurePlayThrough(measured, 1000), end < 1000 ? end : 1000);

    // Rendering finds the same end, and the measured song renders as a fresh one.
    XmModule* fresh = Load(bytes);
    // Two chunks past the last chunk that holds the end, so the render is sure to reach it.
    const int chunks = static_cast<int>(end / 884) + 2;
    // The song that was measured renders the same as one freshly loaded, so measuring left it as
    // it was loaded.
    EXPECT_EQ(RenderHashes(measured, chunks), RenderHashes(fresh, chunks));
    XmPlayer* player = XmPlayerCreate(XM_DEVICE_NONE);
    ASSERT_EQ(XmPlayerStart(player, fresh), XM_OK);
    // Before rendering has reached the end, no end is known.
    EXPECT_EQ(XmPlayerPlayThroughEnd(player), -1);
    // Null buffers with zero frames move the player on one chunk each.
    for (int k = 0; k < chunks; ++k) XmPlayerRenderChunk(player, nullptr, 0, nullptr);
    EXPECT_EQ(XmPlayerPlayThroughEnd(player), end);
    XmPlayerDestroy(player);
    XmFreeModule(measured);
    XmFreeModule(fresh);
  }
}

}  // namespace
