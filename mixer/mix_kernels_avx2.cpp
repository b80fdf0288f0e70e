// AVX2 kernels, chosen at run time: four frames per iteration, the same double operations as
// the scalar rule in wider lanes. Compiled for AVX2 alone (no FMA), so no product can fuse
// with its sum.
#include "mixer/mix_kernels.h"

#if defined(XM_MIX_X86)
#include <immintrin.h>

#include <cstring>

#include "mixer/mix_arithmetic.h"

namespace xm {

#define XM_AVX2 __attribute__((target("avx2")))

namespace {

XM_AVX2 inline int32_t LoadPair(const int16_t* values) {
  int32_t pair;
  std::memcpy(&pair, values, sizeof(pair));
  return pair;
}

// The reads of four frames at once; their fractions are moved on, modulo 2^32, in 32-bit lanes.
struct FourFrameReader {
  const int16_t* data;
  int64_t position;
  int64_t advance;
  int64_t advance2;  // 2, 3 and 4 times the advance, kept apart so the four reads do not chain
  int64_t advance3;
  int64_t advance4;
  __m128i fractions;
  __m128i fractionStep;
};

XM_AVX2 inline FourFrameReader StartFourFrameReader(const MixSpan* span) {
  FourFrameReader reader;
  const int64_t position = span->readPosition;
  const int64_t advance = span->advance;
  reader.data = span->data;
  reader.position = position;
  reader.advance = advance;
  reader.advance2 = 2 * advance;
  reader.advance3 = 3 * advance;
  reader.advance4 = 4 * advance;
  reader.fractions = _mm_set_epi32(static_cast<int32_t>(static_cast<uint32_t>(position + 3 * advance)),
                                   static_cast<int32_t>(static_cast<uint32_t>(position + 2 * advance)),
                                   static_cast<int32_t>(static_cast<uint32_t>(position + advance)),
                                   static_cast<int32_t>(static_cast<uint32_t>(position)));
  reader.fractionStep = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(4 * advance)));
  return reader;
}

// The four interpolated values, exact, and the reader moved on by four frames.
XM_AVX2 inline __m256d ReadFourFrames(FourFrameReader* reader) {
  const int16_t* data = reader->data;
  const int64_t position = reader->position;
  // Four independent sums, not a chain: each read's index straight from the first position.
  const int64_t index0 = position >> 32;
  const int64_t index1 = (position + reader->advance) >> 32;
  const int64_t index2 = (position + reader->advance2) >> 32;
  const int64_t index3 = (position + reader->advance3) >> 32;
  reader->position = position + reader->advance4;
  __m128i pairs = _mm_cvtsi32_si128(LoadPair(data + index0));
  pairs = _mm_insert_epi32(pairs, LoadPair(data + index1), 1);
  pairs = _mm_insert_epi32(pairs, LoadPair(data + index2), 2);
  pairs = _mm_insert_epi32(pairs, LoadPair(data + index3), 3);
  const __m128i first = _mm_srai_epi32(_mm_slli_epi32(pairs, 16), 16);
  const __m128i second = _mm_srai_epi32(pairs, 16);
  const __m256d weights =
      _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_srli_epi32(reader->fractions, 1)), _mm256_set1_pd(kWeightScale));
  const __m256d values = _mm256_add_pd(_mm256_cvtepi32_pd(first),
                                       _mm256_mul_pd(weights, _mm256_cvtepi32_pd(_mm_sub_epi32(second, first))));
  reader->fractions = _mm_add_epi32(reader->fractions, reader->fractionStep);
  return values;
}

XM_AVX2 inline double ReadOneFrame(FourFrameReader* reader) {
  const int64_t index = reader->position >> 32;
  const double value =
      InterpolateSample(reader->data[index], reader->data[index + 1], static_cast<uint32_t>(reader->position));
  reader->position += reader->advance;
  return value;
}

// One frame += value x gains (left, right), in double, stored as float.
XM_AVX2 inline void AddToFrameAvx2(float* out, __m128d value, __m128d gains) {
  const __m128d mixed = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(out))));
  const __m128d sum = _mm_add_pd(mixed, _mm_mul_pd(value, gains));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_castps_si128(_mm_cvtpd_ps(sum)));
}

