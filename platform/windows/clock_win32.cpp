// The monotonic clock over the performance counter.
#include <windows.h>

#include "platform/system.h"

namespace xm {

// Converts performance-counter ticks to nanoseconds by scaling whole seconds and leftover ticks
// apart, which keeps the products small; 25,000,000 ticks at 10 MHz give 2,500,000,000.
uint64_t MonotonicNs() {
  LARGE_INTEGER frequency;
  LARGE_INTEGER counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  const uint64_t ticks = static_cast<uint64_t>(counter.QuadPart);
  const uint64_t perSecond = static_cast<uint64_t>(frequency.QuadPart);
  return ticks / perSecond * 1000000000u + ticks % perSecond * 1000000000u / perSecond;
}

}  // namespace xm
