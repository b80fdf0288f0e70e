// The interface as a host grows with it: the version, one result type with a text for each
// result, records read and written only as far as the caller's size goes, and what displays
// need of a song (names, order table, pattern cells, channel levels).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/support/memory_song.h"
#include "tools/xmwriter/xm_writer.h"
#include "xmplayer/xmplayer.h"

namespace {

// Two instruments with named samples; channel 0 plays a loud note, channel 1 nothing.
XmwSong DisplaySong() {
  // The song is built in memory as an XmwSong and turned into XM bytes by WriteXm, so every value
  // the tests read back is one set here.
  XmwSong song;
  song.name = "display";
  song.channels = 2;
  // Order 0 plays pattern 1 (eight empty rows) and order 1 plays pattern 0, which holds the note,
  // so starting at order 1 reaches the note at once.
  song.orders = {1, 0};
  XmwPattern first;
  first.rows = 4;
  // Cells are indexed row * channels + channel, so 4 rows of 2 channels take 8 cells.
  first.cells.resize(4 * 2);
  first.cells[0] = {49, 1, 0x50, 0x0C, 0x40};  // C-4, instrument 1, volume 64, C40
  // Index 2 * 2 + 1 = 5 is row 2, channel 1.
  first.cells[2 * 2 + 1] = {97, 0, 0, 0, 0};   // key-off in channel 1, row 2
  XmwPattern second;
  second.rows = 8;
  second.cells.resize(8 * 2);
  song.patterns = {first, second};
  for (int i = 0; i < 2; ++i) {
    XmwInstrument instrument;
    instrument.name = i == 0 ? "square lead" : "second";
    XmwSample sample;
    sample.name = i == 0 ? "square wave" : "quiet";
    sample.sixteenBit = true;
    sample.loop = XMW_LOOP_FORWARD;
    sample.loopStart = 0;
    sample.loopLength = 64;
    // The first 32 frames are +16000 and the last 32 are -16000, and the loop covers all 64, so
    // the sample repeats as a square wave of amplitude 16,000 that the level test measures.
    for (int k = 0; k < 64; ++k) sample.data.push_back(k < 32 ? 16000 : -16000);
    // Finetune and relative note are given values other than zero so the sample info test can see
    // them come back unchanged.
    sample.finetune = -16;
    sample.relativeNote = 3;
    instrument.samples = {sample};
    song.instruments.push_back(instrument);
  }
  return song;
}

// Holds the written file together with the module loaded from it, so the bytes stay alive as long
// as the module that uses them.
struct Loaded {
  std::vector<uint8_t> bytes;
  XmModule* module;
};

Loaded LoadDisplaySong() {
  // If the load fails, module is null; the tests that need it assert on that first.
  Loaded loaded{WriteXm(DisplaySong()), nullptr};
  loaded.module = XmLoadModuleFromMemory(loaded.bytes.data(), loaded.bytes.size(), nullptr, nullptr);
  return loaded;
}

// The version packs major, minor and patch into one number, one byte each below bit 24: version
// 1.2.3 would be 0x010203 and its package text "1.2.3".
TEST(Interface, TheLibrarysVersionIsTheHeadersAndThePackagesOne) {
  EXPECT_EQ(XmGetVersion(), static_cast<uint32_t>(XMPLAYER_VERSION));
  EXPECT_EQ(XMPLAYER_VERSION, (XMPLAYER_VERSION_MAJOR << 16) | (XMPLAYER_VERSION_MINOR << 8) | XMPLAYER_VERSION_PATCH);
  EXPECT_STREQ(XM_PACKAGE_VERSION, (std::to_string(XMPLAYER_VERSION_MAJOR) + "." + std::to_string(XMPLAYER_VERSION_MINOR) +
                                    "." + std::to_string(XMPLAYER_VERSION_PATCH))
                                       .c_str());
}

TEST(Interface, EveryResultHasATextOfItsOwn) {
  std::set<std::string> texts;
  // The loop assumes the results run without gaps from XM_OK to XM_ERROR_DEVICE.
  for (int result = XM_OK; result <= XM_ERROR_DEVICE; ++result) {
    const std::string text = XmResultText(static_cast<XmResult>(result));
    EXPECT_NE(text, "unknown result") << result;
    texts.insert(text);
  }
  // A set of distinct texts as large as the number of results shows that no two results share a
  // text.
  EXPECT_EQ(texts.size(), static_cast<size_t>(XM_ERROR_DEVICE + 1));
  // Any value outside the enumeration gets the fallback text.
  EXPECT_STREQ(XmResultText(static_cast<XmResult>(999)), "unknown result");
}

// A host built against an older header, whose module info ended before `speed`: the library
// writes nothing past it.
TEST(Interface, ARecordOfAnOlderHeaderIsWrittenOnlyAsFarAsItGoes) {
  Loaded loaded = LoadDisplaySong();
  ASSERT_NE(loaded.module, nullptr);
  struct {
    XmModuleInfo info;
    unsigned char after[16];
  } room;
  // Every byte starts as 0xA5, so any byte the library writes past the size it was given shows up
  // as changed.
  std::memset(&room, 0xA5, sizeof room);
  // Claiming a size that ends just before speed stands for a record from an older header.
  room.info.structSize = static_cast<uint32_t>(offsetof(XmModuleInfo, speed));
  ASSERT_TRUE(XmGetModuleInfo(loaded.module, &room.info));
  EXPECT_EQ(std::strncmp(room.info.name, "display", 7), 0);
  EXPECT_EQ(room.info.channels, 2);
  EXPECT_EQ(room.info.orders, 2);
  // The call leaves the caller's structSize as it was.
  EXPECT_EQ(room.info.structSize, offsetof(XmModuleInfo, speed));
  const unsigned char* tail = reinterpret_cast<const unsigned char*>(&room.info) + offsetof(XmModuleInfo, speed);
  // Checks each byte from speed to the end of the full record.
  for (size_t i = 0; i < sizeof room.info - offsetof(XmModuleInfo, speed); ++i) EXPECT_EQ(tail[i], 0xA5) << i;

  XmModuleInfo unsized;
  // A structSize of zero means no size was given.
  std::memset(&unsized, 0, sizeof unsized);  // no structSize: refused, untouched
  EXPECT_FALSE(XmGetModuleInfo(loaded.module, &unsized));
  EXPECT_EQ(unsized.channels, 0);
  XmFreeModule(loaded.module);
}

// A device table of an older header, without pause and ringWritten: those count as not set.
int deviceState;
// The handle given back is the address of deviceState, so open succeeds with a handle that is not
// null.
uint32_t OpenOk(void*, int32_t, void** device) {
  *device = &deviceState;
  return 0;
}
uint32_t RingOk(void*, void*, uint32_t) { return 0; }
uint32_t Ok(void*) { return 0; }
uint32_t PositionZero(void*, uint32_t* bytes) {
  *bytes = 0;
  return 0;
}
uint32_t PauseOk(void*, int32_t) { return 0; }

TEST(Interface, ADeviceTableOfAnOlderHeaderHasNoOperationsBeyondItsSize) {
  XmWaveDevice table;
  XM_INIT_RECORD(table);
  table.open = OpenOk;
  table.prepareRing = RingOk;
  table.writeRing = Ok;
  table.getPosition = PositionZero;
  table.reset = Ok;
  table.unprepareRing = Ok;
  table.close = Ok;
  // Pause is filled in, yet the size set next ends before it, so the player must treat it as
  // missing.
  table.pause = PauseOk;  // beyond the older size: never called
  table.structSize = static_cast<uint32_t>(offsetof(XmWaveDevice, pause));
  XmPlayerConfig config;
  XM_INIT_RECORD(config);
  config.device = &table;
  XmPlayer* player = nullptr;
  ASSERT_EQ(XmPlayerCreateWithConfig(&config, &player), XM_OK);
  Loaded loaded = LoadDisplaySong();
  ASSERT_EQ(XmPlayerStart(player, loaded.module), XM_OK);
  // The refusal is both returned and kept as the player's last result.
  EXPECT_EQ(XmPlayerPause(player, true), XM_ERROR_NOT_SUPPORTED);
  EXPECT_EQ(XmPlayerLastResult(player), XM_ERROR_NOT_SUPPORTED);
  XmPlayerDestroy(player);
  XmFreeModule(loaded.module);
}

TEST(Interface, PlayerSettingsAreCheckedAndEveryFailureSaysWhy) {
  // The pointer starts as junk that is not null, so the check after the failed create shows that a
  // failed create writes null.
  XmPlayer* player = reinterpret_cast<XmPlayer*>(&player);
  EXPECT_EQ(XmPlayerCreateWithConfig(nullptr, nullptr), XM_ERROR_INVALID_ARGUMENT);
  XmPlayerConfig config;
  XM_INIT_RECORD(config);
  // 7 is outside every device kind, and 5 at the next step is outside every playback mode.
  config.deviceKind = static_cast<XmDeviceKind>(7);
  EXPECT_EQ(XmPlayerCreateWithConfig(&config, &player), XM_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(player, nullptr);
  XM_INIT_RECORD(config);
  config.playback = static_cast<XmPlayback>(5);
  EXPECT_EQ(XmPlayerCreateWithConfig(&config, &player), XM_ERROR_INVALID_ARGUMENT);
  XM_INIT_RECORD(config);
  // A structSize of 2 is too small for any record.
  config.structSize = 2;
  EXPECT_EQ(XmPlayerCreateWithConfig(&config, &player), XM_ERROR_INVALID_ARGUMENT);

  XM_INIT_RECORD(config);
  // XM_DEVICE_NONE gives offline players, which render only when asked.
  config.deviceKind = XM_DEVICE_NONE;
  XmPlayer* first = nullptr;
  XmPlayer* second = nullptr;
  ASSERT_EQ(XmPlayerCreateWithConfig(&config, &first), XM_OK);
  ASSERT_EQ(XmPlayerCreateWithConfig(&config, &second), XM_OK);
  Loaded loaded = LoadDisplaySong();
  EXPECT_EQ(XmPlayerStart(first, static_cast<XmModule*>(nullptr)), XM_ERROR_INVALID_ARGUMENT);
  // The song has two orders (0 and 1), so order 2 is out of range.
  EXPECT_EQ(XmPlayerStartAt(first, loaded.module, 2), XM_ERROR_INVALID_ARGUMENT);
  ASSERT_EQ(XmPlayerStart(first, loaded.module), XM_OK);
  // The module already plays on the first player.
  EXPECT_EQ(XmPlayerStart(second, loaded.module), XM_ERROR_MODULE_IN_USE);
  EXPECT_EQ(XmPlayerLastResult(second), XM_ERROR_MODULE_IN_USE);
  // An offline player has no device to pause, while the second player has nothing started.
  EXPECT_EQ(XmPlayerPause(first, true), XM_ERROR_NOT_SUPPORTED);
  EXPECT_EQ(XmPlayerPause(second, true), XM_ERROR_NOT_PLAYING);

  // A buffer too small for a chunk is refused before anything is written or used up.
  std::vector<int16_t> small(2 * 100, 7);
  // 100 frames is less than one chunk of XM_CHUNK_FRAMES.
  EXPECT_EQ(XmPlayerRenderChunk(first, small.data(), 100, nullptr), XM_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(small[0], 7);
  std::vector<int16_t> chunk(2 * XM_CHUNK_FRAMES);
  XmPositionReport report;
  XM_INIT_RECORD(report);
  ASSERT_EQ(XmPlayerRenderChunk(first, chunk.data(), XM_CHUNK_FRAMES, &report), XM_OK);
  // The report gives the frame at the end of the chunk, so XM_CHUNK_FRAMES means the refused call
  // used up nothing.
  EXPECT_EQ(report.frame, XM_CHUNK_FRAMES);  // the first chunk, not the second
  EXPECT_EQ(XmPlayerRenderChunk(second, chunk.data(), XM_CHUNK_FRAMES, nullptr), XM_ERROR_NOT_PLAYING);

  // A live player on the null device feeds itself, so rendering a chunk by hand is not supported
  // on it.
  XmPlayer* live = XmPlayerCreate(XM_DEVICE_NULL);
  EXPECT_EQ(XmPlayerRenderChunk(live, chunk.data(), XM_CHUNK_FRAMES, nullptr), XM_ERROR_NOT_SUPPORTED);
  XmPlayerDestroy(live);
  XmPlayerDestroy(second);
  XmPlayerDestroy(first);
  XmFreeModule(loaded.module);
  // Even asking for the last result of a null player reports a wrong argument.
  EXPECT_EQ(XmPlayerLastResult(nullptr), XM_ERROR_INVALID_ARGUMENT);
}

TEST(Display, NamesOrderTableRowsAndCellsAreThoseOfTheFile) {
  Loaded loaded = LoadDisplaySong();
  ASSERT_NE(loaded.module, nullptr);
  XmModule* module = loaded.module;

  XmInstrumentInfo instrument;
  XM_INIT_RECORD(instrument);
  ASSERT_TRUE(XmGetInstrumentInfo(module, 0, &instrument));
  EXPECT_STREQ(instrument.name, "square lead");
  EXPECT_EQ(instrument.samples, 1);
  // The song has two instruments, so 2 and -1 both fall outside.
  EXPECT_FALSE(XmGetInstrumentInfo(module, 2, &instrument));
  EXPECT_FALSE(XmGetInstrumentInfo(module, -1, &instrument));

  XmSampleInfo sample;
  XM_INIT_RECORD(sample);
  ASSERT_TRUE(XmGetSampleInfo(module, 1, 0, &sample));
  EXPECT_STREQ(sample.name, "quiet");
  EXPECT_EQ(sample.length, 64u);
  // A forward loop is reported as loop type 1.
  EXPECT_EQ(sample.loopType, 1);
  EXPECT_EQ(sample.loopLength, 64u);
  EXPECT_EQ(sample.bitsStored, 16);
  EXPECT_EQ(sample.finetune, -16);
  EXPECT_EQ(sample.relativeNote, 3);
  // Instrument 1 holds only sample 0.
  EXPECT_FALSE(XmGetSampleInfo(module, 1, 1, &sample));

  EXPECT_EQ(XmGetOrderPattern(module, 0), 1);
  EXPECT_EQ(XmGetOrderPattern(module, 1), 0);
  // Past the last order the answer is -1, and for a pattern that does not exist the row count is
  // 0.
  EXPECT_EQ(XmGetOrderPattern(module, 2), -1);
  EXPECT_EQ(XmGetPatternRows(module, 0), 4);
  EXPECT_EQ(XmGetPatternRows(module, 1), 8);
  EXPECT_EQ(XmGetPatternRows(module, 2), 0);

  XmPatternCell cell;
  ASSERT_TRUE(XmGetPatternCell(module, 0, 0, 0, &cell));
  EXPECT_EQ(cell.note, 49);
  EXPECT_EQ(cell.instrument, 1);
  EXPECT_EQ(cell.volume, 0x50);
  EXPECT_EQ(cell.effect, 0x0C);
  EXPECT_EQ(cell.param, 0x40);
  ASSERT_TRUE(XmGetPatternCell(module, 0, 2, 1, &cell));
  EXPECT_EQ(cell.note, 97);  // key-off as the file writes it
  // Row 4 is past a 4-row pattern, and channel 2 is past a 2-channel song.
  EXPECT_FALSE(XmGetPatternCell(module, 0, 4, 0, &cell));
  EXPECT_FALSE(XmGetPatternCell(module, 0, 0, 2, &cell));
  XmFreeModule(module);
}

TEST(Display, ChannelLevelsFollowTheChunkBeingHeard) {
  Loaded loaded = LoadDisplaySong();
  XmPlayer* player = XmPlayerCreate(XM_DEVICE_NONE);
  float levels[2 * XM_MAX_CHANNELS];
  // With nothing playing, no channel has a level.
  EXPECT_EQ(XmPlayerGetChannelLevels(player, levels, XM_MAX_CHANNELS), 0);  // nothing plays
  ASSERT_EQ(XmPlayerStartAt(player, loaded.module, 1), XM_OK);  // pattern 0: the note
  // A null buffer with zero frames renders one chunk without handing back samples.
  ASSERT_EQ(XmPlayerRenderChunk(player, nullptr, 0, nullptr), XM_OK);
  // Two channels are reported, one pair of floats per channel, filling levels 0 to 3.
  ASSERT_EQ(XmPlayerGetChannelLevels(player, levels, XM_MAX_CHANNELS), 2);
  // Volume 64 at the centre: gains 63 and 64 of 255, a square wave of 16,000.
  EXPECT_NEAR(levels[0], 63.0 / 255 * 16000 / 32768, 0.002);
  EXPECT_NEAR(levels[1], 64.0 / 255 * 16000 / 32768, 0.002);
  // Channel 1 only holds a key-off, so both of its levels stay zero.
  EXPECT_EQ(levels[2], 0.0f);
  EXPECT_EQ(levels[3], 0.0f);
  // The count limits how many channels are written, and a null array takes none.
  EXPECT_EQ(XmPlayerGetChannelLevels(player, levels, 1), 1);
  EXPECT_EQ(XmPlayerGetChannelLevels(player, nullptr, 1), 0);
  XmPlayerDestroy(player);
  XmFreeModule(loaded.module);
}

TEST(Loading, NoBytesAreNoSourceAndANegativeLimitIsRefused) {
  const uint8_t nothing[1] = {0};
  XmLoadInfo info;
  XM_INIT_RECORD(info);
  // A zero length means no source at all, not a file cut short.
  EXPECT_EQ(XmLoadModuleFromMemory(nothing, 0, nullptr, &info), nullptr);
  EXPECT_EQ(info.result, XM_LOAD_NO_SOURCE);
  Loaded loaded = LoadDisplaySong();
  // A negative limit is refused with -1, while a limit of zero measures zero frames.
  EXPECT_EQ(XmMeasurePlayThrough(loaded.module, -5), -1);
  EXPECT_EQ(XmMeasurePlayThrough(loaded.module, 0), 0);
  XmFreeModule(loaded.module);
}

}  // namespace