// A ramp whose every running gain is exact (RampSumsExact): frame k's gains are the start
// plus k deltas, made for two frames at once instead of one sum after the other, and the same
// values.
XM_AVX2 void MixExactRampAvx2(const MixSpan* span, double* gainLeft, double* gainRight, double deltaLeft,
                              double deltaRight) {
  FourFrameReader reader = StartFourFrameReader(span);
  float* out = span->out;
  int32_t frames = span->frames;
  const __m256d starts = _mm256_set_pd(*gainRight, *gainLeft, *gainRight, *gainLeft);
  const __m256d deltas = _mm256_set_pd(deltaRight, deltaLeft, deltaRight, deltaLeft);
  const __m256d two = _mm256_set1_pd(2.0);
  const __m256d four = _mm256_set1_pd(4.0);
  __m256d steps = _mm256_set_pd(1.0, 1.0, 0.0, 0.0);  // (left, right) of frames 0 and 1
  for (; frames >= 4; frames -= 4) {
    const __m256d values = ReadFourFrames(&reader);
    const __m256d values01 = _mm256_permute4x64_pd(values, 0x50);
    const __m256d values23 = _mm256_permute4x64_pd(values, 0xFA);
    const __m256d gains01 = _mm256_add_pd(starts, _mm256_mul_pd(steps, deltas));
    const __m256d gains23 = _mm256_add_pd(starts, _mm256_mul_pd(_mm256_add_pd(steps, two), deltas));
    const __m256d frames01 = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(out)), _mm256_mul_pd(values01, gains01));
    const __m256d frames23 = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(out + 4)), _mm256_mul_pd(values23, gains23));
    _mm_storeu_ps(out, _mm256_cvtpd_ps(frames01));
    _mm_storeu_ps(out + 4, _mm256_cvtpd_ps(frames23));
    steps = _mm256_add_pd(steps, four);
    out += 8;
  }
  __m128d gains = _mm256_castpd256_pd128(_mm256_add_pd(starts, _mm256_mul_pd(steps, deltas)));
  const __m128d frameDeltas = _mm256_castpd256_pd128(deltas);
  for (; frames > 0; --frames) {
    AddToFrameAvx2(out, _mm_set1_pd(ReadOneFrame(&reader)), gains);
    gains = _mm_add_pd(gains, frameDeltas);
    out += 2;
  }
  *gainLeft += span->frames * deltaLeft;
  *gainRight += span->frames * deltaRight;
}

}  // namespace

XM_AVX2 void MixSteadyAvx2(const MixSpan* span, double gainLeft, double gainRight) {
  FourFrameReader reader = StartFourFrameReader(span);
  float* out = span->out;
  int32_t frames = span->frames;
  const __m256d gains = _mm256_set_pd(gainRight, gainLeft, gainRight, gainLeft);
  for (; frames >= 4; frames -= 4) {
    const __m256d values = ReadFourFrames(&reader);
    const __m256d values01 = _mm256_permute4x64_pd(values, 0x50);
    const __m256d values23 = _mm256_permute4x64_pd(values, 0xFA);
    const __m256d frames01 = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(out)), _mm256_mul_pd(values01, gains));
    const __m256d frames23 = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(out + 4)), _mm256_mul_pd(values23, gains));
    _mm_storeu_ps(out, _mm256_cvtpd_ps(frames01));
    _mm_storeu_ps(out + 4, _mm256_cvtpd_ps(frames23));
    out += 8;
  }
  for (; frames > 0; --frames) {
    AddToFrameAvx2(out, _mm_set1_pd(ReadOneFrame(&reader)), _mm256_castpd256_pd128(gains));
    out += 2;
  }
}

// Values four at a time; the gains move on frame by frame, one rounding each, unless every sum
// on the way is exact.
XM_AVX2 void MixRampAvx2(const MixSpan* span, double* gainLeft, double* gainRight, double deltaLeft,
                         double deltaRight) {
  if (RampSumsExact(*gainLeft, deltaLeft, span->frames) && RampSumsExact(*gainRight, deltaRight, span->frames)) {
    return MixExactRampAvx2(span, gainLeft, gainRight, deltaLeft, deltaRight);
  }
  FourFrameReader reader = StartFourFrameReader(span);
  float* out = span->out;
  int32_t frames = span->frames;
  __m128d gains = _mm_set_pd(*gainRight, *gainLeft);
  const __m128d deltas = _mm_set_pd(deltaRight, deltaLeft);
  for (; frames >= 4; frames -= 4) {
    const __m256d values = ReadFourFrames(&reader);
    const __m128d values01 = _mm256_castpd256_pd128(values);
    const __m128d values23 = _mm256_extractf128_pd(values, 1);
    AddToFrameAvx2(out, _mm_unpacklo_pd(values01, values01), gains);
    gains = _mm_add_pd(gains, deltas);
    AddToFrameAvx2(out + 2, _mm_unpackhi_pd(values01, values01), gains);
    gains = _mm_add_pd(gains, deltas);
    AddToFrameAvx2(out + 4, _mm_unpacklo_pd(values23, values23), gains);
    gains = _mm_add_pd(gains, deltas);
    AddToFrameAvx2(out + 6, _mm_unpackhi_pd(values23, values23), gains);
    gains = _mm_add_pd(gains, deltas);
    out += 8;
  }
  for (; frames > 0; --frames) {
    AddToFrameAvx2(out, _mm_set1_pd(ReadOneFrame(&reader)), gains);
    gains = _mm_add_pd(gains, deltas);
    out += 2;
  }
  _mm_storel_pd(gainLeft, gains);
  _mm_storeh_pd(gainRight, gains);
}

}  // namespace xm

#endif
