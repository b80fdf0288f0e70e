// Records that cross the public interface begin with their size as the caller's header
// declared it: the library reads and writes them only as far as that size goes.
#ifndef XM_RECORD_SIZE_H
#define XM_RECORD_SIZE_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace xm {

// True when the caller's record reaches at least past its size field.
template <typename Record>
bool RecordHasFields(const Record* record) {
  return record != nullptr && record->structSize > sizeof(uint32_t);
}

// Copies `found` into the caller's record as far as the caller's size goes, keeping its size.
template <typename Record>
void CopyRecordOut(Record* record, const Record& found) {
  const uint32_t size = record->structSize;
  const size_t bytes = size < sizeof(Record) ? size : sizeof(Record);
  Record copy = found;
  copy.structSize = size;
  std::memcpy(static_cast<void*>(record), &copy, bytes);
}

// The caller's table as this library's record: fields beyond the caller's size are zero.
template <typename Record>
Record CopyRecordIn(const Record* record) {
  Record copy;
  std::memset(static_cast<void*>(&copy), 0, sizeof copy);
  const uint32_t size = record->structSize;
  std::memcpy(static_cast<void*>(&copy), record, size < sizeof(Record) ? size : sizeof(Record));
  copy.structSize = static_cast<uint32_t>(sizeof(Record));
  return copy;
}

}  // namespace xm

#endif
