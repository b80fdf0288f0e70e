// The fast mixer against its one-frame-at-a-time twin, bit for bit, over random voices,
// passes, ramps, loops, directions, gains and pre-filled buffers, with every kernel the
// processor offers. The seed is printed; XM_MIX_SEED=... replays a run, XM_MIX_TRIALS=...
// sets the number of trials per kernel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/test_context.h"
#include "mixer/mix_kernels.h"
#include "mixer/mix_voices.h"
#include "tests/mixer/mix_reference.h"
#include "tests/mixer/mixer_test_support.h"

using namespace xm;

namespace {

// Reference mixing, fast mixing and moving voices on all share this shape, so RunTrial can drive
// any of them on voiceTable.
typedef void (*MixFunction)(float* buffer, int32_t frames);

// New target gains for one voice-table slot, applied just before a call.
struct GainChange {
  int voice;
  int32_t gainLeft;
  int32_t gainRight;
};

// One call on a slice of the trial buffer; the calls tile the buffer in order, and a call can have
// 0 frames.
struct MixCall {
  int32_t firstFrame;
  int32_t frames;
  std::vector<GainChange> changes;
};

// The samples own the data the voices point into, so they must outlive every run of the trial;
// voices is a full table of MIXED_VOICES entries.
struct Trial {
  std::vector<std::unique_ptr<TestSample>> samples;
  std::vector<Voice> voices;
  std::vector<float> buffer;
  std::vector<MixCall> calls;
};

// Snapshots of the whole buffer and of the whole voice table taken after each call, in call order.
struct Outcome {
  std::vector<std::vector<float>> buffers;  // after each call
  std::vector<std::vector<Voice>> voices;
};

uint64_t SeedFromEnvironment() {
  const char* text = std::getenv("XM_MIX_SEED");
  // Base 0 accepts decimal, 0x hex and leading-0 octal seeds; without one, two random_device draws
  // are combined into 64 bits.
  if (text != nullptr && *text != '\0') return std::strtoull(text, nullptr, 0);
  return std::random_device{}() * 0x100000001ull ^ static_cast<uint64_t>(std::random_device{}());
}

int TrialsFromEnvironment(int fallback) {
  const char* text = std::getenv("XM_MIX_TRIALS");
  // Text with no leading digits makes atoi return 0, so no trials run.
  return text != nullptr && *text != '\0' ? std::atoi(text) : fallback;
}

struct Random {
  std::mt19937_64 engine;
  uint64_t Bits() { return engine(); }
  int64_t Range(int64_t low, int64_t high) {  // inclusive
    // Inclusive on both ends by a modulo, so high - low + 1 must be positive; the callers guard
    // the empty ranges, such as a sample of length 0.
    return low + static_cast<int64_t>(Bits() % static_cast<uint64_t>(high - low + 1));
  }
  // True for `percent` of the 100 equally likely draws 0..99.
  bool Chance(int percent) { return Range(0, 99) < percent; }
};

std::unique_ptr<TestSample> RandomSample(Random& random) {
  int64_t length;
  // Lengths 0..3 one time in ten, 4..40 three times in ten, 41..400 otherwise.
  switch (random.Range(0, 9)) {
    case 0: length = random.Range(0, 3); break;
    case 1: case 2: case 3: length = random.Range(4, 40); break;
    default: length = random.Range(41, 400); break;
  }
  std::vector<int16_t> values(static_cast<size_t>(length));
  const int64_t shape = random.Range(0, 3);
  for (size_t i = 0; i < values.size(); ++i) {
    switch (shape) {
      // The shapes are full-range noise, alternating extremes, a smooth sine and near-silence,
      // which stress interpolation differently.
      case 0: values[i] = static_cast<int16_t>(random.Range(-32768, 32767)); break;
      case 1: values[i] = (i & 1) != 0 ? int16_t{-32768} : int16_t{32767}; break;  // extreme neighbours
      case 2: values[i] = static_cast<int16_t>(std::lround(20000.0 * std::sin(0.3 * static_cast<double>(i)))); break;
      default: values[i] = static_cast<int16_t>(random.Range(-3, 3)); break;
    }
  }
  uint8_t loopType = LOOP_NONE;
  uint32_t loopStart = 0;
  uint32_t loopLength = 0;
  // Kinds 0..2 give no loop, 3..5 forward and 6..9 ping-pong; a sample of length 0 never loops.
  const int64_t kind = random.Range(0, 9);
  if (length > 0 && kind >= 3) {
    loopType = kind < 6 ? LOOP_FORWARD : LOOP_PINGPONG;
    // The loop always lies inside the data: loopStart is at most length - 1 and loopLength at most
    // length - loopStart.
    loopStart = random.Chance(40) ? 0 : static_cast<uint32_t>(random.Range(0, length - 1));
    loopLength = static_cast<uint32_t>(random.Range(1, length - loopStart));
    // One in five loops is cut to 1..3 frames, forcing many boundary passes within one call.
    if (random.Chance(20)) loopLength = static_cast<uint32_t>(random.Range(1, std::min<int64_t>(3, length - loopStart)));
  }
  auto sample = MakeTestSample(values, loopType, loopStart, loopLength);
  // The type is changed after MakeTestSample, so the loop fields stay set while the mixer must
  // treat the sample as unlooped.
  if (kind == 2) sample->sample.loopType = 0;  // an unnormalised type stops like no loop
  return sample;
}

uint64_t RandomStep(Random& random) {
  uint64_t step;
  // Cases 4 and 5 reach past 256 frames, exercising the step cap; case 6 gives steps too small for
  // the 8.24 count, and case 5 can give no step at all.
  switch (random.Range(0, 11)) {
    case 0: case 1: step = kStepOne; break;
    case 2: step = kStepOne / 2; break;
    // Multiples of 4 from 4 up to 2^32.
    case 3: step = static_cast<uint64_t>(random.Range(1, 1 << 30)) << 2; break;  // below 1/4 frame
    case 4: step = static_cast<uint64_t>(random.Range(4, 300)) << 32 | (random.Bits() & 0xFFFFFFFF); break;
    case 5: step = random.Chance(50) ? random.Bits() : 0; break;  // anything, or no movement at all
    case 6: step = static_cast<uint64_t>(random.Range(0, 255)); break;  // below 2^-24 frame
    default: step = static_cast<uint64_t>(random.Range(42949673, int64_t{4} << 32)); break;  // 0.01 .. 4.0
  }
  // Flipping the lowest bit gives odd steps, which the advance's low-bit rule treats differently
  // going forward and backward.
  if (random.Chance(30)) step ^= 1;  // odd steps exercise the low-bit rule
  return step;
}

int32_t RandomGain(Random& random) {
  // Zero three times in ten; otherwise a few values fall outside 0..128, down to -5 and up to 300.
  if (random.Chance(30)) return 0;
  if (random.Chance(3)) return static_cast<int32_t>(random.Range(-5, 300));
  return static_cast<int32_t>(random.Range(0, 128));
}

void RandomVoice(Random& random, Voice* voice, Sample* sample) {
  voice->sample = sample;
  const int64_t length = sample->length;
  const int64_t loopStart = sample->loopStart;
  const int64_t loopEnd = loopStart + sample->loopLength;
  const uint32_t fraction = static_cast<uint32_t>(random.Bits());
  int64_t integer;
  // Three cases in eight aim at the loop's end, beyond it or just below its start; the rest pick
  // any frame of the data.
  switch (random.Range(0, 7)) {
    case 0: integer = loopEnd; break;                                                     // on or a hair past the end
    case 1: integer = loopEnd + random.Range(0, 3 * (loopEnd - loopStart) + 3); break;  // well past it
    case 2: integer = loopStart - 1; break;                                             // a hair below the start
    default: integer = length > 0 ? random.Range(0, length - 1) : 0; break;
  }
  // The clamp keeps a loop start of 0 at -1, the frame read before the data.
  if (integer < -1) integer = -1;
  voice->posInt = static_cast<int32_t>(integer);
  // Some fractions are 0 and some have their top 20 bits set, just below the next frame.
  voice->posFrac = random.Chance(15) ? 0 : (random.Chance(20) ? fraction | 0xFFFFF000u : fraction);
  const uint64_t step = RandomStep(random);
  voice->stepInt = static_cast<uint32_t>(step >> 32);
  voice->stepFrac = static_cast<uint32_t>(step);
  const int64_t direction = random.Range(0, 9);
  // Six in ten go forward, three backward, and one in ten holds the raw value 0.
  voice->direction = direction < 6 ? DIR_FORWARD : (direction < 9 ? DIR_BACKWARD : 0);
  voice->gainLeft = RandomGain(random);
  // One in five voices gets the same gain on both sides.
  voice->gainRight = random.Chance(20) ? voice->gainLeft : RandomGain(random);
  // The cases cover a voice just set up, a finished ramp, a ramp in progress, leftover fractions
  // in the current gains, and a ramp aimed at targets other than the present ones.
  switch (random.Range(0, 4)) {
    case 0:  // just triggered
      break;
    case 1:  // ramp finished
      voice->lastGainLeft = voice->gainLeft;
      voice->lastGainRight = voice->gainRight;
      voice->curGainLeft = voice->gainLeft * 256;
      voice->curGainRight = voice->gainRight * 256;
      break;
    case 2: {  // inside a ramp
      voice->lastGainLeft = voice->gainLeft;
      voice->lastGainRight = voice->gainRight;
      voice->curGainLeft = static_cast<int32_t>(random.Range(0, 128 * 256));
      voice->curGainRight = static_cast<int32_t>(random.Range(0, 128 * 256));
      voice->rampFrames = static_cast<int32_t>(random.Range(1, 128));
      const int64_t dLeft = voice->gainLeft - voice->curGainLeft / 256;
      const int64_t dRight = voice->gainRight - voice->curGainRight / 256;
      // Deltas step by 1/128 of the difference in 255ths per frame, truncated as the mixer
      // truncates.
      voice->rampDeltaLeft = static_cast<float>(static_cast<double>(dLeft) * (1.0f / 255.0f) * 0.0078125);
      voice->rampDeltaRight = static_cast<float>(static_cast<double>(dRight) * (1.0f / 255.0f) * 0.0078125);
      break;
    }
    case 3:  // no ramp, current gains a fraction off the targets (the odd last frame shows it)
      voice->lastGainLeft = voice->gainLeft;
      voice->lastGainRight = voice->gainRight;
      voice->curGainLeft = voice->gainLeft * 256 + static_cast<int32_t>(random.Range(0, 255));
      voice->curGainRight = voice->gainRight * 256 + static_cast<int32_t>(random.Range(0, 255));
      break;
    default:  // a ramp running towards older targets
      // Since lastGain usually differs from the targets, the mixer restarts this ramp; rampFrames
      // can be 0.
      voice->lastGainLeft = RandomGain(random);
      voice->lastGainRight = RandomGain(random);
      voice->curGainLeft = static_cast<int32_t>(random.Range(0, 128 * 256));
      voice->curGainRight = static_cast<int32_t>(random.Range(0, 128 * 256));
      voice->rampFrames = static_cast<int32_t>(random.Range(0, 128));
      break;
  }
}

float RandomBufferValue(Random& random) {
  switch (random.Range(0, 4)) {
    case 0: return 0.0f;
    case 1: return static_cast<float>(random.Range(-40000, 40000));
    // Shifting by 11 leaves 53 bits; minus 2^52 and times 2^-40 this spans about ±4096 with fine
    // fractions.
    case 2: return static_cast<float>(static_cast<double>(static_cast<int64_t>(random.Bits() >> 11) - (int64_t{1} << 52)) * 0x1p-40);
    // Multiples of 0.0371 within ±37100.
    default: return static_cast<float>(static_cast<double>(random.Range(-1000000, 1000000)) * 0.0371);
  }
}

Trial RandomTrial(Random& random) {
  Trial trial;
  const int64_t sampleCount = random.Range(1, 6);
  for (int64_t i = 0; i < sampleCount; ++i) trial.samples.push_back(RandomSample(random));
  // The table is reset first, so slots that get no random voice keep the state InitVoiceTable
  // gives them.
  InitVoiceTable(voiceTable);
  trial.voices.assign(voiceTable, voiceTable + MIXED_VOICES);
  // Slots are drawn with repeats, a later draw overwriting an earlier one; one trial in ten makes
  // MIXED_VOICES draws.
  const int64_t voiceCount = random.Chance(10) ? MIXED_VOICES : random.Range(1, 8);
  for (int64_t i = 0; i < voiceCount; ++i) {
    Voice* voice = &trial.voices[static_cast<size_t>(random.Range(0, MIXED_VOICES - 1))];
    RandomVoice(random, voice, &trial.samples[static_cast<size_t>(random.Range(0, sampleCount - 1))]->sample);
  }
  const int64_t frames = random.Chance(10) ? random.Range(1, 8) : random.Range(1, 1000);
  trial.buffer.resize(static_cast<size_t>(2 * frames));
  if (random.Chance(60)) {
    for (float& value : trial.buffer) value = RandomBufferValue(random);
  }
  int64_t first = 0;
  // Calls cover the frames back to back; a zero-frame call (one in twenty) leaves `first`
  // unchanged, and the loop ends when all frames are covered.
  while (first < frames) {
    MixCall call;
    call.firstFrame = static_cast<int32_t>(first);
    call.frames = static_cast<int32_t>(random.Chance(5) ? 0 : random.Range(1, frames - first));
    // Gains stay as drawn for the first call; before each later call, every sounding voice has a
    // three-in-ten chance of new targets.
    if (!trial.calls.empty()) {
      for (int v = 0; v < MIXED_VOICES; ++v) {
        if (trial.voices[static_cast<size_t>(v)].sample == nullptr || !random.Chance(30)) continue;
        call.changes.push_back({v, RandomGain(random), RandomGain(random)});
      }
    }
    trial.calls.push_back(call);
    first += call.frames;
  }
  return trial;
}

// The mixer on the default player's voices, as the reference mixes them.
void MixDefaultVoices(float* buffer, int32_t frames) { MixVoices(voiceTable, &mixerSettings, buffer, frames); }

Outcome RunTrial(const Trial& trial, const std::vector<float>& startBuffer, MixFunction mix) {
  Outcome outcome;
  // Each run starts from the trial's own voice table, so one run cannot leak state into the next.
  std::copy(trial.voices.begin(), trial.voices.end(), voiceTable);
  std::vector<float> buffer = startBuffer;
  for (const MixCall& call : trial.calls) {
    for (const GainChange& change : call.changes) {
      voiceTable[change.voice].gainLeft = change.gainLeft;
      voiceTable[change.voice].gainRight = change.gainRight;
    }
    // The slice is addressed by frame, two floats per frame.
    mix(buffer.data() + 2 * call.firstFrame, call.frames);
    outcome.buffers.push_back(buffer);
    outcome.voices.emplace_back(voiceTable, voiceTable + MIXED_VOICES);
  }
  return outcome;
}

// A buffer that nearly cancels what the voices add: the negated mix, a few units in the last
// place away, so the final sums are tiny and every rounding shows.
std::vector<float> NearlyCancellingBuffer(const Trial& trial, Random& random) {
  // The reference's final buffer, mixed from a zero start, is what the voices add over all calls.
  const Outcome mixed = RunTrial(trial, std::vector<float>(trial.buffer.size(), 0.0f), MixVoicesReference);
  std::vector<float> buffer = mixed.buffers.back();
  for (float& value : buffer) {
    value = -value;
    // Each value moves by -2..2 units in the last place, one nextafter call per unit.
    for (int64_t steps = random.Range(-2, 2); steps != 0; steps += steps > 0 ? -1 : 1) {
      value = std::nextafter(value, steps > 0 ? INFINITY : -INFINITY);
    }
    // -0.0 compares equal to 0.0, so this assignment turns it into +0.0.
    if (value == 0.0f) value = 0.0f;  // never -0.0, as in the real mix buffer
  }
  return buffer;
}

// The sounding voices of a trial, for a failure message.
std::string DescribeTrial(const Trial& trial) {
  std::string text;
  char line[256];
  for (const Voice& voice : trial.voices) {
    if (voice.sample == nullptr) continue;
    const Sample& sample = *voice.sample;
    // snprintf cuts any description longer than 255 characters.
    std::snprintf(line, sizeof(line),
                  "\n voice %d: sample length %u loop %u+%u type %u; pos %d.%08x step %u.%08x dir %d gains %d/%d "
                  "last %d/%d cur %d/%d ramp %d",
                  voice.index, sample.length, sample.loopStart, sample.loopLength, sample.loopType, voice.posInt,
                  voice.posFrac, voice.stepInt, voice.stepFrac, voice.direction, voice.gainLeft, voice.gainRight,
                  voice.lastGainLeft, voice.lastGainRight, voice.curGainLeft, voice.curGainRight, voice.rampFrames);
    text += line;
  }
  for (const MixCall& call : trial.calls) {
    std::snprintf(line, sizeof(line), "\n call: frames %d..+%d, %zu gain changes", call.firstFrame, call.frames,
                  call.changes.size());
    text += line;
  }
  return text;
}

const char* LevelName(MixKernelLevel level) {
  switch (level) {
    case MIX_KERNEL_SCALAR: return "scalar";
    case MIX_KERNEL_SSE2: return "SSE2";
    case MIX_KERNEL_AVX2: return "AVX2";
    // Every level not named above prints as AVX512.
    default: return "AVX512";
  }
}

class MixVoicesExactTest : public ::testing::TestWithParam<MixKernelLevel> {
 protected:
  void SetUp() override {
    // A kernel the processor cannot run is skipped, not failed.
    if (!SelectMixKernelLevel(GetParam())) GTEST_SKIP() << "the processor lacks this kernel";
    SetMixerEngineValues();
  }
  void TearDown() override {
    // The short-circuit stops at the first level the processor accepts, so the best kernel is left
    // selected for later tests.
    SelectMixKernelLevel(MIX_KERNEL_AVX512) || SelectMixKernelLevel(MIX_KERNEL_AVX2) ||
        SelectMixKernelLevel(MIX_KERNEL_SSE2) ||
        SelectMixKernelLevel(MIX_KERNEL_SCALAR);
    InitVoiceTable(voiceTable);
  }
};

// Runs a trial through both mixers from `start`; empty when every buffer and voice agrees
// after every call, else the first difference.
std::string FirstDifference(const Trial& trial, const std::vector<float>& start) {
  // The reference runs first and the fast mixer second, both from the same trial and start buffer.
  const Outcome expected = RunTrial(trial, start, MixVoicesReference);
  const Outcome actual = RunTrial(trial, start, MixDefaultVoices);
  for (size_t call = 0; call < trial.calls.size(); ++call) {
    const std::string bufferDifference = DescribeBufferDifference(expected.buffers[call], actual.buffers[call]);
    // Buffers are checked before voices at each call, so the message shows the earliest call that
    // differs.
    if (!bufferDifference.empty()) return "call " + std::to_string(call) + ": " + bufferDifference;
    for (size_t v = 0; v < MIXED_VOICES; ++v) {
      const std::string voiceDifference = DescribeVoiceDifference(expected.voices[call][v], actual.voices[call][v]);
      if (!voiceDifference.empty()) return "call " + std::to_string(call) + ": " + voiceDifference;
    }
  }
  return std::string();
}

// Every voice at zero gains: most with no ramp from the outset, some fading out first (as the
// old voice of a hand-over does); gain changes between calls mostly keep them silent.
void Silence(Trial* trial, Random& random) {
  // Only voices with a sample change; the rest stay as the reset table left them.
  for (Voice& voice : trial->voices) {
    if (voice.sample == nullptr) continue;
    voice.gainLeft = voice.gainRight = 0;
    // Four voices in five also lose any ramp; the others keep theirs and fade out to silence.
    if (random.Chance(80)) {
      voice.lastGainLeft = voice.lastGainRight = 0;
      voice.curGainLeft = voice.curGainRight = 0;
      voice.rampDeltaLeft = voice.rampDeltaRight = 0.0f;
      voice.rampFrames = 0;
    }
  }
  for (MixCall& call : trial->calls) {
    for (GainChange& change : call.changes) {
      // One change in ten keeps its new gains, bringing sound back mid-trial.
      if (random.Chance(90)) change.gainLeft = change.gainRight = 0;
    }
  }
}

TEST_P(MixVoicesExactTest, FastMixerMatchesTheReferenceBitForBit) {
  // The printed seed replays every trial, since all randomness comes from one engine seeded with
  // it.
  const uint64_t seed = SeedFromEnvironment();
  const int trials = TrialsFromEnvironment(1500);
  std::printf("[ seed     ] XM_MIX_SEED=%llu (%s kernel, %d trials)\n", static_cast<unsigned long long>(seed),
              LevelName(GetParam()), trials);
  Random random{std::mt19937_64(seed)};
  for (int t = 0; t < trials; ++t) {
    const Trial trial = RandomTrial(random);
    // One trial in four starts from a buffer that almost cancels the mix, where any rounding
    // difference shows.
    const std::vector<float> start = random.Chance(25) ? NearlyCancellingBuffer(trial, random) : trial.buffer;
    // ASSERT ends the test at the first trial that differs, and its message carries the seed and
    // the voices.
    ASSERT_EQ(FirstDifference(trial, start), "") << "trial " << t << ", seed " << seed << DescribeTrial(trial);
  }
}

// Silent voices skip the mixing and move on pass by pass (short loops give many passes a
// call): positions, directions, loop turns, ends and the mend of a position left a hair past
// its boundary must come out as the frame-by-frame rule leaves them.
TEST_P(MixVoicesExactTest, SilentVoicesMoveOnAsTheyWouldMixing) {
  const uint64_t seed = SeedFromEnvironment();
  const int trials = TrialsFromEnvironment(1500);
  std::printf("[ seed     ] XM_MIX_SEED=%llu (%s kernel, %d trials)\n", static_cast<unsigned long long>(seed),
              LevelName(GetParam()), trials);
  Random random{std::mt19937_64(seed)};
  for (int t = 0; t < trials; ++t) {
    Trial trial = RandomTrial(random);
    // The voices mix silence, yet they must still move, turn and end exactly as when they mix.
    Silence(&trial, random);
    ASSERT_EQ(FirstDifference(trial, trial.buffer), "") << "trial " << t << ", seed " << seed << DescribeTrial(trial);
  }
}

// Moving voices on without a buffer (a seek, a muted channel) leaves every voice exactly as
// mixing the same calls leaves it: positions, loop turns, ends and the ramps' running gains.
void MoveDefaultVoicesOn(float*, int32_t frames) { MoveVoicesOn(voiceTable, &mixerSettings, frames); }

TEST_P(MixVoicesExactTest, MovingOnWithoutMixingLeavesTheVoicesAsMixingDoes) {
  const uint64_t seed = SeedFromEnvironment();
  const int trials = TrialsFromEnvironment(1500);
  std::printf("[ seed     ] XM_MIX_SEED=%llu (%s kernel, %d trials)\n", static_cast<unsigned long long>(seed),
              LevelName(GetParam()), trials);
  Random random{std::mt19937_64(seed)};
  for (int t = 0; t < trials; ++t) {
    const Trial trial = RandomTrial(random);
    // Both runs use the fast mixer's state handling; the reference mixer is not involved here.
    const Outcome mixed = RunTrial(trial, trial.buffer, MixDefaultVoices);
    const Outcome moved = RunTrial(trial, trial.buffer, MoveDefaultVoicesOn);
    for (size_t call = 0; call < mixed.voices.size(); ++call) {
      // Moving on must leave the start buffer untouched after every call.
      EXPECT_EQ(moved.buffers[call], trial.buffer) << "trial " << t << ": nothing is added";
      for (int v = 0; v < MIXED_VOICES; ++v) {
        // memcmp requires every byte of Voice to match, including the float ramp fields and any
        // padding.
        ASSERT_EQ(std::memcmp(&mixed.voices[call][v], &moved.voices[call][v], sizeof(Voice)), 0)
            << "trial " << t << ", call " << call << ", voice " << v << ", seed " << seed << DescribeTrial(trial);
      }
    }
  }
}

// Each kernel level runs as its own case, named by LevelName.
INSTANTIATE_TEST_SUITE_P(Kernels, MixVoicesExactTest,
                         ::testing::Values(MIX_KERNEL_SCALAR, MIX_KERNEL_SSE2, MIX_KERNEL_AVX2, MIX_KERNEL_AVX512),
                         [](const ::testing::TestParamInfo<MixKernelLevel>& info) {
                           return std::string(LevelName(info.param));
                         });

}  // namespace
