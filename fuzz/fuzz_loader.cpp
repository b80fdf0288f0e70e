// libFuzzer target: loads arbitrary bytes as an XM file through the stream layer, checks what
// every loaded song promises the replayer and the mixer, and frees it. Each input is loaded
// twice, without and with a sample decoder.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "xm_records.h"
#include "xmplayer/xmplayer.h"

using namespace xm;

namespace {

struct MemoryFile {
  const uint8_t* bytes;
  int64_t size;
  int64_t position;
};

void* Open(void* source) { return source; }
void Close(void*) {}
int32_t Read(uint8_t* destination, int32_t count, void* handle) {
  auto* file = static_cast<MemoryFile*>(handle);
  int64_t n = file->size - file->position;
  if (count < n) n = count;
  if (n <= 0) return 0;
  std::memcpy(destination, file->bytes + file->position, static_cast<size_t>(n));
  file->position += n;
  return static_cast<int32_t>(n);
}
void Seek(void* handle, int32_t offset, int32_t whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  int64_t position = whence == 0 ? offset : whence == 1 ? file->position + offset : file->size + offset;
  file->position = position < 0 ? 0 : position > file->size ? file->size : position;
}
int32_t Tell(void* handle) { return static_cast<int32_t>(static_cast<MemoryFile*>(handle)->position); }

// Writes exactly the bytes it is told to; a buffer smaller than promised shows as an overflow.
int32_t FillingDecoder(void* buffer, int32_t byteCount, int32_t, int32_t, int32_t) {
  std::memset(buffer, 0x5A, static_cast<size_t>(byteCount));
  return 0;
}

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

void CheckSample(const Sample* sample) {
  Require(sample->loopType == LOOP_NONE || sample->loopType == LOOP_FORWARD || sample->loopType == LOOP_PINGPONG);
  Require(uint64_t{sample->loopStart} + sample->loopLength <= sample->length);
  Require((sample->data != nullptr) == (sample->length > 0));
  if (sample->length == 0) return;
  Require(sample->bits == 16 && sample->loopLength > 0);
  // Touch the first value and the last spare one: the block must hold both.
  volatile int16_t first = sample->data[0];
  volatile int16_t lastSpare = sample->data[sample->length + SAMPLE_SPARE_VALUES - 1];
  (void)first;
  (void)lastSpare;
}

void CheckEnvelope(uint8_t pointCount, uint8_t loopStart, uint8_t type) {
  Require(pointCount <= ENVELOPE_STORED_POINTS);
  Require(pointCount >= 2 || type == 0);
  Require(pointCount == 0 || loopStart < pointCount);
}

void CheckModule(const Module* module) {
  Require(module->channelCount >= 0 && module->channelCount <= 32);
  Require(module->songLength >= 1 && module->songLength <= 256);
  Require(module->restartPosition >= 0 && module->restartPosition < module->songLength);
  Require(module->defaultBpm >= 1);
  Require(module->patternSlots >= 1 && module->patternSlots <= 256);
  for (int order = 0; order < module->songLength; ++order) Require(module->orderTable[order] < module->patternSlots);
  for (int index = 0; index < module->patternSlots; ++index) {
    const Pattern& pattern = module->patterns[index];
    Require(pattern.rows >= 1 && pattern.rows <= 256);
    Require((pattern.cells != nullptr) == (module->channelCount > 0));
    if (pattern.cells) {
      volatile uint8_t lastNote = pattern.cells[pattern.rows * module->channelCount - 1].note;
      (void)lastNote;
    }
  }
  Require(module->instrumentCount >= 0 && module->instrumentCount <= 128);
  for (int index = 0; index < module->instrumentCount; ++index) {
    const Instrument& instrument = module->instruments[index];
    Require(instrument.sampleCount >= 0 && instrument.sampleCount <= MAX_SAMPLES_PER_INSTRUMENT);
    for (int slot = 0; slot < MAX_SAMPLES_PER_INSTRUMENT; ++slot) {
      Require(instrument.samples[slot] != nullptr);
      Require(slot < instrument.sampleCount || instrument.samples[slot] == &emptySample);
      if (slot < instrument.sampleCount) CheckSample(instrument.samples[slot]);
    }
    CheckEnvelope(instrument.volumePointCount, instrument.volumeLoopStart, instrument.volumeType);
    CheckEnvelope(instrument.panningPointCount, instrument.panningLoopStart, instrument.panningType);
  }
}

void LoadCheckAndFree(const uint8_t* data, size_t size, XmSampleDecoder decoder) {
  MemoryFile file{data, static_cast<int64_t>(size), 0};
  Module* module = XmLoadModule(&file, decoder);
  if (module) CheckModule(module);
  XmFreeModule(module);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  XmSetStreamCallbacks(Open, Close, Read, Seek, Tell);
  LoadCheckAndFree(data, size, nullptr);
  LoadCheckAndFree(data, size, FillingDecoder);
  return 0;
}
