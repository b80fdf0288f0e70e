// Lookups the replayer makes through the song records.
#ifndef LOADER_SONG_LOOKUP_H
#define LOADER_SONG_LOOKUP_H

#include "xm_records.h"

// Pattern of order position `order`.
Pattern* PatternOfOrder(const Module* module, int32_t order);
// Instrument of a zero-based index, or emptyInstrument.
Instrument* InstrumentOfIndex(const Module* module, int32_t index);
// Sample of a zero-based note within an instrument, or emptySample.
Sample* SampleOfNote(const Instrument* instrument, int32_t note);

#endif
