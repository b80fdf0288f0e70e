/*
 * Builds in-memory songs for the replayer tests. A `FixtureSong` owns the cells, patterns,
 * instruments, samples and sample data, and its `Module` holds raw pointers and counts into those
 * vectors, so `SyncPointers` runs after every change to them. Instrument numbers are 1-based:
 * `AddInstrument` returns the new count, and `InstrumentOf` and `SampleOf` subtract one.
 * `StartSong` sets 44100 Hz on the shared `testContext` before starting the replay, and
 * `PlayTicks` then drives `PlayerTick` directly.
 */
#include "tests/support/test_context.h"
#include "tests/replayer/fixture_song.h"

#include <cstring>

#include "mixer/voice.h"
#include "replayer/channel.h"
#include "replayer/sequencer.h"

using namespace xm;

namespace {

// Refreshes the `Module`'s pointers and counts from the vectors, whose storage may have moved when
// they grew.
void SyncPointers(FixtureSong* song) {
  song->module.patterns = song->patterns.data();
  song->module.instruments = song->instruments.data();
  song->module.instrumentCount = static_cast<int16_t>(song->instruments.size());
  song->module.patternSlots = static_cast<int32_t>(song->patterns.size());
}

}  // namespace

std::unique_ptr<FixtureSong> NewSong(int16_t channels, const std::vector<int32_t>& patternRows,
                                     const std::vector<uint8_t>& orders, bool linear, int16_t speed, int16_t bpm) {
  auto song = std::make_unique<FixtureSong>();
  std::memset(&song->module, 0, sizeof(Module));
  song->instruments.reserve(128);
  for (int32_t rows : patternRows) {
    // Each pattern's cells are laid out row by row, with `channels` cells per row. Every cell
    // starts as an empty `NoteCell`.
    song->cells.emplace_back(static_cast<size_t>(rows) * channels, NoteCell{});
    song->patterns.push_back(Pattern{rows, nullptr});
  }
  // The cell pointers are set in a second pass, once both vectors hold all their elements.
  for (size_t i = 0; i < song->patterns.size(); ++i) song->patterns[i].cells = song->cells[i].data();
  Module& m = song->module;
  m.songLength = static_cast<int16_t>(orders.size());
  for (size_t i = 0; i < orders.size(); ++i) m.orderTable[i] = orders[i];
  m.channelCount = channels;
  // Bit 1 selects linear periods. The Amiga tests pass `linear` = false.
  m.songFlags = linear ? 1 : 0;
  m.defaultSpeed = speed;
  m.defaultBpm = bpm;
  // A global volume of 64 lets channel volume 64 reach a voice volume of 128 in the tests.
  m.initialGlobalVolume = 64;
  m.tickHandler = PlayerTick;
  SyncPointers(song.get());
  return song;
}

uint8_t AddInstrument(FixtureSong* song, const FixtureSample& settings) {
  auto sample = std::make_unique<Sample>();
  std::memset(sample.get(), 0, sizeof(Sample));
  // Each sample buffer holds `SAMPLE_SPARE_VALUES` extra values past the length, all filled with
  // 1000. A length of 0 leaves `data` null.
  song->sampleData.emplace_back(settings.length + SAMPLE_SPARE_VALUES, int16_t{1000});
  sample->data = settings.length ? song->sampleData.back().data() : nullptr;
  sample->length = settings.length;
  sample->loopType = settings.loopType;
  // Without a loop, the loop starts at 0 and covers the whole length.
  sample->loopStart = settings.loopType == LOOP_NONE ? 0 : settings.loopStart;
  sample->loopLength = settings.loopType == LOOP_NONE ? settings.length : settings.loopLength;
  sample->volume = settings.volume;
  sample->finetune = settings.finetune;
  sample->panning = settings.panning;
  sample->bits = 16;
  sample->relativeNote = settings.relativeNote;

  Instrument instrument;
  std::memset(&instrument, 0, sizeof(Instrument));
  instrument.sampleCount = 1;
  instrument.samples[0] = sample.get();
  // Every slot after the first points to `emptySample`.
  for (int i = 1; i < MAX_SAMPLES_PER_INSTRUMENT; ++i) instrument.samples[i] = &emptySample;
  song->samples.push_back(std::move(sample));
  song->instruments.push_back(instrument);
  SyncPointers(song);
  return static_cast<uint8_t>(song->instruments.size());
}

Instrument& InstrumentOf(FixtureSong* song, uint8_t number) { return song->instruments[number - 1]; }

Sample& SampleOf(FixtureSong* song, uint8_t number) { return *song->instruments[number - 1].samples[0]; }

NoteCell& CellAt(FixtureSong* song, int32_t pattern, int32_t row, int32_t channel) {
  // Row-major index: for example, row 3, channel 1 of a 2-channel pattern is cell 3 × 2 + 1 = 7.
  return song->cells[pattern][static_cast<size_t>(row) * song->module.channelCount + channel];
}

void SetCell(FixtureSong* song, int32_t pattern, int32_t row, int32_t channel, uint8_t note, uint8_t instrument,
             uint8_t volume, uint8_t effect, uint8_t param) {
  CellAt(song, pattern, row, channel) = NoteCell{note, instrument, volume, effect, param};
}

void StartSong(FixtureSong* song) {
  // The rate is set before `StartReplay`, so steps match `StepFracOf`, which also uses 44100.
  SetReplayRate(&testContext, 44100);
  StartReplay(&testContext, &song->module, 0);
}

void PlayTicks(FixtureSong* song, int32_t ticks) {
  for (int32_t i = 0; i < ticks; ++i) PlayerTick(&song->module);
}
