// Chooses the mixer's kernels once: AVX2 where the processor has it, SSE2 (the x86-64
// baseline) otherwise, the portable loops elsewhere. Every choice gives the same bits.
#include "mixer/mix_kernels.h"

namespace xm {

namespace {

const MixKernels kKernels[] = {
    {MixSteadyScalar, MixRampScalar},
#if defined(XM_MIX_X86)
    {MixSteadySse2, MixRampSse2},
    {MixSteadyAvx2, MixRampAvx2},
#endif
};

bool ProcessorHasAvx2() {
#if defined(XM_MIX_X86)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

MixKernelLevel BestLevel() {
#if defined(XM_MIX_X86)
  return ProcessorHasAvx2() ? MIX_KERNEL_AVX2 : MIX_KERNEL_SSE2;
#else
  return MIX_KERNEL_SCALAR;
#endif
}

MixKernelLevel selectedLevel = BestLevel();

}  // namespace

const MixKernels* ActiveMixKernels() { return &kKernels[selectedLevel]; }

bool MixKernelLevelAvailable(MixKernelLevel level) {
  switch (level) {
    case MIX_KERNEL_SCALAR:
      return true;
#if defined(XM_MIX_X86)
    case MIX_KERNEL_SSE2:
      return true;
    case MIX_KERNEL_AVX2:
      return ProcessorHasAvx2();
#endif
    default:
      return false;
  }
}

bool SelectMixKernelLevel(MixKernelLevel level) {
  if (!MixKernelLevelAvailable(level)) return false;
  selectedLevel = level;
  return true;
}

MixKernelLevel SelectedMixKernelLevel() { return selectedLevel; }

}  // namespace xm
