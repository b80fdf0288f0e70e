// Files that end early: too short for the fixed header they fail; cut anywhere later they load
// what they hold, keep every promise of a loaded song and play.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "tests/support/counting_heap.h"
#include "tests/loader/loader_test_util.h"
#include "tests/support/module_promises.h"

namespace {

int32_t SilentDecoder(void*, int32_t, int32_t, int32_t, int32_t) { return 0; }

bool EmptyCell(const NoteCell& cell) { return !cell.note && !cell.instrument && !cell.volume && !cell.effect && !cell.param; }
bool SameCell(const NoteCell& a, const NoteCell& b) { return std::memcmp(&a, &b, sizeof(NoteCell)) == 0; }

// How much of the whole song a module loaded from a prefix holds (cells that are not empty, and
// waveform values), checking on the way that all it holds is the whole song's: each cell the
// whole song's or empty, each waveform the start of the whole song's, each sample header and
// instrument body the whole song's or empty.
size_t HeldPart(const Module& part, const Module& whole, const std::string& where) {
  size_t held = 0;
  EXPECT_EQ(part.songLength, whole.songLength) << where;
  EXPECT_TRUE(std::equal(whole.orderTable, whole.orderTable + 256, part.orderTable)) << where;
  EXPECT_LE(part.patternSlots, whole.patternSlots) << where;
  for (int32_t index = 0; index < part.patternSlots; ++index) {
    const Pattern& cut = part.patterns[index];
    const Pattern& full = whole.patterns[index];
    const int32_t cells = cut.rows * part.channelCount;
    for (int32_t cell = 0; cell < cells; ++cell) {
      if (EmptyCell(cut.cells[cell])) continue;
      ++held;
      EXPECT_TRUE(cut.rows == full.rows && SameCell(cut.cells[cell], full.cells[cell]))
          << where << ": pattern " << index << " cell " << cell << " is not the whole song's";
    }
  }
  EXPECT_EQ(part.instrumentCount, whole.instrumentCount) << where;
  for (int32_t index = 0; index < part.instrumentCount; ++index) {
    const Instrument& cut = part.instruments[index];
    const Instrument& full = whole.instruments[index];
    EXPECT_LE(cut.sampleCount, full.sampleCount) << where << ": instrument " << index;
    if (cut.sampleCount == 0) continue;
    EXPECT_EQ(std::memcmp(cut.sampleMap, full.sampleMap, sizeof cut.sampleMap), 0) << where;
    EXPECT_EQ(cut.volumeType, full.volumeType) << where;
    EXPECT_EQ(cut.fadeout, full.fadeout) << where;
    for (int32_t slot = 0; slot < cut.sampleCount; ++slot) {
      const Sample& sample = *cut.samples[slot];
      const Sample& stored = *full.samples[slot];
      const std::string what = where + ": instrument " + std::to_string(index) + " sample " + std::to_string(slot);
      EXPECT_LE(sample.length, stored.length) << what;
      if (sample.volume != 0 || sample.panning != 0) {  // its header was read
        EXPECT_EQ(sample.volume, stored.volume) << what;
        EXPECT_EQ(sample.panning, stored.panning) << what;
        EXPECT_EQ(sample.relativeNote, stored.relativeNote) << what;
      }
      if (sample.length == 0) continue;
      held += sample.length;
      EXPECT_EQ(std::memcmp(sample.data, stored.data, sample.length * sizeof(int16_t)), 0) << what;
      if (sample.length == stored.length) {
        EXPECT_EQ(sample.loopType, stored.loopType) << what;
      }
    }
  }
  return held;
}

// A few seconds of the song, as the device would get them.
void Play(Module* module, const std::string& where) {
  XmPlayer* player = XmPlayerCreate(XM_DEVICE_NONE);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(XmPlayerStart(player, HandleOf(module)), XM_OK) << where;
  std::vector<int16_t> chunk(static_cast<size_t>(XmPlayerChunkFrames(player)) * 2);
  for (int index = 0; index < 150; ++index) {
    if (XmPlayerRenderChunk(player, chunk.data(), XmPlayerChunkFrames(nullptr), nullptr) != XM_OK) {
      ADD_FAILURE() << where << ": chunk " << index << " not rendered";
      break;
    }
  }
  XmPlayerDestroy(player);
}

TEST(LoaderTruncation, EveryPrefixPastTheFixedHeaderLoadsWhatItHoldsAndPlays) {
  const std::vector<uint8_t> full = WriteXm(RichSong());
  const ModulePtr whole = LoadBytes(full);
  ASSERT_TRUE(whole);
  size_t heldBefore = 0;
  for (size_t size = 0; size <= full.size(); ++size) {
    const std::vector<uint8_t> prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
    const std::string where = "file cut to " + std::to_string(size) + " of " + std::to_string(full.size()) + " bytes";
    ResetHeapCounts();
    XmLoadInfo report;
    XM_INIT_RECORD(report);
    Module* module = LoadReported(prefix, &report).release();
    if (size < XM_FIXED_HEADER_BYTES) {
      // No byte at all is no data; any other short file is cut inside its fixed header.
      EXPECT_EQ(module, nullptr) << where;
      EXPECT_EQ(report.result, size == 0 ? XM_LOAD_NO_SOURCE : XM_LOAD_HEADER_CUT) << where;
      EXPECT_EQ(report.bytesRead, static_cast<int64_t>(size)) << where;
      EXPECT_EQ(report.bytesExpected, size == 0 ? 0 : XM_FIXED_HEADER_BYTES) << where;
      EXPECT_EQ(CurrentHeapCounts().liveBlocks, 0) << where;
      continue;
    }
    ASSERT_NE(module, nullptr) << where;
    if (size == full.size()) {
      EXPECT_EQ(report.result, XM_OK);
      EXPECT_EQ(report.bytesRead, 0);
    } else {
      EXPECT_EQ(report.result, XM_LOAD_TRUNCATED) << where;
      EXPECT_TRUE(report.truncated) << where;
      EXPECT_EQ(report.bytesRead, static_cast<int64_t>(size)) << where;
      EXPECT_GT(report.bytesExpected, report.bytesRead) << where;
      EXPECT_LE(report.bytesExpected, static_cast<int64_t>(full.size())) << where;
    }
    const char* broken = BrokenModulePromise(module);
    EXPECT_EQ(broken, nullptr) << where << ": " << broken;
    const size_t held = HeldPart(*module, *whole, where);
    EXPECT_GE(held, heldBefore) << where << ": a longer file holds less";
    heldBefore = held;
    Play(module, where);
    XmFreeModule(module);
    EXPECT_EQ(CurrentHeapCounts().liveBlocks, 0) << where;

    // The same with a sample decoder, which moves the stream back over each data block.
    module = LoadReported(prefix, &report, SilentDecoder).release();
    ASSERT_NE(module, nullptr) << where << " (decoder)";
    EXPECT_EQ(BrokenModulePromise(module), nullptr) << where << " (decoder)";
    XmFreeModule(module);
  }
  EXPECT_EQ(heldBefore, HeldPart(*whole, *whole, "whole"));
}

// Offsets in RichSong's file, found by writing parts of it.
struct RichLayout {
  size_t patternEnd[2];     // end of each stored pattern
  size_t instrumentEnd[3];  // end of each instrument with its samples
};

RichLayout LayoutOfRichSong() {
  RichLayout layout{};
  for (size_t count = 1; count <= 2; ++count) {
    XmwSong song = RichSong();
    song.patterns.resize(count);
    song.instruments.clear();
    layout.patternEnd[count - 1] = WriteXm(song).size();
  }
  for (size_t count = 1; count <= 3; ++count) {
    XmwSong song = RichSong();
    song.instruments.resize(count);
    layout.instrumentEnd[count - 1] = WriteXm(song).size();
  }
  return layout;
}

// Cuts at the boundaries of RichSong's structures and inside them: what stays, and where the
// load says the file was expected to end.
TEST(LoaderTruncation, CutPatternsInstrumentsAndSamplesKeepWhatWasRead) {
  const XmwSong song = RichSong();
  const std::vector<uint8_t> full = WriteXm(song);
  const ModulePtr whole = LoadBytes(full);
  const RichLayout layout = LayoutOfRichSong();
  const size_t patternStart = 336;
  const size_t instrument0 = layout.patternEnd[1];
  const size_t headers0 = instrument0 + 263;           // the writer's instrument header size
  const size_t data0 = headers0 + 2 * 40;              // two sample headers
  const size_t data0End = data0 + 8 + 2 * 5;           // 8 bytes, then 5 16-bit values
  ASSERT_EQ(data0End, layout.instrumentEnd[0]);
  const size_t packed0 = layout.patternEnd[0] - patternStart - 9;

  struct Case {
    const char* what;
    size_t cut;
    int64_t expected;
    std::function<void(const Module&)> check;
  };
  const Case cases[] = {
      {"no pattern", patternStart, static_cast<int64_t>(patternStart + 9),
       [](const Module& m) {
         // Every pattern an order names is a 64-row filler; every instrument is empty.
         EXPECT_EQ(m.patternSlots, 4);
         for (int32_t index = 0; index < 4; ++index) EXPECT_EQ(m.patterns[index].rows, 64);
         for (int32_t index = 0; index < 3; ++index) EXPECT_EQ(m.instruments[index].sampleCount, 0);
       }},
      {"inside the first pattern's header", patternStart + 5, static_cast<int64_t>(patternStart + 9),
       [](const Module& m) { EXPECT_EQ(m.patterns[0].rows, 64); }},
      {"after the first packed byte", patternStart + 10, static_cast<int64_t>(patternStart + 9 + packed0),
       [&](const Module& m) {
         // Cell 0 holds five fields: one byte of them is not enough, so it stays empty.
         EXPECT_EQ(m.patterns[0].rows, 4);
         for (int32_t cell = 0; cell < 8; ++cell) EXPECT_TRUE(EmptyCell(m.patterns[0].cells[cell])) << cell;
         EXPECT_EQ(m.patterns[1].rows, 64) << "the second stored pattern is missing";
       }},
      {"after the first pattern", layout.patternEnd[0], static_cast<int64_t>(layout.patternEnd[0] + 9),
       [&](const Module& m) {
         EXPECT_EQ(std::memcmp(m.patterns[0].cells, whole->patterns[0].cells, 8 * sizeof(NoteCell)), 0);
         EXPECT_EQ(m.patterns[1].rows, 64);
       }},
      {"inside the first instrument's header", instrument0 + 20, static_cast<int64_t>(headers0),
       [&](const Module& m) {
         EXPECT_EQ(m.patterns[1].rows, 2) << "both stored patterns are whole";
         EXPECT_EQ(m.instruments[0].sampleCount, 0);
         EXPECT_EQ(m.instruments[0].samples[0], &emptySample);
         EXPECT_EQ(m.instruments[0].volumeType, 0) << "nothing of a cut instrument header is kept";
       }},
      {"inside the second sample header", headers0 + 40 + 10, static_cast<int64_t>(data0 + 8),
       [](const Module& m) {
         // The first header promised 8 data bytes; the second is cut and counts nothing.
         const Instrument& first = m.instruments[0];
         ASSERT_EQ(first.sampleCount, 2);
         EXPECT_EQ(first.samples[0]->length, 0u) << "no data block is there";
         EXPECT_EQ(first.samples[0]->volume, 64) << "its header is kept";
         EXPECT_EQ(first.samples[1]->length, 0u);
         EXPECT_EQ(first.samples[1]->loopType, LOOP_NONE);
         EXPECT_EQ(first.samples[2], &emptySample);
       }},
      {"inside the first data block", data0 + 3, static_cast<int64_t>(data0End),
       [&](const Module& m) {
         const Instrument& first = m.instruments[0];
         EXPECT_EQ(first.samples[0]->length, 3u);
         EXPECT_EQ(Values(first.samples[0], 3), Values(whole->instruments[0].samples[0], 3));
         EXPECT_EQ(first.samples[0]->loopType, LOOP_FORWARD);
         EXPECT_EQ(first.samples[0]->loopLength, 1u) << "the loop is cut at the end";
         EXPECT_EQ(first.samples[1]->length, 0u);
         EXPECT_EQ(m.instruments[2].sampleCount, 0);
       }},
      {"before the last instrument", layout.instrumentEnd[1], static_cast<int64_t>(layout.instrumentEnd[1] + 4),
       [&](const Module& m) {
         EXPECT_EQ(m.instruments[0].samples[1]->length, 5u);
         EXPECT_EQ(m.instruments[2].sampleCount, 0);
       }},
      {"one byte before the end", full.size() - 1, static_cast<int64_t>(full.size()),
       [](const Module& m) { EXPECT_EQ(m.instruments[2].samples[0]->length, 3u); }},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(c.cut));
    XmLoadInfo report;
    XM_INIT_RECORD(report);
    ModulePtr module = LoadReported(prefix, &report);
    ASSERT_TRUE(module) << c.what;
    EXPECT_EQ(report.result, XM_LOAD_TRUNCATED) << c.what;
    EXPECT_EQ(report.bytesRead, static_cast<int64_t>(c.cut)) << c.what;
    EXPECT_EQ(report.bytesExpected, c.expected) << c.what;
    SCOPED_TRACE(c.what);
    c.check(*module);
  }
}

