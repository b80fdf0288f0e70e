// Rounding to integers, shared by the replayer, the mixer and the renderer: every rounding of
// the player is to the nearest value, ties to even (the default rounding mode).
#ifndef XM_ROUNDING_H
#define XM_ROUNDING_H

#include <cmath>
#include <cstdint>

namespace xm {

#ifdef __FAST_MATH__
#error "The player's rounding is exact only without -ffast-math"
#endif

// Nearest integer, ties to even; out-of-range values saturate and NaN gives 0.
inline int32_t RoundToInt32(double value) {
  double rounded = std::nearbyint(value);
  if (!(rounded > -2147483648.0)) return rounded < 0 ? INT32_MIN : 0;
  if (rounded >= 2147483648.0) return INT32_MAX;
  return static_cast<int32_t>(rounded);
}

// Nearest integer, ties to even, for |value| <= 2^22, without a call or a branch (the output's
// per-sample rounding): adding 1.5 x 2^23 leaves no fraction bits, so the float addition itself
// rounds in the default rounding mode.
inline float RoundHalfEvenSmall(float value) {
  constexpr float SHIFTER = 12582912.0f;
  return (value + SHIFTER) - SHIFTER;
}

}  // namespace xm

#endif
