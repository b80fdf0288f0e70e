// What a loaded song holds, for a host to show: its description, instruments, samples, order
// table and pattern cells, as loaded.
#include <cstring>

#include "xm_record_size.h"
#include "xm_records.h"
#include "xmplayer/xmplayer.h"

namespace xm {

namespace {

// The value callers see for a key-off note; the loader stores key off as 255 in a cell, and
// XmGetPatternCell turns it back into this.
constexpr int32_t PUBLIC_KEY_OFF = 97;

// Stored names need not end with a zero, so this copies at most N-1 bytes and always writes the
// ending zero. For example, a 20-byte stored name copied into char[17] keeps its first 16 bytes.
template <size_t N>
void CopyName(char (&to)[N], const char* from, size_t stored) {
  static_assert(N > 0, "room for the ending zero");
  const size_t bytes = stored < N - 1 ? stored : N - 1;
  std::memcpy(to, from, bytes);
  to[bytes] = '\0';
}

// A slot with no rows counts as missing, so a null result covers a missing module, a number
// outside the slots, no pattern array and an unset slot alike.
const Pattern* PatternAt(const Module* module, int32_t pattern) {
  if (!module || pattern < 0 || pattern >= module->patternSlots || !module->patterns) return nullptr;
  const Pattern* found = &module->patterns[pattern];
  return found->rows > 0 ? found : nullptr;
}

}  // namespace

}  // namespace xm

// Fills a local zeroed record and writes it out only on success, so `info` is left untouched when
// the handle gives no module or RecordHasFields rejects it.
bool XmGetModuleInfo(const XmModule* handle, XmModuleInfo* info) {
  const xm::Module* module = xm::ModuleOf(handle);
  if (!module || !xm::RecordHasFields(info)) return false;
  XmModuleInfo found{};
  const xm::FixedHeader& stored = module->fixedHeader;
  xm::CopyName(found.name, stored.songName, sizeof stored.songName);
  xm::CopyName(found.trackerName, stored.trackerName, sizeof stored.trackerName);
  found.channels = module->channelCount;
  // Counted from the stored header, so this can differ from the pattern slots the load kept.
  found.patterns = xm::StoredPatternCount(stored);
  found.instruments = module->instrumentCount;
  found.orders = module->songLength;
  found.restartOrder = module->restartPosition;
  // Bit 0 of the song flags.
  found.linearFrequencies = (module->songFlags & 1) != 0;
  found.speed = module->defaultSpeed;
  found.bpm = module->defaultBpm;
  xm::CopyRecordOut(info, found);
  return true;
}

bool XmGetInstrumentInfo(const XmModule* handle, int32_t instrument, XmInstrumentInfo* info) {
  const xm::Module* module = xm::ModuleOf(handle);
  if (!module || !xm::RecordHasFields(info) || instrument < 0 || instrument >= module->instrumentCount) return false;
  const xm::Instrument& stored = module->instruments[instrument];
  XmInstrumentInfo found{};
  xm::CopyName(found.name, stored.name, sizeof stored.name);
  found.samples = stored.sampleCount;
  xm::CopyRecordOut(info, found);
  return true;
}

bool XmGetSampleInfo(const XmModule* handle, int32_t instrument, int32_t sample, XmSampleInfo* info) {
  const xm::Module* module = xm::ModuleOf(handle);
  if (!module || !xm::RecordHasFields(info) || instrument < 0 || instrument >= module->instrumentCount) return false;
  const xm::Instrument& owner = module->instruments[instrument];
  // A slot can hold a null pointer; that sample is reported as missing.
  if (sample < 0 || sample >= owner.sampleCount || !owner.samples[sample]) return false;
  const xm::Sample& stored = *owner.samples[sample];
  XmSampleInfo found{};
  xm::CopyName(found.name, stored.name, sizeof stored.name);
  found.length = stored.length;
  // With no loop, the loop start and length are reported as 0 whatever the file held.
  found.loopStart = stored.loopType == xm::LOOP_NONE ? 0 : stored.loopStart;
  found.loopLength = stored.loopType == xm::LOOP_NONE ? 0 : stored.loopLength;
  // Public codes: forward is 1, ping-pong is 2, and any other loop type is 0.
  found.loopType = stored.loopType == xm::LOOP_FORWARD ? 1 : (stored.loopType == xm::LOOP_PINGPONG ? 2 : 0);
  found.bitsStored = stored.bitsStored;
  found.volume = stored.volume;
  found.finetune = stored.finetune;
  found.panning = stored.panning;
  found.relativeNote = stored.relativeNote;
  xm::CopyRecordOut(info, found);
  return true;
}

// Returns -1 for a missing module or an order outside 0..songLength-1; otherwise it returns the
// raw table entry.
int32_t XmGetOrderPattern(const XmModule* handle, int32_t order) {
  const xm::Module* module = xm::ModuleOf(handle);
  if (!module || order < 0 || order >= module->songLength) return -1;
  return module->orderTable[order];
}

// Because PatternAt rejects slots with no rows, 0 here always means there is no such pattern.
int32_t XmGetPatternRows(const XmModule* handle, int32_t pattern) {
  const xm::Pattern* found = xm::PatternAt(xm::ModuleOf(handle), pattern);
  return found ? found->rows : 0;
}

bool XmGetPatternCell(const XmModule* handle, int32_t pattern, int32_t row, int32_t channel, XmPatternCell* cell) {
  const xm::Module* module = xm::ModuleOf(handle);
  const xm::Pattern* found = xm::PatternAt(module, pattern);
  // `module` is non-null whenever `found` is, because PatternAt checks it.
  if (!found || !cell || row < 0 || row >= found->rows || channel < 0 || channel >= module->channelCount) return false;
  XmPatternCell out{};
  if (found->cells) {
    // Cells are stored row by row, so row 2, channel 3 of an 8-channel song is at 2*8+3 = 19; the
    // size_t cast keeps the product out of int arithmetic.
    const xm::NoteCell& stored = found->cells[static_cast<size_t>(row) * module->channelCount + channel];
    out.note = stored.note == 255 ? xm::PUBLIC_KEY_OFF : stored.note;
    out.instrument = stored.instrument;
    out.volume = stored.volume;
    out.effect = stored.effect;
    out.param = stored.param;
  }
  *cell = out;
  return true;
}
