// Reading an XM file through the stream: whole fields or nothing, numbers little-endian, and
// what one load has learnt about where the file ends.
#ifndef LOADER_XM_READ_H
#define LOADER_XM_READ_H

#include <cstdint>

#include "loader/stream.h"

namespace xm {

inline uint16_t Le16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }
inline uint32_t Le32(const uint8_t* bytes) {
  return static_cast<uint32_t>(Le16(bytes)) | static_cast<uint32_t>(Le16(bytes + 2)) << 16;
}

// One load's reading state. `position` follows the loader's own reads and seeks, so it says
// where a read was meant to start even after a seek past the end of the file.
struct XmReader {
  StreamHandle* stream;
  int64_t position;
  int64_t furthestByte;  // the end of the furthest byte a read delivered
  int64_t expectedEnd;   // the furthest end the structures read so far announce (see README.md)
  bool ended;            // a read came short: the file holds nothing further
  int64_t endedAt;       // where the read that came short stopped (once `ended`)
  XmResult refusal;      // why the load stopped, when a function below returns false for it
};

// True when the stream delivered every byte asked for; the read callback returns the bytes it
// copied. A short read ends the reader: no later read reaches the stream.
bool ReadExact(XmReader* reader, void* destination, int32_t byteCount);
inline bool ReadByte(XmReader* reader, uint8_t* value) { return ReadExact(reader, value, 1); }
// Reads up to `byteCount` bytes and returns how many came (the reader ends when fewer did).
int32_t ReadUpTo(XmReader* reader, void* destination, int32_t byteCount);

// Absolute seek; false (refusal XM_LOAD_OFFSET_TOO_LARGE) when no stream offset names the position.
bool SeekTo(XmReader* reader, int64_t position);
// Reads bytes the song can do without (a name) as a skip would pass over them: what the file
// holds of them is kept, the rest stays as it was, and a file that ends among them has not
// ended early for it.
void ReadSpareBytes(XmReader* reader, void* destination, int32_t byteCount);
// Relative seek forward over bytes the loader does not read.
void SkipBytes(XmReader* reader, int32_t byteCount);

// Notes that the structure just read says the file reaches at least `end`.
void ExpectEnd(XmReader* reader, int64_t end);
// Records why the load is refused; returns false for the caller to pass on.
bool Refuse(XmReader* reader, XmResult why);

// Reads up to `wanted` bytes into a zero-filled heap block that grows only as bytes arrive, so a
// declared size never turns into more memory than the file can fill. `*bytesRead` says how many
// came (fewer when the stream ends early; the reader then ends). False only when memory runs out;
// `*block` is then null.
bool ReadAvailable(XmReader* reader, uint32_t wanted, uint8_t** block, uint32_t* bytesRead);

}  // namespace xm

#endif
