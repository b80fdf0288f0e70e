// Offline render speed over whole play-throughs: each song is loaded from memory and
// rendered chunk by chunk exactly as the device would get them, from its start to where it
// first steps past its last order entry or enters an order it has played already (xmrender's
// default length), and the processor time of the render is set against the song time.
//   playthrough_bench [--repeat N] [--kernel K] SONG.xm...
// One line per song and a total; N renders of each song, the fastest counts. --kernel picks
// the mixer's kernels (0 scalar, 1 SSE2, 2 AVX2, 3 AVX-512) instead of the best there is.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mixer/mix_kernels.h"
#include "output/player.h"
#include "output/offline_render.h"
#include "tests/support/memory_song.h"
#include "xm_records.h"
#include "xmplayer/xmplayer.h"

using namespace xm;

namespace {

constexpr int64_t kRate = 44100;
constexpr int64_t kMaxFrames = 30 * 60 * kRate;

std::vector<uint8_t> songBytes;

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Result {
  double songSeconds;
  double cpuSeconds;
};

// Load, start and render to the play-through's end; false when the song does not load.
bool RenderOnce(Result* result) {
  const double start = CpuSeconds();
  XmModule* module = XmLoadModuleFromMemory(songBytes.data(), songBytes.size(), nullptr, nullptr);
  if (!module) return false;
  XmPlayer* player = XmPlayerCreate(XM_DEVICE_NONE);
  if (!player || (XmPlayerStart(player, module) != XM_OK)) {
    XmPlayerDestroy(player);
    XmFreeModule(module);
    return false;
  }
  const int64_t chunkFrames = XmPlayerChunkFrames(player);
  std::vector<int16_t> chunk(static_cast<size_t>(chunkFrames) * 2);
  int64_t framesDone = 0;
  int64_t end = -1;
  while ((end < 0 || framesDone < end) && framesDone < kMaxFrames) {
    XmPlayerRenderChunk(player, chunk.data(), XmPlayerChunkFrames(nullptr), nullptr);
    framesDone += chunkFrames;
    end = XmPlayerPlayThroughEnd(player);
  }
  XmPlayerDestroy(player);
  XmFreeModule(module);
  result->cpuSeconds = CpuSeconds() - start;
  result->songSeconds = static_cast<double>(end >= 0 ? end : framesDone) / kRate;
  return true;
}

bool ReadWholeFile(const char* path) {
  songBytes.clear();
  FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  uint8_t block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof(block), file)) > 0) songBytes.insert(songBytes.end(), block, block + got);
  std::fclose(file);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  int first = 1;
  for (; first + 1 < argc && argv[first][0] == '-'; first += 2) {
    if (std::strcmp(argv[first], "--repeat") == 0) {
      repeat = std::atoi(argv[first + 1]);
      if (repeat < 1) repeat = 1;
    } else if (std::strcmp(argv[first], "--kernel") == 0) {
      if (!SelectMixKernelLevel(static_cast<MixKernelLevel>(std::atoi(argv[first + 1])))) {
        std::fprintf(stderr, "playthrough_bench: kernel %s is not available here\n", argv[first + 1]);
        return 2;
      }
    } else {
      break;
    }
  }
  if (first >= argc || argv[first][0] == '-') {
    std::fprintf(stderr, "usage: playthrough_bench [--repeat N] [--kernel K] SONG.xm...\n");
    return 2;
  }
  double totalSong = 0.0, totalCpu = 0.0;
  int failures = 0;
  for (int i = first; i < argc; ++i) {
    Result best{0.0, 0.0};
    bool loaded = ReadWholeFile(argv[i]);
    for (int r = 0; loaded && r < repeat; ++r) {
      Result result{};
      if (!RenderOnce(&result)) {
        loaded = false;
        break;
      }
      if (r == 0 || result.cpuSeconds < best.cpuSeconds) best = result;
    }
    std::string name = argv[i];
    name = name.substr(name.rfind('/') + 1);
    if (!loaded) {
      std::printf("%-24s does not load\n", name.c_str());
      ++failures;
      continue;
    }
    std::printf("%-24s %8.1f s of song in %7.1f ms: %6.0fx real time\n", name.c_str(), best.songSeconds,
                best.cpuSeconds * 1000.0, best.songSeconds / best.cpuSeconds);
    totalSong += best.songSeconds;
    totalCpu += best.cpuSeconds;
  }
  if (totalCpu > 0) {
    std::printf("%-24s %8.1f s of song in %7.1f ms: %6.0fx real time\n", "all", totalSong, totalCpu * 1000.0,
                totalSong / totalCpu);
  }
  return failures == 0 ? 0 : 1;
}
