// XM songs made elsewhere (from Debian packages, see tools/fetch-real-songs.sh) load exactly as
// the file says. The facts are read here straight off the bytes, walking the file by its own
// size fields (pattern header length and packed size, sample header size), not the way the
// loader does.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/loader/loader_test_util.h"
#include "tests/support/module_promises.h"

using namespace xm;

namespace {

// One sample header as stored: its sizes in bytes, its type byte, and where in the file its data
// begins.
struct FileSample {
  uint32_t lengthBytes, loopStartBytes, loopLengthBytes;
  uint8_t type;
  size_t dataOffset;
};

struct FileInstrument {
  std::vector<FileSample> samples;
};

// Header fields, all 256 order bytes, each pattern's stored row count and each instrument's
// samples, as gathered by ReadFacts.
struct FileFacts {
  uint16_t songLength, restart, channels, patternCount, instrumentCount, flags, speed, bpm;
  std::vector<uint8_t> orders;
  std::vector<uint16_t> rows;
  std::vector<FileInstrument> instruments;
  bool complete = false;  // the walk reached the end of the last sample without leaving the file
};

// Little-endian reads; at() throws on any byte past the end, so a bad offset fails the test
// instead of reading outside the vector.
class ByteReader {
 public:
  explicit ByteReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  // Written as count <= size - offset after checking offset, so a huge offset or count cannot wrap
  // the sum.
  bool Has(size_t offset, size_t count) const { return offset <= bytes_.size() && count <= bytes_.size() - offset; }
  uint32_t U8(size_t offset) const { return bytes_.at(offset); }
  // U8 returns uint32_t, so the shifts happen in 32 bits.
  uint32_t U16(size_t offset) const { return U8(offset) | U8(offset + 1) << 8; }
  uint32_t U32(size_t offset) const { return U16(offset) | U16(offset + 2) << 16; }

