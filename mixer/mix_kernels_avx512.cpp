// AVX-512 kernels, chosen at run time where the processor and the operating system have them:
// eight frames per iteration, and a short run (or the last frames of a pass) done in the same
// lanes, its buffer values under a mask and its spare lanes reading the first frame again, so
// nothing past the frames asked for is read or written. The same double
// operations as the scalar rule, each rounded alone; compiled for AVX-512 without FMA, so no
// product can fuse with its sum.
#include "mixer/mix_kernels.h"

#if defined(XM_MIX_X86)
// GCC 12's AVX-512 intrinsics start their results from a deliberately undefined value, which
// its own warnings then report once inlined here (fixed in GCC 13).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <cstring>

#include "mixer/mix_arithmetic.h"

namespace xm {

#define XM_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl")))

namespace {

// The reads of eight frames at once: their 32.32 positions in 64-bit lanes (for the weights)
// and the first of them as a scalar (for the loads). The lanes hold frames 0, 4, 1, 5, 2, 6,
// 3, 7, so that each value goes next to itself for its frame's two samples with a shuffle
// inside 128-bit lanes.
struct EightFrameReader {
  const int16_t* data;
  int64_t position;
  int64_t advances[8];  // 1 to 8 advances, so the eight reads of an iteration do not chain
  // Where the eight reads span at most 30 values, one load of 32 values covers them: from the
  // lowest read (the first frame's going forward, the last one's going backward), while it
  // starts at or below windowLast and so stays inside the data.
  bool windowed;
  int64_t windowOffset;
  int64_t windowLast;
  __m512i positions;
  __m512i stride;  // eight advances
};

XM_AVX512 inline EightFrameReader StartEightFrameReader(const MixSpan* span) {
  EightFrameReader reader;
  reader.data = span->data;
  reader.position = span->readPosition;
  for (int64_t k = 0; k < 8; ++k) reader.advances[k] = (k + 1) * span->advance;
  // Seven advances of at most 29 frames keep the eight reads and their neighbours within 30.
  const int64_t reach = reader.advances[6] < 0 ? -reader.advances[6] : reader.advances[6];
  reader.windowed = reach <= (int64_t{29} << 32);
  reader.windowOffset = span->advance < 0 ? reader.advances[6] : 0;
  reader.windowLast = span->dataValues - 32;
  const __m512i advance = _mm512_set1_epi64(span->advance);
  reader.positions = _mm512_add_epi64(_mm512_set1_epi64(span->readPosition),
                                      _mm512_mullo_epi64(advance, _mm512_set_epi64(7, 3, 6, 2, 5, 1, 4, 0)));
  reader.stride = _mm512_slli_epi64(advance, 3);
  return reader;
}

// data[index] and data[index + 1] of the read at `position`, as one 32-bit pair.
XM_AVX512 inline int32_t LoadPair(const int16_t* data, int64_t position) {
  int32_t pair;
  std::memcpy(&pair, data + (position >> 32), sizeof(pair));
  return pair;
}

// The pairs of eight frames in lane order, the first at `position` and frame k at
// `position + offsets[k - 1]`. Plain loads: a hardware gather is slower here.
XM_AVX512 inline __m256i LoadEightPairs(const int16_t* data, int64_t position, const int64_t* offsets) {
  __m128i low = _mm_cvtsi32_si128(LoadPair(data, position));
  low = _mm_insert_epi32(low, LoadPair(data, position + offsets[3]), 1);
  low = _mm_insert_epi32(low, LoadPair(data, position + offsets[0]), 2);
  low = _mm_insert_epi32(low, LoadPair(data, position + offsets[4]), 3);
  __m128i high = _mm_cvtsi32_si128(LoadPair(data, position + offsets[1]));
  high = _mm_insert_epi32(high, LoadPair(data, position + offsets[5]), 1);
  high = _mm_insert_epi32(high, LoadPair(data, position + offsets[2]), 2);
  high = _mm_insert_epi32(high, LoadPair(data, position + offsets[6]), 3);
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// The pairs of all eight frames as 16 values: per 64-bit lane data[index] in the low half and
// data[index + 1] in the high half, both sign-extended.
XM_AVX512 inline __m512i LoadEightFrameValues(const EightFrameReader* reader) {
  const int64_t base = (reader->position + reader->windowOffset) >> 32;
  if (reader->windowed && base <= reader->windowLast) {
    const __m512i window = _mm512_loadu_si512(reader->data + base);
    // Per lane the read's index in the window, r, made into the word choices r, r, r + 1, r + 1;
    // each value comes out twice, in both halves of its 32 bits, and the shift keeps one.
    const __m512i reads = _mm512_sub_epi64(_mm512_srai_epi64(reader->positions, 32), _mm512_set1_epi64(base));
    const __m512i spread = _mm512_set_epi8(
        -1, 8, -1, 8, -1, 8, -1, 8, -1, 0, -1, 0, -1, 0, -1, 0, -1, 8, -1, 8, -1, 8, -1, 8, -1, 0, -1, 0, -1, 0, -1, 0,
        -1, 8, -1, 8, -1, 8, -1, 8, -1, 0, -1, 0, -1, 0, -1, 0, -1, 8, -1, 8, -1, 8, -1, 8, -1, 0, -1, 0, -1, 0, -1, 0);
    const __m512i choices =
        _mm512_add_epi64(_mm512_shuffle_epi8(reads, spread), _mm512_set1_epi64(int64_t{0x0001000100000000}));
    return _mm512_srai_epi32(_mm512_permutexvar_epi16(choices, window), 16);
  }
  return _mm512_cvtepi16_epi32(LoadEightPairs(reader->data, reader->position, reader->advances));
}

// The same for the first `frames` (1-7) frames; the other lanes repeat the first frame's read,
// so nothing outside the frames asked for is read.
XM_AVX512 inline __m512i LoadSomeFrameValues(const EightFrameReader* reader, int32_t frames) {
  int64_t offsets[7];
  for (int32_t k = 0; k < 7; ++k) offsets[k] = k + 1 < frames ? reader->advances[k] : 0;
  return _mm512_cvtepi16_epi32(LoadEightPairs(reader->data, reader->position, offsets));
}

// The interpolated values of eight frames from their reads, and the reader moved on by eight
// frames. Each value is d0 x 2^31 + w x (d1 - d0) with w the upper 31 fraction bits, a whole
// number below 2^49 made exactly in 64-bit lanes, then scaled by 2^-31 into a double: exactly
// the double the scalar rule makes, without its three conversions.
XM_AVX512 inline __m512d InterpolateEightFrames(EightFrameReader* reader, __m512i values) {
  const __m512i positions = reader->positions;
  const __m512i differences = _mm512_sub_epi32(_mm512_srli_epi64(values, 32), values);  // in the low halves
  const __m512i weights = _mm512_srli_epi32(positions, 1);                                // in the low halves
  const __m512i firsts = _mm512_srai_epi64(_mm512_slli_epi64(values, 32), 1);             // d0 x 2^31
  const __m512i sums = _mm512_add_epi64(firsts, _mm512_mul_epi32(weights, differences));
  reader->positions = _mm512_add_epi64(positions, reader->stride);
  reader->position += reader->advances[7];
  // sum x 2^-31 without a conversion: added to the mantissa of 1.5 x 2^21 (whose last place
  // is worth 2^-31) the sum, below 2^51 in size, gives 1.5 x 2^21 + sum x 2^-31 exactly, and
  // taking 1.5 x 2^21 away again is exact too.
  const __m512i magic = _mm512_set1_epi64(int64_t{0x4148000000000000});  // 1.5 x 2^21
  return _mm512_sub_pd(_mm512_castsi512_pd(_mm512_add_epi64(sums, magic)), _mm512_castsi512_pd(magic));
}

// Frames 0-3 and 4-7 of eight values in lane order, each value twice: (left, right) lanes for
// four frames.
XM_AVX512 inline __m512d FramesLow(__m512d values) { return _mm512_unpacklo_pd(values, values); }
XM_AVX512 inline __m512d FramesHigh(__m512d values) { return _mm512_unpackhi_pd(values, values); }

// The lane of frame k's value.
inline int32_t LaneOfFrame(int32_t frame) { return frame < 4 ? 2 * frame : 2 * frame - 7; }

// Four stereo frames of the buffer += scaled (left, right pairs), in double, stored as float.
XM_AVX512 inline void AddFourFrames(float* out, __m512d scaled) {
  const __m512d sum = _mm512_add_pd(_mm512_cvtps_pd(_mm256_loadu_ps(out)), scaled);
  _mm256_storeu_ps(out, _mm512_cvtpd_ps(sum));
}

// The same for the buffer values in `floats` only; the others are neither read nor written.
XM_AVX512 inline void AddFourFramesMasked(float* out, __m512d scaled, __mmask8 floats) {
  const __m512d sum = _mm512_add_pd(_mm512_cvtps_pd(_mm256_maskz_loadu_ps(floats, out)), scaled);
  _mm256_mask_storeu_ps(out, floats, _mm512_cvtpd_ps(sum));
}

// Buffer values of the first `frames` of four (0-4), as a mask of eight floats.
inline __mmask8 FloatsOfFrames(int32_t frames) {
  return static_cast<__mmask8>((1u << (2 * frames)) - 1);
}

// Running gains for the next four frames, each the last moved on by the deltas: the same
// chain of roundings as frame by frame. Returns (left, right) pairs; `gains` moves on by four.
XM_AVX512 inline __m512d RunFourGains(__m128d* gains, __m128d deltas) {
  const __m128d gain0 = *gains;
  const __m128d gain1 = _mm_add_pd(gain0, deltas);
  const __m128d gain2 = _mm_add_pd(gain1, deltas);
  const __m128d gain3 = _mm_add_pd(gain2, deltas);
  *gains = _mm_add_pd(gain3, deltas);
  const __m256d low = _mm256_insertf128_pd(_mm256_castpd128_pd256(gain0), gain1, 1);
  const __m256d high = _mm256_insertf128_pd(_mm256_castpd128_pd256(gain2), gain3, 1);
  return _mm512_insertf64x4(_mm512_castpd256_pd512(low), high, 1);
}

// One frame += value x gains (left, right), in double, stored as float.
XM_AVX512 inline void AddOneFrame(float* out, __m128d value, __m128d gains) {
  const __m128d mixed = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(out))));
  const __m128d sum = _mm_add_pd(mixed, _mm_mul_pd(value, gains));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_castps_si128(_mm_cvtpd_ps(sum)));
}

