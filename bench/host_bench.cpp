// What hosts pay for: a seek to two minutes against rendering those two minutes, and pulls of
// one frame at a time against whole chunks (per frame). The program's own song, offline.
//   host_bench --benchmark_filter='Seek|Render2'   seek cost / render cost: the goal is <= 1/4
//   host_bench --benchmark_filter='Pull'           ns per frame of 1-frame pulls / of chunks: <= 3
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "xmplayer/xmplayer.h"

namespace {

constexpr int64_t kTwoMinutes = int64_t{120} * XM_OUTPUT_RATE;

std::vector<uint8_t> ProgramSong() {
  std::string path = __FILE__;
  path = path.substr(0, path.rfind('/')) + "/../songs/bramblewickettor.xm";
  std::vector<uint8_t> bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  int c;
  while ((c = std::fgetc(file)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(file);
  return bytes;
}

struct Song {
  std::vector<uint8_t> bytes = ProgramSong();
  XmModule* module = XmLoadModuleFromMemory(bytes.data(), bytes.size(), nullptr, nullptr);
  XmPlayer* player = XmPlayerCreate(XM_DEVICE_NONE);
  ~Song() {
    XmPlayerDestroy(player);
    XmFreeModule(module);
  }
};

void BM_Render2Minutes(benchmark::State& state) {
  Song song;
  if (!song.module) return state.SkipWithError("the program's song does not load");
  std::vector<int16_t> chunk(static_cast<size_t>(XM_CHUNK_FRAMES) * 2);
  for (auto _ : state) {
    XmPlayerStart(song.player, song.module);
    for (int64_t done = 0; done < kTwoMinutes; done += XM_CHUNK_FRAMES) {
      XmPlayerRenderChunk(song.player, chunk.data(), XM_CHUNK_FRAMES, nullptr);
    }
    benchmark::DoNotOptimize(chunk.data());
  }
}
BENCHMARK(BM_Render2Minutes)->Unit(benchmark::kMillisecond);

void BM_Seek2Minutes(benchmark::State& state) {
  Song song;
  if (!song.module) return state.SkipWithError("the program's song does not load");
  int16_t frame[2];
  for (auto _ : state) {
    XmPlayerStart(song.player, song.module);
    XmPlayerSeek(song.player, kTwoMinutes);
    XmPlayerRender(song.player, frame, 1, XM_SAMPLE_S16);  // the chunk sought, mixed
    benchmark::DoNotOptimize(frame);
  }
}
BENCHMARK(BM_Seek2Minutes)->Unit(benchmark::kMillisecond);

// Frames pulled `state.range(0)` at a time (884: whole chunks); the counter is ns per frame.
void BM_PullFrames(benchmark::State& state) {
  Song song;
  if (!song.module) return state.SkipWithError("the program's song does not load");
  const int32_t block = static_cast<int32_t>(state.range(0));
  std::vector<int16_t> out(static_cast<size_t>(block) * 2);
  XmPlayerStart(song.player, song.module);
  int64_t frames = 0;
  for (auto _ : state) {
    for (int32_t done = 0; done < XM_CHUNK_FRAMES * 4; done += block) {
      XmPlayerRender(song.player, out.data(), block, XM_SAMPLE_S16);
    }
    frames += XM_CHUNK_FRAMES * 4;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["nsPerFrame"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PullFrames)->Arg(1)->Arg(884)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
