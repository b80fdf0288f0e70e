// Waiting on the scripted device's feeder from a test's thread.
#ifndef TESTS_SUPPORT_SCRIPTED_WAIT_H
#define TESTS_SUPPORT_SCRIPTED_WAIT_H

#include <chrono>
#include <functional>
#include <thread>

#include "platform/scripted/wave_scripted.h"

// Polls until `done` holds; false after five seconds.
inline bool WaitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// Waits until the feeder has made `passes` more position queries.
inline bool WaitForFeederPasses(int passes) {
  const int target = xm::ScriptedWaveCallCount(xm::SCRIPTED_POSITION) + passes;
  return WaitFor([&] { return xm::ScriptedWaveCallCount(xm::SCRIPTED_POSITION) >= target; });
}

#endif
