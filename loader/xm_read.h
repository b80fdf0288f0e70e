// Reading an XM file through the stream: whole fields or nothing, numbers little-endian.
#ifndef LOADER_XM_READ_H
#define LOADER_XM_READ_H

#include <cstdint>

#include "loader/stream.h"

namespace xm {

inline uint16_t Le16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }
inline uint32_t Le32(const uint8_t* bytes) {
  return static_cast<uint32_t>(Le16(bytes)) | static_cast<uint32_t>(Le16(bytes + 2)) << 16;
}

// True when the stream delivered every byte asked for; the read callback returns the bytes it copied.
bool ReadExact(StreamHandle* stream, void* destination, int32_t byteCount);
bool ReadByte(StreamHandle* stream, uint8_t* value);

// Absolute seek; false when the position is one no stream offset can name.
bool SeekTo(StreamHandle* stream, int64_t position);

// Reads up to `wanted` bytes into a zero-filled heap block that grows only as bytes arrive, so a
// declared size never turns into more memory than the file can fill. `*bytesRead` says how many
// came (fewer when the stream ends early). False only when memory runs out; `*block` is then null.
bool ReadAvailable(StreamHandle* stream, uint32_t wanted, uint8_t** block, uint32_t* bytesRead);

}  // namespace xm

#endif
