// A module built in memory whose tick handler is the test's own: the engine and the
// renderer are tested without the replayer or a loaded song.
#ifndef TESTS_OUTPUT_TEST_MODULE_H
#define TESTS_OUTPUT_TEST_MODULE_H

#include <atomic>
#include <cstdint>

#include "xm_records.h"

using namespace xm;

// What the counting tick handler does on every call: count, set the next tick's length,
// and put the count into the song position, so reports show which ticks have run.
//   order = ticks % ORDER_MODULUS, row = generation
struct CountingTicks {
  std::atomic<int64_t> calls{0};
  std::atomic<int32_t> samplesPerTick{884};
  std::atomic<int32_t> generation{0};
  // The call numbered holdAtCall sets `held` and waits until `release` is set.
  std::atomic<int64_t> holdAtCall{-1};
  std::atomic<bool> held{false};
  std::atomic<bool> release{false};
};
constexpr int32_t ORDER_MODULUS = 200;

extern CountingTicks countingTicks;

void CountingTickHandler(Module* module);

// A zero-filled module with a sound header (no channels, one order, 125 BPM, speed 6)
// and the counting tick handler; the counters start again from 0.
void InitCountingModule(Module* module);

#endif
