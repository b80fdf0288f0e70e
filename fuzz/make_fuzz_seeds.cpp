// Writes the loader test fixtures into a folder, as the fuzzer's seed corpus.
//   make_fuzz_seeds FOLDER
#include <cstdio>
#include <string>

#include "tests/loader/loader_fixtures.h"
#include "tools/xmwriter/mod_writer.h"

namespace {

// Two small MOD files, a 4-channel and an FLT8 one, so the fuzzer starts inside that format too.
std::vector<FixtureFile> ModSeeds() {
  std::vector<FixtureFile> seeds;
  for (const char* signature : {"M.K.", "FLT8"}) {
    ModwSong song;
    song.signature = signature;
    song.channels = std::string(signature) == "FLT8" ? 8 : 4;
    song.orders = {0, 1};
    ModwSample sample;
    sample.data = {0, 40, 80, 40, 0, -40, -80, -40};
    sample.loopStart = 2;
    sample.loopLength = 4;
    song.samples = {sample, sample};
    ModwCellAt(song, 0, 0, 0) = {428, 1, 0x0C, 0x20};
    ModwCellAt(song, 1, 5, song.channels - 1) = {214, 2, 0x0E, 0xD2};
    seeds.push_back({std::string("mod-") + (song.channels == 8 ? "flt8" : "mk") + ".mod", WriteMod(song)});
  }
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds FOLDER\n");
    return 2;
  }
  std::vector<FixtureFile> fixtures = LoaderFixtureFiles();
  for (FixtureFile& seed : ModSeeds()) fixtures.push_back(seed);
  for (const FixtureFile& fixture : fixtures) {
    const std::string path = std::string(argv[1]) + "/" + fixture.name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(fixture.bytes.data(), 1, fixture.bytes.size(), file) != fixture.bytes.size()) {
      std::fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", path.c_str());
      if (file) std::fclose(file);
      return 1;
    }
    std::fclose(file);
  }
  return 0;
}
