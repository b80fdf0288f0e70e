// Hand-made samples and voices for the mixer's tests.
#ifndef TESTS_MIXER_MIXER_TEST_SUPPORT_H
#define TESTS_MIXER_MIXER_TEST_SUPPORT_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mixer/voice.h"
#include "xm_records.h"

using namespace xm;

// A sample laid out as the loader leaves it: exactly length values plus 8 spare values in one
// heap block (so a sanitizer sees any read outside), the guard value after the loop.
struct TestSample {
  std::unique_ptr<int16_t[]> block;
  Sample sample;
};

// loopType LOOP_NONE ignores loopStart and loopLength (the loop end is then the length).
std::unique_ptr<TestSample> MakeTestSample(const std::vector<int16_t>& values, uint8_t loopType,
                                           uint32_t loopStart = 0, uint32_t loopLength = 0);

// Ramp length and its inverse as playback start sets them at 44,100 Hz.
void SetMixerEngineValues();

// Clears the voice table and makes voice `index` sound `sample` from `position` (32.32) at
// `step` (32.32) with the given gain targets; no ramp has run (current gains 0).
Voice* StartTestVoice(int index, Sample* sample, int64_t position, uint64_t step, int32_t gainLeft,
                      int32_t gainRight);

// The same voice with its ramp already finished (current gains equal the targets).
Voice* StartSteadyTestVoice(int index, Sample* sample, int64_t position, uint64_t step, int32_t gainLeft,
                            int32_t gainRight);

constexpr uint64_t kStepOne = uint64_t{1} << 32;
inline int64_t FramePosition(int64_t integer, uint32_t fraction = 0) {
  return static_cast<int64_t>((static_cast<uint64_t>(integer) << 32) | fraction);
}
inline int64_t VoicePosition(const Voice& voice) { return FramePosition(voice.posInt, voice.posFrac); }

// Every field, floats by their bits; empty when equal, else the first difference.
std::string DescribeVoiceDifference(const Voice& expected, const Voice& actual);

// Bitwise comparison of two float buffers; empty when equal, else the first differing value.
std::string DescribeBufferDifference(const std::vector<float>& expected, const std::vector<float>& actual);

#endif
