/*
 * Passes a file without the XM magic text to ParseMod when its header is full length and ends with
 * a MOD signature; any other file is refused.
 */
#include "loader/other_formats.h"

#include "loader/mod_loader.h"

namespace xm {

bool ParseOtherFormat(Module* module, XmReader* reader, uint8_t* header, int32_t got) {
  if (got < MOD_HEADER_BYTES || ModChannelsOfSignature(header + MOD_HEADER_BYTES - 4) == 0) {
    return Refuse(reader, XM_LOAD_NOT_XM);
  }
  return ParseMod(module, reader, header);
}

}  // namespace xm
