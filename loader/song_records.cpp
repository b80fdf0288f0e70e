/*
 * Turns an order, row, instrument index or note into song records. For instruments and samples,
 * out-of-range input falls back to the shared zero-filled emptyInstrument and emptySample rather
 * than null.
 */
#include "loader/song_lookup.h"

#include "loader/xm_limits.h"

namespace xm {

Sample emptySample;
Instrument emptyInstrument;

namespace {

// Orders are checked against the table's 256 entries, not songLength.
constexpr int ORDER_SLOTS = 256;

// An empty row wide enough for every channel the replayer reads.
const NoteCell emptyRow[XM_MAX_CHANNELS] = {};

}  // namespace

const Pattern* PatternOfOrder(const Module* module, int32_t order) {
  if (order < 0 || order >= ORDER_SLOTS || module->patterns == nullptr) return nullptr;
  int32_t number = module->orderTable[order];
  // A pattern number past the kept slots gives null.
  if (number >= module->patternSlots) return nullptr;
  return &module->patterns[number];
}

const NoteCell* RowCells(const Module* module, int32_t order, int32_t row) {
  const Pattern* pattern = PatternOfOrder(module, order);
  if (pattern == nullptr || pattern->cells == nullptr || module->channelCount <= 0) return nullptr;
  // emptyRow is XM_MAX_CHANNELS wide, and the loader refuses songs with more channels, so it fits
  // any loaded song.
  if (row < 0 || row >= pattern->rows) return emptyRow;
  return &pattern->cells[static_cast<int64_t>(row) * module->channelCount];
}

Instrument* InstrumentOfIndex(const Module* module, int32_t index) {
  if (index < 0 || index >= module->instrumentCount) return &emptyInstrument;
  return &module->instruments[index];
}

Sample* SampleOfNote(const Instrument* instrument, int32_t note) {
  // Notes 0..95 index the 96-entry sample map; the empty instrument returns before its map is
  // read.
  if (instrument == &emptyInstrument || note < 0 || note >= 96) return &emptySample;
  uint8_t slot = instrument->sampleMap[note];
  // A map entry at or past MAX_SAMPLES_PER_INSTRUMENT selects no sample.
  if (slot >= MAX_SAMPLES_PER_INSTRUMENT) return &emptySample;
  Sample* sample = instrument->samples[slot];
  return sample ? sample : &emptySample;
}

}  // namespace xm
