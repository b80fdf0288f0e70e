// Chooses the mixer's kernels once: AVX-512 or AVX2 where the processor has them and the
// operating system saves their registers, SSE2 (the x86-64 baseline) otherwise, the portable
// loops elsewhere. Every choice gives the same bits.
#include "mixer/mix_kernels.h"

#if defined(XM_MIX_X86)
#include <cpuid.h>
#endif

namespace xm {

namespace {

// The portable loops stand apart from the table of x86 levels: an x86 program reaches them only
// through SelectMixKernelLevel, so one that never chooses does not carry them.
const MixKernels kPortableKernels = {MixSteadyScalar, MixRampScalar};
#if defined(XM_MIX_X86)
const MixKernels kX86Kernels[] = {
    {MixSteadySse2, MixRampSse2},      // MIX_KERNEL_SSE2
#if !defined(XM_MIX_NO_AVX2)
    {MixSteadyAvx2, MixRampAvx2},      // MIX_KERNEL_AVX2
#endif
#if !defined(XM_MIX_NO_AVX512)
    {MixSteadyAvx512, MixRampAvx512},  // MIX_KERNEL_AVX512
#endif
};
#endif

#if defined(XM_MIX_X86)
// Register state the operating system saves on a switch (XCR0): SSE and AVX, then the
// AVX-512 mask registers and both halves of the wider ZMM state.
constexpr uint64_t kAvxState = 0x06;
constexpr uint64_t kAvx512State = 0xE6;

struct ProcessorLevels {
  bool avx2;
  bool avx512;
};

ProcessorLevels FindProcessorLevels() {
  ProcessorLevels levels = {false, false};
#if defined(XM_MIX_NO_AVX2)
  return levels;  // a build with the SSE2 kernel alone
#endif
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return levels;
  const bool osSavesState = (c & (1u << 27)) != 0;  // OSXSAVE: XGETBV may run
  const bool avx = (c & (1u << 28)) != 0;
  if (!osSavesState || !avx) return levels;
  unsigned stateLow, stateHigh;
  __asm__("xgetbv" : "=a"(stateLow), "=d"(stateHigh) : "c"(0));
  const uint64_t state = (uint64_t{stateHigh} << 32) | stateLow;
  if (__get_cpuid_max(0, nullptr) < 7) return levels;
  __cpuid_count(7, 0, a, b, c, d);
  levels.avx2 = (state & kAvxState) == kAvxState && (b & (1u << 5)) != 0;
  // F, DQ, BW and VL.
  const unsigned avx512 = (1u << 16) | (1u << 17) | (1u << 30) | (1u << 31);
  levels.avx512 = levels.avx2 && (state & kAvx512State) == kAvx512State && (b & avx512) == avx512;
#if defined(XM_MIX_NO_AVX512)
  levels.avx512 = false;  // a build without that kernel
#endif
  return levels;
}

const ProcessorLevels processorLevels = FindProcessorLevels();
#endif

MixKernelLevel BestLevel() {
#if defined(XM_MIX_X86)
  if (processorLevels.avx512) return MIX_KERNEL_AVX512;
  return processorLevels.avx2 ? MIX_KERNEL_AVX2 : MIX_KERNEL_SSE2;
#else
  return MIX_KERNEL_SCALAR;
#endif
}

#if defined(XM_MIX_X86)
const MixKernels* BestKernels() { return &kX86Kernels[BestLevel() - MIX_KERNEL_SSE2]; }
#else
const MixKernels* BestKernels() { return &kPortableKernels; }
#endif

// Programs never read their environment for this: tests and benchmarks pick a level with
// SelectMixKernelLevel.
MixKernelLevel selectedLevel = BestLevel();
const MixKernels* activeKernels = BestKernels();

}  // namespace

const MixKernels* ActiveMixKernels() { return activeKernels; }

bool MixKernelLevelAvailable(MixKernelLevel level) {
  switch (level) {
    case MIX_KERNEL_SCALAR:
      return true;
#if defined(XM_MIX_X86)
    case MIX_KERNEL_SSE2:
      return true;
    case MIX_KERNEL_AVX2:
      return processorLevels.avx2;
    case MIX_KERNEL_AVX512:
      return processorLevels.avx512;
#endif
    default:
      return false;
  }
}

bool SelectMixKernelLevel(MixKernelLevel level) {
  if (!MixKernelLevelAvailable(level)) return false;
  selectedLevel = level;
#if defined(XM_MIX_X86)
  activeKernels = level == MIX_KERNEL_SCALAR ? &kPortableKernels : &kX86Kernels[level - MIX_KERNEL_SSE2];
#else
  activeKernels = &kPortableKernels;
#endif
  return true;
}

MixKernelLevel SelectedMixKernelLevel() { return selectedLevel; }

}  // namespace xm
