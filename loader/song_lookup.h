// Lookups the replayer makes through the song records.
#ifndef LOADER_SONG_LOOKUP_H
#define LOADER_SONG_LOOKUP_H

#include "xm_records.h"

namespace xm {

// Pattern of order position `order`; null for an order outside the table or a pattern number
// without a pattern slot.
const Pattern* PatternOfOrder(const Module* module, int32_t order);
// The cells of `row` (channelCount of them) in the pattern of order position `order`, or null
// when that pattern has no cell storage or the song has no channels. A row outside the
// pattern reads as an empty row.
const NoteCell* RowCells(const Module* module, int32_t order, int32_t row);
// Instrument of a zero-based index, or emptyInstrument.
Instrument* InstrumentOfIndex(const Module* module, int32_t index);
// Sample of a zero-based note within an instrument, or emptySample.
Sample* SampleOfNote(const Instrument* instrument, int32_t note);

}  // namespace xm

#endif
