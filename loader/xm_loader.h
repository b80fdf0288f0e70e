#ifndef LOADER_XM_LOADER_H
#define LOADER_XM_LOADER_H

#include "loader/stream.h"
#include "xm_records.h"

namespace xm {

// Fills a zero-filled module from an open stream.
bool ParseXm(Module* module, StreamHandle* stream);

}  // namespace xm

#endif
