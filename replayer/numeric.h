// The replayer's numeric helpers: rounding to integers and additions that cannot overflow.
#ifndef REPLAYER_NUMERIC_H
#define REPLAYER_NUMERIC_H

#include <cmath>
#include <cstdint>

namespace xm {

#ifdef __FAST_MATH__
#error "The replayer's arithmetic must be exact: build without -ffast-math"
#endif

// Nearest integer, ties to even (the default rounding mode); out-of-range values saturate.
inline int32_t RoundToInt32(double value) {
  double rounded = std::nearbyint(value);
  if (!(rounded > -2147483648.0)) return rounded < 0 ? INT32_MIN : 0;  // also NaN
  if (rounded >= 2147483648.0) return INT32_MAX;
  return static_cast<int32_t>(rounded);
}

// Unlimited slides (periods, the volume column's panning) stop at the ends of 32 bits.
inline int32_t SaturatingAdd(int32_t value, int64_t amount) {
  int64_t sum = int64_t{value} + amount;
  if (sum > INT32_MAX) return INT32_MAX;
  if (sum < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(sum);
}

}  // namespace xm

#endif
