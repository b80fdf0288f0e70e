// Loading fixtures in the loader tests: modules that free themselves, and sample values.
#ifndef TESTS_LOADER_LOADER_TEST_UTIL_H
#define TESTS_LOADER_LOADER_TEST_UTIL_H

#include <memory>
#include <vector>

#include "loader/xm_limits.h"
#include "loader/xm_loader.h"
#include "tests/loader/loader_fixtures.h"
#include "tests/support/memory_song.h"
#include "xm_records.h"
#include "xmplayer/xmplayer.h"

using namespace xm;

struct ModuleFree {
  void operator()(Module* module) const { XmFreeModule(HandleOf(module)); }
};
using ModulePtr = std::unique_ptr<Module, ModuleFree>;

inline ModulePtr LoadBytes(const std::vector<uint8_t>& bytes, XmSampleDecoder decoder = nullptr) {
  return ModulePtr(LoadXmBytes(bytes, decoder));
}
inline ModulePtr LoadSong(const XmwSong& song, XmSampleDecoder decoder = nullptr) {
  return LoadBytes(WriteXm(song), decoder);
}

// Loads `bytes` and says what the load found.
inline ModulePtr LoadReported(const std::vector<uint8_t>& bytes, XmLoadInfo* report, XmSampleDecoder decoder = nullptr) {
  InstallMemoryStreamCallbacks();
  return ModulePtr(LoadModule(ProcessStreamCallbacks(), const_cast<std::vector<uint8_t>*>(&bytes), decoder, report));
}

// The first `count` values of a sample's data, spare values included when asked for.
inline std::vector<int16_t> Values(const Sample* sample, uint32_t count) {
  return std::vector<int16_t>(sample->data, sample->data + count);
}

#endif
