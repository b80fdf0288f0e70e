// MOD files (4-channel "M.K." songs and their many-channel kin) loaded into the same records
// as an XM song.
#ifndef LOADER_MOD_LOADER_H
#define LOADER_MOD_LOADER_H

#include <cstdint>

#include "loader/xm_read.h"
#include "xm_records.h"

namespace xm {

// The header of a MOD file runs from its first byte to the signature at its end.
constexpr int32_t MOD_HEADER_BYTES = 1084;

// The channel count that the 4-byte signature at offset 1080 names, or 0 when the bytes are
// no MOD signature; more than the replayer's channels is returned as it stands.
int32_t ModChannelsOfSignature(const uint8_t signature[4]);

// Fills a zero-filled module from a MOD file whose first MOD_HEADER_BYTES bytes are `header`,
// with the stream right after them. False when the file is refused or memory runs out, as for
// an XM file.
bool ParseMod(Module* module, XmReader* reader, const uint8_t* header);

}  // namespace xm

#endif
