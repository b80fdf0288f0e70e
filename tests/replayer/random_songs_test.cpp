// Random cells and odd instruments: the replayer stays inside its tables and keeps its
// invariants. Seed from XM_TEST_SEED, printed on failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "tests/support/test_context.h"
#include "replayer/channel.h"
#include "replayer/sequencer.h"
#include "tests/replayer/fixture_song.h"

using namespace xm;

namespace {

// A decimal XM_TEST_SEED replays a failing run; without it each run draws a fresh seed from
// random_device.
uint32_t TestSeed() {
  const char* text = std::getenv("XM_TEST_SEED");
  return text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : std::random_device{}();
}

// Point counts, sustain and loop indices are drawn independently of each other and of the envelope
// points, so they can contradict one another. Volume x positions are i × (0..7), so neighbouring
// points can fall out of order.
void RandomInstrument(Instrument* ins, std::mt19937* rng) {
  auto byte = [&] { return static_cast<uint8_t>((*rng)() & 0xFF); };
  // Sample map entries reach 19, although each instrument added here gets one sample from a single
  // FixtureSample.
  for (int i = 0; i < 96; ++i) ins->sampleMap[i] = byte() % 20;
  for (int i = 0; i < ENVELOPE_STORED_POINTS; ++i) {
    ins->volumeEnvelope[i] = {static_cast<uint16_t>(i * (byte() % 8)), static_cast<uint16_t>(byte() % 80)};
    ins->panningEnvelope[i] = {static_cast<uint16_t>(i * 3), static_cast<uint16_t>(byte() % 70)};
  }
  ins->volumePointCount = byte();
  ins->panningPointCount = byte() % 14;
  ins->volumeSustain = byte() % 16;
  ins->volumeLoopStart = byte();
  ins->volumeLoopEnd = byte() % 14;
  ins->panningSustain = byte();
  ins->panningLoopStart = byte() % 14;
  ins->panningLoopEnd = byte() % 14;
  ins->volumeType = byte() & 7;
  ins->panningType = byte() & 7;
  ins->autoVibratoType = byte();
  ins->autoVibratoSweep = byte();
  ins->autoVibratoDepth = byte() % 16;
  ins->autoVibratoRate = byte();
  ins->fadeout = static_cast<uint16_t>((*rng)());
}

TEST(RandomSongs, StayInsideTheirTablesAndKeepInvariants) {
  uint32_t seed = TestSeed();
  SCOPED_TRACE("XM_TEST_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);
  for (int songIndex = 0; songIndex < 20; ++songIndex) {
    int16_t channels = static_cast<int16_t>(1 + rng() % 6);
    // Three patterns: 1 to 64 rows, 1 to 8 rows, and 64 rows.
    std::vector<int32_t> rows = {static_cast<int32_t>(1 + rng() % 64), static_cast<int32_t>(1 + rng() % 8), 64};
    std::vector<uint8_t> orders;
    // Order entries run 0 to 3, so some can name a pattern index past the three built. The restart
    // position (0 to 9) can also fall past the song.
    for (uint32_t i = 0, n = 1 + rng() % 6; i < n; ++i) orders.push_back(static_cast<uint8_t>(rng() % 4));
    // Arguments after the orders: linear periods or not, speed 0 to 7 (0 included), and tempo 32
    // to 255.
    auto song = NewSong(channels, rows, orders, rng() % 2 == 0, static_cast<int16_t>(rng() % 8),
                        static_cast<int16_t>(32 + rng() % 224));
    song->module.restartPosition = static_cast<int16_t>(rng() % 10);
    for (int i = 0; i < 3; ++i) {
      FixtureSample settings;
      settings.length = 1 + rng() % 3000;
      // loopType is 1, 2 or 4, a single bit each time. loopStart is below length and loopLength
      // fits in what remains, so every loop lies inside its sample.
      settings.loopType = static_cast<uint8_t>(1 << (rng() % 3));
      settings.loopStart = rng() % settings.length;
      settings.loopLength = 1 + rng() % (settings.length - settings.loopStart);
      settings.finetune = static_cast<int8_t>(rng());
      settings.relativeNote = static_cast<int8_t>(rng());
      settings.volume = static_cast<uint8_t>(rng() % 65);
      settings.panning = static_cast<int32_t>(rng() % 256);
      uint8_t number = AddInstrument(song.get(), settings);
      RandomInstrument(&InstrumentOf(song.get(), number), &rng);
    }
    // Bits of r decide which columns get a value. Notes are any byte, instruments 0 to 5 (only
    // three exist) and effects 0 to 35. param is always random, even with no effect.
    for (auto& pattern : song->cells) {
      for (NoteCell& cell : pattern) {
        uint32_t r = rng();
        cell.note = (r & 1) ? static_cast<uint8_t>(rng()) : 0;
        cell.instrument = (r & 2) ? static_cast<uint8_t>(rng() % 6) : 0;
        cell.volume = (r & 4) ? static_cast<uint8_t>(rng()) : 0;
        cell.effect = (r & 8) ? static_cast<uint8_t>(rng() % 36) : 0;
        cell.param = static_cast<uint8_t>(rng());
      }
    }
    StartSong(song.get());
    const Module& m = song->module;
    // After every one of the 3000 ticks, the position, the tick length and each played channel
    // must stay in range.
    for (int tick = 0; tick < 3000; ++tick) {
      PlayerTick(&song->module);
      ASSERT_GE(m.order, 0);
      ASSERT_LT(m.order, m.songLength);
      ASSERT_GE(m.samplesPerTick, 1);
      for (int c = 0; c < channels; ++c) {
        const Voice* voice = channelTable[c].voice;
        // A channel's voice must be either its own slot or the one 32 above it in voiceTable.
        ASSERT_TRUE(voice == &voiceTable[c] || voice == &voiceTable[c + 32]);
        // A stepInt of 256 or more would step past the range FrequencyToStep caps.
        ASSERT_LT(voice->stepInt, 256u);
        ASSERT_GE(voice->panning, 0);
        ASSERT_LE(voice->panning, 255);
        ASSERT_LT(channelTable[c].note, 96);
      }
      // The shared empty sample must keep no data and zero finetune, however the random cells used
      // it.
      ASSERT_EQ(emptySample.data, nullptr);
      ASSERT_EQ(emptySample.finetune, 0);
    }
  }
}

}  // namespace
