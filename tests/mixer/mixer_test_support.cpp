/*
 * Builds the fixtures the mixer tests rely on: samples with a guard value past the loop end,
 * voices placed in the shared global voice table, and field-by-field difference reports.
 * MakeTestSample returns a TestSample that owns the data block its Sample points into, so it must
 * outlive any voice playing that sample. StartTestVoice resets the whole table before setting one
 * voice, so each call leaves only that voice started. Both Describe functions return an empty
 * string on a match, which is what the tests compare against.
 */
#include "tests/support/test_context.h"
#include "tests/mixer/mixer_test_support.h"

#include <cstdio>
#include <cstring>
#include <string>


using namespace xm;

std::unique_ptr<TestSample> MakeTestSample(const std::vector<int16_t>& values, uint8_t loopType, uint32_t loopStart,
                                           uint32_t loopLength) {
  auto test = std::make_unique<TestSample>();
  const uint32_t length = static_cast<uint32_t>(values.size());
  Sample& sample = test->sample;
  // Zeroing the whole Sample leaves data null and every field not set below at zero.
  std::memset(&sample, 0, sizeof(sample));
  sample.length = length;
  sample.bits = 16;
  sample.loopType = loopType;
  // An unlooped sample takes its whole length as its loop range, whatever loopStart and loopLength
  // were passed.
  if (loopType == LOOP_NONE) {
    sample.loopStart = 0;
    sample.loopLength = length;
  } else {
    sample.loopStart = loopStart;
    sample.loopLength = loopLength;
  }
  // An empty sample gets no block, so its data stays null.
  if (length > 0) {
    // The () zero-fills the block, spare values included, so an unlooped sample reads 0 past its
    // last frame.
    test->block.reset(new int16_t[length + SAMPLE_SPARE_VALUES]());
    std::memcpy(test->block.get(), values.data(), length * sizeof(int16_t));
    // The guard at loopEnd gives interpolation past the last loop frame the value that follows it
    // in play: the loop start for forward loops, the last loop frame again for ping-pong; loopEnd
    // must stay below length + SAMPLE_SPARE_VALUES.
    const uint32_t loopEnd = loopStart + loopLength;
    if (loopType == LOOP_FORWARD) test->block[loopEnd] = test->block[loopStart];
    if (loopType == LOOP_PINGPONG) test->block[loopEnd] = test->block[loopEnd - 1];
    sample.data = test->block.get();
  }
  return test;
}

void SetMixerEngineValues() {
  SetReplayRate(&testContext, 44100);
}

Voice* StartTestVoice(int index, Sample* sample, int64_t position, uint64_t step, int32_t gainLeft,
                      int32_t gainRight) {
  InitVoiceTable(voiceTable);
  Voice* voice = &voiceTable[index];
  voice->sample = sample;
  // Position and step are 32.32 fixed point, whole frames in the upper half and the fraction of
  // 2^32 in the lower; 3.75 is 3 << 32 | 0xC0000000.
  voice->posInt = static_cast<int32_t>(position >> 32);
  voice->posFrac = static_cast<uint32_t>(position);
  voice->stepInt = static_cast<uint32_t>(step >> 32);
  voice->stepFrac = static_cast<uint32_t>(step);
  voice->direction = DIR_FORWARD;
  // Current and last gains stay zero from InitVoiceTable, so the mixer ramps this voice in from
  // silence.
  voice->gainLeft = gainLeft;
  voice->gainRight = gainRight;
  return voice;
}

Voice* StartSteadyTestVoice(int index, Sample* sample, int64_t position, uint64_t step, int32_t gainLeft,
                            int32_t gainRight) {
  Voice* voice = StartTestVoice(index, sample, position, step, gainLeft, gainRight);
  // Last and current gains already at the target (current ones times 256) leave nothing to ramp,
  // so the first frame mixes at full gain.
  voice->lastGainLeft = gainLeft;
  voice->lastGainRight = gainRight;
  voice->curGainLeft = gainLeft * 256;
  voice->curGainRight = gainRight * 256;
  return voice;
}

namespace {

// Comparing bit patterns tells apart floats that compare equal, such as 0.0 and -0.0.
uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

}  // namespace

// Reports only the first differing field in the order listed, with pointers compared as integers
// and floats by bit pattern; snprintf cuts a longer message at 159 characters.
std::string DescribeVoiceDifference(const Voice& expected, const Voice& actual) {
  char text[160];
#define XM_COMPARE_FIELD(field, a, b)                                                                      \
  if ((a) != (b)) {                                                                                        \
    std::snprintf(text, sizeof(text), "voice %d: %s expected %lld, got %lld", expected.index, #field,      \
                  static_cast<long long>(a), static_cast<long long>(b));                                   \
    return text;                                                                                           \
  }
  XM_COMPARE_FIELD(index, expected.index, actual.index)
  XM_COMPARE_FIELD(volume, expected.volume, actual.volume)
  XM_COMPARE_FIELD(panning, expected.panning, actual.panning)
  XM_COMPARE_FIELD(startOffset, expected.startOffset, actual.startOffset)
  XM_COMPARE_FIELD(sample, reinterpret_cast<intptr_t>(expected.sample), reinterpret_cast<intptr_t>(actual.sample))
  XM_COMPARE_FIELD(gainRight, expected.gainRight, actual.gainRight)
  XM_COMPARE_FIELD(gainLeft, expected.gainLeft, actual.gainLeft)
  XM_COMPARE_FIELD(posInt, expected.posInt, actual.posInt)
  XM_COMPARE_FIELD(posFrac, expected.posFrac, actual.posFrac)
  XM_COMPARE_FIELD(stepFrac, expected.stepFrac, actual.stepFrac)
  XM_COMPARE_FIELD(stepInt, expected.stepInt, actual.stepInt)
  XM_COMPARE_FIELD(direction, expected.direction, actual.direction)
  XM_COMPARE_FIELD(lastGainRight, expected.lastGainRight, actual.lastGainRight)
  XM_COMPARE_FIELD(lastGainLeft, expected.lastGainLeft, actual.lastGainLeft)
  XM_COMPARE_FIELD(curGainRight, expected.curGainRight, actual.curGainRight)
  XM_COMPARE_FIELD(curGainLeft, expected.curGainLeft, actual.curGainLeft)
  XM_COMPARE_FIELD(rampDeltaRight, FloatBits(expected.rampDeltaRight), FloatBits(actual.rampDeltaRight))
  XM_COMPARE_FIELD(rampDeltaLeft, FloatBits(expected.rampDeltaLeft), FloatBits(actual.rampDeltaLeft))
  XM_COMPARE_FIELD(rampFrames, expected.rampFrames, actual.rampFrames)
#undef XM_COMPARE_FIELD
  return std::string();
}

std::string DescribeBufferDifference(const std::vector<float>& expected, const std::vector<float>& actual) {
  if (expected.size() != actual.size()) return "buffer sizes differ";
  for (size_t i = 0; i < expected.size(); ++i) {
    // Buffers are interleaved stereo: index i is frame i / 2, odd indices the right channel.
    if (FloatBits(expected[i]) != FloatBits(actual[i])) {
      char text[160];
      std::snprintf(text, sizeof(text), "frame %zu %s: expected %.9g (0x%08x), got %.9g (0x%08x)", i / 2,
                    (i & 1) != 0 ? "right" : "left", expected[i], FloatBits(expected[i]), actual[i],
                    FloatBits(actual[i]));
      return text;
    }
  }
  return std::string();
}
