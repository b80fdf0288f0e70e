// Offline rendering speed: whole chunks as the device gets them, in times real time, and
// the 16-bit conversion alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "output/player.h"
#include "output/offline_render.h"
#include "output/render_chunk.h"
#include "xm_records.h"
#include "xmplayer/xmplayer.h"

using namespace xm;

namespace {

// Filled by LoadProgramSong and kept for the whole process, as the module is loaded from these
// bytes.
std::vector<uint8_t> songBytes;

// The program's own song, found from this file's place in the source tree.
Module* LoadProgramSong() {
  std::string path = __FILE__;
  path = path.substr(0, path.rfind('/')) + "/../songs/bramblewickettor.xm";
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return nullptr;
  songBytes.clear();
  int c;
  while ((c = std::fgetc(file)) != EOF) songBytes.push_back(static_cast<uint8_t>(c));
  std::fclose(file);
  // Null when the file cannot be opened; otherwise whatever the load from memory gives.
  return ModuleOf(XmLoadModuleFromMemory(songBytes.data(), songBytes.size(), nullptr, nullptr));
}

void BM_OfflineRenderProgramSong(benchmark::State& state) {
  Module* module = LoadProgramSong();
  // A missing song and a failed start are both reported as a skip.
  if (!module || !OfflineStart(DefaultPlayer(), module)) {
    state.SkipWithError("the program's song does not load");
    XmFreeModule(HandleOf(module));
    return;
  }
  std::vector<int16_t> chunk(static_cast<size_t>(OfflineChunkFrames(DefaultPlayer())) * 2);
  int64_t frames = 0;
  // Each iteration renders the next chunk of one continuing play rather than restarting, so the
  // iterations walk on through the song.
  for (auto _ : state) {
    OfflineNextChunk(DefaultPlayer(), chunk.data(), nullptr);
    benchmark::DoNotOptimize(chunk.data());
    frames += OfflineChunkFrames(DefaultPlayer());
  }
  OfflineStop(DefaultPlayer());
  XmFreeModule(HandleOf(module));
  // Seconds of sound per second of rendering.
  state.counters["xRealTime"] = benchmark::Counter(static_cast<double>(frames) / 44100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OfflineRenderProgramSong);

void BM_ConvertToPcm16(benchmark::State& state) {
  const int32_t frames = 884;
  std::vector<float> source(frames * 2);
  // Deterministic values (i × 7919 mod 70000 − 35000) × 0.37 span about −12950..12950, covering
  // both signs.
  for (int32_t i = 0; i < frames * 2; ++i) source[i] = static_cast<float>((i * 7919) % 70000 - 35000) * 0.37f;
  std::vector<int16_t> destination(frames * 2);
  for (auto _ : state) {
    ConvertToPcm16(destination.data(), source.data(), frames);
    benchmark::DoNotOptimize(destination.data());
  }
  // Items are samples, two per frame: 1768 per iteration.
  state.SetItemsProcessed(state.iterations() * frames * 2);
}
BENCHMARK(BM_ConvertToPcm16);

}  // namespace

BENCHMARK_MAIN();
