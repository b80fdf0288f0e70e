// SSE2 kernels, the x86-64 baseline: two frames per iteration. The interpolated values are
// whole multiples of 2^-31 below 2^17, exact in double, so computing two at once in vector
// lanes gives the same bits as one at a time; every product and sum is a plain double
// operation, rounded as the scalar rule rounds it (no fused multiply-add).
#include "mixer/mix_kernels.h"

#if defined(XM_MIX_X86)
#include <emmintrin.h>

#include <cstring>

#include "mixer/mix_arithmetic.h"

namespace {

int32_t LoadPair(const int16_t* values) {
  int32_t pair;
  std::memcpy(&pair, values, sizeof(pair));
  return pair;
}

}  // namespace

void MixSteadySse2(const MixSpan* span, double gainLeft, double gainRight) {
  const int16_t* data = span->data;
  int64_t position = span->readPosition;
  const int64_t advance = span->advance;
  float* out = span->out;
  int32_t frames = span->frames;
  const __m128d gains = _mm_set_pd(gainRight, gainLeft);
  const __m128d weightScale = _mm_set1_pd(kWeightScale);
  // The fractions of the two frames' reads, moved on modulo 2^32 in 32-bit lanes.
  __m128i fractions = _mm_set_epi32(0, 0, static_cast<int32_t>(static_cast<uint32_t>(position + advance)),
                                    static_cast<int32_t>(static_cast<uint32_t>(position)));
  const __m128i fractionStep = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(2 * advance)));
  for (; frames >= 2; frames -= 2) {
    const int64_t index0 = position >> 32;
    const int64_t index1 = (position + advance) >> 32;
    const __m128i pairs = _mm_unpacklo_epi32(_mm_cvtsi32_si128(LoadPair(data + index0)),
                                             _mm_cvtsi32_si128(LoadPair(data + index1)));
    const __m128i first = _mm_srai_epi32(_mm_slli_epi32(pairs, 16), 16);
    const __m128i second = _mm_srai_epi32(pairs, 16);
    const __m128d weights = _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_epi32(fractions, 1)), weightScale);
    const __m128d values = _mm_add_pd(_mm_cvtepi32_pd(first),
                                      _mm_mul_pd(weights, _mm_cvtepi32_pd(_mm_sub_epi32(second, first))));
    const __m128 mixed = _mm_loadu_ps(out);
    const __m128d frame0 = _mm_add_pd(_mm_cvtps_pd(mixed), _mm_mul_pd(_mm_unpacklo_pd(values, values), gains));
    const __m128d frame1 =
        _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(mixed, mixed)), _mm_mul_pd(_mm_unpackhi_pd(values, values), gains));
    _mm_storeu_ps(out, _mm_movelh_ps(_mm_cvtpd_ps(frame0), _mm_cvtpd_ps(frame1)));
    fractions = _mm_add_epi32(fractions, fractionStep);
    position += 2 * advance;
    out += 4;
  }
  if (frames != 0) {
    const int64_t index = position >> 32;
    AddToFrame(out, InterpolateSample(data[index], data[index + 1], static_cast<uint32_t>(position)), gainLeft,
               gainRight);
  }
}

void MixRampSse2(const MixSpan* span, double* gainLeft, double* gainRight, double deltaLeft, double deltaRight) {
  const int16_t* data = span->data;
  int64_t position = span->readPosition;
  const int64_t advance = span->advance;
  float* out = span->out;
  __m128d gains = _mm_set_pd(*gainRight, *gainLeft);
  const __m128d deltas = _mm_set_pd(deltaRight, deltaLeft);
  for (int32_t frame = 0; frame < span->frames; ++frame) {
    const int64_t index = position >> 32;
    const double value = InterpolateSample(data[index], data[index + 1], static_cast<uint32_t>(position));
    const __m128d mixed = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(out))));
    const __m128d sum = _mm_add_pd(mixed, _mm_mul_pd(_mm_set1_pd(value), gains));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_castps_si128(_mm_cvtpd_ps(sum)));
    gains = _mm_add_pd(gains, deltas);
    position += advance;
    out += 2;
  }
  _mm_storel_pd(gainLeft, gains);
  _mm_storeh_pd(gainRight, gains);
}

#endif