 private:
  const std::vector<uint8_t>& bytes_;
};

// 336 bytes hold the fixed fields and the 256 order bytes that start at 80. Patterns start at 60
// plus the header size. An instrument without samples skips its header size; otherwise its sample
// headers follow it, and all their data follows the headers in sample order. Any read past the end
// returns early, with complete still false.
FileFacts ReadFacts(const std::vector<uint8_t>& file) {
  ByteReader in(file);
  FileFacts facts{};
  if (!in.Has(0, 336)) return facts;
  facts.songLength = static_cast<uint16_t>(in.U16(64));
  facts.restart = static_cast<uint16_t>(in.U16(66));
  facts.channels = static_cast<uint16_t>(in.U16(68));
  facts.patternCount = static_cast<uint16_t>(in.U16(70));
  facts.instrumentCount = static_cast<uint16_t>(in.U16(72));
  facts.flags = static_cast<uint16_t>(in.U16(74));
  facts.speed = static_cast<uint16_t>(in.U16(76));
  facts.bpm = static_cast<uint16_t>(in.U16(78));
  facts.orders.assign(file.begin() + 80, file.begin() + 336);
  size_t offset = 60 + in.U32(60);
  for (int pattern = 0; pattern < facts.patternCount; ++pattern) {
    if (!in.Has(offset, 9)) return facts;
    facts.rows.push_back(static_cast<uint16_t>(in.U16(offset + 5)));
    offset += in.U32(offset) + in.U16(offset + 7);
  }
  for (int instrument = 0; instrument < facts.instrumentCount; ++instrument) {
    if (!in.Has(offset, 29)) return facts;
    const uint32_t headerSize = in.U32(offset);
    const uint32_t sampleCount = in.U16(offset + 27);
    FileInstrument loaded;
    if (sampleCount == 0) {
      facts.instruments.push_back(loaded);
      offset += headerSize;
      continue;
    }
    const uint32_t sampleHeaderSize = in.U32(offset + 29);
    size_t header = offset + headerSize;
    size_t data = header + sampleCount * sampleHeaderSize;
    for (uint32_t index = 0; index < sampleCount; ++index, header += sampleHeaderSize) {
      if (!in.Has(header, 15)) return facts;
      FileSample sample{in.U32(header), in.U32(header + 4), in.U32(header + 8), static_cast<uint8_t>(in.U8(header + 14)),
                        data};
      data += sample.lengthBytes;
      loaded.samples.push_back(sample);
    }
    facts.instruments.push_back(loaded);
    offset = data;
  }
  // The end offset may equal the file size; the last sample's data only has to fit.
  facts.complete = offset <= file.size();
  return facts;
}

// The waveform as the file stores it: deltas summed at the stored width, 8-bit values scaled.
std::vector<int16_t> DecodeWaveform(const std::vector<uint8_t>& file, const FileSample& sample) {
  std::vector<int16_t> values;
  // Type bit 0x10 marks 16-bit data: little-endian deltas summed with int16 wraparound, with an
  // odd trailing byte ignored. Otherwise each byte is an int8 delta; for example, bytes 0x10, 0xF0
  // sum to 16 and then 0, stored as 4096 and 0.
  if (sample.type & 0x10) {
    int16_t sum = 0;
    for (uint32_t k = 0; k + 1 < sample.lengthBytes; k += 2) {
      sum = static_cast<int16_t>(sum + static_cast<int16_t>(file[sample.dataOffset + k] | file[sample.dataOffset + k + 1] << 8));
      values.push_back(sum);
    }
  } else {
    int8_t sum = 0;
    for (uint32_t k = 0; k < sample.lengthBytes; ++k) {
      sum = static_cast<int8_t>(sum + static_cast<int8_t>(file[sample.dataOffset + k]));
      values.push_back(static_cast<int16_t>(sum * 256));
    }
  }
  return values;
}

// Works out the sample the loader should give. type & 2 means ping-pong and wins over type & 1,
// forward; no loop or a zero-length loop becomes LOOP_NONE over the whole sample. A loop running
// past the end is cut at the end if it starts inside, for example start 90 and length 20 in 100
// values give length 10; otherwise it is dropped.
void CheckSample(const std::string& where, const std::vector<uint8_t>& file, const FileSample& stored,
                 const Sample* sample) {
  const uint32_t width = stored.type & 0x10 ? 2 : 1;
  const uint32_t length = stored.lengthBytes / width;
  uint8_t loopType = stored.type & 2 ? LOOP_PINGPONG : stored.type & 1 ? LOOP_FORWARD : LOOP_NONE;
  uint32_t loopStart = stored.loopStartBytes / width;
  uint32_t loopLength = stored.loopLengthBytes / width;
  if (loopType == LOOP_NONE || loopLength == 0) {
    loopType = LOOP_NONE;
    loopStart = 0;
    loopLength = length;
  }
  if (uint64_t{loopStart} + loopLength > length) {
    // Recorded so that a clamp on a real file shows in the log.
    std::printf("  %s: loop %u+%u beyond length %u is clamped\n", where.c_str(), loopStart, loopLength, length);
    if (loopStart < length) {
      loopLength = length - loopStart;
    } else {
      loopType = LOOP_NONE;
      loopStart = 0;
      loopLength = length;
    }
  }
  EXPECT_EQ(sample->length, length) << where;
  EXPECT_EQ(sample->loopType, loopType) << where;
  EXPECT_EQ(sample->loopStart, loopStart) << where;
  EXPECT_EQ(sample->loopLength, loopLength) << where;
  if (length == 0) {
    EXPECT_EQ(sample->data, nullptr) << where;
    return;
  }
  std::vector<int16_t> want = DecodeWaveform(file, stored);
  // Values past the length are zero, except the guard just after a loop: a forward loop repeats
  // its first value there, and a ping-pong loop repeats its last.
  want.resize(length + SAMPLE_SPARE_VALUES, 0);
  if (loopType == LOOP_FORWARD) want[loopStart + loopLength] = want[loopStart];
  if (loopType == LOOP_PINGPONG) want[loopStart + loopLength] = want[loopStart + loopLength - 1];
  // The spare values after the sample are compared too, so the guard must be in place.
  const std::vector<int16_t> got(sample->data, sample->data + length + SAMPLE_SPARE_VALUES);
  EXPECT_TRUE(got == want) << where << ": waveform differs";
}

// Checks every header field against the walk, then the pattern slots as max(stored patterns, 1 +
// the highest played order). The played count is the song length held to 1 to 256; for example, 20
// stored patterns with order 25 played give 26 slots. Stored row counts are compared unclamped.
void CheckSong(const std::string& name, const std::vector<uint8_t>& file) {
  const FileFacts facts = ReadFacts(file);
  ASSERT_TRUE(facts.complete) << name << ": the walk by the file's own sizes leaves the file";
  size_t samples = 0;
  for (const FileInstrument& instrument : facts.instruments) samples += instrument.samples.size();
  std::printf("  %s: %zu bytes, %u channels, %u orders, %u patterns, %u instruments, %zu samples\n", name.c_str(),
              file.size(), facts.channels, facts.songLength, facts.patternCount, facts.instrumentCount, samples);
  XmLoadInfo report;
  XM_INIT_RECORD(report);
  ModulePtr module = LoadReported(file, &report);
  ASSERT_TRUE(module) << name;
  EXPECT_EQ(report.result, XM_OK) << name;
  EXPECT_EQ(module->songLength, facts.songLength) << name;
  EXPECT_EQ(module->restartPosition, facts.restart) << name;
  EXPECT_EQ(module->channelCount, facts.channels) << name;
  EXPECT_EQ(module->songFlags, facts.flags) << name;
  EXPECT_EQ(module->defaultSpeed, facts.speed) << name;
  EXPECT_EQ(module->defaultBpm, facts.bpm) << name;
  EXPECT_TRUE(std::equal(facts.orders.begin(), facts.orders.end(), module->orderTable)) << name;
  const int played = std::clamp<int>(facts.songLength, 1, 256);
  const int referenced = 1 + *std::max_element(facts.orders.begin(), facts.orders.begin() + played);
  EXPECT_EQ(module->patternSlots, std::max<int>(facts.patternCount, referenced)) << name;
  for (int pattern = 0; pattern < facts.patternCount; ++pattern)
    EXPECT_EQ(module->patterns[pattern].rows, facts.rows[pattern]) << name << " pattern " << pattern;
  ASSERT_EQ(module->instrumentCount, facts.instrumentCount) << name;
  for (int index = 0; index < facts.instrumentCount; ++index) {
    const FileInstrument& stored = facts.instruments[index];
    const Instrument& instrument = module->instruments[index];
    ASSERT_EQ(instrument.sampleCount, static_cast<int32_t>(stored.samples.size())) << name << " instrument " << index;
    for (size_t slot = 0; slot < stored.samples.size(); ++slot) {
      CheckSample(name + " instrument " + std::to_string(index) + " sample " + std::to_string(slot), file,
                  stored.samples[slot], instrument.samples[slot]);
    }
  }
}

// Collects every regular file ending in .xm, in any letter case, from the folder and its
// subfolders, sorted so each run goes in the same order; a missing folder gives an empty list.
std::vector<std::filesystem::path> RealSongs() {
  const std::filesystem::path folder = XM_REAL_SONGS_DIR;
  std::vector<std::filesystem::path> songs;
  if (!std::filesystem::is_directory(folder)) return songs;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    std::string extension = entry.path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
    if (entry.is_regular_file() && extension == ".xm") songs.push_back(entry.path());
  }
  std::sort(songs.begin(), songs.end());
  return songs;
}

