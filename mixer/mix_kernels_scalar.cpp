// Portable kernels: one frame per iteration, the position carried as one 64-bit value.
#include "mixer/mix_arithmetic.h"
#include "mixer/mix_kernels.h"

namespace xm {

void MixSteadyScalar(const MixSpan* span, double gainLeft, double gainRight) {
  const int16_t* data = span->data;
  int64_t position = span->readPosition;
  float* out = span->out;
  for (int32_t frame = 0; frame < span->frames; ++frame) {
    // The upper 32 bits of the 32.32 position are the index and the lower 32 the weight; it reads
    // index and index + 1, which the caller keeps inside the data.
    const int32_t index = static_cast<int32_t>(position >> 32);
    const double value = InterpolateSample(data[index], data[index + 1], static_cast<uint32_t>(position));
    AddToFrame(out, value, gainLeft, gainRight);
    out += 2;
    position += span->advance;
  }
}

// Frame k takes the start gains plus k deltas, summed one rounding at a time; the SIMD ramp
// kernels reproduce this same chain, and the gains written back let the next pass continue it.
void MixRampScalar(const MixSpan* span, double* gainLeft, double* gainRight, double deltaLeft,
                   double deltaRight) {
  const int16_t* data = span->data;
  int64_t position = span->readPosition;
  float* out = span->out;
  double left = *gainLeft;
  double right = *gainRight;
  for (int32_t frame = 0; frame < span->frames; ++frame) {
    const int32_t index = static_cast<int32_t>(position >> 32);
    const double value = InterpolateSample(data[index], data[index + 1], static_cast<uint32_t>(position));
    AddToFrame(out, value, left, right);
    // The gains move on only after the frame is added, so the first frame uses the gains passed
    // in.
    left += deltaLeft;
    right += deltaRight;
    out += 2;
    position += span->advance;
  }
  *gainLeft = left;
  *gainRight = right;
}

}  // namespace xm
