#include "loader/xm_patterns.h"

#include <algorithm>

#include "loader/xm_limits.h"
#include "loader/xm_read.h"
#include "platform/system.h"

namespace xm {

namespace {

constexpr int PATTERN_HEADER_BYTES = 9;
constexpr uint8_t CELL_MASK_FLAG = 0x80;
constexpr uint8_t FILE_KEY_OFF = 97;
constexpr uint8_t KEY_OFF = 255;
constexpr uint8_t MAX_INSTRUMENT_NUMBER = 128;

// Every pattern plays at least one row and at most the format's 256.
int32_t PlayableRows(uint32_t storedRows) {
  return static_cast<int32_t>(std::clamp<uint32_t>(storedRows, 1, XM_MAX_ROWS));
}

bool AllocateCells(Pattern* pattern, int32_t rows, int32_t channelCount) {
  pattern->rows = rows;
  const size_t cellCount = static_cast<size_t>(rows) * static_cast<size_t>(channelCount);
  if (cellCount == 0) return true;  // a song without channels has no cell storage
  pattern->cells = static_cast<NoteCell*>(HeapAllocZeroed(cellCount * sizeof(NoteCell)));
  return pattern->cells != nullptr;
}

void CountReferencedPatterns(Module* module) {
  module->patternsReferenced = 0;
  for (int32_t order = 0; order < module->songLength; ++order) {
    if (module->orderTable[order] >= module->patternsReferenced)
      module->patternsReferenced = module->orderTable[order] + 1;
  }
}

// Reads one stored pattern into `pattern`, or past it when `pattern` is null (beyond the
// patterns an order can name). Rows past the format's limit are read and dropped. A pattern the
// file ends inside keeps the cells read before the end; one whose header is missing stays unset.
bool LoadStoredPattern(Module* module, XmReader* reader, Pattern* pattern) {
  const int64_t start = reader->position;
  uint8_t header[PATTERN_HEADER_BYTES];
  if (!ReadExact(reader, header, PATTERN_HEADER_BYTES)) return true;
  const uint32_t storedRows = Le16(header + 5);
  const uint32_t packedBytes = Le16(header + 7);
  const bool hasCellData = packedBytes != 0;
  ExpectEnd(reader, start + PATTERN_HEADER_BYTES + packedBytes);
  const uint32_t channelCount = static_cast<uint32_t>(module->channelCount);
  uint32_t keptCells = 0;
  if (pattern) {
    if (!AllocateCells(pattern, PlayableRows(storedRows), module->channelCount)) return false;
    keptCells = std::min(storedRows, XM_MAX_ROWS) * channelCount;
  }
  if (!hasCellData) return true;
  // The cells are counted, not the packed size: the next pattern starts where the last cell ends.
  const uint32_t storedCells = storedRows * channelCount;
  for (uint32_t index = 0; index < storedCells; ++index) {
    NoteCell cell;
    if (!UnpackCell(reader, &cell)) return true;  // the file ends: this cell and the rest stay empty
    if (index < keptCells) pattern->cells[index] = cell;
  }
  return true;
}

}  // namespace

bool UnpackCell(XmReader* reader, NoteCell* cell) {
  uint8_t fields[5] = {};
  uint8_t first;
  if (!ReadByte(reader, &first)) return false;
  if (first & CELL_MASK_FLAG) {
    for (int field = 0; field < 5; ++field) {
      if ((first & (1 << field)) && !ReadByte(reader, &fields[field])) return false;
    }
  } else {
    fields[0] = first;
    if (!ReadExact(reader, fields + 1, 4)) return false;
  }
  cell->note = fields[0] == FILE_KEY_OFF ? KEY_OFF : fields[0];
  cell->instrument = fields[1] > MAX_INSTRUMENT_NUMBER ? 0 : fields[1];
  cell->volume = fields[2];
  cell->effect = fields[3];
  cell->param = fields[4];
  return true;
}

bool LoadPatterns(Module* module, XmReader* reader, uint32_t storedCount) {
  CountReferencedPatterns(module);
  const int32_t keptCount = static_cast<int32_t>(std::min(storedCount, XM_MAX_PATTERNS));
  module->patternSlots = std::max(keptCount, module->patternsReferenced);
  if (module->patternSlots > 0) {
    module->patterns = static_cast<Pattern*>(HeapAllocZeroed(module->patternSlots * sizeof(Pattern)));
    if (!module->patterns) return false;
  }
  for (uint32_t index = 0; index < storedCount && !reader->ended; ++index) {
    Pattern* pattern = index < static_cast<uint32_t>(keptCount) ? &module->patterns[index] : nullptr;
    if (!LoadStoredPattern(module, reader, pattern)) return false;
  }
  // Patterns the file ends before are missing: an order that names one gets a filler, and
  // those no order names are left out. A loaded pattern has at least one row.
  int32_t present = keptCount;
  while (present > 0 && module->patterns[present - 1].rows == 0) --present;
  module->patternSlots = std::max(present, module->patternsReferenced);
  for (int32_t index = present; index < module->patternSlots; ++index) {
    if (!AllocateCells(&module->patterns[index], XM_FILLER_ROWS, module->channelCount)) return false;
  }
  return true;
}

}  // namespace xm
