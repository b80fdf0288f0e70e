// The pattern part of an XM file: stored patterns, their packed cells, and filler patterns.
#ifndef LOADER_XM_PATTERNS_H
#define LOADER_XM_PATTERNS_H

#include <cstdint>

#include "loader/xm_read.h"
#include "xm_records.h"

namespace xm {

// Reads one packed cell (note 97 becomes key-off 255, instruments above 128 become 0). False
// when the file ends inside it.
bool UnpackCell(XmReader* reader, NoteCell* cell);

// Builds `patterns` from the `storedCount` patterns at the stream's position and the order
// table; the stream is left where the last pattern ends. False only when memory runs out.
bool LoadPatterns(Module* module, XmReader* reader, uint32_t storedCount);

}  // namespace xm

#endif
