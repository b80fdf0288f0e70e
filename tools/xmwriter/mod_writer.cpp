/*
 * Turns a ModwSong into MOD bytes: a fixed header, then the patterns, then the raw sample data in
 * slot order. ModwCellAt grows the tables when a cell is written, so callers can fill cells
 * sparsely. WriteMod writes any cell that is not there as zeros.
 */
#include "tools/xmwriter/mod_writer.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int ROWS = 64;
constexpr int SAMPLE_SLOTS = 31;
// The header holds 20 name bytes, 31 × 30 sample-header bytes ending at 950, the length and
// restart bytes, 128 orders and a 4-byte signature: 20 + 930 + 2 + 128 + 4 = 1084.
constexpr int HEADER_BYTES = 1084;

void PutBe16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value);
}

}  // namespace

ModwCell& ModwCellAt(ModwSong& song, int pattern, int row, int channel) {
  if (song.patterns.size() <= static_cast<size_t>(pattern)) song.patterns.resize(pattern + 1);
  std::vector<ModwCell>& cells = song.patterns[pattern];
  const size_t size = static_cast<size_t>(ROWS) * song.channels;
  if (cells.size() < size) cells.resize(size);
  return cells[static_cast<size_t>(row) * song.channels + channel];
}

std::vector<uint8_t> WriteMod(const ModwSong& song) {
  std::vector<uint8_t> bytes(HEADER_BYTES, 0);
  std::memcpy(bytes.data(), song.name.data(), std::min<size_t>(song.name.size(), 20));
  for (int index = 0; index < SAMPLE_SLOTS && index < static_cast<int>(song.samples.size()); ++index) {
    const ModwSample& sample = song.samples[index];
    // The 22 name bytes of each sample header stay zero. Lengths and loop points are stored as
    // big-endian word counts.
    uint8_t* header = bytes.data() + 20 + 30 * index;
    PutBe16(header + 22, static_cast<uint32_t>(sample.data.size() / 2));
    header[24] = sample.finetuneNibble & 0x0F;
    header[25] = sample.volume;
    PutBe16(header + 26, sample.loopStart / 2);
    // With no loop, the stored length is 1 word.
    PutBe16(header + 28, sample.loopLength == 0 ? 1 : sample.loopLength / 2);
  }
  // FLT8 stores each 8-channel pattern as two 4-channel halves, and counts halves in its orders.
  const int bands = song.signature == "FLT8" ? 2 : 1;
  bytes[950] = static_cast<uint8_t>(song.orders.size());
  bytes[951] = 127;
  for (size_t order = 0; order < song.orders.size(); ++order) bytes[952 + order] = static_cast<uint8_t>(song.orders[order] * bands);
  std::memcpy(bytes.data() + 1080, song.signature.data(), std::min<size_t>(song.signature.size(), 4));
  size_t patternCount = 0;
  // Patterns 0 through the highest order used are written, counted as the player sees them.
  for (uint8_t order : song.orders) patternCount = std::max<size_t>(patternCount, order + 1u);
  const int bandChannels = song.channels / bands;
  for (size_t index = 0; index < patternCount; ++index) {
    for (int stored = 0; stored < ROWS * song.channels; ++stored) {
      const int band = stored / (ROWS * bandChannels);
      const int row = stored % (ROWS * bandChannels) / bandChannels;
      // The stored order walks band, then row, then channel within the band. For FLT8 with 8
      // channels, stored cell 256 is band 1, row 0, channel 4.
      const size_t cell = static_cast<size_t>(row) * song.channels + band * bandChannels + stored % bandChannels;
      ModwCell value;
      if (index < song.patterns.size() && cell < song.patterns[index].size()) value = song.patterns[index][cell];
      // Period 428 (0x1AC) with sample 1 and effect C becomes 01 AC 1C, followed by the param.
      bytes.push_back(static_cast<uint8_t>((value.sample & 0xF0) | (value.period >> 8 & 0x0F)));
      bytes.push_back(static_cast<uint8_t>(value.period));
      bytes.push_back(static_cast<uint8_t>((value.sample & 0x0F) << 4 | (value.effect & 0x0F)));
      bytes.push_back(value.param);
    }
  }
  for (int index = 0; index < SAMPLE_SLOTS && index < static_cast<int>(song.samples.size()); ++index) {
    for (int8_t value : song.samples[index].data) bytes.push_back(static_cast<uint8_t>(value));
  }
  return bytes;
}
