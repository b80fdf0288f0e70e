// libFuzzer target: loads arbitrary bytes as an XM file through the stream layer, checks what
// every loaded song promises the replayer and the mixer, and frees it. Each input is loaded
// without and with a sample decoder, then once more with its load report checked, and a
// prefix of it (a file cut short) is loaded too.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "loader/xm_limits.h"
#include "tests/support/module_promises.h"
#include "xm_records.h"
#include "xmplayer/xmplayer.h"

using namespace xm;

namespace {

struct MemoryFile {
  const uint8_t* bytes;
  int64_t size;
  int64_t position;
};

void* Open(void* source) { return source; }
void Close(void*) {}
int32_t Read(uint8_t* destination, int32_t count, void* handle) {
  auto* file = static_cast<MemoryFile*>(handle);
  int64_t n = file->size - file->position;
  if (count < n) n = count;
  if (n <= 0) return 0;
  std::memcpy(destination, file->bytes + file->position, static_cast<size_t>(n));
  file->position += n;
  return static_cast<int32_t>(n);
}
void Seek(void* handle, int32_t offset, int32_t whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  int64_t position = whence == 0 ? offset : whence == 1 ? file->position + offset : file->size + offset;
  file->position = position < 0 ? 0 : position > file->size ? file->size : position;
}
int32_t Tell(void* handle) { return static_cast<int32_t>(static_cast<MemoryFile*>(handle)->position); }

// Writes exactly the bytes it is told to; a buffer smaller than promised shows as an overflow.
int32_t FillingDecoder(void* buffer, int32_t byteCount, int32_t, int32_t, int32_t) {
  std::memset(buffer, 0x5A, static_cast<size_t>(byteCount));
  return 0;
}

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

void LoadCheckAndFree(const uint8_t* data, size_t size, XmSampleDecoder decoder) {
  MemoryFile file{data, static_cast<int64_t>(size), 0};
  Module* module = XmLoadModule(&file, decoder);
  if (module) Require(BrokenModulePromise(module) == nullptr);
  XmFreeModule(module);
}

// The load's report agrees with the file, and a file that loads keeps loading when cut
// anywhere past its fixed header (a cut can remove a reason to refuse it, never add one).
void CheckReportAndCut(const uint8_t* data, size_t size) {
  constexpr size_t FIXED_HEADER = static_cast<size_t>(XM_FIXED_HEADER_BYTES);
  const XmStreamCallbacks table = {Open, Close, Read, Seek, Tell};
  MemoryFile file{data, static_cast<int64_t>(size), 0};
  XmLoadInfo info;
  Module* module = XmLoadModuleWith(&table, &file, nullptr, &info);
  const bool loaded = module != nullptr;
  Require(loaded == (info.status == XM_LOAD_WHOLE || info.status == XM_LOAD_TRUNCATED));
  Require(info.truncated == (info.status == XM_LOAD_TRUNCATED));
  if (info.status == XM_LOAD_TRUNCATED || info.status == XM_LOAD_HEADER_CUT) {
    Require(info.bytesRead == static_cast<int64_t>(size) && info.bytesExpected > info.bytesRead);
  }
  if (info.status == XM_LOAD_HEADER_CUT) Require(size < FIXED_HEADER);
  XmFreeModule(module);
  if (!loaded || size <= FIXED_HEADER) return;
  // The last byte chooses where to cut.
  const size_t cut = FIXED_HEADER + (size - FIXED_HEADER) * data[size - 1] / 256;
  MemoryFile prefix{data, static_cast<int64_t>(cut), 0};
  module = XmLoadModuleWith(&table, &prefix, nullptr, &info);
  Require(module != nullptr);
  Require(BrokenModulePromise(module) == nullptr);
  XmFreeModule(module);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  XmSetStreamCallbacks(Open, Close, Read, Seek, Tell);
  LoadCheckAndFree(data, size, nullptr);
  LoadCheckAndFree(data, size, FillingDecoder);
  CheckReportAndCut(data, size);
  return 0;
}
