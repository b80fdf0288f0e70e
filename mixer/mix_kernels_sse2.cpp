// SSE2 kernels, the x86-64 baseline: two frames per iteration. The interpolated values are
// whole multiples of 2^-31 below 2^17, exact in double, so computing two at once in vector
// lanes gives the same bits as one at a time; every product and sum is a plain double
// operation, rounded as the scalar rule rounds it (no fused multiply-add).
#include "mixer/mix_kernels.h"

#if defined(XM_MIX_X86)
#include <emmintrin.h>

#include <cstring>

#include "mixer/mix_arithmetic.h"

namespace xm {

namespace {

int32_t LoadPair(const int16_t* values) {
  int32_t pair;
  std::memcpy(&pair, values, sizeof(pair));
  return pair;
}

// The reads of two frames at once: the frames at `position` and `position + advance`; their
// fractions come in (and are moved on, modulo 2^32) as 32-bit lanes.
struct TwoFrameReader {
  const int16_t* data;
  int64_t position;
  int64_t advance;
  __m128i fractions;
  __m128i fractionStep;
};

TwoFrameReader StartTwoFrameReader(const MixSpan* span) {
  TwoFrameReader reader;
  reader.data = span->data;
  reader.position = span->readPosition;
  reader.advance = span->advance;
  reader.fractions = _mm_set_epi32(0, 0, static_cast<int32_t>(static_cast<uint32_t>(span->readPosition + span->advance)),
                                   static_cast<int32_t>(static_cast<uint32_t>(span->readPosition)));
  reader.fractionStep = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(2 * span->advance)));
  return reader;
}

// Both interpolated values, exact, and the reader moved on by two frames.
__m128d ReadTwoFrames(TwoFrameReader* reader) {
  const int64_t index0 = reader->position >> 32;
  const int64_t index1 = (reader->position + reader->advance) >> 32;
  const __m128i pairs = _mm_unpacklo_epi32(_mm_cvtsi32_si128(LoadPair(reader->data + index0)),
                                           _mm_cvtsi32_si128(LoadPair(reader->data + index1)));
  const __m128i first = _mm_srai_epi32(_mm_slli_epi32(pairs, 16), 16);
  const __m128i second = _mm_srai_epi32(pairs, 16);
  const __m128d weights = _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_epi32(reader->fractions, 1)), _mm_set1_pd(kWeightScale));
  const __m128d values =
      _mm_add_pd(_mm_cvtepi32_pd(first), _mm_mul_pd(weights, _mm_cvtepi32_pd(_mm_sub_epi32(second, first))));
  reader->fractions = _mm_add_epi32(reader->fractions, reader->fractionStep);
  reader->position += 2 * reader->advance;
  return values;
}

double ReadOneFrame(const TwoFrameReader* reader) {
  const int64_t index = reader->position >> 32;
  return InterpolateSample(reader->data[index], reader->data[index + 1], static_cast<uint32_t>(reader->position));
}

// One stereo frame of the buffer as two doubles (left, right).
__m128d LoadFrame(const float* frame) {
  return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(frame))));
}

// One frame += value x gains (left, right), in double, stored as float.
void AddToFrameSse2(float* out, __m128d value, __m128d gains) {
  const __m128d sum = _mm_add_pd(LoadFrame(out), _mm_mul_pd(value, gains));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_castps_si128(_mm_cvtpd_ps(sum)));
}

}  // namespace

void MixSteadySse2(const MixSpan* span, double gainLeft, double gainRight) {
  TwoFrameReader reader = StartTwoFrameReader(span);
  float* out = span->out;
  int32_t frames = span->frames;
  const __m128d gains = _mm_set_pd(gainRight, gainLeft);
  for (; frames >= 2; frames -= 2) {
    const __m128d values = ReadTwoFrames(&reader);
    const __m128d frame0 = _mm_add_pd(LoadFrame(out), _mm_mul_pd(_mm_unpacklo_pd(values, values), gains));
    const __m128d frame1 = _mm_add_pd(LoadFrame(out + 2), _mm_mul_pd(_mm_unpackhi_pd(values, values), gains));
    _mm_storeu_ps(out, _mm_movelh_ps(_mm_cvtpd_ps(frame0), _mm_cvtpd_ps(frame1)));
    out += 4;
  }
  if (frames != 0) AddToFrameSse2(out, _mm_set1_pd(ReadOneFrame(&reader)), gains);
}

// Values two at a time; the gains still move on frame by frame, one rounding each.
void MixRampSse2(const MixSpan* span, double* gainLeft, double* gainRight, double deltaLeft, double deltaRight) {
  TwoFrameReader reader = StartTwoFrameReader(span);
  float* out = span->out;
  int32_t frames = span->frames;
  __m128d gains = _mm_set_pd(*gainRight, *gainLeft);
  const __m128d deltas = _mm_set_pd(deltaRight, deltaLeft);
  for (; frames >= 2; frames -= 2) {
    const __m128d values = ReadTwoFrames(&reader);
    AddToFrameSse2(out, _mm_unpacklo_pd(values, values), gains);
    gains = _mm_add_pd(gains, deltas);
    AddToFrameSse2(out + 2, _mm_unpackhi_pd(values, values), gains);
    gains = _mm_add_pd(gains, deltas);
    out += 4;
  }
  if (frames != 0) {
    AddToFrameSse2(out, _mm_set1_pd(ReadOneFrame(&reader)), gains);
    gains = _mm_add_pd(gains, deltas);
  }
  _mm_storel_pd(gainLeft, gains);
  _mm_storeh_pd(gainRight, gains);
}

}  // namespace xm

#endif
