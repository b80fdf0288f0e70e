#ifndef LOADER_XM_LOADER_H
#define LOADER_XM_LOADER_H

#include "loader/stream.h"
#include "xm_records.h"

namespace xm {

// Fills a zero-filled module from an open stream.
bool ParseXm(Module* module, StreamHandle* stream);

// XmLoadModule through the table `callbacks`; `info` may be null.
Module* LoadModule(const StreamCallbacks* callbacks, void* source, XmSampleDecoder decoder, XmLoadInfo* info);

// Releases a module that no player plays, with everything it owns.
void FreeModule(Module* module);

}  // namespace xm

#endif
