// The Windows program starts at an entry point of its own, without the C runtime's start-up
// code (a fifth of the program's bytes); this does the two parts of that code it needs.
#include <cstddef>

#include "platform/console.h"

// The linker's table of static constructors: -1, the constructors, then a null entry.
extern "C" void (*__CTOR_LIST__[])();

namespace xm {

void ProcessStart() {
  // The x87 unit as the C runtime leaves it (64-bit precision): the C library's ldexp and
  // nearbyint run on it, and must give what they give under the C runtime.
  __asm__ volatile("fninit");
  size_t count = 0;
  while (__CTOR_LIST__[count + 1] != nullptr) ++count;
  // Last listed first, as the C runtime runs them. Their destructors are never needed: the
  // process ends by ExitProcess.
  for (size_t index = count; index >= 1; --index) __CTOR_LIST__[index]();
}

}  // namespace xm
