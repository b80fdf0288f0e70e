#include "tests/support/memory_song.h"

#include <fstream>
#include <iterator>

#include "loader/memory_stream.h"

using namespace xm;

namespace {

// The library's memory stream, opened afresh on every load: the source is the vector, and
// each open gets a position of its own.
void* Open(void* source) {
  if (!source) return nullptr;
  const auto* bytes = static_cast<const std::vector<uint8_t>*>(source);
  return new MemorySource{bytes->data(), static_cast<int32_t>(bytes->size()), 0};
}
void Close(void* handle) { delete static_cast<MemorySource*>(handle); }

}  // namespace

void InstallMemoryStreamCallbacks() {
  const StreamCallbacks* memory = MemoryStreamCallbacks();
  XmSetStreamCallbacks(Open, Close, memory->read, memory->seek, memory->tell);
}

Module* LoadXmBytes(const std::vector<uint8_t>& bytes, XmSampleDecoder decoder) {
  InstallMemoryStreamCallbacks();
  return ModuleOf(XmLoadModule(const_cast<std::vector<uint8_t>*>(&bytes), decoder));
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