// A ramp whose every running gain is exact (RampSumsExact): frame k's gains are the start
// plus k deltas, made for eight frames at once instead of one sum after the other, and the
// same values.
XM_AVX512 void MixExactRampAvx512(const MixSpan* span, double* gainLeft, double* gainRight, double deltaLeft,
                                  double deltaRight) {
  EightFrameReader reader = StartEightFrameReader(span);
  float* out = span->out;
  int32_t frames = span->frames;
  const __m512d starts =
      _mm512_set_pd(*gainRight, *gainLeft, *gainRight, *gainLeft, *gainRight, *gainLeft, *gainRight, *gainLeft);
  const __m512d deltas =
      _mm512_set_pd(deltaRight, deltaLeft, deltaRight, deltaLeft, deltaRight, deltaLeft, deltaRight, deltaLeft);
  const __m512d four = _mm512_set1_pd(4.0);
  const __m512d eight = _mm512_set1_pd(8.0);
  __m512d steps = _mm512_set_pd(3.0, 3.0, 2.0, 2.0, 1.0, 1.0, 0.0, 0.0);  // (left, right) of frames 0-3
  for (; frames >= 8; frames -= 8) {
    const __m512d values = InterpolateEightFrames(&reader, LoadEightFrameValues(&reader));
    const __m512d gainsLow = _mm512_add_pd(starts, _mm512_mul_pd(steps, deltas));
    const __m512d gainsHigh = _mm512_add_pd(starts, _mm512_mul_pd(_mm512_add_pd(steps, four), deltas));
    AddFourFrames(out, _mm512_mul_pd(FramesLow(values), gainsLow));
    AddFourFrames(out + 8, _mm512_mul_pd(FramesHigh(values), gainsHigh));
    steps = _mm512_add_pd(steps, eight);
    out += 16;
  }
  if (frames > 0) {
    const __m512d values = InterpolateEightFrames(&reader, LoadSomeFrameValues(&reader, frames));
    const __m512d gainsLow = _mm512_add_pd(starts, _mm512_mul_pd(steps, deltas));
    AddFourFramesMasked(out, _mm512_mul_pd(FramesLow(values), gainsLow), FloatsOfFrames(frames < 4 ? frames : 4));
    if (frames > 4) {
      const __m512d gainsHigh = _mm512_add_pd(starts, _mm512_mul_pd(_mm512_add_pd(steps, four), deltas));
      AddFourFramesMasked(out + 8, _mm512_mul_pd(FramesHigh(values), gainsHigh), FloatsOfFrames(frames - 4));
    }
  }
  *gainLeft += span->frames * deltaLeft;
  *gainRight += span->frames * deltaRight;
}

}  // namespace

