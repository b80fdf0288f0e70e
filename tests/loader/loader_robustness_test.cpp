// Files that end early, allocations that fail, declared sizes the file cannot back, and leaks.
#include <gtest/gtest.h>

#include "tests/loader/counting_heap.h"
#include "tests/loader/loader_test_util.h"

using namespace xm;

namespace {

int32_t SilentDecoder(void*, int32_t, int32_t, int32_t, int32_t) { return 0; }

// Every load is followed by a free; both leave no block behind.
TEST(LoaderMemory, LoadAndFreeLeaveNothingAllocated) {
  for (const FixtureFile& file : LoaderFixtureFiles()) {
    for (XmSampleDecoder decoder : {static_cast<XmSampleDecoder>(nullptr), &SilentDecoder}) {
      ResetHeapCounts();
      Module* module = LoadXmBytes(file.bytes, decoder);
      ASSERT_NE(module, nullptr) << file.name;
      EXPECT_GT(CurrentHeapCounts().liveBlocks, 0) << file.name;
      EXPECT_TRUE(XmFreeModule(module));
      EXPECT_EQ(CurrentHeapCounts().liveBlocks, 0) << file.name;
      EXPECT_EQ(CurrentHeapCounts().liveBytes, 0u) << file.name;
    }
  }
}

TEST(LoaderMemory, EveryFailedAllocationFailsTheLoadAndReleasesEverything) {
  for (const FixtureFile& file : LoaderFixtureFiles()) {
    for (XmSampleDecoder decoder : {static_cast<XmSampleDecoder>(nullptr), &SilentDecoder}) {
      ResetHeapCounts();
      XmFreeModule(LoadXmBytes(file.bytes, decoder));
      const int64_t allocations = CurrentHeapCounts().allocations;
      for (int64_t failing = 0; failing < allocations; ++failing) {
        ResetHeapCounts();
        FailAllocationNumber(failing);
        EXPECT_EQ(LoadXmBytes(file.bytes, decoder), nullptr) << file.name << " allocation " << failing;
        EXPECT_EQ(CurrentHeapCounts().liveBlocks, 0) << file.name << " allocation " << failing;
      }
    }
  }
  ResetHeapCounts();
}

// Offsets of the last instrument's sample header and data block in RichSong's file.
struct LastInstrumentLayout {
  size_t headerEnd;  // end of the 17 sample header bytes that are read
  size_t dataStart;
};

TEST(LoaderTruncation, EveryPrefixFailsUnlessOnlyTheLastSampleDataIsCut) {
  const XmwSong song = RichSong();
  const std::vector<uint8_t> full = WriteXm(song);
  const uint32_t lastValues = static_cast<uint32_t>(song.instruments.back().samples[0].data.size());
  const size_t instrumentStart = full.size() - lastValues - 40 - 263;
  const LastInstrumentLayout layout{instrumentStart + 263 + 17, full.size() - lastValues};
  for (size_t size = 0; size <= full.size(); ++size) {
    const std::vector<uint8_t> prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
    ResetHeapCounts();
    Module* module = LoadXmBytes(prefix);
    if (size < layout.headerEnd) {
      EXPECT_EQ(module, nullptr) << "file cut to " << size << " bytes";
    } else if (module) {
      const Sample* last = module->instruments[2].samples[0];
      const uint32_t kept = size > layout.dataStart ? static_cast<uint32_t>(size - layout.dataStart) : 0;
      EXPECT_EQ(last->length, kept) << size;
      EXPECT_EQ(last->data == nullptr, kept == 0) << size;
      EXPECT_LE(last->loopStart + last->loopLength, last->length) << size;
      EXPECT_EQ(module->instruments[0].samples[1]->length, 5u);
    } else {
      ADD_FAILURE() << "a file whose last sample data is cut at " << size << " bytes still loads";
    }
    XmFreeModule(module);
    EXPECT_EQ(CurrentHeapCounts().liveBlocks, 0) << size;
  }
}

TEST(LoaderTruncation, ACutLastSampleKeepsItsValuesAndItsLoopIsClamped) {
  XmwSong song = MinimalSong();
  XmwSample sample = Sample8({10, 20, 30, 40, 50, 60, 70, 80});
  sample.loop = XMW_LOOP_FORWARD;
  sample.loopStart = 2;
  sample.loopLength = 6;
  song.instruments.push_back(InstrumentOf({sample}));
  struct Case {
    size_t cutBytes;
    uint32_t wantLength, wantLoopLength;
    uint8_t wantType;
  } cases[] = {{0, 8, 6, LOOP_FORWARD}, {3, 5, 3, LOOP_FORWARD}, {5, 3, 1, LOOP_FORWARD},
               {6, 2, 2, LOOP_NONE},    {8, 0, 0, LOOP_NONE}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = WriteXm(song);
    bytes.resize(bytes.size() - c.cutBytes);
    ModulePtr module = LoadBytes(bytes);
    ASSERT_TRUE(module) << c.cutBytes;
    const Sample* loaded = module->instruments[0].samples[0];
    EXPECT_EQ(loaded->length, c.wantLength) << c.cutBytes;
    EXPECT_EQ(loaded->loopType, c.wantType) << c.cutBytes;
    EXPECT_EQ(loaded->loopLength, c.wantLoopLength) << c.cutBytes;
    if (c.wantLength == 0) continue;
    const std::vector<int16_t> kept(sample.data.begin(), sample.data.begin() + c.wantLength);
    std::vector<int16_t> want;
    for (int16_t value : kept) want.push_back(static_cast<int16_t>(value * 256));
    EXPECT_EQ(Values(loaded, c.wantLength), want) << c.cutBytes;
    const int16_t guard = loaded->loopType == LOOP_FORWARD ? want[loaded->loopStart] : 0;
    EXPECT_EQ(loaded->data[loaded->loopStart + loaded->loopLength], guard) << c.cutBytes;
  }
}

// A few kilobytes of file never turn into more than a bounded amount of memory.
TEST(LoaderMemory, DeclaredSizesDoNotOutgrowTheFile) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool loads;
    size_t maxPeakBytes;
  };
  std::vector<Case> cases;

  XmwSong huge = MinimalSong();
  XmwInstrument declaresGigabytes;
  for (int index = 0; index < 16; ++index) {
    XmwSample sample;
    sample.lengthBytes = index % 2 ? 0xFFFFFFFFu : 0x7FFFFFFFu;
    sample.sixteenBit = index % 3 == 0;
    sample.rawData = std::vector<uint8_t>(index == 15 ? 1000 : 0, 1);
    declaresGigabytes.samples.push_back(sample);
  }
  huge.instruments.push_back(declaresGigabytes);
  cases.push_back({"16 samples declaring gigabytes, 1000 bytes present", WriteXm(huge), true, 512 * 1024});

  XmwSong patterns = MinimalSong();
  patterns.channels = 32;
  patterns.patternCountOverride = 65535;
  patterns.patterns.assign(3, XmwPattern{65535, {}, true, {}});
  cases.push_back({"65535 patterns of 65535 empty rows declared, 3 present", WriteXm(patterns), false, 1024 * 1024});

  XmwSong instruments = MinimalSong();
  instruments.instruments.push_back(InstrumentOf({Sample8({1})}));
  std::vector<uint8_t> manyInstruments = WriteXm(instruments);
  manyInstruments[72] = manyInstruments[73] = 0xFF;  // the instrument count
  cases.push_back({"65535 instruments declared, 1 present", manyInstruments, false, 256 * 1024});

  XmwSong grown = MinimalSong();
  XmwSample big = Sample16(std::vector<int16_t>(150 * 1024, 3));
  big.lengthBytes = 0xFFFFFFF0u;
  grown.instruments.push_back(InstrumentOf({big}));
  cases.push_back({"300 KB present of a sample declaring 4 GB", WriteXm(grown), true, 4 * 1024 * 1024});

  for (const Case& c : cases) {
    for (XmSampleDecoder decoder : {static_cast<XmSampleDecoder>(nullptr), &SilentDecoder}) {
      ResetHeapCounts();
      Module* module = LoadXmBytes(c.bytes, decoder);
      EXPECT_EQ(module != nullptr, c.loads) << c.what;
      EXPECT_LE(CurrentHeapCounts().peakLiveBytes, c.maxPeakBytes) << c.what << " (file of " << c.bytes.size() << " bytes)";
      XmFreeModule(module);
      EXPECT_EQ(CurrentHeapCounts().liveBlocks, 0) << c.what;
    }
  }
  ModulePtr module = LoadBytes(cases.back().bytes);
  ASSERT_TRUE(module);
  const Sample* sample = module->instruments[0].samples[0];
  ASSERT_EQ(sample->length, 150u * 1024) << "the sample grows as its data arrives";
  EXPECT_EQ(sample->data[0], 3);
  EXPECT_EQ(sample->data[150 * 1024 - 1], 3);
}

}  // namespace
