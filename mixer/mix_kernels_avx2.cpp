// AVX2 kernel, chosen at run time: four frames per iteration, the same double operations as
// the scalar rule in wider lanes. Compiled for AVX2 alone (no FMA), so no product can fuse
// with its sum.
#include "mixer/mix_kernels.h"

#if defined(XM_MIX_X86)
#include <immintrin.h>

#include <cstring>

#include "mixer/mix_arithmetic.h"

#define XM_AVX2 __attribute__((target("avx2")))

namespace {

XM_AVX2 inline int32_t LoadPair(const int16_t* values) {
  int32_t pair;
  std::memcpy(&pair, values, sizeof(pair));
  return pair;
}

}  // namespace

XM_AVX2 void MixSteadyAvx2(const MixSpan* span, double gainLeft, double gainRight) {
  const int16_t* data = span->data;
  int64_t position = span->readPosition;
  const int64_t advance = span->advance;
  const int64_t advance2 = 2 * advance;
  const int64_t advance3 = 3 * advance;
  float* out = span->out;
  int32_t frames = span->frames;
  const __m256d gains = _mm256_set_pd(gainRight, gainLeft, gainRight, gainLeft);
  const __m256d weightScale = _mm256_set1_pd(kWeightScale);
  // The fractions of the four frames' reads, moved on modulo 2^32 in 32-bit lanes.
  __m128i fractions = _mm_set_epi32(static_cast<int32_t>(static_cast<uint32_t>(position + advance3)),
                                    static_cast<int32_t>(static_cast<uint32_t>(position + advance2)),
                                    static_cast<int32_t>(static_cast<uint32_t>(position + advance)),
                                    static_cast<int32_t>(static_cast<uint32_t>(position)));
  const __m128i fractionStep = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(4 * advance)));
  for (; frames >= 4; frames -= 4) {
    __m128i pairs = _mm_cvtsi32_si128(LoadPair(data + (position >> 32)));
    pairs = _mm_insert_epi32(pairs, LoadPair(data + ((position + advance) >> 32)), 1);
    pairs = _mm_insert_epi32(pairs, LoadPair(data + ((position + advance2) >> 32)), 2);
    pairs = _mm_insert_epi32(pairs, LoadPair(data + ((position + advance3) >> 32)), 3);
    const __m128i first = _mm_srai_epi32(_mm_slli_epi32(pairs, 16), 16);
    const __m128i second = _mm_srai_epi32(pairs, 16);
    const __m256d weights = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_srli_epi32(fractions, 1)), weightScale);
    const __m256d values = _mm256_add_pd(_mm256_cvtepi32_pd(first),
                                         _mm256_mul_pd(weights, _mm256_cvtepi32_pd(_mm_sub_epi32(second, first))));
    const __m256d values01 = _mm256_permute4x64_pd(values, 0x50);
    const __m256d values23 = _mm256_permute4x64_pd(values, 0xFA);
    const __m256d frames01 = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(out)), _mm256_mul_pd(values01, gains));
    const __m256d frames23 = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(out + 4)), _mm256_mul_pd(values23, gains));
    _mm_storeu_ps(out, _mm256_cvtpd_ps(frames01));
    _mm_storeu_ps(out + 4, _mm256_cvtpd_ps(frames23));
    fractions = _mm_add_epi32(fractions, fractionStep);
    position += 4 * advance;
    out += 8;
  }
  for (; frames > 0; --frames) {
    const int64_t index = position >> 32;
    AddToFrame(out, InterpolateSample(data[index], data[index + 1], static_cast<uint32_t>(position)), gainLeft,
               gainRight);
    position += advance;
    out += 2;
  }
}

#endif
