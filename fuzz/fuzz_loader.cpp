// libFuzzer target: loads arbitrary bytes as an XM file through the stream layer, checks what
// every loaded song promises the replayer and the mixer, and frees it. Each input is loaded
// without and with a sample decoder, then once more with its load report checked, and a
// prefix of it (a file cut short) is loaded too.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "loader/memory_stream.h"
#include "loader/xm_limits.h"
#include "tests/support/module_promises.h"
#include "xm_records.h"
#include "xmplayer/xmplayer.h"

using namespace xm;

namespace {

// The library's memory stream over the input (at most a few megabytes: int32_t sizes).
MemorySource SourceOf(const uint8_t* data, size_t size) {
  return MemorySource{data, static_cast<int32_t>(size), 0};
}

// Writes exactly the bytes it is told to; a buffer smaller than promised shows as an overflow.
int32_t FillingDecoder(void* buffer, int32_t byteCount, int32_t, int32_t, int32_t) {
  std::memset(buffer, 0x5A, static_cast<size_t>(byteCount));
  return 0;
}

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

void LoadCheckAndFree(const uint8_t* data, size_t size, XmSampleDecoder decoder) {
  MemorySource file = SourceOf(data, size);
  XmModule* module = XmLoadModule(&file, decoder);
  if (module) Require(BrokenModulePromise(ModuleOf(module)) == nullptr);
  XmFreeModule(module);
}

// The load's report agrees with the file, and a file that loads keeps loading when cut
// anywhere past its fixed header, or past the 1,084-byte header of a MOD file (a cut can
// remove a reason to refuse it, never add one).
void CheckReportAndCut(const uint8_t* data, size_t size) {
  constexpr size_t FIXED_HEADER = static_cast<size_t>(XM_FIXED_HEADER_BYTES);
  const XmStreamCallbacks* table = MemoryStreamCallbacks();
  MemorySource file = SourceOf(data, size);
  XmLoadInfo info;
  XM_INIT_RECORD(info);
  XmModule* module = XmLoadModuleWith(table, &file, nullptr, &info);
  const bool loaded = module != nullptr;
  const size_t header = loaded && ModuleOf(module)->fileFormat == FILE_FORMAT_MOD ? size_t{1084} : FIXED_HEADER;
  Require(loaded == (info.result == XM_OK || info.result == XM_LOAD_TRUNCATED));
  Require(info.truncated == (info.result == XM_LOAD_TRUNCATED));
  if (info.result == XM_LOAD_TRUNCATED || info.result == XM_LOAD_HEADER_CUT) {
    Require(info.bytesRead == static_cast<int64_t>(size) && info.bytesExpected > info.bytesRead);
  }
  if (info.result == XM_LOAD_HEADER_CUT) Require(size < FIXED_HEADER);
  XmFreeModule(module);
  if (!loaded || size <= header) return;
  // The last byte chooses where to cut.
  const size_t cut = header + (size - header) * data[size - 1] / 256;
  MemorySource prefix = SourceOf(data, cut);
  module = XmLoadModuleWith(table, &prefix, nullptr, &info);
  Require(module != nullptr);
  Require(BrokenModulePromise(ModuleOf(module)) == nullptr);
  XmFreeModule(module);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const XmStreamCallbacks* memory = MemoryStreamCallbacks();
  XmSetStreamCallbacks(memory->open, memory->close, memory->read, memory->seek, memory->tell);
  LoadCheckAndFree(data, size, nullptr);
  LoadCheckAndFree(data, size, FillingDecoder);
  CheckReportAndCut(data, size);
  return 0;
}
