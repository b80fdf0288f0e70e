/*
 * Each engine tick through CountingTickHandler bumps a shared count and writes it, the tick length
 * and the generation into the module; InitCountingModule must run first to reset those counters.
 */
#include "tests/output/test_module.h"

#include <cstring>
#include <thread>

using namespace xm;

CountingTicks countingTicks;

void CountingTickHandler(Module* module) {
  // fetch_add returns the old value, so the first call counts 1; with ORDER_MODULUS 200, call 201
  // reports order 1.
  int64_t calls = countingTicks.calls.fetch_add(1) + 1;
  module->samplesPerTick = countingTicks.samplesPerTick.load();
  module->order = static_cast<int32_t>(calls % ORDER_MODULUS);
  module->row = countingTicks.generation.load();
  // The count starts at 1, so the default holdAtCall of -1 never parks a call.
  if (calls == countingTicks.holdAtCall.load()) {
    countingTicks.held.store(true);
    while (!countingTicks.release.load()) std::this_thread::yield();
  }
}

void InitCountingModule(Module* module) {
  std::memset(module, 0, sizeof(Module));
  module->songLength = 1;
  module->channelCount = 0;
  module->defaultSpeed = 6;
  module->defaultBpm = 125;
  module->initialGlobalVolume = 64;
  module->tickHandler = CountingTickHandler;
  countingTicks.calls.store(0);
  countingTicks.samplesPerTick.store(884);
  countingTicks.generation.store(0);
  countingTicks.holdAtCall.store(-1);
  countingTicks.held.store(false);
  countingTicks.release.store(false);
}
