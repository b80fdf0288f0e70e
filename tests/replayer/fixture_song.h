// Songs built in memory for replayer tests, played tick by tick through PlayerTick.
#ifndef TESTS_REPLAYER_FIXTURE_SONG_H
#define TESTS_REPLAYER_FIXTURE_SONG_H

#include <cstdint>
#include <memory>
#include <vector>

#include "xm_records.h"

using namespace xm;

struct FixtureSong {
  Module module;
  std::vector<Pattern> patterns;
  std::vector<std::vector<NoteCell>> cells;
  std::vector<Instrument> instruments;
  std::vector<std::unique_ptr<Sample>> samples;
  std::vector<std::vector<int16_t>> sampleData;
};

struct FixtureSample {
  uint32_t length = 1000;
  uint32_t loopStart = 0;
  uint32_t loopLength = 0;  // 0: no loop
  uint8_t loopType = LOOP_NONE;
  uint8_t volume = 64;
  int8_t finetune = 0;
  int32_t panning = 128;
  int8_t relativeNote = 0;
};

// One pattern per entry of `patternRows`; the order table plays `orders`.
std::unique_ptr<FixtureSong> NewSong(int16_t channels, const std::vector<int32_t>& patternRows,
                                     const std::vector<uint8_t>& orders, bool linear = true, int16_t speed = 6,
                                     int16_t bpm = 125);
// Appends an instrument with one sample mapped to every note; returns its one-based number.
uint8_t AddInstrument(FixtureSong* song, const FixtureSample& settings = FixtureSample());
Instrument& InstrumentOf(FixtureSong* song, uint8_t number);
Sample& SampleOf(FixtureSong* song, uint8_t number);
NoteCell& CellAt(FixtureSong* song, int32_t pattern, int32_t row, int32_t channel);
void SetCell(FixtureSong* song, int32_t pattern, int32_t row, int32_t channel, uint8_t note, uint8_t instrument,
             uint8_t volume = 0, uint8_t effect = 0, uint8_t param = 0);

// The start sequence of the engine at 44,100 Hz: voices, play state, channels.
void StartSong(FixtureSong* song);
void PlayTicks(FixtureSong* song, int32_t ticks);

#endif