XM_AVX512 void MixSteadyAvx512(const MixSpan* span, double gainLeft, double gainRight) {
  EightFrameReader reader = StartEightFrameReader(span);
  float* out = span->out;
  int32_t frames = span->frames;
  const __m512d gains =
      _mm512_set_pd(gainRight, gainLeft, gainRight, gainLeft, gainRight, gainLeft, gainRight, gainLeft);
  for (; frames >= 8; frames -= 8) {
    const __m512d values = InterpolateEightFrames(&reader, LoadEightFrameValues(&reader));
    AddFourFrames(out, _mm512_mul_pd(FramesLow(values), gains));
    AddFourFrames(out + 8, _mm512_mul_pd(FramesHigh(values), gains));
    out += 16;
  }
  if (frames > 0) {
    const __m512d values = InterpolateEightFrames(&reader, LoadSomeFrameValues(&reader, frames));
    AddFourFramesMasked(out, _mm512_mul_pd(FramesLow(values), gains), FloatsOfFrames(frames < 4 ? frames : 4));
    if (frames > 4) AddFourFramesMasked(out + 8, _mm512_mul_pd(FramesHigh(values), gains), FloatsOfFrames(frames - 4));
  }
}

// Values eight at a time; the gains move on frame by frame, one rounding each, unless every
// sum on the way is exact.
XM_AVX512 void MixRampAvx512(const MixSpan* span, double* gainLeft, double* gainRight, double deltaLeft,
                             double deltaRight) {
  if (RampSumsExact(*gainLeft, deltaLeft, span->frames) && RampSumsExact(*gainRight, deltaRight, span->frames)) {
    return MixExactRampAvx512(span, gainLeft, gainRight, deltaLeft, deltaRight);
  }
  EightFrameReader reader = StartEightFrameReader(span);
  float* out = span->out;
  int32_t frames = span->frames;
  __m128d gains = _mm_set_pd(*gainRight, *gainLeft);
  const __m128d deltas = _mm_set_pd(deltaRight, deltaLeft);
  for (; frames >= 8; frames -= 8) {
    const __m512d values = InterpolateEightFrames(&reader, LoadEightFrameValues(&reader));
    const __m512d gainsLow = RunFourGains(&gains, deltas);
    const __m512d gainsHigh = RunFourGains(&gains, deltas);
    AddFourFrames(out, _mm512_mul_pd(FramesLow(values), gainsLow));
    AddFourFrames(out + 8, _mm512_mul_pd(FramesHigh(values), gainsHigh));
    out += 16;
  }
  if (frames > 0) {
    double values[8];
    _mm512_storeu_pd(values, InterpolateEightFrames(&reader, LoadSomeFrameValues(&reader, frames)));
    for (int32_t frame = 0; frame < frames; ++frame) {
      AddOneFrame(out, _mm_set1_pd(values[LaneOfFrame(frame)]), gains);
      gains = _mm_add_pd(gains, deltas);
      out += 2;
    }
  }
  _mm_storel_pd(gainLeft, gains);
  _mm_storeh_pd(gainRight, gains);
}

}  // namespace xm

#endif