// A stream whose read fails part-way while the file goes on behind it: the file whole in
// memory, and one read, the one that reaches byte `failAt`, delivers only the bytes before it
// (or -1, nothing); every later read and the seek to the end would find more.
struct FailingSource {
  const std::vector<uint8_t>* bytes;
  int64_t failAt;
  bool minusOne;
  int64_t position;
  bool failed;
};

void* FailingOpen(void* source) {
  static_cast<FailingSource*>(source)->position = 0;
  return source;
}
void FailingClose(void*) {}
int32_t FailingRead(uint8_t* destination, int32_t count, void* handle) {
  auto* source = static_cast<FailingSource*>(handle);
  const int64_t size = static_cast<int64_t>(source->bytes->size());
  int64_t end = std::min<int64_t>(source->position + count, size);
  if (!source->failed && source->position <= source->failAt && end > source->failAt) {
    source->failed = true;
    if (source->minusOne) return -1;
    end = source->failAt;
  }
  const int64_t got = std::max<int64_t>(end - source->position, 0);
  if (got > 0) std::memcpy(destination, source->bytes->data() + source->position, static_cast<size_t>(got));
  source->position += got;
  return static_cast<int32_t>(got);
}
void FailingSeek(void* handle, int32_t offset, int32_t whence) {
  auto* source = static_cast<FailingSource*>(handle);
  const int64_t base = whence == 0 ? 0 : whence == 1 ? source->position : static_cast<int64_t>(source->bytes->size());
  source->position = base + offset;
}
int32_t FailingTell(void* handle) { return static_cast<int32_t>(static_cast<FailingSource*>(handle)->position); }

