/*
 * Carries out the reader's stream access. Reads move `position` and `furthestByte` forward. The
 * first short read marks the reader ended, records where it stopped, and raises `expectedEnd` by
 * the missing bytes; after that, ReadUpTo and ReadAvailable return nothing. ReadAvailable grows
 * its heap block only as data arrives.
 */
#include "loader/xm_read.h"

#include <algorithm>
#include <cstring>

#include "platform/system.h"

namespace xm {

namespace {

constexpr uint32_t FIRST_CAPACITY_BYTES = 64 * 1024;
constexpr uint32_t MAX_READ_BYTES = 1024 * 1024;  // keeps every request well inside a signed 32-bit count

// The old block is released even when allocation fails, so a null result leaves the caller nothing
// to free.
uint8_t* Grow(uint8_t* block, uint32_t usedBytes, uint32_t newCapacity) {
  auto* larger = static_cast<uint8_t*>(HeapAllocZeroed(newCapacity));
  if (larger) std::memcpy(larger, block, usedBytes);
  HeapRelease(block);
  return larger;
}

// Moves the reader past `got` of the `requested` bytes. The first short read ends it, and the
// bytes it missed count as expected.
void Advance(XmReader* reader, int64_t requested, int64_t got) {
  if (got > 0) {
    reader->position += got;
    reader->furthestByte = std::max(reader->furthestByte, reader->position);
  }
  // Example: at position 100, asking 10 and getting 4 gives position 104, endedAt 104 and
  // expectedEnd at least 110.
  if (got < requested && !reader->ended) {
    ExpectEnd(reader, reader->position + (requested - got));
    reader->endedAt = reader->position;
    reader->ended = true;
  }
}

}  // namespace

int32_t ReadUpTo(XmReader* reader, void* destination, int32_t byteCount) {
  if (byteCount <= 0 || reader->ended) return 0;
  // Clamping keeps a negative or oversized callback result from moving the position backward or
  // past the request.
  const int32_t got = std::clamp(StreamRead(destination, byteCount, reader->stream), 0, byteCount);
  Advance(reader, byteCount, got);
  return got;
}

bool ReadExact(XmReader* reader, void* destination, int32_t byteCount) {
  return ReadUpTo(reader, destination, byteCount) == byteCount;
}

bool SeekTo(XmReader* reader, int64_t position) {
  // The stream seek takes a 32-bit offset, so larger positions are refused rather than truncated.
  if (position < 0 || position > INT32_MAX) return Refuse(reader, XM_LOAD_OFFSET_TOO_LARGE);
  StreamSeek(reader->stream, static_cast<int32_t>(position), 0);
  reader->position = position;
  return true;
}

void ReadSpareBytes(XmReader* reader, void* destination, int32_t byteCount) {
  const int64_t start = reader->position;
  if (!reader->ended) {
    const int32_t got = std::clamp(StreamRead(destination, byteCount, reader->stream), 0, byteCount);
    if (got > 0) reader->furthestByte = std::max(reader->furthestByte, start + got);
  }
  // Seeking to the field's end keeps the position moving by byteCount even after a short read,
  // without ending the reader.
  StreamSeek(reader->stream, static_cast<int32_t>(start + byteCount), 0);
  reader->position = start + byteCount;
}

void SkipBytes(XmReader* reader, int32_t byteCount) {
  StreamSeek(reader->stream, byteCount, 1);
  reader->position += byteCount;
}

void ExpectEnd(XmReader* reader, int64_t end) { reader->expectedEnd = std::max(reader->expectedEnd, end); }

bool Refuse(XmReader* reader, XmResult why) {
  reader->refusal = why;
  return false;
}

bool ReadAvailable(XmReader* reader, uint32_t wanted, uint8_t** block, uint32_t* bytesRead) {
  *block = nullptr;
  *bytesRead = 0;
  if (wanted == 0 || reader->ended) return true;
  uint32_t capacity = std::min(wanted, FIRST_CAPACITY_BYTES);
  auto* bytes = static_cast<uint8_t*>(HeapAllocZeroed(capacity));
  if (!bytes) return false;
  uint32_t filled = 0;
  for (;;) {
    if (filled == capacity) {
      if (capacity == wanted) break;
      // Example: wanting 200000 gives capacities 65536, 131072, then 200000 once doubling would
      // pass it.
      capacity = capacity > wanted / 2 ? wanted : capacity * 2;
      bytes = Grow(bytes, filled, capacity);
      if (!bytes) return false;
    }
    const int32_t request = static_cast<int32_t>(std::min(capacity - filled, MAX_READ_BYTES));
    const int32_t result = StreamRead(bytes + filled, request, reader->stream);
    if (result > 0) filled += static_cast<uint32_t>(std::min(result, request));
    // A short or failed read stops the loop, and Advance then ends the reader with the shortfall.
    if (result != request) break;  // the stream has ended
  }
  Advance(reader, wanted, filled);
  *block = bytes;
  *bytesRead = filled;
  return true;
}

}  // namespace xm
