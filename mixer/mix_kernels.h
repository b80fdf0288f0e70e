// The mixer's inner loops: runs of frames with no loop boundary inside, every read inside
// the sample data and its spare frames. MixVoices cuts the passes; the kernels only count.
#ifndef MIXER_MIX_KERNELS_H
#define MIXER_MIX_KERNELS_H

#include <cstdint>

namespace xm {

#if defined(__FAST_MATH__)
#error "The mixer is bit-exact only without -ffast-math"
#endif

// Frames of one voice whose reads lie inside data[0 .. length + 7].
struct MixSpan {
  const int16_t* data;
  int64_t dataValues;  // data[0 .. dataValues - 1] may be read (the sample and its spare values)
  // 32.32 position of the first frame's read, low bit clear: frame k reads at
  // readPosition + k * advance, the progression that the per-frame step rule makes.
  int64_t readPosition;
  int64_t advance;  // even; negative going backward
  float* out;       // first stereo frame to add into
  int32_t frames;
};

// Adds every frame with fixed gain factors.
typedef void (*SteadyMixKernel)(const MixSpan* span, double gainLeft, double gainRight);
// Adds every frame with running gain factors, each moved on by its delta after the frame.
typedef void (*RampMixKernel)(const MixSpan* span, double* gainLeft, double* gainRight, double deltaLeft,
                              double deltaRight);

enum MixKernelLevel : int32_t {
  MIX_KERNEL_SCALAR = 0,
  MIX_KERNEL_SSE2 = 1,
  MIX_KERNEL_AVX2 = 2,
  MIX_KERNEL_AVX512 = 3,
};

struct MixKernels {
  SteadyMixKernel steady;
  RampMixKernel ramp;
};

// The kernels MixVoices uses: the best the processor has, unless a test or benchmark chose.
const MixKernels* ActiveMixKernels();
bool MixKernelLevelAvailable(MixKernelLevel level);
// For tests and benchmarks; false (and no change) when the processor lacks the level.
bool SelectMixKernelLevel(MixKernelLevel level);
MixKernelLevel SelectedMixKernelLevel();

void MixSteadyScalar(const MixSpan* span, double gainLeft, double gainRight);
void MixRampScalar(const MixSpan* span, double* gainLeft, double* gainRight, double deltaLeft,
                   double deltaRight);
#if defined(__x86_64__) || defined(_M_X64)
#define XM_MIX_X86 1
void MixSteadySse2(const MixSpan* span, double gainLeft, double gainRight);
void MixRampSse2(const MixSpan* span, double* gainLeft, double* gainRight, double deltaLeft, double deltaRight);
void MixSteadyAvx2(const MixSpan* span, double gainLeft, double gainRight);
void MixRampAvx2(const MixSpan* span, double* gainLeft, double* gainRight, double deltaLeft, double deltaRight);
void MixSteadyAvx512(const MixSpan* span, double gainLeft, double gainRight);
void MixRampAvx512(const MixSpan* span, double* gainLeft, double* gainRight, double deltaLeft, double deltaRight);
#endif

}  // namespace xm

#endif
