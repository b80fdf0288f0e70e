// The program's start without the device: loading its song from memory, and the start of
// playback up to the moment the device would be started (buffers and the prefill of the
// whole ring, 100 chunks), both for the program's own song.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "output/player.h"
#include "output/offline_render.h"
#include "tests/support/memory_song.h"
#include "xm_records.h"
#include "xmplayer/xmplayer.h"

using namespace xm;

namespace {

std::vector<uint8_t> songBytes;

bool ReadProgramSong() {
  std::string path = __FILE__;
  path = path.substr(0, path.rfind('/')) + "/../songs/bramblewickettor.xm";
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  songBytes.clear();
  uint8_t block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof(block), file)) > 0) songBytes.insert(songBytes.end(), block, block + got);
  std::fclose(file);
  InstallMemoryStreamCallbacks();
  return true;
}

void BM_LoadProgramSong(benchmark::State& state) {
  if (!ReadProgramSong()) {
    state.SkipWithError("the program's song cannot be read");
    return;
  }
  for (auto _ : state) {
    XmModule* module = XmLoadModule(&songBytes, nullptr);
    benchmark::DoNotOptimize(module);
    XmFreeModule(module);
  }
}
BENCHMARK(BM_LoadProgramSong)->Unit(benchmark::kMillisecond);

// What XmStartPlayback does before it starts the device, less the device's own opening.
void BM_StartUpToTheDevice(benchmark::State& state) {
  if (!ReadProgramSong()) {
    state.SkipWithError("the program's song cannot be read");
    return;
  }
  Module* module = ModuleOf(XmLoadModule(&songBytes, nullptr));
  if (!module) {
    state.SkipWithError("the program's song does not load");
    return;
  }
  for (auto _ : state) {
    OfflineStart(DefaultPlayer(), module);
    state.PauseTiming();
    OfflineStop(DefaultPlayer());
    state.ResumeTiming();
  }
  XmFreeModule(HandleOf(module));
}
BENCHMARK(BM_StartUpToTheDevice)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
