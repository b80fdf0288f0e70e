// The song header: magic text, header size, song fields and the limits put on them.
#include <gtest/gtest.h>

#include <cstring>

#include "loader/stream.h"
#include "loader/xm_loader.h"
#include "replayer/sequencer.h"
#include "tests/loader/loader_test_util.h"

using namespace xm;

namespace {

// Has the decoder signature LoadSong accepts and returns 0; the test only checks that the loader
// keeps this exact pointer.
int32_t DummyDecoder(void*, int32_t, int32_t, int32_t, int32_t) { return 0; }

// Every header field is set away from MinimalSong's values so each check shows a real read; the
// song length of 3 comes from the three order entries, and 0x0101 shows that both flag bytes are
// kept.
TEST(LoaderHeader, ReadsTheSongFieldsAndSetsTheLoadState) {
  XmwSong song = MinimalSong();
  song.channels = 5;
  song.speed = 3;
  song.bpm = 140;
  song.flags = 0x0101;
  song.orders = {0, 0, 0};
  song.restartPosition = 2;
  ModulePtr module = LoadSong(song, DummyDecoder);
  ASSERT_TRUE(module);
  EXPECT_EQ(module->channelCount, 5);
  EXPECT_EQ(module->songLength, 3);
  EXPECT_EQ(module->restartPosition, 2);
  EXPECT_EQ(module->defaultSpeed, 3);
  EXPECT_EQ(module->defaultBpm, 140);
  EXPECT_EQ(module->songFlags, 0x0101);
  EXPECT_EQ(module->instrumentCount, 0);
  EXPECT_EQ(module->instruments, nullptr);
  EXPECT_EQ(module->tickHandler, &PlayerTick);
  EXPECT_EQ(module->sampleDecoder, &DummyDecoder);
  // The song sets no global volume, yet the module starts at 64.
  EXPECT_EQ(module->initialGlobalVolume, 64);
  // Nothing of the play state is set by loading.
  EXPECT_EQ(module->speed, 0);
  EXPECT_EQ(module->bpm, 0);
  EXPECT_EQ(module->samplesPerTick, 0);
}

// Each case changes one byte of a valid file's 17-byte magic text, which runs from offset 0 to
// offset 16: the first letter, the colon at 15 and the closing blank at 16. Every change must give
// XM_LOAD_NOT_XM.
TEST(LoaderHeader, TheMagicTextMustMatchByteForByte) {
  const std::vector<uint8_t> good = WriteXm(MinimalSong());
  ASSERT_TRUE(LoadBytes(good));
  struct Case {
    const char* what;
    size_t offset;
    uint8_t byte;
  } cases[] = {{"one letter in lower case", 0, 'e'}, {"no trailing blank", 16, '_'}, {"colon missing", 15, ' '}};
  XmLoadInfo report;
  XM_INIT_RECORD(report);
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    bytes[c.offset] = c.byte;
    EXPECT_FALSE(LoadReported(bytes, &report)) << c.what;
    EXPECT_EQ(report.result, XM_LOAD_NOT_XM) << c.what;
  }
  // A file too short to tell is one cut inside its header; a short file of other bytes is no XM
  // file; no byte at all is no data.
  struct ShortCase {
    const char* what;
    std::vector<uint8_t> bytes;
    XmResult outcome;
  } shortCases[] = {{"file ends in the magic text", {good.begin(), good.begin() + 16}, XM_LOAD_HEADER_CUT},
                    {"empty file", {}, XM_LOAD_NO_SOURCE},
                    {"three other bytes", {'a', 'b', 'c'}, XM_LOAD_NOT_XM}};
  for (const ShortCase& c : shortCases) {
    EXPECT_FALSE(LoadReported(c.bytes, &report)) << c.what;
    EXPECT_EQ(report.result, c.outcome) << c.what;
  }
}

// With the callback table cleared, and again with memory callbacks but no source named, opening
// fails and the load returns null; freeing a null module reports false.
TEST(LoaderHeader, FailsWhenNoStreamOpens) {
  XmSetStreamCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(XmLoadModule(nullptr, nullptr), nullptr) << "cleared callback table";
  InstallMemoryStreamCallbacks();
  EXPECT_EQ(XmLoadModule(nullptr, nullptr), nullptr) << "open returns 0";
  EXPECT_FALSE(XmFreeModule(static_cast<XmModule*>(nullptr)));
}

