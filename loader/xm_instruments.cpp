#include "loader/xm_instruments.h"

#include "loader/xm_limits.h"
#include "loader/xm_read.h"
#include "loader/xm_samples.h"
#include "platform/system.h"

namespace xm {

namespace {

constexpr int TYPE_BYTES = 1;  // after the name; not used
// Sample header size (not used), sample map, two envelopes of 12 points, 16 single fields.
constexpr int INSTRUMENT_BODY_BYTES = 4 + 96 + 48 + 48 + 16;

void ReadEnvelopePoints(const uint8_t* bytes, EnvelopePoint* points) {
  for (int point = 0; point < ENVELOPE_STORED_POINTS; ++point) {
    points[point].tick = Le16(bytes + 4 * point);
    points[point].value = Le16(bytes + 4 * point + 2);
  }
}

// An envelope uses at most its 12 stored points, and its loop start is one of them: the
// envelope jumps there. A sustain or loop end index past the points never matches a point,
// so those stay as the file has them.
void LimitEnvelope(uint8_t* pointCount, uint8_t* loopStart, uint8_t* type) {
  if (*pointCount < 2) *type = 0;
  if (*pointCount > ENVELOPE_STORED_POINTS) *pointCount = ENVELOPE_STORED_POINTS;
  if (*pointCount > 0 && *loopStart >= *pointCount) *loopStart = *pointCount - 1;
}

void ReadInstrumentBody(const uint8_t* body, Instrument* instrument) {
  const uint8_t* map = body + 4;
  for (int note = 0; note < 96; ++note) instrument->sampleMap[note] = map[note];
  ReadEnvelopePoints(body + 100, instrument->volumeEnvelope);
  ReadEnvelopePoints(body + 148, instrument->panningEnvelope);
  const uint8_t* fields = body + 196;
  instrument->volumePointCount = fields[0];
  instrument->panningPointCount = fields[1];
  instrument->volumeSustain = fields[2];
  instrument->volumeLoopStart = fields[3];
  instrument->volumeLoopEnd = fields[4];
  instrument->panningSustain = fields[5];
  instrument->panningLoopStart = fields[6];
  instrument->panningLoopEnd = fields[7];
  instrument->volumeType = fields[8];
  instrument->panningType = fields[9];
  instrument->autoVibratoType = fields[10];
  instrument->autoVibratoSweep = fields[11];
  instrument->autoVibratoDepth = fields[12];
  instrument->autoVibratoRate = fields[13];
  instrument->fadeout = static_cast<uint16_t>(Le16(fields + 14) * 2);  // wraps at 16 bits
  LimitEnvelope(&instrument->volumePointCount, &instrument->volumeLoopStart, &instrument->volumeType);
  LimitEnvelope(&instrument->panningPointCount, &instrument->panningLoopStart, &instrument->panningType);
}

// Reads every sample header first, then every data block: the file keeps them in that order.
// `sampleCount` counts the samples allocated so far. When the file ends inside a header, that
// sample is the instrument's last, and it is empty.
bool LoadSamples(XmReader* reader, Instrument* instrument, uint32_t storedCount, int64_t headersStart,
                 const SampleSource& common) {
  uint32_t storedBytes[XM_MAX_SAMPLES] = {};
  int64_t dataBytes = 0;
  for (uint32_t index = 0; index < storedCount; ++index) {
    auto* sample = static_cast<Sample*>(HeapAllocZeroed(sizeof(Sample)));
    if (!sample) return false;
    instrument->samples[index] = sample;
    instrument->sampleCount = static_cast<int32_t>(index + 1);
    if (!ReadSampleHeader(reader, sample, &storedBytes[index])) break;
    dataBytes += storedBytes[index];
  }
  ExpectEnd(reader, headersStart + int64_t{SAMPLE_HEADER_BYTES} * storedCount + dataBytes);
  for (int32_t index = 0; index < instrument->sampleCount; ++index) {
    SampleSource source = common;
    source.storedBytes = storedBytes[index];
    source.sampleIndex = index;
    if (!LoadSampleData(reader, instrument->samples[index], source)) return false;
  }
  return true;
}

// An instrument the file ends inside before its sample headers has no samples.
bool LoadInstrument(Module* module, XmReader* reader, int32_t index) {
  Instrument* instrument = &module->instruments[index];
  for (Sample*& slot : instrument->samples) slot = &emptySample;
  const int64_t start = StreamTell(reader->stream);
  uint8_t field[4];
  if (!ReadExact(reader, field, 4)) return true;
  const int64_t samplesStart = start + Le32(field);
  ExpectEnd(reader, samplesStart);
  ReadSpareBytes(reader, instrument->name, STORED_NAME_BYTES);
  SkipBytes(reader, TYPE_BYTES);
  if (!ReadExact(reader, field, 2)) return true;
  const uint32_t sampleCount = Le16(field);
  if (sampleCount > XM_MAX_SAMPLES) return Refuse(reader, XM_LOAD_TOO_MANY_SAMPLES);
  if (sampleCount == 0) return SeekTo(reader, samplesStart);
  uint8_t body[INSTRUMENT_BODY_BYTES];
  if (!ReadExact(reader, body, INSTRUMENT_BODY_BYTES)) return true;
  ReadInstrumentBody(body, instrument);
  if (!SeekTo(reader, samplesStart)) return false;
  const SampleSource common = {0, module->sampleDecoder, index, 0};
  return LoadSamples(reader, instrument, sampleCount, samplesStart, common);
}

}  // namespace

bool LoadInstruments(Module* module, XmReader* reader) {
  if (module->instrumentCount <= 0) return true;
  module->instruments =
      static_cast<Instrument*>(HeapAllocZeroed(static_cast<size_t>(module->instrumentCount) * sizeof(Instrument)));
  if (!module->instruments) return false;
  for (int32_t index = 0; index < module->instrumentCount; ++index) {
    if (!LoadInstrument(module, reader, index)) return false;
  }
  return true;
}

}  // namespace xm
