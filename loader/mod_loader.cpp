#include "loader/mod_loader.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "loader/xm_limits.h"
#include "loader/xm_samples.h"
#include "platform/system.h"

namespace xm {

namespace {

constexpr int32_t SAMPLE_SLOTS = 31;
constexpr int32_t SAMPLE_HEADER_AT = 20;
constexpr int32_t SAMPLE_HEADER_SIZE = 30;
constexpr int32_t SONG_LENGTH_AT = 950;
constexpr int32_t ORDER_TABLE_AT = 952;
constexpr int32_t ORDER_ENTRIES = 128;
constexpr int32_t SIGNATURE_AT = 1080;
constexpr int32_t MOD_ROWS = 64;
constexpr int32_t CELL_BYTES = 4;
constexpr int16_t MOD_SPEED = 6;
constexpr int16_t MOD_TEMPO = 125;
constexpr uint8_t MOD_GLOBAL_VOLUME = 64;
constexpr uint8_t MOD_MAX_VOLUME = 64;
// The first note of the period table below is C-1 of the MOD's octaves, which the replayer's
// Amiga periods (four times finer) call C-3.
constexpr int32_t FIRST_TABLE_NOTE = 36;

// Periods of finetune 0 over the tracker's three octaves, C-1 to B-3.
constexpr uint16_t NOTE_PERIODS[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                       428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                       214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

uint16_t Be16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]); }

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The note whose period lies nearest `period` (0 for none); periods beyond the table's ends
// take the nearest end note. Out-of-tune periods in files land on their nearest note.
uint8_t NoteOfPeriod(uint16_t period) {
  if (period == 0) return 0;
  int32_t best = 0;
  int32_t bestDistance = INT32_MAX;
  for (int32_t index = 0; index < 36; ++index) {
    const int32_t distance = std::abs(int32_t{NOTE_PERIODS[index]} - period);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = index;
    }
  }
  return static_cast<uint8_t>(FIRST_TABLE_NOTE + best + 1);
}

NoteCell CellOfBytes(const uint8_t* bytes) {
  NoteCell cell{};
  cell.note = NoteOfPeriod(static_cast<uint16_t>((bytes[0] & 0x0F) << 8 | bytes[1]));
  cell.instrument = static_cast<uint8_t>((bytes[0] & 0xF0) | bytes[2] >> 4);
  cell.effect = bytes[2] & 0x0F;
  cell.param = bytes[3];
  // F00 would be speed 0; the format's tracker ignores it, and so do the players it is heard on.
  if (cell.effect == 0x0F && cell.param == 0) cell.effect = 0;
  return cell;
}

// Sample header: name, length in words, finetune nibble, volume, loop start and length in words.
void ReadModSampleHeader(const uint8_t* bytes, Sample* sample, uint32_t* storedBytes) {
  const uint32_t length = uint32_t{Be16(bytes + 22)} * 2;
  const int32_t nibble = bytes[24] & 0x0F;
  const int32_t finetune = nibble >= 8 ? nibble - 16 : nibble;
  const uint32_t loopStart = uint32_t{Be16(bytes + 26)} * 2;
  const uint32_t loopLength = uint32_t{Be16(bytes + 28)} * 2;
  *storedBytes = length;
  sample->length = length;
  sample->bits = 8;
  sample->finetune = static_cast<int8_t>(finetune * 16);
  sample->volume = std::min<uint8_t>(bytes[25], MOD_MAX_VOLUME);
  sample->panning = 128;
  sample->relativeNote = 0;
  // A loop of one word is the format's way to say none.
  if (loopLength > 2) {
    sample->loopType = LOOP_FORWARD;
    sample->loopStart = loopStart;
    sample->loopLength = loopLength;
  } else {
    sample->loopType = LOOP_NONE;
    sample->loopStart = 0;
    sample->loopLength = length;
  }
  ClampLoopToLength(sample);
}

void FillFixedHeader(Module* module, const uint8_t* header, uint32_t patternCount) {
  FixedHeader& fixed = module->fixedHeader;
  std::memcpy(fixed.songName, header, sizeof fixed.songName);
  char tracker[sizeof fixed.trackerName] = "MOD ";
  std::memcpy(tracker + 4, header + SIGNATURE_AT, 4);
  std::memcpy(fixed.trackerName, tracker, sizeof fixed.trackerName);
  fixed.songHeader[10] = static_cast<uint8_t>(patternCount);
  fixed.songHeader[11] = static_cast<uint8_t>(patternCount >> 8);
}

