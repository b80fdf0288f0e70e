// Turns the bytes a terminal sends into the live player's keys.
//
// Arrows come as ESC [ C / ESC [ D, or ESC O C / ESC O D in the terminal's application mode;
// any other escape sequence is read to its end and dropped. A bare Escape is an ESC that no
// further byte follows within ESCAPE_WAIT_MS (escape_keys.h); ESC ESC is a bare Escape and the
// second ESC starts over.
#ifndef PLATFORM_LINUX_LIVE_KEYS_H
#define PLATFORM_LINUX_LIVE_KEYS_H

#include <cstdint>

#include "platform/console_live.h"
#include "platform/linux/escape_keys.h"

namespace xm {

constexpr int LIVE_KEY_QUEUE = 16;

struct LiveKeyParser {
  EscapeState state;
  int64_t escapeTimeMs;
  uint8_t sequenceLength;  // bytes of a control sequence after ESC [
  LiveKey queue[LIVE_KEY_QUEUE];  // keys decided, oldest first; more are dropped
  int queued;
};

// Feeds one byte that arrived at `nowMs`.
void LiveKeyFeed(LiveKeyParser* parser, uint8_t byte, int64_t nowMs);
// Decides a pending ESC whose wait is over at `nowMs`.
void LiveKeySettle(LiveKeyParser* parser, int64_t nowMs);
// The oldest key decided, or None.
LiveKey LiveKeyTake(LiveKeyParser* parser);

}  // namespace xm

#endif
