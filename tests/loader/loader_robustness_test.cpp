// Allocations that fail, declared sizes the file cannot back, and leaks.
#include <gtest/gtest.h>

#include "tests/support/counting_heap.h"
#include "tests/loader/loader_test_util.h"

using namespace xm;

namespace {

// Writes nothing and returns 0; each test runs with no decoder and with this one, so both the
// loader's own reading of sample data and the decoder path are measured.
int32_t SilentDecoder(void*, int32_t, int32_t, int32_t, int32_t) { return 0; }

// Every load is followed by a free; both leave no block behind.
TEST(LoaderMemory, LoadAndFreeLeaveNothingAllocated) {
  for (const FixtureFile& file : LoaderFixtureFiles()) {
    // The cast gives both list elements the one type XmSampleDecoder, which the braced list needs.
    for (XmSampleDecoder decoder : {static_cast<XmSampleDecoder>(nullptr), &SilentDecoder}) {
      ResetHeapCounts();
      Module* module = LoadXmBytes(file.bytes, decoder);
      ASSERT_NE(module, nullptr) << file.name;
      // A loaded module owns at least one block, so the zero counts after the free show it was
      // released.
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
      // One full load and free, only to count the allocations a successful load of this file makes
      // with this decoder.
      XmFreeModule(LoadXmBytes(file.bytes, decoder));
      const int64_t allocations = CurrentHeapCounts().allocations;
      // Each of those allocations fails in turn, so a load making 7 gives 7 runs; each must return
      // null with no live block left.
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

// A few kilobytes of file never turn into more than a bounded amount of memory.
TEST(LoaderMemory, DeclaredSizesDoNotOutgrowTheFile) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    size_t maxPeakBytes;
  };
  std::vector<Case> cases;

  XmwSong huge = MinimalSong();
  XmwInstrument declaresGigabytes;
  for (int index = 0; index < 16; ++index) {
    XmwSample sample;
    // Even indices declare 0x7FFFFFFF bytes, odd ones 0xFFFFFFFF; indices 0, 3, 6, 9, 12 and 15
    // are 16-bit, and only index 15 holds data, 1000 bytes.
    sample.lengthBytes = index % 2 ? 0xFFFFFFFFu : 0x7FFFFFFFu;
    sample.sixteenBit = index % 3 == 0;
    sample.rawData = std::vector<uint8_t>(index == 15 ? 1000 : 0, 1);
    declaresGigabytes.samples.push_back(sample);
  }
  huge.instruments.push_back(declaresGigabytes);
  cases.push_back({"16 samples declaring gigabytes, 1000 bytes present", WriteXm(huge), 512 * 1024});

  XmwSong patterns = MinimalSong();
  patterns.channels = 32;
  // The count field says 65535 patterns while three are written, each declaring 65535 rows.
  patterns.patternCountOverride = 65535;
  patterns.patterns.assign(3, XmwPattern{65535, {}, true, {}});
  cases.push_back({"65535 patterns of 65535 empty rows declared, 3 present", WriteXm(patterns), 1024 * 1024});

  XmwSong instruments = MinimalSong();
  instruments.instruments.push_back(InstrumentOf({Sample8({1})}));
  std::vector<uint8_t> manyInstruments = WriteXm(instruments);
  // Both bytes at 0xFF make the 16-bit count 65535, with one instrument following.
  manyInstruments[72] = manyInstruments[73] = 0xFF;  // the instrument count
  cases.push_back({"65535 instruments declared, 1 present", manyInstruments, 256 * 1024});

  XmwSong grown = MinimalSong();
  XmwSample big = Sample16(std::vector<int16_t>(150 * 1024, 3));
  // 150 * 1024 values are 300 KiB of data; the 4 MiB ceiling rules out allocating the declared
  // length near 4 GB.
  big.lengthBytes = 0xFFFFFFF0u;
  grown.instruments.push_back(InstrumentOf({big}));
  cases.push_back({"300 KB present of a sample declaring 4 GB", WriteXm(grown), 4 * 1024 * 1024});

  for (const Case& c : cases) {
    for (XmSampleDecoder decoder : {static_cast<XmSampleDecoder>(nullptr), &SilentDecoder}) {
      ResetHeapCounts();
      Module* module = LoadXmBytes(c.bytes, decoder);
      EXPECT_NE(module, nullptr) << c.what << ": a file that ends early loads what it holds";
      EXPECT_LE(CurrentHeapCounts().peakLiveBytes, c.maxPeakBytes) << c.what << " (file of " << c.bytes.size() << " bytes)";
      XmFreeModule(module);
      EXPECT_EQ(CurrentHeapCounts().liveBlocks, 0) << c.what;
    }
  }
  // The last case again, to see that the sample's length is the number of values present and its
  // first and last values are read.
  ModulePtr module = LoadBytes(cases.back().bytes);
  ASSERT_TRUE(module);
  const Sample* sample = module->instruments[0].samples[0];
  ASSERT_EQ(sample->length, 150u * 1024) << "the sample grows as its data arrives";
  EXPECT_EQ(sample->data[0], 3);
  EXPECT_EQ(sample->data[150 * 1024 - 1], 3);
}

}  // namespace
