// Writes the loader test fixtures into a folder, as the fuzzer's seed corpus.
//   make_fuzz_seeds FOLDER
#include <cstdio>
#include <string>

#include "tests/loader/loader_fixtures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds FOLDER\n");
    return 2;
  }
  for (const FixtureFile& fixture : LoaderFixtureFiles()) {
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
