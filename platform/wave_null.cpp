// The null device: nothing is played, but the position runs on at the device's rate by the
// monotonic clock, so a player keeps real time (benchmarks, demos, machines without sound).
// Paused, its clock stands and goes on from there.
#include <atomic>
#include <new>

#include "platform/play_clock.h"
#include "platform/system.h"
#include "platform/wave_out.h"

namespace xm {

namespace {

// The position is the whole microseconds of the play clock (platform/play_clock.h) since
// startNs. A query racing a pause may compute a moment past the one the clock stands at:
// reportedUs keeps what was reported, and no query goes below it, so the position never steps
// back (a step back over a chunk's end would read as a lap of the ring).
struct NullDevice {
  uint32_t rate;
  bool prepared;
  std::atomic<bool> playing;
  std::atomic<uint64_t> playClock;
  std::atomic<uint64_t> startNs;
  std::atomic<uint64_t> reportedUs;
};

constexpr uint64_t NS_PER_US = 1000;
constexpr uint64_t US_PER_SECOND = 1000000;
constexpr uint32_t BYTES_PER_FRAME = 4;

NullDevice* Of(void* device) { return static_cast<NullDevice*>(device); }

uint64_t ElapsedUs(const NullDevice* null) { return (PlayClockNs(null->playClock) - null->startNs.load()) / NS_PER_US; }

uint32_t NullOpen(void*, int32_t rate, void** device) {
  *device = nullptr;
  if (rate <= 0) return WAVE_ERROR_BAD_FORMAT;
  void* block = HeapAllocZeroed(sizeof(NullDevice));
  if (!block) return WAVE_ERROR_NO_MEMORY;
  NullDevice* opened = new (block) NullDevice{};
  opened->rate = static_cast<uint32_t>(rate);
  *device = opened;
  return 0;
}

uint32_t NullPrepareRing(void* device, void* ring, uint32_t bytes) {
  if (!device) return WAVE_ERROR_INVALID_HANDLE;
  if (!ring || bytes < BYTES_PER_FRAME) return WAVE_ERROR_GENERAL;
  Of(device)->prepared = true;
  return 0;
}

uint32_t NullWriteRing(void* device) {
  if (!device || !Of(device)->prepared) return WAVE_ERROR_INVALID_HANDLE;
  Of(device)->playClock.store(0);
  Of(device)->startNs.store(PlayClockNs(Of(device)->playClock));
  Of(device)->reportedUs.store(0);
  Of(device)->playing.store(true);
  return 0;
}

uint32_t NullGetPosition(void* device, uint32_t* bytesPlayed) {
  *bytesPlayed = 0;
  if (!device) return WAVE_ERROR_INVALID_HANDLE;
  NullDevice* null = Of(device);
  if (!null->playing.load()) return 0;
  // Never behind what any thread was told before.
  uint64_t elapsedUs = ElapsedUs(null);
  uint64_t reported = null->reportedUs.load();
  while (elapsedUs > reported && !null->reportedUs.compare_exchange_weak(reported, elapsedUs)) {
  }
  if (elapsedUs < reported) elapsedUs = reported;
  // Whole microseconds keep the product far from 64 bits for years of play.
  const uint64_t frames = elapsedUs / US_PER_SECOND * null->rate + elapsedUs % US_PER_SECOND * null->rate / US_PER_SECOND;
  *bytesPlayed = static_cast<uint32_t>(frames * BYTES_PER_FRAME);  // wraps at 2^32, as a device's count does
  return 0;
}

uint32_t NullPause(void* device, int32_t paused) {
  if (!device) return WAVE_ERROR_INVALID_HANDLE;
  NullDevice* null = Of(device);
  if (!null->playing.load()) return WAVE_ERROR_GENERAL;
  PlayClockSetPaused(&null->playClock, paused != 0);
  return 0;
}

uint32_t NullReset(void* device) {
  if (!device) return WAVE_ERROR_INVALID_HANDLE;
  Of(device)->playing.store(false);
  return 0;
}

uint32_t NullUnprepareRing(void* device) {
  if (!device) return WAVE_ERROR_INVALID_HANDLE;
  if (Of(device)->playing.load()) return WAVE_ERROR_STILL_PLAYING;
  Of(device)->prepared = false;
  return 0;
}

uint32_t NullClose(void* device) {
  if (!device) return WAVE_ERROR_INVALID_HANDLE;
  if (Of(device)->playing.load()) return WAVE_ERROR_STILL_PLAYING;
  Of(device)->~NullDevice();
  HeapRelease(device);
  return 0;
}

const WaveDevice nullWaveDevice = {sizeof(WaveDevice), nullptr,  NullOpen,          NullPrepareRing, NullWriteRing, NullGetPosition,
                                   NullReset, NullUnprepareRing, NullClose,       nullptr, NullPause, nullptr};

}  // namespace

const WaveDevice* NullWaveDevice() { return &nullWaveDevice; }

}  // namespace xm