// 276 is the usual size, 300 and 4000 are larger and 40 is smaller. The first pattern must be
// found at 60 plus the stored size, as the real-song walk finds it, and the instrument after the
// patterns must still come out whole.
TEST(LoaderHeader, TheHeaderSizePlacesTheFirstPattern) {
  for (uint32_t headerSize : {276u, 300u, 4000u, 40u}) {
    XmwSong song = MinimalSong();
    song.headerSize = headerSize;
    // Row 3, channel 1 of two channels is cell 3 * 2 + 1 = 7, checked below.
    XmwCellAt(song.patterns[0], song.channels, 3, 1) = {25, 1, 0x20, 0, 0};
    song.instruments.push_back(InstrumentOf({Sample8(std::vector<int16_t>(300, 1))}));
    ModulePtr module = LoadSong(song);
    ASSERT_TRUE(module) << headerSize;
    ASSERT_GE(module->patternSlots, 1);
    EXPECT_EQ(module->patterns[0].rows, 4) << headerSize;
    EXPECT_EQ(module->patterns[0].cells[7].note, 25) << headerSize;
    EXPECT_EQ(module->patterns[0].cells[7].volume, 0x20) << headerSize;
    EXPECT_EQ(module->instruments[0].samples[0]->length, 300u) << headerSize;
  }
}

// Values the replayer could not play safely are brought into range; well-formed ones stay.
TEST(LoaderHeader, SongFieldsAreKeptInsideWhatCanPlay) {
  // Traced from the table: a length of 0 plays as 1, and one above 256 plays as 256. A restart at
  // or past the length, such as 3 of 3, 299 of a clamped 256 or 0xFFFF of 5, becomes 0. A BPM of 0
  // or 0x8000 becomes 1, while 999 is kept.
  struct Case {
    uint16_t songLength, restart, bpm;
    int16_t wantLength, wantRestart, wantBpm;
  } cases[] = {
      {1, 0, 125, 1, 0, 125},         {256, 255, 32, 256, 255, 32},     {3, 2, 1, 3, 2, 1},
      {3, 3, 0, 3, 0, 1},             {300, 299, 0x8000, 256, 0, 1},    {0x8000, 5, 999, 256, 5, 999},
      {0, 0, 125, 1, 0, 125},         {5, 0xFFFF, 255, 5, 0, 255},
  };
  for (const Case& c : cases) {
    XmwSong song = MinimalSong();
    // 256 stored orders mean the overridden length never points past what the file holds.
    song.orders.assign(256, 0);
    song.songLengthOverride = c.songLength;
    song.restartPosition = c.restart;
    song.bpm = c.bpm;
    ModulePtr module = LoadSong(song);
    ASSERT_TRUE(module) << c.songLength;
    EXPECT_EQ(module->songLength, c.wantLength) << c.songLength;
    EXPECT_EQ(module->restartPosition, c.wantRestart) << c.songLength << " " << c.restart;
    EXPECT_EQ(module->defaultBpm, c.wantBpm) << c.bpm;
  }
}

// Counts from 0 to 32 load, and each one above 32 fails with XM_LOAD_TOO_MANY_CHANNELS.
TEST(LoaderHeader, ChannelCountsAboveTheReplayersSlotsAreRefused) {
  for (uint16_t channels : {0, 1, 31, 32, 33, 64, 0xFFFF}) {
    XmwSong song = MinimalSong();
    song.channels = channels;
    // A note goes into the last channel of row 3, which the loaded cells hold at index 4 *
    // channels - 1; no cell is written for 0xFFFF.
    if (channels < 256) XmwCellAt(song.patterns[0], channels, 3, channels ? channels - 1 : 0) = {1, 1, 0, 0, 0};
    XmLoadInfo report;
    XM_INIT_RECORD(report);
    ModulePtr module = LoadReported(WriteXm(song), &report);
    if (channels > 32) {
      EXPECT_FALSE(module) << channels;
      EXPECT_EQ(report.result, XM_LOAD_TOO_MANY_CHANNELS) << channels;
      continue;
    }
    ASSERT_TRUE(module) << channels;
    EXPECT_EQ(module->channelCount, channels);
    EXPECT_EQ(module->patterns[0].rows, 4);
    if (channels == 0) {
      EXPECT_EQ(module->patterns[0].cells, nullptr) << "a song without channels has no cell storage";
    } else {
      EXPECT_EQ(module->patterns[0].cells[4 * channels - 1].note, 1) << channels;
    }
  }
}

