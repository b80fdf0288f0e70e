// Lookups the replayer makes through the song records.
#ifndef LOADER_SONG_LOOKUP_H
#define LOADER_SONG_LOOKUP_H

#include "xm_records.h"

namespace xm {

// Pattern of order position `order`.
Pattern* PatternOfOrder(const Module* module, int32_t order);
// Cell of row `row` and channel `channel` of a pattern; null when the pattern has no cell
// storage or the row or channel lies outside it (such a row plays as an empty one).
const NoteCell* CellOfRow(const Module* module, const Pattern* pattern, int32_t row, int32_t channel);
// Instrument of a zero-based index, or emptyInstrument.
Instrument* InstrumentOfIndex(const Module* module, int32_t index);
// Sample of a zero-based note within an instrument, or emptySample.
Sample* SampleOfNote(const Instrument* instrument, int32_t note);

}  // namespace xm

#endif
