#include "loader/song_lookup.h"

namespace xm {

Sample emptySample;
Instrument emptyInstrument;

Pattern* PatternOfOrder(const Module* module, int32_t order) {
  return &module->patterns[module->orderTable[order]];
}

const NoteCell* CellOfRow(const Module* module, const Pattern* pattern, int32_t row, int32_t channel) {
  if (!pattern->cells || row < 0 || row >= pattern->rows || channel < 0 || channel >= module->channelCount)
    return nullptr;
  return &pattern->cells[row * module->channelCount + channel];
}

Instrument* InstrumentOfIndex(const Module* module, int32_t index) {
  if (index < 0 || index >= module->instrumentCount) return &emptyInstrument;
  return &module->instruments[index];
}

Sample* SampleOfNote(const Instrument* instrument, int32_t note) {
  if (instrument == &emptyInstrument || note < 0 || note >= 96) return &emptySample;
  uint8_t slot = instrument->sampleMap[note];
  if (slot >= MAX_SAMPLES_PER_INSTRUMENT) return &emptySample;
  Sample* sample = instrument->samples[slot];
  return sample ? sample : &emptySample;
}

}  // namespace xm