// Fails with a hint when the folder is absent, checks that each expected song is there, then
// compares each song with what its bytes say.
TEST(LoaderRealSongs, SongsFromDebianPackagesLoadAsTheirBytesSay) {
  const std::filesystem::path folder = XM_REAL_SONGS_DIR;
  ASSERT_TRUE(std::filesystem::is_directory(folder))
      << folder << " is missing: run tools/fetch-real-songs.sh " << folder.string() << " first";
  const std::vector<std::filesystem::path> songs = RealSongs();
  // One song from each package the fetch script takes, at least.
  for (const char* expected : {"mph.xm", "finalman-quickie.xm", "heroes01.xm"}) {
    EXPECT_TRUE(std::any_of(songs.begin(), songs.end(), [&](const auto& path) { return path.filename() == expected; }))
        << expected << " is missing from " << folder;
  }
  ASSERT_GE(songs.size(), 3u);
  for (const auto& path : songs) {
    const std::vector<uint8_t> file = ReadFileBytes(path.string());
    ASSERT_FALSE(file.empty()) << path;
    CheckSong(path.filename().string(), file);
  }
}

// Cut at half, nine tenths and all but a hundredth of their length, the songs load what they
// hold, keep every promise of a loaded song and play.
TEST(LoaderRealSongs, CutSongsLoadWhatTheyHold) {
  const std::vector<std::filesystem::path> songs = RealSongs();
  ASSERT_GE(songs.size(), 3u) << XM_REAL_SONGS_DIR << " holds too few songs: run tools/fetch-real-songs.sh";
  XmPlayer* player = XmPlayerCreate(XM_DEVICE_NONE);
  ASSERT_NE(player, nullptr);
  // Two values per frame, for as many frames as one chunk holds.
  std::vector<int16_t> chunk(static_cast<size_t>(XmPlayerChunkFrames(player)) * 2);
  for (const auto& path : songs) {
    const std::vector<uint8_t> file = ReadFileBytes(path.string());
    for (int percent : {50, 90, 99}) {
      // Integer division, for example 9900 of 10000 bytes at 99%. Each prefix must load as
      // truncated and report reading exactly the cut. It must expect more bytes than that but no
      // more than the whole file, and its module must keep every promise BrokenModulePromise
      // checks.
      const size_t cut = file.size() * static_cast<size_t>(percent) / 100;
      const std::vector<uint8_t> prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
      const std::string where = path.filename().string() + " cut at " + std::to_string(percent) + "%";
      XmLoadInfo report;
      XM_INIT_RECORD(report);
      ModulePtr module = LoadReported(prefix, &report);
      ASSERT_TRUE(module) << where;
      EXPECT_EQ(report.result, XM_LOAD_TRUNCATED) << where;
      EXPECT_EQ(report.bytesRead, static_cast<int64_t>(cut)) << where;
      EXPECT_GT(report.bytesExpected, report.bytesRead) << where;
      EXPECT_LE(report.bytesExpected, static_cast<int64_t>(file.size())) << where;
      const char* broken = BrokenModulePromise(module.get());
      EXPECT_EQ(broken, nullptr) << where << ": " << broken;
      EXPECT_EQ(XmPlayerStart(player, HandleOf(module.get())), XM_OK) << where;
      for (int index = 0; index < 100; ++index) XmPlayerRenderChunk(player, chunk.data(), XmPlayerChunkFrames(nullptr), nullptr);
      // Stopped within the iteration, before module is released at the end of it.
      XmPlayerStop(player);
    }
  }
  XmPlayerDestroy(player);
}

}  // namespace
