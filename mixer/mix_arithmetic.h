// The mixer's numeric rules, each written once: interpolation, gain factors, ramp deltas.
#ifndef MIXER_MIX_ARITHMETIC_H
#define MIXER_MIX_ARITHMETIC_H

#include <cmath>
#include <cstdint>
#include <cstring>

#include "xm_rounding.h"

namespace xm {

// 1/255 as a single-precision constant; every gain factor is built from it.
constexpr float kInverse255 = 1.0f / 255.0f;
// Weight scale: the upper 31 bits of the fraction, times 2^-31.
constexpr double kWeightScale = 1.0 / 2147483648.0;

// data[i] + w * (data[i + 1] - data[i]) with w the upper 31 bits of the fraction; exact in
// double (a 31-bit by 17-bit product plus a 16-bit value).
inline double InterpolateSample(int32_t value0, int32_t value1, uint32_t fraction) {
  return value0 + static_cast<double>(fraction >> 1) * kWeightScale * (value1 - value0);
}

// Adds s x gain to both samples of a frame; the sum is done in double, stored as float.
inline void AddToFrame(float* frame, double value, double gainLeft, double gainRight) {
  frame[0] = static_cast<float>(static_cast<double>(frame[0]) + value * gainLeft);
  frame[1] = static_cast<float>(static_cast<double>(frame[1]) + value * gainRight);
}

// A value rounded to single precision, kept so: GCC 12's block vectorizer (-O2 and up) can
// drop the rounding of an int -> double -> float -> double chain computed twice side by side.
inline float KeepSingle(float value) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  __asm__("" : "+x"(value));
#elif defined(__GNUC__)
  __asm__("" : "+m"(value));
#endif
  return value;
}

// Gains are whole steps of 1/255 (fineness 1), or, for the fine gains of the tracker rules,
// 256 times finer (fineness 1/256, a power of two: the factors below are then exactly those
// of the whole-step formulas for gain / 256).
constexpr double kWholeGains = 1.0;
constexpr double kFineGains = 1.0 / 256.0;

// gain x (1/255), rounded to single precision.
inline float TargetGainFactor(int32_t gain, double fineness = kWholeGains) {
  return KeepSingle(static_cast<float>(static_cast<double>(gain) * fineness * static_cast<double>(kInverse255)));
}

// A current gain (held x 256) as a factor: x (1/256) x (1/255), rounded to single precision.
inline float CurrentGainFactor(int32_t currentGain, double fineness = kWholeGains) {
  return KeepSingle(static_cast<float>(static_cast<double>(currentGain) * fineness * (1.0 / 256.0) *
                                       static_cast<double>(kInverse255)));
}

// Per-frame change of a gain factor for a gain difference d over one ramp.
inline float RampDelta(int64_t difference, float invRampLength, double fineness = kWholeGains) {
  if (difference == 0) return 0.0f;
  return KeepSingle(static_cast<float>(static_cast<double>(difference) * fineness *
                                       static_cast<double>(kInverse255) * static_cast<double>(invRampLength)));
}

// A finite, normal double's unbiased exponent and the exponent of its lowest set bit (it is
// a whole multiple of 2^that); false for zero, subnormals, infinities and NaN.
inline bool ExponentsOf(double value, int32_t* top, int32_t* lowest) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int32_t biased = static_cast<int32_t>(bits >> 52 & 0x7FF);
  if (biased == 0 || biased == 0x7FF) return false;
  const uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  *top = biased - 1023;
  *lowest = *top - 52 + __builtin_ctzll(mantissa);
  return true;
}

// Whether `gain` plus `delta`, added `frames` times one after the other, makes every partial
// sum exactly: when the start and the step are multiples of a power of two 2^q and both ends
// stay below 2^(q + 52) in magnitude (as gain factors and ramp steps always do), every sum on
// the way lies between the ends, on that grid. Then sum k is gain + k x delta, the product
// exact too (below 2^(q + 53)), and a ramp's gains may be made for many frames at once.
inline bool RampSumsExact(double gain, double delta, int32_t frames) {
  if (delta == 0.0 || frames <= 0) return true;
  const double end = gain + frames * delta;
  int32_t deltaTop = 0, granule = 0, gainTop = 0, gainLowest = 0, endTop = 0, endLowest = 0;
  bool exact = ExponentsOf(delta, &deltaTop, &granule) && (end == 0.0 || ExponentsOf(end, &endTop, &endLowest));
  if (exact && gain != 0.0) {
    exact = ExponentsOf(gain, &gainTop, &gainLowest);
    if (exact && gainLowest < granule) granule = gainLowest;
    exact = exact && gainTop < granule + 52;
  }
  return exact && (end == 0.0 || endTop < granule + 52);
}

// A running gain factor back as a current gain (x 256), nearest integer, ties to even.
inline int32_t CurrentGainFromFactor(double factor, double fineness = kWholeGains) {
  return RoundToInt32(factor * 255.0 * 256.0 / fineness);
}

}  // namespace xm

#endif