// Patterns are stored row by row across all channels; an FLT8 file stores each 8-channel
// pattern as two 4-channel ones, channels 0-3 first (`bands` 2).
bool LoadModPatterns(Module* module, XmReader* reader, uint32_t storedCount, int32_t bands) {
  const int32_t channels = module->channelCount;
  const int32_t bandChannels = channels / bands;
  module->patternSlots = static_cast<int32_t>(storedCount);
  module->patternsReferenced = static_cast<int32_t>(storedCount);
  module->patterns = static_cast<Pattern*>(HeapAllocZeroed(storedCount * sizeof(Pattern)));
  if (!module->patterns) return false;
  const int32_t rowBytes = bandChannels * CELL_BYTES;
  uint8_t row[XM_MAX_CHANNELS * CELL_BYTES];
  for (uint32_t index = 0; index < storedCount; ++index) {
    Pattern* pattern = &module->patterns[index];
    pattern->rows = MOD_ROWS;
    pattern->cells = static_cast<NoteCell*>(HeapAllocZeroed(sizeof(NoteCell) * MOD_ROWS * channels));
    if (!pattern->cells) return false;
    for (int32_t band = 0; band < bands; ++band) {
      for (int32_t r = 0; r < MOD_ROWS && !reader->ended; ++r) {
        if (!ReadExact(reader, row, rowBytes)) break;  // the file ends: the rest stays empty
        NoteCell* cells = pattern->cells + r * channels + band * bandChannels;
        for (int32_t c = 0; c < bandChannels; ++c) cells[c] = CellOfBytes(row + c * CELL_BYTES);
      }
    }
  }
  return true;
}

bool LoadModSamples(Module* module, XmReader* reader, const uint8_t* header) {
  module->instrumentCount = SAMPLE_SLOTS;
  module->instruments = static_cast<Instrument*>(HeapAllocZeroed(SAMPLE_SLOTS * sizeof(Instrument)));
  if (!module->instruments) return false;
  uint32_t storedBytes[SAMPLE_SLOTS] = {};
  for (int32_t index = 0; index < SAMPLE_SLOTS; ++index) {
    Instrument* instrument = &module->instruments[index];
    for (Sample*& slot : instrument->samples) slot = &emptySample;
    auto* sample = static_cast<Sample*>(HeapAllocZeroed(sizeof(Sample)));
    if (!sample) return false;
    instrument->samples[0] = sample;
    instrument->sampleCount = 1;
    ReadModSampleHeader(header + SAMPLE_HEADER_AT + index * SAMPLE_HEADER_SIZE, sample, &storedBytes[index]);
  }
  for (int32_t index = 0; index < SAMPLE_SLOTS; ++index) {
    const SampleSource source = {storedBytes[index], module->sampleDecoder, index, 0, true};
    if (!LoadSampleData(reader, module->instruments[index].samples[0], source)) return false;
  }
  return true;
}

}  // namespace

int32_t ModChannelsOfSignature(const uint8_t signature[4]) {
  const auto is = [signature](const char* text) { return std::memcmp(signature, text, 4) == 0; };
  if (is("M.K.") || is("M!K!") || is("FLT4") || is("4CHN")) return 4;
  if (is("FLT8")) return 8;
  if (IsDigit(signature[0]) && std::memcmp(signature + 1, "CHN", 3) == 0) return signature[0] - '0';
  if (IsDigit(signature[0]) && IsDigit(signature[1]) && (std::memcmp(signature + 2, "CH", 2) == 0 ||
                                                         std::memcmp(signature + 2, "CN", 2) == 0)) {
    return (signature[0] - '0') * 10 + (signature[1] - '0');
  }
  return 0;
}

bool ParseMod(Module* module, XmReader* reader, const uint8_t* header) {
  const int32_t channels = ModChannelsOfSignature(header + SIGNATURE_AT);
  if (channels > static_cast<int32_t>(XM_MAX_CHANNELS)) return Refuse(reader, XM_LOAD_TOO_MANY_CHANNELS);
  module->fileFormat = FILE_FORMAT_MOD;
  module->initialGlobalVolume = MOD_GLOBAL_VOLUME;
  module->channelCount = static_cast<int16_t>(channels);
  module->songFlags = 0;  // Amiga periods
  module->defaultSpeed = MOD_SPEED;
  module->defaultBpm = MOD_TEMPO;
  const uint8_t storedLength = header[SONG_LENGTH_AT];
  module->songLength = static_cast<int16_t>(std::clamp<int32_t>(storedLength, 1, ORDER_ENTRIES));
  module->restartPosition = 0;
  // Every entry of the order table counts, also those past the song's length: the patterns
  // are stored up to the highest one named. FLT8 entries count 4-channel halves (0, 2, 4 ...).
  const int32_t bands = std::memcmp(header + SIGNATURE_AT, "FLT8", 4) == 0 ? 2 : 1;
  uint32_t patternCount = 0;
  for (int32_t order = 0; order < ORDER_ENTRIES; ++order) {
    const uint8_t number = static_cast<uint8_t>(header[ORDER_TABLE_AT + order] / bands);
    patternCount = std::max<uint32_t>(patternCount, number + 1u);
    if (order < module->songLength) module->orderTable[order] = number;
  }
  FillFixedHeader(module, header, patternCount);
  // The file reaches at least past its patterns and every sample's data.
  int64_t sampleBytes = 0;
  for (int32_t index = 0; index < SAMPLE_SLOTS; ++index) {
    sampleBytes += int64_t{Be16(header + SAMPLE_HEADER_AT + index * SAMPLE_HEADER_SIZE + 22)} * 2;
  }
  ExpectEnd(reader, MOD_HEADER_BYTES + int64_t{patternCount} * MOD_ROWS * channels * CELL_BYTES + sampleBytes);
  if (!LoadModPatterns(module, reader, patternCount, bands)) return false;
  return LoadModSamples(module, reader, header);
}

}  // namespace xm
