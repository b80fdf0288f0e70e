#include "tests/support/memory_song.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

using namespace xm;

namespace {

struct Cursor {
  const std::vector<uint8_t>* bytes;
  int64_t position;
};

void* Open(void* source) {
  if (!source) return nullptr;
  return new Cursor{static_cast<const std::vector<uint8_t>*>(source), 0};
}
void Close(void* handle) { delete static_cast<Cursor*>(handle); }
int32_t Read(uint8_t* destination, int32_t count, void* handle) {
  auto* cursor = static_cast<Cursor*>(handle);
  int64_t size = static_cast<int64_t>(cursor->bytes->size());
  int64_t n = std::max<int64_t>(0, std::min<int64_t>(count, size - cursor->position));
  if (n > 0) std::memcpy(destination, cursor->bytes->data() + cursor->position, static_cast<size_t>(n));
  cursor->position += n;
  return static_cast<int32_t>(n);
}
void Seek(void* handle, int32_t offset, int32_t whence) {
  auto* cursor = static_cast<Cursor*>(handle);
  int64_t size = static_cast<int64_t>(cursor->bytes->size());
  int64_t position = whence == 0 ? offset : whence == 1 ? cursor->position + offset : size + offset;
  cursor->position = std::clamp<int64_t>(position, 0, size);
}
int32_t Tell(void* handle) { return static_cast<int32_t>(static_cast<Cursor*>(handle)->position); }

}  // namespace

void InstallMemoryStreamCallbacks() { XmSetStreamCallbacks(Open, Close, Read, Seek, Tell); }

Module* LoadXmBytes(const std::vector<uint8_t>& bytes, XmSampleDecoder decoder) {
  InstallMemoryStreamCallbacks();
  return XmLoadModule(const_cast<std::vector<uint8_t>*>(&bytes), decoder);
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
