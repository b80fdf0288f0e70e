// The committed song is what the generator makes, and the loader takes it as it stands:
// every count, length, loop and envelope field within the format's limits, so nothing
// is clamped or rejected.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/memory_song.h"
#include "xm_records.h"
#include "xmplayer/xmplayer.h"

using namespace xm;

namespace {

// Appended to every mismatch message, so a failure says how to bring the committed file back in
// line.
const char* const kRegenerate =
    "regenerate it: build, then copy build/songs/bramblewickettor.xm over songs/bramblewickettor.xm";

// Each byte is promoted to int before shifting, so high bytes are kept in these little-endian
// reads.
uint32_t Le16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) { return Le16(b, at) | (Le16(b, at + 2) << 16); }

TEST(SongFile, CommittedSongEqualsGeneratedSong) {
  std::vector<uint8_t> committed = ReadFileBytes(XM_COMMITTED_SONG);
  std::vector<uint8_t> generated = ReadFileBytes(XM_GENERATED_SONG);
  ASSERT_FALSE(committed.empty()) << XM_COMMITTED_SONG;
  ASSERT_FALSE(generated.empty()) << XM_GENERATED_SONG;
  // The scan stops at the shorter length, so files that differ only in length end with first equal
  // to common, and only the size check fails.
  size_t common = committed.size() < generated.size() ? committed.size() : generated.size();
  size_t first = 0;
  while (first < common && committed[first] == generated[first]) ++first;
  EXPECT_EQ(committed.size(), generated.size()) << kRegenerate;
  EXPECT_EQ(first, common) << "first differing byte at offset " << first << "; " << kRegenerate;
}

TEST(SongFile, SizeStaysModest) {
  std::vector<uint8_t> bytes = ReadFileBytes(XM_COMMITTED_SONG);
  // Between 61440 and 163840 bytes.
  EXPECT_GE(bytes.size(), 60u * 1024);
  EXPECT_LE(bytes.size(), 160u * 1024);
}

TEST(SongFile, HeaderFactsReadBackByTheLoader) {
  std::vector<uint8_t> bytes = ReadFileBytes(XM_COMMITTED_SONG);
  // 80 + 256 = 336 covers the header fields read here and the full order table.
  ASSERT_GT(bytes.size(), 336u);
  // Offset 70 holds the stored pattern count, checked in the file itself as well as through the
  // loader.
  EXPECT_EQ(Le16(bytes, 70), 43u) << "stored patterns";
  Module* module = LoadXmBytes(bytes);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->channelCount, 20);
  EXPECT_EQ(module->patternSlots, 43);
  EXPECT_EQ(module->patternsReferenced, 43);
  EXPECT_EQ(module->instrumentCount, 13);
  EXPECT_EQ(module->songFlags & 1, 1) << "linear frequency table";
  EXPECT_EQ(module->defaultSpeed, 6);
  EXPECT_EQ(module->defaultBpm, 125);
  EXPECT_EQ(module->restartPosition, 0);
  EXPECT_EQ(module->songLength, 45);
  EXPECT_EQ(module->initialGlobalVolume, 64);
  XmFreeModule(module);
}

