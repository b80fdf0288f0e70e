// The replayer's numeric helpers: rounding to integers (shared with the mixer and the renderer)
// and additions that cannot overflow.
#ifndef REPLAYER_NUMERIC_H
#define REPLAYER_NUMERIC_H

#include <cstdint>

#include "xm_rounding.h"

namespace xm {

// Unlimited slides (periods, the volume column's panning) stop at the ends of 32 bits.
inline int32_t SaturatingAdd(int32_t value, int64_t amount) {
  int64_t sum = int64_t{value} + amount;
  if (sum > INT32_MAX) return INT32_MAX;
  if (sum < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(sum);
}

}  // namespace xm

#endif
