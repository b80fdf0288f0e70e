/*
 * Checks a loaded Module against structural rules and returns a message naming the first broken
 * one, or null when all hold. BrokenModulePromise checks the header fields, the order table and
 * each pattern, then each instrument, handing its used samples to BrokenSamplePromise and its two
 * envelopes to BrokenEnvelopePromise. Volatile reads of the last element of each buffer make an
 * undersized allocation show up as a fault under a memory checker.
 */
#include "tests/support/module_promises.h"

#include <cstdint>

using namespace xm;

namespace {

const char* BrokenSamplePromise(const Sample* sample) {
  if (sample->loopType != LOOP_NONE && sample->loopType != LOOP_FORWARD && sample->loopType != LOOP_PINGPONG)
    return "a sample's loop type is none of the three";
  // Widened to 64 bits so the sum cannot wrap; loop start 100 and loop length 50 on a 120-value
  // sample sum to 150 and fail.
  if (uint64_t{sample->loopStart} + sample->loopLength > sample->length) return "a loop ends past its sample";
  if ((sample->data != nullptr) != (sample->length > 0)) return "a sample has data without length or length without data";
  // An empty sample passes here, after the loop check has already required its loop start and loop
  // length to sum to zero.
  if (sample->length == 0) return nullptr;
  if (sample->bits != 16 || sample->loopLength == 0) return "a waveform is not 16-bit or its loop is empty";
  volatile int16_t first = sample->data[0];
  // The buffer must hold SAMPLE_SPARE_VALUES values past the waveform; this reads the last of
  // them.
  volatile int16_t lastSpare = sample->data[sample->length + SAMPLE_SPARE_VALUES - 1];
  (void)first;
  (void)lastSpare;
  return nullptr;
}

const char* BrokenEnvelopePromise(uint8_t pointCount, uint8_t loopStart, uint8_t type) {
  if (pointCount > ENVELOPE_STORED_POINTS) return "an envelope has more than 12 points";
  // A switched-off envelope may have no points or one; one point with a nonzero type fails.
  if (pointCount < 2 && type != 0) return "an envelope of fewer than 2 points is on";
  if (pointCount > 0 && loopStart >= pointCount) return "an envelope loop starts past its points";
  return nullptr;
}

}  // namespace

const char* BrokenModulePromise(const Module* module) {
  if (module->channelCount < 0 || module->channelCount > 32) return "channel count outside 0..32";
  if (module->songLength < 1 || module->songLength > 256) return "song length outside 1..256";
  if (module->restartPosition < 0 || module->restartPosition >= module->songLength) return "restart outside the song";
  if (module->defaultBpm < 1) return "default BPM below 1";
  if (module->patternSlots < 1 || module->patternSlots > 256) return "pattern slots outside 1..256";
  for (int order = 0; order < module->songLength; ++order) {
    if (module->orderTable[order] >= module->patternSlots) return "an order names no pattern slot";
  }
  for (int index = 0; index < module->patternSlots; ++index) {
    const Pattern& pattern = module->patterns[index];
    if (pattern.rows < 1 || pattern.rows > 256) return "a pattern has rows outside 1..256";
    // Cells exist exactly when there are channels; the grid then holds rows times channelCount
    // cells, and the read below touches its last one.
    if ((pattern.cells != nullptr) != (module->channelCount > 0)) return "a pattern's cells do not match the channels";
    if (pattern.cells) {
      volatile uint8_t lastNote = pattern.cells[pattern.rows * module->channelCount - 1].note;
      (void)lastNote;
    }
  }
  if (module->instrumentCount < 0 || module->instrumentCount > 128) return "instrument count outside 0..128";
  for (int index = 0; index < module->instrumentCount; ++index) {
    const Instrument& instrument = module->instruments[index];
    if (instrument.sampleCount < 0 || instrument.sampleCount > MAX_SAMPLES_PER_INSTRUMENT)
      return "an instrument's sample count is outside 0..16";
    for (int slot = 0; slot < MAX_SAMPLES_PER_INSTRUMENT; ++slot) {
      const Sample* sample = instrument.samples[slot];
      if (!sample) return "an instrument has a null sample slot";
      // Every one of the MAX_SAMPLES_PER_INSTRUMENT slots must be non-null; those past sampleCount
      // must all point at the shared emptySample, and only the used ones are checked as waveforms.
      if (slot >= instrument.sampleCount && sample != &emptySample) return "a slot past the samples is not the empty sample";
      if (slot < instrument.sampleCount) {
        if (const char* broken = BrokenSamplePromise(sample)) return broken;
      }
    }
    if (const char* broken = BrokenEnvelopePromise(instrument.volumePointCount, instrument.volumeLoopStart,
                                                   instrument.volumeType))
      return broken;
    if (const char* broken = BrokenEnvelopePromise(instrument.panningPointCount, instrument.panningLoopStart,
                                                   instrument.panningType))
      return broken;
  }
  return nullptr;
}