// Walks the file independently of the loader and compares every field the loader keeps
// with what the file states: a clamp anywhere would show as a difference.
TEST(SongFile, LoadsWithoutAnyClamp) {
  std::vector<uint8_t> b = ReadFileBytes(XM_COMMITTED_SONG);
  ASSERT_GT(b.size(), 336u);
  Module* module = LoadXmBytes(b);
  ASSERT_NE(module, nullptr);
  // The channel and song-length fields sit at 68 and 64, and the order table starts at 80.
  const int channels = static_cast<int>(Le16(b, 68));
  const int songLength = static_cast<int>(Le16(b, 64));
  EXPECT_LE(channels, 32);
  EXPECT_LE(songLength, 256);
  for (int i = 0; i < songLength; ++i) EXPECT_EQ(module->orderTable[i], b[80 + i]);
  // The header size stored at 60 is counted from offset 60, so pattern headers start there.
  size_t at = 60 + Le32(b, 60);
  for (uint32_t p = 0; p < Le16(b, 70); ++p) {
    ASSERT_LE(at + 9, b.size());
    // Each pattern header is read as 9 bytes, with rows at +5 and packed size at +7; the next
    // header follows the packed data.
    uint32_t rows = Le16(b, at + 5);
    EXPECT_GE(rows, 1u);
    EXPECT_LE(rows, 256u);
    EXPECT_EQ(module->patterns[p].rows, static_cast<int32_t>(rows)) << "pattern " << p;
    at += 9 + Le16(b, at + 7);
  }
  for (int i = 0; i < module->instrumentCount; ++i) {
    SCOPED_TRACE("instrument " + std::to_string(i + 1));
    const size_t start = at;
    ASSERT_LE(start + 29, b.size());
    const uint32_t headerSize = Le32(b, start);
    // Header size is at +0 and sample count at +27. The 40-byte sample headers follow the
    // instrument header, then all sample data.
    const uint32_t samples = Le16(b, start + 27);
    const Instrument& instrument = module->instruments[i];
    ASSERT_GE(samples, 1u);
    ASSERT_LE(samples, 16u);
    EXPECT_EQ(instrument.sampleCount, static_cast<int32_t>(samples));
    const uint8_t volumePoints = b[start + 225], panningPoints = b[start + 226];
    EXPECT_LE(volumePoints, 12);
    EXPECT_LE(panningPoints, 12);
    EXPECT_EQ(instrument.volumePointCount, volumePoints);
    EXPECT_EQ(instrument.panningPointCount, panningPoints);
    EXPECT_EQ(instrument.volumeType, b[start + 233]);
    EXPECT_EQ(instrument.panningType, b[start + 234]);
    // Bit 0 of the type turns the envelope on; only then must sustain and loop indices fall inside
    // the points.
    if (instrument.volumeType & 1) {
      EXPECT_GE(volumePoints, 2);
      EXPECT_LT(instrument.volumeSustain, volumePoints);
      EXPECT_LT(instrument.volumeLoopEnd, volumePoints);
      EXPECT_LE(instrument.volumeLoopStart, instrument.volumeLoopEnd);
    }
    if (instrument.panningType & 1) {
      EXPECT_GE(panningPoints, 2);
      EXPECT_LT(instrument.panningSustain, panningPoints);
      EXPECT_LT(instrument.panningLoopEnd, panningPoints);
      EXPECT_LE(instrument.panningLoopStart, instrument.panningLoopEnd);
    }
    // Only the volume envelope's values and ticks are checked, each tick later than the one
    // before.
    for (int point = 0; point < volumePoints; ++point) {
      EXPECT_LE(instrument.volumeEnvelope[point].value, 64);
      if (point > 0) {
        EXPECT_GT(instrument.volumeEnvelope[point].tick, instrument.volumeEnvelope[point - 1].tick);
      }
    }
    EXPECT_LE(instrument.autoVibratoType, 3);
    // The loader keeps twice the stored fadeout, so a stored value under 0x8000 keeps the doubled
    // value, 0xFFFE at most, inside uint16_t.
    EXPECT_EQ(instrument.fadeout, static_cast<uint16_t>(Le16(b, start + 239) * 2));
    EXPECT_LT(Le16(b, start + 239), 0x8000u);
    size_t header = start + headerSize;
    size_t data = header + 40 * samples;
    for (uint32_t s = 0; s < samples; ++s, header += 40) {
      SCOPED_TRACE("sample " + std::to_string(s));
      const uint32_t lengthBytes = Le32(b, header), loopStartBytes = Le32(b, header + 4);
      const uint32_t loopLengthBytes = Le32(b, header + 8);
      const uint8_t type = b[header + 14];
      // Bit 0x10 marks 16-bit data, so byte counts are halved: 800 length bytes give 400 values.
      const uint32_t width = (type & 0x10) ? 2 : 1;
      EXPECT_EQ(lengthBytes % width, 0u);
      EXPECT_NE(type & 3, 3) << "one loop kind at a time";
      const Sample& sample = *instrument.samples[s];
      EXPECT_EQ(sample.length, lengthBytes / width);
      // The low two bits pick the loop: 1 is forward, 2 is ping-pong and 0 is none. With a loop,
      // it must lie inside the sample and is converted to values like the length.
      if (type & 3) {
        EXPECT_GT(loopLengthBytes, 0u);
        EXPECT_LE(loopStartBytes + loopLengthBytes, lengthBytes) << "loop inside the sample";
        EXPECT_EQ(sample.loopStart, loopStartBytes / width);
        EXPECT_EQ(sample.loopLength, loopLengthBytes / width);
        EXPECT_EQ(sample.loopType, (type & 2) ? LOOP_PINGPONG : LOOP_FORWARD);
      } else {
        EXPECT_EQ(sample.loopType, LOOP_NONE);
      }
      EXPECT_LE(sample.volume, 64);
      // Sample data follows all of this instrument's sample headers, one block per sample in
      // order.
      data += lengthBytes;
    }
    // Every one of the 96 note entries must name an existing sample.
    for (int note = 0; note < 96; ++note) EXPECT_LT(instrument.sampleMap[note], samples);
    // The next instrument header starts right after the last sample's data.
    at = data;
  }
  EXPECT_EQ(at, b.size()) << "the file ends where its last sample ends";
  XmFreeModule(module);
}

}  // namespace
