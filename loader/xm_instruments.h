// The instrument part of an XM file: instrument headers, then each one's samples.
#ifndef LOADER_XM_INSTRUMENTS_H
#define LOADER_XM_INSTRUMENTS_H

#include "loader/xm_read.h"
#include "xm_records.h"

namespace xm {

// Loads the module's `instrumentCount` instruments from the stream's position. Those the file
// ends before are empty. False when an instrument is refused or memory runs out.
bool LoadInstruments(Module* module, XmReader* reader);

}  // namespace xm

#endif
