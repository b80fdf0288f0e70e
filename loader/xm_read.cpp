#include "loader/xm_read.h"

#include <algorithm>
#include <cstring>

#include "platform/system.h"

namespace xm {

bool ReadExact(StreamHandle* stream, void* destination, int32_t byteCount) {
  return StreamRead(destination, byteCount, stream) == byteCount;
}

bool ReadByte(StreamHandle* stream, uint8_t* value) { return ReadExact(stream, value, 1); }

bool SeekTo(StreamHandle* stream, int64_t position) {
  if (position < 0 || position > INT32_MAX) return false;
  StreamSeek(stream, static_cast<int32_t>(position), 0);
  return true;
}

namespace {

constexpr uint32_t FIRST_CAPACITY_BYTES = 64 * 1024;
constexpr uint32_t MAX_READ_BYTES = 1024 * 1024;  // keeps every request well inside a signed 32-bit count

uint8_t* Grow(uint8_t* block, uint32_t usedBytes, uint32_t newCapacity) {
  auto* larger = static_cast<uint8_t*>(HeapAllocZeroed(newCapacity));
  if (larger) std::memcpy(larger, block, usedBytes);
  HeapRelease(block);
  return larger;
}

}  // namespace

bool ReadAvailable(StreamHandle* stream, uint32_t wanted, uint8_t** block, uint32_t* bytesRead) {
  *block = nullptr;
  *bytesRead = 0;
  if (wanted == 0) return true;
  uint32_t capacity = std::min(wanted, FIRST_CAPACITY_BYTES);
  auto* bytes = static_cast<uint8_t*>(HeapAllocZeroed(capacity));
  if (!bytes) return false;
  uint32_t filled = 0;
  for (;;) {
    if (filled == capacity) {
      if (capacity == wanted) break;
      capacity = capacity > wanted / 2 ? wanted : capacity * 2;
      bytes = Grow(bytes, filled, capacity);
      if (!bytes) return false;
    }
    const int32_t request = static_cast<int32_t>(std::min(capacity - filled, MAX_READ_BYTES));
    const int32_t result = StreamRead(bytes + filled, request, stream);
    if (result > 0) filled += static_cast<uint32_t>(std::min(result, request));
    if (result != request) break;  // the stream has ended
  }
  *block = bytes;
  *bytesRead = filled;
  return true;
}

}  // namespace xm
