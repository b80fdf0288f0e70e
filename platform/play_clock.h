// A device's play clock: the monotonic clock less the time the device stood paused, standing
// still while it is paused. Its state is one word, so a reader on any thread sees it whole:
// running, the time lost to pauses; paused, PLAY_CLOCK_PAUSED with the time it stands at.
// A zero word is a clock that runs with the monotonic clock. Only the owner's thread pauses it.
#ifndef PLATFORM_PLAY_CLOCK_H
#define PLATFORM_PLAY_CLOCK_H

#include <atomic>
#include <cstdint>

#include "platform/system.h"

namespace xm {

constexpr uint64_t PLAY_CLOCK_PAUSED = uint64_t{1} << 63;

// The play clock now, in ns. A reader racing a pause may see a moment past the one the clock
// then stands at: a reader that must never go back keeps what it saw.
inline uint64_t PlayClockNs(const std::atomic<uint64_t>& clock) {
  const uint64_t state = clock.load();
  return (state & PLAY_CLOCK_PAUSED) != 0 ? state & ~PLAY_CLOCK_PAUSED : MonotonicNs() - state;
}

inline bool PlayClockPaused(const std::atomic<uint64_t>& clock) { return (clock.load() & PLAY_CLOCK_PAUSED) != 0; }

// Stands the clock still, or lets it run on from where it stood.
inline void PlayClockSetPaused(std::atomic<uint64_t>* clock, bool paused) {
  const uint64_t state = clock->load();
  const bool standing = (state & PLAY_CLOCK_PAUSED) != 0;
  if (paused && !standing) clock->store(PLAY_CLOCK_PAUSED | (MonotonicNs() - state));
  if (!paused && standing) clock->store(MonotonicNs() - (state & ~PLAY_CLOCK_PAUSED));
}

}  // namespace xm

#endif
