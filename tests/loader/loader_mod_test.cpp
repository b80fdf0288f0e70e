// MOD files: recognised by the signature at the end of their header, loaded into the same
// records as an XM song, refused where an XM file would be.
#include <gtest/gtest.h>

#include "tests/loader/loader_test_util.h"
#include "tools/xmwriter/mod_writer.h"

using namespace xm;

namespace {

ModwSong SmallMod() {
  ModwSong song;
  song.name = "small mod";
  song.orders = {0, 1, 0};
  ModwSample sample;
  sample.data = {0, 64, 127, -128, -1, 1, 2, 3};
  sample.volume = 48;
  sample.finetuneNibble = 0x0F;  // -1
  sample.loopStart = 2;
  sample.loopLength = 4;
  song.samples = {sample};
  ModwCellAt(song, 0, 0, 0) = {428, 1, 0x0C, 0x20};
  ModwCellAt(song, 1, 63, 3) = {856, 17, 0x0F, 0x7D};
  return song;
}

TEST(LoaderMod, FillsTheSongRecords) {
  ModulePtr module = LoadBytes(WriteMod(SmallMod()));
  ASSERT_TRUE(module);
  EXPECT_EQ(module->fileFormat, FILE_FORMAT_MOD);
  EXPECT_EQ(module->channelCount, 4);
  EXPECT_EQ(module->songLength, 3);
  EXPECT_EQ(module->orderTable[1], 1);
  EXPECT_EQ(module->patternSlots, 2);
  EXPECT_EQ(module->songFlags & 1, 0);  // Amiga periods
  EXPECT_EQ(module->defaultSpeed, 6);
  EXPECT_EQ(module->defaultBpm, 125);
  EXPECT_EQ(module->initialGlobalVolume, 64);
  EXPECT_EQ(module->instrumentCount, 31);
  XmModuleInfo info;
  XM_INIT_RECORD(info);
  ASSERT_TRUE(XmGetModuleInfo(xm::HandleOf(module.get()), &info));
  EXPECT_STREQ(std::string(info.name, 9).c_str(), "small mod");
  EXPECT_EQ(info.patterns, 2);

  // Period 428 is the replayer's C-4 (note 49), 856 an octave lower; the sample number's
  // nibbles come from two bytes.
  const NoteCell& first = module->patterns[0].cells[0];
  EXPECT_EQ(first.note, 49);
  EXPECT_EQ(first.instrument, 1);
  EXPECT_EQ(first.volume, 0);
  EXPECT_EQ(first.effect, 0x0C);
  EXPECT_EQ(first.param, 0x20);
  const NoteCell& last = module->patterns[1].cells[63 * 4 + 3];
  EXPECT_EQ(last.note, 37);
  EXPECT_EQ(last.instrument, 17);
  EXPECT_EQ(last.effect, 0x0F);
  EXPECT_EQ(last.param, 0x7D);
}

TEST(LoaderMod, SamplesArePlainSignedBytesWithLoopsInWords) {
  ModulePtr module = LoadBytes(WriteMod(SmallMod()));
  ASSERT_TRUE(module);
  const Instrument& instrument = module->instruments[0];
  ASSERT_EQ(instrument.sampleCount, 1);
  EXPECT_EQ(instrument.sampleMap[0], 0);
  const Sample* sample = instrument.samples[0];
  EXPECT_EQ(sample->length, 8u);
  EXPECT_EQ(sample->loopType, LOOP_FORWARD);
  EXPECT_EQ(sample->loopStart, 2u);
  EXPECT_EQ(sample->loopLength, 4u);
  EXPECT_EQ(sample->volume, 48);
  EXPECT_EQ(sample->finetune, -16);
  // Each value is the high byte; the loop's end takes the guard value, the loop's first.
  EXPECT_EQ(Values(sample, 8), (std::vector<int16_t>{0, 64 * 256, 127 * 256, -128 * 256, -256, 256, 127 * 256, 768}));

  // A loop of one word is none; a volume above 64 is 64; an empty slot is an empty sample.
  ModwSong song = SmallMod();
  song.samples[0].loopLength = 2;
  song.samples[0].volume = 70;
  ModulePtr plain = LoadBytes(WriteMod(song));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->instruments[0].samples[0]->loopType, LOOP_NONE);
  EXPECT_EQ(plain->instruments[0].samples[0]->loopLength, 8u);
  EXPECT_EQ(plain->instruments[0].samples[0]->volume, 64);
  EXPECT_EQ(plain->instruments[5].samples[0]->length, 0u);
}