// The load ends where the stream stopped delivering and says so: bytesRead is that byte, below
// bytesExpected, whatever the stream would hold after it.
TEST(LoaderTruncation, AReadThatFailsPartWayEndsTheFileWhereItFailed) {
  const std::vector<uint8_t> full = WriteXm(RichSong());
  const XmStreamCallbacks callbacks = {FailingOpen, FailingClose, FailingRead, FailingSeek, FailingTell};
  const RichLayout layout = LayoutOfRichSong();
  const int64_t cuts[] = {40, 400, static_cast<int64_t>(layout.patternEnd[1]) + 30,
                          static_cast<int64_t>(full.size()) - 3};
  for (const int64_t failAt : cuts) {
    for (const bool minusOne : {false, true}) {
      const std::string where = "read fails at byte " + std::to_string(failAt) + (minusOne ? " with -1" : " short");
      FailingSource source{&full, failAt, minusOne, 0, false};
      XmLoadInfo report;
      XM_INIT_RECORD(report);
      XmModule* module = XmLoadModuleWith(&callbacks, &source, nullptr, &report);
      EXPECT_TRUE(source.failed) << where;
      if (failAt < XM_FIXED_HEADER_BYTES) {
        EXPECT_EQ(module, nullptr) << where;
        EXPECT_EQ(report.result, XM_LOAD_HEADER_CUT) << where;
        EXPECT_EQ(report.bytesExpected, XM_FIXED_HEADER_BYTES) << where;
      } else {
        ASSERT_NE(module, nullptr) << where;
        EXPECT_EQ(report.result, XM_LOAD_TRUNCATED) << where;
        EXPECT_TRUE(report.truncated) << where;
        EXPECT_EQ(BrokenModulePromise(ModuleOf(module)), nullptr) << where;
      }
      // A short read delivered the bytes before failAt; -1 delivered none of its read.
      EXPECT_LE(report.bytesRead, failAt) << where;
      if (!minusOne) {
        EXPECT_EQ(report.bytesRead, failAt) << where;
      }
      EXPECT_GT(report.bytesRead, 0) << where;
      EXPECT_GT(report.bytesExpected, report.bytesRead) << where;
      XmFreeModule(module);
    }
  }
}

// A header size that puts the patterns past the end of a short file: the song loads empty.
TEST(LoaderTruncation, AHeaderSizePastTheEndLeavesEverythingMissing) {
  XmwSong song = RichSong();
  song.headerSize = 100000;
  std::vector<uint8_t> bytes = WriteXm(song);
  bytes.resize(2000);
  XmLoadInfo report;
  XM_INIT_RECORD(report);
  ModulePtr module = LoadReported(bytes, &report);
  ASSERT_TRUE(module);
  EXPECT_EQ(report.result, XM_LOAD_TRUNCATED);
  EXPECT_EQ(report.bytesRead, 2000);
  EXPECT_EQ(report.bytesExpected, 60 + 100000 + 9);
  EXPECT_EQ(module->patterns[0].rows, 64);
  EXPECT_EQ(BrokenModulePromise(module.get()), nullptr);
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

}  // namespace
