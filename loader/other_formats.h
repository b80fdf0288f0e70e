// Files that do not begin with the XM magic text.
#ifndef LOADER_OTHER_FORMATS_H
#define LOADER_OTHER_FORMATS_H

#include <cstdint>

#include "loader/xm_read.h"
#include "xm_records.h"

namespace xm {

// Loads a file whose first bytes are not the magic text; `header` holds the first `got` of
// them, up to MOD_HEADER_BYTES: a MOD file, recognised by the signature that ends its header of fixed size.
// Anything else is refused as no XM file. The program, whose song is XM, links
// loader/xm_files_only.cpp instead, which refuses them all.
bool ParseOtherFormat(Module* module, XmReader* reader, uint8_t* header, int32_t got);

}  // namespace xm

#endif
