// The instrument part of an XM file: instrument headers, then each one's samples.
#ifndef LOADER_XM_INSTRUMENTS_H
#define LOADER_XM_INSTRUMENTS_H

#include "loader/stream.h"
#include "xm_records.h"

namespace xm {

// Loads the module's `instrumentCount` instruments from the stream's position.
bool LoadInstruments(Module* module, StreamHandle* stream);

}  // namespace xm

#endif
