// Heap and sleep over POSIX (also in a WebAssembly page).
#include <time.h>

#include <cerrno>
#include <cstdlib>

#include "platform/system.h"

namespace xm {

void* HeapAllocZeroed(size_t bytes) { return std::calloc(1, bytes ? bytes : 1); }

void* HeapAllocUnfilled(size_t bytes) { return std::malloc(bytes ? bytes : 1); }

void HeapRelease(void* block) { std::free(block); }

void SleepMs(uint32_t milliseconds) {
  timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

}  // namespace xm
