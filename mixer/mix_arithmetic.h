// The mixer's numeric rules, each written once: interpolation, gain factors, ramp deltas.
#ifndef MIXER_MIX_ARITHMETIC_H
#define MIXER_MIX_ARITHMETIC_H

#include <cmath>
#include <cstdint>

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

// A running gain factor back as a current gain (x 256), nearest integer, ties to even.
inline int32_t CurrentGainFromFactor(double factor, double fineness = kWholeGains) {
  return RoundToInt32(factor * 255.0 * 256.0 / fineness);
}

}  // namespace xm

#endif
