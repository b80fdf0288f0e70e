// The program's start without the device: loading its song from memory, and the start of
// playback up to the moment the device would be started (buffers and the prefill of the
// whole ring, 100 chunks), both for the program's own song; and a player's quick start on the
// null device beside the offline render of the first ring.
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

// A player's start on the null device against the offline render of the first ring, for the
// program's song (4 channels) and a song of 32 voices: the quick start renders one chunk and
// leaves the rest of the ring to the feeder; offline, the start and the 100 chunks of a ring
// rendered one after the other. The stop (the feeder's join) is not timed.
const char* const startSongs[] = {"songs/bramblewickettor.xm", "tests/conformance/vectors/voices_32ch.xm"};

bool ReadSong(int which, std::vector<uint8_t>* bytes) {
  std::string path = __FILE__;
  path = path.substr(0, path.rfind('/')) + "/../" + startSongs[which];
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  bytes->clear();
  uint8_t block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof(block), file)) > 0) bytes->insert(bytes->end(), block, block + got);
  std::fclose(file);
  return true;
}

void TimeStarts(benchmark::State& state, XmDeviceKind kind) {
  std::vector<uint8_t> bytes;
  XmModule* module = ReadSong(static_cast<int>(state.range(0)), &bytes)
                         ? XmLoadModuleFromMemory(bytes.data(), bytes.size(), nullptr, nullptr)
                         : nullptr;
  XmPlayer* player = XmPlayerCreate(kind);
  if (!module || !player) {
    state.SkipWithError("the song does not load or no player");
    XmPlayerDestroy(player);
    XmFreeModule(module);
    return;
  }
  state.SetLabel(startSongs[state.range(0)]);
  std::vector<int16_t> chunk(static_cast<size_t>(XM_CHUNK_FRAMES) * 2);
  for (auto _ : state) {
    if (XmPlayerStart(player, module) != XM_OK) {
      state.SkipWithError("no start");
      break;
    }
    for (int k = 0; kind == XM_DEVICE_NONE && k < XM_RING_CHUNKS; ++k) {
      XmPlayerRenderChunk(player, chunk.data(), XM_CHUNK_FRAMES, nullptr);
    }
    state.PauseTiming();
    XmPlayerStop(player);
    state.ResumeTiming();
  }
  XmPlayerDestroy(player);
  XmFreeModule(module);
}

void BM_PlayerStartOnTheNullDevice(benchmark::State& state) { TimeStarts(state, XM_DEVICE_NULL); }
// A fixed count: each untimed stop waits for the feeder, so a timed minimum would take minutes.
BENCHMARK(BM_PlayerStartOnTheNullDevice)->Arg(0)->Arg(1)->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_OfflineFirstRing(benchmark::State& state) { TimeStarts(state, XM_DEVICE_NONE); }
BENCHMARK(BM_OfflineFirstRing)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
