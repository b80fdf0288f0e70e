#include "loader/xm_samples.h"

#include <cstring>

#include "loader/xm_read.h"
#include "platform/system.h"

namespace xm {

namespace {

constexpr int SAMPLE_HEADER_READ_BYTES = 17;  // length .. relative note
constexpr int SAMPLE_RESERVED_BYTES = 1;  // then the name
static_assert(SAMPLE_HEADER_READ_BYTES + SAMPLE_RESERVED_BYTES + STORED_NAME_BYTES == SAMPLE_HEADER_BYTES,
              "40-byte headers");
constexpr uint8_t TYPE_FORWARD = 0x01;
constexpr uint8_t TYPE_PINGPONG = 0x02;
constexpr uint8_t TYPE_16_BIT = 0x10;

// `values` signed 16-bit values plus the spare ones after them, zero-filled; null if too large.
int16_t* AllocateWaveform(uint32_t values) {
  const uint64_t bytes = 2 * static_cast<uint64_t>(values) + 2 * SAMPLE_SPARE_VALUES;
  if (bytes > SIZE_MAX) return nullptr;
  return static_cast<int16_t*>(HeapAllocZeroed(static_cast<size_t>(bytes)));
}

// Stored 8-bit values become the high byte; the running sum wraps at 16 bits.
void UndoDeltas8(const uint8_t* deltas, int16_t* data, uint32_t count) {
  uint16_t sum = 0;
  for (uint32_t k = 0; k < count; ++k) {
    sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(deltas[k] << 8));
    data[k] = static_cast<int16_t>(sum);
  }
}

void UndoDeltas16(const uint8_t* deltas, int16_t* data, uint32_t count) {
  uint16_t sum = 0;
  for (uint32_t k = 0; k < count; ++k) {
    sum = static_cast<uint16_t>(sum + Le16(deltas + 2 * k));
    data[k] = static_cast<int16_t>(sum);
  }
}

uint16_t PeakOf(const int16_t* data, uint32_t count) {
  int32_t peak = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const int32_t magnitude = data[k] < 0 ? -int32_t{data[k]} : data[k];
    if (magnitude > peak) peak = magnitude;
  }
  return static_cast<uint16_t>(peak);
}

// Interpolation across the loop end reads one value past it.
void FinishWaveform(Sample* sample, int16_t* data) {
  sample->data = data;
  sample->bits = 16;
  sample->peak = PeakOf(data, sample->length);
  const uint32_t end = sample->loopStart + sample->loopLength;
  if (sample->loopType == LOOP_FORWARD) data[end] = data[sample->loopStart];
  if (sample->loopType == LOOP_PINGPONG) data[end] = data[end - 1];
}

// Stored 8-bit values taken as they are, each the high byte.
void CopyValues8(const uint8_t* stored, int16_t* data, uint32_t count) {
  for (uint32_t k = 0; k < count; ++k) data[k] = static_cast<int16_t>(static_cast<uint16_t>(stored[k] << 8));
}

bool FillFromStored(const uint8_t* stored, Sample* sample, bool plainValues) {
  int16_t* data = AllocateWaveform(sample->length);
  if (!data) return false;
  if (plainValues) {
    CopyValues8(stored, data, sample->length);
  } else if (sample->bits == 16) {
    UndoDeltas16(stored, data, sample->length);
  } else {
    UndoDeltas8(stored, data, sample->length);
  }
  FinishWaveform(sample, data);
  return true;
}

// The decoder gets a zero-filled buffer with the stream at the start of the stored block and
// writes final values: signed bytes, or 16-bit values in the host's order. The stream then
// goes on after the block.
bool FillFromDecoder(XmReader* reader, int64_t blockStart, uint32_t storedRead, Sample* sample,
                     const SampleSource& source) {
  int16_t* buffer = AllocateWaveform(sample->length);
  if (!buffer) return false;
  SeekTo(reader, blockStart);
  const uint32_t byteCount = sample->length * (sample->bits / 8);
  source.decoder(buffer, static_cast<int32_t>(byteCount), sample->bits, source.instrumentIndex,
                 source.sampleIndex);
  SeekTo(reader, blockStart + storedRead);
  if (sample->bits == 16) {
    FinishWaveform(sample, buffer);
    return true;
  }
  int16_t* data = AllocateWaveform(sample->length);
  if (data) {
    const auto* bytes = reinterpret_cast<const int8_t*>(buffer);
    for (uint32_t k = 0; k < sample->length; ++k) data[k] = static_cast<int16_t>(bytes[k] * 256);
    FinishWaveform(sample, data);
  }
  HeapRelease(buffer);
  return data != nullptr;
}

}  // namespace

void ClampLoopToLength(Sample* sample) {
  if (static_cast<uint64_t>(sample->loopStart) + sample->loopLength <= sample->length) return;
  if (sample->loopStart < sample->length) {
    sample->loopLength = sample->length - sample->loopStart;
    return;
  }
  sample->loopType = LOOP_NONE;
  sample->loopStart = 0;
  sample->loopLength = sample->length;
}

bool ReadSampleHeader(XmReader* reader, Sample* sample, uint32_t* storedBytes) {
  uint8_t header[SAMPLE_HEADER_READ_BYTES];
  *storedBytes = 0;
  sample->loopType = LOOP_NONE;
  if (!ReadExact(reader, header, SAMPLE_HEADER_READ_BYTES)) return false;
  *storedBytes = Le32(header);
  sample->length = Le32(header);
  sample->loopStart = Le32(header + 4);
  sample->loopLength = Le32(header + 8);
  sample->volume = header[12];
  sample->finetune = static_cast<int8_t>(header[13]);
  const uint8_t type = header[14];
  sample->loopType = LOOP_NONE;
  sample->bits = 8;
  if (type & TYPE_FORWARD) sample->loopType = LOOP_FORWARD;
  if (type & TYPE_PINGPONG) sample->loopType = LOOP_PINGPONG;
  if (type & TYPE_16_BIT) sample->bits = 16;
  sample->bitsStored = sample->bits;
  if (sample->loopType == LOOP_NONE) {
    sample->loopStart = 0;
    sample->loopLength = sample->length;
  }
  if (sample->bits == 16) {
    sample->length >>= 1;
    sample->loopStart >>= 1;
    sample->loopLength >>= 1;
  }
  if (sample->loopLength == 0) {
    sample->loopStart = 0;
    sample->loopLength = sample->length;
    sample->loopType = LOOP_NONE;
  }
  sample->panning = header[15];
  sample->relativeNote = static_cast<int8_t>(header[16]);
  SkipBytes(reader, SAMPLE_RESERVED_BYTES);
  ReadSpareBytes(reader, sample->name, STORED_NAME_BYTES);
  ClampLoopToLength(sample);
  return true;
}

bool LoadSampleData(XmReader* reader, Sample* sample, const SampleSource& source) {
  if (source.storedBytes == 0) return true;
  const int64_t blockStart = StreamTell(reader->stream);
  // The whole stored block is consumed, also the odd last byte of 16-bit data, so the next
  // block starts where the file puts it. What the stream does not hold is cut off.
  uint8_t* stored;
  uint32_t storedRead;
  if (!ReadAvailable(reader, source.storedBytes, &stored, &storedRead)) return false;
  sample->length = storedRead / (sample->bits / 8);
  ClampLoopToLength(sample);
  bool filled = true;
  if (sample->length > 0) {
    filled = source.decoder ? FillFromDecoder(reader, blockStart, storedRead, sample, source)
                            : FillFromStored(stored, sample, source.plainValues);
  }
  if (stored) HeapRelease(stored);
  return filled;
}

}  // namespace xm
