#ifndef LOADER_XM_LOADER_H
#define LOADER_XM_LOADER_H

#include "loader/xm_read.h"
#include "xm_records.h"

namespace xm {

// Fills a zero-filled module from an open stream: an XM file, or a MOD file known by the
// signature at the end of its header (the song's tick handler is its player's to set). False
// when the file is refused or memory runs out (`reader->refusal` says which; none set means
// memory); a file that ends early loads.
bool ParseXm(Module* module, XmReader* reader);

// XmLoadModule through the table `callbacks`; `info` (a whole record of this library's size) may be null.
Module* LoadModule(const StreamCallbacks* callbacks, void* source, XmSampleDecoder decoder, XmLoadInfo* info);

// Releases a module that no player plays, with everything it owns.
void FreeModule(Module* module);

}  // namespace xm

#endif