TEST(LoaderMod, TheSignatureNamesTheChannels) {
  const struct {
    const char* signature;
    int channels;
  } cases[] = {{"M.K.", 4}, {"M!K!", 4}, {"FLT4", 4}, {"4CHN", 4}, {"6CHN", 6},
               {"FLT8", 8}, {"8CHN", 8}, {"12CH", 12}, {"32CH", 32}};
  for (const auto& c : cases) {
    ModwSong song = SmallMod();
    song.signature = c.signature;
    song.channels = c.channels;
    song.patterns.clear();
    ModwCellAt(song, 1, 63, c.channels - 1) = {113, 31, 0, 0};
    ModulePtr module = LoadBytes(WriteMod(song));
    ASSERT_TRUE(module) << c.signature;
    EXPECT_EQ(module->channelCount, c.channels) << c.signature;
    EXPECT_EQ(module->patterns[1].cells[64 * c.channels - 1].note, 72) << c.signature;  // B-3 of the tracker
  }
}

// FLT8: each pattern stored as two 4-channel halves, orders counting halves.
TEST(LoaderMod, Flt8PatternsAreJoinedFromTheirHalves) {
  ModwSong song = SmallMod();
  song.signature = "FLT8";
  song.channels = 8;
  song.patterns.clear();
  ModwCellAt(song, 1, 2, 5) = {214, 3, 0, 0};
  std::vector<uint8_t> bytes = WriteMod(song);
  EXPECT_EQ(bytes[952 + 1], 2);  // pattern 1 is halves 2 and 3
  // Pattern 1's second half (channels 4-7) is the fourth 4-channel block; row 2, channel 1 of it.
  const size_t at = 1084 + 3 * 64 * 16 + 2 * 16 + 1 * 4;
  EXPECT_EQ(bytes[at + 1], 214);
  ModulePtr module = LoadBytes(bytes);
  ASSERT_TRUE(module);
  EXPECT_EQ(module->patternSlots, 2);
  EXPECT_EQ(module->orderTable[1], 1);
  EXPECT_EQ(module->patterns[1].cells[2 * 8 + 5].note, 61);
  EXPECT_EQ(module->patterns[1].cells[2 * 8 + 5].instrument, 3);
}

TEST(LoaderMod, RefusalsAndShortFiles) {
  XmLoadInfo report;
  XM_INIT_RECORD(report);
  ModwSong wide = SmallMod();
  wide.signature = "33CH";
  wide.channels = 33;
  wide.patterns.clear();
  EXPECT_FALSE(LoadReported(WriteMod(wide), &report));
  EXPECT_EQ(report.result, XM_LOAD_TOO_MANY_CHANNELS);

  ModwSong unknown = SmallMod();
  unknown.signature = "ABCD";
  EXPECT_FALSE(LoadReported(WriteMod(unknown), &report));
  EXPECT_EQ(report.result, XM_LOAD_NOT_XM);

  std::vector<uint8_t> bytes = WriteMod(SmallMod());
  std::vector<uint8_t> headerOnly(bytes.begin(), bytes.begin() + 1083);
  EXPECT_FALSE(LoadReported(headerOnly, &report));
  EXPECT_EQ(report.result, XM_LOAD_NOT_XM);

  // A file that ends inside its patterns loads what it holds, like an XM file.
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 1084 + 1024 + 16);
  ModulePtr module = LoadReported(cut, &report);
  ASSERT_TRUE(module);
  EXPECT_EQ(report.result, XM_LOAD_TRUNCATED);
  EXPECT_EQ(report.bytesRead, static_cast<int64_t>(cut.size()));
  EXPECT_EQ(report.bytesExpected, static_cast<int64_t>(bytes.size()));  // header, 2 patterns, 8 sample bytes
  EXPECT_EQ(module->patterns[1].cells[0].note, 0);
  EXPECT_EQ(module->instruments[0].samples[0]->length, 0u);
}

}  // namespace