// Only orders 0, 5 and 3 count, so the highest named pattern is 5 and six slots are needed. Stored
// patterns 0 to 3 keep their 4 rows, while slots 4 and 5 are fillers of 64 empty rows, 64 * 2
// cells each. Entries 200 and 9 lie past the length and add nothing.
TEST(LoaderHeader, OrderEntriesBeyondTheStoredPatternsGetFillerPatterns) {
  XmwSong song = MinimalSong();
  song.patterns.resize(4, song.patterns[0]);
  song.orders = {0, 5, 3, 200, 9};
  song.songLengthOverride = 3;  // entries after the third do not count
  ModulePtr module = LoadSong(song);
  ASSERT_TRUE(module);
  EXPECT_EQ(module->patternsReferenced, 6);
  EXPECT_EQ(module->patternSlots, 6);
  for (int index = 0; index < 4; ++index) EXPECT_EQ(module->patterns[index].rows, 4);
  for (int index = 4; index < 6; ++index) {
    EXPECT_EQ(module->patterns[index].rows, 64);
    ASSERT_NE(module->patterns[index].cells, nullptr);
    for (int cell = 0; cell < 64 * 2; ++cell) EXPECT_EQ(module->patterns[index].cells[cell].note, 0);
  }

  // The slot count is the larger of the stored and the named patterns: 3 stored against 2 named
  // gives 3.
  XmwSong more = MinimalSong();
  more.orders = {1, 0};
  more.patterns.resize(3, more.patterns[0]);
  module = LoadSong(more);
  ASSERT_TRUE(module);
  EXPECT_EQ(module->patternsReferenced, 2);
  EXPECT_EQ(module->patternSlots, 3) << "stored patterns that no order names are kept";
}

// A length of 0 plays as 1, so order 0 still counts; it names pattern 7, giving eight slots, with
// slot 7 a 64-row filler.
TEST(LoaderHeader, ASongLengthOfZeroStillNamesAPatternForOrderZero) {
  XmwSong song = MinimalSong();
  song.orders = {7};
  song.songLengthOverride = 0;
  ModulePtr module = LoadSong(song);
  ASSERT_TRUE(module);
  EXPECT_EQ(module->songLength, 1);
  EXPECT_EQ(module->patternSlots, 8);
  EXPECT_EQ(module->patterns[7].rows, 64);
}

// 300 stored patterns and 130 instruments are cut to 256 slots and 128 instruments. The loader
// must still step through the extra patterns to reach the instruments. Instrument 127, the last
// one kept, holds its 8-bit values scaled by 256.
TEST(LoaderHeader, PatternsAndInstrumentsNoOrderOrCellCanNameAreLeftOut) {
  XmwSong song = MinimalSong();
  song.patterns.resize(300, song.patterns[0]);
  XmwCellAt(song.patterns[299], song.channels, 0, 0) = {1, 2, 3, 4, 5};  // read past, not kept
  for (int index = 0; index < 130; ++index) song.instruments.push_back(InstrumentOf({Sample8({1, 2})}));
  song.instruments[127].samples[0] = Sample8({9, 8, 7});
  ModulePtr module = LoadSong(song);
  ASSERT_TRUE(module);
  EXPECT_EQ(module->patternSlots, 256);
  EXPECT_EQ(module->instrumentCount, 128);
  ASSERT_EQ(module->instruments[127].samples[0]->length, 3u);
  EXPECT_EQ(Values(module->instruments[127].samples[0], 3), (std::vector<int16_t>{9 * 256, 8 * 256, 7 * 256}));
}

}  // namespace
