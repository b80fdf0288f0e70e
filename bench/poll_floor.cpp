// The floor under the live program's processor use: two threads that do nothing but the
// program's polling sleeps (the feeder's 5 ms at time-critical priority, the main loop's
// 10 ms) through the platform layer, for S seconds. Whatever the player adds to its wake-ups
// shows as the difference to this.
//   poll_floor [SECONDS]   (default 30)
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/system.h"

namespace {

std::atomic<bool> stopping{false};

uint32_t FeederPolls(void*) {
  while (!stopping.load()) xm::SleepMs(5);
  return 0;
}

double Seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
  xm::ThreadHandle feeder = xm::ThreadStart(FeederPolls, nullptr);
  if (!feeder) return 1;
  xm::ThreadSetTimeCritical(feeder);
  const uint64_t end = xm::MonotonicNs() + static_cast<uint64_t>(seconds * 1e9);
  while (xm::MonotonicNs() < end) xm::SleepMs(10);
  stopping.store(true);
  xm::ThreadRelease(feeder);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double user = Seconds(usage.ru_utime), system = Seconds(usage.ru_stime);
  std::printf("wall %.2f s, processor %.3f s (user %.3f, system %.3f): %.2f %% of one core\n", seconds,
              user + system, user, system, 100.0 * (user + system) / seconds);
  return 0;
}
