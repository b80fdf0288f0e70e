// Sample headers and data: widths, delta coding, the decoder, loops, guard values.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/loader/loader_test_util.h"

using namespace xm;

namespace {

// Returns the sample in slot `slot` of instrument `instrument`; the defaults give the first sample
// of the first instrument.
const Sample* FirstSample(const ModulePtr& module, int instrument = 0, int slot = 0) {
  return module->instruments[instrument].samples[slot];
}

XmwSong SongWith(std::vector<XmwInstrument> instruments) {
  XmwSong song = MinimalSong();
  song.instruments = std::move(instruments);
  return song;
}

// The declared byte length is the number of stored bytes, e.g. 3 for {5, 1, 0xFE}, so a 16-bit
// sample may be given an odd count.
XmwSample RawSample(std::vector<uint8_t> stored, bool sixteenBit) {
  XmwSample sample;
  sample.sixteenBit = sixteenBit;
  sample.lengthBytes = static_cast<uint32_t>(stored.size());
  sample.rawData = std::move(stored);
  return sample;
}

TEST(LoaderSample, StoredDeltasBecomeSigned16BitValues) {
  // Traced: 8-bit deltas 5, 1, -2 sum to 5, 6, 4, times 256 gives 1280, 1536, 1024; 127 + 1 wraps
  // to -128, so -32768, then -128 - 1 wraps to 127, so 32512; 16-bit 0x7FFF + 1 wraps to -32768,
  // and 0x1000 then 0xE000 give 4096 then -4096.
  struct Case {
    const char* what;
    std::vector<uint8_t> stored;
    bool sixteenBit;
    std::vector<int16_t> want;
  } cases[] = {
      {"8-bit deltas scale by 256", {5, 1, 0xFE}, false, {1280, 1536, 1024}},
      {"8-bit sums wrap", {0x7F, 0x01, 0xFF}, false, {32512, -32768, 32512}},
      {"16-bit little-endian deltas wrap", {0xFF, 0x7F, 0x01, 0x00}, true, {32767, -32768}},
      {"16-bit negative deltas", {0x00, 0x10, 0x00, 0xE0}, true, {4096, -4096}},
  };
  for (const Case& c : cases) {
    ModulePtr module = LoadSong(SongWith({InstrumentOf({RawSample(c.stored, c.sixteenBit)})}));
    ASSERT_TRUE(module) << c.what;
    const Sample* sample = FirstSample(module);
    ASSERT_EQ(sample->length, c.want.size()) << c.what;
    // Both stored widths load as 16-bit values.
    EXPECT_EQ(sample->bits, 16) << c.what;
    EXPECT_EQ(sample->loopType, LOOP_NONE) << c.what;
    // The range takes in the SAMPLE_SPARE_VALUES after the data, which must be zero when there is
    // no loop.
    EXPECT_EQ(Values(sample, sample->length + SAMPLE_SPARE_VALUES),
              [&] {
                std::vector<int16_t> all = c.want;
                all.resize(all.size() + SAMPLE_SPARE_VALUES, 0);
                return all;
              }())
        << c.what;
  }
}

// The decoder writes final values of the stored width; the loader does not undo deltas then.
struct DecoderCall {
  // The arguments of one RecordingDecoder call.
  int32_t byteCount, bits, instrument, sample;
};
// Shared between RecordingDecoder and the tests: a test clears decoderCalls and fills
// decoderOutputs, one entry per expected call in call order, before loading.
std::vector<DecoderCall> decoderCalls;
std::vector<std::vector<uint8_t>> decoderOutputs;

int32_t RecordingDecoder(void* buffer, int32_t byteCount, int32_t bits, int32_t instrument, int32_t sample) {
  // The number of calls so far picks this call's output, so the loader must call in the order the
  // outputs are listed.
  const std::vector<uint8_t>& output = decoderOutputs[decoderCalls.size()];
  EXPECT_EQ(output.size(), static_cast<size_t>(byteCount));
  // Checks 2 * byteCount / (bits / 8) + 16 bytes, the data as 16-bit values plus 16 bytes more;
  // e.g. 3 bytes at 8 bits give 6 + 16 = 22 bytes.
  for (int32_t k = 0; k < 2 * byteCount / (bits / 8) + 16; ++k)
    EXPECT_EQ(static_cast<uint8_t*>(buffer)[k], 0) << "the buffer comes zero-filled";
  std::memcpy(buffer, output.data(), output.size());
  decoderCalls.push_back({byteCount, bits, instrument, sample});
  return 12345;
}

// Copies 16-bit values in host byte order, the form in which the decoder writes 16-bit final
// values here.
std::vector<uint8_t> HostOrder(std::vector<int16_t> values) {
  std::vector<uint8_t> bytes(values.size() * 2);
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

// Instrument 0 holds three samples, instrument 1 none, instrument 2 one; the empty sample and the
// empty instrument get no call, yet the instrument and sample numbers passed still count them.
TEST(LoaderSample, ADecoderSuppliesFinalValuesInFileOrder) {
  XmwSong song = SongWith({InstrumentOf({RawSample({5, 1, 0xFE}, false), Sample8({}), Sample16({9, 9})}),
                           XmwInstrument{}, InstrumentOf({Sample8({1, 1, 1, 1})})});
  song.instruments[0].samples[2].loop = XMW_LOOP_FORWARD;
  song.instruments[0].samples[2].loopLength = 2;
  decoderCalls.clear();
  // The 8-bit outputs are taken as final values, not deltas: 5, 1, 0xFE become 1280, 256, -512,
  // and 0x80, 0x7F, 0, 1 become -32768, 32512, 0, 256; the 16-bit output replaces the written {9,
  // 9}.
  decoderOutputs = {{5, 1, 0xFE}, HostOrder({-300, 301}), {0x80, 0x7F, 0, 1}};
  ModulePtr module = LoadSong(song, RecordingDecoder);
  ASSERT_TRUE(module);
  ASSERT_EQ(decoderCalls.size(), 3u) << "no call for the sample of length 0";
  EXPECT_EQ(decoderCalls[0].byteCount, 3);
  EXPECT_EQ(decoderCalls[0].bits, 8);
  EXPECT_EQ(decoderCalls[1].byteCount, 4);
  EXPECT_EQ(decoderCalls[1].bits, 16);
  EXPECT_EQ(decoderCalls[1].instrument, 0);
  EXPECT_EQ(decoderCalls[1].sample, 2);
  EXPECT_EQ(decoderCalls[2].instrument, 2);
  EXPECT_EQ(decoderCalls[2].sample, 0);
  EXPECT_EQ(Values(FirstSample(module), 4), (std::vector<int16_t>{1280, 256, -512, 0}));
  // Value 2 holds -300 again, so the two-value loop starts at value 0 and its forward guard
  // repeats that value.
  EXPECT_EQ(Values(FirstSample(module, 0, 2), 3), (std::vector<int16_t>{-300, 301, -300})) << "guard after the loop";
  EXPECT_EQ(Values(FirstSample(module, 2), 4), (std::vector<int16_t>{-32768, 32512, 0, 256}));
  EXPECT_EQ(FirstSample(module, 0, 1)->data, nullptr);
}

// Traced: 500 values are 1000 bytes; loop start 200 bytes is value 100 and loop length 600 bytes
// is 300 values, so the loop ends at 400, the guard there repeats value 100, and index 401 is
// untouched.
TEST(LoaderSample, SixteenBitLengthsAndLoopsAreCountedInValues) {
  std::vector<int16_t> values(500);
  for (int k = 0; k < 500; ++k) values[k] = static_cast<int16_t>(k * 7 - 1000);
  XmwSample sample = Sample16(values);
  sample.loop = XMW_LOOP_FORWARD;
  sample.loopStartBytes = 200;
  sample.loopLengthBytes = 600;
  ModulePtr module = LoadSong(SongWith({InstrumentOf({sample, Sample8({3})})}));
  ASSERT_TRUE(module);
  const Sample* loaded = FirstSample(module);
  EXPECT_EQ(loaded->length, 500u);
  EXPECT_EQ(loaded->loopStart, 100u);
  EXPECT_EQ(loaded->loopLength, 300u);
  EXPECT_EQ(loaded->data[399], values[399]);
  EXPECT_EQ(loaded->data[400], values[100]) << "forward guard replaces the value after the loop";
  EXPECT_EQ(loaded->data[401], values[401]);
  EXPECT_EQ(FirstSample(module, 0, 1)->data[0], 3 * 256) << "all 1000 bytes were read";
}

// The odd last byte of a 16-bit block is skipped, so whatever follows is read where it lies.
TEST(LoaderSample, AnOddLength16BitBlockIsConsumedWhole) {
  for (bool withDecoder : {false, true}) {
    // Three little-endian deltas of 100 give 100, 200, 300; the seventh byte 0xEE belongs to no
    // value and is skipped.
    XmwSample odd = RawSample({0x64, 0, 0x64, 0, 0x64, 0, 0xEE}, true);
    XmwSong song = SongWith({InstrumentOf({odd, Sample8({1, 2, 3})}), InstrumentOf({Sample16({-7, 7})})});
    decoderCalls.clear();
    // Outputs for the three decoder calls, used only in the pass with the decoder.
    decoderOutputs = {HostOrder({100, 200, 300}), {1, 2, 3}, HostOrder({-7, 7})};
    ModulePtr module = LoadSong(song, withDecoder ? RecordingDecoder : nullptr);
    ASSERT_TRUE(module);
    EXPECT_EQ(FirstSample(module)->length, 3u);
    EXPECT_EQ(Values(FirstSample(module), 4), (std::vector<int16_t>{100, 200, 300, 0})) << withDecoder;
    EXPECT_EQ(Values(FirstSample(module, 0, 1), 3), (std::vector<int16_t>{256, 512, 768})) << withDecoder;
    EXPECT_EQ(Values(FirstSample(module, 1), 2), (std::vector<int16_t>{-7, 7})) << withDecoder;
    if (withDecoder) {
      EXPECT_EQ(decoderCalls[0].byteCount, 6) << "the decoder is told the whole values";
    }
  }
}

TEST(LoaderSample, ASixteenBitBlockOfOneByteHasNoValues) {
  // A 16-bit block of one byte holds no whole value; the byte is still consumed, so the next
  // sample reads its own data.
  XmwSong song = SongWith({InstrumentOf({RawSample({0x55}, true), Sample8({4})})});
  ModulePtr module = LoadSong(song);
  ASSERT_TRUE(module);
  EXPECT_EQ(FirstSample(module)->length, 0u);
  EXPECT_EQ(FirstSample(module)->data, nullptr);
  EXPECT_EQ(FirstSample(module, 0, 1)->data[0], 4 * 256);
}

// Loops come out as exactly one of the three types, with loopStart + loopLength inside the sample.
TEST(LoaderSample, LoopsAreNormalisedAndKeptInsideTheSample) {
  // The low two type bits choose the loop: 0xE5 ends in 01 and is forward, 0x03 is ping-pong. A
  // start at the end, a start plus length past 32 bits, or a loop length of 0 give no loop,
  // reported as start 0 and length equal to the sample length; 2 + 100 on 8 values is cut to 6.
  struct Case {
    const char* what;
    uint8_t type;
    uint32_t lengthValues, loopStartBytes, loopLengthBytes;
    uint8_t wantType;
    uint32_t wantStart, wantLength;
  } cases[] = {
      {"no loop ignores the stored loop", 0x00, 8, 3, 2, LOOP_NONE, 0, 8},
      {"forward", 0x01, 8, 2, 4, LOOP_FORWARD, 2, 4},
      {"ping-pong", 0x02, 8, 2, 4, LOOP_PINGPONG, 2, 4},
      {"both bits are ping-pong", 0x03, 8, 2, 4, LOOP_PINGPONG, 2, 4},
      {"other type bits mean nothing", 0xE5, 8, 0, 8, LOOP_FORWARD, 0, 8},
      {"loop length 0 is no loop", 0x01, 8, 5, 0, LOOP_NONE, 0, 8},
      {"loop to the last value", 0x01, 8, 7, 1, LOOP_FORWARD, 7, 1},
      {"loop past the end is cut", 0x01, 8, 2, 100, LOOP_FORWARD, 2, 6},
      {"loop starting at the end is no loop", 0x02, 8, 8, 4, LOOP_NONE, 0, 8},
      {"loop end past 32 bits", 0x01, 8, 0xFFFFFFFF, 2, LOOP_NONE, 0, 8},
      {"length 0", 0x01, 0, 2, 4, LOOP_NONE, 0, 0},
  };
  for (const Case& c : cases) {
    // 8-bit samples, so the stored loop byte counts equal value counts.
    XmwSample sample = Sample8(std::vector<int16_t>(c.lengthValues, 1));
    sample.typeByte = c.type;
    sample.loopStartBytes = c.loopStartBytes;
    sample.loopLengthBytes = c.loopLengthBytes;
    ModulePtr module = LoadSong(SongWith({InstrumentOf({sample})}));
    ASSERT_TRUE(module) << c.what;
    const Sample* loaded = FirstSample(module);
    EXPECT_EQ(loaded->loopType, c.wantType) << c.what;
    EXPECT_EQ(loaded->loopStart, c.wantStart) << c.what;
    EXPECT_EQ(loaded->loopLength, c.wantLength) << c.what;
    EXPECT_EQ(loaded->data == nullptr, c.lengthValues == 0) << c.what;
    if (c.lengthValues == 0) {
      // Loaded samples with data come out 16-bit, but one of length 0 stays at 8.
      EXPECT_EQ(loaded->bits, 8) << "a sample without data keeps its width";
    }
  }
}

// The guard sits right after the loop, at start + length: forward repeats the loop's first value,
// ping-pong its last. Traced: forward 1, 3 puts data[1] = 20 at index 4; ping-pong 1, 3 puts
// data[3] = 40 there; forward 2, 4 puts 30 at index 6, among the spare values; no loop leaves them
// zero.
TEST(LoaderSample, AGuardValueFollowsEveryLoop) {
  const std::vector<int16_t> values = {10, 20, 30, 40, 50, 60};
  struct Case {
    uint8_t loop;
    uint32_t start, length;
    std::vector<int16_t> want;  // the values and all 8 spare ones
  } cases[] = {
      {XMW_LOOP_FORWARD, 1, 3, {10, 20, 30, 40, 20, 60, 0, 0, 0, 0, 0, 0, 0, 0}},
      {XMW_LOOP_PINGPONG, 1, 3, {10, 20, 30, 40, 40, 60, 0, 0, 0, 0, 0, 0, 0, 0}},
      {XMW_LOOP_FORWARD, 2, 4, {10, 20, 30, 40, 50, 60, 30, 0, 0, 0, 0, 0, 0, 0}},
      {XMW_LOOP_PINGPONG, 0, 6, {10, 20, 30, 40, 50, 60, 60, 0, 0, 0, 0, 0, 0, 0}},
      {XMW_LOOP_NONE, 0, 0, {10, 20, 30, 40, 50, 60, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    for (bool sixteenBit : {false, true}) {
      XmwSample sample = sixteenBit ? Sample16(values) : Sample8(values);
      sample.loop = c.loop;
      sample.loopStart = c.start;
      sample.loopLength = c.length;
      ModulePtr module = LoadSong(SongWith({InstrumentOf({sample})}));
      ASSERT_TRUE(module);
      std::vector<int16_t> want = c.want;
      // 8-bit samples load scaled by 256, so the expected values are scaled too.
      if (!sixteenBit)
        for (int16_t& value : want) value = static_cast<int16_t>(value * 256);
      EXPECT_EQ(Values(FirstSample(module), 14), want) << int(c.loop) << " " << c.start << " " << sixteenBit;
    }
  }
}

// The header fields come through unchanged, negative finetune and relative note and panning 255
// included.
TEST(LoaderSample, HeaderFieldsAreKept) {
  XmwSample sample = Sample8({1, 2});
  sample.volume = 48;
  sample.finetune = -16;
  sample.panning = 255;
  sample.relativeNote = -12;
  ModulePtr module = LoadSong(SongWith({InstrumentOf({sample})}));
  ASSERT_TRUE(module);
  const Sample* loaded = FirstSample(module);
  EXPECT_EQ(loaded->volume, 48);
  EXPECT_EQ(loaded->finetune, -16);
  EXPECT_EQ(loaded->panning, 255);
  EXPECT_EQ(loaded->relativeNote, -12);
}

}  // namespace
