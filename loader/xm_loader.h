#ifndef LOADER_XM_LOADER_H
#define LOADER_XM_LOADER_H

#include "loader/stream.h"
#include "xm_records.h"

// Fills a zero-filled module from an open stream.
bool ParseXm(Module* module, StreamHandle* stream);

#endif
