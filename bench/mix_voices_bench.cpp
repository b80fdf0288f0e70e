// MixVoices throughput in voice-frames per second, with synthetic voices: steady (no ramp, no
// boundary), ramping every call, looping over short loops, silent (gains 0), and silent on
// tiny ping-pong loops (dozens of passes a call). Run as
//   mix_voices_bench [benchmark flags]
// or, for counting instructions under callgrind (bench/count_instructions.sh),
//   mix_voices_bench --workload steady|ramp|loops|silent|silentloops KERNEL VOICES CALLS
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "tests/support/test_context.h"
#include "mixer/mix_kernels.h"
#include "mixer/mix_voices.h"
#include "mixer/voice.h"

using namespace xm;

namespace {

// Frames per MixVoices call; each workload mixes into a stereo float buffer of 2 × 884 values.
constexpr int32_t kChunkFrames = 884;

enum Workload { STEADY, RAMP, LOOPS, SILENT, SILENT_LOOPS };

// Owns the values that sample.data points into; the instances live on in the statics of
// SetUpVoices.
struct BenchSample {
  std::vector<int16_t> values;
  Sample sample;
};

// One long looped sample (no boundary within a run) and one with a short ping-pong loop.
BenchSample* MakeBenchSample(uint32_t length, uint8_t loopType, uint32_t loopStart, uint32_t loopLength) {
  BenchSample* bench = new BenchSample();
  // The spare values past length hold the entry written at loopEnd below, which for the long
  // sample is index length itself.
  bench->values.resize(length + SAMPLE_SPARE_VALUES);
  // Seeded with the length, so each sample's contents are the same on every run; values fall in
  // -25000..24999.
  std::mt19937 random(length);
  for (uint32_t i = 0; i < length; ++i) bench->values[i] = static_cast<int16_t>(random() % 50000 - 25000);
  std::memset(&bench->sample, 0, sizeof(bench->sample));
  bench->sample.data = bench->values.data();
  bench->sample.length = length;
  bench->sample.loopType = loopType;
  bench->sample.loopStart = loopStart;
  bench->sample.loopLength = loopLength;
  const uint32_t loopEnd = loopStart + loopLength;
  // For tinyLoop, loopEnd = 256 and the entry copies values[255]; a forward loop copies its
  // loopStart value instead.
  bench->values[loopEnd] = loopType == LOOP_PINGPONG ? bench->values[loopEnd - 1] : bench->values[loopStart];
  return bench;
}

void SetUpVoices(Workload workload, int voices) {
  // Made on the first call and shared by all workloads: 2^21 values looped whole, 3000 with a
  // ping-pong loop over 1000..2999, and 256 with one over 224..255.
  static BenchSample* longSample = MakeBenchSample(1 << 21, LOOP_FORWARD, 0, 1 << 21);
  static BenchSample* shortLoop = MakeBenchSample(3000, LOOP_PINGPONG, 1000, 2000);
  static BenchSample* tinyLoop = MakeBenchSample(256, LOOP_PINGPONG, 224, 32);
  mixerSettings.rampLength = 128;
  // This is 1/128, matching rampLength by hand.
  mixerSettings.invRampLength = 0.0078125f;
  InitVoiceTable(voiceTable);
  // Fixed seed: every set-up gives the same positions, steps and gains.
  std::mt19937_64 random(12345);
  for (int i = 0; i < voices; ++i) {
    Voice& voice = voiceTable[i];
    voice.sample = workload == LOOPS          ? &shortLoop->sample
                   : workload == SILENT_LOOPS ? &tinyLoop->sample
                                              : &longSample->sample;
    if (workload == SILENT_LOOPS) voice.posInt = 224 + voice.posInt % 32;
    voice.posInt = static_cast<int32_t>(random() % 1000);
    voice.posFrac = static_cast<uint32_t>(random());
    // A 32.32 fixed-point step from 2^31 (0.5) up to 4·2^31 − 1 (just under 2.0); the high half
    // goes to stepInt and the low half to stepFrac.
    const uint64_t step = (uint64_t{1} << 31) + random() % (uint64_t{3} << 31);  // 0.5 .. 2.0
    voice.stepInt = static_cast<uint32_t>(step >> 32);
    voice.stepFrac = static_cast<uint32_t>(step);
    voice.direction = DIR_FORWARD;
    const bool silent = workload == SILENT || workload == SILENT_LOOPS;
    // Gains are drawn from 0..128; the silent workloads set both to 0.
    voice.gainLeft = silent ? 0 : static_cast<int32_t>(random() % 129);
    voice.gainRight = silent ? 0 : static_cast<int32_t>(random() % 129);
    // Last and current gains equal the target (the current one scaled by 256), so the voice starts
    // with no ramp pending.
    voice.lastGainLeft = voice.gainLeft;
    voice.lastGainRight = voice.gainRight;
    voice.curGainLeft = voice.gainLeft * 256;
    voice.curGainRight = voice.gainRight * 256;
  }
}

// Between calls: a new gain target on every voice for the ramp workload, as a volume slide or
// an envelope makes every tick.
void BetweenCalls(Workload workload, int voices, int call) {
  // Only RAMP changes anything: gainLeft becomes (gainLeft + 1 + call) mod 129, so 40 becomes 41
  // at call 0 and 43 at call 1.
  if (workload != RAMP) return;
  for (int i = 0; i < voices; ++i) voiceTable[i].gainLeft = (voiceTable[i].gainLeft + 1 + call) % 129;
}

void RunWorkload(benchmark::State& state, Workload workload) {
  // range(0) is the kernel level and range(1) the voice count, in the order KernelsAndVoices
  // registers them.
  const MixKernelLevel level = static_cast<MixKernelLevel>(state.range(0));
  const int voices = static_cast<int>(state.range(1));
  if (!SelectMixKernelLevel(level)) {
    state.SkipWithError("kernel not available on this processor");
    return;
  }
  SetUpVoices(workload, voices);
  std::vector<float> buffer(2 * kChunkFrames, 0.0f);
  int call = 0;
  for (auto _ : state) {
    BetweenCalls(workload, voices, call++);
    MixVoices(voiceTable, &mixerSettings, buffer.data(), kChunkFrames);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
    // A step under 2.0 moves a voice less than 1768 values per call, so the rewind past 2^20 keeps
    // STEADY and RAMP far below the 2^21-value loop end.
    if (workload != STEADY && workload != RAMP) continue;
    for (int i = 0; i < voices; ++i) {
      if (voiceTable[i].posInt > (1 << 20)) voiceTable[i].posInt = 0;  // stay clear of the loop end
    }
  }
  // Items are voice-frames, for example 32 voices × 884 frames = 28288 per iteration.
  state.SetItemsProcessed(state.iterations() * voices * kChunkFrames);
  state.counters["voice-frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * voices * kChunkFrames, benchmark::Counter::kIsRate);
}

void BM_MixSteady(benchmark::State& state) { RunWorkload(state, STEADY); }
void BM_MixRampEveryCall(benchmark::State& state) { RunWorkload(state, RAMP); }
void BM_MixShortPingPongLoops(benchmark::State& state) { RunWorkload(state, LOOPS); }
void BM_MixSilent(benchmark::State& state) { RunWorkload(state, SILENT); }
void BM_MixSilentTinyLoops(benchmark::State& state) { RunWorkload(state, SILENT_LOOPS); }

// Registers 4 kernels × 3 voice counts = 12 runs per workload; the two silent workloads run only
// SSE2 with 32 voices.
void KernelsAndVoices(benchmark::internal::Benchmark* bench) {
  bench->ArgNames({"kernel", "voices"});
  for (int64_t level : {MIX_KERNEL_SCALAR, MIX_KERNEL_SSE2, MIX_KERNEL_AVX2, MIX_KERNEL_AVX512}) {
    for (int64_t voices : {1, 10, 32}) bench->Args({level, voices});
  }
}

BENCHMARK(BM_MixSteady)->Apply(KernelsAndVoices);
BENCHMARK(BM_MixRampEveryCall)->Apply(KernelsAndVoices);
BENCHMARK(BM_MixShortPingPongLoops)->Apply(KernelsAndVoices);
BENCHMARK(BM_MixSilent)->Args({MIX_KERNEL_SSE2, 32});
BENCHMARK(BM_MixSilentTinyLoops)->Args({MIX_KERNEL_SSE2, 32});

// A fixed run for instruction counting: set-up outside MixVoices, then `calls` chunks.
int RunFixedWorkload(int argc, char** argv) {
  // Six arguments: program, --workload, workload name, kernel, voices, calls.
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s --workload steady|ramp|loops|silent|silentloops KERNEL VOICES CALLS\n",
                 argv[0]);
    return 2;
  }
  // Any name not listed, "steady" included, selects STEADY.
  const Workload workload = std::strcmp(argv[2], "ramp") == 0          ? RAMP
                            : std::strcmp(argv[2], "loops") == 0        ? LOOPS
                            : std::strcmp(argv[2], "silent") == 0       ? SILENT
                            : std::strcmp(argv[2], "silentloops") == 0  ? SILENT_LOOPS
                                                                        : STEADY;
  const MixKernelLevel level = static_cast<MixKernelLevel>(std::atoi(argv[3]));
  const int voices = std::atoi(argv[4]);
  const int calls = std::atoi(argv[5]);
  // Voices must fit in MIXED_VOICES entries of voiceTable; a kernel the processor lacks or a bad
  // count returns 2, like the usage error.
  if (!SelectMixKernelLevel(level) || voices < 1 || voices > MIXED_VOICES || calls < 1) return 2;
  SetUpVoices(workload, voices);
  std::vector<float> buffer(2 * kChunkFrames, 0.0f);
  for (int call = 0; call < calls; ++call) {
    BetweenCalls(workload, voices, call);
    MixVoices(voiceTable, &mixerSettings, buffer.data(), kChunkFrames);
  }
  // The voice-frames of the run, for example 10 voices and 100 calls give 884000, to set an
  // instruction count against.
  std::printf("voice-frames %lld\n", static_cast<long long>(voices) * calls * kChunkFrames);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // --workload must come first; otherwise all arguments go to the benchmark library, and
  // unrecognised ones end the run with 1.
  if (argc > 1 && std::strcmp(argv[1], "--workload") == 0) return RunFixedWorkload(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
