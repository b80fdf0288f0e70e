// The Windows program starts at its own entry point (app/main.cpp); this build of that start,
// run under Wine by wine_smoke.sh, exits with 0 when ProcessStart did what the C runtime's
// start-up code would have, and with one bit per fault otherwise:
//   1  a static constructor did not run
//   2  the mixer's kernels were never chosen (its choice is made by one): renders would still
//      be exact, on the slowest kernel
//   4  the x87 unit is not at 64-bit precision, on which the C library's ldexp and nearbyint run
#include <windows.h>

#include <cstdint>

#include "mixer/mix_kernels.h"
#include "platform/console.h"

namespace {

// A value the compiler cannot know, so that it is set by a constructor at start.
const bool constructed = GetCurrentProcessId() != 0;

}  // namespace

extern "C" [[noreturn]] void ProgramEntry() {
  xm::ProcessStart();
  uint16_t control = 0;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  uint32_t faults = 0;
  if (!constructed) faults |= 1;
  if (xm::SelectedMixKernelLevel() == xm::MIX_KERNEL_SCALAR) faults |= 2;
  if (control != 0x37F) faults |= 4;
  xm::ProcessExit(faults);
}
