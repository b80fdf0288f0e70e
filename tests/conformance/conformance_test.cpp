// Conformance: every song NAME.xm in XM_CONFORMANCE_DIR rendered offline for 500 chunks,
// each chunk's report and PCM hash compared with NAME.expected
// (`chunk order row timeMs sha256`, the hash over the chunk's 884 frames as 16-bit LE).
// A missing folder, song or expectation fails. Rendering must allocate nothing.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "output/player.h"
#include "output/offline_render.h"
#include "tests/support/counting_heap.h"
#include "tests/support/memory_song.h"
#include "tests/support/sha256.h"
#include "xm_records.h"
#include "xmplayer/xmplayer.h"

using namespace xm;

#ifndef XM_CONFORMANCE_DIR
#error "XM_CONFORMANCE_DIR must name the folder of conformance songs"
#endif

namespace {

// Each song is rendered for this many chunks, and its expectation file must hold at least this
// many non-empty lines; any lines past that are ignored.
constexpr int CHUNKS = 500;
// The expected hashes cover this many frames per chunk, so the test asserts the player uses
// exactly this size. FirstDifferingFrame also uses it to turn a frame index into a chunk and a
// frame.
constexpr int CHUNK_FRAMES = 884;

const std::string folder = XM_CONFORMANCE_DIR;

bool EndsWith(const std::string& text, const std::string& end) {
  // The length test is strict, so a file named only ".xm" or ".expected" yields no empty song
  // name.
  return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Every NAME that has a NAME.xm or a NAME.expected in the folder.
std::vector<std::string> SongNames() {
  // A set merges and sorts the names from both extensions. A name with only one of its two files
  // still becomes a test, which then fails on the missing file. A folder that cannot be opened
  // gives an empty list.
  std::set<std::string> names;
  if (DIR* directory = opendir(folder.c_str())) {
    while (dirent* entry = readdir(directory)) {
      std::string file = entry->d_name;
      for (const char* extension : {".xm", ".expected"}) {
        if (EndsWith(file, extension)) names.insert(file.substr(0, file.size() - std::string(extension).size()));
      }
    }
    closedir(directory);
  }
  return {names.begin(), names.end()};
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    // Dropping a trailing carriage return lets expectation files with CRLF endings compare equal
    // to the generated lines.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Blank lines are skipped, so the k-th non-empty line is the expectation for chunk k.
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

bool FileExists(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string ChunkLine(int chunk, const PositionReport& report, const std::vector<int16_t>& pcm) {
  // The PCM is turned into little-endian bytes whatever the host's byte order, so the hash is the
  // same on every host: -2 becomes 0xFFFE, stored as FE then FF.
  std::vector<uint8_t> bytes(pcm.size() * 2);
  for (size_t i = 0; i < pcm.size(); ++i) {
    bytes[2 * i] = static_cast<uint8_t>(static_cast<uint16_t>(pcm[i]) & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(pcm[i]) >> 8);
  }
  std::ostringstream line;
  line << chunk << ' ' << static_cast<unsigned>(report.order) << ' ' << static_cast<unsigned>(report.row) << ' '
       << report.timeMs << ' ' << Sha256Hex(bytes.data(), bytes.size());
  return line.str();
}

// Where a reference render of the song (NAME.pcm: 16-bit LE stereo frames from the start)
// sits next to it, the first frame that differs.
std::string FirstDifferingFrame(const std::string& name, const std::vector<int16_t>& rendered) {
  std::vector<uint8_t> reference = ReadFileBytes(folder + "/" + name + ".pcm");
  if (reference.empty()) return "no reference render (" + name + ".pcm) to find the first differing frame";
  // The reference holds size/2 samples, two per frame (left then right), and the comparison stops
  // at the shorter of the two renders.
  size_t samples = std::min(rendered.size(), reference.size() / 2);
  for (size_t i = 0; i < samples; ++i) {
    int16_t expected = static_cast<int16_t>(reference[2 * i] | (reference[2 * i + 1] << 8));
    if (expected != rendered[i]) {
      std::ostringstream text;
      // For example, sample index 1769 is frame 884, right channel, reported as chunk 1, frame 0.
      size_t frame = i / 2;
      text << "first differing frame " << frame << " (chunk " << frame / CHUNK_FRAMES << ", frame "
           << frame % CHUNK_FRAMES << "), " << (i % 2 ? "right" : "left") << ": expected " << expected << ", rendered "
           << rendered[i];
      return text.str();
    }
  }
  // A chunk can still differ when every held frame agrees: the reference may end before it, or the
  // mismatch may lie in the report's order, row or time.
  return "the reference render agrees on every frame it holds";
}

TEST(ConformanceFolder, HoldsSongs) {
  DIR* directory = opendir(folder.c_str());
  ASSERT_NE(directory, nullptr) << "no conformance folder at " << folder << " (set XM_CONFORMANCE_DIR)";
  closedir(directory);
  EXPECT_FALSE(SongNames().empty()) << "no conformance songs in " << folder;
}

class Conformance : public ::testing::TestWithParam<std::string> {};

TEST_P(Conformance, RendersTheExpectedChunks) {
  const std::string name = GetParam();
  const std::string songPath = folder + "/" + name + ".xm";
  const std::string expectedPath = folder + "/" + name + ".expected";
  // Both files are checked because SongNames lists any name that has either one.
  ASSERT_TRUE(FileExists(songPath)) << "missing song " << songPath;
  ASSERT_TRUE(FileExists(expectedPath)) << "missing expectation " << expectedPath;
  std::vector<std::string> expected = ReadLines(expectedPath);
  ASSERT_GE(expected.size(), static_cast<size_t>(CHUNKS)) << expectedPath << " holds fewer than " << CHUNKS << " lines";

  std::vector<uint8_t> bytes = ReadFileBytes(songPath);
  Module* module = LoadXmBytes(bytes);
  ASSERT_NE(module, nullptr) << name << ".xm does not load";
  ASSERT_TRUE(OfflineStart(DefaultPlayer(), module));
  ASSERT_EQ(OfflineChunkFrames(DefaultPlayer()), CHUNK_FRAMES);

  std::vector<int16_t> rendered;
  std::vector<int16_t> chunk(CHUNK_FRAMES * 2);
  int firstMismatch = -1;
  int mismatches = 0;
  std::string firstActual;
  uint64_t allocationsWhileRendering = 0;
  for (int k = 0; k < CHUNKS; ++k) {
    PositionReport report{};
    // Only the render call sits between the two counts, so the copying and string work later in
    // the loop is not counted as rendering.
    uint64_t before = ProcessAllocationCount();
    ASSERT_TRUE(OfflineNextChunk(DefaultPlayer(), chunk.data(), &report));
    allocationsWhileRendering += ProcessAllocationCount() - before;
    // The whole render is kept for FirstDifferingFrame and for the raw file written on failure.
    rendered.insert(rendered.end(), chunk.begin(), chunk.end());
    std::string actual = ChunkLine(k, report, chunk);
    // The loop goes on after a mismatch so the failure can say how many chunks differ, while only
    // the first mismatch's line is kept.
    if (actual != expected[static_cast<size_t>(k)]) {
      if (firstMismatch < 0) {
        firstMismatch = k;
        firstActual = actual;
      }
      ++mismatches;
    }
  }
  OfflineStop(DefaultPlayer());
  XmFreeModule(module);

  EXPECT_EQ(allocationsWhileRendering, 0u) << "rendering allocated";
  if (firstMismatch >= 0) {
    // The path is relative, so the raw render lands in the test's working directory.
    std::string rawPath = name + ".rendered.pcm";
    if (FILE* file = std::fopen(rawPath.c_str(), "wb")) {
      std::fwrite(rendered.data(), 2, rendered.size(), file);
      std::fclose(file);
    }
    ADD_FAILURE() << name << ": " << mismatches << " of " << CHUNKS << " chunks differ; first differing chunk "
                  << firstMismatch << "\n  expected: " << expected[static_cast<size_t>(firstMismatch)]
                  << "\n  rendered: " << firstActual << "\n  " << FirstDifferingFrame(name, rendered)
                  << "\n  the render is in " << rawPath;
  }
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  // Test names may hold only letters, digits and underscores, so every other character is
  // replaced: "my-song.v1" becomes "my_song_v1".
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Songs, Conformance, ::testing::ValuesIn(SongNames()), TestName);

}  // namespace
